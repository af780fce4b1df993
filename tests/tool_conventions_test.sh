#!/bin/sh
# The command-line tools follow the system's conventions: --help and
# --version answer on stdout with status 0; failures name the file and the
# system's reason on stderr, once, with status 1; missing output folders are
# made; headless runs say nothing on stderr. One case a line:
#   expect STATUS 'FIRST STDERR LINE' TOOL ARGS...   ('' for a quiet stderr)
bin=$1
src=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
unset XDG_RUNTIME_DIR KV_TRACE
export QT_QPA_PLATFORM=offscreen
failures=0

expect() {
  want_rc=$1 want_err=$2
  shift 2
  tool=$1
  shift
  "$bin/$tool" "$@" > out.txt 2> err.txt < /dev/null
  rc=$?
  got_err=$(head -n 1 err.txt)
  if [ "$rc" != "$want_rc" ] || [ "$got_err" != "$want_err" ]; then
    echo "FAIL: $tool $*: status $rc (want $want_rc), stderr '$got_err' (want '$want_err')"
    failures=$((failures + 1))
  fi
}

# --help and --version on every program of the build's bin folder (test
# programs, fuzz targets and benchmarks aside), so that a new one cannot
# forget them.
tools=$(cd "$bin" && for f in *; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  case $f in *.so|*.so.*|*_tests|*_tests_[0-9]*|*_fuzz|*_bench) continue ;; esac
  echo "$f"
done)
for must in quillet kvpage kvdata kvgrid kvconvert kvbiff cfbtool gfxdemo kvview korvane qlserver zdxtool kvrc kvtestbed; do
  echo "$tools" | grep -qx "$must" || { echo "FAIL: $must is not in $bin"; failures=$((failures + 1)); }
done
for t in $tools; do
  expect 0 '' $t --version
  grep -q "^$t (Korvane) [0-9]" out.txt || { echo "FAIL: $t --version printed '$(cat out.txt)'"; failures=$((failures + 1)); }
  expect 0 '' $t --help
  grep -qi usage out.txt || { echo "FAIL: $t --help printed no usage"; failures=$((failures + 1)); }
  # An option the tool does not know is named, never taken for a file or a
  # command; the usage follows, status 2.
  expect 2 "$t: unknown option --bogus" $t --bogus
  grep -qi usage err.txt || { echo "FAIL: $t --bogus printed no usage"; failures=$((failures + 1)); }
done
# The usage text of a tool that prints its version there says the system's.
expect 0 '' zdxtool --help
grep -q "^zdxtool (Korvane) [0-9]" out.txt || { echo "FAIL: zdxtool --help began '$(head -n 1 out.txt)'"; failures=$((failures + 1)); }
# A file-size limit makes a write fail; it never ends a program of the
# system (SIGXFSZ, status 153), from its first line on: --version's line to
# a file past a limit of 0 bytes.
for t in quillet kvpage kvdata kvgrid kvconvert kvbiff cfbtool gfxdemo kvview korvane qlserver zdxtool kvrc \
         kvtestbed draw_images; do
  ( ulimit -f 0; exec "$bin/$t" --version > limited.txt 2> /dev/null < /dev/null )
  rc=$?
  [ $rc != 153 ] || { echo "FAIL: $t ended by a file-size limit"; failures=$((failures + 1)); }
done
expect 0 '' kvpage --help
for sub in blocks lists copy paste scale axes layout layer-roundtrip tables table-edit new info render picture \
           picture-draw groups plot datasets diagrams forms tools layers; do
  grep -q "kvpage .*$sub" out.txt || { echo "FAIL: kvpage --help lacks $sub"; failures=$((failures + 1)); }
done

# Garbage and missing inputs.
printf 'not a workbook' > junk.xls
: > empty.txt
printf '# only a comment\n' > comment.txt
expect 1 'kvbiff: junk.xls: no readable BIFF file' kvbiff version junk.xls
expect 1 'kvbiff: missing.xls: No such file or directory' kvbiff version missing.xls
expect 1 'kvbiff: missing.xls: No such file or directory' kvbiff sheets missing.xls
expect 1 'kvdata: empty.txt: no points (no line holds a number)' kvdata xy put e.zdx empty.txt
expect 1 'kvdata: comment.txt: no points (no line holds a number)' kvdata xy put e.zdx comment.txt
[ ! -e e.zdx ] || { echo "FAIL: kvdata left e.zdx behind"; failures=$((failures + 1)); }
expect 1 'kvpage: missing.zdx: No such file or directory' kvpage info missing.zdx
expect 1 'kvpage: blocks: the output folder is an empty path' kvpage blocks ''

