#!/bin/sh
# `kvpage datasets` must print the expected order, selection and undo texts;
# `kvpage plot` draws text files to every output kind and refuses bad data
# and arguments with a message, leaving no output file.
kvpage=$1
expected=$2
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
"$kvpage" datasets > "$out/log" 2>/dev/null || { echo "kvpage datasets failed"; exit 1; }
diff "$expected" "$out/log" || exit 1

printf '0 1\n1 4\n2 9\n# comment\n\n3 16\n' > "$out/a.txt"
printf '5\n3\n4\n' > "$out/b.txt"
for ext in png pdf svg; do
  "$kvpage" plot "$out/p.$ext" "$out/a.txt" "$out/b.txt" --diagrams 2 --log y --grid major,min >/dev/null 2>&1 ||
    { echo "plot to $ext failed"; exit 1; }
  [ -s "$out/p.$ext" ] || { echo "no $ext written"; exit 1; }
done

# Data from a pipe a program writes to is read to its end (/dev/stdin of a
# shell's pipe, a FIFO whose writer is there); a FIFO no program writes to
# is refused at once, and no picture is written.
cat "$out/a.txt" | "$kvpage" plot "$out/piped.png" /dev/stdin >/dev/null 2>&1 || { echo "plot of /dev/stdin failed"; exit 1; }
[ -s "$out/piped.png" ] || { echo "no picture of /dev/stdin"; exit 1; }
mkfifo "$out/pts"
cat "$out/a.txt" > "$out/pts" &
"$kvpage" plot "$out/fifo.png" "$out/pts" >/dev/null 2>&1 || { echo "plot of a FIFO with a writer failed"; exit 1; }
wait
[ -s "$out/fifo.png" ] || { echo "no picture of a FIFO"; exit 1; }
if timeout 60 "$kvpage" plot "$out/idle.png" "$out/pts" > /dev/null 2> "$out/err"; then echo "accepted an idle FIFO"; exit 1; fi
grep -q "pts is no regular file: it is a FIFO no program writes to" "$out/err" || { echo "idle FIFO: $(cat "$out/err")"; exit 1; }
[ ! -e "$out/idle.png" ] || { echo "a picture of an idle FIFO"; exit 1; }

# A page at 150 dpi is A4 in 1240 x 1754 pixels; a repaint reports its time.
"$kvpage" plot "$out/big.png" "$out/a.txt" --dpi 150 --redraw 2 > "$out/log2" 2>/dev/null || { echo "plot --dpi failed"; exit 1; }
grep -q "^redraw [0-9.]* ms" "$out/log2" || { echo "no redraw time"; exit 1; }
[ "$(od -An -tu1 -j16 -N8 "$out/big.png" | tr -s ' ')" = " 0 0 4 216 0 0 6 218" ] || { echo "not 1240 x 1754"; exit 1; }
"$kvpage" diagrams "$out/figs" > /dev/null 2>&1 || { echo "kvpage diagrams failed"; exit 1; }
for f in scales reversed clip hidden selection ygrid interrupted; do
  [ -s "$out/figs/$f.png" ] || { echo "no $f.png"; exit 1; }
done

printf '1 2\n3\n' > "$out/ragged.txt"
printf '1 x\n' > "$out/word.txt"
printf '# nothing\n' > "$out/empty.txt"
printf '1 0\n2 1\n' > "$out/zero.txt"
fails() {
  msg=$1; shift
  if "$kvpage" plot "$out/bad.png" "$@" > /dev/null 2> "$out/err"; then echo "accepted: $*"; exit 1; fi
  grep -q "$msg" "$out/err" || { echo "for $*: expected '$msg', got:"; cat "$out/err"; exit 1; }
  [ ! -e "$out/bad.png" ] || { echo "output left behind for $*"; exit 1; }
}
fails "expected 2 columns" "$out/ragged.txt"
fails "not a finite number: x" "$out/word.txt"
fails "no data" "$out/empty.txt"
fails "positive values" "$out/zero.txt" --log y
fails "No such file" "$out/missing.txt"
fails "from 0 to 15" "$out/a.txt" --clip 16
fails "from 1 to 64" "$out/a.txt" --diagrams 0
fails "from 50 to 600" "$out/a.txt" --dpi 20
fails "kvpage: --grid takes major, minor, min and max, separated by commas, not 'sideways'" "$out/a.txt" --grid sideways
"$kvpage" plot "$out/bad.jpg" "$out/a.txt" > /dev/null 2> "$out/err" && { echo "accepted .jpg"; exit 1; }
grep -q "must end in" "$out/err" || { echo "no message for .jpg"; exit 1; }
exit 0
