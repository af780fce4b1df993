#!/usr/bin/python3
# Needs python3-xlwt, python3-xlrd and gnumeric (ssconvert); the tests
# only read what it wrote.
# Writes the BIFF8 fixture of the reader tests with python3-xlwt and, with
# python3-xlrd, the cells it must read (run from this folder):
#   book8.xls       three visible sheets and a hidden one; shared strings with
#                   16-bit characters, numbers, integers, booleans, errors,
#                   formulas of every result type
#   gnumeric5.xls, gnumeric8.xls   BIFF5 and BIFF8 written by gnumeric's
#                   ssconvert from gnumeric.csv
#   NAME.cells      sheet<TAB>row<TAB>col<TAB>kind<TAB>value per cell of each
#                   workbook, as xlrd reads them (texts in Windows-1252, '?'
#                   for what it lacks; numbers as exact hexadecimal doubles)
import subprocess

import xlrd
import xlwt

wb = xlwt.Workbook(encoding='utf-8')
s1 = wb.add_sheet('Sheet1')
s1.write(0, 0, 'Name')
s1.write(0, 1, 'Wert')
s1.write(1, 0, 'Größe ∑ µ')
s1.write(1, 1, 1.5)
s1.write(2, 0, 'Ölsäule')
s1.write(2, 1, -97)
s1.write(3, 0, 'Name')           # a repeated shared string
s1.write(3, 1, 0.1)
s1.write(4, 1, True)
s1.write(5, 2, xlwt.Formula('B2*2'))
s1.write(6, 2, xlwt.Formula('"text"&"result"'))
s1.write(7, 2, xlwt.Formula('1=1'))
s1.write(8, 2, xlwt.Formula('1/0'))
s1.write(9, 3, 123456789.125)
s1.write(10, 0, '')
hidden = wb.add_sheet('Hidden')
hidden.write(0, 0, 'not listed')
hidden.visibility = 1
s2 = wb.add_sheet('Zahlen')
for r in range(40):
    for c in range(5):
        s2.write(r + 2, c + 1, r * 10 + c + 0.25)
s3 = wb.add_sheet('Leer')
wb.save('book8.xls')

with open('gnumeric.csv', 'w', encoding='utf-8') as f:
    f.write('Name,Wert,Datum\n\u00c4pfel,1.5,3\nBirnen,-2,x\n,0.25,\n"Gr\u00f6\u00dfe \u2211",1e300,-0\n')
for target, name in (('excel_biff7', 'gnumeric5.xls'), ('excel_biff8', 'gnumeric8.xls')):
    subprocess.run(['ssconvert', '-T', 'Gnumeric_Excel:' + target, 'gnumeric.csv', name], check=True,
                   stderr=subprocess.DEVNULL)


def cells(workbook):
    book = xlrd.open_workbook(workbook + '.xls', formatting_info=False)
    with open(workbook + '.cells', 'w', encoding='cp1252') as out:
        for sheet in book.sheets():
            if sheet.visibility != 0:
                continue
            for r in range(sheet.nrows):
                for c in range(sheet.ncols):
                    cell = sheet.cell(r, c)
                    if cell.ctype == xlrd.XL_CELL_TEXT:
                        kind, value = 'S', cell.value.encode('cp1252', 'replace').decode('cp1252')
                    elif cell.ctype == xlrd.XL_CELL_NUMBER:
                        kind, value = 'N', float(cell.value).hex()
                    elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                        kind, value = 'B', str(int(cell.value))
                    elif cell.ctype == xlrd.XL_CELL_ERROR:
                        kind, value = 'E', str(int(cell.value))
                    else:
                        continue
                    out.write('%s\t%d\t%d\t%s\t%s\n' % (sheet.name, r, c, kind, value))


for workbook in ('book8', 'gnumeric5', 'gnumeric8'):
    cells(workbook)

# dims.xls: a BIFF2 sheet whose DIMENSIONS say rows 2 to 4 and columns 1 to 2,
# with a number 1.5, a text and an integer.
import struct


def rec(ident, body):
    return struct.pack('<HH', ident, len(body)) + body


data = rec(0x0009, struct.pack('<HH', 2, 0x10))
data += rec(0x0000, struct.pack('<HHHH', 2, 5, 1, 3))
data += rec(0x0003, struct.pack('<HH3sd', 2, 1, b'\0\0\0', 1.5))
data += rec(0x0004, struct.pack('<HH3sB', 3, 2, b'\0\0\0', 4) + b'text')
data += rec(0x0002, struct.pack('<HH3sH', 4, 1, b'\0\0\0', 7))
data += rec(0x000A, b'')
open('dims.xls', 'wb').write(data)

# two.xls: sheets named with characters Windows-1252 lacks, "Ω" (A1 = 1) and
# "中" (A1 = 2): scripts name them only by position.
two = xlwt.Workbook(encoding='utf-8')
two.add_sheet('Ω').write(0, 0, 1)
two.add_sheet('中').write(0, 0, 2)
two.save('two.xls')

# formula_text.xls: a plain BIFF file with a number and, beside it, a formula
# whose result is text (FORMULA with result type 0, then its STRING record).
data = rec(0x0809, struct.pack('<HH12s', 0x0600, 0x10, b''))
data += rec(0x0200, struct.pack('<HHHH', 0, 1, 0, 2))
data += rec(0x0203, struct.pack('<HHHd', 0, 0, 15, 39058.0))
data += rec(0x0006, struct.pack('<HHH8sHIH', 0, 1, 15, b'\0\0\0\0\0\0\xff\xff', 0, 0, 0))
data += rec(0x0207, struct.pack('<HB', 3, 0) + b'abc')
data += rec(0x000A, b'')
open('formula_text.xls', 'wb').write(data)
