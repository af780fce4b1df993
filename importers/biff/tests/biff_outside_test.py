#!/usr/bin/python3
# kvbiff against workbooks xlwt writes and xlrd reads, one case a row:
#   - numbers xlwt stores in the compact x100 form come out exactly as xlrd
#     reads them (-51.87, not -51.870000000000005);
#   - a BIFF2 sheet kvbiff writes holds a code page, so xlrd reads "Müller",
#     and NaN and the infinities become error cells xlrd reads as errors.
# Usage: biff_outside_test.py KVBIFF
import os
import subprocess
import sys
import tempfile

import xlrd
import xlwt

kvbiff = sys.argv[1]
work = tempfile.mkdtemp()
failures = []


def check(what, got, want):
    if got != want:
        failures.append('%s: got %r, want %r' % (what, got, want))


# Values xlwt writes as RK (x100 integers and plain integers) and as NUMBER.
numbers = [-51.87, 0.07, 1234.56, -0.01, 97, 3.5, 1e-7, 2.0 ** 40 + 0.5, 21474836.47, -9.99]
path = os.path.join(work, 'rk.xls')
wb = xlwt.Workbook()
sh = wb.add_sheet('S')
for r, v in enumerate(numbers):
    sh.write(r, 0, v)
wb.save(path)
want = [xlrd.open_workbook(path).sheet_by_index(0).cell_value(r, 0) for r in range(len(numbers))]
out = subprocess.run([kvbiff, 'read', path], capture_output=True, text=True)
check('read rc', out.returncode, 0)
got = [float(line) for line in out.stdout.splitlines()]
for r, (g, w) in enumerate(zip(got, want)):
    check('rk row %d (%r)' % (r, numbers[r]), g, w)
check('rk rows', len(got), len(numbers))

# kvbiff write: texts outside ASCII and numbers without a spreadsheet value.
csv = os.path.join(work, 'in.csv')
with open(csv, 'w', encoding='utf-8') as f:
    f.write('Müller,1.5\nnan,inf\n-inf,Größe\n')
xls = os.path.join(work, 'out.xls')
w = subprocess.run([kvbiff, 'write', xls, csv], capture_output=True, text=True)
check('write rc', w.returncode, 0)
sheet = xlrd.open_workbook(xls).sheet_by_index(0)
cases = [  # row, col, xlrd cell type, value
    (0, 0, xlrd.XL_CELL_TEXT, 'Müller'),
    (0, 1, xlrd.XL_CELL_NUMBER, 1.5),
    (1, 0, xlrd.XL_CELL_ERROR, 0x2A),  # #N/A
    (1, 1, xlrd.XL_CELL_ERROR, 0x24),  # #NUM!
    (2, 0, xlrd.XL_CELL_ERROR, 0x24),
    (2, 1, xlrd.XL_CELL_TEXT, 'Größe'),
]
for r, c, ctype, value in cases:
    cell = sheet.cell(r, c)
    check('cell %d,%d' % (r, c), (cell.ctype, cell.value), (ctype, value))
# and kvbiff reads its own file back
back = subprocess.run([kvbiff, 'read', xls], capture_output=True, text=True)
check('read back', back.stdout.splitlines()[0], 'Müller,1.5')

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
