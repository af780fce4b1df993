#!/bin/sh
# kvgrid end to end: text and PNG output, bad input, and Ctrl-C through the
# progress procedure; a failed run never replaces an existing output file.
set -u
KVGRID=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

awk 'BEGIN { srand(7); for (i = 0; i < 300; i++) { x = rand(); y = rand();
      printf "%.10f %.10f %.10f\n", x, y, x * x - y } }' > "$T/in.txt"
printf '# comment\n\n' >> "$T/in.txt"

for m in linear akima tps; do
  "$KVGRID" --method $m --size 7x5 "$T/in.txt" "$T/out_$m.txt" || fail "$m run"
  [ "$(wc -l < "$T/out_$m.txt")" -eq 35 ] || fail "$m: 35 lines expected"
  awk 'NF != 3 { exit 1 }' "$T/out_$m.txt" || fail "$m: three columns"
done
"$KVGRID" --method linear --size 40x30 --extent -0.5,1.5,0,1 --smooth 2 "$T/in.txt" "$T/map.png" \
  || fail "png run"
head -c 8 "$T/map.png" | od -An -c | grep -q 'P   N   G' || fail "png signature"

# Bad input: a clear message, exit 1, and the old output stays.
echo keep > "$T/old.txt"
printf '1 2 3\n4 five 6\n' > "$T/bad.txt"
"$KVGRID" --method linear --size 5x5 "$T/bad.txt" "$T/old.txt" 2> "$T/err" && fail "bad input accepted"
grep -q 'bad.txt:2: expected three numbers' "$T/err" || fail "bad input message: $(cat "$T/err")"
[ "$(cat "$T/old.txt")" = keep ] || fail "output replaced after bad input"
printf '0 0 1\n1 0 2\n0 1 3\n' > "$T/three.txt"
"$KVGRID" --method tps --size 5x5 "$T/three.txt" "$T/old.txt" 2> "$T/err" && fail "3 points accepted"
grep -q 'at least 4' "$T/err" || fail "too-few message"
"$KVGRID" --method cubic --size 5x5 "$T/in.txt" "$T/x.txt" 2> /dev/null; [ $? -eq 2 ] || fail "usage exit"
"$KVGRID" --method linear --size 0x5 "$T/in.txt" "$T/x.txt" 2> /dev/null; [ $? -eq 2 ] || fail "size"
"$KVGRID" --method linear --size 5x5 "$T/missing.txt" "$T/x.txt" 2> /dev/null && fail "missing input"

# Values that are not finite from finite input are a failure: an extent
# whose width overflows, and z values the single-precision spline cannot hold.
"$KVGRID" --method linear --size 5x5 --extent -1e308,1e308,0,1 "$T/in.txt" "$T/old.txt" \
  2> /dev/null && fail "overflowing extent accepted"
awk 'BEGIN { srand(3); for (i = 0; i < 50; i++) printf "%.6f %.6f %.6g\n", rand(), rand(), 1e300 * rand() }' \
  > "$T/huge.txt"
"$KVGRID" --method tps --size 5x5 "$T/huge.txt" "$T/old.txt" 2> /dev/null && fail "non-finite tps accepted"
[ "$(cat "$T/old.txt")" = keep ] || fail "output replaced by a non-finite grid"

# Ctrl-C at the tenth progress call: status -2, nothing written.
KVGRID_INTERRUPT_AFTER=10 "$KVGRID" --method akima --size 50x50 "$T/in.txt" "$T/old.txt" 2> "$T/err"
[ $? -eq 130 ] || fail "interrupt exit code"
grep -q cancelled "$T/err" || fail "interrupt message"
[ "$(cat "$T/old.txt")" = keep ] || fail "output replaced after interrupt"
ls "$T" | grep -q tmp && fail "temporary file left behind"

# The command line: help and version answer; an empty path touches nothing.
"$KVGRID" --help | grep -q '^usage: kvgrid' || fail "--help"
"$KVGRID" --version | grep -q '^kvgrid (Korvane) ' || fail "--version"
"$KVGRID" --method linear --size 5x5 "$T/in.txt" "" 2> "$T/err"; [ $? -eq 2 ] || fail "empty output path"
"$KVGRID" --method linear --size 5x5 "" "$T/x.txt" 2> "$T/err"; [ $? -eq 2 ] || fail "empty input path"
"$KVGRID" --method linear --size 2> "$T/err"; [ $? -eq 2 ] || fail "missing value"
grep -q 'needs a value' "$T/err" || fail "missing value message"

# A full disk: the reason once, the previous file whole, nothing left over.
for out in big.txt big.png; do
  echo keep > "$T/$out"
  ( trap '' XFSZ; ulimit -f 8; exec "$KVGRID" --method linear --size 300x300 "$T/in.txt" "$T/$out" ) 2> "$T/err" \
    && fail "$out: full disk reported success"
  [ "$(grep -c "$out: File too large" "$T/err")" -eq 1 ] || fail "$out: full disk message: $(cat "$T/err")"
  [ "$(cat "$T/$out")" = keep ] || fail "$out replaced on a full disk"
done
[ "$(ls "$T" | grep -c '^big')" -eq 2 ] || fail "temporary files left: $(ls "$T")"
echo PASS
