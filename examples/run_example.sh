#!/bin/sh
# Runs one example script as a new user would (`quillet NAME.vn` in a folder
# of its own), checks its console output against NAME.out and the picture it
# exports against reference/NAME.png within a small tolerance.
quillet=$1
compare=$2
script=$3
here=$(cd "$(dirname "$script")" && pwd)
name=$(basename "$script" .vn)
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run" "$dir/tmp"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp"
cp "$here/$name.vn" "$dir/" && cd "$dir" || exit 1
actual=$("$quillet" "$name.vn" 2>/dev/null; echo "status=$?")
expected=$(cat "$here/$name.out"; echo "status=0")
if [ "$actual" != "$expected" ]; then
  printf '%s\n' "$expected" > expected.txt
  printf '%s\n' "$actual" > actual.txt
  diff expected.txt actual.txt
  exit 1
fi
[ -s "$name.png" ] || { echo "no $name.png"; exit 1; }
"$compare" "$name.png" "$here/reference/$name.png" || exit 1
# A page exported as PNG, PDF and SVG alike (ObjSet(page, 31, "NAME.pdf")
# and "NAME.svg"): each document rasterised to the PNG's pixels (pdftoppm,
# rsvg-convert) agrees with the PNG within anti-aliasing. A PDF alone is a
# printed page (ObjSet(page, 21, ...)): it has only to be readable.
if [ -e "$name.pdf" ] && [ -e "$name.svg" ]; then
  size=$("$compare" --size "$name.png") || exit 1
  w=${size% *} h=${size#* }
  pdftoppm -png -singlefile -scale-to-x "$w" -scale-to-y "$h" "$name.pdf" from-pdf ||
    { echo "pdftoppm cannot read $name.pdf"; exit 1; }
  "$compare" --smooth from-pdf.png "$name.png" || { echo "$name.pdf differs from $name.png"; exit 1; }
  rsvg-convert -w "$w" -h "$h" -o from-svg.png "$name.svg" || { echo "rsvg-convert cannot read $name.svg"; exit 1; }
  "$compare" --smooth from-svg.png "$name.png" || { echo "$name.svg differs from $name.png"; exit 1; }
elif [ -e "$name.pdf" ] && command -v pdftoppm >/dev/null; then
  pdftoppm -r 20 -png "$name.pdf" page || { echo "pdftoppm cannot read $name.pdf"; exit 1; }
fi
[ -z "$(ls tmp)" ] || { echo "temporary files left: $(ls tmp)"; exit 1; }
exit 0
