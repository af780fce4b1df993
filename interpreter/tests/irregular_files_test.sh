#!/bin/sh
# Script files that are no regular files: a folder, a FIFO no one writes
# and a device that never ends (/dev/zero). eval_file, evalp_file, load,
# loadvnlib and obj_load answer each at once, saying what it is; nothing
# waits for a writer or reads without end (timeout only guards the test
# from hanging). The command line still reads a script piped through a FIFO.
#   irregular_files_test.sh QUILLET
quillet=${1:?usage: irregular_files_test.sh QUILLET}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
mkdir folder
mkfifo fifo
for case in "folder:it is a folder, not a file" "fifo:it is a FIFO, not a regular file" \
  "/dev/zero:it is a character device, not a regular file"; do
  name=${case%%:*}
  why=${case#*:}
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
  grep -q "$name: $why" out || fail "$name: obj_load: $(cat out)"
  [ "$(tail -n 1 out)" = done ] || fail "$name: $(cat out)"
  [ "$(grep -c "load: $name: $why" err)" = 1 ] || fail "$name: load not said once: $(cat err)"
  grep -q "$why" err || fail "$name: loadvnlib not said: $(cat err)"
done
# The command line's script may come through a FIFO (a shell's <(...)).
printf 'print "piped";\n' > fifo &
[ "$(timeout 120 "$quillet" fifo 2>&1)" = piped ] || fail "a script through a FIFO on the command line"
wait
exit 0
