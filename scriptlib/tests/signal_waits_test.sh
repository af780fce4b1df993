#!/bin/sh
# The first SIGTERM, SIGHUP or SIGINT ends what a script waits on in lm_lib:
# a box on a screen no one looks at (Qt offscreen), closed as by Escape, so
# the script stops there; quillet then ends by SIGTERM or SIGHUP, and after
# Ctrl-C the run stops with "*** Interrupt ***". No waiting on the clock: the
# script says "ready" before it waits, and a signal that comes before the
# box is up closes it as it opens (a broken wait hangs the test until
# CTest's limit).
#   signal_waits_test.sh QUILLET
quillet=${1:?usage: signal_waits_test.sh QUILLET}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
mkfifo out
for case in 'TERM:143:MessageBox("hello", "OK")' 'HUP:129:MessageBox("question", "YESNO")' \
  'INT:1:MessageBox("hello", "OK")' 'TERM:143:MessageBoxInfo("%s", "hello")'; do
  sig=${case%%:*}
  rest=${case#*:}
  want=${rest%%:*}
  call=${rest#*:}
  QT_QPA_PLATFORM=offscreen "$quillet" -e "loadlib(\"lm_lib\"); print \"ready\"; $call; print \"went\" + \" on\";" \
    > out 2> err.txt < /dev/null &
  pid=$!
  exec 4< out
  while read -r line <&4; do
    [ "$line" = ready ] && break
  done
  kill -"$sig" $pid
  cat <&4 > rest.txt
  exec 4<&-
  wait $pid
  rc=$?
  [ $rc = "$want" ] || fail "$sig $call: status $rc: $(cat rest.txt err.txt)"
  grep -q 'went on' rest.txt && fail "$sig $call: the script went on after the box"
  if [ "$sig" = INT ]; then
    grep -q 'Interrupt' rest.txt || fail "$sig $call: no interrupt said: $(cat rest.txt)"
  fi
done
exit 0
