#!/bin/sh
# kvpage new, info and render; the file as another reader sees it; exit
# codes for bad command lines (2) and bad files (1).
kvpage=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_RUNTIME_DIR="$dir"
fail() { echo "FAIL: $*"; exit 1; }

"$kvpage" new "$dir/a.zdx" --pages 3 --title "Thermal run" >/dev/null || fail new
info=$("$kvpage" info "$dir/a.zdx") || fail info
echo "$info" | grep -qx "version 400" || fail "version: $info"
echo "$info" | grep -qx "pages 3, active 1" || fail "pages: $info"
echo "$info" | grep -qx '  3: stream "Page 2" name "Page 3"' || fail "entry: $info"
echo "$info" | grep -qx "Title: Thermal run" || fail "title: $info"
echo "$info" | grep -qx "RevNum: 1" || fail "revision: $info"
echo "$info" | grep -qx "object counter 10000" || fail "counter: $info"
"$kvpage" render "$dir/a.zdx" 3 "$dir/p3.png" >/dev/null || fail render
[ -s "$dir/p3.png" ] || fail "no picture"

# Bad command lines and bad files.
"$kvpage" new >/dev/null 2>&1; [ $? -eq 2 ] || fail "new without a file"
"$kvpage" new "$dir/b.zdx" --pages 0 >/dev/null 2>&1; [ $? -eq 2 ] || fail "--pages 0"
"$kvpage" render "$dir/a.zdx" x "$dir/x.png" >/dev/null 2>&1; [ $? -eq 2 ] || fail "page x"
"$kvpage" render "$dir/a.zdx" 4 "$dir/x.png" >/dev/null 2>&1; [ $? -eq 1 ] || fail "page 4"
"$kvpage" info "$dir/missing.zdx" >/dev/null 2>&1; [ $? -eq 1 ] || fail "missing file"
printf 'Brenvik-Daten\r\n and more' > "$dir/old.dat"
msg=$("$kvpage" info "$dir/old.dat" 2>&1); [ $? -eq 1 ] || fail "predecessor data"
echo "$msg" | grep -q "older Korvane version" || fail "message: $msg"
head -c 1000 "$dir/a.zdx" > "$dir/cut.zdx"
"$kvpage" info "$dir/cut.zdx" >/dev/null 2>&1; [ $? -eq 1 ] || fail "cut file"
"$kvpage" new "$dir/nofolder/a.zdx" >/dev/null 2>&1; [ $? -eq 1 ] || fail "no folder"
[ -e "$dir/nofolder" ] && fail "folder made"

# A file-size limit (the signal at its default) fails a save: said once,
# with the limit as the reason (not a full disk);
# the file under the name stays whole, a new name gets no file, and nothing
# is left beside them.
cp "$dir/a.zdx" "$dir/keep.zdx"
for f in a.zdx fresh.zdx; do
  ( ulimit -f 8; exec "$kvpage" new "$dir/$f" --pages 255 ) >/dev/null 2>"$dir/err"
  rc=$?
  [ $rc -eq 1 ] || fail "$f under a file-size limit: status $rc"
  [ "$(grep -c 'could not be saved' "$dir/err")" = 1 ] || fail "$f under a file-size limit: $(cat "$dir/err")"
  grep -qF "could not be saved: the file is larger than this system allows ($dir/$f)." "$dir/err" ||
    fail "$f under a file-size limit, the reason: $(cat "$dir/err")"
done
cmp -s "$dir/a.zdx" "$dir/keep.zdx" || fail "a.zdx changed by a failed save"
[ ! -e "$dir/fresh.zdx" ] || fail "a failed save left fresh.zdx"
[ -z "$(ls -A "$dir" | grep '^a\.zdx.\|^fresh')" ] || fail "left over: $(ls -A "$dir")"

# What olefile (another reader of compound files) sees.
if /usr/bin/python3 -c "import olefile" 2>/dev/null; then
  out=$(/usr/bin/python3 - "$dir/a.zdx" <<'PY'
import sys, olefile
o = olefile.OleFileIO(sys.argv[1])
print(sorted("/".join(e) for e in o.listdir()))
m = o.get_metadata()
print(m.title.decode("cp1252"), m.revision_number.decode(), m.codepage, m.num_pages)
PY
) || fail olefile
  expected="['\\x05SummaryInformation', 'Contents', 'Page 0', 'Page 1', 'Page 2']
Thermal run 1 1252 3"
  [ "$out" = "$expected" ] || fail "olefile: $out"
fi

# A title outside ASCII (a UTF-8 argument) is stored once as Windows-1252
# and shown again as it was given.
title="Prüfstand ä ü ß € ·"
"$kvpage" new "$dir/t.zdx" --title "$title" >/dev/null || fail "new with a title"
"$kvpage" info "$dir/t.zdx" | grep -qx "Title: $title" || fail "title: $("$kvpage" info "$dir/t.zdx")"
if /usr/bin/python3 -c "import olefile" 2>/dev/null; then
  raw=$(/usr/bin/python3 -c "import sys, olefile; print(olefile.OleFileIO(sys.argv[1]).get_metadata().title.hex())" "$dir/t.zdx")
  [ "$raw" = "$(printf '%s' "$title" | iconv -f UTF-8 -t CP1252 | od -An -tx1 | tr -d ' \n')" ] || fail "stored title: $raw"
fi
exit 0
