#!/usr/bin/env python3
"""Tables of numbers written in every way a data file writes numbers, read
back by the start-up script's reader (_ReadColumns, which ReadDataColumns
reads for) in quillet.

The fixed table:

Every file holds the same header and the same numbers: the separator
(semicolons, tabs, commas, blanks) x the decimal mark and the grouping of
thousands x quoting (where a cell needs it, or every cell) x what surrounds
the lines: line ends (LF, CRLF), a UTF-8 byte-order mark, a preamble (none,
two lines, 1000 lines: more than 64 KB) and a first line "sep=". The
surroundings come in six sets that hold every pair of their values (all
their combinations: --all). Each file must read back with exactly the
table's numbers and names, or be refused; none may give other numbers.
The files are written the way a program that writes the dialect writes
them: a cell holding the separator is quoted.

Then a generator of files (fixed seed): random tables (1 to 6 columns,
gaps as empty cells, missing-value words, quoted empty cells and padded
blank cells, negative and exponent numbers, values from 1e-300 to 1e300)
written in every separator x decimal mark x grouping of thousands (points,
commas, blanks, no-break spaces in UTF-8 and Windows-1252, apostrophes) x
quoting x header shape (none, one to three lines, quoted, a name over two
lines, units in brackets) x preamble x line ends (LF, CRLF, CR) x
byte-order marks (none, UTF-8, UTF-16 LE and BE) x trailing separators.
Each number must come back as the one written (values written with repr,
compared for equality), each name as written; a table of one column is
refused (nothing to plot). No file may read as other numbers or
stop the script. Then tables of whole numbers only (counts, indices,
integer time stamps, negative numbers) in every separator, with and
without a header, with and without gaps, with every line end: each must
read back as written. Then the rows of files that once read wrong, each
with what it must give, and a file read from a pipe. Then every file the
guide's section on data files (docs/user/desktop.md) lists in its table
of files, taken from the guide itself, with each line end: what it reads
as must be what the guide says.

Then the shapes of files that once lost rows or names, in every separator
with their true values: one column of decimal commas under one name (a
file of one column, refused with that reason), a last line cut after x
(under names, and without them with and without its line end), a line
of only x within the data (under names and without them), a cell of text
in the first row of the data, a zero byte within a line, and always-empty
last columns named in the header.

Then three properties over files of every dialect at every separator
(--property-files N bases): cut, a file whose last line is cut at a byte
keeps every row above it; preamble, a line that cannot be a column's name
(a comment, "Key: value", "[Section]", a line of several cells) put
before a file changes none of its numbers; order, its data lines shuffled,
a file is read or refused the same, its values shuffled alike.

    data_dialects.py QUILLET STARTUP_SCRIPT [--all] [--seed N] [--files N] [--property-files N]
    data_dialects.py --write DIR [--seed N] [--files N]

The second writes the generated files and the shapes into DIR, each with
its true values beside it (FILE.want.json), for
tests/side_by_side/data_files.sh to check a file one build refused and
another reads against.
"""
import itertools
import math
import os
import re
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

HEADER = ["Zeit (s)", "Druck", "Wert 2"]
# Values every dialect writes exactly (binary fractions): thousands, a
# million, negatives, whole numbers and small fractions.
ROWS = [
    [0, -1234.5, 1234567.75],
    [0.5, 1013.25, -0.125],
    [1.5, 999.5, 12],
    [2, 0.25, 20000],
    [3.25, -20000.5, 5],
]
SEPARATORS = {";": "semicolons", "\t": "tabs", ",": "commas", " ": "blanks"}
# The decimal mark and the mark between groups of thousands ("" for none).
MARKS = [(".", ""), (".", ","), (",", ""), (",", "."), (",", " ")]


# Files that no one reading explains, with the reason of their refusal.
REFUSED = [
    ("a;b\n1.5;2.5\n2.5;3.5\n3,5;4,5\n",
     "line 2 reads as numbers with semicolons between them and decimal points, line 4 only with semicolons "
     "between them and decimal commas; read either way, values would be wrong."),
]


def number(v, decimal, group):
    text = ("%.6f" % abs(v)).rstrip("0").rstrip(".")
    whole, _, frac = text.partition(".")
    if group:
        parts = []
        while len(whole) > 3:
            parts.insert(0, whole[-3:])
            whole = whole[:-3]
        whole = group.join([whole] + parts)
    return ("-" if v < 0 else "") + whole + (decimal + frac if frac else "")


def cell(text, sep, quote_all):
    needs = sep in text or '"' in text or (sep == " " and "\t" in text)
    if quote_all or needs:
        return '"' + text.replace('"', '""') + '"'
    return text


def dialect_file(sep, decimal, group, quote_all, crlf, bom, preamble, sep_line):
    lines = []
    if sep_line:
        lines.append("sep=" + sep)
    for k in range(preamble):
        lines.append("# line %d of the preamble: a note on the run, nothing to plot in it." % (k + 1))
    lines.append(sep.join(cell(h, sep, quote_all) for h in HEADER))
    for row in ROWS:
        lines.append(sep.join(cell(number(v, decimal, group), sep, quote_all) for v in row))
    end = "\r\n" if crlf else "\n"
    text = end.join(lines) + end
    return (b"\xef\xbb\xbf" if bom else b"") + text.encode("utf-8")



NAMES = ["Zeit", "Druck", "Temperatur", "Wert 2", "U", "Strom", "Kanal 3", "Weg", "Kraft", "T \u00b0C", "Fluss"]
UNITS = ["[s]", "[bar]", "[\u00b0C]", "(V)", "[mA]", "(mm)", "[N]", "[l/min]"]
MISSING = ["n/a", "N/A", "-", "#N/A", "NaN", "nan", "NA"]
# Separators, and the marks (decimal, between thousands) written with each;
# the last are the no-break spaces of French locales (U+00A0 and U+202F in
# UTF-8, 0xA0 in Windows-1252) and the Swiss apostrophe.
GEN_SEPARATORS = [";", "\t", ",", " ", "|"]
GEN_MARKS = [(".", ""), (".", ","), (",", ""), (",", "."), (",", " "), (".", " "), (".", "'"), (",", "'"),
             (",", "\u00a0"), (",", "\u202f"), (",", "\u00a0-1252")]
HEADERS = ["none", "names", "quoted", "units inline", "units below", "title, names, units", "two-line name"]


def gen_value(rng):
    kind = rng.randrange(6)
    if kind == 0:
        v = float(rng.randrange(-5000, 5000))
    elif kind == 1:
        v = round(rng.uniform(-1e4, 1e4), rng.randrange(0, 4))
    elif kind == 2:
        v = rng.uniform(-1e7, 1e7)
    elif kind == 3:
        v = float("%.3ge%d" % (rng.uniform(1, 10), rng.randrange(-300, 301)))
    elif kind == 4:
        v = rng.uniform(-1, 1)
    else:
        v = float(rng.randrange(0, 100)) / 4
    if rng.random() < 0.3:
        v = -v
    return v


def gen_number(v, decimal, group, rng):
    """v as the dialect writes it, from repr (so that it reads back exactly)."""
    t = repr(v)
    sign = ""
    if t.startswith("-"):
        sign, t = "-", t[1:]
    mant, e, exp = t.partition("e")
    whole, _, frac = mant.partition(".")
    if group and not e and len(whole) > 3:
        parts = []
        while len(whole) > 3:
            parts.insert(0, whole[-3:])
            whole = whole[:-3]
        whole = group.join([whole] + parts)
    text = whole + (decimal + frac if frac else "")
    if e:
        text += rng.choice(["e", "E"]) + exp
    if not sign and rng.random() < 0.05:
        sign = "+"
    return sign + text


