#!/usr/bin/env bash
# The interpreter's hot paths against Lua 5.4 and GNU Octave doing the same
# work, each program started on a source file:
#   chain  N assignment statements of real-scalar arithmetic (statement loop,
#          compiler and machine together)
#   loop   s = 0; for (i in 1:10000000) { s = s + i; }
#   fib    recursive fib(30)
#   grow   growing a row x = [x, i] 1e5 times (Lua appends to a table)
# Quillet and Lua run in turn, 7 times each, and give their median; Octave
# runs once (it is slow enough that one run says it). OpenBLAS is held to
# one thread (OPENBLAS_NUM_THREADS=1): the cases do no matrix algebra, and
# the thread start-up of the library's default (a few ms of wall time, some
# 20 ms of CPU on 8 cores) is not the interpreter's. The ratios say how
# many times longer the peer took. A peer that is not installed is left out.
#   bench/interp_loop.sh BIN_DIR [CHAIN_N]
set -euo pipefail
BIN=${1:?usage: interp_loop.sh BIN_DIR [CHAIN_N]}
N=${2:-200000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# chain: the same statements in the three languages (they agree on this subset)
{
  echo "s = 0;"
  for ((i = 0; i < N; i += 4)); do
    echo "s = s * 0.999999 + 1.5;"
    echo "s = s - 0.25 * 2;"
    echo "s = (s + 3) / 1.0000001;"
    echo "s = s - 2;"
  done
} > "$WORK/chain.body"
{ cat "$WORK/chain.body"; echo "print s"; } > "$WORK/chain.vn"
{ cat "$WORK/chain.body"; echo "print(string.format('%.4f', s))"; } > "$WORK/chain.lua"
{ cat "$WORK/chain.body"; echo "printf('%.4f\n', s)"; } > "$WORK/chain.m"

cat > "$WORK/loop.vn" <<'VN'
s = 0;
for (i in 1:10000000) { s = s + i; }
print s
VN
cat > "$WORK/loop.lua" <<'LUA'
local s = 0
for i = 1, 10000000 do s = s + i end
print(s)
LUA
cat > "$WORK/loop.m" <<'M'
s = 0;
for i = 1:10000000
  s = s + i;
end
printf('%d\n', s)
M

cat > "$WORK/fib.vn" <<'VN'
def fib(n) { if (n < 2) { return n }; return fib(n - 1) + fib(n - 2) }
print fib(30)
VN
cat > "$WORK/fib.lua" <<'LUA'
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(30))
LUA
cat > "$WORK/fib.m" <<'M'
1;
function r = fib(n)
  if n < 2
    r = n;
  else
    r = fib(n - 1) + fib(n - 2);
  end
end
printf('%d\n', fib(30))
M

cat > "$WORK/grow.vn" <<'VN'
x = 0;
for (i in 1:100000) { x = [x, i]; }
print x[100001]
VN
cat > "$WORK/grow.lua" <<'LUA'
local x = {0}
for i = 1, 100000 do x[#x + 1] = i end
print(x[100001])
LUA
cat > "$WORK/grow.m" <<'M'
x = 0;
for i = 1:100000
  x = [x, i];
end
printf('%d\n', x(100001))
M

export OPENBLAS_NUM_THREADS=1

wall() {  # wall COMMAND...: the wall time of one run in seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > "$WORK/out.txt" 2>&1 || { echo "failed: $*" >&2; cat "$WORK/out.txt" >&2; return 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

best_of() {  # best_of RUNS COMMAND...: the best wall time in seconds
  local runs=$1 best=""
  shift
  for ((r = 0; r < runs; ++r)); do
    local t0 t1 dt
    t0=$(date +%s.%N)
    "$@" > "$WORK/out.txt" 2>&1 || { echo "failed: $*" >&2; cat "$WORK/out.txt" >&2; return 1; }
    t1=$(date +%s.%N)
    dt=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v a="$dt" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$dt; fi
  done
  echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

have_lua=0; command -v lua5.4 > /dev/null && have_lua=1
have_octave=0; command -v octave-cli > /dev/null && have_octave=1
[ $have_lua = 1 ] || echo "lua5.4 not installed: left out"
[ $have_octave = 1 ] || echo "octave not installed: left out"

printf '%-6s %10s %10s %10s %14s %16s\n' case quillet lua5.4 octave quillet/lua octave/quillet
for c in chain loop fib grow; do
  qs=""; ls=""
  for ((r = 0; r < 7; ++r)); do
    qs="$qs $(wall "$BIN/quillet" "$WORK/$c.vn")"
    [ $have_lua = 1 ] && ls="$ls $(wall lua5.4 "$WORK/$c.lua")"
  done
  q=$(echo "$qs" | median)
  l=-; o=-; ql=-; oq=-
  if [ $have_lua = 1 ]; then l=$(echo "$ls" | median); ql=$(ratio "$q" "$l"); fi
  if [ $have_octave = 1 ]; then
    o=$(best_of 1 octave-cli --no-init-file --quiet "$WORK/$c.m"); oq=$(ratio "$o" "$q")
  fi
  printf '%-6s %10s %10s %10s %14s %16s\n' "$c" "$q" "$l" "$o" "$ql" "$oq"
done
