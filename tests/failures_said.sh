#!/bin/sh
# Calls that fail say why, once, on stderr (the event log's line), rather
# than answering 0 without a word or naming a wrong reason: a map saved
# where it cannot be written (and a netCDF file made on a full disk), a
# sheet too large for its format, a document saved over a writable file in
# a folder that takes no new file, a print
# range beyond the document, the same and refused names under the German
# interface, a table index that is no number, and a script FIFO whose wait
# is interrupted.
#   failures_said.sh QUILLET
quillet=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 1
export HOME="$work" XDG_CONFIG_HOME="$work/config"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect WHAT ANSWER STDERR: the last run (out.txt, err.txt) printed ANSWER
# and said exactly STDERR.
expect() {
  [ "$(tr -d ' \n' < out.txt)" = "$2" ] || fail "$1: answered '$(cat out.txt)', want '$2'"
  [ "$(cat err.txt)" = "$3" ] || fail "$1: stderr '$(cat err.txt)', want '$3'"
}

# as_user CMD...: runs as an ordinary user where root runs the test (root
# may write anywhere); user=no when that user cannot run quillet here.
. "$(dirname "$0")/as_user.sh"
user=yes
as_user_ready "$quillet" || user=no

map_script() {
  printf 'm = ObjCreate("OBJ_MAP");\nObjSet(m, 1, "k", [1, 2, 3]);\nprint ObjSet(m, 3, "%s");\n' "$1" > "$2"
}

# Maps: a read-only folder, a read-only file, and (where a private mount
# namespace is allowed) a full disk.
mkdir closed open
chmod 555 closed
chmod 777 open
printf 'old' > open/ro.map
chmod 444 open/ro.map
map_script closed/m.map closed.vn
map_script open/ro.map ro.vn
if [ $user = yes ]; then
  as_user "$quillet" closed.vn > out.txt 2> err.txt
  expect "a map into a read-only folder" 0.0000 \
    "error: MapSave: closed/m.map: the folder closed cannot take a new file: Permission denied"
  as_user "$quillet" ro.vn > out.txt 2> err.txt
  expect "a map over a read-only file" 0.0000 "error: MapSave: open/ro.map cannot be written: it is read-only"
  [ "$(cat open/ro.map)" = old ] || fail "the read-only map file was changed"
  [ -z "$(ls -A closed)" ] || fail "files left in the read-only folder: $(ls -A closed)"
else
  echo "note: the read-only cases not tried"