def gen_file(rng, ncols, sep, marks, quote_all, header, preamble, end, bom, trailing, sep_line, nrows=None):
    decimal, group = marks
    cp1252 = group == "\u00a0-1252"
    if cp1252:
        group = "\u00a0"
    if nrows is None:
        nrows = rng.randrange(3, 16)
    rows = []
    for r in range(nrows):
        row = []
        for k in range(ncols):
            gap = r > 0 and rng.random() < 0.15
            row.append(None if gap else gen_value(rng))
        rows.append(row)
    if ncols == 1:
        # A column of one number a line: with an exponent and a small value,
        # as a column of measurements holds (so that it cannot be two
        # columns of whole numbers).
        rows[-1][0] = 1.5e-300
        rows[-2][0] = 0.25
    if all(v is None for v in rows[-1]):
        rows[-1][0] = 1.0

    def cell(text, kind):
        """kind: 'num', 'text', 'gap'"""
        needs = sep in text or '"' in text or (sep == " " and ("\t" in text or " " in text)) or "\n" in text \
            or "\r" in text
        if needs or (quote_all and kind != "gap") or (kind == "text" and quote_all):
            return '"' + text.replace('"', '""') + '"'
        return text

    def gap_cell():
        k = rng.randrange(4)
        if k == 0 and sep != " ":
            return ""
        if k == 1 and sep != " ":
            return "   "
        if k == 2:
            return '""'
        return rng.choice(MISSING)

    def pad(t):
        if sep != " " and sep != "\t" and rng.random() < 0.1:
            return " " + t + " "
        return t

    names = rng.sample(NAMES, ncols)
    units = [rng.choice(UNITS) for _ in range(ncols)]
    lines = []
    if sep_line:
        lines.append("sep=" + sep)
    for k in range(preamble):
        lines.append("# line %d of the preamble: a note on the run, nothing to plot in it." % (k + 1))
    want_names = None
    if header == "names" or header == "quoted":
        lines.append(sep.join('"%s"' % n if header == "quoted" else cell(n, "text") for n in names))
        want_names = names
    elif header == "units inline":
        lines.append(sep.join(cell(n + " " + u, "text") for n, u in zip(names, units)))
        want_names = [n + " " + u for n, u in zip(names, units)]
    elif header in ("units below", "title, names, units"):
        if header == "title, names, units":
            lines.append(cell("Messung vom 3. Mai, Anlage 7", "text"))
        lines.append(sep.join(cell(n, "text") for n in names))
        lines.append(sep.join(cell(u, "text") for u in units))
        want_names = [n + " " + u for n, u in zip(names, units)]
    elif header == "two-line name":
        lines.append(sep.join('"%s%s%s"' % (n, end, u) for n, u in zip(names, units)))
        want_names = [n + " " + u for n, u in zip(names, units)]
    for row in rows:
        cells = []
        for v in row:
            if v is None:
                cells.append(gap_cell())
            else:
                cells.append(pad(cell(gen_number(v, decimal, group, rng), "num")))
        lines.append(sep.join(cells) + (sep if trailing else ""))
    text = end.join(lines) + end
    if bom == "utf-16-le":
        data = b"\xff\xfe" + text.encode("utf-16-le")
    elif bom == "utf-16-be":
        data = b"\xfe\xff" + text.encode("utf-16-be")
    elif cp1252:
        data = text.replace("\u202f", "\u00a0").encode("cp1252")
    else:
        data = (b"\xef\xbb\xbf" if bom == "utf-8" else b"") + text.encode("utf-8")
    if want_names is None and preamble == 0:
        want_names = ["column %d" % (k + 1) for k in range(ncols)]
    return data, rows, want_names


def vn_text(t):
    return '"' + t.replace("\\", "\\\\").replace('"', '\\"') + '"'


def vn_number(v):
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return "nan"
    if math.isinf(v):
        return "(1 / 0)" if v > 0 else "(-1 / 0)"
    return repr(v)


