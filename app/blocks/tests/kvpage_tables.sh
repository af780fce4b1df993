#!/bin/sh
# `kvpage tables` and `kvpage table-edit`: the pages are written, no cell cuts
# its text, the new-table hook runs, every edit step leaves its picture, and a
# layer of tables and a grouped table survives the store round trip.
kvpage=$1
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
"$kvpage" tables "$out" > "$out/tables.log" 2>&1 || { cat "$out/tables.log"; echo "kvpage tables failed"; exit 1; }
[ -s "$out/tables.png" ] && [ -s "$out/tables.pdf" ] || { echo "no tables.png or tables.pdf"; exit 1; }
# Every text of the page shows whole: no cell that clips cuts its text
# (the tool reports each such cell as it lays the page out).
if grep "^clipped:" "$out/tables.log"; then echo "texts cut off by their cells"; exit 1; fi
# The fills are labelled red first: red, green, blue, yellow; magenta, cyan.
if command -v pdftotext > /dev/null; then
  pdftotext -layout "$out/tables.pdf" "$out/tables.txt" || { echo "pdftotext cannot read tables.pdf"; exit 1; }
  grep -q "FF0000 *00FF00 *0000FF *FFFF00" "$out/tables.txt" &&
    grep -q "FF00FF *00FFFF *808080 *no fill" "$out/tables.txt" || { echo "fill labels not red first"; exit 1; }
fi
"$kvpage" table-edit "$out" > "$out/edit.log" 2>&1 || { cat "$out/edit.log"; echo "kvpage table-edit failed"; exit 1; }
grep -q "TableOnNewCallback ran: yes" "$out/edit.log" || { cat "$out/edit.log"; echo "the new-table hook did not run"; exit 1; }
n=$(ls "$out"/table-edit-*.png | wc -l)
[ "$n" -ge 20 ] || { echo "only $n edit pictures"; exit 1; }
grep -q "command 33820 (state 0)" "$out/edit.log" || { echo "border command states differ"; cat "$out/edit.log"; exit 1; }
"$kvpage" layer-roundtrip "$out/layers.bin" > "$out/rt.log" 2>&1 || { cat "$out/rt.log"; echo "round trip failed"; exit 1; }
grep -q '"Tables and groups"' "$out/rt.log" || { cat "$out/rt.log"; echo "no table layer in the round trip"; exit 1; }
"$kvpage" tables "$out/edit.log/dir" > /dev/null 2>&1 && { echo "a folder below a file was written"; exit 1; }
exit 0
