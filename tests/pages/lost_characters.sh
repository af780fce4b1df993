#!/bin/sh
# A lost character leaves a script as '?', never as the byte 0x1A, on every
# route that writes a script's text for people or other programs: the
# script (lost_characters.vn) writes "Ω m" each way, other programs read the
# files back. The routes are taken from the code: every file that calls the
# one rule (xtext::leaving_script, xtext::leaving_byte) must have its row
# below, so a new writer comes with its check.
# Usage: lost_characters.sh QUILLET SOURCE_DIR
quillet=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run" "$dir/tmp"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp"
cp "$here/lost_characters.vn" "$dir/" && cd "$dir" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
want="? m"

# Each writer's source file and the row that checks it.
routes="
interpreter/src/objxml.cpp obj_save
platform/nc/src/lm_nc.cpp nc_attput
netcdf_sheet/src/ncdf_transfer.cpp nc_varput
importers/biff/src/biff_script.cpp ExcelWrite
extensions/kvstore/src/kv_values.cpp map_file
scriptlib/src/lib_profile.cpp ini_1252
scriptlib/src/lib_text.cpp putenv
platform/xlib/src/x_utf8.cpp drawn_and_utf8
app/model/src/summary_info.cpp summary
"
for f in $(cd "$src" && grep -rlE 'xtext::leaving_(script|byte)' --include='*.cpp' --include='*.h' . |
    grep -v '/tests/' | sed 's|^\./||'); do
  case "$f" in platform/xlib/include/xlib/x_crossing.h|platform/xlib/src/x_crossing.cpp) continue ;; esac
  echo "$routes" | grep -q "^$f " || fail "$f uses the rule but has no row here"
done

printf '#!/bin/sh\nprintf %%s "$KV_LOST" > env.txt\n' > env.sh && chmod +x env.sh
printf '[s]\r\nname=M\374ller\r\n' > w.ini
"$quillet" lost_characters.vn > out.txt 2> err.txt || { cat out.txt err.txt; echo "FAIL: the script failed"; exit 1; }
grep -q ': changed' out.txt && fail "$(grep ': changed' out.txt)"
# The clipboard needs Qt: the tests run it offscreen.
if [ -n "$QT_QPA_PLATFORM" ]; then grep -qx 'clipboard: ok' out.txt || fail "clipboard: $(grep clipboard out.txt)"; fi
grep -q "cannot be held in a script's text" err.txt || fail "the lost character was not said: $(cat err.txt)"

no_sub() {  # FILE WHAT: the file holds no byte 0x1A
  if od -An -c "$1" | grep -q '032'; then fail "$2: a byte 0x1A in $1"; fi
}

# obj_save: the text and the key, read by another XML reader.
got=$(/usr/bin/python3 -c '
import sys, xml.etree.ElementTree as E
r = E.parse("o.xml").getroot()
print("|".join(sorted((e.get("key") or "") + "=" + (e.text or "").strip() for e in r.iter() if e.get("key"))))' 2>&1)
[ "$got" = "$want=1|unit=$want" ] || fail "obj_save read back: $got"
no_sub o.xml obj_save

# netCDF: the attribute and the char variable, in ncdump.
if command -v ncdump >/dev/null; then
  ncdump t.nc > t.cdl || fail "ncdump t.nc"
  grep -q ":unit = \"$want\" ;" t.cdl || fail "nc_attput: $(grep unit t.cdl)"
  grep -q "label = \"$want\" ;" t.cdl || fail "nc_varput: $(grep 'label =' t.cdl)"
fi
no_sub t.nc netCDF

# Workbooks: the labels and the cells typed as texts, read by xlrd.
if /usr/bin/python3 -c 'import xlrd' 2>/dev/null; then
  for f in labels.xls cells.xls; do
    got=$(/usr/bin/python3 -c 'import sys, xlrd; print(xlrd.open_workbook(sys.argv[1]).sheet_by_index(0).cell_value(0, 0))' $f 2>&1)
    [ "$got" = "$want" ] || fail "ExcelWrite $f: $got"
  done
fi
no_sub labels.xls "ExcelWrite labels"
no_sub cells.xls "ExcelWrite cells"

# The map file: the value and the key as other readers find their bytes.
# (A binary file: its record tags may be the byte 26; the texts may not.)
[ "$(grep -c -a "$want" m.map)" -ge 1 ] || fail "map file: no '$want'"
if od -An -c m.map | tr -s ' ' | grep -q '032 m'; then fail "map file: the text holds 0x1A"; fi

# The environment of a program the script starts.
[ "$(cat env.txt)" = "$want" ] || fail "putenv: $(od -c env.txt)"

# The ini file of Windows-1252 lines: its new line in Windows-1252.
grep -q "^unit=$want" w.ini || fail "ini: $(od -c w.ini)"
no_sub w.ini ini

# Drawn texts: the SVG places each character of the axis title on its own.
grep -q '>?</text>' page.svg || fail "svg: no '?'"
no_sub page.svg svg
if command -v pdftotext >/dev/null; then
  pdftotext page.pdf page.txt || fail pdftotext
  grep -q '^? *m$' page.txt || fail "pdf: $(cat page.txt)"
  no_sub page.txt pdf
fi

# The summary information other programs read: code page 1252.
if /usr/bin/python3 -c "import olefile" 2>/dev/null; then
  title=$(/usr/bin/python3 -c "import sys, olefile; print(olefile.OleFileIO(sys.argv[1]).get_metadata().title.decode('cp1252'))" doc.zdx)
  [ "$title" = "$want" ] || fail "summary title: $title"
fi
[ $failed = 0 ] || { echo "--- script output:"; cat out.txt err.txt; }
exit $failed
