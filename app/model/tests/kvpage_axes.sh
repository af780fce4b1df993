#!/bin/sh
# `kvpage axes` writes the page of diagrams as PNG, PDF and SVG, each caption
# clear of the diagrams around it.
kvpage=$1
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
# The page checks that no caption lies over the diagram above.
"$kvpage" axes "$out" >/dev/null 2>"$out/err" || { cat "$out/err"; echo "kvpage failed"; exit 1; }
for f in axes.png axes.pdf axes.svg; do
  [ -s "$out/$f" ] || { echo "missing $f"; exit 1; }
done
head -c 4 "$out/axes.pdf" | grep -q '%PDF' || { echo "no PDF"; exit 1; }
grep -q '<svg' "$out/axes.svg" || { echo "no SVG"; exit 1; }
