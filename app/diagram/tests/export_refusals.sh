#!/bin/bash
# Page exports that the system refuses (a file-size limit stands in for a
# full disk) answer 0 and say the system's reason; a title far larger than
# any device draws is drawn within bounds, with a word about what was left
# out, instead of refusing the picture.
quillet=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir"
cd "$dir" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
cat > page.vn <<'VN'
d = ObjCreate("OBJ_DOCUMENT");
p = ObjCreate("OBJ_PAGE");
ObjSet(d, 1, p);
L = ObjCreate("OBJ_LAYER");
ObjSet(p, 1, L);
ObjSet(L, 3, [3, -14, 15, 11]);
x = 1:30;
ObjSet(L, 20, ObjCreate("OBJ_XYDATASET", "c", x, x .* x));
ObjSet(L, 30, "X", "time");
print ObjSet(p, 21, "p.pdf")
print ObjSet(d, 21, 1, 1, "d.pdf")
print ObjSet(p, 35, "p.png", 2, 0)
print ObjSet(p, 35, "p.bmp")
print ObjSet(p, 31, "p.emf", 1, 1)
print ObjSet(p, 31, "p.wmf")
print ObjSet(p, 31, "p.svg")
ObjDestroy(d);
VN
out=$( (trap '' XFSZ; ulimit -f 1; "$quillet" page.vn) 2>err.txt)
[ "$(echo $out)" = "0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000" ] || { cat err.txt; fail "full disk: $out"; }
for f in p.pdf d.pdf p.png p.bmp p.emf p.wmf p.svg; do
  grep -q "cannot write $f: .*File too large" err.txt || fail "$f: no reason: $(cat err.txt)"
  [ ! -e $f ] || fail "$f left behind"
done
grep -q "nothing to draw" err.txt && fail "a refusal without its reason: $(cat err.txt)"
out=$("$quillet" page.vn 2>err.txt)
[ "$(echo $out)" = "1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 1.0000" ] || { cat err.txt; fail "without a limit: $out"; }

# Every way a page goes to a file, against names no file can be made
# under: each failure says its file once, whatever the device's own words.
head='d = ObjCreate("OBJ_DOCUMENT"); p = ObjCreate("OBJ_PAGE"); ObjSet(d, 1, p);
L = ObjCreate("OBJ_LAYER"); ObjSet(p, 1, L); ObjSet(L, 3, [3, -14, 15, 11]);
ObjSet(L, 20, ObjCreate("OBJ_XYDATASET", "c", 1:30, 1:30));'
exports=('ObjSet(p, 21, "@.pdf")' 'ObjSet(d, 21, 1, 1, "@.pdf")' 'ObjSet(p, 35, "@.png", 2, 0)'
  'ObjSet(p, 35, "@.bmp")' 'ObjSet(p, 35, "@.jpg")' 'ObjSet(p, 31, "@.emf", 1, 1)' 'ObjSet(p, 31, "@.wmf")'
  'ObjSet(p, 31, "@.svg")')
mkdir -p isdir.pdf isdir.png isdir.bmp isdir.jpg isdir.emf isdir.wmf isdir.svg
for e in pdf png bmp jpg emf wmf svg; do
  mkfifo fifo.$e
  ln -s loop.$e loop.$e
done
for base in nodir/x "$dir/nodir/x" isdir fifo loop; do
  { echo "$head"; for c in "${exports[@]}"; do echo "print ${c//@/$base};"; done; echo 'ObjDestroy(d);'; } > names.vn
  out=$(timeout 60 "$quillet" names.vn 2> err.txt)
  [ "$(echo $out)" = "0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000" ] || { cat err.txt; fail "$base: $out"; }
  [ "$(grep -c '^error: ' err.txt)" = 8 ] || fail "$base: not one line a failure: $(cat err.txt)"
  for e in pdf png bmp jpg emf wmf svg; do
    grep -q -F "$base.$e" err.txt || fail "$base.$e: not named: $(cat err.txt)"
  done
  while IFS= read -r line; do
    [ "$(printf '%s\n' "$line" | grep -o -F "$base." | wc -l)" = 1 ] || fail "the file named other than once: $line"
  done < <(grep '^error: ' err.txt)
  grep -q "nothing to draw" err.txt && fail "$base: a refusal without its reason: $(cat err.txt)"
done
[ -p fifo.pdf ] && [ -d isdir.png ] || fail "a FIFO or folder under an export's name was replaced"

# A name not ending in ".pdf" is a printer's: none of that name here.
printf '%s\nprint ObjSet(p, 21, "out.ps");\nprint ObjSet(d, 21, 1, 1, "Office");\nObjDestroy(d);\n' "$head" > printer.vn
out=$("$quillet" printer.vn 2> err.txt)
[ "$(echo $out)" = "0.0000 0.0000" ] || { cat err.txt; fail "printers: $out"; }
[ "$(cat err.txt)" = "error: cannot print to out.ps: no printer of that name
error: cannot print to Office: no printer of that name" ] || fail "printers: $(cat err.txt)"
[ ! -e out.ps ] || fail "out.ps written"

# ".pdf" in any case is a file, as page exports take it.
printf '%s\nprint ObjSet(d, 21, 1, 1, "up.PDF");\nprint ObjSet(p, 21, "mixed.Pdf");\nObjDestroy(d);\n' "$head" > upper.vn
out=$("$quillet" upper.vn 2> err.txt)
[ "$(echo $out)" = "1.0000 1.0000" ] || { cat err.txt; fail "upper-case .PDF: $out"; }
[ "$(head -c 4 up.PDF)" = "%PDF" ] && [ "$(head -c 4 mixed.Pdf)" = "%PDF" ] || fail "upper-case .PDF: no PDF written"

# A title of a crafted size: the picture ends 30 cm beyond the diagram.
cat > huge.vn <<'VN'
d = ObjCreate("OBJ_DOCUMENT");
p = ObjCreate("OBJ_PAGE");
ObjSet(d, 1, p);
L = ObjCreate("OBJ_LAYER");
ObjSet(p, 1, L);
ObjSet(L, 3, [3, -14, 15, 11]);
x = 1:30;
ObjSet(L, 20, ObjCreate("OBJ_XYDATASET", "c", x, x));
ObjSet(L, 30, "X", "@s{777777702}time");
print ObjSet(p, 35, "huge.png", 2, 0)
print ObjSet(p, 21, "huge.pdf")
print ObjSet(p, 31, "huge.svg")
ObjDestroy(d);
VN
out=$("$quillet" huge.vn 2>err.txt)
[ "$(echo $out)" = "1.0000 1.0000 1.0000" ] || { cat err.txt; fail "huge title: $out"; }
[ "$(grep -c "beyond its diagrams" err.txt)" = 2 ] || fail "huge title: no word of the cut: $(cat err.txt)"
grep -q 'width="[0-9][0-9]\{0,3\}\.[0-9]*mm"' huge.svg || fail "huge title: svg size: $(head -c 400 huge.svg)"
grep -q "engine == 0" err.txt && fail "huge title: the device was refused: $(cat err.txt)"
size=$(python3 -c "import struct; b=open('huge.png','rb').read(24); print(*struct.unpack('>II', b[16:24]))")
set -- $size
[ "$1" -le 4000 ] && [ "$2" -le 4000 ] || fail "huge title: picture of $size pixels"
exit 0
