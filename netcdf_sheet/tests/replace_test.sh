#!/bin/sh
# Files nc_create and DbfToNetCDF replace keep what they were: through a
# symbolic link the file it names gets the new data and the link stays; the
# old file's permissions and owner stay. A script that ends without
# nc_close says so, naming the file. Where no file can be made beside the
# target, nc_create refuses and nothing is written in place. A file-size
# limit fails the write (once, with the system's reason) instead of ending
# quillet.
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
# A read-only file is replaced only by root, who passes its permissions as
# for open (an ordinary user is refused: tests/protected_targets.sh).
modes="600 640"
[ "$(id -u)" = 0 ] && modes="600 640 444"
for format in 0 4096; do
  for mode in $modes; do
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

# A script that ends without nc_close: all its writes went through, so the
# file is closed and put in place, and that is noted (not as an error)
# naming the file. An error of an unrelated statement before does not spoil
# a file whose writes all went through; its own script stopping on an error
# drops it (more in runs_test.sh).
note='^nc_create: %s was never closed (nc_close); it is closed and written'
echo old > open.nc
make open.nc 0 '' || fail "without nc_close: $(cat err.txt)"
is_new open.nc || fail "without nc_close: not written"
grep -q "$(printf "$note" open.nc)" err.txt || fail "without nc_close: message: $(cat err.txt)"
# The message names the file as the system does, in UTF-8, though the
# script gave the name in Windows-1252.
make 'open_\xE4.nc' 0 '' || fail "without nc_close, non-ASCII name: $(cat err.txt)"
is_new "open_ä.nc" || fail "without nc_close, non-ASCII name: not written"
grep -q 'nc_create: open_ä.nc was never closed (nc_close)' err.txt ||
  fail "without nc_close, non-ASCII name: message: $(cat err.txt)"
echo old > broken.nc
make broken.nc 0 'no_such_function();'
[ "$(cat broken.nc)" = old ] || fail "broken.nc: replaced though its script stopped on an error: $(cat err.txt)"
grep -q "nc_create: broken.nc was never closed (nc_close) and is dropped: the script stopped on an error at line 6 " err.txt ||
  fail "script error: message: $(cat err.txt)"
echo old > u.nc
printf 'mistyped line\nloadlib("lm_ncdf"); id = nc_create("u.nc", 0); nc_dimdef(id, "x", 3);\n' |
  "$quillet" > out.txt 2> err.txt
[ "$(ncdump -h u.nc 2>/dev/null | grep -c 'x = 3')" = 1 ] || fail "u.nc after an earlier error: $(cat err.txt)"
grep -q "$(printf "$note" u.nc)" err.txt || fail "u.nc: message: $(cat err.txt)"
[ -z "$(leftover)" ] || fail "left over: $(leftover)"

# When no file can be made beside the target, nc_create refuses with the
# reason and the old file stays as it was, never written in place: a
# dangling link into a missing folder, a link loop (the links stay), and a
# read-only folder whose file may be written, directly or through a link
# (run as an ordinary user: root passes the folder's permissions).
ln -s nowhere/d.nc d.nc
ln -s loop1.nc loop2.nc
ln -s loop2.nc loop1.nc
mkdir ro
make ro/f.nc || fail "ro/f.nc: $(cat err.txt)"
ln -s ro/f.nc ro-link.nc
chmod 555 ro
. "$(dirname "$0")/../../tests/as_user.sh"
user_for_ro=
if [ "$(id -u)" = 0 ]; then
  chmod 755 .
  chown -R "$as_user_id:$as_user_id" ro
  user_for_ro=as_user
  # A build in a folder an ordinary user cannot reach (a clone under /root)
  # cannot be run as one; root would pass the folder's permissions.
  as_user_ready "$quillet" || user_for_ro=none
fi
for name in d.nc loop1.nc ro/f.nc ro-link.nc; do
  printf 'loadlib("lm_ncdf");\nid = nc_create("%s", 0);\nprint id\nnc_dimdef(id, "x", 3);\nnc_abort(id);\n' "$name" > refused.vn
  user=
  case $name in
    ro*)
      if [ "$user_for_ro" = none ]; then
        echo "note: $name not tried: an ordinary user cannot run $quillet here"
        continue
      fi
      user=$user_for_ro ;;
  esac
  $user "$quillet" refused.vn > out.txt 2> err.txt
  [ "$(tr -d ' \n' < out.txt)" = "-1.0000" ] || fail "$name: nc_create answered $(cat out.txt)"
  # In the read-only folder the file may be written: the folder is named.
  case $name in
    ro*) grep -q "^error: nc_create: $name: the folder ro cannot take a new file: " err.txt ;;
    *) grep -q "^error: nc_create: $name cannot be written: " err.txt ;;
  esac || fail "$name: message: $(cat err.txt)"
done
[ -L d.nc ] && [ -L loop1.nc ] && [ -L loop2.nc ] && [ -L ro-link.nc ] || fail "a link was removed: $(ls -l)"
is_new ro/f.nc || fail "ro/f.nc written in place"
chmod 755 ro
[ -z "$(leftover)" ] || fail "left over: $(leftover)"

# A name of 248 bytes or more leaves no room for the temporary file's
# suffix: the temporary file gets a shorter name and the old file stays
# whole until nc_close.
long=$(printf '%0250d' 0).nc
make "$long" || fail "long name: $(cat err.txt)"
is_new "$long" || fail "long name not written"
printf 'loadlib("lm_ncdf");\nid = nc_create("%s", 0);\nnc_dimdef(id, "x", 3);\nprint nc_abort(id);\n' "$long" > long.vn
"$quillet" long.vn > out.txt 2> err.txt
is_new "$long" || fail "long name: the old file was written in place: $(cat err.txt)"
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
