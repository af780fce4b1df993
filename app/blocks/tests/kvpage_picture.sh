#!/bin/sh
# Pictures kept in a compound file: `kvpage picture` in modes 1, 2 and 3,
# the stream names, and drawing the page back once the files are gone
# (modes 1 and 3 still show the picture, mode 2 shows the not-found box).
kvpage=$1
cfbtool=$2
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
grep -q 'damaged stream "Img 10000"' "$out/cut/err.txt" || { echo "cut picture: $(cat "$out/cut/err.txt")"; exit 1; }
[ ! -e "$out/cut/page.png" ] || { echo "cut picture: page.png written"; exit 1; }
# Bad command lines and files.
"$kvpage" picture "$out/x.zdx" --mode 4 "$out/a.png" > /dev/null 2>&1; [ $? = 2 ] || { echo "mode 4 accepted"; exit 1; }
"$kvpage" picture-draw "$out/none.zdx" "$out/n.png" > /dev/null 2>&1 && { echo "a missing file drew"; exit 1; }
exit 0
