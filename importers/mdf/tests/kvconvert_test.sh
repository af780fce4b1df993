#!/bin/sh
# kvconvert on the hand-assembled fixtures: every command, its output and
# exit status, and no output file after a failure.
kv=$1
mdf=$2/engine.dat
fevis=$3/pulse.fev
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$kv" --version | grep -q '^kvconvert ' || fail "--version"
"$kv" --help | grep -q 'mdf2nc' || fail "--help"
"$kv" >/dev/null 2>&1; [ $? = 2 ] || fail "no command: status 2"
"$kv" mdf-info >/dev/null 2>&1; [ $? = 2 ] || fail "missing file: status 2"
"$kv" mdf-dump "$mdf" 0 >/dev/null 2>&1; [ $? = 2 ] || fail "group 0: status 2"
"$kv" mdf2nc "" "$work/x.nc" >/dev/null 2>&1; [ $? = 2 ] || fail "empty path: status 2"

info=$("$kv" mdf-info "$mdf") || fail "mdf-info"
echo "$info" | grep -q '^group 1: 1500 records, 4 channels, engine$' || fail "mdf-info group line: $info"
echo "$info" | grep -q '  2 n.mot bit 16, 8 bits, data type 0, unit "rpm", conversion 0 (0 10)' || fail "mdf-info channel line"
echo "$info" | grep -q 'trigger 2: time 4 pre 0.25 post 1.5 rising' || fail "mdf-info trigger"

dump=$("$kv" mdf-dump "$mdf" 1 time 2 | sed -n '1p;3p')
[ "$dump" = "$(printf 'time\tn.mot\n0.01\t10')" ] || fail "mdf-dump: $dump"
[ "$("$kv" mdf-dump "$mdf" 1 | wc -l)" = 1501 ] || fail "mdf-dump all records"

err=$("$kv" mdf-info "$work/missing.dat" 2>&1); [ $? = 1 ] || fail "missing input: status 1"
echo "$err" | grep -q 'could not open file' || fail "missing input message: $err"
# Paths are UTF-8 on the command line and in the messages, converted by
# nobody on the way: a name with a character outside Windows-1252 too.
for cmd in mdf-info mdf2nc fevis2nc; do
  set -- "$work/nonex_ä.dat"
  [ $cmd = mdf-info ] || set -- "$@" "$work/o.nc"
  err=$("$kv" $cmd "$@" 2>&1); [ $? = 1 ] || fail "$cmd of a missing file: status 1"
  [ "$(echo "$err" | grep -c "nonex_ä.dat")" = 1 ] || fail "$cmd of a missing file: message: $err"
  ! echo "$err" | grep -q 'Ã' || fail "$cmd of a missing file: converted twice: $err"
done
mkdir "$work/Ω ä"
"$kv" mdf2nc "$mdf" "$work/Ω ä/e.nc" || fail "mdf2nc into a folder named outside Windows-1252"
"$kv" fevis2nc "$fevis" "$work/Ω ä/f.nc" || fail "fevis2nc into a folder named outside Windows-1252"
[ -s "$work/Ω ä/e.nc" ] && [ -s "$work/Ω ä/f.nc" ] || fail "no files in the folder named outside Windows-1252"
rm -r "$work/Ω ä"
# A group that cannot be opened (more records than the file holds) ends
# the listing with an error and everything released (the sanitizer build
# checks for leaks).
python3 - "$mdf" "$work/recs.dat" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
dg = struct.unpack_from('<I', b, 64 + 4)[0]
cg = struct.unpack_from('<I', b, dg + 8)[0]
struct.pack_into('<I', b, cg + 22, 0x7FFFFFFF)
open(sys.argv[2], 'wb').write(b)
PY
err=$("$kv" mdf-info "$work/recs.dat" 2>&1 >/dev/null); [ $? = 1 ] || fail "group that cannot be opened: status 1: $err"
echo "$err" | grep -q 'records of group 1' || fail "group that cannot be opened: message: $err"
# A group that claims more channels than its chain holds is damaged: no
# listing or conversion of the channels that happen to be there.
chans=$(dirname "$0")/../fuzz/corpus/group-channels-beyond-chain.dat
err=$("$kv" mdf-info "$chans" 2>&1 >/dev/null); [ $? = 1 ] || fail "channel count beyond the chain: status 1: $err"
echo "$err" | grep -q 'channels of group 1: 62978 claimed, 4 found' || fail "channel count beyond the chain: message: $err"
"$kv" mdf2nc "$chans" "$work/chans.nc" 2>/dev/null; [ $? = 1 ] || fail "mdf2nc of a channel count beyond the chain: status 1"
[ ! -e "$work/chans.nc" ] || fail "file left after a channel count beyond the chain"

