#!/bin/sh
# Long source lines: make_lines.sh writes lines of 511, 512, 513 and 100000
# characters; each file run by quillet prints lines.out (status 1: its last
# line is an error), long_lines.vn loads and evaluates them all and prints
# long_lines.out, and at the prompt a typed line longer than 511 characters
# is refused whole while the lines around it run (prompt.out).
#   long_lines_test.sh QUILLET
QUILLET=${1:?usage: long_lines_test.sh QUILLET}
HERE=$(cd "$(dirname "$0")" && pwd)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; [ -n "${2:-}" ] && diff "$2" "$T/actual" | head -20; exit 1; }
sh "$HERE/make_lines.sh" "$T" || fail "make_lines.sh"
cp "$HERE/long_lines.vn" "$T/"
cd "$T" || exit 1
for n in 511 512 513 100000; do
  "$QUILLET" "lines_$n.vn" < /dev/null 2> /dev/null | sed "s/lines_$n\.vn/lines_N.vn/" > actual
  [ "$(wc -l < actual)" -gt 0 ] || fail "lines_$n.vn printed nothing"
  cmp -s actual "$HERE/lines.out" || fail "lines_$n.vn" "$HERE/lines.out"
done
"$QUILLET" long_lines.vn < /dev/null > actual 2> /dev/null || fail "long_lines.vn status"
cmp -s actual "$HERE/long_lines.out" || fail "long_lines.vn" "$HERE/long_lines.out"
# typed lines: 511 characters, 512, 100000, and then an error on line 5
awk 'function sum(n,   e) { e = "1"; while (length(e) + 4 <= n) e = e " + 1"; while (length(e) < n) e = " " e; return e }
     BEGIN { print "print \"typed\""; print sum(511); print sum(512); print sum(100000); print "unknown_function(1)" }' > typed
[ "$(awk '{ print length($0) }' typed | tr '\n' ' ')" = "13 511 512 100000 19 " ] || fail "typed lines"
"$QUILLET" < typed > actual 2> /dev/null
[ $? -eq 1 ] || fail "prompt status"
cmp -s actual "$HERE/prompt.out" || fail "prompt" "$HERE/prompt.out"
exit 0
