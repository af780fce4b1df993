#!/bin/sh
# Runs a script that saves and reopens documents in a temporary folder of
# its own, comparing its console output with NAME.out beside it; nothing is
# left behind. With a third argument, the named_streams helper: every
# document the script left must hold no stream that no object names.
quillet=$1
script=$2
named_streams=$3
here=$(cd "$(dirname "$script")" && pwd)
name=$(basename "$script" .vn)
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run" "$dir/tmp"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp"
cd "$dir" || exit 1
cp "$here/$name.vn" .
actual=$("$quillet" "$name.vn" 2>/dev/null < /dev/null; echo "status=$?")
expected=$(cat "$here/$name.out"; echo "status=0")
if [ "$actual" != "$expected" ]; then
  printf '%s\n' "$expected" > expected.txt
  printf '%s\n' "$actual" > actual.txt
  diff expected.txt actual.txt
  exit 1
fi
if [ -n "$named_streams" ]; then
  for f in *.zdx; do
    [ -f "$f" ] || continue
    "$named_streams" "$f" || exit 1
  done
fi
# Nothing of the documents stays in the temporary folder.
if [ -n "$(ls -A "$dir/tmp")" ]; then
  echo "left in TMPDIR: $(ls -A "$dir/tmp")"
  exit 1
fi
exit 0
