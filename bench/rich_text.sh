#!/usr/bin/env bash
# Opening a 5 MB rich text written in a word processor's form (fonts,
# colours, tabs) to the first paint of the editor, and saving it (goals:
# under 1 s and faster than both peers; saving under 0.5 s), beside
# "pandoc -f rtf -t plain" and "soffice --headless --convert-to txt" of the
# same file where they are installed.
#   rich_text.sh BIN_DIR [MB]
set -euo pipefail
bin=${1:?usage: rich_text.sh BIN_DIR [MB]}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/kvrtf.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
file="$work/big.rtf"
"$bin/rich_text_bench" --make "$file" "${2:-5}"
echo "file $(stat -c %s "$file") bytes, load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$bin/rich_text_bench" "$file"
best() {  # best of three wall-clock runs of a command, in ms
  local b=999999999 t0 t1 us
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || return 1
    t1=$(date +%s%N)
    us=$(( (t1 - t0) / 1000 )); [ "$us" -lt "$b" ] && b=$us
  done
  printf "%9.1f ms\n" "$(echo "$b / 1000" | bc -l)"
}
if command -v pandoc >/dev/null; then
  printf "pandoc -f rtf -t plain        "; best pandoc -f rtf -t plain "$file" -o "$work/p.txt" || echo "failed"
else
  echo "pandoc: not installed"
fi
if command -v soffice >/dev/null; then
  printf "soffice --convert-to txt      "; best soffice --headless --convert-to txt --outdir "$work" "$file" || echo "failed"
else
  echo "soffice: not installed"
fi
