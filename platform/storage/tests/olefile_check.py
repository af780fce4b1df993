"""Checks a compound file against a folder with olefile: every folder must be a
storage and every file a stream with the same bytes, and nothing else may be
in the compound file. Prints "OK" and the sector size, or what differs."""
import os
import sys

import olefile


def main(cfb, folder):
    ole = olefile.OleFileIO(cfb)
    want = set()
    for base, dirs, files in os.walk(folder):
        rel = os.path.relpath(base, folder)
        parts = [] if rel == "." else rel.split(os.sep)
        for d in dirs:
            want.add(tuple(parts + [d]))
            if ole.get_type("/".join(parts + [d])) != olefile.STGTY_STORAGE:
                print("not a storage:", "/".join(parts + [d]))
                return 1
        for f in files:
            path = "/".join(parts + [f])
            want.add(tuple(parts + [f]))
            with open(os.path.join(base, f), "rb") as fh:
                data = fh.read()
            if ole.get_type(path) != olefile.STGTY_STREAM:
                print("not a stream:", path)
                return 1
            if ole.openstream(path).read() != data:
                print("bytes differ:", path)
                return 1
    have = set(tuple(p) for p in ole.listdir(streams=True, storages=True))
    if have != want:
        print("elements differ:", sorted(have ^ want))
        return 1
    print("OK", ole.sectorsize)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
