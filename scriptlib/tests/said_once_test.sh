#!/bin/sh
# Texts read by scripts are said once, never dropped without a word:
#   - FileToField2 of a file whose end-of-file mark (byte 26) stands before
#     more rows: the rows before it are read, the mark is said with its line,
#     once in a run however often the file is read; a mark after the last
#     line (as old Windows editors write it) says nothing;
#   - a file or a variable whose text lost a character, read in a loop: said
#     once for that text and place, and another place says its own.
QUILLET=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$T" || fail "cd"
count() { grep -c "$1" err; }

printf 'a;b\n1;2\n3;4\032\n5;6\n7;8\n' > mark.csv
printf 'a;b\r\n1;2\r\n3;4\r\n\032' > end.csv
printf 'a;b\n1;\316\251\n' > lost.csv
cat > s.vn <<'VN'
loadlib("lm_lib");
for (k in 1:3) { <v, t, ty> = FileToField2("mark.csv", ";"); }
print v;
<v, t, ty> = FileToField2("end.csv", ";");
print v;
for (k in 1:3) { <v, t, ty> = FileToField2("lost.csv", ";"); }
for (k in 1:1000) { e = getenv("KV_LOST"); }
for (k in 1:3) { e2 = getenv("KV_LOST2"); }
VN
KV_LOST='aΩ' KV_LOST2='b中' "$QUILLET" s.vn > out 2> err || fail "the script failed: $(cat out err)"
# The rows before the mark are read, the header's as zeros; end.csv's too.
rows=$(printf '    0.0000     0.0000 \n    1.0000     2.0000 \n    3.0000     4.0000 ')
[ "$(cat out)" = "$(printf '%s\n%s' "$rows" "$rows")" ] || fail "rows read: $(cat out)"
[ "$(count 'end-of-file mark')" = 1 ] || fail "the mark was said $(count 'end-of-file mark') times: $(cat err)"
grep -q "^.*FileToField2: mark.csv: line 3: the end-of-file mark (byte 26) ends the text; the rest of the file is not read" err ||
  fail "the mark's message: $(cat err)"
[ "$(count 'end.csv')" = 0 ] || fail "a mark after the last line was said: $(cat err)"
[ "$(count "lost.csv: line 2: 'Ω' cannot be held")" = 1 ] || fail "lost.csv said $(count 'lost.csv') times: $(cat err)"
[ "$(count "getenv(KV_LOST): 'Ω' cannot be held")" = 1 ] || fail "getenv said $(count 'getenv(KV_LOST)') times: $(cat err)"
[ "$(count "getenv(KV_LOST2): '中' cannot be held")" = 1 ] || fail "another variable: $(cat err)"
exit 0
