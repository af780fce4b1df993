#!/bin/sh
# Runs `kvpage lists` into a fresh folder: every step's picture must exist
# and the steps' selection and menu texts must be the expected ones.
kvpage=$1
expected=$2
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
"$kvpage" lists "$out" > "$out/log" 2>/dev/null || { echo "kvpage failed"; exit 1; }
n=$(ls "$out"/lists-*.png | wc -l)
[ "$n" -eq 22 ] || { echo "expected 22 pictures, found $n"; exit 1; }
diff "$expected" "$out/log" || exit 1
