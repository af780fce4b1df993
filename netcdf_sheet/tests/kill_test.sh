#!/bin/sh
# quillet ended by a signal while nc_create's file is open: SIGINT, SIGTERM
# and SIGHUP interrupt the script, the file is dropped (said once) and the
# file under the name stays; nothing is left beside it. After SIGKILL
# nothing can clean up: the next write of the same name removes what the
# killed run left. SIGTERM, SIGHUP and SIGINT also end a system call the script is
# blocked in (FileToField on a FIFO whose writer says nothing): the script
# stops there as on Ctrl-C; a second SIGTERM or SIGHUP ends quillet at once
# by its signal. A FIFO no program writes to is not waited on at all. No
# waiting on the clock: the test reads quillet's output through a pipe until
# the script says it is ready, and watches the kernel say quillet waits in
# the FIFO's read.
quillet=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
leftover() { ls -A | grep 'tmp\|~$'; }
mkfifo in out ff

# Until quillet's main thread waits in the read of a FIFO whose writer says
# nothing: the kernel names the wait pipe_read or anon_pipe_read, or
# poll_schedule_timeout where the read waits on the FIFO and on a request to
# stop together (the read's own while quillet holds the FIFO open).
reading_fifo() {
  case "$(cat /proc/$pid/wchan 2>/dev/null)" in
    *pipe_read) return 0 ;;
    poll_schedule_timeout*) ls -l /proc/$pid/fd 2>/dev/null | grep -q " -> $work/ff\$" ;;
    *) return 1 ;;
  esac
}
wait_reading() {
  n=0
  until reading_fifo; do
    n=$((n + 1))
    [ $n -lt 6000 ] || fail "quillet never waited on the FIFO: $(cat /proc/$pid/wchan 2>&1)"
    sleep 0.01
  done
}

# run SIGNAL WHERE: quillet at its prompt makes k.nc over the old file, says
# "ready" and then waits at the prompt (WHERE=prompt), runs a loop that
# only an interrupt ends (WHERE=loop) or is blocked reading a FIFO whose
# writer wrote the beginning of a line and says nothing more
# (WHERE=reading); then it gets SIGNAL (several: "HUP TERM", sent while
# quillet is stopped so that both are pending). Sets $rc; what quillet
# wrote after "ready" is in rest.txt.
run() {
  # The writer is there before quillet opens the FIFO, and stays until the end.
  [ "$2" = reading ] && { exec 5<> ff; printf '1;2' >&5; }
  "$quillet" < in > out 2> err.txt &
  pid=$!
  exec 3> in 4< out
  echo 'loadlib("lm_ncdf"); id = nc_create("k.nc", 0); nc_dimdef(id, "x", 3); print "ready";' >&3
  # the loop says it runs from inside, so the signal cannot come before it
  [ "$2" = loop ] && echo 'n = 0; while (1) { n = n + 1; if (n == 1) { print "looping" } }' >&3
  [ "$2" = reading ] && echo 'loadlib("lm_lib"); x = FileToField("ff", ";"); print "went on";' >&3
  want=ready
  [ "$2" = loop ] && want=looping
  while read -r line <&4; do
    case $line in *$want*) break ;; esac
  done
  [ -n "$(leftover)" ] || fail "$1 $2: no temporary file while k.nc is open: $(ls -A)"
  [ "$2" = reading ] && wait_reading
  case $1 in
    *' '*)
      kill -STOP $pid
      for s in $1; do kill -"$s" $pid; done
      kill -CONT $pid ;;
    *) kill -"$1" $pid ;;
  esac
  exec 3>&-
  cat <&4 > rest.txt
  wait $pid
  rc=$?
  exec 4<&-
  [ "$2" = reading ] && exec 5>&-
  return 0
}

# quillet reads its statements from a pipe here, where SIGINT ends it as
# SIGTERM does (status 130), not only the statement that runs.
for case in TERM:prompt:143 HUP:loop:129 TERM:loop:143 INT:loop:130 TERM:reading:143 HUP:reading:129 INT:reading:130; do
  sig=${case%%:*}
  where=${case#*:}
  where=${where%:*}
  echo old > k.nc
  run "$sig" "$where"
  [ $rc = "${case##*:}" ] || fail "$sig $where: status $rc: $(cat err.txt)"
  [ "$(cat k.nc)" = old ] || fail "$sig $where: k.nc replaced"
  [ "$(grep -c 'k.nc' err.txt)" = 1 ] || fail "$sig $where: not said once: $(cat err.txt)"
  grep -q 'nc_create: k.nc was never closed (nc_close) and is not replaced: a script was interrupted' err.txt ||
    fail "$sig $where: message: $(cat err.txt)"
  [ -z "$(leftover)" ] || fail "$sig $where: left over: $(leftover)"
  grep -q 'went on' rest.txt && fail "$sig $where: the script went on after the blocked call"
done

# Two requests to end: the second ends quillet at once by its signal, before
# any clean-up (as after SIGKILL, the temporary file stays for the next
# write of k.nc to remove).
echo old > k.nc
run 'HUP TERM' reading
case $rc in 129 | 143) ;; *) fail "HUP TERM: status $rc: $(cat err.txt)" ;; esac
[ "$(cat k.nc)" = old ] || fail "HUP TERM: k.nc replaced"
grep -q 'k.nc' err.txt && fail "HUP TERM: cleaned up as after one signal: $(cat err.txt)"
[ -n "$(leftover)" ] || fail "HUP TERM: nothing left: quillet did not end at once"
rm -f $(leftover)

# A FIFO is no netCDF file: nc_open refuses it at once instead of waiting
# for a writer, and FileToField refuses one no program writes to (timeout
# only guards the test from hanging).
out=$(timeout 120 "$quillet" -e 'loadlib("lm_ncdf"); print nc_open("ff", 0)' 2>&1)
echo "$out" | grep -q 'nc_open: ff is no regular file: it is a FIFO' || fail "nc_open of a FIFO: $out"
out=$(timeout 120 "$quillet" -e 'loadlib("lm_lib"); x = FileToField("ff", ";"); print x' 2>&1)
echo "$out" | grep -q 'FileToField: ff: it is a FIFO no program writes to' || fail "FileToField of a FIFO: $out"

# SIGKILL leaves the temporary file; the next write of k.nc removes it.
echo old > k.nc
run KILL prompt
[ $rc = 137 ] || fail "KILL: status $rc"
[ "$(cat k.nc)" = old ] || fail "KILL: k.nc replaced"
[ -n "$(leftover)" ] || fail "KILL: nothing left to clean up (the test is void)"
printf 'loadlib("lm_ncdf");\nid = nc_create("k.nc", 0);\nnc_dimdef(id, "x", 3);\nprint nc_close(id);\n' > again.vn
"$quillet" again.vn > again.txt 2> err.txt || fail "after KILL: $(cat err.txt)"
ncdump -h k.nc | grep -q 'x = 3' || fail "after KILL: k.nc not written"
[ -z "$(leftover)" ] || fail "after KILL: left over: $(leftover)"
exit 0