# Rows of files that once read wrong: the text, and what must come of it:
# the names and values read (x first, then each curve), or the reason of
# the refusal.
ISSUE_ROWS = [
    ("1, 2;3\n2, 3;4\n", "line 1 reads as numbers only with blanks, commas and semicolons mixed, not one way for "
     "every line; read so, values would be wrong."),
    ("x;y\n1.5;17 005 042.89\n2.5;-3 000.5\n", (["x", "y"], [[1.5, 17005042.89], [2.5, -3000.5]])),
    ("x;y\n1;2; \n3;4; \n", (["x", "y"], [[1, 2], [3, 4]])),
    ("x;y;z\n1;n/a;3\n2;5;6\n", (["x", "y", "z"], [[1, None, 3], [2, 5, 6]])),
    ("x;y;z\n1;-;3\n2;5;6\n", (["x", "y", "z"], [[1, None, 3], [2, 5, 6]])),
    ("x;y;z\n1;#N/A;3\n2;5;6\n", (["x", "y", "z"], [[1, None, 3], [2, 5, 6]])),
    ('x;y;z\n1;"";3\n2;5;6\n', (["x", "y", "z"], [[1, None, 3], [2, 5, 6]])),
    ("x\ty\tz\n1\t \t3\n2\t5\t6\n", (["x", "y", "z"], [[1, None, 3], [2, 5, 6]])),
    ("1,5\n2,25\n-0,5E-3\n", "every line of numbers reads as one number with decimal commas: a file of one column, "
     "no value of y beside x."),
    ("1,2960E+305\n2,5\n", "every line of numbers reads as one number with decimal commas: a file of one column, "
     "no value of y beside x."),
    ("x\ty\n1.5\t-665 481.41\n2.5\t3.5\n", (["x", "y"], [[1.5, -665481.41], [2.5, 3.5]])),
    ("x;y\n1'234.5;2\n3;4\n", (["x", "y"], [[1234.5, 2], [3, 4]])),
    ("x;y\n1\u00a0234,5;2\n3;4\n", (["x", "y"], [[1234.5, 2], [3, 4]])),
    ("x\ty\n1,5\t2,5\n\t3,5\n", (["x", "y"], [[1.5, 2.5], [None, 3.5]])),
    ("x;y;z\n1.5;   ;4.5\n2;3;4\n", (["x", "y", "z"], [[1.5, None, 4.5], [2, 3, 4]])),
    ("x,y,z\n1, , 2\n3,4,5\n", (["x", "y", "z"], [[1, None, 2], [3, 4, 5]])),
    # A stray point among decimal commas reads only with the separators
    # mixed: the file is refused, as the guide says.
    ("x;y\n1,5;2,5\n2.5;3,5\n", "line 2 reads as numbers with semicolons between them and decimal commas, line 3 "
     "only with blanks, commas and semicolons mixed; read either way, values would be wrong."),
    # Two columns of whole numbers with commas between them, a header split
    # at the same comma or none, every line end; a gap in x.
    ("x,y\n0,1\n1,2\n", (["x", "y"], [[0, 1], [1, 2]])),
    ("x,y\r\n0,1\r\n1,2\r\n", (["x", "y"], [[0, 1], [1, 2]])),
    ("x,y\r0,1\r1,2\r", (["x", "y"], [[0, 1], [1, 2]])),
    ("0,1\n1,2\n", (["column 1", "column 2"], [[0, 1], [1, 2]])),
    ("100,200\n", (["column 1", "column 2"], [[100, 200]])),
    ("x,y\n1,2\n,3\n3,4\n", (["x", "y"], [[1, 2], [None, 3], [3, 4]])),
    # Names at runs of two or more blanks.
    ("Zeit in s  Temp in C  Druck\n1 2 3\n", (["Zeit in s", "Temp in C", "Druck"], [[1, 2, 3]])),
    # A line of only x among lines of two: a gap in y.
    ("1,5;2,5\n3,5\n4,5;5,5\n", (["column 1", "column 2"], [[1.5, 2.5], [3.5, None], [4.5, 5.5]])),
    # A decimal comma with no digits after it; numbers beyond the largest;
    # hexadecimal numbers, as the text import reads them.
    ("x;y\n1,5;2,5\n5,;3,5\n", (["x", "y"], [[1.5, 2.5], [5, 3.5]])),
    ("x y\n1 1e400\n2 -1e400\n", (["x", "y"], [[1, float("inf")], [2, float("-inf")]])),
    ("x y\n0x10 1\n0x20 2\n", (["x", "y"], [[16, 1], [32, 2]])),
    # A line of more cells than the others: gaps, not a curve of its own.
    ("1 2,5\n2 1 013,25\n3 4,5\n", (["column 1", "column 2"], [[1, 2.5], [None, None], [3, 4.5]])),
    ("x,y\n1,2\n1,000,3\n4,5\n", (["x", "y"], [[1, 2], [None, None], [4, 5]])),
    # A zero byte and the end-of-file mark with rows after them.
    ("x;y\n1;2\n2;3\n\0\n3;4\n4;5\n", (["x", "y"], [[1, 2], [2, 3]])),
    ("x;y\n1;2\n2;3\n\x1a\n3;4\n4;5\n", (["x", "y"], [[1, 2], [2, 3]])),
    # Units, percentages, times and dates in a column are named.
    ("t;U\n1;5 V\n2;6 V\n", "column 2 holds text on every line with numbers (the first: line 2, \"5 V\"); a data "
     "file holds only numbers in its columns, x first, then one or more of y."),
    ("t;p\n1;50%\n2;60%\n", "column 2 holds text on every line with numbers (the first: line 2, \"50%\"); a data "
     "file holds only numbers in its columns, x first, then one or more of y."),
    ("t;y\n12:00:01;5\n12:00:02;6\n", "column 1 holds text on every line with numbers (the first: line 2, "
     "\"12:00:01\"); a data file holds only numbers in its columns, x first, then one or more of y."),
    ("date,y\n2024-01-01,5\n2024-01-02,6\n", "column 1 holds text on every line with numbers (the first: line 2, "
     "\"2024-01-01\"); a data file holds only numbers in its columns, x first, then one or more of y."),
    # A line that cannot be a column's name above comma pairs of whole
    # numbers: read as without it.
    ] + [(pre + "\n269,4910\n1613,1093\n3400,117\n",
          (["column 1", "column 2"], [[269, 4910], [1613, 1093], [3400, 117]]))
         for pre in ["# logger KV-43", "Title: test bench 649", "[Header]", "Instrument: DAQ-594 serial 594594",
                     "Channels\t428\tactive", "Sample rate = 100 Hz", "Rate=100", "=== DATA ===",
             "*** logger ***", "2024-05-01 12:00:00", "\"Generated by logger, version 2,5\""]] + [
    # One name over one column of decimal commas, words around a number
    # or a date among them: refused, and how else the lines read is said.
    ] + [(name + "\n1,5\n2,5\n3,5\n4,25\n", "line 1 names one column (\"" + name + "\"), and every line below it reads "
          "as one number with decimal commas: a file of one column, no value of y beside x. A first line \"sep=,\" "
          "reads the lines as two columns of whole numbers.")
         for name in ["Wert", "Channel 1 [V]", "Temp 1 [\u00b0C]", "Druck 2 bar", "Load 5 kN", "Sensor 12 Werte",
                      "Voltage at 10 kHz", "Channels 428 active", "Created 01.02.2024 12:30",
                      "Messung vom 12.03.2024"]] + [
    # Lines of only x among decimal commas, however many, at every
    # separator.
    ] + [(sep.join(["1,5", "3,25"]) + "\n" + sep.join(["2,5", "6,25"]) + "\n" + sep.join(["3,5", "9,25"]) +
          "\n4,5\n" + sep.join(["5,5", "15,25"]) + "\n6,5\n" + sep.join(["7,5", "21,25"]) + "\n",
          (["column 1", "column 2"], [[1.5, 3.25], [2.5, 6.25], [3.5, 9.25], [4.5, None], [5.5, 15.25], [6.5, None],
                                      [7.5, 21.25]]))
         for sep in [";", "\t", " "]] + [
    ("1,5;2,5\n3,5\n4,5\n5,5;6,5\n", (["column 1", "column 2"], [[1.5, 2.5], [3.5, None], [4.5, None], [5.5, 6.5]])),
    # A last line without its line end votes as every line does.
    ("1;2\n3;4\n5,5;6,5", (["column 1", "column 2"], [[1, 2], [3, 4], [5.5, 6.5]])),
    ("823;722\n39,357;-91,459", (["column 1", "column 2"], [[823, 722], [39.357, -91.459]])),
    # Whole-number pairs at commas with lines of only x, names at the same
    # commas or none.
    ("Torque,Kraft\n4725,4616\n141,2338\n670\n2901,385\n3543,4940\n4815\n1992,3233\n",
     (["Torque", "Kraft"], [[4725, 4616], [141, 2338], [670, None], [2901, 385], [3543, 4940], [4815, None],
                            [1992, 3233]])),
    ("4725,4616\n141,2338\n670\n2901,385\n3543,4940\n4815\n1992,3233\n",
     (["column 1", "column 2"], [[4725, 4616], [141, 2338], [670, None], [2901, 385], [3543, 4940], [4815, None],
                                 [1992, 3233]])),
    # A mark is never both separator and decimal mark: one column.
    ("33.809,458\n+120.188.940,53\n-2.065,6\n819.281,67\n", "every line of numbers reads as one number with decimal "
     "commas and points between thousands: a file of one column, no value of y beside x."),
    # A line of text right below the names is a row; a quote in a quoted
    # name is written twice.
    ("x;y\nlogger restart\n1;2\n3;4\n", (["x", "y"], [[None, None], [1, 2], [3, 4]])),
    ('"x","Druck ""abs"""\n1,2\n3,4\n', (["x", 'Druck "abs"'], [[1, 2], [3, 4]])),
    # A cut last line of only x in decimal commas, every separator, with a
    # header or none, with a line end or none.
    ] + [(head + "1,5" + sep + "2,5" + end + "3,5" + sep + "4,5" + end + "75,25" + last,
          (["x", "y"] if head else ["column 1", "column 2"], [[1.5, 2.5], [3.5, 4.5], [75.25, None]]))
         for sep in [";", "\t", " "] for end in ["\n", "\r\n"] for last in ["", end]
         for head in ["", "x" + sep + "y" + end]] + [
    ("t;a;b\n" + "".join("%d,5;%d,25;-1,75\n" % (k, k % 9) for k in range(3000)) + "3,00",
     (["t", "a", "b"], [[k + 0.5, k % 9 + 0.25, -1.75] for k in range(3000)] + [[3, None, None]])),
    # A first line whose x is a number is data; text in x below the names
    # keeps them.
    ("1;ERR;5\n2;3;6\n3;4;7\n", (["column 1", "column 2", "column 3"], [[1, None, 5], [2, 3, 6], [3, 4, 7]])),
    ("0.5,#DIV/0!\n1.5,3\n2.5,4\n", (["column 1", "column 2"], [[0.5, None], [1.5, 3], [2.5, 4]])),
    ("x;y;z\n#DIV/0!;1;2\n2;3;4\n", (["x", "y", "z"], [[None, 1, 2], [2, 3, 4]])),
    ("x,y\n#DIV/0!,1\n2,3\n", (["x", "y"], [[None, 1], [2, 3]])),
    # ... with more cells than the lines below it too: a row, not names
    # nor a preamble dropped without a word.
    ] + [(head + "1" + sep + "0" + sep + "A\n1" + sep + "2\n2" + sep + "3\n3" + sep + "4\n",
          (["x", "y"] if head else ["column 1", "column 2"], [[1, 0], [1, 2], [2, 3], [3, 4]]))
         for sep in [" ", ";", ",", "\t"] for head in ["", "x" + sep + "y\n"]] + [
    ("1 0 0 1 A\n1 0 2 E\n0.5 1 3 V\n0.5 0.4 1\n0.3 0.2 1 0\n",
     (["column 1", "column 2", "column 3", "column 4"],
      [[1, 0, 0, 1], [1, 0, 2, None], [0.5, 1, 3, None], [0.5, 0.4, 1, None], [0.3, 0.2, 1, 0]])),
    # The order of the lines decides nothing: both two columns of whole
    # numbers, as either reading reads every line.
    ("1,5\n2\n3\n4,5\n", (["column 1", "column 2"], [[1, 5], [2, None], [3, None], [4, 5]])),
    ("2\n3\n1,5\n4,5\n", (["column 1", "column 2"], [[2, None], [3, None], [1, 5], [4, 5]])),
    # One column, each line ending in the separator: the true reason.
    ("Wert;\n1,5;\n2,5;\n", "no line holds two numbers, a value of x and one of y."),
    ("8,82E-103;\n0,25;\n", "no line holds two numbers, a value of x and one of y."),
    # Zero bytes alone.
    ("\0" * 4096, "the file holds 4096 bytes, every one a zero byte: no text."),
    # Two readings into columns that read as many lines: names at one
    # reading's separator decide; then the numbers as writers write them:
    # a comma right after a number grouped by blanks is a decimal comma, no
    # leading zero before other digits ("000,2"), a group of three digits
    # before the decimal mark is a group of thousands.
    ("t T\n0,5 293,15\n1,5 293,25\n2,5 294,05\n3,5 294,85\n",
     (["t", "T"], [[0.5, 293.15], [1.5, 293.25], [2.5, 294.05], [3.5, 294.85]])),
    ("0,5 293,15\n1,5 293,25\n2,5 294,05\n3,5 294,85\n",
     (["column 1", "column 2"], [[0.5, 293.15], [1.5, 293.25], [2.5, 294.05], [3.5, 294.85]])),
    ("1 293,15\n2 293,25\n3 294,05\n", (["column 1", "column 2"], [[1, 293.15], [2, 293.25], [3, 294.05]])),
    ("1 293.15\n2 293.25\n3 294.05\n", (["column 1", "column 2"], [[1, 293.15], [2, 293.25], [3, 294.05]])),
    # A whole number under 1,000 among them is a line of only x, as before.
    ("1 293.15\n2 293.25\n3 294.05\n4\n",
     (["column 1", "column 2"], [[1, 293.15], [2, 293.25], [3, 294.05], [4, None]])),
    ("1 293,15\n2 293,25\n3\n4 294,05\n",
     (["column 1", "column 2"], [[1, 293.15], [2, 293.25], [3, None], [4, 294.05]])),
    ("x,y\n1 000,2 000\n3 000,4 000\n", (["x", "y"], [[1000, 2000], [3000, 4000]])),
    ("1 000,2 000\n3 000,4 000\n", (["column 1", "column 2"], [[1000, 2000], [3000, 4000]])),
    ("7.1\n0.10\n1,262.282\n104.5\n3,011.00\n", "every line of numbers reads as one number with decimal points and "
     "commas between thousands: a file of one column, no value of y beside x."),
    ] + [(pre + text, reason)
         for text, reason in [
             ("1 234,5\n52,25\n3 456 789,25\n4 567,5\n", "every line of numbers reads as one number with decimal commas and blanks between thousands: a file of one column, no value of y beside x."),
             ("10\u00a0938,59\n4\u00a0740\u00a0672,14\n-638\u00a0845\u00a0330,34\n", "every line of numbers reads as one number with decimal commas and blanks between thousands: a file of one column, no value of y beside x."),
             ("5'890'387,559\n-110'333'881,028\n", "every line of numbers reads as one number with decimal commas and blanks between thousands: a file of one column, no value of y beside x.".replace("blanks", "apostrophes")),
             # Read at blanks, as many lines read too (none of more cells).
             ("1 234,5\nNaN\n52,25\n22 604\n4 567,5\n", "every line of numbers reads as one number with decimal commas and blanks between thousands: a file of one column, no value of y beside x. Read with blanks between them and decimal commas, the lines are two columns of numbers.")]
         for pre in ["", "# logger KV-43\n"]] + [
    ('"Weg"\n"[Hz]"\n1,5\n2,5\n3,5\n', 'line 1 names one column ("Weg [Hz]"), and every line below it reads as one '
     'number with decimal commas: a file of one column, no value of y beside x. A first line "sep=," reads the lines '
     'as two columns of whole numbers.'),
    ("Weg\n[Hz]\n1,5\n2,5\n3,5\n", 'line 1 names one column ("Weg [Hz]"), and every line below it reads as one '
     'number with decimal commas: a file of one column, no value of y beside x. A first line "sep=," reads the lines '
     'as two columns of whole numbers.'),
    # A line of units joins the names above it, whatever cells it leaves
    # empty.
    ("Zeit;Druck\n[s];\n1;2\n3;4\n", (["Zeit [s]", "Druck"], [[1, 2], [3, 4]])),
    ("a;b;c\n[s];;\n1;2;3\n3;4;5\n", (["a [s]", "b", "c"], [[1, 2, 3], [3, 4, 5]])),
    ("Zeit,Druck\n(s),\n1.5,2\n", (["Zeit (s)", "Druck"], [[1.5, 2]])),
    ("Zeit;Druck\n(s)\n1;2\n3;4\n", (["Zeit (s)", "Druck"], [[1, 2], [3, 4]])),
    # ... at commas too, and with blank lines between names and units; a
    # line of text below the units is a row of gaps.
    ("Zeit,Druck\n[s],\n1,2\n3,4\n", (["Zeit [s]", "Druck"], [[1, 2], [3, 4]])),
    ("Zeit;Druck\n\n[s];[bar]\n1;2\n", (["Zeit [s]", "Druck [bar]"], [[1, 2]])),
    ("Zeit;Druck\n[s];[bar]\nlogger restart\n1;2\n3;4\n",
     (["Zeit [s]", "Druck [bar]"], [[None, None], [1, 2], [3, 4]])),
    # Commas between whole numbers grouped by blanks separate as readily as
    # they mark decimals: the order decides, for commas.
    ("1 500,2 500\n3 500,4 500\n", (["column 1", "column 2"], [[1500, 2500], [3500, 4500]])),
    ("12 345,67 890\n23 456,78 901\n", (["column 1", "column 2"], [[12345, 67890], [23456, 78901]])),
    ("1 500,2 500\n3 500,4 500\n5 200,950\n",
     (["column 1", "column 2"], [[1500, 2500], [3500, 4500], [5200, 950]])),
    # Three cells, the middle one of three digits: not one number grouped
    # twice.
    ("i T p\n1 293 101.3\n2 294 101.2\n", (["i", "T", "p"], [[1, 293, 101.3], [2, 294, 101.2]])),
    ("1,293,101.3\n2,294,101.2\n", (["column 1", "column 2", "column 3"], [[1, 293, 101.3], [2, 294, 101.2]])),
    ("1 293 101,5\n2 294 101,25\n",
     (["column 1", "column 2", "column 3"], [[1, 293, 101.5], [2, 294, 101.25]])),
    # The marks of a line of text open no reading.
    ("1.000 2.500\n2.000 3.125\nnote = 7, 8\n", (["column 1", "column 2"], [[1, 2.5], [2, 3.125], [None, None]])),
]


