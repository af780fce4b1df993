#!/bin/sh
# The first SIGTERM, SIGHUP or SIGINT ends what a script waits on in lm_lib:
# a box on a display (a private X server, where no one answers it), closed
# as by Escape, so the script stops there; quillet then ends by SIGTERM or
# SIGHUP, and after Ctrl-C the run stops with "*** Interrupt ***". (Under
# Qt's offscreen platform quillet shows no box at all: unseen_asks_test.py.)
# Left out, said, without Xvfb. No waiting on the clock: the script says
# "ready" before it waits, and a signal that comes before the box is up
# closes it as it opens (a broken wait hangs the test until CTest's limit).
#
# Then every read of a script, data, profile or registry file from a FIFO:
# load, eval_file and evalp_file in a script, quillet FILE,
# ReadDataColumns, FileToField and FileToField2 in a script,
# GetProfileString of an ini file, RegGetValue of the registry file, and
# korvane FILE (a data file the start-up script plots with _PlotColumns)
# and korvane -ini FILE (the start-up script). Three writers: a slow one, a
# line every half second for 20 s, the signal coming once the program
# waits in the FIFO's read (the kernel says so); one that sends a burst of
# 32 MiB first, the signal coming while the program takes it in (the writer
# has sent 1 MiB and waits for the full pipe to be read: the program is
# busy with bytes, not waiting, when the signal comes), and then slows down
# as the first; and one that streams without a pause and never ends, the
# signal (SIGTERM) coming once it has sent 8 MiB. Each signal ends the
# program well before the writer would: it
# must be gone within 5 s (a bound against a hang, not a timing), by
# SIGTERM or SIGHUP, after SIGINT by it (korvane) or with status 1
# (quillet), having run nothing after the read; a file named on the
# command line is said to be interrupted.
#   signal_waits_test.sh QUILLET [KORVANE]
quillet=${1:?usage: signal_waits_test.sh QUILLET [KORVANE]}
korvane=$2
work=$(mktemp -d) || exit 1
xpid=
trap 'rm -rf "$work"; [ -z "$xpid" ] || kill "$xpid" 2>/dev/null' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
mkfifo out
display=
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 5 -nolisten tcp -screen 0 800x600x24 5> xdisplay 2> /dev/null &
  xpid=$!
  n=0
  until [ -s xdisplay ] || ! kill -0 "$xpid" 2>/dev/null || [ $n -ge 3000 ]; do
    sleep 0.01
    n=$((n + 1))
  done
  [ -s xdisplay ] && display=:$(head -n 1 xdisplay)
