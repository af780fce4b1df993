#!/usr/bin/env python3
"""One table of numbers written in every way a data file writes numbers,
read back by the start-up script's reader (_ReadColumns) in quillet.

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

    data_dialects.py QUILLET STARTUP_SCRIPT [--all]
"""
import itertools
import os
import subprocess
import sys
import tempfile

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
    ("a;b\n1,5;2,5\n2,5;3,5\n3,4\n4,5\n",
     "line 2 reads as numbers with semicolons between them and decimal commas, line 4 only with commas "
     "between them and decimal points; read either way, values would be wrong."),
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


def main():
    quillet, startup = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as d:
        names = []
        surroundings = [(False, False, 0, False), (True, True, 0, True), (False, True, 2, True),
                        (True, False, 2, False), (False, False, 1000, True), (True, True, 1000, False)]
        if "--all" in sys.argv[3:]:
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
            f.write('equal = 0; refused = 0; other = 0;\n')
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
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
