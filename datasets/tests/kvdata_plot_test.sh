#!/bin/sh
# kvdata xy plot, pick, cursor, find, set and demo xy from the command line.
set -eu
KVDATA=$1
HERE=$(cd "$(dirname "$0")" && pwd)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cd "$T"
export QT_QPA_PLATFORM=offscreen

i=0
: > line.txt
while [ $i -le 20 ]; do
  echo "$i $((i * i))" >> line.txt
  i=$((i + 1))
done
"$KVDATA" xy put doc.zdx line.txt >/dev/null

for out in p.png p.pdf p.svg; do
  "$KVDATA" xy plot doc.zdx "$out" --show line,symbols,drop,bars,errors,fill,hatch
  test -s "$out"
done
"$KVDATA" xy plot doc.zdx log.png --logx --logy --window 0,1.5,0,3
"$KVDATA" xy plot doc.zdx polar.png --polar 1
test "$(file -b --mime-type p.png 2>/dev/null || echo image/png)" = image/png

test "$("$KVDATA" xy pick doc.zdx 4.9 5.1 24.5 25.5)" = hit
test "$("$KVDATA" xy pick doc.zdx 4.9 5.1 40 41)" = "no hit"
test "$("$KVDATA" xy cursor doc.zdx 7)" = "7 7 49"
test "$("$KVDATA" xy cursor doc.zdx 7.5 --interpolate)" = "8 7.5 56.5"
test "$("$KVDATA" xy find doc.zdx 2.5 3.5 8 10)" = "4 3 9"
test "$("$KVDATA" xy find doc.zdx 2.5 3.5 0 1)" = none
# find looks only between the handles around the upper x bound: point 2,
# inside the rectangle too, lies before them.
printf '0 1\n1 3\n2 2\n3 5\n4 4\n' > handles.txt
"$KVDATA" xy put handles.zdx handles.txt > /dev/null
test "$("$KVDATA" xy find handles.zdx 0.5 2.5 0 10)" = "3 2 2"
test "$("$KVDATA" xy find handles.zdx 0.5 1.5 0 10)" = "2 1 3"
test "$("$KVDATA" xy set doc.zdx 21 20 500)" = "point 21 set; y range changed"
"$KVDATA" xy info doc.zdx | grep -q "y range 0 500"
test "$("$KVDATA" xy get doc.zdx 21 1)" = "20 500"

# A point that is not finite is a gap: never hit, never read by the cursor,
# and set stores such a value as put does.
printf '0 1\n1 nan\n2 3\n' > gap.txt
"$KVDATA" xy put gap.zdx gap.txt > /dev/null
test "$("$KVDATA" xy pick gap.zdx 1.45 1.55 -100 -90)" = "no hit"
test "$("$KVDATA" xy cursor gap.zdx 1)" = "2 2 3"
test "$("$KVDATA" xy cursor gap.zdx 0.6)" = "0 0 1"
test "$("$KVDATA" xy cursor gap.zdx 0.6 --interpolate)" = none
test "$("$KVDATA" xy find gap.zdx 0.5 1.5 -1e300 1e300)" = none
"$KVDATA" xy set gap.zdx 3 2 inf > /dev/null
test "$("$KVDATA" xy get gap.zdx 3 1)" = "2 inf"
"$KVDATA" xy info gap.zdx | grep -q "y range 1 1"
# A row that is no number in x (a text line of a logger file) is a gap too;
# the order of the set is that of its finite x, so the cursor still reads,
# snapping over the gap and interpolating only where the curve runs.
printf '1 2\nnan nan\n3 4\n4 5\n' > xgap.txt
"$KVDATA" xy put xgap.zdx xgap.txt > /dev/null
"$KVDATA" xy info xgap.zdx | grep -q "x never decreases 1"
test "$("$KVDATA" xy cursor xgap.zdx 3)" = "2 3 4"
test "$("$KVDATA" xy cursor xgap.zdx 2)" = "2 3 4"
test "$("$KVDATA" xy cursor xgap.zdx 1.4)" = "0 1 2"
test "$("$KVDATA" xy cursor xgap.zdx 3.5 --interpolate)" = "3 3.5 4.5"
test "$("$KVDATA" xy cursor xgap.zdx 2 --interpolate)" = none

# Errors: a bad name, a bad window, a point outside the set; nothing written.
if "$KVDATA" xy plot doc.zdx out.gif 2>/dev/null; then exit 1; fi
test ! -e out.gif
set +e
"$KVDATA" xy plot doc.zdx out.png --window 1,1,0,1 2>/dev/null
test $? -eq 2 || exit 1
"$KVDATA" xy set doc.zdx 22 0 0 2>/dev/null
test $? -eq 1 || exit 1
set -e

# Ctrl-C between batches: exit status 130 and no picture.
i=0
: > long.txt
while [ $i -lt 3000 ]; do echo "$i" >> long.txt; i=$((i + 1)); done
"$KVDATA" xy put long.zdx long.txt --y-only >/dev/null
set +e
KVDATA_INTERRUPT_AFTER=1 "$KVDATA" xy plot long.zdx cut.png 2>/dev/null
test $? -eq 130 || exit 1
set -e
test ! -e cut.png
"$KVDATA" xy plot long.zdx whole.png
test -s whole.png

"$KVDATA" demo xy demo >/dev/null
test "$(ls demo | grep -c '\.png$')" -eq 10
test "$(ls demo | grep -c '\.pdf$')" -eq 10
test "$(ls -A demo | grep -c zdx)" -eq 0
# The first and last bars lie inside the frame whole, across and along.
python3 "$HERE/bars_inside.py" demo/xy-bars-horizontal.png 192,224,255 >/dev/null
python3 "$HERE/bars_inside.py" demo/xy-bars-vertical.png 255,0,0 >/dev/null
echo ok
