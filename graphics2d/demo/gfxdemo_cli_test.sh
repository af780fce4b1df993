#!/bin/sh
# gfxdemo's command line and its behaviour on a full disk.
gfxdemo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

"$gfxdemo" --help > help.txt || fail "--help"
grep -q "usage: gfxdemo OUTDIR" help.txt || fail "--help text"
"$gfxdemo" --version | grep -q "^gfxdemo (Korvane) " || fail "--version"
mkdir bad && cd bad || exit 1
for args in "" "--bogus" "a b" "-x d"; do
  # shellcheck disable=SC2086
  "$gfxdemo" $args 2> ../err.txt && fail "'$args' accepted"
  [ $? -eq 2 ] || fail "'$args' exit status"
done
"$gfxdemo" "" 2> ../err.txt; [ $? -eq 2 ] || fail "empty path exit status"
grep -q "empty path" ../err.txt || fail "empty path message"
[ -z "$(ls -A)" ] || fail "a bad command line made files: $(ls -A)"
cd .. || exit 1

# A full disk: every file that does not fit is reported with its path and
# the system's reason, once, and what was there before stays.
"$gfxdemo" out > /dev/null 2>&1 || fail "first run"
( cd out && md5sum -- * > ../before.md5 )
( trap '' XFSZ; ulimit -f 100; exec "$gfxdemo" out ) 2> full.txt && fail "full disk reported success"
grep -q "fills-markers.pdf: File too large" full.txt || fail "fills-markers.pdf not reported: $(cat full.txt)"
[ "$(grep -c 'fills-markers.pdf' full.txt)" -eq 1 ] || fail "reported more than once"
# Files that fitted are new; every file reported is the previous one.
while read -r sum name; do
  grep -q "/$name: " full.txt || continue
  [ "$(md5sum < "out/$name" | cut -d' ' -f1)" = "$sum" ] || fail "$name changed"
done < before.md5
[ "$(ls out | wc -l)" -eq "$(wc -l < before.md5)" ] || fail "temporary files left: $(ls out)"
exit 0
