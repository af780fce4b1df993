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
if "$kvpage" forms "$out/missing" >/dev/null 2>&1; then echo "a missing folder was accepted"; exit 1; fi
[ -e "$out/missing" ] && { echo "a folder was made"; exit 1; }
exit 0
