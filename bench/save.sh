#!/usr/bin/env bash
# Saving a large document (50 pages, 200 datasets of 1e5 points, about
# 160 MB): Ctrl+S after one page changed and Save As, beside cp of the file
# followed by sync (the save writes a whole new file and flushes it before
# renaming it into place).
#   save.sh BIN_DIR [PAGES DATASETS POINTS]
set -euo pipefail
bin=${1:?usage: save.sh BIN_DIR [PAGES DATASETS POINTS]}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/kvsave.XXXXXX")
trap 'rm -rf "$work"' EXIT
file="$work/bench.zdx"
"$bin/save_bench" --pages "${2:-50}" --datasets "${3:-200}" --points "${4:-100000}" --file "$file"
echo "file $(stat -c %s "$file") bytes"
best=999999999
for _ in 1 2 3; do
  t0=$(date +%s%N)
  cp "$file" "$work/copy.zdx"
  sync "$work/copy.zdx"
  t1=$(date +%s%N)
  us=$(( (t1 - t0) / 1000 )); [ "$us" -lt "$best" ] && best=$us
  rm -f "$work/copy.zdx"
done
printf "cp + sync of the file              %9.1f ms\n" "$(echo "$best / 1000" | bc -l)"
