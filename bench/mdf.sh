#!/usr/bin/env bash
# Measurement importers: a generated MDF 2 file shaped like the published
# benchmark (about 170 MB, 183 channel groups, 36,424 channels) and an
# unsorted copy (three channel groups per data group):
#   open      opening the file (the whole description into memory)
#   read      every channel of every group into memory as doubles, beside
#             numpy frombuffer of the same records (the floor: no per-value
#             conversion work beyond the linear formula)
#   mdf2nc    kvconvert mdf2nc, beside nccopy of its output
# and FEVIS files of 16 channels x 3.1 million samples, plain (100 MB) and
# delta-compressed: kvconvert fevis2nc beside a numpy decode of the plain
# file.
#   bench/mdf.sh BIN_DIR
set -euo pipefail
BIN=$(cd "${1:?usage: mdf.sh BIN_DIR}" && pwd)
PY=/usr/bin/python3
[ -x "$BIN/mdf_bench" ] || { echo "mdf_bench not built (./build.sh bench)"; exit 0; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
best() {  # best wall time of 3 runs of a command, in seconds
  local b=1e9
  for _ in 1 2 3; do
    local s=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    local e=$(date +%s.%N)
    b=$(awk -v b="$b" -v t="$(awk -v s="$s" -v e="$e" 'BEGIN { print e - s }')" 'BEGIN { print (t < b) ? t : b }')
  done
  echo "$b"
}
mb() { awk -v f="$(stat -c %s "$1")" -v t="$2" 'BEGIN { printf "%.0f MB/s", f / 1e6 / t }'; }

"$BIN/mdf_bench" gen-mdf sorted.dat
"$BIN/mdf_bench" gen-mdf unsorted.dat 3
for f in sorted.dat unsorted.dat; do
  echo "-- $f"
  "$BIN/mdf_bench" open "$f"
  "$BIN/mdf_bench" read-values "$f"
  "$BIN/mdf_bench" read "$f"
  "$BIN/kvconvert" mdf2nc "$f" out.nc || exit 1
  t=$(best "$BIN/kvconvert" mdf2nc "$f" out.nc)
  echo "kvconvert mdf2nc: ${t} s, $(mb "$f" "$t")"
done
t=$(best nccopy out.nc copy.nc)
echo "nccopy of the netCDF file: ${t} s"

# numpy: the records of each group of the sorted file as a structured
# array, every 16-bit channel scaled (the blocks read from the published
# MDF 2.00 layout).
$PY - sorted.dat <<'PY' || echo "numpy: not installed (python3-numpy)"
import struct, sys, time
import numpy as np
path = sys.argv[1]
best = 1e9
for rep in range(3):
    t0 = time.perf_counter()
    buf = open(path, "rb").read()
    u16 = lambda o: struct.unpack_from("<H", buf, o)[0]
    u32 = lambda o: struct.unpack_from("<I", buf, o)[0]
    dg = u32(64 + 4)
    out = []
    while dg:
        cg, data = u32(dg + 8), u32(dg + 16)
        size, records = u16(cg + 20), u32(cg + 22)
        n = (size - 8) // 2
        dt = np.dtype([("t", "<f8"), ("c", "<u2", (n,))])
        rec = np.frombuffer(buf, dtype=dt, count=records, offset=data)
        out.append((rec["t"].copy(), rec["c"].astype(np.float64) * 0.01 - 10))
        dg = u32(dg + 4)
    best = min(best, time.perf_counter() - t0)
print(f"numpy frombuffer of the sorted file: {best:.2f} s, {len(buf) / 1e6 / best:.0f} MB/s ({len(out)} groups)")
PY

"$BIN/mdf_bench" gen-fevis plain.fev
"$BIN/mdf_bench" gen-fevis packed.fev compressed
for f in plain.fev packed.fev; do
  "$BIN/kvconvert" fevis2nc "$f" f.nc || exit 1
  t=$(best "$BIN/kvconvert" fevis2nc "$f" f.nc)
  echo "kvconvert fevis2nc $f: ${t} s, $(mb "$f" "$t")"
done
$PY - plain.fev <<'PY' || true
import struct, sys, time
import numpy as np
path = sys.argv[1]
best = 1e9
for rep in range(3):
    t0 = time.perf_counter()
    buf = open(path, "rb").read()
    nch = struct.unpack_from(">h", buf, 4 + 196)[0]
    pos = 4 + 344
    vals = []
    for c in range(nch):
        samples, = struct.unpack_from(">i", buf, pos + 68)
        ref, gain = struct.unpack_from(">ff", buf, pos + 92)
        cycles, = struct.unpack_from(">i", buf, pos + 128)
        data = pos + 132 + 4 * (cycles + 1)
        raw = np.frombuffer(buf, dtype=">i2", count=samples, offset=data)
        vals.append(((raw - 2047.0) * gain * 0.0048828125 + ref).astype(np.float32))
        pos = data + 2 * samples
    best = min(best, time.perf_counter() - t0)
print(f"numpy decode of the plain FEVIS file: {best:.2f} s, {len(buf) / 1e6 / best:.0f} MB/s")
PY
