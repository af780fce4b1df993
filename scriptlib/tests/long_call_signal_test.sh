#!/bin/sh
# The first SIGTERM, SIGHUP or Ctrl-C while a long linear-algebra call runs
# (eig and svd of a 2000 x 2000 matrix: half a minute and more) ends quillet
# at once by that signal instead of after the call: the script says "ready"
# before the call, the signal comes a second later, and quillet must be
# gone well within 10 s (a wide margin, no timing of the call itself),
# having said why on standard error and run nothing after the call.
#   long_call_signal_test.sh QUILLET
quillet=${1:?usage: long_call_signal_test.sh QUILLET}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
mkfifo out
for case in 'TERM:143:e = eig(a)' 'INT:130:<v, d> = eig(a)' 'HUP:129:s = svd(a)' 'TERM:143:<u, s, v> = svd(a)'; do
  sig=${case%%:*}
  rest=${case#*:}
  want=${rest%%:*}
  call=${rest#*:}
  "$quillet" -e "loadlib(\"lm_lib\"); a = rand(2000, 2000); print \"ready\"; $call; print \"went\" + \" on\";" \
    > out 2> err.txt < /dev/null &
  pid=$!
  exec 4< out
  while read -r line <&4; do
    [ "$line" = ready ] && break
  done
  sleep 1
  kill -"$sig" $pid
  # The bound: a watcher ends quillet by SIGKILL 10 s after the signal.
  ( sleep 10; kill -KILL $pid 2>/dev/null ) > /dev/null 2>&1 4<&- &
  watcher=$!
  cat <&4 > rest.txt
  exec 4<&-
  wait $pid
  rc=$?
  kill $watcher 2>/dev/null
  [ $rc = 137 ] && fail "$sig during $call: quillet still ran 10 s after the signal"
  [ $rc = "$want" ] || fail "$sig $call: status $rc: $(cat rest.txt err.txt)"
  grep -q 'went on' rest.txt && fail "$sig $call: the script went on after the call"
  grep -q 'long numeric call' err.txt || fail "$sig $call: nothing said: $(cat err.txt)"
done
exit 0
