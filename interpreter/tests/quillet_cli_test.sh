#!/bin/sh
# quillet's command line: help and version answer on standard output; a bad
# command line, an empty file name among them, exits 2 before anything runs.
QUILLET=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$QUILLET" --help | grep -q '^usage: quillet' || fail "--help"
"$QUILLET" --version | grep -q '^quillet (Korvane) ' || fail "--version"
"$QUILLET" -e '1 + 1' | grep -q '^ *2.0000' || fail "-e"
echo '3' > "$T/a.vn"
"$QUILLET" "$T/a.vn" --dis | grep -q '3.0000' || fail "an option after the files"
for args in "-e" "--bogus" "-e 1 -e 2" "-e 1 $T/a.vn"; do
  # shellcheck disable=SC2086
  "$QUILLET" $args < /dev/null > "$T/out" 2>&1; [ $? -eq 2 ] || fail "'$args' exit status"
done
"$QUILLET" "$T/a.vn" "" > "$T/out" 2> "$T/err"; [ $? -eq 2 ] || fail "empty path exit status"
[ -s "$T/out" ] && fail "ran a file before refusing the command line"
grep -q 'empty' "$T/err" || fail "empty path message"
# A file named outside ASCII: its error names it as the system does, on the
# console and in the log line on standard error.
printf 'def f() { return 1 + "a" }\nf()\n' > "$T/März.vn"
"$QUILLET" "$T/März.vn" > "$T/out" 2> "$T/err"
grep -q "File: .*März.vn Line: 1" "$T/out" || fail "file name in the report: $(cat "$T/out")"
grep -q "file: .*März.vn, line: 1" "$T/out" || fail "file name of the unwound frame: $(cat "$T/out")"
grep -q "März.vn(1)" "$T/err" || fail "file name in the log: $(cat "$T/err")"
# The arguments reach GetCommandLine in Windows-1252, as typed text does, and
# come back out as the system wrote them.
printf 'print GetCommandLine();\n' > "$T/cl_ä°.vn"
out=$("$QUILLET" "$T/cl_ä°.vn" 2>&1)
[ "$out" = "$QUILLET $T/cl_ä°.vn" ] || fail "GetCommandLine: $out"
# QUILLET_PATH names where the source file of a script function is looked
# for (after the working folder): the file and source line of an error in it
# and source(); the files to run, load or evaluate are never looked for there.
mkdir "$T/lib" "$T/run"
printf 'def boom() {\n  return 1 + "a"\n}\n' > "$T/lib/found.vn"
cd "$T/run" || fail "cd"
QUILLET_PATH="$T/lib" "$QUILLET" found.vn > "$T/out" 2>&1 && fail "found.vn ran from QUILLET_PATH"
grep -q "cannot open found.vn" "$T/out" || fail "found.vn: $(cat "$T/out")"
out=$(QUILLET_PATH="$T/lib" "$QUILLET" -e 'print load("found.vn"); try { eval_file("found.vn") } except (1) { print "not found" }')
[ "$out" = "$(printf '    0.0000 \nnot found')" ] || fail "load and eval_file along QUILLET_PATH: $out"
where='load("../lib/found.vn"); print source("boom"); try { boom() } except (1) { i = GetExceptionInfo(); print i }'
out=$("$QUILLET" -e "$where" 2>/dev/null)
echo "$out" | grep -q "^found.vn$" || fail "source without QUILLET_PATH: $out"
out=$(QUILLET_PATH="/nowhere:$T/lib" "$QUILLET" -e "$where" 2>/dev/null)
[ "$(echo "$out" | grep -c "^$T/lib/found.vn$")" = 2 ] || fail "source and error file along QUILLET_PATH: $out"
echo "$out" | grep -q 'return 1 + "a"' || fail "source line along QUILLET_PATH: $out"
# -e: a read without a value that runs is told once, naming the variable;
# one that never runs keeps the warning a file would give.
"$QUILLET" -e 'y = qq + 1' > "$T/out" 2>&1
[ "$(grep -c "undefined variable" "$T/out")" = 1 ] || fail "-e undefined told once: $(cat "$T/out")"
grep -q "(E0000014) qq: undefined variable" "$T/out" || fail "-e undefined named: $(cat "$T/out")"
"$QUILLET" -e 'if (0) { z = ww }' > "$T/out" 2>&1
grep -q "undefined variable ww" "$T/out" || fail "-e unrun read warned: $(cat "$T/out")"
# Inside a function of -e: the warning gives "-e" where a file's name goes,
# and the report names the variable.
"$QUILLET" -e 'def f() { return qq4 + 1; }; print f();' > "$T/out" 2>&1
grep -q "Quillet: -e(1): undefined variable qq4" "$T/out" || fail "-e warning's name: $(cat "$T/out")"
grep -q "(E0000014) qq4: undefined variable" "$T/out" || fail "-e undefined in a function named: $(cat "$T/out")"
# Folders named outside ASCII: source() answers the path found along
# QUILLET_PATH as scripts hold text, so load() takes it back.
mkdir "$T/Bibliothek_ä"
printf 'def boom() {\n  return 1 + "a"\n}\n' > "$T/Bibliothek_ä/found.vn"
out=$(QUILLET_PATH="$T/Bibliothek_ä" "$QUILLET" -e 'load("../Bibliothek_\xE4/found.vn"); s = source("boom"); print s; print load(s)' 2>&1)
[ "$out" = "$(printf '%s\n    1.0000 ' "$T/Bibliothek_ä/found.vn")" ] || fail "source along a QUILLET_PATH with ä: $out"
# A program installed in such a folder: GetRootDirectory names it so that
# load() finds a file there, and loadlib finds a library beside it.
mkdir "$T/Prog_ä"
cp "$QUILLET" "$T/Prog_ä/quillet"
cp "$(dirname "$QUILLET")/liblm_lib.so" "$T/Prog_ä/"
printf 'print "beside"\n' > "$T/Prog_ä/beside.vn"
out=$("$T/Prog_ä/quillet" -e 'r = GetRootDirectory(); print r; print load(r + "beside.vn"); print loadlib("lm_lib")' 2>&1)
[ "$out" = "$(printf '%s\nbeside\n    1.0000 \n    1.0000 ' "$T/Prog_ä/")" ] || fail "a program in Prog_ä: $out"
exit 0
