#!/bin/sh
# Files nc_create and DbfToNetCDF replace keep what they were: through a
# symbolic link the file it names gets the new data and the link stays; the
# old file's permissions and owner stay. A script that ends without
# nc_close says so, naming the file. A file-size limit fails the write
# (once, with the system's reason) instead of ending quillet.
quillet=$1
src=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
leftover() { ls -A | grep 'tmp\|~$'; }

# make NAME [MODE] [CLOSE]: a three-value file through nc_create
make() {
  printf 'loadlib("lm_ncdf");\nid = nc_create("%s", %s);\nv = nc_vardef(id, "data", 6, [nc_dimdef(id, "n", 3)]);\nnc_endef(id);\nnc_varput(id, v, [0], [3], [1, 2, 3]);\n%s\n' \
    "$1" "${2:-0}" "${3-print nc_close(id);}" > make.vn
  "$quillet" make.vn > out.txt 2> err.txt
}
is_new() { ncdump -v data "$1" 2>/dev/null | grep -q 'data = 1, 2, 3'; }

# Permissions, classic and netCDF-4 files (libnetcdf and HDF5 write them).
for format in 0 4096; do
  for mode in 600 640 444; do
    f=m$mode-$format.nc
    echo old > $f
    chmod $mode $f
    make $f $format || fail "$f: $(cat err.txt)"
    is_new $f || fail "$f not written"
    [ "$(stat -c %a $f)" = $mode ] || fail "$f: mode $(stat -c %a $f), was $mode"
  done
done

# A symbolic link, also into another folder, and one that names no file yet.
mkdir data
echo old > data/real.nc
ln -s data/real.nc link.nc
make link.nc || fail "link: $(cat err.txt)"
[ -L link.nc ] || fail "the link was replaced"
is_new data/real.nc || fail "the linked file keeps the old data"
ln -s data/later.nc dangling.nc
make dangling.nc || fail "dangling link: $(cat err.txt)"
[ -L dangling.nc ] && is_new data/later.nc || fail "dangling link: $(ls -l)"

# Another user's file keeps its owner (only root may give it).
if [ "$(id -u)" = 0 ]; then
  echo old > theirs.nc
  chown 65534:65534 theirs.nc
  make theirs.nc || fail "theirs: $(cat err.txt)"
  [ "$(stat -c %u:%g theirs.nc)" = 65534:65534 ] || fail "owner became $(stat -c %u:%g theirs.nc)"
else
  echo "owner case skipped: only root can make a file of another user"
fi
[ -z "$(leftover)" ] || fail "left over: $(leftover)"

# DbfToNetCDF goes the same way.
cp "$src/scripts/dbf2nc.vn" "$src/tests/data/parts.dbf" .
echo old > data/parts.nc
chmod 640 data/parts.nc
ln -s data/parts.nc parts.nc
printf 'load("dbf2nc.vn");\nprint DbfToNetCDF("parts.dbf", "parts.nc")\n' > conv.vn
"$quillet" conv.vn > out.txt 2>&1 || fail "DbfToNetCDF: $(cat out.txt)"
grep -q '^ *1.0000' out.txt || fail "DbfToNetCDF: $(cat out.txt)"
[ -L parts.nc ] || fail "DbfToNetCDF replaced the link"
ncdump -h data/parts.nc | grep -q NumberOfSamples || fail "DbfToNetCDF: the linked file keeps the old data"
[ "$(stat -c %a data/parts.nc)" = 640 ] || fail "DbfToNetCDF: mode $(stat -c %a data/parts.nc)"

# A script that ends without nc_close: it ran to its end, so the file is
# closed and put in place, and that is said naming the file.
echo old > open.nc
make open.nc 0 '' || fail "without nc_close: $(cat err.txt)"
is_new open.nc || fail "without nc_close: not written"
grep -q 'nc_create: open.nc was never closed (nc_close); it is closed and written' err.txt ||
  fail "without nc_close: message: $(cat err.txt)"
# The message names the file as the system does, in UTF-8, though the
# script gave the name in Windows-1252.
make 'open_\xE4.nc' 0 '' || fail "without nc_close, non-ASCII name: $(cat err.txt)"
is_new "open_ä.nc" || fail "without nc_close, non-ASCII name: not written"
grep -q 'nc_create: open_ä.nc was never closed (nc_close)' err.txt ||
  fail "without nc_close, non-ASCII name: message: $(cat err.txt)"
# After a script error the old file stays, and that is said too.
echo old > broken.nc
make broken.nc 0 'no_such_function();'
[ "$(cat broken.nc)" = old ] || fail "a script that stopped replaced broken.nc"
grep -q 'nc_create: broken.nc was never closed (nc_close) and is not replaced' err.txt ||
  fail "script error: message: $(cat err.txt)"
[ -z "$(leftover)" ] || fail "left over: $(leftover)"

# A file-size limit with the signal at its default: the write fails, said
# once with the system's reason; quillet is not ended by the signal.
cat > big.vn <<'VN'
loadlib("lm_ncdf");
id = nc_create("big.nc", 0);
v = nc_vardef(id, "data", 6, [nc_dimdef(id, "n", 100000)]);
nc_endef(id);
print nc_varput(id, v, [0], [100000], 1:100000);
print nc_close(id);
VN
echo keep > big.nc
( ulimit -f 100; exec "$quillet" big.vn ) > out.txt 2> err.txt
rc=$?
[ $rc = 0 ] || fail "under a file-size limit: status $rc"
[ "$(tr -s ' \n' ' ' < out.txt)" = " -1.0000 -1.0000 " ] || fail "under a file-size limit: $(cat out.txt)"
[ "$(grep -c 'File too large' err.txt)" = 1 ] || fail "reason not said once: $(cat err.txt)"
[ "$(cat big.nc)" = keep ] || fail "big.nc replaced"
[ -z "$(leftover)" ] || fail "left over: $(leftover)"
exit 0
