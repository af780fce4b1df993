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
if [ -e "$name.pdf" ] && command -v pdftoppm >/dev/null; then
  pdftoppm -r 20 -png "$name.pdf" page || { echo "pdftoppm cannot read $name.pdf"; exit 1; }
fi
[ -z "$(ls tmp)" ] || { echo "temporary files left: $(ls tmp)"; exit 1; }
exit 0
