#!/bin/sh
# Script files in UTF-8 (as editors on Linux save them), with a byte-order
# mark and in Windows-1252 (as files from Windows are) run alike: every text
# arrives in the script as Windows-1252 and leaves it converted once, printed,
# drawn, written into netCDF and handed to a program (script_files/main.vn).
quillet=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run" "$dir/tmp"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp"
cp "$here/script_files/"*.vn "$dir/" && cd "$dir" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
t="Temperatur °C µs ä €"
# The program _system starts writes its arguments into a pipe that this
# script reads to its end: no waiting for a file to appear.
mkfifo args.fifo || exit 1
printf '#!/bin/sh\nprintf "%%s|" "$@" > args.fifo\n' > show.sh && chmod +x show.sh
printf '\357\273\277' > bom.vn && cat main.vn >> bom.vn
iconv -f UTF-8 -t CP1252 main.vn > cp1252.vn || fail iconv
for script in main.vn bom.vn cp1252.vn; do
  rm -f title.png title.svg title.pdf units.nc
  cat args.fifo > got.txt &
  reader=$!
  "$quillet" "$script" > out.txt 2> err.txt
  status=$?
  grep -qx "_system: ok" out.txt || : > args.fifo  # no program started: the reader ends
  wait $reader
  got=$(cat got.txt)
  [ $status -eq 0 ] || { cat out.txt err.txt; fail "$script: the script failed"; }
  # part.vn holds a character Windows-1252 lacks: said once each time it is
  # read (load, eval_file, evalp_file), with its line; nothing else.
  lost="part.vn: line 3: 'Ω' cannot be held in a script's text; it is read as '?'"
  [ "$(grep -c "$lost" err.txt)" = 3 ] || fail "$script: the lost character: $(cat err.txt)"
  grep -v "$lost" err.txt | grep -q . && fail "$script: $(cat err.txt)"
  head -n 1 out.txt | grep -qx "$t" || fail "$script: print: $(head -n 1 out.txt)"
  for want in file load eval_file evalp_file "line of an error" "axis title" "png export" "svg export" \
      "pdf export" "netcdf attribute" _system; do
    grep -qx "$want: ok" out.txt || fail "$script: no row $want: $(cat out.txt)"
  done
  [ "$(wc -l < out.txt)" -eq 12 ] || fail "$script: more output than the rows: $(cat out.txt)"
  [ "$got" = "Ã¤|Ã¤|" ] || fail "$script: _system handed over '$got'"
  # Drawn as the characters, in the text of the SVG (one element a glyph) and the PDF.
  svg=$(tr -d '\n' < title.svg | grep -o '<text[^>]*>[^<]*</text>' | sed 's/<[^>]*>//g' | tr -d '\n')
  case "$svg" in *"$t"*) ;; *) fail "$script: svg text: $svg" ;; esac
  [ -s title.png ] || fail "$script: no png"
  if command -v pdftotext >/dev/null; then
    pdftotext title.pdf title.txt || fail pdftotext
    grep -q "$t" title.txt || fail "$script: pdf: $(grep Temperatur title.txt)"
  fi
  # The attribute holds the two UTF-8 bytes of "°" before "KW".
  LC_ALL=C grep -q "$(printf '\302\260KW')" units.nc || fail "$script: units.nc holds no UTF-8 °KW"
  if command -v ncdump >/dev/null; then
    ncdump -h units.nc | grep -q ':units = "°KW"' || fail "$script: ncdump: $(ncdump -h units.nc)"
    ncdump -h units.nc | grep -q ":title = \"$t\"" || fail "$script: ncdump: $(ncdump -h units.nc)"
  fi
done
exit 0
