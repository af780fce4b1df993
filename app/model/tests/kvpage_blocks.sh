#!/bin/sh
# Runs `kvpage blocks` into a fresh folder: both pictures must exist and the
# menu texts of the edit, undo and redo steps must be the expected ones.
kvpage=$1
expected=$2
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
"$kvpage" blocks "$out" > "$out/log" 2>/dev/null || { echo "kvpage failed"; exit 1; }
for f in blocks.png blocks.pdf blocks-lines.png blocks-lines.pdf blocks-rects.png blocks-rects.pdf \
         blocks-pictures.png blocks-pictures.pdf; do
  [ -s "$out/$f" ] || { echo "missing $f"; exit 1; }
done
grep -v '^wrote ' "$out/log" | diff "$expected" - || exit 1
