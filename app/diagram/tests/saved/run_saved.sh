#!/bin/sh
# Runs a script that saves and reopens documents in a temporary folder of
# its own, comparing its console output with NAME.out beside it; nothing is
# left behind. With a third argument, the named_streams helper: every
# document the script left must hold no stream that no object names. With a
# fourth, the resave_check helper: every document the script left, opened
# and saved twice under new names, gives two files equal stream by stream.
quillet=$1
script=$2
named_streams=$3
resave_check=$4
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
if [ -n "$resave_check" ]; then
  for f in *.zdx; do
    [ -f "$f" ] || continue
    "$resave_check" "$f" || exit 1
  done
fi
# Nothing of the documents stays in the temporary folder.
if [ -n "$(ls -A "$dir/tmp")" ]; then
  echo "left in TMPDIR: $(ls -A "$dir/tmp")"
  exit 1
fi
exit 0
