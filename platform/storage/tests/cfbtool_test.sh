#!/bin/sh
# cfbtool's command line, and its outputs on a full disk: the reason once,
# the previous file whole, nothing left over.
set -u
CFBTOOL=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$CFBTOOL" --help | grep -q '^usage: cfbtool' || fail "--help"
"$CFBTOOL" --version | grep -q '^cfbtool (Korvane) ' || fail "--version"
for args in "" "list" "--bogus list x" "create --sector 100 a b" "list ''"; do
  eval "\"\$CFBTOOL\" $args" 2> /dev/null; [ $? -eq 2 ] || fail "'$args' exit status"
done
"$CFBTOOL" create --sector 512 "$T" "" 2> "$T/err"; [ $? -eq 2 ] || fail "empty path"

mkdir -p "$T/tree/sub"
head -c 300000 /dev/urandom > "$T/tree/sub/big"
echo small > "$T/tree/small"
"$CFBTOOL" create --sector 512 "$T/tree" "$T/a.cfb" || fail "create"
"$CFBTOOL" list "$T/a.cfb" | grep -q '^sub/big 300000' || fail "list"
"$CFBTOOL" extract "$T/a.cfb" sub/big "$T/big.out" || fail "extract"
cmp -s "$T/big.out" "$T/tree/sub/big" || fail "extracted bytes"

for out in big.out a.cfb; do
  echo keep > "$T/$out"
  if [ $out = a.cfb ]; then
    set -- create --sector 512 "$T/tree" "$T/$out"
  else
    "$CFBTOOL" create --sector 512 "$T/tree" "$T/src.cfb" || fail "create source"
    set -- extract "$T/src.cfb" sub/big "$T/$out"
  fi
  ( trap '' XFSZ; ulimit -f 100; exec "$CFBTOOL" "$@" ) 2> "$T/err" && fail "$out: full disk reported success"
  [ "$(wc -l < "$T/err")" -eq 1 ] || fail "$out: one message expected: $(cat "$T/err")"
  grep -q "$out" "$T/err" || fail "$out: message names the file: $(cat "$T/err")"
  [ "$(cat "$T/$out")" = keep ] || fail "$out replaced on a full disk"
done
left=$(ls "$T" | grep -v -x -e tree -e err -e big.out -e a.cfb -e src.cfb)
[ -n "$left" ] && fail "left over: $left"
echo PASS
