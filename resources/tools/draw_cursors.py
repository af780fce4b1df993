#!/usr/bin/env python3
"""Draws the diagram tools' cursors 29001 to 29013 as 32 x 32 PNG files
named ID-HOTX-HOTY.png (the resource compiler's cursor form) into a folder:
crosshairs with a word, arrows for moving and sizing, a magnifier.
    draw_cursors.py OUTDIR"""
import os
import struct
import sys
import zlib

# A 3 x 5 pixel font for the words on the crosshairs.
FONT = {
    "A": ["010", "101", "111", "101", "101"], "x": ["000", "101", "010", "101", "000"],
    "i": ["010", "000", "010", "010", "010"], "s": ["011", "100", "010", "001", "110"],
    "L": ["100", "100", "100", "100", "111"], "a": ["000", "011", "101", "101", "011"],
    "b": ["100", "110", "101", "101", "110"], "e": ["010", "101", "111", "100", "011"],
    "l": ["010", "010", "010", "010", "010"], "T": ["111", "010", "010", "010", "010"],
    "t": ["010", "111", "010", "010", "001"], "n": ["000", "110", "101", "101", "101"],
    "w": ["000", "101", "101", "111", "101"], "I": ["111", "010", "010", "010", "111"],
    "o": ["000", "010", "101", "101", "010"],
}


class Image:
    def __init__(self):
        self.px = [[None] * 32 for _ in range(32)]

    def set(self, x, y, c):
        if 0 <= x < 32 and 0 <= y < 32:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for k in range(n + 1):
            self.set(round(x0 + (x1 - x0) * k / n), round(y0 + (y1 - y0) * k / n), c)

    def outlined(self, pts_fn):
        # Black shape with a white outline, so the cursor shows on any ground.
        black = set()
        pts_fn(lambda x, y: black.add((x, y)))
        for (x, y) in black:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    if (x + dx, y + dy) not in black:
                        self.set(x + dx, y + dy, (255, 255, 255, 255))
        for (x, y) in black:
            self.set(x, y, (0, 0, 0, 255))

    def png(self):
        raw = b"".join(b"\0" + b"".join(bytes(c if c else (0, 0, 0, 0)) for c in row) for row in self.px)
        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def seg(put, x0, y0, x1, y1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for k in range(n + 1):
        put(round(x0 + (x1 - x0) * k / n), round(y0 + (y1 - y0) * k / n))


def crosshair(word):
    def draw(put):
        seg(put, 0, 10, 20, 10)
        seg(put, 10, 0, 10, 20)
        x = 12
        for ch in word:
            for r, bits in enumerate(FONT[ch]):
                for c, b in enumerate(bits):
                    if b == "1":
                        put(x + c, 22 + r)
            x += 4
    return draw, (10, 10)


def arrow(dx, dy):
    # A double arrow through the centre along (dx, dy).
    def draw(put):
        cx, cy, L = 15, 15, 11
        ax, ay, bx, by = cx - dx * L, cy - dy * L, cx + dx * L, cy + dy * L
        seg(put, ax, ay, bx, by)
        for (px, py, sx, sy) in ((ax, ay, dx, dy), (bx, by, -dx, -dy)):
            # Two barbs turned 45 degrees either way from the shaft.
            for (rx, ry) in ((sx - sy, sy + sx), (sx + sy, sy - sx)):
                n = max(abs(rx), abs(ry))
                seg(put, px, py, px + round(4 * rx / n), py + round(4 * ry / n))
    return draw, (15, 15)


def four_way():
    a, _ = arrow(1, 0)
    b, _ = arrow(0, 1)
    return (lambda put: (a(put), b(put))), (15, 15)


def magnifier():
    def draw(put):
        import math
        for k in range(48):
            t = 2 * math.pi * k / 48
            put(round(12 + 8 * math.cos(t)), round(12 + 8 * math.sin(t)))
        seg(put, 18, 18, 28, 28)
        seg(put, 19, 18, 29, 28)
    return draw, (12, 12)


CURSORS = {
    29001: crosshair("Axis"), 29002: crosshair("Label"), 29003: crosshair("Title"), 29004: crosshair(""),
    29005: four_way(), 29006: arrow(1, 0), 29007: arrow(0, 1), 29008: arrow(1, -1), 29009: arrow(1, 1),
    29010: crosshair("new"), 29012: crosshair("Iso"), 29013: magnifier(),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    for cid, (draw, (hx, hy)) in CURSORS.items():
        img = Image()
        img.outlined(draw)
        with open(os.path.join(out, f"{cid}-{hx}-{hy}.png"), "wb") as f:
            f.write(img.png())


if __name__ == "__main__":
    main()
