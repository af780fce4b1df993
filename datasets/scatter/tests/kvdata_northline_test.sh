#!/bin/sh
# kvdata northline from the command line.
set -u
KVDATA=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A 6 x 4 lattice with a 'V' point pulled in from below the top and an
# exact duplicate that preparation removes.
: > "$T/p.txt"
for j in 0 1 2 3; do for i in 0 1 2 3 4 5; do echo "$i $j $((10 * i + j))" >> "$T/p.txt"; done; done
echo "2.5 2.5 99 V" >> "$T/p.txt"
echo "1 1 5" >> "$T/p.txt"
"$KVDATA" northline "$T/p.txt" > "$T/out1.txt" || fail "type 1"
grep -q '^# hull type 1' "$T/out1.txt" || fail "header"
# Type 1: the north line from (5, 3) to (0, 3) with the inner point on it.
grep -q '^M 5 3 53$' "$T/out1.txt" || fail "labelled east end"
grep -q '^L 2.5 2.5 99$' "$T/out1.txt" || fail "pulled-in point"
grep -q '^L 0 3 3$' "$T/out1.txt" || fail "west end"
"$KVDATA" northline "$T/p.txt" --type 3 > "$T/out3.txt" || fail "type 3"
test "$(grep -c '^m' "$T/out3.txt")" -eq 1 || fail "entire hull: one move"
"$KVDATA" northline "$T/p.txt" --type 2 "$T/h.png" > "$T/out2.txt" || fail "type 2"
test -s "$T/h.png" || fail "no picture"
test "$(grep -c '^[mlML] ' "$T/out2.txt")" -gt 100 || fail "smooth form"

# Refusals.
"$KVDATA" northline "$T/p.txt" --type 5 2>/dev/null; test $? -eq 2 || fail "type 5"
"$KVDATA" northline "$T/p.txt" "$T/x.gif" 2>/dev/null; test $? -eq 2 || fail "suffix"
echo "1 2" > "$T/bad.txt"
"$KVDATA" northline "$T/bad.txt" 2>/dev/null; test $? -eq 1 || fail "short line"
printf '0 0 1 Q\n1 0 1\n0 1 1\n1 1 1\n' > "$T/code.txt"
"$KVDATA" northline "$T/code.txt" 2>/dev/null; test $? -eq 1 || fail "bad code"
printf '0 0 1\n1 1 1\n2 2 1\n3 3 1\n' > "$T/line.txt"
"$KVDATA" northline "$T/line.txt" 2>/dev/null; test $? -eq 1 || fail "collinear"
# Numbers: a UTF-8 byte-order mark is skipped; a number too large for a
# double is refused with its line.
{ printf '\357\273\277'; cat "$T/p.txt"; } > "$T/bom.txt"
"$KVDATA" northline "$T/bom.txt" > "$T/bom-out.txt" || fail "byte-order mark"
cmp -s "$T/out1.txt" "$T/bom-out.txt" || fail "byte-order mark: another line"
printf '0 0 1\n1 0 1e400\n0 1 1\n1 1 1\n' > "$T/big.txt"
"$KVDATA" northline "$T/big.txt" 2>"$T/err.txt"; test $? -eq 1 || fail "number out of range"
grep -q "big.txt:2: number out of range: 1e400" "$T/err.txt" || fail "out of range: $(cat "$T/err.txt")"
echo ok
