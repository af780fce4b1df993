#!/bin/sh
# Runs one netCDF test script through quillet in a scratch folder (the
# script writes files) and compares its console output with NAME.out.
# The script finds its fixtures through the define-free path in $NC_TEST_DATA.
quillet=$1
script=$2
src=$3
name=$(basename "$script" .vn)
dir=$(dirname "$script")
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cp "$script" "$work/" && cp -r "$src/tests/data/." "$work/" 2>/dev/null
cp "$src"/scripts/*.vn "$work/" 2>/dev/null
cd "$work" || exit 1
# A script may come with NAME.setup, run first in the scratch folder (it
# writes fixtures with an outside writer), and NAME.check may read what the
# script said on stderr in stderr.txt.
if [ -x "$dir/$name.setup" ]; then
  "$dir/$name.setup" || exit 1
fi
actual=$("$quillet" "$name.vn" < /dev/null 2>stderr.txt; echo "status=$?")
expected=$(cat "$dir/$name.out"; echo "status=0")
if [ "$actual" != "$expected" ]; then
  printf '%s\n' "$expected" > expected.txt
  printf '%s\n' "$actual" > actual.txt
  diff expected.txt actual.txt
  exit 1
fi
# A script may leave a check for the file it wrote: NAME.check runs in the
# scratch folder and must succeed.
if [ -x "$dir/$name.check" ]; then
  "$dir/$name.check" || exit 1
fi
exit 0
