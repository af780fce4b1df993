"""The bars of kvdata's bar pages lie inside the diagram's frame whole: no
pixel of a bar's fill colour on or beyond the grey frame (a cut bar touches
it). Usage: bars_inside.py PICTURE.png R,G,B"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, w = 8, b"", 0
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG kind"
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw, rows, prev = zlib.decompress(idat), [], bytearray(w * bpp)
    stride = w * bpp + 1
    for y in range(h):
        f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for i in range(len(line)):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return rows


rows = read_png(sys.argv[1])
fill = tuple(int(v) for v in sys.argv[2].split(","))
grey = [(x, y) for y, r in enumerate(rows) for x, p in enumerate(r) if p == (128, 128, 128)]
left, right = min(x for x, _ in grey), max(x for x, _ in grey)
top, bottom = min(y for _, y in grey), max(y for _, y in grey)
bars = [(x, y) for y, r in enumerate(rows) for x, p in enumerate(r) if p == fill]
assert bars, "no bar fill found"
inside = all(left + 3 < x < right - 3 and top + 3 < y < bottom - 3 for x, y in bars)
print(("inside" if inside else "cut") + ": bars reach %s, frame %s" % (
    (min(x for x, _ in bars), min(y for _, y in bars), max(x for x, _ in bars), max(y for _, y in bars)),
    (left, top, right, bottom)))
sys.exit(0 if inside else 1)
