#!/bin/sh
# kvbiff on the fixtures: version, sheets, CSV and kinds out, a BIFF2 file
# written from CSV and read back, and its failures.
set -e
k=$1
d=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
test "$("$k" version "$d/book8.xls")" = 80
test "$("$k" version "$d/dims.xls")" = 21
test "$("$k" sheets "$d/book8.xls" | tr '\n' ' ')" = 'Sheet1 Zahlen Leer '
test "$("$k" read "$d/book8.xls" Sheet1 | sed -n 2p)" = 'Größe ? µ,1.5,,'
"$k" read "$d/dims.xls" > dims.csv
test "$(sed -n 3p dims.csv)" = ',1.5,'
test "$(sed -n 4p dims.csv)" = ',,text'
test "$("$k" read "$d/dims.xls" --kinds | sed -n 4p)" = 'B,B,S'
printf '1,a\n2.5,"b,c"\n' > in.csv
"$k" write out.xls in.csv
test "$("$k" read out.xls | tr '\n' ' ')" = '1,a 2.5,"b,c" '
# The text from a pipe a program writes to: read to its end; a FIFO no
# program writes to is refused at once, and no sheet is written.
cat in.csv | "$k" write piped.xls /dev/stdin
test "$("$k" read piped.xls | tr '\n' ' ')" = '1,a 2.5,"b,c" '
mkfifo idle
if timeout 60 "$k" write idle.xls idle 2> idle.err; then exit 1; fi
grep -q "idle is no regular file: it is a FIFO no program writes to" idle.err
test ! -e idle.xls
# Error cells read as numbers: the error byte plus 256 (#N/A, #NUM!), kind N.
printf 'nan,inf\n' > err.csv
"$k" write err.xls err.csv
test "$("$k" read err.xls)" = '298,292'
test "$("$k" read err.xls --kinds)" = 'N,N'
# Sheet names Windows-1252 lacks: printed in UTF-8, found by their own
# characters, and a name the workbook lacks is no sheet.
test "$("$k" sheets "$d/two.xls" | tr '\n' ' ')" = 'Ω 中 '
test "$("$k" read "$d/two.xls" 中)" = '2'
test "$("$k" read "$d/two.xls" Ω)" = '1'
for name in Ж '?'; do
  ! "$k" read "$d/two.xls" "$name" >out.txt 2>err.txt
  test ! -s out.txt
  test "$(cat err.txt)" = "kvbiff: $d/two.xls: no such sheet"
done
# A formula whose result is text is not read: empty and B, never the value
# of the cell read before it.
test "$("$k" read "$d/formula_text.xls")" = '39058,'
test "$("$k" read "$d/formula_text.xls" --kinds)" = 'N,B'
! "$k" read missing.xls 2>/dev/null
printf 'not a workbook' > junk.xls
! "$k" version junk.xls 2>err.txt
test "$(cat err.txt)" = "kvbiff: junk.xls: no readable BIFF file"
! "$k" version missing.xls 2>err.txt
test "$(cat err.txt)" = "kvbiff: missing.xls: No such file or directory"
! "$k" 2>/dev/null
echo ok
