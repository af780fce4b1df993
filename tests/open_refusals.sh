#!/bin/sh
# A document that does not open says why once, in the same words whichever
# way it was asked for: a script's ObjCreate in quillet (the answer 0 and
# one warning), `kvpage info`, korvane given the name on its command line,
# and a script's ObjCreate in korvane (a warning, never a box that would
# wait), in English and German. The kinds: a name that is not there, every
# kind of file that is no regular file the runtime names (read from its
# code: a folder, a FIFO (never waited on), a device, a socket), a file of
# text, a file of 0 bytes, and a saved document whose compound-file header
# has one bit flipped.
#   open_refusals.sh BIN
bin=$1
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 1
mkdir -m 700 run
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
unset LC_ALL LC_MESSAGES LANGUAGE
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$bin/quillet" -e 'd = ObjCreate("OBJ_DOCUMENT"); p = ObjCreate("OBJ_PAGE"); ObjSet(d, 1, p);
  ObjSet(d, 18, "whole.zdx");' > /dev/null 2>&1
[ -s whole.zdx ] || { echo "FAIL: no document was saved to damage"; exit 1; }
printf 'one line of text\n' > text.zdx
: > empty.zdx
# The header's sector size (byte 30: 9, 512-byte sectors) with its bit 1
# flipped.
cp whole.zdx flipped.zdx
printf '\013' | dd of=flipped.zdx bs=1 seek=30 conv=notrunc 2> /dev/null
cp flipped.zdx flipped.before
# A compound file's signature followed by nothing a compound file holds.
printf '\320\317\021\340\241\261\032\341' > badhdr.zdx
head -c 1016 /dev/zero >> badhdr.zdx

# NAME|English reason|German reason (after the name)
cat > kinds.txt <<'TABLE'
missing.zdx|: No such file or directory|: Datei oder Verzeichnis nicht gefunden
text.zdx| is not a Korvane document.| ist kein Korvane-Dokument.
empty.zdx| is not a Korvane document.| ist kein Korvane-Dokument.
flipped.zdx|: unexpected file format; the file is damaged or not a document.|: unerwartetes Dateiformat; die Datei ist beschädigt oder kein Dokument.
badhdr.zdx|: unexpected file format; the file is damaged or not a document.|: unerwartetes Dateiformat; die Datei ist beschädigt oder kein Dokument.
TABLE

# The kinds of file that are no regular file, as the runtime names them
# (S_ISDIR "it is a folder", ...) with their German, each made here under a
# document's name; a character device also under a name without extension
# (`korvane /dev/zero`). A kind the runtime names that this test cannot
# make fails it: the table follows the code.
german_of() { sed -n "s/^ *{\"$1\", \"\\(.*\\)\"},\$/\\1/p" "$src/platform/xlib/src/x_reason.cpp" | head -1; }
sed -n 's/^ *if (S_IS\([A-Z]*\)(mode)) return x_said("\(it is a [^"]*\)");$/\1|\2/p' \
    "$src/platform/xlib/src/x_regular.cpp" > nonregular.txt
[ "$(wc -l < nonregular.txt)" -ge 5 ] || fail "the kinds of file that are no regular file were not found in the code"
while IFS='|' read -r mode said; do
  name=$(echo "$mode" | tr 'A-Z' 'a-z').zdx
  case $mode in
    DIR) mkdir "$name" ;;
    FIFO) mkfifo "$name" ;;
    CHR) ln -s /dev/null "$name"; ln -s /dev/zero chr
         echo "chr| is no regular file: $said| ist keine reguläre Datei: $(german_of "$said")" >> kinds.txt ;;
    BLK) device=$(find /dev -maxdepth 2 -type b 2> /dev/null | head -1)
         # Without a block device (a container's /dev) the kind cannot be met.
         [ -n "$device" ] || continue
         ln -s "$device" "$name" ;;
    SOCK) python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$name" ;;
    *) fail "no file of the kind S_IS$mode ($said) can be made here"; continue ;;
  esac
  echo "$name| is no regular file: $said| ist keine reguläre Datei: $(german_of "$said")" >> kinds.txt
done < nonregular.txt

# count TEXT FILE: how many lines of FILE hold TEXT.
count() { grep -cF -- "$1" "$2"; }