# Refusals name a file as it was given, also beyond ASCII.
printf 'junk' > 'jä.zdx'
mkfifo 'fä.zdx'
expect 1 'kvpage: ä.zdx: No such file or directory' kvpage info 'ä.zdx'
expect 1 'kvpage: fä.zdx is no regular file: it is a FIFO' kvpage info 'fä.zdx'
expect 1 'kvpage: jä.zdx is not a Korvane document.' kvpage info 'jä.zdx'
expect 1 'kvdata: cannot read ä.txt: No such file or directory' kvdata xy put e.zdx 'ä.txt'
expect 1 'kvdata: fä.zdx is no regular file: it is a FIFO' kvdata xy info 'fä.zdx'
expect 1 'kvdata: jä.zdx: The file is not a compound file' kvdata xy info 'jä.zdx'

# A folder kvrc is to read that is not there fails, naming it, rather than
# packing a block without its texts.
mkdir -p res
expect 1 'kvrc: nores: No such file or directory' kvrc out.cpp res nores
[ ! -e out.cpp ] || { echo "FAIL: kvrc wrote out.cpp without its folder"; failures=$((failures + 1)); }
# Its output is refused as every writer refuses it, with the system's reason.
expect 1 'kvrc: nodir/out.cpp: No such file or directory' kvrc nodir/out.cpp res
mkfifo fifo.cpp
expect 1 'kvrc: fifo.cpp cannot be written: it is a FIFO, not a regular file, and is left as it is' kvrc fifo.cpp res

# The programs that need a display say so without one (no abort, no core).
( unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
  expect 1 'kvview: no display: kvview needs a graphical session (DISPLAY or WAYLAND_DISPLAY), or QT_QPA_PLATFORM=offscreen' \
    kvview shots shots
  exit "$failures" ) || failures=$((failures + 1))
# Nor with a display that does not answer: named, status 1.
quiet=93
while [ -e "/tmp/.X11-unix/X$quiet" ] || [ -e "/tmp/.X$quiet-lock" ]; do quiet=$((quiet + 1)); done
( unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  export DISPLAY=":$quiet" HOME="$work/quiet"
  expect 1 "kvview: cannot reach the display :$quiet: no X server answers there; name one that does in DISPLAY, or QT_QPA_PLATFORM=offscreen" \
    kvview shots shots
  expect 1 "korvane: cannot reach the display :$quiet: no X server answers there. Run scripts without one with quillet." \
    korvane
  exit "$failures" ) || failures=$((failures + 1))

# korvane: a document that is not there is said to be missing, naming it;
# ended by SIGTERM it ends by that signal (status 143 here), as quillet does.
mkdir -p home run
chmod 700 run
( export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/run"
  "$bin/korvane" missing.zdx > out.txt 2> err.txt < /dev/null
  rc=$?
  grep -qx "korvane: $work/missing.zdx" err.txt && grep -qx "The file or its folder cannot be found." err.txt &&
    [ $rc = 1 ] ||
    { echo "FAIL: korvane missing.zdx: status $rc, stderr '$(cat err.txt)'"; exit 1; }
  "$bin/korvane" > out.txt 2> err.txt < /dev/null &
  pid=$!
  sleep 5
  kill -TERM $pid
  wait $pid
  rc=$?
  [ $rc = 143 ] || { echo "FAIL: korvane ended by SIGTERM: status $rc"; exit 1; } ) || failures=$((failures + 1))

# A document title with a character a document cannot hold is stored all
# the same, and said; one it can hold is stored without a word.
expect 0 'kvpage: the title holds characters a document cannot hold; it is stored as "Titel °C ?"' \
  kvpage new omega.zdx --title 'Titel °C Ω'
expect 0 '' kvpage new celsius.zdx --title 'Titel °C µ ä €'

# Output folders are made.
expect 0 '' kvpage blocks new/sub
[ -f new/sub/blocks.png ] || { echo "FAIL: kvpage blocks wrote no new/sub/blocks.png"; failures=$((failures + 1)); }
: > file
expect 1 'kvpage: cannot create file/sub: Not a directory' kvpage blocks file/sub

