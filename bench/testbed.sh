#!/usr/bin/env bash
# The test-bed database against Python, in seconds (best of REPS):
#   export   a data record of ROWS rows x 20 fields (18 double, 1 int32,
#            1 text) copied into netCDF by the script loop (_pdsi_DR_Load,
#            then _pdsi_DR_DataNext and _pdsi_DR_SaveRecord per row), against
#            Python's sqlite3 plus netCDF4-python doing the same row loop
#            (one v[r] = x per field) and a bulk copy (fetchall, one v[:]
#            per column); every run includes reading the database
#   list     _pdsi_GetMeasurements of a test with 10,000 measurements (goal: under 0.2 s)
#   bench/testbed.sh BIN_DIR [ROWS]
set -euo pipefail
BIN=$(cd "${1:?usage: testbed.sh BIN_DIR [ROWS]}" && pwd)
ROWS=${2:-100000}
REPS=3
PY=/usr/bin/python3
WORK=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
cd "$WORK"
mkdir db
"$BIN/kvtestbed" init db 1 > /dev/null
"$BIN/kvtestbed" project db 1 Bench > /dev/null
echo pw | "$BIN/kvtestbed" user db 1 bench --project Bench > /dev/null
$PY - "$ROWS" <<'PY'
import sys
n = int(sys.argv[1])
with open("big.csv", "w") as f:
    f.write(",".join(["t[s]"] + ["c%d[V]" % k for k in range(17)] + ["n:int32", "tag"]) + "\n")
    for r in range(n):
        f.write(",".join(["%.3f" % (r * 0.001)] + ["%.4f" % (r * 0.5 + k) for k in range(17)] + [str(r), "r%d" % (r % 97)]) + "\n")
PY
"$BIN/kvtestbed" import db 1 S/T/Big big.csv --project Bench > /dev/null
printf 'x\n1\n' > one.csv
"$BIN/kvtestbed" import db 1 S/Many/M0 one.csv > /dev/null
# 9,999 more measurements of test 2 (the test "Many"), written directly.
$PY - <<'PY'
import sqlite3
c = sqlite3.connect("db/testbed1.sqlite")
c.executemany("insert into measurements(test, name, version, description, type) values(2, ?, 1, 'd', 't')",
              [("M%d" % k,) for k in range(1, 10000)])
c.commit()
PY

now() { date +%s.%N; }
best() {
  local b=999999 t0 t1
  for _ in $(seq $REPS); do
    t0=$(now); "$@" > /dev/null 2>&1; t1=$(now)
    b=$(awk -v a="$b" -v t="$(awk -v x="$t0" -v y="$t1" 'BEGIN { print y - x }')" 'BEGIN { print (t < a ? t : a) }')
  done
  echo "$b"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

cat > export.vn <<'VN'
loadlib("lm_pdsi");
loadlib("lm_ncdf");
_pdsi_Connect(["db", "1", "bench", "pw", "Bench"]);
_pdsi_DR_Load([7, 1, 0]);
nc = nc_create("q.nc", 0);
rec = nc_dimdef(nc, "record", 0);
len = nc_dimdef(nc, "len", 30);
ids = nc_vardef(nc, "t", 6, rec);
VN
for k in $(seq 0 16); do echo "ids = [ids, nc_vardef(nc, \"c$k\", 6, rec)];" >> export.vn; done
cat >> export.vn <<'VN'
ids = [ids, nc_vardef(nc, "n", 4, rec), nc_vardef(nc, "tag", 2, [rec, len])];
nc_setfill(nc, 256);
nc_endef(nc);
_pdsi_DR_DataFirst();
r = 0;
while (_pdsi_DR_DataIsEOF() == 0) { _pdsi_DR_SaveRecord(nc, ids, r); r = r + 1; _pdsi_DR_DataNext(); }
nc_close(nc);
_pdsi_Disconnect();
VN
cat > py_common.py <<'PY'
import sqlite3, netCDF4, numpy as np, sys
db = sqlite3.connect("db/testbed1.sqlite")
f = [(i, n, t) for i, n, t in db.execute("select field, name, type from record_fields where record = 1 order by field")]
ds = netCDF4.Dataset("p.nc", "w", format="NETCDF3_CLASSIC")
ds.set_fill_off()
ds.createDimension("record", None); ds.createDimension("len", 30)
vs = []
for i, n, t in f:
    vs.append(ds.createVariable(n, {1: "S1", 6: "i4"}.get(t, "f8"), ("record", "len") if t == 1 else ("record",)))
cur = db.execute("select row, field, value from record_values where record = 1 and pmat = 0 order by row, field")
PY
cat > py_loop.py <<'PY'
exec(open("py_common.py").read())
nf = len(f)
row = []
r = 0
for _, _, v in cur:
    row.append(v)
    if len(row) == nf:
        for k, (i, n, t) in enumerate(f):
            if t == 1:
                vs[k][r] = netCDF4.stringtochar(np.array([row[k].ljust(30, "\0")[:30]], "S30"))[0]
            else:
                vs[k][r] = row[k]
        row = []
        r += 1
ds.close()
PY
cat > py_bulk.py <<'PY'
exec(open("py_common.py").read())
cells = cur.fetchall()
nf = len(f)
vals = [c[2] for c in cells]
rows = len(vals) // nf
for k, (i, n, t) in enumerate(f):
    col = vals[k::nf]
    if t == 1:
        vs[k][:] = netCDF4.stringtochar(np.array([s[:30] for s in col], "S30"))
    else:
        vs[k][:] = np.array(col)
ds.close()
PY
script=$(best "$BIN/quillet" export.vn)
bulk=$(best $PY py_bulk.py)
# The Python row loop is slow: timed once.
t0=$(now); $PY py_loop.py; t1=$(now); loop=$(awk -v x="$t0" -v y="$t1" 'BEGIN { print y - x }')
cmp_nc() { ncdump q.nc | sed 1d > a.cdl; ncdump p.nc | sed 1d > b.cdl; cmp -s a.cdl b.cdl && echo same || echo DIFFERENT; }
printf 'export  %d x 20  script loop %8.3f s   Python row loop %8.3f s   ratio %s   Python bulk %8.3f s   ratio %s   (files %s)\n' \
  "$ROWS" "$script" "$loop" "$(ratio "$loop" "$script")" "$bulk" "$(ratio "$script" "$bulk")" "$(cmp_nc)"
cat > list.vn <<'VN'
loadlib("lm_pdsi");
_pdsi_Connect(["db", "1", "bench", "pw", "Bench"]);
def list_all() { m = _pdsi_GetMeasurements([4, 2, 0]); }
_profile(1);
list_all();
p = _profile(0);
k = 1; more = 1; while (more) { try { print p[k; 1] + " " + p[k; 3]; k = k + 1 } except (1) { more = 0 } }
VN
lst=$(for _ in $(seq $REPS); do "$BIN/quillet" list.vn 2>/dev/null | awk '$1 == "list_all" { print $2 }'; done | sort -g | head -1)
printf 'list    10000 measurements  _pdsi_GetMeasurements %8.3f s   (goal < 0.2 s)\n' "$lst"
