#!/usr/bin/python3
# Needs python3-dbf; the tests only read what it wrote.
# Writes the dBASE fixtures of the record-import tests (run from this folder):
#   parts.dbf/.dbt  written by python3-dbf: character, numeric, date,
#                   logical and memo fields, a deleted record, blank values
#   edge.dbf        written byte by byte: a 255-byte field, bad numbers and
#                   dates, deleted records and a short last record
#   notdbf.dbf      bytes that are no dBASE file
import datetime
import struct

import dbf


def parts():
    t = dbf.Table('parts.dbf', 'NAME C(20); QTY N(8,0); PRICE N(10,2); BORN D; OK L; NOTE M',
                  codepage='cp1252')
    t.open(dbf.READ_WRITE)
    t.append(('Bolt', 10, 1.25, datetime.date(2000, 1, 1), True, 'a note'))
    t.append(('Nut', None, None, None, False, ''))
    t.append(('W\xe4sche', 3, 99.99, datetime.date(1899, 12, 30), None, 'x'))
    t.append(('Washer', -7, -0.5, datetime.date(1800, 2, 28), True, ''))
    dbf.delete(t[1])
    t.close()


def edge():
    fields = [(b'TEXT', b'C', 255), (b'NUM', b'N', 10), (b'DAY', b'D', 8), (b'MEMO', b'M', 10),
              (b'NUM2', b'N', 6)]
    records = [
        (b' ', [b'first', b'1.5', b'20000101', b'         1', b'-2']),
        (b'*', [b'deleted', b'99', b'20200202', b'', b'99']),
        (b' ', [b'x' * 255, b'', b'', b'', b'1e3']),              # blank number and date
        (b' ', [b'bad values', b'abc', b'20230230', b'', b'+7']),  # no number, no such day
        (b' ', [b'month zero', b'  -0.25', b'20230001', b'', b'.5']),
        (b'*', [b'', b'', b'', b'', b'']),
        (b' ', [b'last', b'3']),                                 # cut short
    ]
    reclen = 1 + sum(f[2] for f in fields)
    header = 32 + 32 * len(fields) + 1
    out = bytearray(struct.pack('<BBBBIHH20x', 0x03, 124, 1, 2, len(records), header, reclen))
    for name, kind, length in fields:
        out += struct.pack('<11sc4xBB14x', name, kind, length, 0)
    out += b'\x0d'
    for flag, values in records:
        rec = bytearray(flag)
        for (name, kind, length), value in zip(fields, values):
            text = value.ljust(length) if kind == b'C' else value.rjust(length)
            rec += text[:length]
        if len(values) < len(fields):
            rec = rec[:40]
        out += rec
    open('edge.dbf', 'wb').write(bytes(out))


parts()
edge()
open('notdbf.dbf', 'wb').write(b'These bytes are no dBASE file at all, just text.\n' * 2)
