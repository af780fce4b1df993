#!/usr/bin/env python3
"""The values the netCDF "Load" plots (the start-up script's
NcPhysicalValues, in quillet) over every numeric netCDF type x each
attribute that decides a gap or changes a value (_FillValue, the default
fill, missing_value, valid_range, valid_min/valid_max, _Unsigned,
scale_factor/add_offset) x the type's extremes.

The file is written by ncgen. Each value is worked out here from the
stored bits with Python's exact integers: the bits read in the variable's
signedness, compared with each attribute (read in the same signedness) as
whole numbers, never as doubles, then converted to the nearest double and
scaled. Where python3-netCDF4 can be imported, it reads the same file and
must agree on every row that it reads by the same rules (it takes
_Unsigned = "false" of an unsigned type as no word at all, looks for the
fill of the type it reads as rather than of the type stored, gives bytes a
fill, and scales a float in single precision: those rows are left to the
worked values). A
2-D char variable of padded and full strings comes back through nc_varget
one string per row.

    netcdf_extremes.py QUILLET STARTUP_SCRIPT
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

# name, CDL suffix of its attributes, bits, signed, fill of the type (None: a
# byte's every value is a value)
INTEGERS = [
    ("byte", "b", 8, True, None),
    ("short", "s", 16, True, -32767),
    ("int", "", 32, True, -2147483647),
    ("int64", "LL", 64, True, -9223372036854775806),
    ("ubyte", "UB", 8, False, None),
    ("ushort", "US", 16, False, 65535),
    ("uint", "U", 32, False, 4294967295),
    ("uint64", "ULL", 64, False, 18446744073709551614),
]
FLOAT_MAX = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]
FLOAT_FILL = struct.unpack("<f", struct.pack("<f", 9.969209968386869e36))[0]
# name, CDL suffix, largest value, fill of the type
FLOATS = [
    ("float", "f", FLOAT_MAX, FLOAT_FILL),
    ("double", "", sys.float_info.max, 9.969209968386869e36),
]


def limits(bits, signed):
    return (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)


def view(value, bits, signed):
    """The stored bits of `value` read signed or unsigned."""
    u = value & ((1 << bits) - 1)
    return u - (1 << bits) if signed and u >> (bits - 1) else u


def literal(x, suffix=""):
    if isinstance(x, float):
        if math.isinf(x):
            return ("Infinity" if x > 0 else "-Infinity") + suffix
        return repr(x) + suffix
    return str(x) + suffix


class Variable:
    def __init__(self, name, type_, data, attributes, want, netcdf4=True):
        self.name, self.type, self.data, self.attributes, self.want = name, type_, data, attributes, want
        self.netcdf4 = netcdf4


def integer_rows():
    rows = []
    for type_, suffix, bits, signed, fill in INTEGERS:
        lo, hi = limits(bits, signed)

        def worked(data, attributes, is_signed=signed):
            """Each value as read: the stored bits in the variable's signedness,
            a gap (None) where the rules say no measurement."""
            out = []
            att = {k: [view(v, bits, is_signed) for v in vs] for k, vs in attributes.items()
                   if k not in ("scale_factor", "add_offset", "_Unsigned")}
            fills = att.get("_FillValue", [] if fill is None else [view(fill, bits, is_signed)])
            for d in data:
                v = view(d, bits, is_signed)
                gap = v in fills or v in att.get("missing_value", [])
                if "valid_range" in att:
                    gap = gap or v < att["valid_range"][0] or v > att["valid_range"][1]
                gap = gap or ("valid_min" in att and v < att["valid_min"][0])
                gap = gap or ("valid_max" in att and v > att["valid_max"][0])
                x = None if gap else float(v)
                if x is not None and "scale_factor" in attributes:
                    x = x * attributes["scale_factor"][0]
                if x is not None and "add_offset" in attributes:
                    x = x + attributes["add_offset"][0]
                out.append(x)
            return out

        def add(kind, data, attributes, netcdf4=True, is_signed=signed):
            name = "%s_%s" % (type_, kind)
            # netCDF4 masks the fill of the byte types, -127 and 255, in
            # variables that have none (the netCDF guidance gives bytes none:
            # every value is a value, here too).
            if bits == 8 and "_FillValue" not in attributes and any(
                    view(d, 8, signed) == (-127 if signed else 255) for d in data):
                netcdf4 = False
            rows.append(Variable(name, type_, data, attributes, worked(data, attributes, is_signed), netcdf4))

        plain = [lo, hi, 0, 1] + ([] if fill is None else [fill])
        add("plain", plain, {})
        add("fill_max", [lo, hi, 0] + ([] if fill is None or fill == hi else [fill]), {"_FillValue": [hi]})
        add("fill_min", [lo, hi, 1], {"_FillValue": [lo]})
        add("missing", [lo, hi, 1], {"missing_value": [lo, hi]})
        add("range", [lo, lo + 1, hi - 1, hi], {"valid_range": [lo + 1, hi - 1]})
        add("min_max", [lo, lo + 1, hi - 1, hi], {"valid_min": [lo + 1], "valid_max": [hi - 1]})
        add("scaled", [lo, hi, 1], {"scale_factor": [2.0], "add_offset": [-1.0]})
        # _Unsigned turns the type's signedness over; netCDF4 follows only "true".
        flipped = dict(_Unsigned="true" if signed else "false")
        add("flipped", [lo, hi, 0, 1], flipped, netcdf4=signed, is_signed=not signed)
        # Cells never written hold the fill of the file type: a gap however
        # they are read (netCDF4 looks for the fill of the type it reads as).
        if fill is not None:
            add("flipped_fill", [fill, 1], flipped, netcdf4=False, is_signed=not signed)
        add("flipped_range", [lo, hi, 1, view(-2, bits, signed)],
            dict(flipped, valid_min=[view(1, bits, signed)]), netcdf4=signed, is_signed=not signed)
    return rows


def float_rows():
    rows = []
    inf = math.inf
    for type_, suffix, big, fill in FLOATS:
        def add(kind, data, attributes, want, netcdf4=True):
            rows.append(Variable("%s_%s" % (type_, kind), type_, data, attributes, want, netcdf4))

        add("plain", [-big, big, 0.0, fill], {}, [-big, big, 0.0, None])
        add("fill_inf", [inf, -inf, 1.0], {"_FillValue": [inf]}, [None, -inf, 1.0])
        add("fill_minus_inf", [inf, -inf, 1.0], {"_FillValue": [-inf]}, [inf, None, 1.0])
        add("fill_max", [big, -big, 0.0, fill], {"_FillValue": [big]}, [None, -big, 0.0, fill])
        add("missing", [-big, big, 1.0], {"missing_value": [-big, big]}, [None, None, 1.0])
        add("range", [-inf, -big, big, inf], {"valid_range": [-big, big]}, [None, -big, big, None])
        add("min_max", [-inf, -big, big, inf], {"valid_min": [-big], "valid_max": [big]}, [None, -big, big, None])
        # netCDF4 scales a float variable in single precision: beyond it here.
        add("scaled", [-big, big, 1.0], {"scale_factor": [2.0], "add_offset": [-1.0]},
            [-big * 2.0 + -1.0, big * 2.0 + -1.0, 1.0], netcdf4=type_ == "double")
    return rows


def written_rows():
    """Rows whose values are written out here as numbers, not worked out."""
    inf = math.inf
    return [
        Variable("double_inf_fill", "double", [1.0, inf, -inf], {"_FillValue": [inf]}, [1.0, None, -inf]),
        Variable("int64_largest", "int64", [9223372036854775807, -5, 7], {}, [9.223372036854776e18, -5.0, 7.0]),
        Variable("uint64_largest", "uint64", [18446744073709551615, 1, 2], {}, [1.8446744073709552e19, 1.0, 2.0]),
        Variable("uint64_signed", "uint64", [0, 1, 18446744073709551615], {"_Unsigned": "false"},
                 [0.0, 1.0, -1.0], netcdf4=False),
    ]


def cdl(rows, suffixes):
    dims, variables, data = [], [], []
    for r in rows:
        dims.append("  n_%s = %d ;" % (r.name, len(r.data)))
        variables.append("  %s %s(n_%s) ;" % (r.type, r.name, r.name))
        for key, values in r.attributes.items():
            if key == "_Unsigned":
                text = '"%s"' % values
            elif key in ("scale_factor", "add_offset"):
                text = ", ".join(literal(float(v)) for v in values)
            else:
                text = ", ".join(literal(v, suffixes[r.type]) for v in values)
            variables.append("    %s:%s = %s ;" % (r.name, key, text))
        data.append("  %s = %s ;" % (r.name, ", ".join(literal(v) for v in r.data)))
    # A 2-D char variable: strings padded with zero bytes and one filling its length.
    dims.append("  s = 3 ;\n  len = 4 ;")
    variables.append("  char text(s, len) ;")
    data.append('  text = "ab\\000\\000", "cde\\000", "fghi" ;')
    return ("netcdf extremes {\ndimensions:\n" + "\n".join(dims) + "\nvariables:\n" + "\n".join(variables) +
            "\ndata:\n" + "\n".join(data) + "\n}\n")


def shown(x):
    return "gap" if x is None else repr(x)


def parse(token):
    if token.lower().lstrip("+-") == "nan":
        return None
    return float(token)


def main():
    quillet, startup = sys.argv[1], sys.argv[2]
    rows = integer_rows() + float_rows() + written_rows()
    suffixes = {t[0]: t[1] for t in INTEGERS}
    suffixes.update({t[0]: t[1] for t in FLOATS})
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        nc = os.path.join(tmp, "extremes.nc")
        with open(os.path.join(tmp, "extremes.cdl"), "w") as f:
            f.write(cdl(rows, suffixes))
        subprocess.run(["ncgen", "-k", "nc4", "-o", nc, os.path.join(tmp, "extremes.cdl")], check=True)
        driver = os.path.join(tmp, "driver.vn")
        with open(driver, "w") as f:
            f.write('load("%s");\n' % startup)
            f.write('format("g"); format(1, 17); format(-1);\n')
            f.write('id = nc_open("%s", 0);\n' % nc)
            for r in rows:
                f.write('print "%s:"; print NcPhysicalValues(id, nc_varid(id, "%s"));\n' % (r.name, r.name))
            f.write('t = nc_varget(id, nc_varid(id, "text"));\n')
            f.write('print "text:"; print CountOf(t); for (s in t) { print "[" + s + "]" }\n')
            f.write("nc_close(id);\n")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        out = subprocess.run([quillet, driver], capture_output=True, text=True, encoding="latin-1", env=env,
                             cwd=tmp)
        if out.returncode != 0:
            sys.exit("FAIL: quillet ended with %d\n%s%s" % (out.returncode, out.stdout, out.stderr))
        lines = out.stdout.splitlines()
        got = {}
        for k, line in enumerate(lines):
            if line.endswith(":") and k + 1 < len(lines):
                got[line[:-1]] = lines[k + 1]
        for r in rows:
            values = [parse(t) for t in got.get(r.name, "").split()]
            if values != r.want:
                failures.append("%s %s %s: read %s, worked out %s" % (
                    r.type, r.name, r.attributes, [shown(v) for v in values], [shown(v) for v in r.want]))
        text = out.stdout[out.stdout.find("text:"):].splitlines()[1:5]
        if [t.strip() for t in text] != ["3", "[ab]", "[cde]", "[fghi]"]:
            failures.append("the 2-D char variable through nc_varget: %s" % text)

        try:
            import netCDF4
            import numpy
            import warnings
            warnings.simplefilter("ignore", RuntimeWarning)  # its single-precision scaling overflows
        except ImportError:
            netCDF4 = None
            print("python3-netCDF4 is not installed: the rows are compared with the worked values only")
        if netCDF4:
            with netCDF4.Dataset(nc) as ds:
                for r in rows:
                    if not r.netcdf4:
                        continue
                    v = ds.variables[r.name][:]
                    mask = numpy.ma.getmaskarray(v)
                    theirs = [None if mask[k] else float(numpy.ma.getdata(v)[k]) for k in range(v.size)]
                    if theirs != r.want:
                        failures.append("%s: netCDF4 reads %s, worked out %s" % (
                            r.name, [shown(x) for x in theirs], [shown(x) for x in r.want]))
                t = ds.variables["text"]
                t.set_auto_mask(False)
                strings = ["".join(x.decode() if isinstance(x, bytes) else x for x in row).rstrip("\0")
                           for row in t[:].tolist()]
                if strings != ["ab", "cde", "fghi"]:
                    failures.append("netCDF4 reads the char variable as %s" % strings)
    for f in failures:
        print("FAIL:", f)
    print("%d variables, %d failures" % (len(rows), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
