#!/bin/sh
# A document that does not open says why once, in the same words whichever
# way it was asked for: a script's ObjCreate (quillet; the answer 0 and one
# warning), `kvpage info` and korvane given the name on its command line,
# in English and German. The kinds: a name that is not there, a folder, a
# FIFO (never waited on), a file of text, a file of 0 bytes, and a saved
# document whose compound-file header has one bit flipped.
#   open_refusals.sh BIN
bin=$1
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
mkdir folder.zdx
mkfifo fifo.zdx
printf 'one line of text\n' > text.zdx
: > empty.zdx
# The header's sector size (byte 30: 9, 512-byte sectors) with its bit 1
# flipped.
cp whole.zdx flipped.zdx
printf '\013' | dd of=flipped.zdx bs=1 seek=30 conv=notrunc 2> /dev/null
cp flipped.zdx flipped.before

# NAME|English reason|German reason (after the name)
cat > kinds.txt <<'TABLE'
missing.zdx|: No such file or directory|: Datei oder Verzeichnis nicht gefunden
folder.zdx| is no regular file: it is a folder| ist keine reguläre Datei: es ist ein Ordner
fifo.zdx| is no regular file: it is a FIFO| ist keine reguläre Datei: es ist ein FIFO
text.zdx| is not a Korvane document.| ist kein Korvane-Dokument.
empty.zdx| is not a Korvane document.| ist kein Korvane-Dokument.
flipped.zdx|: unexpected file format; the file is damaged or not a document.|: unerwartetes Dateiformat; die Datei ist beschädigt oder kein Dokument.
TABLE

# count TEXT FILE: how many lines of FILE hold TEXT.
count() { grep -cF -- "$1" "$2"; }

for lang in en de; do
  if [ $lang = de ]; then locale=de_DE.UTF-8; else locale=C.UTF-8; fi
  # korvane keeps the language it first chose in the profile: a home each.
  mkdir "home-$lang"
  while IFS='|' read -r name en de; do
    [ $lang = de ] && why=$de || why=$en
    # A script's ObjCreate: 0, and the reason once as the warning of a
    # refused call.
    LANG=$locale timeout 60 "$bin/quillet" -e "print ObjCreate(\"OBJ_DOCUMENT\", \"$name\", 1);" > out.txt 2> err.txt
    rc=$?
    [ $rc = 124 ] && fail "$lang ObjCreate $name: waited"
    [ "$(tr -d ' \n' < out.txt)" = 0.0000 ] || fail "$lang ObjCreate $name: answered '$(cat out.txt)'"
    [ "$(cat err.txt)" = "warning: ObjCreate: $name$why" ] ||
      fail "$lang ObjCreate $name: stderr '$(cat err.txt)', want 'warning: ObjCreate: $name$why'"
    # kvpage info: the same reason, status 1.
    LANG=$locale timeout 60 "$bin/kvpage" info "$name" > out.txt 2> err.txt
    rc=$?
    [ $rc = 1 ] || fail "$lang kvpage info $name: status $rc"
    [ "$(cat err.txt)" = "kvpage: $name$why" ] ||
      fail "$lang kvpage info $name: stderr '$(cat err.txt)', want 'kvpage: $name$why'"
    # korvane: start-up ends with status 1 and says why once. A name that
    # is not there is said in the desktop's own words; a file of text goes
    # to the start-up script's callback, which names what can be opened.
    case $name in
      missing.zdx) [ $lang = de ] && said="Die Datei oder ihr Ordner wurde nicht gefunden." ||
                     said="The file or its folder cannot be found."
                   want="korvane: $work/$name" ;;
      text.zdx|empty.zdx) [ $lang = de ] && said=": Diese Datei kann nicht geöffnet werden." ||
                            said=": this file cannot be opened."
                          want="korvane: $work/$name$said" ;;
      *) want="korvane: $work/$name$why"; said=$want ;;
    esac
    HOME="$work/home-$lang" XDG_CONFIG_HOME="$work/home-$lang/config" LANG=$locale timeout 120 "$bin/korvane" "$work/$name" > out.txt 2> err.txt < /dev/null
    rc=$?
    [ $rc = 1 ] || fail "$lang korvane $name: status $rc, stderr '$(cat err.txt)'"
    [ "$(count "$want" err.txt)" = 1 ] && [ "$(count "$said" err.txt)" = 1 ] ||
      fail "$lang korvane $name: stderr '$(cat err.txt)', want '$want' once"
  done < kinds.txt
done
[ -d folder.zdx ] && [ -p fifo.zdx ] && [ ! -e missing.zdx ] && cmp -s flipped.zdx flipped.before ||
  fail "a refused name was changed: $(ls -l)"
exit $failures