# The ways of asking for a document, each given the NAME and the reason
# WHY (after the name) in the language of $lang/$locale; each fails the
# test unless it says why once and waits on nobody.
# A script's ObjCreate in quillet: 0, and the reason once as the warning of
# a refused call.
route_quillet_objcreate() {
  LANG=$locale timeout 60 "$bin/quillet" -e "print ObjCreate(\"OBJ_DOCUMENT\", \"$1\", 1);" > out.txt 2> err.txt
  [ $? = 124 ] && fail "$lang quillet ObjCreate $1: waited"
  [ "$(tr -d ' \n' < out.txt)" = 0.0000 ] || fail "$lang quillet ObjCreate $1: answered '$(cat out.txt)'"
  [ "$(cat err.txt)" = "warning: ObjCreate: $1$2" ] ||
    fail "$lang quillet ObjCreate $1: stderr '$(cat err.txt)', want 'warning: ObjCreate: $1$2'"
}
# kvpage info: the same reason, status 1.
route_kvpage_info() {
  LANG=$locale timeout 60 "$bin/kvpage" info "$1" > out.txt 2> err.txt
  rc=$?
  [ $rc = 1 ] || fail "$lang kvpage info $1: status $rc"
  [ "$(cat err.txt)" = "kvpage: $1$2" ] || fail "$lang kvpage info $1: stderr '$(cat err.txt)', want 'kvpage: $1$2'"
}
# korvane with the name on its command line: start-up ends with status 1
# and says why once. A name that is not there is said in the desktop's own
# words.
route_korvane_command_line() {
  if [ "$1" = missing.zdx ]; then
    [ $lang = de ] && said="Die Datei oder ihr Ordner wurde nicht gefunden." || said="The file or its folder cannot be found."
    want="korvane: $work/$1"
  else
    want="korvane: $work/$1$2"
    said=$want
  fi
  desktop "$work/$1"
  [ $rc = 1 ] || fail "$lang korvane $1: status $rc, stderr '$(cat err.txt)'"
  [ "$(count "$want" err.txt)" = 1 ] && [ "$(count "$said" err.txt)" = 1 ] ||
    fail "$lang korvane $1: stderr '$(cat err.txt)', want '$want' once"
}
# A script's ObjCreate in korvane, of every kind in one run (its start-up
# script, which then ends the program): 0 for each, and each reason once as
# a warning; a box would wait on nobody and the time-out would end the run.
korvane_objcreate_all() {
  {
    echo 'loadlib("lm_lib"); app = ObjGetFirst(0, "OBJ_APPLICATION"); zeros = 0;'
    while IFS='|' read -r name en de; do
      echo "if (ObjCreate(\"OBJ_DOCUMENT\", \"$work/$name\", 1) == 0) { zeros = zeros + 1; }"
    done < kinds.txt
    echo 'WriteProfileInt("Said", "zeros", zeros); ObjSet(app, 19);'
  } > script.vn
  desktop -ini "$work/script.vn"
  [ $rc = 124 ] && fail "$lang korvane's script ObjCreate: waited (a box?)"
  [ $rc = 0 ] || fail "$lang korvane's script ObjCreate: status $rc, stderr '$(cat err.txt)'"
  zeros=$(sed -n 's/^"zeros"=dword:0*\([0-9a-f]*\).*/\1/p' "$work/home-$lang/config/korvane/registry.reg" 2> /dev/null)
  [ "$((0x${zeros:-0}))" = "$(wc -l < kinds.txt)" ] ||
    fail "$lang korvane's script ObjCreate: $((0x${zeros:-0})) answers 0 of $(wc -l < kinds.txt)"
  while IFS='|' read -r name en de; do
    [ $lang = de ] && why=$de || why=$en
    [ "$(count "$work/$name$why" err.txt)" = 1 ] ||
      fail "$lang korvane's script ObjCreate $name: stderr '$(cat err.txt)', want '$work/$name$why' once"
  done < kinds.txt
}
# korvane ARGS...: run in the language's home (korvane keeps the language
# it first chose in the profile), its status in rc.
desktop() {
  HOME="$work/home-$lang" XDG_CONFIG_HOME="$work/home-$lang/config" LANG=$locale timeout 120 "$bin/korvane" "$@" \
    > out.txt 2> err.txt < /dev/null
  rc=$?
}

for lang in en de; do
  if [ $lang = de ]; then locale=de_DE.UTF-8; else locale=C.UTF-8; fi
  mkdir "home-$lang"
  while IFS='|' read -r name en de; do
    [ $lang = de ] && why=$de || why=$en
    for route in quillet_objcreate kvpage_info korvane_command_line; do
      "route_$route" "$name" "$why"
    done
  done < kinds.txt
  korvane_objcreate_all
done
[ -d dir.zdx ] && [ -p fifo.zdx ] && [ ! -e missing.zdx ] && cmp -s flipped.zdx flipped.before ||
  fail "a refused name was changed: $(ls -l)"
exit $failures
