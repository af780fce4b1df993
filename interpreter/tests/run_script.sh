#!/bin/sh
# Runs one test script through quillet and compares its console output (and
# exit status, when NAME.status exists) with the expected files beside it.
quillet=$1
script=$2
dir=$(dirname "$script")
name=$(basename "$script"); name=${name%.*}
expected_status=0
[ -f "$dir/$name.status" ] && expected_status=$(cat "$dir/$name.status")
args="$name.vn"
[ -f "$dir/$name.args" ] && args=$(cat "$dir/$name.args")
cd "$dir" || exit 1
if [ -f "$name.stdin" ]; then
  actual=$("$quillet" < "$name.stdin" 2>/dev/null; echo "status=$?")
else
  actual=$("$quillet" $args < /dev/null 2>/dev/null; echo "status=$?")
fi
expected=$(cat "$name.out"; echo "status=$expected_status")
if [ "$actual" != "$expected" ]; then
  echo "--- expected"; echo "$expected"
  echo "--- actual"; echo "$actual"
  printf '%s\n' "$expected" > "/tmp/expected.$$"
  printf '%s\n' "$actual" > "/tmp/actual.$$"
  diff "/tmp/expected.$$" "/tmp/actual.$$"
  rm -f "/tmp/expected.$$" "/tmp/actual.$$"
  exit 1
fi
exit 0
