#!/bin/sh
# A text beyond ASCII through the crossings between scripts (Windows-1252)
# and the system (UTF-8): the script's own rows (text_crossings.vn), then
# the files it wrote as other programs see them.
quillet=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run" "$dir/tmp"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp"
cp "$here/text_crossings.vn" "$dir/" && cd "$dir" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
t="ä ü ß € ·"
if command -v ncgen >/dev/null; then
  printf 'netcdf u {\n:title = "%s" ;\n}\n' "$t" > utf8.cdl && ncgen -o utf8.nc utf8.cdl || fail ncgen
fi
# A dBASE table written on Windows: a field "TäXT" holding the text.
dbf2nc="$(dirname "$quillet")/scripts/dbf2nc.vn"
if [ -f "$dbf2nc" ]; then
  cp "$dbf2nc" . || exit 1
  { printf '\003\174\001\002\001\000\000\000\101\000\012\000'
    printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\003\000\000'
    printf 'T\344XT\000\000\000\000\000\000\000C\000\000\000\000\011\000'
    printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\r'
    printf ' \344 \374 \337 \200 \267\032'; } > table.dbf
fi
"$quillet" text_crossings.vn > out.txt 2> err.txt || { cat out.txt err.txt; fail "the script failed"; }
head -n 1 out.txt | grep -qx "$t" || fail "print: $(head -n 1 out.txt)"
grep -q ': changed' out.txt && fail "$(grep ': changed' out.txt)"
grep -qx "document path: \(.*/\)\{0,1\}doc $t.zdx" out.txt || fail "document path: $(cat out.txt)"
for want in "summary" "document opened by name" "summary after reopening" "png export" \
    "svg export" "pdf export" "titles after reopening" "dataset after reopening" "biff text" "netcdf attribute"; do
  grep -qx "$want: ok" out.txt || fail "no row $want: $(cat out.txt err.txt)"
done
if [ -f table.dbf ]; then grep -qx "dbase text: ok" out.txt || fail "dBASE: $(cat out.txt err.txt)"; fi
if [ -f utf8.nc ]; then grep -qx "netcdf attribute in utf-8: ok" out.txt || fail "utf-8 attribute"; fi
# File names are UTF-8 on disk.
for f in "doc $t.zdx" "diagram $t.zdx" "page $t.png" "page $t.svg" "page $t.pdf" "sheet $t.xls" "attr $t.nc"; do
  [ -s "$f" ] || fail "no file named '$f': $(ls)"
done
# A tool reads the sheet by its UTF-8 name and prints the text in UTF-8.
kvbiff="$(dirname "$quillet")/kvbiff"
if [ -x "$kvbiff" ]; then
  "$kvbiff" read "sheet $t.xls" | grep -q "$t" || fail "kvbiff read: $("$kvbiff" read "sheet $t.xls" 2>&1)"
fi
# The summary title is stored in code page 1252.
if /usr/bin/python3 -c "import olefile" 2>/dev/null; then
  title=$(/usr/bin/python3 -c "import sys, olefile; print(olefile.OleFileIO(sys.argv[1]).get_metadata().title.decode('cp1252'))" "doc $t.zdx")
  [ "$title" = "$t" ] || fail "stored title: $title"
fi
# Drawn texts: the titles and the exponent labels with their middle dot, and
# nothing drawn from UTF-8 bytes taken one by one.
for c in ä ü ß €; do grep -q "$c" "page $t.svg" || fail "svg: no $c"; done
[ "$(grep -o "·" "page $t.svg" | wc -l)" -ge 10 ] || fail "svg: no exponent labels"
grep -q "Â" "page $t.svg" && fail "svg: UTF-8 drawn as single bytes"
if command -v pdftotext >/dev/null; then
  pdftotext "page $t.pdf" page.txt || fail pdftotext
  grep -q "·10" page.txt || fail "pdf: no exponent label"
  for c in ä ü ß €; do grep -q "$c" page.txt || fail "pdf: no $c"; done
  grep -q "Â" page.txt && fail "pdf: UTF-8 drawn as single bytes"
fi
exit 0
