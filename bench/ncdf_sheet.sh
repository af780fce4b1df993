#!/usr/bin/env bash
# The netCDF worksheet over ROWS x 20 float columns (default 1e7 rows, an
# 800 MB file): opening to the first painted grid, PageDown x 100 and
# Ctrl+End each with its repaint, SetValuesRange of 10,000 cells as one undo
# step; beside it the floor of any viewer, netCDF4-python opening the file
# and reading one 50 x 20 window, and `ncdump -h`.
#   bench/ncdf_sheet.sh BIN_DIR [ROWS]
set -euo pipefail
BIN=$(cd "${1:?usage: ncdf_sheet.sh BIN_DIR [ROWS]}" && pwd)
ROWS=${2:-10000000}
PY=/usr/bin/python3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

$PY - "$ROWS" <<'PY'
import sys
import netCDF4
import numpy as np
rows = int(sys.argv[1])
d = netCDF4.Dataset('sheet.nc', 'w', format='NETCDF3_64BIT_OFFSET')
d.createDimension('n', rows)
chunk = 1000000
for c in range(20):
    v = d.createVariable('c%02d' % c, 'f4', ('n',))
    for s in range(0, rows, chunk):
        e = min(rows, s + chunk)
        v[s:e] = np.arange(s, e, dtype='f4') * (c + 1)
d.close()
PY
echo "file: $ROWS rows x 20 float columns, $(du -m sheet.nc | cut -f1) MB"

echo "== lm_ncdf worksheet"
"$BIN/ncdf_sheet_bench" sheet.nc

echo "== netCDF4-python: open and read one 50 x 20 window"
$PY - <<'PY'
import time
import netCDF4
t = time.perf_counter()
d = netCDF4.Dataset('sheet.nc')
w = [d['c%02d' % c][1000:1050] for c in range(20)]
print('open + window           %8.1f ms' % ((time.perf_counter() - t) * 1000))
d.close()
PY

echo "== ncdump -h"
t0=$(date +%s.%N); ncdump -h sheet.nc > /dev/null; t1=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" 'BEGIN { printf "ncdump -h               %8.1f ms\n", (b - a) * 1000 }'
