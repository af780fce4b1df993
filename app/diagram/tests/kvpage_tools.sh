#!/bin/sh
# `kvpage tools` replays the diagram tools' sequences: one PNG per step, the
# state of each step as expected; a missing or unusable folder is refused.
kvpage=$1
expected=$2
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
"$kvpage" tools "$out/steps" > "$out/log" 2> "$out/err" || { echo "kvpage tools failed"; cat "$out/err"; exit 1; }
diff "$expected" "$out/log" || exit 1
n=$(ls "$out/steps" | grep -c '\.png$')
[ "$n" -eq "$(grep -c ' mode ' "$expected")" ] || { echo "expected a picture per step, found $n"; exit 1; }
for f in "$out"/steps/*.png; do
  [ -s "$f" ] || { echo "empty picture $f"; exit 1; }
done
"$kvpage" tools > /dev/null 2>&1
[ $? -eq 2 ] || { echo "a missing folder was not a usage error"; exit 1; }
touch "$out/file"
if "$kvpage" tools "$out/file/sub" > /dev/null 2> "$out/err"; then echo "a folder under a file was accepted"; exit 1; fi
[ -s "$out/err" ] || { echo "no message for an unusable folder"; exit 1; }
exit 0
