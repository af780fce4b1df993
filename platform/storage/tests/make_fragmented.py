"""Writes a compound file laid out unlike ours: chains interleaved sector by
sector, the directory and the mini stream split around other sectors, mini
sectors in shuffled order, class ids and times set. Also writes the expected
contents as a folder tree, so that any reader can be checked against it.

usage: make_fragmented.py FILE FOLDER"""
import os
import random
import struct
import sys

SS = 512
FREE, END, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD


def content(name, n):
    return bytes((i * 7 + ord(name[0])) % 251 for i in range(n))


def main(path, folder):
    sizes = {"Alpha": 5000, "Beta": 4600, "s1": 100, "s2": 700, "Inner": 3000}
    data = {k: content(k, v) for k, v in sizes.items()}
    fat = [FREE] * 128
    sectors = {}

    def chain(secs):
        for a, b in zip(secs, secs[1:] + [END]):
            fat[a] = b

    fat[0] = FATSECT
    alpha = list(range(2, 21, 2))   # 10 sectors
    beta = list(range(3, 20, 2))    # 9 sectors
    chain(alpha)
    chain(beta)
    dir_secs = [1, 23]
    chain(dir_secs)
    minifat_sec = 21
    chain([minifat_sec])
    mini_secs = [22, 24, 25, 26, 27, 28, 29, 30]
    chain(mini_secs)

    # Mini sectors in shuffled order.
    order = list(range(60))
    random.Random(7).shuffle(order)
    minifat = [FREE] * 128
    ministream = bytearray(len(mini_secs) * SS)
    start = {}
    pos = 0
    for name in ("s1", "s2", "Inner"):
        n = (sizes[name] + 63) // 64
        mine = order[pos:pos + n]
        pos += n
        start[name] = mine[0]
        for a, b in zip(mine, mine[1:] + [END]):
            minifat[a] = b
        for k, m in enumerate(mine):
            piece = data[name][k * 64:(k + 1) * 64]
            ministream[m * 64:m * 64 + len(piece)] = piece
    for k, s in enumerate(mini_secs):
        sectors[s] = bytes(ministream[k * SS:(k + 1) * SS])
    for name, secs in (("Alpha", alpha), ("Beta", beta)):
        for k, s in enumerate(secs):
            sectors[s] = data[name][k * SS:(k + 1) * SS].ljust(SS, b"\0")
    sectors[minifat_sec] = struct.pack("<128I", *minifat)

    def entry(name, typ, left, right, child, clsid=b"\0" * 16, start_sec=0, size=0, times=(0, 0)):
        raw = name.encode("utf-16-le")
        e = raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw) + 2 if name else 0, typ, 1)
        e += struct.pack("<III", left, right, child) + clsid + struct.pack("<I", 0)
        e += struct.pack("<QQ", *times) + struct.pack("<IQ", start_sec, size)
        return e

    N = 0xFFFFFFFF
    clsid = bytes(range(0x10, 0x20))
    # A valid binary search tree by the format's name order:
    # s1 < s2 < Sub < Beta < Alpha (shorter names first).
    entries = [
        entry("Root Entry", 5, N, N, 1, clsid, mini_secs[0], 60 * 64, (0, 132000000000000000)),
        entry("Sub", 1, 2, 4, 6, bytes(range(0x40, 0x50)), 0, 0, (131000000000000000, 132000000000000000)),
        entry("s1", 2, N, 3, N, start_sec=start["s1"], size=100),
        entry("s2", 2, N, N, N, start_sec=start["s2"], size=700),
        entry("Beta", 2, N, 5, N, start_sec=beta[0], size=4600),
        entry("Alpha", 2, N, N, N, start_sec=alpha[0], size=5000),
        entry("Inner", 2, N, N, N, start_sec=start["Inner"], size=3000),
        entry("", 0, N, N, N),
    ]
    raw_dir = b"".join(entries)
    sectors[1] = raw_dir[:SS]
    sectors[23] = raw_dir[SS:]
    sectors[0] = struct.pack("<128I", *fat)

    header = bytes([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1]) + b"\0" * 16
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, 1, dir_secs[0], 0, 4096, minifat_sec, 1, END, 0)
    header += struct.pack("<109I", *([0] + [FREE] * 108))
    with open(path, "wb") as f:
        f.write(header)
        for s in range(31):
            f.write(sectors.get(s, b"\0" * SS))

    os.makedirs(os.path.join(folder, "Sub"), exist_ok=True)
    for name, rel in (("Alpha", "Alpha"), ("Beta", "Beta"), ("s1", "s1"), ("s2", "s2"), ("Inner", "Sub/Inner")):
        with open(os.path.join(folder, rel), "wb") as f:
            f.write(data[name])


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
