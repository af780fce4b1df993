#!/usr/bin/env bash
# A one-page change to a document of many pages (default 150 pages of one
# diagram with 30 datasets of 225 points each, about 24 MB), then the plain
# save (set 16): the document opened by a script, a dataset added to the
# page it shows, saved, whole process; beside the same script opening the
# document and closing it unchanged (the floor), and beside another build's
# quillet given as a path (the build before a change, to see that a save
# loads no page it need not write). Wall-clock seconds, best of three;
# every run starts from a fresh copy of the document.
#   bench/one_page_save.sh BIN_DIR [OTHER_QUILLET] [PAGES DATASETS POINTS]
set -euo pipefail
BIN=$(cd "${1:?usage: one_page_save.sh BIN_DIR [OTHER_QUILLET] [PAGES DATASETS POINTS]}" && pwd)
other=${2:-}
pages=${3:-150} datasets=${4:-30} points=${5:-225}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run" "$work/tmp"
export XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen

cat > "$work/make.vn" <<VN
d = ObjCreate("OBJ_DOCUMENT");
x = 1:$points;
for (i in 1:$pages) {
  p = ObjCreate("OBJ_PAGE");
  ObjSet(d, 1, p);
  L = ObjCreate("OBJ_LAYER");
  ObjSet(p, 1, L);
  for (k in 1:$datasets) {
    s = ObjCreate("OBJ_XYDATASET", "c", x, x * k + i, d);
    ObjSet(L, 20, s);
  }
}
ObjSet(d, 18, "many.zdx")
VN
cat > "$work/change.vn" <<'VN'
d = ObjCreate("OBJ_DOCUMENT", "doc.zdx");
L = ObjGet(ObjGet(d, 14), 3);
s = ObjCreate("OBJ_XYDATASET", "added", 1:10, (1:10) * 2, d);
ObjSet(L[2], 20, s);
ObjSet(d, 16)
VN
cat > "$work/open.vn" <<'VN'
d = ObjCreate("OBJ_DOCUMENT", "doc.zdx");
ObjDestroy(d);
VN
(cd "$work" && "$BIN/quillet" make.vn >/dev/null 2>&1) || { echo "the document was not made"; exit 1; }
[ -s "$work/many.zdx" ] || { echo "the document was not made"; exit 1; }
echo "document: $pages pages, $datasets datasets of $points points each, $(stat -c %s "$work/many.zdx") bytes"

best() {  # best QUILLET SCRIPT: the shortest wall-clock time of three runs, each on a fresh copy
  local q=$1 script=$2 b=""
  for _ in 1 2 3; do
    cp "$work/many.zdx" "$work/doc.zdx"
    local t0 t1 t
    t0=$(date +%s.%N)
    (cd "$work" && "$q" "$script" >/dev/null 2>&1) || { echo failed; return; }
    t1=$(date +%s.%N)
    # The change is saved: the file is another.
    if [ "$script" = change.vn ] && cmp -s "$work/many.zdx" "$work/doc.zdx"; then echo "not saved"; return; fi
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$b" ] || awk -v a="$t" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$t; fi
  done
  echo "$b"
}

printf 'this build:  open + change one page + save %8s s   open alone %8s s\n' \
  "$(best "$BIN/quillet" change.vn)" "$(best "$BIN/quillet" open.vn)"
if [ -n "$other" ]; then
  if [ -x "$other" ]; then
    printf 'other build: open + change one page + save %8s s   open alone %8s s   (%s)\n' \
      "$(best "$other" change.vn)" "$(best "$other" open.vn)" "$other"
  else
    echo "other build: $other is not a program"
  fi
fi
