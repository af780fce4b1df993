#!/bin/sh
# The desktop's escape poll reads the held Escape key from a private X
# server: released at first, held after the key goes down.
probe=$1
command -v xvfb-run >/dev/null 2>&1 || exit 77
command -v xdotool >/dev/null 2>&1 || exit 77
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
export PROBE="$probe" OUT="$out"
xvfb-run -a sh -c '
  QT_QPA_PLATFORM=xcb "$PROBE" > "$OUT/probe.log" 2>/dev/null &
  pid=$!
  # Until the probe has read the key released (or has ended): its start
  # under load is no matter of a fixed time.
  for i in $(seq 2400); do grep -q . "$OUT/probe.log" 2>/dev/null && break; kill -0 $pid 2>/dev/null || break; sleep 0.05; done
  xdotool keydown Escape
  wait $pid
  echo "status=$?" >> "$OUT/probe.log"
  xdotool keyup Escape
  exit 0' || exit 1
printf 'up\ndown\nstatus=0\n' > "$out/expected"
diff "$out/expected" "$out/probe.log"
