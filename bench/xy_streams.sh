#!/usr/bin/env bash
# XY data streams: 1e7 float32 values appended in 1024-point blocks and read
# back, beside numpy's raw tofile/fromfile and netCDF4-python's write and
# read of the same values, in the same run.
#   xy_streams.sh BIN_DIR [POINTS]
set -euo pipefail
bin=${1:?usage: xy_streams.sh BIN_DIR [POINTS]}
n=${2:-10000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/xy_streams" --points "$n" --dir "$work"

PY=/usr/bin/python3
$PY - "$n" "$work" <<'PYEOF'
import sys, time
import numpy as np
n, work = int(sys.argv[1]), sys.argv[2]
y = np.sin(np.arange(1, n + 1) * 1e-3).astype(np.float32)
def best(fn):
    b = 1e300
    for _ in range(3):
        t0 = time.perf_counter(); fn(); b = min(b, time.perf_counter() - t0)
    return b * 1e3
w = best(lambda: y.tofile(f"{work}/raw.bin"))
r = best(lambda: np.fromfile(f"{work}/raw.bin", dtype=np.float32).sum())
print(f"numpy    tofile {w:8.1f} ms   fromfile {r:8.1f} ms")
try:
    import netCDF4
    def write():
        with netCDF4.Dataset(f"{work}/y.nc", "w") as d:
            d.createDimension("n", n)
            d.createVariable("y", "f4", ("n",))[:] = y
    def read():
        with netCDF4.Dataset(f"{work}/y.nc") as d:
            d["y"][:].sum()
    print(f"netCDF4  write  {best(write):8.1f} ms   read     {best(read):8.1f} ms")
except ImportError:
    print("netCDF4: not installed (python3-netcdf4)")
PYEOF