def check_script(f, calls):
    f.write('equal = 0; refused = 0; other = 0; nan = 0 / 0;\n')
    f.write('def Same(got, want) {\n'
            '  if (CountOf(got[; 1]) != CountOf(want[; 1]) || CountOf(got[1; ]) != CountOf(want[1; ])) { return 0 }\n'
            '  g = isnan(got); w = isnan(want);\n'
            '  wrong = (g != w) + (g == 0) .* (w == 0) .* (got != want);\n'
            '  return (wrong[; 1] * 0 + 1)\' * wrong * (wrong[1; ]\' * 0 + 1) == 0\n'
            '}\n')


def write_corpus(d, seed, count):
    """The generated files and the shapes into d, each with its true values
    beside it (FILE.want.json, as tests/side_by_side/data_files.sh takes
    them): a file one build refused and another reads is checked by them."""
    import json
    os.makedirs(d, exist_ok=True)
    rng = random.Random(seed)
    combos = list(itertools.product(GEN_SEPARATORS, GEN_MARKS))
    written = 0

    def put(name, data, names, rows):
        nonlocal written
        with open(os.path.join(d, name), "wb") as g:
            g.write(data)
        if names is not None and len(rows[0]) > 1:
            with open(os.path.join(d, name + ".want.json"), "w", encoding="utf-8") as g:
                json.dump({"names": names, "rows": rows}, g)
        written += 1
    for n in range(count):
        sep, marks = combos[n % len(combos)]
        data, rows, names = gen_file(rng, rng.randrange(1, 7), sep, marks, rng.random() < 0.25, rng.choice(HEADERS),
                                     rng.choice([0, 0, 2]), rng.choice(["\n", "\r\n", "\r"]), "",
                                     rng.random() < 0.2, False)
        put("g%05d.csv" % n, data, names or ["column %d" % (k + 1) for k in range(len(rows[0]))], rows)
    for k, (what, data, want) in enumerate(shape_files(random.Random(seed))):
        put("shape%03d.csv" % k, data, None if want[0] == "refused" else want[0],
            None if want[0] == "refused" else want[1])
    print("%d files written to %s" % (written, d))


def main():
    if "--write" in sys.argv:
        args = sys.argv[1:]
        seed = int(args[args.index("--seed") + 1]) if "--seed" in args else 117
        count = int(args[args.index("--files") + 1]) if "--files" in args else 500
        write_corpus(args[args.index("--write") + 1], seed, count)
        return 0
    if len(sys.argv) < 3 or sys.argv[1].startswith("-"):
        sys.stderr.write(__doc__[__doc__.index("    data_dialects.py QUILLET"):__doc__.index("\nThe second")] + "\n")
        return 2
    quillet, startup = sys.argv[1], sys.argv[2]
    args = sys.argv[3:]
    full = "--all" in args
    seed = int(args[args.index("--seed") + 1]) if "--seed" in args else 117
    count = int(args[args.index("--files") + 1]) if "--files" in args else (6000 if full else 500)
    failed = fixed_table(quillet, startup, full)
    failed |= generated(quillet, startup, seed, count)
    failed |= whole_numbers(quillet, startup)
    failed |= issue_rows(quillet, startup)
    failed |= guide_rows(quillet, startup)
    failed |= shapes(quillet, startup, seed)
    prop = int(args[args.index("--property-files") + 1]) if "--property-files" in args else 60
    failed |= properties(quillet, startup, seed, prop)
    return 1 if failed else 0


def run_driver(quillet, driver, d, stdin=None):
    out = subprocess.run([quillet, driver], capture_output=True, text=True, encoding="latin-1", stdin=stdin)
    return out.returncode, out.stdout.replace(d + "/", ""), out.stderr


