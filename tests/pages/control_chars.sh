#!/bin/sh
# A script-made page whose texts carry control characters draws the same
# picture, PNG and SVG, as the page without them (control_chars.vn).
quillet=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run" "$dir/tmp"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp"
cp "$here/control_chars.vn" "$dir/" && cd "$dir" || exit 1
"$quillet" control_chars.vn > out.txt 2>&1 || { cat out.txt; echo "the script failed"; exit 1; }
for kind in png svg; do
  [ -s "with.$kind" ] && [ -s "without.$kind" ] || { echo "no $kind pictures"; exit 1; }
  cmp -s "with.$kind" "without.$kind" || { echo "the $kind pictures differ"; exit 1; }
done
exit 0
