#!/usr/bin/env bash
# The command window under a flood of output: `for (i in 1:N) print i`
# typed at korvane's prompt (timed from Enter until the program, told to
# end by the same line, has gone), beside the same loop run by quillet in an
# xterm, both on one Xvfb display (1280x1024); the xterm's time without the
# loop is given too, so that its start can be told from the flood. Goal:
# korvane's flood no slower than xterm's. Three runs each, min and median.
# Needs xvfb-run, xterm and xdotool (skipped without).
#   command_window.sh BIN_DIR [N]
set -euo pipefail
bin=$(cd "${1:?usage: command_window.sh BIN_DIR [N]}" && pwd)
n=${2:-1000000}
for tool in xvfb-run xterm xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 0; }
done
work=$(mktemp -d "${TMPDIR:-/var/tmp}/kvcmdw.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/home"
printf 'for (i in 1:%s) print i\n' "$n" > "$work/flood.vn"
printf 'x = 0;\n' > "$work/empty.vn"

cat > "$work/run.sh" <<SH
set -u
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" LD_LIBRARY_PATH="$bin"
cd "$work"
now() { date +%s.%N; }
stats() {  # label, then the seconds of each run
  local label=\$1; shift
  printf '%s\n' "\$@" | sort -g | awk -v l="\$label" '{ v[NR] = \$1 } END { printf "  %-32s min %7.3f s   median %7.3f s\n", l, v[1], v[int((NR + 1) / 2)] }'
}
echo "load average: \$(cut -d' ' -f1-3 /proc/loadavg)"
k=(); x=(); x0=()
for run in 1 2 3; do
  "$bin/korvane" >/dev/null 2>&1 & pid=\$!
  # The prompt's window: wait for it, then give it the keyboard.
  for _ in \$(seq 200); do w=\$(xdotool search --name '^Quillet\$' 2>/dev/null | head -1); [ -n "\$w" ] && break; sleep 0.1; done
  sleep 1
  xdotool mousemove 200 300 click 1
  xdotool type --delay 1 'for (i in 1:$n) print i; ObjSet(ObjGetFirst(0, "OBJ_APPLICATION"), 19)'
  t0=\$(now); xdotool key Return; wait \$pid; t1=\$(now)
  k+=(\$(echo "\$t1 - \$t0" | bc))
  t0=\$(now); xterm -geometry 132x50 -e "$bin/quillet" flood.vn; t1=\$(now)
  x+=(\$(echo "\$t1 - \$t0" | bc))
  t0=\$(now); xterm -geometry 132x50 -e "$bin/quillet" empty.vn; t1=\$(now)
  x0+=(\$(echo "\$t1 - \$t0" | bc))
done
echo "for (i in 1:$n) print i"
stats "korvane command window" "\${k[@]}"
stats "xterm + quillet" "\${x[@]}"
stats "xterm + quillet, no output" "\${x0[@]}"
SH
xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/run.sh" 2>&1 | grep -v "cannot load font"