# kvpage plot: a bad option value is named with what the option takes, not
# answered with the whole usage; its targets are looked at before anything
# is drawn, and a missing folder is named, not the file that is to be made.
printf '1\n2\n3\n' > d.txt
mkdir -p isdir.png
expect 2 "kvpage: --log takes x, y or x,y, not 'z'" kvpage plot p.png d.txt --log z
expect 2 "kvpage: --reverse takes x, y or x,y, not 'x,q'" kvpage plot p.png d.txt --reverse x,q
expect 2 "kvpage: --grid takes major, minor, min and max, separated by commas, not 'fine'" kvpage plot p.png d.txt --grid fine
expect 2 "kvpage: --dpi takes a number from 50 to 600, not '20'" kvpage plot p.png d.txt --dpi 20
expect 2 "kvpage: --diagrams takes a number from 1 to 64, not '2x'" kvpage plot p.png d.txt --diagrams 2x
expect 2 "kvpage: --clip takes a number from 0 to 15, not '99999999999999999999'" kvpage plot p.png d.txt --clip 99999999999999999999
expect 2 'kvpage: --dpi needs a value' kvpage plot p.png d.txt --dpi
expect 2 'kvpage: --save takes a file name, not an empty path' kvpage plot p.png d.txt --save ''
expect 2 'kvpage: unknown option --bogus (kvpage plot alone lists them)' kvpage plot p.png d.txt --bogus
expect 1 'kvpage: cannot save nodir/x.zdx: nodir: No such file or directory' kvpage plot p.png d.txt --save nodir/x.zdx
expect 1 'kvpage: cannot save file/x.zdx: file: Not a directory' kvpage plot p.png d.txt --save file/x.zdx
[ ! -e p.png ] || { echo "FAIL: kvpage plot drew p.png before refusing its save target"; failures=$((failures + 1)); }
expect 1 'kvpage: cannot write nodir/p.png: nodir: No such file or directory' kvpage plot nodir/p.png d.txt
expect 1 'kvpage: cannot write isdir.png: Is a directory' kvpage plot isdir.png d.txt
expect 1 'kvpage: cannot write file/p.pdf: file: Not a directory' kvpage plot file/p.pdf d.txt
# Targets the shared writers do not replace are refused with the reason,
# the picture and the document alike, before either is written.
mkfifo fifo.png fifo.zdx
python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("sock.png")'
expect 1 'kvpage: cannot write fifo.png: it is a FIFO, not a regular file, and is left as it is' kvpage plot fifo.png d.txt
expect 1 'kvpage: cannot write sock.png: it is a socket, not a regular file, and is left as it is' kvpage plot sock.png d.txt
expect 1 'kvpage: cannot save fifo.zdx: it is a FIFO, not a regular file, and is left as it is' \
  kvpage plot p.png d.txt --save fifo.zdx
[ ! -e p.png ] || { echo "FAIL: kvpage plot drew p.png before refusing the FIFO it was to save into"; failures=$((failures + 1)); }
# A document read from a FIFO is refused at once, not waited on.
expect 1 'kvpage: fifo.zdx is no regular file: it is a FIFO' kvpage render fifo.zdx 1 r.png
expect 1 'kvpage: fifo.zdx is no regular file: it is a FIFO' kvpage info fifo.zdx
[ -p fifo.png ] && [ -p fifo.zdx ] && [ -S sock.png ] || { echo "FAIL: kvpage plot replaced a FIFO or socket"; failures=$((failures + 1)); }
if [ "$(id -u)" = 0 ] && mknod null.png c 1 3 2> /dev/null; then
  expect 1 'kvpage: cannot write null.png: it is a character device, not a regular file, and is left as it is' \
    kvpage plot null.png d.txt
fi
expect 0 '' kvpage plot p.png d.txt --save saved.zdx
[ -s p.png ] && [ -s saved.zdx ] || { echo "FAIL: kvpage plot --save wrote nothing"; failures=$((failures + 1)); }

# kvdata and kvconvert give the reasons the other writers give: a target
# no writer replaces, a file-size limit.
mkfifo fifo.txt
mkdir -p dir.zdx
expect 1 'kvdata: fifo.zdx cannot be written: it is a FIFO, not a regular file, and is left as it is' \
  kvdata xy put fifo.zdx d.txt
expect 1 'kvdata: dir.zdx cannot be written: it is a folder' kvdata xy put dir.zdx d.txt
expect 1 'kvdata: fifo.txt is no regular file: it is a FIFO no program writes to' kvdata xy put e.zdx fifo.txt
expect 1 'kvdata: fifo.zdx is no regular file: it is a FIFO' kvdata xy info fifo.zdx
( ulimit -f 1; exec "$bin/kvdata" xy put limited.zdx d.txt ) > out.txt 2> err.txt
grep -q '^kvdata: limited.zdx: .*larger than this system allows' err.txt ||
  { echo "FAIL: kvdata under a file-size limit said '$(cat err.txt)'"; failures=$((failures + 1)); }
