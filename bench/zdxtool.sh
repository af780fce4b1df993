#!/usr/bin/env bash
# Converting a large document (2000 streams, about 500 MB) between the
# sector sizes with zdxtool, beside cp of the file followed by sync (the
# conversion writes a whole new file and flushes it before renaming it into
# place). Goal: within 3 times the copy.
#   zdxtool.sh BIN_DIR [STREAMS KBYTES_EACH]
set -euo pipefail
bin=${1:?usage: zdxtool.sh BIN_DIR [STREAMS KBYTES_EACH]}
streams=${2:-2000}
kb=${3:-256}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/kvzdx.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree"
head -c $((kb * 1024)) /dev/urandom > "$work/one"
for i in $(seq 1 "$streams"); do
  d="$work/tree/Page $((i % 40))"
  mkdir -p "$d"
  cp "$work/one" "$d/Data $i"
done
file="$work/bench.zdx"
"$bin/cfbtool" create --sector 512 "$work/tree" "$file"
rm -rf "$work/tree"
echo "file $(stat -c %s "$file") bytes, $streams streams"
best_cp=999999999
for _ in 1 2 3; do
  t0=$(date +%s%N)
  cp "$file" "$work/copy.zdx"
  sync "$work/copy.zdx"
  t1=$(date +%s%N)
  us=$(( (t1 - t0) / 1000 )); [ "$us" -lt "$best_cp" ] && best_cp=$us
  rm -f "$work/copy.zdx"
done
best=999999999
for size in 4096 512 4096; do
  t0=$(date +%s%N)
  (cd "$work" && "$bin/zdxtool" convert -s "$size" bench.zdx 2>/dev/null)
  t1=$(date +%s%N)
  us=$(( (t1 - t0) / 1000 )); [ "$us" -lt "$best" ] && best=$us
done
printf "cp + sync of the file              %9.1f ms\n" "$(echo "$best_cp / 1000" | bc -l)"
printf "zdxtool convert (best of 3)        %9.1f ms   (%.2f x the copy; goal 3)\n" \
  "$(echo "$best / 1000" | bc -l)" "$(echo "$best / $best_cp" | bc -l)"
