#!/bin/sh
# Damaged files through the tools that read them: every variant of a
# document, a workbook, an MDF file, a FEVIS file, a netCDF file and a text
# file (cut at many points, runs of zeros, flipped bits) must give a clear
# error or a read, never a signal, a sanitizer report or a hang.
#   damaged_files.sh BIN_DIR SOURCE_DIR [VARIANTS_PER_FILE]
bin=$1
src=$2
per=${3:-12}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
fail=0

# Variants of one file into $work/v/NAME.N, deterministic for a given file.
variants() {
  rm -rf "$work/v" && mkdir "$work/v"
  python3 - "$1" "$work/v" "$per" <<'PY'
import os, random, sys
data = open(sys.argv[1], 'rb').read()
out, per = sys.argv[2], int(sys.argv[3])
rng = random.Random(len(data))
name = os.path.basename(sys.argv[1])
n = len(data)
k = 0
def put(b):
    global k
    open(os.path.join(out, '%s.%03d' % (name, k)), 'wb').write(b)
    k += 1
# Cut at evenly spread points and at the very start and end.
for i in range(per // 2):
    put(data[:n * i // (per // 2)])
put(data[:n - 1])
# Runs of zeros and runs of 0xFF.
for i in range(per // 4):
    at, ln = rng.randrange(n), rng.choice([1, 4, 8, 64, 512])
    b = bytearray(data)
    b[at:at + ln] = bytes([0 if i % 2 else 0xFF]) * len(b[at:at + ln])
    put(bytes(b))
# Flipped bits, one to eight at a time.
for i in range(per // 4):
    b = bytearray(data)
    for _ in range(rng.randrange(1, 9)):
        at = rng.randrange(n)
        b[at] ^= 1 << rng.randrange(8)
    put(bytes(b))
PY
}

# Runs one command on every variant; a signal (status above 128), a time-out
# or a sanitizer report fails.
check() {
  label=$1
  shift
  for v in "$work"/v/*; do
    cmd=$(printf '%s\n' "$*" | sed "s|@|$v|g")
    timeout 60 sh -c "$cmd" >/dev/null 2>"$work/err" </dev/null
    rc=$?
    if [ $rc -ge 124 ] || grep -q 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' "$work/err"; then
      echo "FAIL: $label $(basename "$v"): status $rc"
      head -5 "$work/err"
      cp "$v" "$work/../damaged-$(basename "$v")" 2>/dev/null
      fail=1
    fi
  done
}

variants "$src/app/diagram/fuzz/doc_corpus/two_pages.zdx"
check document "'$bin/kvpage' info @"
variants "$src/importers/biff/fuzz/corpus/book8.xls"
check workbook "'$bin/kvbiff' read @"
variants "$src/importers/mdf/tests/data/engine.dat"
check mdf "'$bin/kvconvert' mdf-info @ && '$bin/kvconvert' mdf2nc @ '$work/out.nc'; rm -f '$work/out.nc'"
variants "$src/importers/fevis/fuzz/corpus/pulse.fev"
check fevis "'$bin/kvconvert' fevis2nc @ '$work/out.nc'; rm -f '$work/out.nc'"
variants "$src/platform/nc/fuzz/corpus/classic.nc"
cat > "$work/read.vn" <<'VN'
id = nc_open("in.nc", 0);
if (id >= 0) {
  for (v in 0:7) { nc_varget(id, v); }
  nc_close(id);
}
VN
check netcdf "cp @ '$work/in.nc' && cd '$work' && '$bin/quillet' read.vn"
printf '# t y\n0 1\n1 4\n2 9\n3 16\n4 25\n5 36\n6 49\n7 64\n' > "$work/points.txt"
variants "$work/points.txt"
check text "'$bin/kvdata' xy put '$work/t.zdx' @; rm -f '$work/t.zdx'"
exit $fail
