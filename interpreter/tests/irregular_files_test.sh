#!/bin/sh
# Script files that are no regular files: a folder, a FIFO no one writes
# and a device that never ends (/dev/zero). eval_file, evalp_file, load,
# loadvnlib and obj_load answer each at once, saying what it is; nothing
# waits for a writer or reads without end (timeout only guards the test
# from hanging). The command line still reads a script piped through a FIFO,
# and eval_file, evalp_file and load read a pipe or FIFO a program writes
# to (/dev/stdin of a pipe, a named FIFO whose writer waits).
#   irregular_files_test.sh QUILLET
quillet=${1:?usage: irregular_files_test.sh QUILLET}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
mkdir folder
mkfifo fifo
# name:why of eval_file, evalp_file and load:why of loadvnlib and obj_load
for case in "folder:it is a folder, not a file:it is a folder, not a file" \
  "fifo:it is a FIFO no program writes to:it is a FIFO, not a regular file" \
  "/dev/zero:it is a character device, not a regular file:it is a character device, not a regular file"; do
  name=${case%%:*}
  rest=${case#*:}
  why=${rest%%:*}
  why2=${rest#*:}
  timeout 120 "$quillet" -e "
try { eval_file(\"$name\"); print \"ran\"; } except (1) { e = GetExceptionInfo(); print e[4]; }
e = evalp_file(\"$name\"); print e[4];
print load(\"$name\");
print loadvnlib(\"$name\");
print obj_load(obj_create(), \"$name\");
print \"done\";" > out 2> err
  [ $? = 0 ] || fail "$name: status $?: $(cat out err)"
  [ "$(sed -n 1p out)" = "eval_file: $name: $why" ] || fail "$name: eval_file: $(cat out)"
  [ "$(sed -n 2p out)" = "evalp_file: $name: $why" ] || fail "$name: evalp_file: $(cat out)"
  sed -n 3p out | grep -q '^ *0\.0000 *$' || fail "$name: load: $(cat out)"
  sed -n 4p out | grep -q '^ *0\.0000 *$' || fail "$name: loadvnlib: $(cat out)"
  grep -q "$name: $why2" out || fail "$name: obj_load: $(cat out)"
  [ "$(tail -n 1 out)" = done ] || fail "$name: $(cat out)"
  [ "$(grep -c "load: $name: $why" err)" = 1 ] || fail "$name: load not said once: $(cat err)"
  grep -q "$why2" err || fail "$name: loadvnlib not said: $(cat err)"
done
# A script piped to load, eval_file and evalp_file is read as its writer
# writes it: /dev/stdin of a pipe, a shell's <(...) and a named FIFO whose
# writer waits for a reader.
printf 'x = 6 * 7;\n' > piped.vn
for fn in load eval_file evalp_file; do
  out=$(cat piped.vn | timeout 120 "$quillet" -e "r = $fn(\"/dev/stdin\"); print x;" 2>&1)
  echo "$out" | grep -q '^ *42\.0000 *$' || fail "$fn of /dev/stdin: $out"
  printf 'x = 6 * 7;\n' > fifo &
  out=$(timeout 120 "$quillet" -e "r = $fn(\"fifo\"); print x;" 2>&1)
  wait
  echo "$out" | grep -q '^ *42\.0000 *$' || fail "$fn of a FIFO with a writer: $out"
done
out=$(timeout 120 bash -c 'q=$0; f() { "$q" -e "load(\"$1\"); print x;"; }; f <(cat "$1")' "$quillet" piped.vn 2>&1)
echo "$out" | grep -q '^ *42\.0000 *$' || fail "load of <(...): $out"
# The command line's script may come through a FIFO (a shell's <(...)).
printf 'print "piped";\n' > fifo &
[ "$(timeout 120 "$quillet" fifo 2>&1)" = piped ] || fail "a script through a FIFO on the command line"
wait
exit 0
