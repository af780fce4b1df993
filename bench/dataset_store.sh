#!/usr/bin/env bash
# Datasets in documents: a 1e7-point float32 dataset carried inline (copy to
# the clipboard archive and paste into another document) and a document
# saved to a new name (its "Data N" stream copied) and opened; beside numpy
# tofile/fromfile and netCDF4-python writing and reading the same values,
# and cp of the saved file.
#   dataset_store.sh BIN_DIR [POINTS]
set -euo pipefail
bin=${1:?usage: dataset_store.sh BIN_DIR [POINTS]}
points=${2:-10000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/dataset_store_bench" --points "$points" --dir "$work" | tee "$work/out"
file=$(sed -n 's/^file //p' "$work/out")
/usr/bin/python3 - "$points" "$work" <<'PY' || echo "numpy or netCDF4 missing (python3-numpy, python3-netcdf4)"
import sys, time
import numpy as np
n, work = int(sys.argv[1]), sys.argv[2]
y = np.sin(np.arange(1, n + 1) * 1e-3).astype(np.float32)
mb = n * 4 / 1e6
def best(f, runs=3):
    b = 1e30
    for _ in range(runs):
        t = time.perf_counter(); f(); b = min(b, time.perf_counter() - t)
    return b
w = best(lambda: y.tofile(work + "/y.bin"))
r = best(lambda: np.fromfile(work + "/y.bin", dtype=np.float32))
print("numpy tofile     %8.1f ms  %7.0f MB/s" % (w * 1e3, mb / w))
print("numpy fromfile   %8.1f ms  %7.0f MB/s" % (r * 1e3, mb / r))
import netCDF4
def nc_write():
    d = netCDF4.Dataset(work + "/y.nc", "w")
    d.createDimension("n", n)
    v = d.createVariable("y", "f4", ("n",))
    v[:] = y
    d.close()
def nc_read():
    d = netCDF4.Dataset(work + "/y.nc")
    d.variables["y"][:]
    d.close()
w = best(nc_write); r = best(nc_read)
print("netCDF4 write    %8.1f ms  %7.0f MB/s" % (w * 1e3, mb / w))
print("netCDF4 read     %8.1f ms  %7.0f MB/s" % (r * 1e3, mb / r))
PY
best=999999999
for _ in 1 2 3; do
  t0=$(date +%s%N)
  cp "$file" "$work/copy.zdx"
  t1=$(date +%s%N)
  us=$(( (t1 - t0) / 1000 )); [ "$us" -lt "$best" ] && best=$us
done
printf "cp of the saved file         %8.1f ms\n" "$(echo "$best / 1000" | bc -l)"
# A save flushes its new file to the disk before it takes the name (the old
# file stays whole whatever happens); cp does not: the same copy flushed.
best=999999999
for _ in 1 2 3; do
  t0=$(date +%s%N)
  cp "$file" "$work/copy.zdx" && sync "$work/copy.zdx"
  t1=$(date +%s%N)
  us=$(( (t1 - t0) / 1000 )); [ "$us" -lt "$best" ] && best=$us
done
printf "cp, then sync of the copy    %8.1f ms\n" "$(echo "$best / 1000" | bc -l)"
