#!/bin/bash
# A picture block a script makes from a file name: until it is read it
# draws as not loaded (the file is there), and reading it keeps the
# rectangle the script gave it.
quillet=$1
dir=$(mktemp -d) || exit 1
trap '[ -n "$KEEP" ] || rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir"
cd "$dir" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
# A solid red picture of 40 x 20 pixels.
python3 - <<'PY' || fail "no fixture"
import struct, zlib
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
rows = b''.join(b'\0' + b'\xff\x00\x00' * 40 for _ in range(20))
open('red.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 40, 20, 8, 2, 0, 0, 0))
                            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY
cat > page.vn <<'VN'
d = ObjCreate("OBJ_DOCUMENT");
p = ObjCreate("OBJ_PAGE");
ObjSet(d, 1, p);
L = ObjCreate("OBJ_LAYER");
ObjSet(p, 1, L);
i = ObjCreate("OBJ_OLEITEM", "red.png");
ObjSet(L, 21, i);
ObjSet(i, 3, [8, 6, 6, 4]);
before = ObjGet(i, 3);
print ObjSet(p, 31, "unread.svg")
print ObjSet(i, 30)
print ObjGet(i, 3) == before
print ObjSet(p, 35, "read.png", 2, 0)
print ObjSet(p, 31, "read.svg")
ObjDestroy(d);
VN
out=$("$quillet" page.vn 2>err.txt)
[ "$(echo $out)" = "1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 1.0000" ] || { cat err.txt; fail "script: $out"; }
grep -q "Picture not loaded yet: red.png" unread.svg || fail "no word of a picture not loaded yet"
grep -q "Picture not found" unread.svg && fail "a picture that is there drawn as not found"
grep -q "Picture not" read.svg && fail "a read picture still drawn as a box"
# The red picture fills the rectangle it was given, 6 x 4 cm (227 x 151
# pixels at 96 dpi), not its own 40 x 20 pixels in the page's corner.
python3 - <<'PY' || fail "picture not in its rectangle"
import struct, sys, zlib
b = open('read.png', 'rb').read()
pos, idat, w = 8, b'', 0
while pos < len(b):
    n, t = struct.unpack('>I4s', b[pos:pos + 8])
    d = b[pos + 8:pos + 8 + n]
    if t == b'IHDR': w, h, depth, ctype = struct.unpack('>IIBB', d[:10])
    if t == b'IDAT': idat += d
    pos += 12 + n
bpp = {2: 3, 6: 4}[ctype]
raw, stride, prev, rows = zlib.decompress(idat), w * bpp, bytearray(w * bpp), []
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for x in range(stride):
        a = line[x - bpp] if x >= bpp else 0
        c = prev[x - bpp] if x >= bpp else 0
        p = a + prev[x] - c
        pred = [0, a, prev[x], (a + prev[x]) // 2,
                a if abs(p - a) <= abs(p - prev[x]) and abs(p - a) <= abs(p - c) else (prev[x] if abs(p - prev[x]) <= abs(p - c) else c)][f]
        line[x] = (line[x] + pred) & 0xff
    rows.append(bytes(line)); prev = line
red = [(x, y) for y in range(h) for x in range(w) if rows[y][x * bpp:x * bpp + 3] == b'\xff\x00\x00']
xs, ys = [x for x, _ in red], [y for _, y in red]
size = (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if red else (0, 0)
print('red picture of', size, 'pixels', file=sys.stderr)
sys.exit(0 if abs(size[0] - 227) <= 3 and abs(size[1] - 151) <= 3 else 1)
PY
exit 0