fi
[ -n "$display" ] || echo "no X server (Xvfb): the boxes' cases are left out"
[ -n "$display" ] && for case in 'TERM:143:MessageBox("hello", "OK")' 'HUP:129:MessageBox("question", "YESNO")' \
  'INT:1:MessageBox("hello", "OK")' 'TERM:143:MessageBoxInfo("%s", "hello")'; do
  sig=${case%%:*}
  rest=${case#*:}
  want=${rest%%:*}
  call=${rest#*:}
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$quillet" -e "loadlib(\"lm_lib\"); print \"ready\"; $call; print \"went\" + \" on\";" \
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

# Until the process waits in the read of the FIFO $2 with nothing in it: it
# holds the FIFO open, and waits in a read of a pipe or in a poll (the
# kernel names the wait pipe_read, anon_pipe_read or
# poll_schedule_timeout), which while it holds the FIFO is its read's.
wait_reading() {
  n=0
  while :; do
    w=
    read -r w < /proc/$1/wchan 2>/dev/null
    case "$w" in
      *pipe_read | poll_schedule_timeout*) ls -l /proc/$1/fd 2>/dev/null | grep -q " -> $work/$2\$" && return 0 ;;
    esac
    kill -0 "$1" 2>/dev/null || return 1
    n=$((n + 1))
    [ $n -lt 6000 ] || return 1
    sleep 0.01
  done
}

# Until the burst's writer (its pid in burster.pid) has sent 1 MiB and waits
# for room in the full pipe: its reader is then in the midst of the burst.
# Should the reader take the bytes faster than the writer sends them, the
# signal comes once the writer has sent them all; the bound holds the same.
wait_burst_taken() {
  n=0
  until [ -s burster.pid ]; do
    kill -0 "$1" 2>/dev/null || return 1
    n=$((n + 1))
    [ $n -lt 6000 ] || return 1
    sleep 0.01
  done
  burster=$(cat burster.pid)
  n=0
  while kill -0 "$burster" 2>/dev/null; do
    kill -0 "$1" 2>/dev/null || return 1
    sent=$(sed -n 's/^wchar: //p' /proc/$burster/io 2>/dev/null)
    if [ "${sent:-0}" -ge 1048576 ]; then
      w=
      read -r w < /proc/$burster/wchan 2>/dev/null
      case "$w" in *pipe_write) return 0 ;; esac
    fi
    n=$((n + 1))
    [ $n -lt 20000 ] || return 1
    sleep 0.001
  done
  return 0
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
# Comment lines: the profile's and the registry's readers read them all and
# find nothing.
comment_line() { printf '; a comment line %d\n' "$1"; }
# The burst: 32 MiB of lines of the kind, sent by a process of its own
# (whose progress the kernel counts; it ends by SIGPIPE once the FIFO has no
# reader), then the slow writer's lines.
burst_writer() {
  sh -c 'echo $$ > burster.pid; exec cat "$1"' sh burst.$1
  slow_writer $1
}
make_burst() {
  $1 0 > burst.$1
  while [ "$(wc -c < burst.$1)" -lt 33554432 ]; do
    cat burst.$1 burst.$1 > burst.tmp && mv burst.tmp burst.$1
  done
  # A data file's header comes once.
  [ $1 = data_line ] && sed -i '2,$ {/^x;y$/d}' burst.$1
  return 0
}
make_burst script_line
make_burst data_line
make_burst comment_line
# Without a pause and without an end: the first line, then the lines of the
# kind for ever, from a process of its own (whose progress the kernel
# counts); it ends by SIGPIPE once the FIFO has no reader.
stream_writer() {
  $1 0
  sh -c 'echo $$ > burster.pid; exec yes "$1"' sh "$($1 1 | tail -n 1)"
}
# Until the stream's writer has sent 8 MiB: its reader is then busy with
# bytes, never waiting.
wait_stream_taken() {
  n=0
  until [ -s burster.pid ]; do
    kill -0 "$1" 2>/dev/null || return 1
    n=$((n + 1))
    [ $n -lt 6000 ] || return 1
    sleep 0.01
  done
  burster=$(cat burster.pid)
  n=0
  while kill -0 "$1" 2>/dev/null; do
    sent=$(sed -n 's/^wchar: //p' /proc/$burster/io 2>/dev/null)
    [ "${sent:-0}" -ge 8388608 ] && return 0
    n=$((n + 1))
    [ $n -lt 60000 ] || return 1
    sleep 0.001
  done
  return 1
}
mkdir -p config/korvane

for writer in slow burst stream; do
  for how in load eval_file evalp_file quillet ReadDataColumns FileToField FileToField2 GetProfileString \
    RegGetValue korvane korvane_ini; do
    case $how in korvane*) [ -z "$korvane" ] && continue ;; esac
    sigs="TERM INT HUP"
    [ $writer = stream ] && sigs=TERM
    for sig in $sigs; do
      rm -f slow.vn slow.csv slow.ini config/korvane/registry.reg burster.pid
      case $how in
        load | eval_file | evalp_file | quillet | korvane_ini) fifo=slow.vn; line=script_line ;;
        GetProfileString) fifo=slow.ini; line=comment_line ;;
        RegGetValue) fifo=config/korvane/registry.reg; line=comment_line ;;
        *) fifo=slow.csv; line=data_line ;;
      esac
      mkfifo $fifo
      # Held open here, so that the FIFO has a writer before the program
      # looks for one; only the program reads it.
      exec 5<> $fifo
      ${writer}_writer $line > $fifo 5<&- &
      writer_pid=$!
      case $how in
        quillet) "$quillet" $fifo > out.txt 2> err.txt < /dev/null 5<&- & ;;
        # The desktop program as from a terminal: SIGINT takes its default
        # course until the program's handler is installed (a background
        # job of the shell would ignore it, and it would be lost while the
        # start-up script is read, before the handler).
        korvane) QT_QPA_PLATFORM=offscreen env --default-signal=INT "$korvane" $fifo \
          > out.txt 2> err.txt < /dev/null 5<&- & ;;
        korvane_ini) QT_QPA_PLATFORM=offscreen env --default-signal=INT "$korvane" -ini $fifo \
          > out.txt 2> err.txt < /dev/null 5<&- & ;;
        GetProfileString)
          "$quillet" -e "loadlib(\"lm_lib\"); r = GetProfileString(\"a\", \"b\", \"$work/$fifo\", \"d\"); print \"went\" + \" on\";" \
            > out.txt 2> err.txt < /dev/null 5<&- & ;;
        RegGetValue)
          XDG_CONFIG_HOME=$work/config "$quillet" -e "loadlib(\"lm_lib2\"); RegConnect(\"HKEY_CURRENT_USER\"); r = RegGetValue(\"n\"); print \"went\" + \" on\";" \
            > out.txt 2> err.txt < /dev/null 5<&- & ;;
        ReadDataColumns | FileToField | FileToField2)
          "$quillet" -e "loadlib(\"lm_lib\"); r = $how(\"$fifo\", \";\"); print \"went\" + \" on\";" \
            > out.txt 2> err.txt < /dev/null 5<&- & ;;
        *) "$quillet" -e "r = $how(\"$fifo\"); print \"went\" + \" on\";" > out.txt 2> err.txt < /dev/null 5<&- & ;;
      esac
      pid=$!
      case $writer in
        slow) wait_reading $pid $fifo ;;
        burst) wait_burst_taken $pid ;;
        stream) wait_stream_taken $pid ;;
      esac
      if [ $? != 0 ]; then
        kill -KILL $pid $writer_pid 2>/dev/null
        fail "$writer $how $sig: never read the FIFO: $(cat out.txt err.txt)"
      fi
      kill -"$sig" $pid
      # The bound: a watcher ends the program by SIGKILL 5 s after the signal.
      ( sleep 5; kill -KILL $pid 2>/dev/null ) > /dev/null 2>&1 5<&- &
      watcher=$!
      wait $pid
      rc=$?
      kill $watcher $writer_pid 2>/dev/null
      wait $writer_pid 2>/dev/null
      exec 5<&-
      [ $rc = 137 ] && fail "$writer $how $sig: still reading the FIFO 5 s after the signal: $(cat out.txt err.txt)"
      case $sig:$how in
        TERM:*) want=143 ;;
        HUP:*) want=129 ;;
        INT:korvane*) want=130 ;;
        INT:*) want=1 ;;
      esac
      [ $rc = $want ] || fail "$writer $how $sig: status $rc, not $want: $(cat out.txt err.txt)"
      grep -q 'went on' out.txt && fail "$writer $how $sig: the script went on after the read"
      # The file named on the command line is said to be interrupted, not unreadable.
      case $how in
        quillet | korvane) grep -q "^$how: $fifo: interrupted\$" err.txt || fail "$writer $how $sig: said $(cat err.txt)" ;;
      esac
    done
  done
done
exit 0
