#!/bin/sh
# Files made by nc_create on a full disk (a file-size limit stands in for
# it): the writes answer -1 and say why once, the file that was there
# stays whole and nothing is left beside it. dbf2nc refuses the same way.
quillet=$1
src=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
cat > big.vn <<'VN'
loadlib("lm_ncdf");
id = nc_create("out.nc", 0);
print nc_filename(id)
v = nc_vardef(id, "data", 6, [nc_dimdef(id, "n", 100000)]);
print nc_endef(id);
print nc_varput(id, v, [0], [100000], 1:100000);
print nc_varput(id, v, [0], [50000], 1:50000);
print nc_close(id);
// no-clobber over an existing file is refused as before
print nc_create("out.nc", 4);
VN
"$quillet" big.vn > ok.txt 2> err.txt || fail "unlimited run: $(cat err.txt)"
[ "$(tr -s ' \n' ' ' < ok.txt)" = "out.nc 0.0000 0.0000 0.0000 0.0000 -1.0000 " ] || fail "unlimited run output: $(cat ok.txt)"
[ "$(wc -c < out.nc)" -gt 800000 ] || fail "unlimited run wrote $(wc -c < out.nc) bytes"
echo keep > out.nc
( trap '' XFSZ; ulimit -f 100; exec "$quillet" big.vn ) > full.txt 2> err.txt
[ "$(tr -s ' \n' ' ' < full.txt)" = "out.nc -1.0000 -1.0000 -1.0000 -1.0000 -1.0000 " ] || fail "full disk output: $(cat full.txt)"
[ "$(cat out.nc)" = keep ] || fail "out.nc replaced on a full disk"
[ "$(grep -c 'cannot be written: File too large' err.txt)" = 1 ] || fail "reason not said once: $(cat err.txt)"
grep -q 'nc_endef: out.nc cannot be written: File too large' err.txt || fail "the first refusal: $(cat err.txt)"
grep -q 'nc_close: out.nc is not replaced' err.txt || fail "close message: $(cat err.txt)"
[ -z "$(ls -A | grep 'tmp\|~$')" ] || fail "left over: $(ls)"

# A file never closed whose writes failed is not put in place, that is
# said, and its temporary file goes.
printf 'loadlib("lm_ncdf");\nid = nc_create("out.nc", 0);\nnc_vardef(id, "data", 6, [nc_dimdef(id, "n", 100000)]);\nprint nc_endef(id);\n' > open.vn
( trap '' XFSZ; ulimit -f 100; exec "$quillet" open.vn ) > ok.txt 2> err.txt || fail "script without nc_close: $(cat err.txt)"
[ "$(cat out.nc)" = keep ] || fail "out.nc replaced without nc_close"
grep -q 'nc_create: out.nc was never closed (nc_close)' err.txt || fail "without nc_close: $(cat err.txt)"
[ -z "$(ls -A | grep 'tmp\|~$')" ] || fail "left over without nc_close: $(ls)"

# dbf2nc: the conversion meets the limit; the old file stays.
cp "$src/scripts/dbf2nc.vn" "$src/tests/data/parts.dbf" .
python3 - <<'PY'
import struct
b = bytearray(open("parts.dbf", "rb").read())
n, header, reclen = struct.unpack_from("<IHH", b, 4)
rec = b[header:header + reclen]
body = bytes(rec) * 20000
struct.pack_into("<I", b, 4, 20000)
open("many.dbf", "wb").write(bytes(b[:header]) + body)
PY
cat > conv.vn <<'VN'
load("dbf2nc.vn");
print DbfToNetCDF("many.dbf", "many.nc")
VN
echo keep > many.nc
( trap '' XFSZ; ulimit -f 400; exec "$quillet" conv.vn ) > full.txt 2> err.txt
grep -q '^ *0.0000' full.txt || fail "dbf2nc on a full disk: $(cat full.txt)"
grep -q 'many.nc is not written\|cannot write many.nc' full.txt || fail "dbf2nc message: $(cat full.txt)"
grep -q 'File too large' err.txt || fail "dbf2nc reason: $(cat err.txt)"
[ "$(cat many.nc)" = keep ] || fail "many.nc replaced on a full disk"
[ -z "$(ls -A | grep 'tmp\|~$')" ] || fail "left over: $(ls)"
"$quillet" conv.vn > ok.txt 2>&1 || fail "dbf2nc without a limit"
grep -q '^ *1.0000' ok.txt || fail "dbf2nc without a limit: $(cat ok.txt)"
exit 0
