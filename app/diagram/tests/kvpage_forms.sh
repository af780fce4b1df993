#!/bin/sh
# `kvpage forms` draws its waterfall, polar and 3D pages into a folder, and
# refuses a folder that does not exist.
kvpage=$1
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
"$kvpage" forms "$out" >/dev/null 2>&1 || { echo "kvpage forms failed"; exit 1; }
for f in waterfall polar box3d; do
  [ -s "$out/$f.png" ] || { echo "no $f.png"; exit 1; }
done
# A missing output folder is made; one below a plain file cannot be.
"$kvpage" forms "$out/missing" >/dev/null 2>&1 || { echo "a missing folder was refused"; exit 1; }
[ -s "$out/missing/polar.png" ] || { echo "nothing written to the made folder"; exit 1; }
if "$kvpage" forms "$out/polar.png/x" >/dev/null 2>&1; then echo "a folder below a file was accepted"; exit 1; fi
exit 0
