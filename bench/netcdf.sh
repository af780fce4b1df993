#!/usr/bin/env bash
# netCDF script functions and the dBASE import against their peers, in
# seconds (best of REPS):
#   write   nc_varput of N doubles (a 1 x N row; the matrix is built before
#           timing by a baseline run that is subtracted) vs nccopy and ncks
#           copying the file
#   read    whole nc_varget into a variable (the mean of three reads in one
#           process) vs netCDF4-python's var[:]
#   vardef  10,000 nc_vardef calls vs netCDF4-python's createVariable
#   dbf     DbfToNetCDF of R records of 10 fields (100 bytes each) vs
#           python3-dbfread iterating the same file
#   bench/netcdf.sh BIN_DIR [N] [R]
set -euo pipefail
BIN=$(cd "${1:?usage: netcdf.sh BIN_DIR [N] [R]}" && pwd)
N=${2:-25000000}
R=${3:-1000000}
REPS=3
HERE=$(cd "$(dirname "$0")" && pwd)
PY=/usr/bin/python3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
cp "$HERE/../netcdf_sheet/scripts/dbf2nc.vn" .

PROFILE='k = 1; more = 1; while (more) { try { print p[k; 1] + " " + p[k; 3]; k = k + 1 } except (1) { more = 0 } }'
now() { date +%s.%N; }
# best TIME of REPS runs of a command
best() {
  local b=999999 t0 t1
  for _ in $(seq $REPS); do
    t0=$(now); "$@" > /dev/null; t1=$(now)
    b=$(awk -v a="$b" -v t="$(awk -v x="$t0" -v y="$t1" 'BEGIN { print y - x }')" 'BEGIN { print (t < a ? t : a) }')
  done
  echo "$b"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Times come from the interpreter's own profile (_profile): each step is a
# script function, timed inside the process.
cat > io.vn <<VN
loadlib("lm_ncdf");
m = 1:$N;
def write_all(m) {
  id = nc_create("w.nc", 0);
  v = nc_vardef(id, "v", 6, nc_dimdef(id, "n", $N));
  nc_setfill(id, 256);
  nc_endef(id);
  nc_varput(id, v, 0, $N, m);
  nc_close(id);
}
def read_all() { id = nc_open("w.nc", 0); x = nc_varget(id, 0); nc_close(id); }
def define_all() {
  id = nc_create("d.nc", 0);
  d = nc_dimdef(id, "n", 10);
  c = ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"];
  n = 0;
  for (i in 1:26) { for (j in 1:26) { for (k in 1:26) {
    if (n < 10000) { nc_vardef(id, c[i] + c[j] + c[k], 6, d); n = n + 1 }
  } } }
  nc_close(id);
}
_profile(1);
write_all(m);
read_all();
read_all();
read_all();
define_all();
p = _profile(0);
$PROFILE
VN
# best of REPS for one profiled function
best_of() {
  local name=$1 script=$2
  for _ in $(seq $REPS); do "$BIN/quillet" "$script" 2>/dev/null | awk -v n="$name" '$1 == n { print $2 }'; done |
    sort -g | head -1
}
for _ in $(seq $REPS); do "$BIN/quillet" io.vn > "io.$_.txt" 2>/dev/null; done
pick() { cat io.*.txt | awk -v n="$1" '$1 == n { print $2 }' | sort -g | head -1; }
# read_all runs three times in a process; the profile gives the total and the count.
pick_avg() { cat io.*.txt | awk -v n="$1" '$1 == n { print $2 / 3 }' | sort -g | head -1; }
write=$(pick write_all)
read_t=$(pick_avg read_all)
v=$(pick define_all)
nccopy_t=$(best nccopy w.nc copy.nc)
if command -v ncks > /dev/null; then ncks_t=$(best ncks -O w.nc copy2.nc); else ncks_t=nan; fi
py_read=$($PY -c "
import time, netCDF4
b = 1e9
for _ in range($REPS):
    ds = netCDF4.Dataset('w.nc'); ds.set_auto_mask(False)
    t = time.perf_counter(); x = ds['v'][:]; b = min(b, time.perf_counter() - t); ds.close()
print(b)")
mb=$(awk -v n="$N" 'BEGIN { printf "%.0f", n * 8 / 1e6 }')
printf 'write   %s MB  nc_varput %8.3f s   nccopy %8.3f s   ratio %s   ncks %8.3f s   ratio %s\n' "$mb" "$write" \
  "$nccopy_t" "$(ratio "$write" "$nccopy_t")" "$ncks_t" "$(ratio "$write" "$ncks_t")"
printf 'read    %s MB  nc_varget %8.3f s   netCDF4-python %8.3f s   ratio %s\n' "$mb" "$read_t" "$py_read" "$(ratio "$read_t" "$py_read")"
py_def=$($PY -c "
import time, netCDF4
t = time.perf_counter()
ds = netCDF4.Dataset('p.nc', 'w', format='NETCDF3_CLASSIC'); ds.createDimension('n', 10)
for k in range(10000): ds.createVariable('v%d' % k, 'f8', ('n',))
ds.close(); print(time.perf_counter() - t)")
printf 'vardef  10000      nc_vardef %8.3f s   netCDF4-python %8.3f s   ratio %s\n' "$v" "$py_def" "$(ratio "$v" "$py_def")"

# A dBASE file of R records: 10 fields (C20, 6 x N10, D8, C11, N10) of 100 bytes.
$PY - "$R" <<'PY'
import struct, sys
n = int(sys.argv[1])
fields = [(b'NAME', b'C', 20)] + [(b'V%d' % k, b'N', 10) for k in range(6)] + \
         [(b'DAY', b'D', 8), (b'CODE', b'C', 11), (b'LAST', b'N', 10)]
reclen = 1 + sum(f[2] for f in fields)
header = 32 + 32 * len(fields) + 1
with open('big.dbf', 'wb') as f:
    f.write(struct.pack('<BBBBIHH20x', 3, 124, 1, 1, n, header, reclen))
    for name, kind, length in fields:
        f.write(struct.pack('<11sc4xBB14x', name, kind, length, 0))
    f.write(b'\r')
    chunk = []
    for r in range(n):
        vals = b''.join(b'%10.3f' % (r * 0.5 + k) for k in range(6))
        chunk.append(b' ' + (b'item %d' % r).ljust(20) + vals + b'20240131' + b'code'.ljust(11) + b'%10d' % r)
        if len(chunk) == 10000:
            f.write(b''.join(chunk)); chunk = []
    f.write(b''.join(chunk))
PY
size_mb=$(awk -v s="$(stat -c %s big.dbf)" 'BEGIN { printf "%.1f", s / 1e6 }')
cat > dbf.vn <<VN
load("dbf2nc.vn");
_profile(1);
DbfToNetCDF("big.dbf", "big.nc");
p = _profile(0);
$PROFILE
VN
d=$(best_of DbfToNetCDF dbf.vn)
py_dbf=$($PY -c "
import time, dbfread
t = time.perf_counter()
for rec in dbfread.DBF('big.dbf'): pass
print(time.perf_counter() - t)" 2>/dev/null || echo nan)
printf 'dbf     %s MB  DbfToNetCDF %8.3f s (%.0f MB/s)   dbfread %8.3f s   dbfread/ours = %s\n' "$size_mb" "$d" \
  "$(awk -v s="$size_mb" -v t="$d" 'BEGIN { print s / t }')" "$py_dbf" "$(ratio "$py_dbf" "$d")"
