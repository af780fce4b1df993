#!/bin/sh
# kvtestbed end to end: a database, a project, a user whose password comes
# on standard input, an import and the listing; refusals leave the file as
# it was.
tool=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
"$tool" --version > v.txt 2> e.txt || fail "--version status"
grep -q "^kvtestbed (Korvane) [0-9]" v.txt && [ ! -s e.txt ] || fail "--version printed $(cat v.txt)"
"$tool" --help > h.txt || fail "--help status"
grep -q usage h.txt || fail "--help printed no usage"
"$tool" frobnicate db 7 2>/dev/null; [ $? -eq 2 ] || fail "wrong usage status"
"$tool" init db 7 2>/dev/null && fail "init without the folder succeeded"
[ -e db ] && fail "init without the folder made something"
mkdir db
"$tool" init db 7 >/dev/null || fail init
"$tool" init db 7 2>err.txt && fail "second init succeeded"
grep -q "exists already" err.txt || fail "no exists message"
"$tool" project db 7 Engines >/dev/null || fail project
echo 'pass word' | "$tool" user db 7 tester --project Engines >/dev/null || fail user
echo 'x' | "$tool" user db 7 ghost --project Nowhere 2>/dev/null && fail "user with unknown project"
printf 'time[s],speed[1/min],note,step:int8\n0,800,idle,-3\n0.5,1200.5,"up, fast",4\n' > run.csv
"$tool" import db 7 Bench/Run1/M1 run.csv > out.txt || fail import
grep -q "rows" out.txt || fail "import output"
cp db/testbed7.sqlite before.sqlite
printf 'n:int8\n1\n999\n' > bad.csv
"$tool" import db 7 Bench/Run2/M1 bad.csv 2>/dev/null && fail "bad import succeeded"
cmp -s db/testbed7.sqlite before.sqlite || fail "failed import changed the file"
"$tool" import db 7 NoSlashes run.csv 2>/dev/null && fail "bad target accepted"
"$tool" list db 7 > list.txt || fail list
grep -q "series 3:1:0 Bench" list.txt || fail "listing: $(cat list.txt)"
grep -q "record 7:1:0 M1, 2 rows" list.txt || fail "listing: $(cat list.txt)"
grep -q "pass word" db/testbed7.sqlite && fail "password in the clear"
# A copy cut short is refused by every command and stays as it is.
mkdir cut
head -c $(($(wc -c < db/testbed7.sqlite) - 824)) db/testbed7.sqlite > cut/testbed7.sqlite
cp cut/testbed7.sqlite cut.before
"$tool" list cut 7 > list.txt 2> err.txt && fail "list of a cut database succeeded: $(cat list.txt)"
grep -q "is not a test-bed database (database disk image is malformed" err.txt || fail "cut list message: $(cat err.txt)"
"$tool" import cut 7 Bench/Run3/M1 run.csv 2> err.txt > /dev/null && fail "import into a cut database succeeded"
grep -q "database disk image is malformed" err.txt || fail "cut import message: $(cat err.txt)"
cmp -s cut/testbed7.sqlite cut.before || fail "the cut database was written"
python3 - <<'PY' || fail "python check"
import sqlite3
c = sqlite3.connect("db/testbed7.sqlite")
h, = c.execute("select hash from users where name='tester'").fetchone()
assert h.startswith("$6$"), h
rows = c.execute("select row, field, value from record_values order by row, field").fetchall()
assert rows[3] == (0, 3, -3), rows
assert rows[6] == (1, 2, "up, fast"), rows
PY
exit 0
