#!/bin/sh
# kvpage info of documents damaged where the file's tables do not show it:
# a page stream, a named map of the document, a named map of a layer on a
# page not shown, the summary information. Each damaged part is named in
# one line on standard error, the status is 1 and nothing is listed.
# `render` draws the pages that read and says once what it met.
kvpage=$1
cfbtool=$2
quillet=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_RUNTIME_DIR="$dir"
chmod 700 "$dir"
fail() { echo "FAIL: $*"; exit 1; }

# Two pages, the second shown; the document holds a map "notes", the layer
# of the first page a map "props".
cat > "$dir/make.vn" <<'VN'
d = ObjCreate("OBJ_DOCUMENT");
p = ObjCreate("OBJ_PAGE"); ObjSet(d, 1, p);
L = ObjCreate("OBJ_LAYER"); ObjSet(p, 1, L);
q = ObjCreate("OBJ_PAGE"); ObjSet(d, 1, q);
M = ObjCreate("OBJ_LAYER"); ObjSet(q, 1, M);
m = ObjCreate("OBJ_MAP"); ObjSet(m, 1, "k", "of the document"); ObjSet(d, 300, m, "notes");
n = ObjCreate("OBJ_MAP"); ObjSet(n, 1, "k", "of the layer"); ObjSet(L, 300, n, "props");
ObjSet(d, 18, "doc.zdx");
VN
(cd "$dir" && "$quillet" make.vn) >/dev/null 2>&1 || fail "make.vn"
mkdir "$dir/tree"
"$cfbtool" list "$dir/doc.zdx" | tail -n +2 | sed 's/ [0-9]*$//' > "$dir/streams.txt" || fail "cfbtool list"
while IFS= read -r s; do
  "$cfbtool" extract "$dir/doc.zdx" "$s" "$dir/tree/$s" || fail "extract $s"
done < "$dir/streams.txt"
docmap=$(cd "$dir/tree" && grep -l "of the document" Map*) || fail "no map of the document"
layermap=$(cd "$dir/tree" && grep -l "of the layer" Map*) || fail "no map of the layer"
grep -qx "Page 0" "$dir/streams.txt" || fail "streams: $(cat "$dir/streams.txt")"

# damaged FILE.zdx 'how the tree is damaged' 'what info says after "kvpage: FILE: "'
damaged() {
  rm -rf "$dir/t" && cp -r "$dir/tree" "$dir/t" && (cd "$dir/t" && eval "$2") || fail "$1: damage"
  "$cfbtool" create --sector 512 "$dir/t" "$dir/$1" || fail "$1: create"
  "$kvpage" info "$dir/$1" > "$dir/out.txt" 2> "$dir/err.txt"
  rc=$?
  [ $rc = 1 ] || fail "$1: status $rc"
  [ "$(cat "$dir/err.txt")" = "kvpage: $dir/$1: $3" ] || fail "$1: $(cat "$dir/err.txt")"
  [ ! -s "$dir/out.txt" ] || fail "$1 listed: $(cat "$dir/out.txt")"
}
zero() { dd if=/dev/zero of="$1" bs=1 seek="$2" count="$3" conv=notrunc 2>/dev/null; }

"$kvpage" info "$dir/doc.zdx" > /dev/null 2> "$dir/err.txt" || fail "whole: $(cat "$dir/err.txt")"
[ ! -s "$dir/err.txt" ] || fail "whole: $(cat "$dir/err.txt")"
damaged page.zdx 'zero "Page 0" 1024 512' 'damaged stream "Page 0"'
damaged docmap.zdx "zero '$docmap' 0 8" "damaged stream \"$docmap\""
damaged layermap.zdx "zero '$layermap' 0 8" "damaged stream \"$layermap\""
damaged summary.zdx 'truncate -s 100 ./*SummaryInformation' 'damaged summary information'
damaged both.zdx 'zero "Page 0" 1024 512; truncate -s 100 ./*SummaryInformation' \
  'damaged stream "Page 0"; damaged summary information'
# A file without summary information simply has none: nothing is said of
# it, beside the damage or without any.
damaged nosummary.zdx "rm ./*SummaryInformation; zero '$docmap' 0 8" "damaged stream \"$docmap\""
rm -rf "$dir/t" && cp -r "$dir/tree" "$dir/t" && rm "$dir/t/"*SummaryInformation || fail "no summary"
"$cfbtool" create --sector 512 "$dir/t" "$dir/plain.zdx" || fail "plain: create"
"$kvpage" info "$dir/plain.zdx" > /dev/null 2> "$dir/err.txt" || fail "plain: $(cat "$dir/err.txt")"
[ ! -s "$dir/err.txt" ] || fail "plain: $(cat "$dir/err.txt")"

# render: the page that does not read fails; the shown page draws, and a
# damaged map or summary on the way is said once, naming the file.
"$kvpage" render "$dir/page.zdx" 1 "$dir/p.png" > /dev/null 2>&1 && fail "render of a page that does not read"
"$kvpage" render "$dir/docmap.zdx" 2 "$dir/p.png" > /dev/null 2> "$dir/err.txt" || fail "render docmap"
[ "$(cat "$dir/err.txt")" = "error: Map: The stream \"$docmap\" of $dir/docmap.zdx is damaged; its named map is not read." ] \
  || fail "render docmap: $(cat "$dir/err.txt")"
"$kvpage" render "$dir/summary.zdx" 2 "$dir/p.png" > /dev/null 2> "$dir/err.txt" || fail "render summary"
[ "$(grep -c "summary information of $dir/summary.zdx is damaged" "$dir/err.txt")" = 1 ] \
  || fail "render summary: $(cat "$dir/err.txt")"
exit 0
