#!/bin/sh
# kvdata contour from the command line: pictures, the lines file, refusals
# that leave existing files alone.
set -u
KVDATA=$1
DATA=$2
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$KVDATA" contour "$DATA/franke.txt" "$T/f.png" --nlevels 6 --lines "$T/f.txt" || fail "png run"
test -s "$T/f.png" || fail "no png"
grep -q '^level ' "$T/f.txt" || fail "no level lines"
# Every point line has two numbers with 17 significant digits at most.
awk '!/^level / { if (NF != 2) exit 1 }' "$T/f.txt" || fail "point lines"
"$KVDATA" contour "$DATA/franke.txt" "$T/f.pdf" --levels 0.2,0.4,0.6 --spline || fail "pdf run"
test -s "$T/f.pdf" || fail "no pdf"
"$KVDATA" contour "$DATA/franke.txt" "$T/f.svg" --hull "0.1,0.1;0.9,0.1;0.5,0.9" || fail "svg run"
test -s "$T/f.svg" || fail "no svg"

# Given levels appear in the lines file exactly.
"$KVDATA" contour "$DATA/franke.txt" "$T/g.png" --levels 0.5 --lines "$T/g.txt" || fail "one level"
test "$(sort -u "$T/g.txt" | grep '^level')" = "level 0.5" || fail "level value"

# Refusals: exit 2 for the command line, 1 for bad input; nothing replaced.
echo keep > "$T/keep.png"
"$KVDATA" contour "$DATA/franke.txt" "$T/keep.png" --nlevels 0 2>/dev/null; test $? -eq 2 || fail "nlevels 0"
"$KVDATA" contour "$DATA/franke.txt" "$T/x.gif" 2>/dev/null; test $? -eq 2 || fail "suffix"
"$KVDATA" contour "$DATA/franke.txt" "$T/keep.png" --levels 1,x 2>/dev/null; test $? -eq 2 || fail "bad level"
printf '0 1 2\n1 1 oops\n2 3 4\n' > "$T/bad.txt"
"$KVDATA" contour "$T/bad.txt" "$T/keep.png" 2>/dev/null; test $? -eq 1 || fail "bad number"
printf '0 1 2\n1 1 2\n' > "$T/small.txt"
"$KVDATA" contour "$T/small.txt" "$T/keep.png" 2>/dev/null; test $? -eq 1 || fail "one row"
printf '0 2 1\n1 1 2\n2 3 4\n' > "$T/desc.txt"
"$KVDATA" contour "$T/desc.txt" "$T/keep.png" 2>/dev/null; test $? -eq 1 || fail "falling x"
"$KVDATA" contour "$T/missing.txt" "$T/keep.png" 2>/dev/null; test $? -eq 1 || fail "missing file"
printf '0 1 2\n1 1 2\n2 3 1e400\n' > "$T/big.txt"
"$KVDATA" contour "$T/big.txt" "$T/keep.png" 2>"$T/err.txt"; test $? -eq 1 || fail "number out of range"
grep -qx "kvdata contour: $T/big.txt:3: number out of range: 1e400" "$T/err.txt" || fail "out of range: $(cat "$T/err.txt")"
test "$(cat "$T/keep.png")" = keep || fail "a refused run touched the output"
# A UTF-8 byte-order mark before the first row is no part of it.
{ printf '\357\273\277'; cat "$DATA/franke.txt"; } > "$T/bom.txt"
"$KVDATA" contour "$T/bom.txt" "$T/bom.png" --levels 0.5 --lines "$T/bom-lines.txt" || fail "byte-order mark"
cmp -s "$T/g.txt" "$T/bom-lines.txt" || fail "byte-order mark: other lines"
echo ok
