#!/bin/sh
# kvdata xyz from the command line: grid, info, z, isoline; refusals that
# leave an existing file alone.
set -u
KVDATA=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# z = x + 2 y on a 12 x 12 lattice (scattered), and the same as a matrix.
: > "$T/p.txt"
printf '0' > "$T/m.txt"
for i in 0 1 2 3 4 5 6 7 8 9 10 11; do printf ' %s' "$i" >> "$T/m.txt"; done
echo >> "$T/m.txt"
for j in 0 1 2 3 4 5 6 7 8 9 10 11; do
  printf '%s' "$j" >> "$T/m.txt"
  for i in 0 1 2 3 4 5 6 7 8 9 10 11; do
    echo "$i $j $((i + 2 * j))" >> "$T/p.txt"
    printf ' %s' "$((i + 2 * j))" >> "$T/m.txt"
  done
  echo >> "$T/m.txt"
done
"$KVDATA" xyz grid "$T/p.txt" "$T/s.zdx" --size 12,12 --levels 5.5,10.5 || fail "grid scattered"
"$KVDATA" xyz info "$T/s.zdx" > "$T/info.txt" || fail "info"
grep -q '^kind scattered' "$T/info.txt" || fail "kind"
grep -q '^points 144' "$T/info.txt" || fail "points"
grep -q '^level 5.5 isolines 1 labels' "$T/info.txt" || fail "level line"
grep -q '^hull type 1 codes ' "$T/info.txt" || fail "hull line"
z=$("$KVDATA" xyz z "$T/s.zdx" 3 4) || fail "z"
awk -v z="$z" 'BEGIN { exit !(z > 10.999 && z < 11.001) }' || fail "z value $z"
"$KVDATA" xyz isoline "$T/s.zdx" 1 1 > "$T/line.txt" || fail "isoline"
test "$(wc -l < "$T/line.txt")" -ge 2 || fail "isoline points"
"$KVDATA" xyz isoline "$T/s.zdx" 1 99 > /dev/null 2>&1; test $? -eq 1 || fail "isoline past the end"

"$KVDATA" xyz grid "$T/m.txt" "$T/m.zdx" --matrix --levels 7 --hull 5 --user-hull "1,1;10,1;10,10;1,10" || fail "grid matrix"
"$KVDATA" xyz info "$T/m.zdx" > "$T/minfo.txt" || fail "matrix info"
grep -q '^kind matrix' "$T/minfo.txt" || fail "matrix kind"
grep -q '^grid 12 x 12' "$T/minfo.txt" || fail "matrix grid"
grep -q '^hull type 5 codes mllll' "$T/minfo.txt" || fail "user hull"
test "$("$KVDATA" xyz z "$T/m.zdx" 2.5 2.5)" = "7.5" || fail "matrix z"

# Band shares add up to 100; drawing in 2D and 3D writes pictures.
awk '/^band areas/ { s = 0; for (i = 4; i <= NF; ++i) s += $i; found = 1 }
     END { exit !(found && s > 99.9 && s < 100.1) }' "$T/info.txt" || fail "band areas"
"$KVDATA" xyz plot "$T/s.zdx" "$T/b.png" --bands --scatter class-bubbles --labels z,index --extremes --triangles \
  || fail "plot 2D"
test -s "$T/b.png" || fail "2D picture"
"$KVDATA" xyz plot "$T/m.zdx" "$T/m3.svg" --3d 2 --view 35,120 || fail "plot 3D"
grep -q '<svg' "$T/m3.svg" || fail "3D picture"
"$KVDATA" xyz plot "$T/s.zdx" "$T/x.png" --3d 9 2>/dev/null; test $? -eq 2 || fail "3D type"
"$KVDATA" xyz plot "$T/s.zdx" "$T/x.png" --scatter stars 2>/dev/null; test $? -eq 2 || fail "scatter kind"
"$KVDATA" xyz plot "$T/s.zdx" "$T/x.gif" 2>/dev/null; test $? -eq 1 || fail "picture type"
test ! -e "$T/x.png" && test ! -e "$T/x.gif" || fail "a refused plot wrote a file"
"$KVDATA" demo xyz "$T/demo" > "$T/demo.txt" || fail "demo"
test "$(wc -l < "$T/demo.txt")" -eq 13 || fail "demo pages"

# Refusals keep the existing file.
cp "$T/s.zdx" "$T/keep.zdx"
"$KVDATA" xyz grid "$T/p.txt" "$T/keep.zdx" --method cubic 2>/dev/null; test $? -eq 2 || fail "method"
"$KVDATA" xyz grid "$T/p.txt" "$T/keep.zdx" --size 3,3 2>/dev/null; test $? -eq 2 || fail "size"
printf '1 2\n' > "$T/bad.txt"
"$KVDATA" xyz grid "$T/bad.txt" "$T/keep.zdx" 2>/dev/null; test $? -eq 1 || fail "bad points"
sed 's/^5 10 /5 1e400 /' "$T/m.txt" > "$T/bigm.txt"
"$KVDATA" xyz grid "$T/bigm.txt" "$T/keep.zdx" --matrix 2>/dev/null; test $? -eq 1 || fail "matrix value out of range"
cmp -s "$T/s.zdx" "$T/keep.zdx" || fail "a refused run changed the file"
# A UTF-8 byte-order mark before the first line is skipped.
{ printf '\357\273\277'; cat "$T/p.txt"; } > "$T/bom.txt"
"$KVDATA" xyz grid "$T/bom.txt" "$T/bom.zdx" --size 12,12 --levels 5.5,10.5 || fail "byte-order mark"
"$KVDATA" xyz info "$T/bom.zdx" | grep -q '^points 144' || fail "byte-order mark: points"
head -c 600 "$T/s.zdx" > "$T/cut.zdx"
"$KVDATA" xyz info "$T/cut.zdx" 2>/dev/null; test $? -eq 1 || fail "damaged file"
echo ok
