#!/bin/sh
# The first SIGTERM, SIGHUP or SIGINT ends what a script waits on in lm_lib:
# a box on a screen no one looks at (Qt offscreen), closed as by Escape, so
# the script stops there; quillet then ends by SIGTERM or SIGHUP, and after
# Ctrl-C the run stops with "*** Interrupt ***". No waiting on the clock: the
# script says "ready" before it waits, and a signal that comes before the
# box is up closes it as it opens (a broken wait hangs the test until
# CTest's limit).
#
# Then the reads of a script or data file from a FIFO whose writer sends a
# line every half second for 20 s: load, eval_file and evalp_file in a
# script, quillet FILE and korvane FILE (a data file the start-up script
# plots). Each signal ends the program well before the writer would: the
# signal comes once the program waits in the FIFO's read (the kernel says
# so) and it must be gone within 5 s (a bound against a hang, not a
# timing), by SIGTERM or SIGHUP, after SIGINT by it (korvane) or with
# status 1 (quillet), having run nothing after the read; a file named on
# the command line is said to be interrupted.
#   signal_waits_test.sh QUILLET [KORVANE]
quillet=${1:?usage: signal_waits_test.sh QUILLET [KORVANE]}
korvane=$2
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

# Until the process waits in the read of a FIFO with nothing in it (the
# kernel names the wait pipe_read or anon_pipe_read).
wait_reading() {
  n=0
  until case "$(cat /proc/$1/wchan 2>/dev/null)" in *pipe_read) true ;; *) false ;; esac; do
    kill -0 "$1" 2>/dev/null || return 1
    n=$((n + 1))
    [ $n -lt 6000 ] || return 1
    sleep 0.01
  done
}

# A line every half second, 40 lines; the first at once. It ends by
# SIGPIPE once its reader has gone.
slow_writer() {
  i=0
  while [ $i -lt 40 ]; do
    $1 $i || exit 0
    sleep 0.5
    i=$((i + 1))
  done
}
script_line() { printf 'x%d = %d;\n' "$1" "$1"; }
data_line() { [ "$1" = 0 ] && printf 'x;y\n'; printf '%d;%d\n' "$1" "$1"; }

for how in load eval_file evalp_file quillet korvane; do
  [ $how = korvane ] && [ -z "$korvane" ] && continue
  for sig in TERM INT HUP; do
    rm -f slow.vn slow.csv
    case $how in
      korvane) fifo=slow.csv; line=data_line ;;
      *) fifo=slow.vn; line=script_line ;;
    esac
    mkfifo $fifo
    # Held open here, so that the FIFO has a writer before the program
    # looks for one; only the program reads it.
    exec 5<> $fifo
    slow_writer $line > $fifo 5<&- &
    writer=$!
    case $how in
      quillet) "$quillet" $fifo > out.txt 2> err.txt < /dev/null 5<&- & ;;
      korvane) QT_QPA_PLATFORM=offscreen "$korvane" $fifo > out.txt 2> err.txt < /dev/null 5<&- & ;;
      *) "$quillet" -e "r = $how(\"$fifo\"); print \"went\" + \" on\";" > out.txt 2> err.txt < /dev/null 5<&- & ;;
    esac
    pid=$!
    if ! wait_reading $pid; then
      kill -KILL $pid $writer 2>/dev/null
      fail "$how $sig: never waited on the FIFO: $(cat out.txt err.txt)"
    fi
    kill -"$sig" $pid
    # The bound: a watcher ends the program by SIGKILL 5 s after the signal.
    ( sleep 5; kill -KILL $pid 2>/dev/null ) > /dev/null 2>&1 5<&- &
    watcher=$!
    wait $pid
    rc=$?
    kill $watcher $writer 2>/dev/null
    wait $writer 2>/dev/null
    exec 5<&-
    [ $rc = 137 ] && fail "$how $sig: still waiting for the writer 5 s after the signal: $(cat out.txt err.txt)"
    case $sig:$how in
      TERM:*) want=143 ;;
      HUP:*) want=129 ;;
      INT:korvane) want=130 ;;
      INT:*) want=1 ;;
    esac
    [ $rc = $want ] || fail "$how $sig: status $rc, not $want: $(cat out.txt err.txt)"
    grep -q 'went on' out.txt && fail "$how $sig: the script went on after the read"
    # The file named on the command line is said to be interrupted, not unreadable.
    case $how in
      quillet | korvane) grep -q "^$how: $fifo: interrupted\$" err.txt || fail "$how $sig: said $(cat err.txt)" ;;
    esac
  done
done
exit 0
