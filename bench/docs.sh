#!/usr/bin/env bash
# Documents: a 200-page document (two diagrams and ten blocks a page) opened
# lazily and saved after one page changed; beside python3-olefile opening
# the same file and listing its streams, and cp of the file.
#   docs.sh BIN_DIR [PAGES]
set -euo pipefail
bin=${1:?usage: docs.sh BIN_DIR [PAGES]}
pages=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/bench.zdx"
"$bin/doc_bench" --pages "$pages" --file "$file"
echo "file $(stat -c %s "$file") bytes"
/usr/bin/python3 - "$file" <<'PY' || echo "olefile: not installed (python3-olefile)"
import sys, time, olefile
best = 1e30
for _ in range(5):
    t = time.perf_counter()
    o = olefile.OleFileIO(sys.argv[1]); o.listdir(); o.close()
    best = min(best, time.perf_counter() - t)
print("olefile open + list      %8.2f ms" % (best * 1000))
PY
# cp alone, and cp followed by a sync of the copy (the save flushes its file
# before renaming it into place).
for mode in plain sync; do
  best=999999999
  for _ in 1 2 3 4 5; do
    t0=$(date +%s%N)
    cp "$file" "$work/copy.zdx"
    [ $mode = sync ] && sync "$work/copy.zdx"
    t1=$(date +%s%N)
    us=$(( (t1 - t0) / 1000 )); [ "$us" -lt "$best" ] && best=$us
  done
  printf "cp of the file (%-5s)   %8d us\n" "$mode" "$best"
done
