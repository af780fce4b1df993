#!/bin/sh
# Pictures kept in a compound file: `kvpage picture` in modes 1, 2 and 3,
# the stream names, and drawing the page back once the files are gone
# (modes 1 and 3 still show the picture, mode 2 shows the not-found box);
# a damaged kept picture is named once by every command that reads it.
kvpage=$1
cfbtool=$2
quillet=$3
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
"$kvpage" blocks "$out/pages" > /dev/null 2>&1 || { mkdir -p "$out/pages" && "$kvpage" blocks "$out/pages" > /dev/null 2>&1; } || { echo "kvpage blocks failed"; exit 1; }
for mode in 1 2 3; do
  mkdir -p "$out/m$mode"
  cp "$out/pages/pictures/sample.png" "$out/pages/pictures/sample.jpg" "$out/m$mode/"
  "$kvpage" picture "$out/m$mode/doc.zdx" "$out/m$mode/sample.png" "$out/m$mode/sample.jpg" --mode $mode > /dev/null \
    || { echo "kvpage picture --mode $mode failed"; exit 1; }
  list=$("$cfbtool" list "$out/m$mode/doc.zdx")
  if [ $mode = 2 ]; then
    echo "$list" | grep -q "Img 1000" && { echo "mode 2 keeps no stream"; exit 1; }
  else
    # The document's object counter starts at 10000.
    echo "$list" | grep -q "Img 10000" || { echo "mode $mode: no Img 10000"; echo "$list"; exit 1; }
    echo "$list" | grep -q "Img 10001" || { echo "mode $mode: no Img 10001"; exit 1; }
  fi
  rm "$out/m$mode/sample.png" "$out/m$mode/sample.jpg"
  "$kvpage" picture-draw "$out/m$mode/doc.zdx" "$out/m$mode/page.png" > /dev/null || { echo "picture-draw $mode failed"; exit 1; }
  [ -s "$out/m$mode/page.png" ] || { echo "no page.png for mode $mode"; exit 1; }
done
# A kept picture whose stream is cut is damage to the file, named as such,
# not a picture file that went missing; nothing is drawn.
mkdir -p "$out/cut/tree"
for s in "Page 1" "Img 10000" "Img 10001"; do
  "$cfbtool" extract "$out/m1/doc.zdx" "$s" "$out/cut/tree/$s" || { echo "extract $s failed"; exit 1; }
done
truncate -s 6000 "$out/cut/tree/Img 10000"
"$cfbtool" create --sector 512 "$out/cut/tree" "$out/cut/doc.zdx" || { echo "cfbtool create failed"; exit 1; }
"$kvpage" picture-draw "$out/cut/doc.zdx" "$out/cut/page.png" > /dev/null 2> "$out/cut/err.txt" && { echo "a cut picture drew"; exit 1; }
[ "$(cat "$out/cut/err.txt")" = "kvpage: $out/cut/doc.zdx: damaged stream \"Img 10000\"" ] \
  || { echo "cut picture: $(cat "$out/cut/err.txt")"; exit 1; }
[ ! -e "$out/cut/page.png" ] || { echo "cut picture: page.png written"; exit 1; }
# The same damage in a document of the desktop: info, render and
# paste-diagram say it in one line and fail; nothing is written.
mkdir -p "$out/doc/tree"
cp "$out/pages/pictures/sample.png" "$out/doc/"
cat > "$out/doc/make.vn" <<'VN'
d = ObjCreate("OBJ_DOCUMENT");
p = ObjCreate("OBJ_PAGE"); ObjSet(d, 1, p);
L = ObjCreate("OBJ_LAYER"); ObjSet(p, 1, L);
i = ObjCreate("OBJ_OLEITEM", "sample.png");
ObjSet(L, 21, i); ObjSet(i, 23, 1); ObjSet(i, 30);
ObjSet(d, 18, "doc.zdx");
VN
(cd "$out/doc" && "$quillet" make.vn) > /dev/null || { echo "make.vn failed"; exit 1; }
summary=$(printf '\005SummaryInformation')
for s in "Page 0" Contents "Img 10000" "$summary"; do
  "$cfbtool" extract "$out/doc/doc.zdx" "$s" "$out/doc/tree/$s" || { echo "extract $s failed"; exit 1; }