def generated(quillet, startup, seed, count):
    rng = random.Random(seed)
    with tempfile.TemporaryDirectory() as d:
        driver = os.path.join(d, "gen.vn")
        files = []
        combos = list(itertools.product(GEN_SEPARATORS, GEN_MARKS))
        for n in range(count):
            sep, marks = combos[n % len(combos)]
            ncols = 1 + (n // len(combos)) % 6 if n < 6 * len(combos) else rng.randrange(1, 7)
            quote_all = rng.random() < 0.25
            header = HEADERS[(n // 3) % len(HEADERS)] if rng.random() < 0.8 else rng.choice(HEADERS)
            preamble = rng.choice([0, 0, 0, 2, 5, 1000 if rng.random() < 0.1 else 1])
            end = rng.choice(["\n", "\r\n", "\r"])
            bom = rng.choice(["", "", "utf-8", "utf-16-le", "utf-16-be"])
            if marks[1] == "\u00a0-1252" and bom:
                bom = ""
            trailing = rng.random() < 0.2
            sep_line = sep != " " and rng.random() < 0.1
            data, rows, names = gen_file(rng, ncols, sep, marks, quote_all, header, preamble, end, bom, trailing,
                                         sep_line)
            name = os.path.join(d, "g%05d.csv" % n)
            with open(name, "wb") as g:
                g.write(data)
            what = "g%05d: %d column(s), separator %r, marks %r%s, header %s, preamble %d, end %r%s%s%s" % (
                n, ncols, sep, marks, ", every cell quoted" if quote_all else "", header, preamble, end,
                ", BOM " + bom if bom else "", ", trailing separators" if trailing else "",
                ", sep= line" if sep_line else "")
            files.append((name, what, rows, names))
        with open(driver, "w", encoding="utf-8") as f:
            f.write('load("%s");\n' % startup)
            check_script(f, None)
            f.write('def Gen(file, what, want, heads, named) {\n'
                    '  global equal; global refused; global other;\n'
                    '  why = ""; x = 0; ys = 0; names = ""; note = "";\n'
                    '  if (_ReadColumns(file, why, x, ys, names, note) == 0) {\n'
                    '    if (CountOf(want[1; ]) == 1) { equal = equal + 1; return 1 }\n'
                    '    refused = refused + 1; print what + ": refused: " + why; return 0\n'
                    '  }\n'
                    '  same = CountOf(want[1; ]) > 1 && Same([x, ys], want);\n'
                    # One column that reads as well into columns (numbers
                    # with blanks between thousands, at blanks): either
                    # reading reads every line, and the note names the other.
                    '  if (CountOf(want[1; ]) == 1) { equal = equal + 1; print "ambiguous: " + note + " (" + what + ")"; return 1 }\n'
                    '  if (same && named) { for (j in 1:CountOf(heads)) { if (names[j] != heads[j]) { same = 0 } } }\n'
                    '  if (same) { equal = equal + 1; return 1 }\n'
                    '  other = other + 1; print what + ": other numbers or names:"; print names; print [x, ys];\n'
                    '}\n')
            for name, what, rows, names in files:
                table = "; ".join(", ".join(vn_number(v) for v in row) for row in rows)
                heads = names or ["column %d" % (k + 1) for k in range(len(rows[0]))]
                f.write('Gen("%s", "%s", [%s], [%s], %d);\n' % (
                    name, what.replace("\\", "/").replace('"', "'"), table,
                    ", ".join(vn_text(h) for h in heads), 1 if names else 0))
            f.write('print "generated: " + WholeText(equal) + " read equal, " + WholeText(refused) + " refused, " + '
                    'WholeText(other) + " read as other numbers";\n')
        rc, out, err = run_driver(quillet, driver, d)
        sys.stdout.write(out)
        sys.stderr.write(err)
        wanted = "generated: %d read equal, 0 refused, 0 read as other numbers\n" % len(files)
        untold = [line for line in out.splitlines()
                  if line.startswith("ambiguous: ") and "every line reads as well as one number" not in line]
        if untold:
            sys.stderr.write("one column read as columns without saying so:\n" + "\n".join(untold) + "\n")
            return True
        if rc != 0 or not out.endswith(wanted):
            sys.stderr.write("wanted: " + wanted)
            return True
    return False


# One row read and held to what is wanted: the points, the column names,
# the reader's note (ANY_NOTE: not looked at) or, for a refused file, its
# reason. Counts into the globals equal and other.
ANY_NOTE = "*"
READ_ROW = ('def ReadRow(file, want, heads, said, reason) {\n'
            '  global equal; global other;\n'
            '  why = ""; x = 0; ys = 0; names = ""; note = "";\n'
            '  if (_ReadColumns(file, why, x, ys, names, note) == 0) {\n'
            '    if (reason != "" && why == file + ": nothing to plot: " + reason) { equal = equal + 1; return 1 }\n'
            '    other = other + 1; print file + ": refused: " + why; return 0\n'
            '  }\n'
            '  same = reason == "" && Same([x, ys], want) && CountOf(names) == CountOf(heads) && '
            '(said == "%s" || note == said);\n'
            '  if (same) { for (j in 1:CountOf(heads)) { if (names[j] != heads[j]) { same = 0 } } }\n'
            '  if (same) { equal = equal + 1; return 1 }\n'
            '  other = other + 1; print file + ": other numbers, names or note: " + note; print names; '
            'print [x, ys];\n'
            '}\n' % ANY_NOTE)


def issue_rows(quillet, startup):
    failed = False
    with tempfile.TemporaryDirectory() as d:
        driver = os.path.join(d, "rows.vn")
        with open(driver, "w", encoding="utf-8") as f:
            f.write('load("%s");\n' % startup)
            check_script(f, None)
            f.write(READ_ROW)
            for k, (text, want) in enumerate(ISSUE_ROWS):
                name = os.path.join(d, "row%02d.csv" % k)
                with open(name, "wb") as g:
                    g.write(text.encode("utf-8"))
                if isinstance(want, str):
                    f.write('ReadRow("%s", 0, "", "%s", %s);\n' % (name, ANY_NOTE, vn_text(want)))
                else:
                    heads, rows = want
                    table = "; ".join(", ".join(vn_number(v) for v in row) for row in rows)
                    f.write('ReadRow("%s", [%s], [%s], "%s", "");\n' % (
                        name, table, ", ".join(vn_text(h) for h in heads), ANY_NOTE))
            # A UTF-16 file with its byte-order mark.
            name = os.path.join(d, "utf16.csv")
            with open(name, "wb") as g:
                g.write(b"\xff\xfe" + "Zeit;T \u00b0C\n1,5;2\n3;4\n".encode("utf-16-le"))
            f.write('ReadRow("%s", [1.5, 2; 3, 4], ["Zeit", "T \u00b0C"], "%s", "");\n' % (name, ANY_NOTE))
            # A UTF-8 file with one byte of Windows-1252 on one line: the
            # other lines read as UTF-8, that one as Windows-1252.
            name = os.path.join(d, "stray.csv")
            with open(name, "wb") as g:
                g.write("Temp [\u00b0C];L\u00e4nge\n1;2\n# ".encode("utf-8") + b"\xd6l\n3;4\n")
            f.write('ReadRow("%s", [1, 2; nan, nan; 3, 4], ["Temp [\u00b0C]", "L\u00e4nge"], %s, "");\n' % (
                name, vn_text("1 line below the header holds text where numbers belong, plotted as gaps (the first: "
                              "line 3, \"# \u00d6l\").")))
            f.write('print "rows: " + WholeText(equal) + " read as wanted, " + WholeText(other) + " not";\n')
        rc, out, err = run_driver(quillet, driver, d)
        sys.stdout.write(out)
        sys.stderr.write(err)
        wanted = "rows: %d read as wanted, 0 not\n" % (len(ISSUE_ROWS) + 2)
        if rc != 0 or not out.endswith(wanted):
            sys.stderr.write("wanted: " + wanted)
            failed = True
        # A file whose size promises far more than its text: it ends at a
        # zero byte (a sparse file), once within the sample and once past
        # it. It reads as its rows, not as "out of memory".
        sparse = os.path.join(d, "sparse.vn")
        cases = []
        for k, rows in enumerate((2, 5000)):
            name = os.path.join(d, "sparse%d.csv" % k)
            with open(name, "w") as g:
                g.write("x;y\n" + "".join("%d;%d\n" % (i, i) for i in range(rows)))
            try:
                os.truncate(name, 64 << 30)
            except OSError:
                continue
            cases.append((name, rows))
        with open(sparse, "w") as f:
            f.write('load("%s");\n' % startup)
            for name, rows in cases:
                f.write('why = ""; x = 0; ys = 0; names = ""; note = "";\n'
                        'if (_ReadColumns("%s", why, x, ys, names, note)) { print WholeText(CountOf(x)) } else { print why }\n'
                        % name)
        out = subprocess.run([quillet, sparse], capture_output=True, text=True)
        if out.returncode != 0 or out.stdout != "".join("%d\n" % rows for _, rows in cases):
            sys.stderr.write("a sparse file: %s%s" % (out.stdout, out.stderr[-3000:]))
            failed = True
        # SIGTERM while the reader waits on a FIFO's writer ends quillet at
        # once by that signal, rather than when the writer next writes.
        fifo = os.path.join(d, "slow.csv")
        os.mkfifo(fifo)
        stop = threading.Event()

        def writer():
            with open(fifo, "w") as w:
                w.write("x;y\n1;2\n")
                w.flush()
                stop.wait(60)
        t = threading.Thread(target=writer)
        t.start()
        waiting = os.path.join(d, "waiting.vn")
        with open(waiting, "w") as f:
            f.write('load("%s");\nwhy = "";\nd = _PlotColumns("%s", why);\nprint "read on";\n' % (startup, fifo))
        p = subprocess.Popen([quillet, waiting], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        time.sleep(3)
        started = time.monotonic()
        p.send_signal(signal.SIGTERM)
        try:
            out, err = p.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
            out, err = p.communicate()
        took = time.monotonic() - started
        stop.set()
        t.join()
        if p.returncode != -signal.SIGTERM or took > 15 or "read on" in out:
            sys.stderr.write("SIGTERM while a FIFO's writer waits: status %s after %.1f s: %s%s"
                             % (p.returncode, took, out, err[-2000:]))
            failed = True
        # A pipe is read once, and plotted.
        pipe = os.path.join(d, "pipe.vn")
        with open(pipe, "w") as f:
            f.write('load("%s");\nwhy = "";\nd = _PlotColumns("/dev/stdin", why);\n'
                    'if (d == 0) { print why } else { print "plotted" }\n'
                    'x = 0; ys = 0; names = ""; note = "";\n' % startup)
        text = "x;y\n" + "".join("%d;%d,5\n" % (k, k) for k in range(5000))
        out = subprocess.run([quillet, pipe], input=text, capture_output=True, text=True)
        if out.returncode != 0 or out.stdout != "plotted\n":
            sys.stderr.write("a pipe: %s%s" % (out.stdout, out.stderr))
            failed = True
    return failed


TWO_COLUMNS_SAID = ("read as two columns of whole numbers with commas between them; every line reads as well as one "
                    "number with decimal commas, a file of one column.")

# Tables of whole numbers: what each column counts, and its values.
WHOLE_KINDS = {
    "counts": lambda k, j: (k * 7 + j * 3) % 50,
    "indices": lambda k, j: k + 1 if j == 0 else (k + 1) * (j + 1),
    "time stamps": lambda k, j: 1700000000 + 60 * k if j == 0 else 1000 + k * j,
    "signed": lambda k, j: (k - 4) * (j * 13 + 1),
}


def whole_files(d):
    """Tables of whole numbers in every separator, header, gaps and line
    end; each: (name, what, rows, names)."""
    files = []
    n = 0
    for kind, sep, header, gaps, end, ncols in itertools.product(
            WHOLE_KINDS, GEN_SEPARATORS, [False, True], [False, True], ["\n", "\r\n", "\r"], [2, 3]):
        value = WHOLE_KINDS[kind]
        rows = []
        for k in range(8):
            row = [float(value(k, j)) for j in range(ncols)]
            # Gaps in x and in y, never a whole row of them.
            if gaps and k in (2, 5):
                row[(k // 2 + ncols) % ncols] = None
            rows.append(row)
        gap = "-" if sep == " " else ""
        lines = []
        names = ["Anzahl", "Index", "Wert"][:ncols] if header else ["column %d" % (j + 1) for j in range(ncols)]
        if header:
            lines.append(sep.join(names))
        for row in rows:
            lines.append(sep.join(gap if v is None else "%d" % v for v in row))
        # Two columns of whole numbers with commas between them and no
        # header, every line of which reads as well as one number with a
        # decimal comma: read as two columns, and said.
        said = ""
        if sep == "," and not header and all(re.fullmatch(r"-?\d+,\d*|,\d+", t) for t in lines):
            said = TWO_COLUMNS_SAID
        name = os.path.join(d, "w%04d.dat" % n)
        with open(name, "wb") as g:
            g.write((end.join(lines) + end).encode("ascii"))
        what = "w%04d: whole numbers (%s), %d columns, separator %r%s%s, end %r" % (
            n, kind, ncols, sep, ", header" if header else "", ", gaps" if gaps else "", end)
        files.append((name, what, rows, names, said))
        n += 1
    return files


def whole_numbers(quillet, startup):
    with tempfile.TemporaryDirectory() as d:
        files = whole_files(d)
        driver = os.path.join(d, "whole.vn")
        with open(driver, "w", encoding="utf-8") as f:
            f.write('load("%s");\n' % startup)
            check_script(f, None)
            f.write('def Whole(file, what, want, heads, said) {\n'
                    '  global equal; global other;\n'
                    '  why = ""; x = 0; ys = 0; names = ""; note = "";\n'
                    '  if (_ReadColumns(file, why, x, ys, names, note) == 0) {\n'
                    '    other = other + 1; print what + ": refused: " + why; return 0\n'
                    '  }\n'
                    '  same = Same([x, ys], want) && CountOf(names) == CountOf(heads) && note == said;\n'
                    '  if (same) { for (j in 1:CountOf(heads)) { if (names[j] != heads[j]) { same = 0 } } }\n'
                    '  if (same) { equal = equal + 1; return 1 }\n'
                    '  other = other + 1; print what + ": other numbers, names or a note: " + note; print names; '
                    'print [x, ys];\n'
                    '}\n')
            for name, what, rows, names, said in files:
                table = "; ".join(", ".join(vn_number(v) for v in row) for row in rows)
                f.write('Whole("%s", "%s", [%s], [%s], %s);\n' % (
                    name, what.replace("\\", "/").replace('"', "'"), table, ", ".join(vn_text(h) for h in names),
                    vn_text(said)))
            f.write('print "whole numbers: " + WholeText(equal) + " read as written, " + WholeText(other) + " not";\n')
        rc, out, err = run_driver(quillet, driver, d)
        sys.stdout.write(out)
        sys.stderr.write(err)
        wanted = "whole numbers: %d read as written, 0 not\n" % len(files)
        if rc != 0 or not out.endswith(wanted):
            sys.stderr.write("wanted: " + wanted)
            return True
    return False


GUIDE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "docs", "user", "desktop.md")


def guide_table():
    """The guide's table of data files: (file text, what it reads as), the
    latter ("refused", reason) or (names, rows, note)."""
    rows = []
    with open(GUIDE, encoding="utf-8") as g:
        inside = False
        for line in g:
            if line.startswith("| the file, line by line | reads as |"):
                inside = True
                continue
            if not inside or line.startswith("|---"):
                continue
            if not line.startswith("| `"):
                if rows:
                    break
                continue
            first, _, second = line.strip()[2:-2].partition(" | ")
            lines = [t.replace("<TAB>", "\t").replace("<NUL>", "\0") for t in re.findall(r"`([^`]*)`", first)]
            text = "\n".join(lines) + "\n"
            if second.startswith("refused: "):
                rows.append((text, ("refused", second[len('refused: "'):-1])))
                continue
            heads, _, rest = second.partition(": (")
            rest = "(" + rest
            note = ""
            if '; note: "' in rest:
                rest, _, note = rest.partition('; note: "')
                note = note[:-1]
            names = re.findall(r'"([^"]*)"', heads)
            points = [[None if c == "gap" else float(c) for c in p.split(", ")]
                      for p in re.findall(r"\(([^)]*)\)", rest)]
            rows.append((text, (names, points, note)))
    return rows


def guide_rows(quillet, startup):
    rows = guide_table()
    if len(rows) < 43:
        sys.stderr.write("the guide's table of data files has %d rows, not the 43 or more it had\n" % len(rows))
        return True
    with tempfile.TemporaryDirectory() as d:
        driver = os.path.join(d, "guide.vn")
        count = 0
        with open(driver, "w", encoding="utf-8") as f:
            f.write('load("%s");\n' % startup)
            check_script(f, None)
            f.write(READ_ROW)
            for k, (text, want) in enumerate(rows):
                for e, end in enumerate(["\n", "\r\n", "\r"]):
                    name = os.path.join(d, "guide%02d-%d.csv" % (k, e))
                    with open(name, "wb") as g:
                        g.write(text.replace("\n", end).encode("utf-8"))
                    count += 1
                    if want[0] == "refused":
                        f.write('ReadRow("%s", 0, "", "", %s);\n' % (name, vn_text(want[1])))
                        continue
                    names, points, note = want
                    table = "; ".join(", ".join(vn_number(v) for v in row) for row in points)
                    f.write('ReadRow("%s", [%s], [%s], %s, "");\n' % (
                        name, table, ", ".join(vn_text(h) for h in names), vn_text(note)))
            f.write('print "guide: " + WholeText(equal) + " read as the guide says, " + WholeText(other) + " not";\n')
        rc, out, err = run_driver(quillet, driver, d)
        sys.stdout.write(out)
        sys.stderr.write(err)
        wanted = "guide: %d read as the guide says, 0 not\n" % count
        if rc != 0 or not out.endswith(wanted):
            sys.stderr.write("wanted: " + wanted)
            return True
    return False


# The shapes of files that once lost rows or names, written in every
# separator with their true values (what each must read as).
SHAPE_NAMES = ["x", "Zeit", "Druck", "Kraft", "Weg", "Strom", "Wert 2"]
SHAPE_TEXTS = ["#DIV/0!", "ERR", "#ZAHL!", "#WERT!"]
STOP_SAID = ("reading stopped at line %d, which holds a zero byte, the end of a text; the lines after it are not "
             "read.")
TEXT_SAID = ("1 line below the header holds text where numbers belong, plotted as gaps (the first: line %d, "
             "\"%s\").")


def shape_files(rng):
    """Each: (what, bytes, want), want ("refused", reason) or (names, rows,
    note)."""
    files = []
    for n, (sep, shape, end) in enumerate(itertools.product(
            GEN_SEPARATORS, ["one column", "cut last line", "text in first row", "zero byte", "empty last",
                             "line of only x", "line of only x, no header", "cut last line, no header",
                             "cut last line and its end, no header"],
            ["\n", "\r\n", "\r"])):
        decimal = "." if sep == "," or n % 2 else ","
        # Whole numbers (which commas between them read as two columns) or
        # quarters.
        whole = n % 4 < 2 or (shape.endswith("no header") and sep == ",")
        ncols = 2 + n % 3
        names = rng.sample([h for h in SHAPE_NAMES if " " not in h or sep != " "], ncols)
        rows = []
        for k in range(rng.randrange(4, 9)):
            # x too in quarters where y are: a cut last line of only x is
            # then a decimal in the file's own mark ("75,25").
            rows.append([float(k + 1) + (0 if whole else 0.25)] + [float(rng.randrange(-400, 400)) / (1 if whole else 4)
                                          for _ in range(ncols - 1)])
        headed = not shape.endswith("no header")
        if not headed and sep == " ":
            # Not every line a number with blanks between thousands ("1 250"),
            # which would read as well and be said.
            rows[0][1] = -abs(rows[0][1]) - 1
        if not headed and sep == ",":
            # Whole numbers of y not below zero: every line of two columns
            # reads as well as one number with a decimal comma ("2,186").
            rows = [[r[0]] + [abs(v) for v in r[1:]] for r in rows]

        def line(row):
            return sep.join(number(v, decimal, "") for v in row)
        what = "%s, separator %r, decimal %r, end %r" % (shape, sep, decimal, end)
        if shape == "one column":
            # One name over one column of decimal commas: refused.
            what = "one column of decimal commas under one name, end %r" % end
            name = rng.choice(SHAPE_NAMES)
            values = ["%d,%d" % (rng.randrange(0, 100), rng.randrange(1, 10)) for _ in range(len(rows))]
            text = end.join([name] + values) + end
            files.append((what, text.encode("utf-8"), (
                "refused", 'line 1 names one column ("%s"), and every line below it reads as one number with decimal '
                'commas: a file of one column, no value of y beside x. A first line "sep=," reads the lines as two '
                'columns of whole numbers.' % name)))
            continue
        if not headed:
            names = ["column %d" % (j + 1) for j in range(ncols)]
        lines = [sep.join(names)] if headed else []
        want = [list(r) for r in rows]
        note = ""
        extra = 0
        if shape.startswith("cut last line"):
            # A logger's last line cut after x, with or without its line end.
            lines += [line(r) for r in rows[:-1]]
            lines.append(number(rows[-1][0], decimal, ""))
            want[-1] = [rows[-1][0]] + [None] * (ncols - 1)
            ended = n % 2 if headed else shape.endswith("its end, no header")
            text = end.join(lines) + (end if ended else "")
        elif shape.startswith("line of only x"):
            # One line of the data holds x alone: a gap in y.
            at = 1 + n % (len(rows) - 2)
            lines += [line(r) for r in rows]
            lines[-len(rows) + at] = number(rows[at][0], decimal, "")
            want[at] = [rows[at][0]] + [None] * (ncols - 1)
            text = end.join(lines) + end
        elif shape == "text in first row":
            cells = [number(v, decimal, "") for v in rows[0]]
            k = 1 + n % (ncols - 1)
            cells[k] = rng.choice(SHAPE_TEXTS)
            lines.append(sep.join(cells))
            lines += [line(r) for r in rows[1:]]
            want[0][k] = None
            note = TEXT_SAID % (2, sep.join(cells))
            text = end.join(lines) + end
        elif shape == "zero byte":
            # A zero byte within a row of the data, after its x (before or
            # after the separator): the rows before it read, nothing of its
            # line nor the rest of the file.
            at = 1 + n % (len(rows) - 2)
            lines += [line(r) for r in rows[:at]]
            x = number(rows[at][0], decimal, "")
            rest = sep.join(number(v, decimal, "") for v in rows[at][1:])
            lines.append(x + ("\0" + sep if n % 2 else sep + "\0") + rest)
            lines += [line(r) for r in rows[at + 1:]]
            want = want[:at]
            note = STOP_SAID % (at + 2)
            text = end.join(lines) + end
        else:
            # Always-empty last columns, named in the header.
            # With blanks between the cells, one: a blank after every line.
            extra = 1 if sep == " " else 1 + n % 2
            lines[0] += sep + sep.join(["Bemerkung", "comment"][:extra])
            lines += [line(r) + sep * extra for r in rows]
            text = end.join(lines) + end
        if whole and sep == "," and shape != "text in first row":
            what += ", whole numbers"
        if not headed and all(re.fullmatch(r"-?\d+(,\d+)?", t) for t in lines):
            # Two columns of whole numbers with commas between them and no
            # header, every line of which reads as well as one number with
            # decimal commas: read as two columns, and said.
            note = TWO_COLUMNS_SAID
        files.append((what, text.encode("utf-8"), (names, want, note)))
    return files


def shapes(quillet, startup, seed):
    rng = random.Random(seed)
    files = shape_files(rng)
    with tempfile.TemporaryDirectory() as d:
        driver = os.path.join(d, "shapes.vn")
        with open(driver, "w", encoding="utf-8") as f:
            f.write('load("%s");\n' % startup)
            check_script(f, None)
            f.write(READ_ROW)
            for k, (what, data, want) in enumerate(files):
                name = os.path.join(d, "shape%03d.csv" % k)
                with open(name, "wb") as g:
                    g.write(data)
                f.write('print "%s";\n' % ("shape%03d: " % k + what).replace('"', "'").replace("\\", "/"))
                if want[0] == "refused":
                    f.write('ReadRow("%s", 0, "", "", %s);\n' % (name, vn_text(want[1])))
                    continue
                names, rows, note = want
                table = "; ".join(", ".join(vn_number(v) for v in row) for row in rows)
                f.write('ReadRow("%s", [%s], [%s], %s, "");\n' % (
                    name, table, ", ".join(vn_text(h) for h in names), vn_text(note)))
            f.write('print "shapes: " + WholeText(equal) + " read as wanted, " + WholeText(other) + " not";\n')
        rc, out, err = run_driver(quillet, driver, d)
        # Only the files that did not read as wanted, and the count.
        shown = [t for t in re.split(r"(?m)^(?=shape\d{3}: |shapes: )", out) if "\n" in t.strip()]
        sys.stdout.write("".join(shown) + out.splitlines()[-1] + "\n")
        sys.stderr.write(err)
        wanted = "shapes: %d read as wanted, 0 not\n" % len(files)
        if rc != 0 or not out.endswith(wanted):
            sys.stderr.write("wanted: " + wanted)
            return True
    return False


# The lines that cannot be a column's name, each put before a file that
# reads: it must read the same numbers.
SEPARATORS_ALL = ";\t,| "
PREAMBLES = ["# logger KV-43", "Title: test bench 649", "[Header]", "Instrument: DAQ-594 serial 594594",
             "Channels\t428\tactive", "Sample rate = 100 Hz", "Rate=100", "=== DATA ===", "*** logger ***",
             "2024-05-01 12:00:00", "12:30", "\"Generated by logger, version 2,5\""]


def decoded(data):
    """A file's bytes as (mark, text, codec): the byte-order mark, the text
    and how it is written."""
    if data.startswith(b"\xff\xfe"):
        return b"\xff\xfe", data[2:].decode("utf-16-le"), "utf-16-le"
    if data.startswith(b"\xfe\xff"):
        return b"\xfe\xff", data[2:].decode("utf-16-be"), "utf-16-be"
    if data.startswith(b"\xef\xbb\xbf"):
        return b"\xef\xbb\xbf", data[3:].decode("utf-8"), "utf-8"
    try:
        return b"", data.decode("utf-8"), "utf-8"
    except UnicodeDecodeError:
        return b"", data.decode("cp1252"), "cp1252"


def property_bases(rng, count):
    """Files of every dialect at every separator, each (data, rows, line
    end): generated tables (a table of one column among them, refused) and
    tables of whole numbers."""
    bases = []
    combos = list(itertools.product(GEN_SEPARATORS, GEN_MARKS))
    for n in range(count):
        sep, marks = combos[n % len(combos)]
        end = rng.choice(["\n", "\r\n", "\r"])
        bom = rng.choice(["", "", "utf-8", "utf-16-le", "utf-16-be"])
        if marks[1] == "\u00a0-1252":
            bom = ""
        ncols = 1 if n % 7 == 6 else rng.randrange(2, 7)
        # Every fifth a few hundred lines long.
        data, rows, _ = gen_file(rng, ncols, sep, marks, rng.random() < 0.25, rng.choice(HEADERS),
                                 rng.choice([0, 0, 2]), end, bom, rng.random() < 0.2,
                                 sep != " " and rng.random() < 0.1, rng.randrange(50, 300) if n % 5 == 4 else None)
        bases.append((data, rows, end))
    with tempfile.TemporaryDirectory() as d:
        whole = whole_files(d)
        for name, what, rows, names, said in rng.sample(whole, min(len(whole), max(10, count // 3))):
            with open(name, "rb") as g:
                data = g.read()
            bases.append((data, rows, "\r\n" if b"\r\n" in data else "\r" if b"\r" in data else "\n"))
    return bases


def property_files(rng, count):
    """The three properties' files, each (kind, what, bytes, want, least):
    cut, the base with its last line cut at a byte (the rows above it kept:
    the first `least` rows of want); preamble, a line that cannot be a
    column's name before it (the same numbers); order, its data lines
    shuffled (the rows shuffled alike, or refused as the base is: want
    None)."""
    files = []
    for k, (data, rows, end) in enumerate(property_bases(rng, count)):
        mark, text, codec = decoded(data)
        lines = text.split(end)
        assert lines[-1] == ""
        lines.pop()
        ncols = len(rows[0])
        reads = ncols > 1
        data_at = len(lines) - len(rows)

        def encode(t):
            return mark + t.encode(codec)

        def empty(line):
            """A line of only empty cells, which makes no row at the ends."""
            return not re.search(r"[^\s\"" + re.escape(SEPARATORS_ALL) + r"]", line)
        # The rows above the last line, but a row of only empty cells right
        # above it, which is then the end.
        above = len(rows) - 1
        while above > 0 and empty(lines[data_at + above - 1]):
            above -= 1
        if reads:
            # cut: the last line, cut at a few of its bytes; where the cut
            # leaves whole cells (before a separator), with its line end
            # too, as a logger that writes cell by cell leaves it.
            last = lines[-1]
            sep = next((c for c in ";\t|," if c in last), " ")
            cuts = set(rng.randrange(0, len(last) + 1) for _ in range(3))
            at_seps = [i for i, c in enumerate(last) if c == sep and i > 0]
            if at_seps:
                cuts.add(rng.choice(at_seps))
            for cut in sorted(cuts):
                head = end.join(lines[:-1]) + end
                t = head + last[:cut] + (end if cut > 0 and cut < len(last) and last[cut] == sep else "")
                files.append(("cut", "base %d cut at %d of its last line %r" % (k, cut, last), encode(t), rows,
                              above))
            # preamble: each kind, one before each file (after a line
            # "sep=", which must stay first).
            for pre in (PREAMBLES if k % 5 == 0 else [PREAMBLES[k % len(PREAMBLES)]]):
                at = 1 if lines[0].startswith("sep=") else 0
                t = end.join(lines[:at] + [pre] + lines[at:]) + end
                files.append(("preamble", "base %d under %r" % (k, pre), encode(t), rows, len(rows)))
        # order: the data lines shuffled, the rows alike.
        order = list(range(len(rows)))
        rng.shuffle(order)
        t = end.join(lines[:data_at] + [lines[data_at + i] for i in order]) + end
        want = [rows[i] for i in order] if reads else None
        # Lines of only empty cells above the first row of numbers are no
        # rows (as empty lines there are not): the rows from the first that
        # holds a value, or a word of a missing value.
        while want and all(v is None for v in want[0]) and empty(lines[data_at + order[0]]):
            want.pop(0)
            order.pop(0)
        # Rows of only empty cells at the end make no rows: at least the
        # rows up to the last that holds a value.
        least = len(want) if want else 0
        while want and least > 0 and all(v is None for v in want[least - 1]):
            least -= 1
        files.append(("order", "base %d, its data lines in the order %s" % (k, order), encode(t), want, least))
        if not reads:
            # A table of one column may read into columns where another
            # reading reads every line as well (said in the note): then
            # every order reads so, as the file itself does.
            files.append(("base", "base %d" % k, data, None, 0))
    return files


def properties(quillet, startup, seed, count):
    """Three properties over files of every dialect: a last line cut at any
    byte keeps the rows above it; a line before the file that cannot be a
    column's name changes no number; the data lines in another order are
    read or refused the same, the values in that order."""
    files = property_files(random.Random(seed), count)
    with tempfile.TemporaryDirectory() as d:
        driver = os.path.join(d, "properties.vn")
        with open(driver, "w", encoding="utf-8") as f:
            f.write('load("%s");\n' % startup)
            f.write('held = 0; broken = 0; nan = 0 / 0;\n')
            # got holds want's first rows: at least `least`, at most all;
            # those up to `upto` (0: all) equal.
            f.write('def Top(got, want, least, upto) {\n'
                    '  n = CountOf(got[; 1]); m = CountOf(want[1; ]);\n'
                    '  if (n < least || n > CountOf(want[; 1]) || CountOf(got[1; ]) != m) { return 0 }\n'
                    '  if (upto > 0) { n = upto }\n'
                    '  for (i in 1:n) { for (j in 1:m) {\n'
                    '    a = got[i; j]; b = want[i; j];\n'
                    '    if (isnan(a) != isnan(b)) { return 0 }\n'
                    '    if (isnan(a) == 0) { if (a != b) { return 0 } }\n'
                    '  } }\n'
                    '  return 1\n'
                    '}\n'
                    'fate = 0;\n'
                    'def Holds(file, what, want, least, upto, reads) {\n'
                    '  global held; global broken; global fate;\n'
                    '  why = ""; x = 0; ys = 0; names = ""; note = "";\n'
                    '  if (_ReadColumns(file, why, x, ys, names, note) == 0) {\n'
                    '    if (reads == 0) { held = held + 1; fate = 0; return 1 }\n'
                    '    broken = broken + 1; print what + ": refused: " + why; return 0\n'
                    '  }\n'
                    # one column read into columns: held where its base
                    # (written after it) reads so too
                    '  if (reads == 0) { fate = CountOf(ys[1; ]) + 1; held = held + 1; return 1 }\n'
                    '  if (reads && Top([x, ys], want, least, upto)) { held = held + 1; return 1 }\n'
                    '  broken = broken + 1; print what + ": read as:"; print [x, ys];\n'
                    '}\n')
            for n, (kind, what, data, want, least) in enumerate(files):
                name = os.path.join(d, "p%04d.csv" % n)
                with open(name, "wb") as g:
                    g.write(data)
                table = "; ".join(", ".join(vn_number(v) for v in row) for row in want) if want else "0"
                # The cut: what is left of the last row is not known, so only
                # the rows above it are held to want.
                label = ("%s, p%04d: %s" % (kind, n, what)).replace("\\", "/").replace('"', "'")
                if kind == "base":
                    # The order before it read as its base reads.
                    f.write('was = fate; Holds("%s", "%s", [0], 0, 0, 0);\n'
                            'if (was != fate) { broken = broken + 1; held = held - 1; '
                            'print "%s: read otherwise than in another order"; }\n' % (name, label, label))
                    continue
                f.write('Holds("%s", "%s", [%s], %d, %d, %d);\n' % (
                    name, label, table, least, least if kind == "cut" else 0, 1 if want else 0))
            f.write('print "properties: " + WholeText(held) + " held, " + WholeText(broken) + " not";\n')
        rc, out, err = run_driver(quillet, driver, d)
        sys.stdout.write(out)
        sys.stderr.write(err)
        wanted = "properties: %d held, 0 not\n" % len(files)
        if rc != 0 or not out.endswith(wanted):
            sys.stderr.write("wanted: " + wanted)
            return True
    return False


def fixed_table(quillet, startup, full):
    with tempfile.TemporaryDirectory() as d:
        names = []
        surroundings = [(False, False, 0, False), (True, True, 0, True), (False, True, 2, True),
                        (True, False, 2, False), (False, False, 1000, True), (True, True, 1000, False)]
        if full:
            surroundings = list(itertools.product([False, True], [False, True], [0, 2, 1000], [False, True]))
        for n, (sep, (decimal, group), quote_all, (crlf, bom, preamble, sep_line)) in enumerate(
                itertools.product(SEPARATORS, MARKS, [False, True], surroundings)):
            what = "%s, decimal %s%s%s%s%s, preamble %d%s" % (
                SEPARATORS[sep], "comma" if decimal == "," else "point",
                {"": "", ".": ", points between thousands", ",": ", commas between thousands",
                 " ": ", blanks between thousands"}[group],
                ", every cell quoted" if quote_all else "", ", CRLF" if crlf else "", ", BOM" if bom else "",
                preamble, ", sep= line" if sep_line else "")
            name = os.path.join(d, "d%03d.csv" % n)
            with open(name, "wb") as f:
                f.write(dialect_file(sep, decimal, group, quote_all, crlf, bom, preamble, sep_line))
            names.append((name, what))
        # A sheet saved as a spreadsheet set to German saves it with the
        # cells "as shown", formatted #.##0,00: 30 rows of a time and four
        # values, header cells unquoted.
        sheet_heads = ["Zeit", "Druck (hPa)", "Temperatur", "Durchfluss", "Summe"]
        sheet = [[t, 1013.25 + t * 12.5, -12.75 + t * 0.5, 1234.5 * t, -98765.25 + t * 4321]
                 for t in range(30)]
        sheet_name = os.path.join(d, "sheet.csv")
        with open(sheet_name, "w") as f:
            f.write(";".join(sheet_heads) + "\n")
            for row in sheet:
                f.write(";".join(number(row[0], ",", ".") if k == 0 else
                                 number(v, ",", ".") if v != int(v) else number(v, ",", ".") + ",00"
                                 for k, v in enumerate(row)) + "\n")
        want = "; ".join(", ".join(repr(float(v)) for v in row) for row in ROWS)
        driver = os.path.join(d, "driver.vn")
        with open(driver, "w") as f:
            f.write('load("%s");\n' % startup)
            f.write('table = [%s];\n' % want)
            f.write('tableHeads = ["%s"];\n' % '", "'.join(HEADER))
            f.write('sheet = [%s];\n' % "; ".join(", ".join(repr(float(v)) for v in row) for row in sheet))
            f.write('sheetHeads = ["%s"];\n' % '", "'.join(sheet_heads))
            f.write('equal = 0; refused = 0; other = 0; nan = 0 / 0;\n')
            f.write('def CountOnes(v) { return v\' * (v * 0 + 1) }\n')
            f.write('def Check(file, what, want, heads) {\n'
                    '  global equal; global refused; global other;\n'
                    '  why = ""; x = 0; ys = 0; names = ""; note = "";\n'
                    '  if (_ReadColumns(file, why, x, ys, names, note) == 0) {\n'
                    '    refused = refused + 1; print what + ": refused: " + why; return 0\n'
                    '  }\n'
                    '  m = CountOf(heads);\n'
                    '  same = CountOf(x) == CountOf(want[; 1]) && CountOf(ys[1; ]) == m - 1 && CountOf(names) == m;\n'
                    '  if (same) {\n'
                    '    wrong = [x, ys] != want;\n'
                    '    for (j in 1:m) { if (CountOnes(wrong[; j]) > 0 || names[j] != heads[j]) { same = 0 } }\n'
                    '  }\n'
                    '  if (same) { equal = equal + 1; return 1 }\n'
                    '  other = other + 1; print what + ": other numbers:"; print names; print [x, ys];\n'
                    '}\n')
            for name, what in names:
                f.write('Check("%s", "%s", table, tableHeads);\n' % (name, what))
            f.write('Check("%s", "a spreadsheet\'s export, 30 x 5, as shown", sheet, sheetHeads);\n' % sheet_name)
            names.append((sheet_name, "sheet"))
            # Files no one reading explains are refused with their reason,
            # also where no application tells the interface's language.
            for k, (text, reason) in enumerate(REFUSED):
                bad = os.path.join(d, "refused%d.csv" % k)
                with open(bad, "w") as g:
                    g.write(text)
                f.write('why = ""; x = 0; ys = 0; names = ""; note = "";\n'
                        'if (_ReadColumns("%s", why, x, ys, names, note)) { other = other + 1; print "read: %s" } '
                        'else { if (why != "%s: nothing to plot: %s") { other = other + 1; print why } }\n'
                        % (bad, bad, bad, reason))
            f.write('print WholeText(equal) + " read equal, " + WholeText(refused) + " refused, " + '
                    'WholeText(other) + " read as other numbers";\n')
        out = subprocess.run([quillet, driver], capture_output=True, text=True, encoding="latin-1")
        sys.stdout.write(out.stdout.replace(d + "/", ""))
        sys.stderr.write(out.stderr)
        wanted = "%d read equal, 0 refused, 0 read as other numbers\n" % len(names)
        if out.returncode != 0 or not out.stdout.endswith(wanted):
            sys.stderr.write("wanted: " + wanted)
            return True
    return False


if __name__ == "__main__":
    sys.exit(main())