[ ! -e limited.zdx ] || { echo "FAIL: kvdata left limited.zdx"; failures=$((failures + 1)); }
# A write that fails once the document is open (its data streams, the
# picture of a plot) names the system's reason.
seq 200000 > many.txt
( ulimit -f 100; exec "$bin/kvdata" xy put limited.zdx many.txt ) > out.txt 2> err.txt
[ "$(cat err.txt)" = 'kvdata: limited.zdx: cannot write the data streams: File too large' ] ||
  { echo "FAIL: kvdata's streams under a file-size limit said '$(cat err.txt)'"; failures=$((failures + 1)); }
mkdir -p mnt
if unshare -m sh -c 'mount -t tmpfs -o size=256k none mnt' 2> /dev/null; then
  unshare -m sh -c "mount -t tmpfs -o size=256k none mnt && '$bin/kvdata' xy put mnt/full.zdx many.txt 2> err1.txt;
    '$bin/kvdata' xy put mnt/small.zdx d.txt > /dev/null && dd if=/dev/zero of=mnt/fill bs=4k 2> /dev/null;
    '$bin/kvdata' xy plot mnt/small.zdx mnt/p.png 2> err2.txt"
  [ "$(cat err1.txt)" = 'kvdata: mnt/full.zdx: cannot write the data streams: No space left on device' ] ||
    { echo "FAIL: kvdata's streams on a full disk said '$(cat err1.txt)'"; failures=$((failures + 1)); }
  [ "$(cat err2.txt)" = 'kvdata: mnt/p.png: cannot be written: No space left on device' ] ||
    { echo "FAIL: kvdata's picture on a full disk said '$(cat err2.txt)'"; failures=$((failures + 1)); }
else
  echo "note: the full-disk cases of kvdata need a private mount namespace"
fi
cp "$src/importers/mdf/tests/data/engine.dat" engine.dat
cp "$src/importers/fevis/fuzz/corpus/pulse.fev" pulse.fev
for conv in "mdf2nc engine.dat" "fevis2nc pulse.fev"; do
  ( ulimit -f 2; exec "$bin/kvconvert" $conv limited.nc ) > out.txt 2> err.txt
  grep -q 'cannot be written: File too large' err.txt ||
    { echo "FAIL: kvconvert $conv under a file-size limit said '$(cat err.txt)'"; failures=$((failures + 1)); }
  [ ! -e limited.nc ] || { echo "FAIL: kvconvert $conv left limited.nc"; failures=$((failures + 1)); }
done

# A document cut short: the damaged streams are named.
expect 0 '' kvpage new doc.zdx --pages 3
grep -q '(3 pages)' out.txt || { echo "FAIL: kvpage new said '$(cat out.txt)'"; failures=$((failures + 1)); }
expect 0 '' kvpage info doc.zdx
size=$(stat -c %s doc.zdx)
head -c $((size * 2 / 3)) doc.zdx > cut.zdx
"$bin/kvpage" info cut.zdx > /dev/null 2> err.txt
rc=$?
[ "$rc" = 1 ] && grep -q '^kvpage: cut.zdx: ' err.txt || {
  echo "FAIL: kvpage info cut.zdx: status $rc, stderr '$(cat err.txt)'"; failures=$((failures + 1)); }

# Scripts that load libraries and the page model stay quiet on stderr.
printf 'loadlib("lm_ncdf")\nx = 1;\n' > quiet.vn
expect 0 '' quillet quiet.vn

# Page exports into a folder that does not exist answer 0 and say why, once.
cat > export.vn <<'VN'
d = ObjCreate("OBJ_DOCUMENT");
p = ObjCreate("OBJ_PAGE");
ObjSet(d, 1, [p])
ObjSet(p, 35, "nodir/page.png", 2, 1)
ObjSet(p, 31, "nodir/page.emf")
ObjSet(d, 21, 1, 1, "nodir/run.pdf")
VN
expect 0 'error: cannot write nodir/page.png: No such file or directory' quillet export.vn
[ "$(grep -c 'cannot write' err.txt)" = 3 ] || { echo "FAIL: export failures reported: $(cat err.txt)"; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo ok
exit "$failures"
