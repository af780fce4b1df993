#!/bin/sh
# A file nc_create makes belongs to the run that made it: a script file, an
# -e text, one line typed at the prompt. When that run stops on an
# error while the file is open, the file is dropped there, said once with
# the line, and the file under the name keeps its data. Errors of other runs
# (a later statement at the prompt, the next script file) leave it alone; a
# run that ends without nc_close and without an error puts it in place with
# a note. A file load or evalp_file runs is a run of its own.
quillet=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
leftover() { ls -A | grep 'tmp\|~$'; }
is() { ncdump -v "$2" "$1" 2>/dev/null | grep -q "$2 = $3"; }
note='nc_create: d.nc was never closed (nc_close); it is closed and written'
dropped() { echo "nc_create: d.nc was never closed (nc_close) and is dropped: the script stopped on an error at line $1 while it was open"; }

cat > good.vn <<'VN'
loadlib("lm_ncdf");
id = nc_create("d.nc", 0);
v = nc_vardef(id, "good", 6, [nc_dimdef(id, "n", 3)]);
nc_endef(id);
nc_varput(id, v, [0], [3], [1, 2, 3]);
nc_close(id);
VN
# half.vn: makes d.nc, writes one value, then line 6 ($2) runs; line 7 ($3).
half() {
  printf 'loadlib("lm_ncdf");\nid = nc_create("d.nc", 0);\nv = nc_vardef(id, "half", 6, [nc_dimdef(id, "n", 3)]);\nnc_endef(id);\nnc_varput(id, v, [0], [1], [9]);\n%s\n%s\n' "$1" "$2" > half.vn
}
fresh() { "$quillet" good.vn > /dev/null 2>&1 && is d.nc good '1, 2, 3' || fail "good.vn did not write d.nc"; }
said_once() { [ "$(grep -c 'd.nc' err.txt)" = 1 ] || fail "$1: not said once: $(cat err.txt)"; }

# A script file: a run-time error, a syntax error, error() and an error in a
# function of another file it loaded, each while d.nc is open, keep the old
# file; the line is where the script stopped.
printf 'def fill(id) {\n  x = undefined_in_lib;\n}\n' > lib.vn
for case in 'y = undefined_v;|6' 'y = (1;|6' 'error("stop");|6' 'load("lib.vn"); fill(id);|2' 'x = 1;|y = undefined_v;|7'; do
  line=${case##*|}
  body=${case%|*}
  case $body in
    *'|'*) half "${body%%|*}" "${body#*|}" ;;
    *) half "$body" '' ;;
  esac
  fresh
  "$quillet" half.vn > out.txt 2> err.txt && fail "$body: status 0"
  is d.nc good '1, 2, 3' || fail "$body: d.nc replaced: $(cat err.txt)"
  grep -qF "$(dropped "$line")" err.txt || fail "$body: message: $(cat err.txt)"
  said_once "$body"
  [ -z "$(leftover)" ] || fail "$body: left over: $(leftover)"
done

# A file run by load or evalp_file, which catch its error, is a run of its
# own inside the caller's: its error drops the file it made and left open
# (said once, with the line in that file), while load answers 0 and the
# caller goes on.
half 'y = undefined_v;' ''
for call in 'r = load("half.vn");' 'e = evalp_file("half.vn");'; do
  fresh
  printf '%s
print "went" + " on";
' "$call" > caller.vn
  "$quillet" caller.vn > out.txt 2> err.txt || fail "$call: status: $(cat err.txt)"
  is d.nc good '1, 2, 3' || fail "$call: d.nc replaced: $(cat err.txt)"
  grep -qF "$(dropped 6)" err.txt || fail "$call: message: $(cat err.txt)"
  said_once "$call"
  grep -q 'went on' out.txt || fail "$call: the caller did not go on: $(cat out.txt)"
  [ -z "$(leftover)" ] || fail "$call: left over: $(leftover)"
done
# A file it made and left open while it ended well is the caller's: an
# error of the caller drops it, at the caller's line.
fresh
half '' ''
printf 'r = load("half.vn");
y = undefined_v;
' > caller.vn
"$quillet" caller.vn > out.txt 2> err.txt && fail "loaded, then the caller's error: status 0"
is d.nc good '1, 2, 3' || fail "loaded, then the caller's error: d.nc replaced: $(cat err.txt)"
grep -qF "$(dropped 2)" err.txt || fail "loaded, then the caller's error: message: $(cat err.txt)"
said_once "loaded, then the caller's error"

# The same as an -e text.
fresh
half 'y = undefined_v;' ''
"$quillet" -e "$(cat half.vn)" > out.txt 2> err.txt
is d.nc good '1, 2, 3' || fail "-e: d.nc replaced: $(cat err.txt)"
grep -qF "$(dropped 6)" err.txt || fail "-e: message: $(cat err.txt)"

# An error a try catches does not stop the script: the file is put in place.
fresh
half 'try { y = undefined_v; } except (1) { print "caught"; }' ''
"$quillet" half.vn > out.txt 2> err.txt || fail "try: status: $(cat err.txt)"
is d.nc half '9, _, _' || fail "try: d.nc not written: $(cat err.txt)"
grep -qF "$note" err.txt || fail "try: message: $(cat err.txt)"

# A script that ends without nc_close and without an error: new file, a note;
# an error of the next script file on the command line does not touch it.
fresh
half '' ''
printf 'y = undefined_v;\n' > next.vn
"$quillet" half.vn next.vn > out.txt 2> err.txt && fail "next.vn: status 0"
is d.nc half '9, _, _' || fail "next file's error: d.nc not written: $(cat err.txt)"
grep -qF "$note" err.txt || fail "next file's error: message: $(cat err.txt)"
said_once "next file's error"

# The prompt: each typed line is a run of its own. A mistyped line before
# nc_create, or between nc_create and nc_close, leaves the file alone; an
# error in the line that made it drops it.
fresh
printf 'mistyped line\nloadlib("lm_ncdf"); id = nc_create("d.nc", 0); nc_dimdef(id, "x", 3);\n' |
  "$quillet" > out.txt 2> err.txt
ncdump -h d.nc 2>/dev/null | grep -q 'x = 3' || fail "prompt, error before: d.nc not written: $(cat err.txt)"
grep -qF "$note" err.txt || fail "prompt, error before: message: $(cat err.txt)"
fresh
printf 'loadlib("lm_ncdf"); id = nc_create("d.nc", 0); nc_dimdef(id, "x", 3);\nmistyped line\ny = undefined_v;\nprint nc_close(id);\n' |
  "$quillet" > out.txt 2> err.txt
ncdump -h d.nc 2>/dev/null | grep -q 'x = 3' || fail "prompt, error between: d.nc not written: $(cat err.txt)"
grep -q 'd.nc' err.txt && fail "prompt, error between: said: $(cat err.txt)"
grep -q ' 0.0000' out.txt || fail "prompt, error between: nc_close: $(cat out.txt)"
fresh
printf 'loadlib("lm_ncdf");\n\nid = nc_create("d.nc", 0); nc_dimdef(id, "x", 3); y = undefined_v;\nprint nc_close(id);\n' |
  "$quillet" > out.txt 2> err.txt
is d.nc good '1, 2, 3' || fail "prompt, error in the same line: d.nc replaced: $(cat err.txt)"
grep -qF "$(dropped 3)" err.txt || fail "prompt, error in the same line: message: $(cat err.txt)"
said_once "prompt, error in the same line"
[ -z "$(leftover)" ] || fail "left over: $(leftover)"
exit 0
