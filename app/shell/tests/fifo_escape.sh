#!/bin/sh
# File > Open (Ctrl+O) of a data file that is a FIFO whose writer sent two
# lines and waits, in the desktop on a private X server with a window
# manager, as a user meets it: the window goes on painting while the file
# reads (its status bar, which counts the lines read, differs from the one
# before the open), Escape ends the reading, and the program goes on: the
# script timer runs at the prompt again (it counts in the window's title)
# and a data file opened next plots (the title then names a document).
#   fifo_escape.sh KORVANE STARTUP [FOLDER FOR THE PICTURES]
if [ "$1" != --inside ]; then
  for tool in xvfb-run openbox xdotool import convert compare; do
    command -v $tool > /dev/null 2>&1 || exit 77
  done
  work=$(mktemp -d) || exit 1
  trap 'rm -rf "$work"' EXIT
  mkdir -m 700 "$work/run"
  export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8
  unset LC_ALL LC_MESSAGES LANGUAGE QT_QPA_PLATFORM
  mkfifo "$work/slow.csv"
  printf 'x,y\n1,2\n2,4\n3,9\n' > "$work/run.csv"
  # The shipped start-up script, and a timer that counts in the window's
  # title while the program waits at its prompt, naming a document once
  # one is shown.
  {
    cat "$2"
    cat <<'VN'
def Beat() {
  app = ObjGetFirst(0, "OBJ_APPLICATION");
  n = GetProfileInt("Beat", "n") + 1;
  WriteProfileInt("Beat", "n", n);
  title = "beat " + WholeText(n);
  if (ObjGet(app, 1) != 0) { title = title + " document" }
  ObjSet(app, 18, title);
}
ObjSet(app, 14, Beat, 200);
VN
  } > "$work/ini.vn"
  xvfb-run -a -s '-screen 0 1280x900x24' "$0" --inside "$1" "$work" "${3:-}"
  exit $?
fi

korvane=$2
work=$3
shots=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# wait_for SECONDS COMMAND...: until the command succeeds, or gives up
# after that many seconds (a bound against waiting for ever, not a timing).
wait_for() {
  end=$(($(date +%s) + $1))
  shift
  while [ "$(date +%s)" -le $end ]; do
    "$@" > /dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
title() { xdotool getwindowname "$win" 2> /dev/null; }
title_is_not() { [ "$(title)" != "$1" ]; }
title_names_document() { title | grep -q ' document$'; }
# The bottom strip of the main window, where the status bar stands.
strip() { import -window "$win" "$work/$1.png" && convert "$work/$1.png" -gravity South -crop 100%x24+0+0 +repage "$work/$1-strip.png"; }
keep() { [ -n "$shots" ] && import -window root "$shots/$1.png"; }
open_by_dialog() {
  xdotool key --window "$win" ctrl+o
  wait_for 30 xdotool search --onlyvisible --name '^Open' || return 1
  sleep 0.5
  xdotool type --delay 10 "$1"
  xdotool key Return
  wait_for 30 sh -c '! xdotool search --onlyvisible --name "^Open"'
}

openbox > /dev/null 2>&1 &
wm=$!
# The writer: two lines, then it holds the FIFO open and says nothing.
exec 3<> "$work/slow.csv"
printf 'x,y\n1,2\n' >&3
"$korvane" -ini "$work/ini.vn" 3>&- > "$work/out.txt" 2>&1 &
pid=$!
wait_for 120 xdotool search --onlyvisible --name '^beat ' || { fail "no main window: $(cat "$work/out.txt")"; kill $pid $wm; exit 1; }
win=$(xdotool search --onlyvisible --name '^beat ' | head -1)
xdotool windowactivate --sync "$win" 2> /dev/null
sleep 0.5
strip before
open_by_dialog "$work/slow.csv" || fail "the file dialog did not close"
# Reading now: the status bar says so after a moment.
sleep 2
strip during
keep fifo_reading
frozen=$(title)
sleep 1
[ "$(title)" = "$frozen" ] || fail "the timer ran while the file read: '$frozen', then '$(title)'"
differ=$(compare -metric AE "$work/before-strip.png" "$work/during-strip.png" null: 2>&1)
[ "${differ%% *}" != 0 ] || fail "the status bar was not painted while the file read"
xdotool key --window "$win" Escape
wait_for 60 title_is_not "$frozen" || fail "the program did not go on after Escape: '$(title)'"
keep fifo_escaped
open_by_dialog "$work/run.csv" || fail "the second file dialog did not close"
wait_for 60 title_names_document || fail "the data file opened after Escape did not plot: '$(title)'"
keep data_plotted
kill -0 $pid 2> /dev/null || fail "the program ended: $(cat "$work/out.txt")"
kill $pid
wait $pid
kill $wm
exec 3>&-
exit $failures
