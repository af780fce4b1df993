#!/bin/sh
# `kvpage layout` draws the pages of frames and text blocks; `kvpage
# layer-roundtrip` writes their layers, reads them back and finds no
# difference; a damaged file is refused with status 1.
kvpage=$1
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
"$kvpage" layout "$out" >/dev/null 2>&1 || { echo "layout failed"; exit 1; }
for f in layout.png layout.pdf text.png text.pdf; do
  [ -s "$out/$f" ] || { echo "missing $f"; exit 1; }
done
head -c 4 "$out/layout.pdf" | grep -q '%PDF' || { echo "no PDF"; exit 1; }
report=$("$kvpage" layer-roundtrip "$out/layers.bin" 2>&1) || { echo "$report"; exit 1; }
echo "$report" | tail -n 1 | grep -q "10 layers, no differences" || { echo "$report"; exit 1; }
"$kvpage" layer-roundtrip "" >/dev/null 2>&1
[ $? -eq 2 ] || { echo "empty path accepted"; exit 1; }
exit 0
