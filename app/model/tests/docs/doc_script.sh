#!/bin/sh
# Documents and pages from a quillet script, run in a temporary folder: the
# console output against doc.out, then the files it wrote (a document that
# opens again, PDF files with their page counts, pictures of three formats).
quillet=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run" "$dir/tmp"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp"
cd "$dir" || exit 1
cp "$here/doc.vn" .
actual=$("$quillet" doc.vn 2>/dev/null; echo "status=$?")
expected=$(cat "$here/doc.out"; echo "status=0")
if [ "$actual" != "$expected" ]; then
  printf '%s\n' "$expected" > expected.txt
  printf '%s\n' "$actual" > actual.txt
  diff expected.txt actual.txt
  exit 1
fi
fail() { echo "FAIL: $*"; exit 1; }
if command -v pdfinfo >/dev/null; then
  pdfinfo run.pdf | grep -q "^Pages: *2$" || fail "run.pdf pages"
  pdfinfo page.pdf | grep -q "^Pages: *1$" || fail "page.pdf pages"
fi
[ ! -e one.pdf ] || fail "one.pdf written for a page that does not exist"
head -c 2 page.bmp | grep -q BM || fail "page.bmp"
head -c 4 page.png | tail -c 3 | grep -q PNG || fail "page.png"
[ "$(head -c 2 page.jpg | od -An -tx1 | tr -d ' ')" = ffd8 ] || fail "page.jpg"
[ "$(head -c 4 page.wmf | od -An -tx1 | tr -d ' ')" = d7cdc69a ] || fail "page.wmf"
[ "$(head -c 44 page.emf | tail -c 4)" = " EMF" ] || fail "page.emf"
[ -z "$(ls tmp)" ] || fail "temporary files left: $(ls tmp)"
exit 0