fi
mkdir mnt
map_script mnt/full.map full.vn
if unshare -m sh -c 'mount -t tmpfs -o size=64k none mnt' 2> /dev/null; then
  unshare -m sh -c "mount -t tmpfs -o size=64k none mnt && printf 'old' > mnt/full.map &&
    dd if=/dev/zero of=mnt/fill bs=4096 2> /dev/null; '$quillet' full.vn > out.txt 2> err.txt; cat mnt/full.map > kept.txt"
  expect "a map on a full disk" 0.0000 "error: MapSave: mnt/full.map: No space left on device"
  [ "$(cat kept.txt)" = old ] || fail "the map on the full disk was changed: '$(cat kept.txt)'"
  # nc_create on a full disk: -1 and the system's reason once, the old file
  # under the name kept.
  printf 'loadlib("lm_ncdf");\nprint nc_create("mnt/full.nc", 0);\n' > nc.vn
  unshare -m sh -c "mount -t tmpfs -o size=64k none mnt && printf 'old' > mnt/full.nc &&
    dd if=/dev/zero of=mnt/fill bs=4096 2> /dev/null; '$quillet' nc.vn > out.txt 2> err.txt; cat mnt/full.nc > kept.txt;
    ls -A mnt > left.txt"
  expect "nc_create on a full disk" -1.0000 "error: nc_create: mnt/full.nc cannot be written: No space left on device"
  [ "$(cat kept.txt)" = old ] || fail "the netCDF file on the full disk was changed: '$(cat kept.txt)'"
  [ "$(cat left.txt)" = "fill
full.nc" ] || fail "files left on the full disk: $(cat left.txt)"
else
  echo "note: the full-disk cases need a private mount namespace"
fi
map_script open/new.map ok.vn
"$quillet" ok.vn > out.txt 2> err.txt
expect "a map that can be written" 1.0000 ""

# Sheets beyond the format's 16,384 rows or 255 columns.
printf 'loadlib("lm_biff");\nprint ExcelWrite("rows.xls", (1:16385)'"'"');\nprint ExcelWrite("cols.xls", 1:256);\nprint ExcelWrite("fits.xls", 1:255);\n' > sheet.vn
"$quillet" sheet.vn > out.txt 2> err.txt
expect "sheets too large" 0.00000.00001.0000 "error: ExcelWrite: rows.xls cannot be written: a sheet holds at most 16,384 rows and 255 columns, not 16385 x 1
error: ExcelWrite: cols.xls cannot be written: a sheet holds at most 16,384 rows and 255 columns, not 1 x 256"
[ ! -e rows.xls ] && [ ! -e cols.xls ] && [ -s fits.xls ] || fail "sheets written: $(ls *.xls)"

# A document saved over a file the user may write, in a folder the user
# may not write: the folder and the system's reason, not "read-only or
# opened by someone else".
mkdir docs
printf 'd = ObjCreate("OBJ_DOCUMENT");\np = ObjCreate("OBJ_PAGE");\nObjSet(d, 1, p);\nprint ObjSet(d, 18, "docs/old.zdx");\n' > save.vn
"$quillet" save.vn > /dev/null 2>&1
chmod 666 docs/old.zdx
chmod 555 docs
if [ $user = yes ]; then
  as_user "$quillet" save.vn > out.txt 2> err.txt
  expect "a save over a writable file in a read-only folder" 0.0000 \
    "error: docs/old.zdx: the folder docs cannot take a new file: Permission denied"
fi
chmod 755 docs

# Printing pages beyond a one-page document names the range.
printf 'd = ObjCreate("OBJ_DOCUMENT");\np = ObjCreate("OBJ_PAGE");\nObjSet(d, 1, p);\nprint ObjSet(d, 21, 2, 1, "range.pdf");\nprint ObjSet(d, 21, 3, 5, "range.pdf");\nprint ObjSet(d, 21, 1, 1, "range.pdf");\n' > range.vn
"$quillet" range.vn > out.txt 2> err.txt
expect "pages beyond the document" 0.00000.00001.0000 "error: cannot write range.pdf: pages 2 to 1 asked for, and the document has 1 page
error: cannot write range.pdf: pages 3 to 5 asked for, and the document has 1 page"

# Under the German interface the same refusals speak German, their letters
# as they are (UTF-8 on stderr: "enthält", never "enthÃ¤lt"); a page name
# or a diagram name refused answers 0 and the script goes on.
cat > de.vn << 'END'
d = ObjCreate("OBJ_DOCUMENT"); p = ObjCreate("OBJ_PAGE"); ObjSet(d, 1, p);
print ObjSet(p, 20, "a:b");
print ObjSet(p, 20, "[x]");
L = ObjCreate("OBJ_LAYER"); ObjSet(p, 1, L);
print ObjSetName(L, "a::b");
print ObjSet(d, 21, 3, 4);
print ObjSet(d, 21, 3, 4, "r.pdf");
print ObjSet(d, 21, 1, 1, "NoSuchPrinter");
print 7;
END
LANG=de_DE.UTF-8 LC_ALL= LC_MESSAGES= "$quillet" de.vn > out.txt 2> err.txt
expect "refusals under the German interface" 0.00000.00000.00000.00000.00000.00007.0000 \
  'warning: ObjSet: der Name enthält ":", das ein Seitenname nicht enthalten kann (keines von * / : ? \)
warning: ObjSet: ein Seitenname kann nicht in "[" und "]" eingeschlossen sein
warning: ObjSetName: der Text enthält "::", das die gespeicherte Form zwischen ihre Texte setzt
error: Drucken nicht möglich: Seiten 3 bis 4 verlangt, und das Dokument hat 1 Seite
error: r.pdf kann nicht geschrieben werden: Seiten 3 bis 4 verlangt, und das Dokument hat 1 Seite
error: auf NoSuchPrinter kann nicht gedruckt werden: es gibt keinen Drucker dieses Namens'
[ ! -e r.pdf ] || fail "r.pdf written for pages the document does not have"

# A table set refused for an index that is no number names it as NaN
# whatever the sign bit of the NaN ("-nan" meant nothing), the infinities as
# print shows them, in either language.
cat > nan.vn << 'END'
t = ObjCreate("OBJ_TABLE"); ObjSet(t, 204, 1); ObjSet(t, 205, 1);
for (bad in [0/0, -(0/0), 1/0, -1/0]) { print ObjSet(t, 224, [1, bad, 1, 1]); }
END
"$quillet" nan.vn > out.txt 2> err.txt
expect "a refused table set of NaN" 0.00000.00000.00000.0000 \
  "warning: ObjSet: the format number NaN lies outside the table's formats (0 to 1)
warning: ObjSet: the format number NaN lies outside the table's formats (0 to 1)
warning: ObjSet: the format number inf lies outside the table's formats (0 to 1)
warning: ObjSet: the format number -inf lies outside the table's formats (0 to 1)"
LANG=de_DE.UTF-8 LC_ALL= LC_MESSAGES= "$quillet" nan.vn > out.txt 2> err.txt
expect "a refused table set of NaN under the German interface" 0.00000.00000.00000.0000 \
  "warning: ObjSet: die Formatnummer NaN liegt außerhalb der Formate der Tabelle (0 bis 1)
warning: ObjSet: die Formatnummer NaN liegt außerhalb der Formate der Tabelle (0 bis 1)
warning: ObjSet: die Formatnummer inf liegt außerhalb der Formate der Tabelle (0 bis 1)
warning: ObjSet: die Formatnummer -inf liegt außerhalb der Formate der Tabelle (0 bis 1)"

# A script FIFO nobody writes: Ctrl-C (or SIGTERM) ends the wait, and the
# wait is said to be interrupted, not the file to be missing.
mkfifo script.fifo
"$quillet" script.fifo > out.txt 2> err.txt &
pid=$!
sleep 1
kill -INT $pid
wait $pid
rc=$?
[ "$rc" = 1 ] || fail "an interrupted wait on a FIFO: status $rc"
[ "$(cat err.txt)" = "quillet: script.fifo: interrupted" ] || fail "an interrupted wait on a FIFO said '$(cat err.txt)'"
"$quillet" script.fifo > out.txt 2> err.txt &
pid=$!
sleep 1
kill -TERM $pid
wait $pid
rc=$?
[ "$rc" = 143 ] || fail "a wait on a FIFO ended by SIGTERM: status $rc"
[ "$(cat err.txt)" = "quillet: script.fifo: interrupted" ] || fail "a wait on a FIFO ended by SIGTERM said '$(cat err.txt)'"

[ "$failures" = 0 ] && echo ok
exit "$failures"