"$kv" mdf2nc "$mdf" "$work/e.nc" || fail "mdf2nc"
# The classic conversion is written without libnetcdf: the converter must
# not load it (with HDF5 and curl behind it), at start or on the way.
LD_DEBUG=files "$kv" mdf2nc "$mdf" "$work/l.nc" 2>"$work/ld.txt" || fail "mdf2nc under LD_DEBUG"
grep -q 'file=liblm_nc' "$work/ld.txt" || fail "LD_DEBUG lists no library"
! grep -q 'file=libnetcdf' "$work/ld.txt" || fail "mdf2nc loaded libnetcdf"
rm -f "$work/l.nc" "$work/ld.txt"
ncdump -h "$work/e.nc" | grep -q 'float G1_n_mot0(group1)' || fail "mdf2nc variables"
"$kv" mdf2nc --double-time "$mdf" "$work/d.nc" || fail "mdf2nc --double-time"
ncdump -h "$work/d.nc" | grep -q 'double G1_time(group1)' || fail "--double-time variable"
"$kv" mdf2nc "$fevis" "$work/bad.nc" 2>/dev/null; [ $? = 1 ] || fail "mdf2nc of a FEVIS file: status 1"
[ ! -e "$work/bad.nc" ] || fail "file left after a failed conversion"
[ -z "$(ls -A "$work" | grep 'tmp\|~$')" ] || fail "temporary file left"
# A write that fails halfway (past the file size limit) keeps the good file.
cp "$work/e.nc" "$work/keep.nc"
err=$(sh -c 'trap "" XFSZ; ulimit -f 8; exec "$0" mdf2nc "$1" "$2"' "$kv" "$mdf" "$work/e.nc" 2>&1)
[ $? = 1 ] || fail "mdf2nc past the file size limit: status 1"
echo "$err" | grep -q 'netCDF data cannot be written' || fail "failed write: message: $err"
cmp -s "$work/e.nc" "$work/keep.nc" || fail "good file replaced after a failed write"
[ -z "$(ls -A "$work" | grep 'tmp\|~$')" ] || fail "temporary file left after a failed write"

# Over a file: through a symbolic link the file it names is replaced and
# the link stays, and the old file's permissions stay (a private file stays
# private), for the converter's own classic writer and for libnetcdf.
mkdir "$work/data"
for cmd in mdf2nc fevis2nc; do
  in=$mdf
  [ $cmd = fevis2nc ] && in=$fevis
  echo old > "$work/data/$cmd.nc"
  chmod 600 "$work/data/$cmd.nc"
  ln -s "data/$cmd.nc" "$work/$cmd-link.nc"
  "$kv" $cmd "$in" "$work/$cmd-link.nc" || fail "$cmd over a link"
  [ -L "$work/$cmd-link.nc" ] || fail "$cmd replaced the link"
  ncdump -h "$work/data/$cmd.nc" >/dev/null 2>&1 || fail "$cmd: the linked file keeps the old data"
  [ "$(stat -c %a "$work/data/$cmd.nc")" = 600 ] || fail "$cmd: mode $(stat -c %a "$work/data/$cmd.nc")"
done

"$kv" fevis2nc "$fevis" "$work/f.nc" || fail "fevis2nc"
ncdump -h "$work/f.nc" | grep -q 'float Chan_2_m_s(Samples)' || fail "fevis2nc variables"

"$kv" mdf-sort "$mdf" "$work/s.dat" 2>"$work/err" || fail "mdf-sort of a sorted file"
grep -q 'already sorted' "$work/err" || fail "mdf-sort message"
[ ! -e "$work/s.dat" ] || fail "mdf-sort wrote a sorted file"
exit 0