done
"$kvpage" info "$out/doc/doc.zdx" > /dev/null 2> "$out/doc/err.txt" && [ ! -s "$out/doc/err.txt" ] \
  || { echo "whole document: $(cat "$out/doc/err.txt")"; exit 1; }
truncate -s 6000 "$out/doc/tree/Img 10000"
"$cfbtool" create --sector 512 "$out/doc/tree" "$out/doc/cut.zdx" || { echo "cfbtool create failed"; exit 1; }
before=$(cksum < "$out/doc/cut.zdx")
for run in "info" "render 1 $out/doc/page.png" "paste-diagram"; do
  set -- $run
  cmd=$1
  shift
  "$kvpage" "$cmd" "$out/doc/cut.zdx" "$@" > /dev/null 2> "$out/doc/err.txt"
  rc=$?
  [ $rc = 1 ] || { echo "$cmd on a cut picture: status $rc"; exit 1; }
  [ "$(cat "$out/doc/err.txt")" = "kvpage: $out/doc/cut.zdx: damaged stream \"Img 10000\"" ] \
    || { echo "$cmd on a cut picture: $(cat "$out/doc/err.txt")"; exit 1; }
done
[ ! -e "$out/doc/page.png" ] || { echo "render of a cut picture wrote page.png"; exit 1; }
[ "$(cksum < "$out/doc/cut.zdx")" = "$before" ] || { echo "paste-diagram changed a damaged document"; exit 1; }
# Bad command lines and files.
"$kvpage" picture "$out/x.zdx" --mode 4 "$out/a.png" > /dev/null 2>&1; [ $? = 2 ] || { echo "mode 4 accepted"; exit 1; }
"$kvpage" picture-draw "$out/none.zdx" "$out/n.png" > /dev/null 2>&1 && { echo "a missing file drew"; exit 1; }
# A picture that cannot be read refuses the command in every mode, alone or
# beside a good one: its reason in one line, status 1, and nothing written
# (an existing document keeps its bytes, no new one appears).
mkdir -p "$out/bad"
cp "$out/pages/pictures/sample.png" "$out/bad/good.png"
echo "no picture" > "$out/bad/text.png"
"$kvpage" picture "$out/bad/doc.zdx" "$out/bad/good.png" --mode 1 > /dev/null || { echo "bad: first document failed"; exit 1; }
kept=$(cksum < "$out/bad/doc.zdx")
for mode in 1 2 3; do
  for case in "missing.png|kvpage: $out/bad/missing.png: No such file or directory" \
              "text.png|kvpage: $out/bad/text.png is no picture this program reads"; do
    name=${case%%|*}
    said=${case#*|}
    for target in doc.zdx new.zdx; do
      for pictures in "$out/bad/$name" "$out/bad/good.png $out/bad/$name"; do
        "$kvpage" picture "$out/bad/$target" $pictures --mode $mode > "$out/bad/said.txt" 2> "$out/bad/err.txt"
        rc=$?
        what="mode $mode, $target, $pictures"
        [ $rc = 1 ] || { echo "$what: status $rc"; exit 1; }
        [ "$(cat "$out/bad/err.txt")" = "$said" ] || { echo "$what: $(cat "$out/bad/err.txt")"; exit 1; }
        [ ! -s "$out/bad/said.txt" ] || { echo "$what: $(cat "$out/bad/said.txt")"; exit 1; }
        [ "$(cksum < "$out/bad/doc.zdx")" = "$kept" ] || { echo "$what: the document was replaced"; exit 1; }
        [ ! -e "$out/bad/new.zdx" ] || { echo "$what: a document was written"; exit 1; }
      done
    done
  done
done
exit 0
