#!/usr/bin/env bash
# Excel workbooks against python3-xlrd and python3-xlwt, in seconds (best of
# REPS; ours timed inside the interpreter by _profile):
#   read3   ExcelRead2 of 3 sheets x ROWS x 10 numbers (xlwt wrote them),
#           three results each, vs xlrd opening the workbook and taking every value
#   read1   the same with one result (formatted texts)
#   sst     ExcelRead2 of a sheet of N distinct shared strings vs xlrd
#   write   ExcelWrite of 16,384 x 10 numbers (the BIFF2 limit) vs xlwt
#   bench/biff.sh BIN_DIR [ROWS] [N]
set -euo pipefail
BIN=$(cd "${1:?usage: biff.sh BIN_DIR [ROWS] [N]}" && pwd)
ROWS=${2:-65535}
N=${3:-1000000}
REPS=3
PY=/usr/bin/python3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
PROFILE='k = 1; more = 1; while (more) { try { print p[k; 1] + " " + p[k; 3]; k = k + 1 } except (1) { more = 0 } }'
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

$PY - "$ROWS" "$N" <<'PY'
import sys, xlwt
rows, n = int(sys.argv[1]), int(sys.argv[2])
wb = xlwt.Workbook()
for s in range(3):
    sh = wb.add_sheet('S%d' % s)
    for r in range(rows):
        row = sh.row(r)
        for c in range(10):
            row.set_cell_number(c, r * 10 + c + s + 0.5)
wb.save('numbers.xls')
wb = xlwt.Workbook()
per_sheet = 65535
for s in range((n + per_sheet - 1) // per_sheet):
    sh = wb.add_sheet('T%d' % s)
    for r in range(min(per_sheet, n - s * per_sheet)):
        sh.write(r, 0, 'text %d' % (s * per_sheet + r))
wb.save('strings.xls')
PY
size_mb=$(awk -v s="$(stat -c %s numbers.xls)" 'BEGIN { printf "%.1f", s / 1e6 }')

cat > read.vn <<VN
loadlib("lm_biff");
def read3() { for (s in 1:3) { <n, t, k> = ExcelRead2("numbers.xls", s); } }
def read1() { for (s in 1:3) { t = ExcelRead2("numbers.xls", s); } }
def sst() { <n, t, k> = ExcelRead2("strings.xls", 1); }
def write(m) { ExcelWrite("out.xls", m); }
m = [1:16384]' * [1:10];
_profile(1);
read3(); read1(); sst(); write(m);
p = _profile(0);
$PROFILE
VN
for i in $(seq $REPS); do "$BIN/quillet" read.vn > "r.$i.txt" 2>/dev/null; done
pick() { cat r.*.txt | awk -v n="$1" '$1 == n { print $2 }' | sort -g | head -1; }
read3=$(pick read3); read1=$(pick read1); sst=$(pick sst); write=$(pick write)

times=$($PY - <<'PY'
import time, xlrd, xlwt
def best(f, reps=3):
    b = 1e9
    for _ in range(reps):
        t = time.perf_counter(); f(); b = min(b, time.perf_counter() - t)
    return b
def read_all(name, sheets=None):
    book = xlrd.open_workbook(name)
    for s in book.sheets()[:sheets]:
        for r in range(s.nrows):
            s.row_values(r)
def write():
    wb = xlwt.Workbook(); sh = wb.add_sheet('S')
    for r in range(16384):
        for c in range(10):
            sh.write(r, c, float((r + 1) * (c + 1)))
    wb.save('py.xls')
print(best(lambda: read_all('numbers.xls'), 1), best(lambda: read_all('strings.xls', 1), 1), best(write, 1))
PY
)
read -r py_read py_sst py_write <<< "$times"
printf 'read3   %s MB  ExcelRead2 (3 results) %8.3f s   xlrd %8.3f s   xlrd/ours = %s\n' "$size_mb" "$read3" "$py_read" "$(ratio "$py_read" "$read3")"
printf 'read1   %s MB  ExcelRead2 (1 result)  %8.3f s   xlrd %8.3f s   xlrd/ours = %s\n' "$size_mb" "$read1" "$py_read" "$(ratio "$py_read" "$read1")"
printf 'sst     %s strings  ExcelRead2 %8.3f s   xlrd %8.3f s   xlrd/ours = %s\n' "$N" "$sst" "$py_sst" "$(ratio "$py_sst" "$sst")"
printf 'write   16384 x 10  ExcelWrite %8.3f s   xlwt %8.3f s   xlwt/ours = %s\n' "$write" "$py_write" "$(ratio "$py_write" "$write")"
