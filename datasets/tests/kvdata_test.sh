#!/bin/sh
# kvdata xy put/add/info/get, and the streams read by an outside reader
# (Python's olefile and numpy) holding the same values.
set -eu
KVDATA=$1
PY=/usr/bin/python3
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cd "$T"

# x y points, some awkward values among them.
$PY - <<'PYEOF'
import random
random.seed(7)
with open("xy.txt", "w") as f:
    f.write("# header line\n\n")
    x = 0.0
    for i in range(3000):
        x += random.random()
        f.write("%r %r\n" % (x, random.gauss(0, 1e3)))
with open("y.txt", "w") as f:
    for i in range(1500):
        f.write("%r\n" % (i * 0.1 - 3))
PYEOF

"$KVDATA" xy put doc.zdx xy.txt --id 3 >/dev/null
"$KVDATA" xy put doc.zdx y.txt --y-only --float32 --id 10 >/dev/null
"$KVDATA" xy add doc.zdx y.txt --id 10 >/dev/null
"$KVDATA" xy get doc.zdx --id 3 > xy.out
"$KVDATA" xy get doc.zdx 1501 3 --id 10 > y.out
"$KVDATA" xy info doc.zdx --id 10 > info.out

$PY - <<'PYEOF'
import olefile, numpy as np, struct
ole = olefile.OleFileIO("doc.zdx")
def stream(name):
    b = ole.openstream(name).read()
    assert b[:16] == b"\0" * 16, name
    one, typ = struct.unpack("<ii", b[16:24])
    assert one == 1 and typ in (9, 10), (name, one, typ)
    return np.frombuffer(b[24:], dtype="<f4" if typ == 9 else "<f8")
pts = np.loadtxt("xy.txt")
x, y = stream("Data 3"), stream("Data 4")
assert x.dtype == np.float64 and np.array_equal(x, pts[:, 0]) and np.array_equal(y, pts[:, 1])
assert not ole.exists("Data 10")           # y only: no x stream
yy = stream("Data 11")
want = np.loadtxt("y.txt").astype(np.float32)
assert yy.dtype == np.float32 and np.array_equal(yy, np.concatenate([want, want]))
out = np.loadtxt("xy.out")
assert np.array_equal(out, pts)              # 17 digits read back exactly
yo = np.loadtxt("y.out")
assert np.array_equal(yo[:, 0], [1500, 1501, 1502]) and np.array_equal(yo[:, 1], want[:3].astype(np.float64))
info = open("info.out").read()
assert "n 3000\n" in info and "element type 9 (float32)" in info and "item ids x 0 y 11" in info, info
assert "x range 0 2999\n" in info and "x strictly increases 1" in info, info
print("streams ok")
PYEOF

# Errors leave the file as it was.
cp doc.zdx before.zdx
printf '1 2\n3 x\n' > bad.txt
if "$KVDATA" xy put doc.zdx bad.txt 2>err.txt; then exit 1; fi
grep -q 'bad.txt:2: not a number' err.txt
if "$KVDATA" xy add doc.zdx y.txt --id 3 2>err.txt; then exit 1; fi
grep -q 'has x values' err.txt
if "$KVDATA" xy info doc.zdx --id 5 2>err.txt; then exit 1; fi
grep -q 'no dataset 5' err.txt
cmp doc.zdx before.zdx
if "$KVDATA" xy put new.zdx bad.txt 2>/dev/null; then exit 1; fi
test ! -e new.zdx

# Points from a pipe a program writes to: /dev/stdin of a shell's pipe and
# a FIFO whose writer is there are read to their end; a FIFO no program
# writes to is refused at once, and nothing is made.
cat xy.txt | "$KVDATA" xy put piped.zdx /dev/stdin --id 3 >/dev/null
"$KVDATA" xy get piped.zdx --id 3 | cmp - xy.out
mkfifo pts
cat xy.txt > pts &
"$KVDATA" xy put fifo.zdx pts --id 3 >/dev/null
wait
"$KVDATA" xy get fifo.zdx --id 3 | cmp - xy.out
if timeout 60 "$KVDATA" xy put idle.zdx pts 2>idle.err; then exit 1; fi
grep -q "pts is no regular file: it is a FIFO no program writes to" idle.err
test ! -e idle.zdx

# Two runs into one new name, the first held before its commit (the seam
# lets it go on when the test closes the pipe) until the second is done:
# the held run's commit leaves the other's file as it is, says so, and its
# clean-up removes nothing.
mkfifo hold
KVDATA_TEST_HOLD_BEFORE_COMMIT=hold "$KVDATA" xy put two.zdx xy.txt --id 5 >held.out 2>held.err &
held=$!
exec 3>hold  # returns once the held run stands before its commit
"$KVDATA" xy put two.zdx y.txt --y-only >/dev/null
cp two.zdx theirs.zdx
exec 3>&-
if wait $held; then cat held.out; exit 1; fi
grep -qx "kvdata: two.zdx: another program created this file meanwhile; it is left as it is and nothing was written" held.err
test ! -s held.out
cmp two.zdx theirs.zdx
"$KVDATA" xy info two.zdx --id 1 | grep -qx 'n 1500'

# Numbers as strtod reads them: NaN and infinities are kept (and stay out of
# the y range), a number too large for a double is refused with its line, a
# UTF-8 byte-order mark is skipped.
printf '\357\273\2771 1\n2 nan\n3 inf\n4 -inf\n5 5\n' > odd.txt
"$KVDATA" xy put odd.zdx odd.txt >/dev/null
"$KVDATA" xy get odd.zdx > odd.out
printf '1 1\n2 nan\n3 inf\n4 -inf\n5 5\n' | cmp - odd.out
"$KVDATA" xy info odd.zdx | grep -qx 'y range 1 5'
for big in 1e400 -1e400; do
  printf '1 1\n2 %s\n' "$big" > big.txt
  if "$KVDATA" xy put doc.zdx big.txt 2>err.txt; then exit 1; fi
  grep -qx "kvdata: big.txt:2: number out of range: $big" err.txt
done
# A number of 100,000 digits is quoted by its first 32 characters.
$PY -c 'print("1 1\n2 " + "9" * 100000)' > big.txt
if "$KVDATA" xy put doc.zdx big.txt 2>err.txt; then exit 1; fi
grep -qx "kvdata: big.txt:2: number out of range: 99999999999999999999999999999999\.\.\." err.txt
cmp doc.zdx before.zdx
set +e
"$KVDATA" xy get doc.zdx 1 2 3 2>/dev/null
test $? -eq 2 || exit 1
echo ok
