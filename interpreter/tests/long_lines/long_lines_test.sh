#!/bin/sh
# Long source lines: make_lines.sh writes lines of 511, 512, 513 and 100000
# characters; each file run by quillet prints lines.out (status 1: its last
# line is an error), long_lines.vn loads and evaluates them all and prints
# long_lines.out, and at the prompt a typed line longer than 511 characters
# is refused whole while the lines around it run (prompt.out). A NUL byte
# in a file is a syntax error of its line.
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
# A NUL byte in a script file is a syntax error of its line, also when it
# begins one (through eval_file); the line before it ran and the text after
# it is neither skipped nor joined to the next line.
printf 'print "a";\nx = 1; \000 garbage\ny = undefined_v;\n' > nul.vn
"$QUILLET" nul.vn > actual 2> err
[ $? -eq 1 ] || fail "nul.vn status"
[ "$(tr -s ' \n' ' ' < actual)" = "a >>> File: nul.vn Line: 2 >>> x = 1; >>> syntax error " ] || fail "nul.vn: $(cat actual)"
[ "$(cat err)" = "error: Quillet: nul.vn(2): syntax error" ] || fail "nul.vn log: $(cat err)"
printf 'x = 1;\n\000\nprint "after";\n' > nul_begins.vn
"$QUILLET" -e 'try { eval_file("nul_begins.vn") } except (1) { i = GetExceptionInfo(); print i[2], i[3], i[4] }' > actual 2>&1
[ "$(tr -s ' \n' ' ' < actual)" = "2 nul_begins.vn eval_file: syntax error " ] || fail "nul_begins.vn: $(cat actual)"
# A NUL byte in a line typed at the prompt is a syntax error of that line,
# as in a file: what stands before it on the line ran, nothing after it is
# dropped without a word, and the next line runs.
printf 'x = 7;\nx = 1;\000 x = 2;\nprint x + 10;\n' | "$QUILLET" > actual 2> err
[ $? -eq 1 ] || fail "typed NUL status"
[ "$(tr -s ' \n' ' ' < actual)" = "* * >>> Line: 2 >>> syntax error * 11.0000 * " ] || fail "typed NUL: $(cat actual)"
exit 0
