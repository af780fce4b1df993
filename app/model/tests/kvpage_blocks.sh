#!/bin/sh
# Runs `kvpage blocks` into a fresh folder: both pictures must exist and the
# menu texts of the edit, undo and redo steps must be the expected ones, and
# in German the group step is named in German too.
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
mkdir "$out/de" || exit 1
LC_ALL=de_DE.UTF-8 "$kvpage" blocks "$out/de" > "$out/de/log" 2>/dev/null || { echo "kvpage (German) failed"; exit 1; }
grep '^group' "$out/de/log" | grep -q 'Objekte bearbeiten' || { echo "German group step:"; grep '^group' "$out/de/log"; exit 1; }
if grep -q 'Edit Objects' "$out/de/log"; then echo "English group step in German:"; grep 'Edit Objects' "$out/de/log"; exit 1; fi
exit 0
