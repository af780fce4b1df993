#!/usr/bin/env bash
# The interpreter's paths as a user writes them, inside functions, counted in
# machine instructions (valgrind --tool=callgrind, whole process) beside Lua
# 5.4 doing the same work; counts do not depend on the machine's load the way
# timings do. Start-up is a program given an empty script.
#   loop_fn   s = s + i, 1e6 turns inside a function
#   loop_top  the same at top level
#   literal   s = s + i over the literal range 1:1000000 inside a function
#   three     y = x*x + 1; s = s + y/i; x = x + 1, 1e6 turns inside a function
#   fib       recursive fib(25)
#   maps      2e5 maps made inside a function, a property set and read
#   append    x = [x, i] 1e5 times inside a function (Lua appends to a table)
#   strread   the texts "1".."100000" read from a file, one a line, into a
#             string matrix (lm_lib's FileToField2; Lua: io.lines into a table)
#   strkeys   strread, then inside a function k = "k" + t[i]; d[k] = i over
#             all i, then s = s + d["k" + t[i]] (Lua: "k" .. t[i]); the map
#             loop's own count is strkeys less strread
#   startup   an empty script
# OpenBLAS is held to one thread. A peer that is not installed is left out;
# the text cases need liblm_lib.so beside quillet.
#   bench/interp_icount.sh BIN_DIR
set -euo pipefail
BIN=${1:?usage: interp_icount.sh BIN_DIR}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export OPENBLAS_NUM_THREADS=1

cat > "$WORK/loop_fn.vn" <<'VN'
def f(n) { s = 0; for (i in 1:n) { s = s + i; }; return s }
print f(1000000)
VN
cat > "$WORK/loop_fn.lua" <<'LUA'
local function f(n) local s = 0 for i = 1, n do s = s + i end return s end
print(f(1000000))
LUA
cat > "$WORK/loop_top.vn" <<'VN'
s = 0;
for (i in 1:1000000) { s = s + i; }
print s
VN
cat > "$WORK/loop_top.lua" <<'LUA'
s = 0
for i = 1, 1000000 do s = s + i end
print(s)
LUA
cat > "$WORK/literal.vn" <<'VN'
def f() { s = 0; for (i in 1:1000000) { s = s + i; }; return s }
print f()
VN
cat > "$WORK/literal.lua" <<'LUA'
local function f() local s = 0 for i = 1, 1000000 do s = s + i end return s end
print(f())
LUA
cat > "$WORK/three.vn" <<'VN'
def f(n) { s = 0; x = 0; for (i in 1:n) { y = x*x + 1; s = s + y/i; x = x + 1; }; return s }
print f(1000000)
VN
cat > "$WORK/three.lua" <<'LUA'
local function f(n) local s = 0 local x = 0 for i = 1, n do local y = x*x + 1 s = s + y/i x = x + 1 end return s end
print(f(1000000))
LUA
cat > "$WORK/fib.vn" <<'VN'
def fib(n) { if (n < 2) { return n }; return fib(n - 1) + fib(n - 2) }
print fib(25)
VN
cat > "$WORK/fib.lua" <<'LUA'
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(25))
LUA
cat > "$WORK/maps.vn" <<'VN'
def f(n) { s = 0; for (i in 1:n) { m = obj_create(); m.a = i; s = s + m.a; }; return s }
print f(200000)
VN
cat > "$WORK/maps.lua" <<'LUA'
local function f(n) local s = 0 for i = 1, n do local m = {} m.a = i s = s + m.a end return s end
print(f(200000))
LUA
cat > "$WORK/append.vn" <<'VN'
def f(n) { x = 0; for (i in 1:n) { x = [x, i]; }; return x }
x = f(100000);
print x[100001]
VN
cat > "$WORK/append.lua" <<'LUA'
local function f(n) local x = {0} for i = 1, n do x[#x + 1] = i end return x end
print(f(100000)[100001])
LUA
# Quillet has no number-to-text built-in (a text plus a number is an
# error), so the keys' number texts are made once, outside the measured loop.
seq 1 100000 > "$WORK/nums.txt"
cat > "$WORK/strread.vn" <<VN
loadlib("lm_lib");
<t, y> = FileToField2("$WORK/nums.txt", ",");
print t[100000]
VN
cat > "$WORK/strread.lua" <<LUA
local t = {}
for l in io.lines("$WORK/nums.txt") do t[#t + 1] = l end
print(t[100000])
LUA
cat > "$WORK/strkeys.vn" <<VN
loadlib("lm_lib");
<t, y> = FileToField2("$WORK/nums.txt", ",");
def f(t, n) {
  d = obj_create();
  for (i in 1:n) { k = "k" + t[i]; d[k] = i; };
  s = 0;
  for (i in 1:n) { s = s + d["k" + t[i]]; };
  return s
}
print f(t, 100000)
VN
cat > "$WORK/strkeys.lua" <<LUA
local t = {}
for l in io.lines("$WORK/nums.txt") do t[#t + 1] = l end
local function f(t, n)
  local d = {}
  for i = 1, n do local k = "k" .. t[i] d[k] = i end
  local s = 0
  for i = 1, n do s = s + d["k" .. t[i]] end
  return s
end
print(f(t, 100000))
LUA
: > "$WORK/startup.vn"
: > "$WORK/startup.lua"

icount() {  # icount COMMAND...: instructions of the whole run, in millions
  valgrind --tool=callgrind --callgrind-out-file="$WORK/cg.out" "$@" > "$WORK/out.txt" 2> "$WORK/cg.txt" ||
    { echo "failed: $*" >&2; cat "$WORK/out.txt" "$WORK/cg.txt" >&2; return 1; }
  awk '/Collected :/ { printf "%.2f", $4 / 1e6 }' "$WORK/cg.txt"
}

command -v valgrind > /dev/null || { echo "valgrind not installed: no instruction counts"; exit 0; }
have_lua=0; command -v lua5.4 > /dev/null && have_lua=1
[ $have_lua = 1 ] || echo "lua5.4 not installed: left out"
echo "instructions in millions (callgrind); load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %12s %12s %12s\n' case quillet lua5.4 quillet/lua
for c in loop_fn loop_top literal three fib maps append strread strkeys startup; do
  case $c in
    str*) [ -f "$BIN/liblm_lib.so" ] || { echo "$c: no liblm_lib.so in $BIN: left out"; continue; } ;;
  esac
  q=$(icount "$BIN/quillet" "$WORK/$c.vn")
  l=-; r=-
  if [ $have_lua = 1 ]; then
    l=$(icount lua5.4 "$WORK/$c.lua")
    r=$(awk -v a="$q" -v b="$l" 'BEGIN { printf "%.2f", a / b }')
  fi
  printf '%-9s %12s %12s %12s\n' "$c" "$q" "$l" "$r"
done
