#!/usr/bin/env bash
# Start-up of the desktop program to its prompt, offscreen, with a start-up
# script that ends the program at once, beside GNU Octave starting and
# ending (octave-cli --norc --eval exit). The goal: under 1 s and no slower
# than Octave. hyperfine measures when installed, else the best of 5 runs.
#   bench/desktop_startup.sh BIN_DIR
set -euo pipefail
BIN=${1:?usage: desktop_startup.sh BIN_DIR}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/runtime"
cat > "$WORK/quit.vn" <<'VN'
ObjSet(ObjGetFirst(0, "OBJ_APPLICATION"), 19);
VN
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/config" HOME="$WORK"
korvane=("$BIN/korvane" -ini "$WORK/quit.vn")

if command -v hyperfine > /dev/null; then
  peers=()
  command -v octave-cli > /dev/null && peers=("octave-cli --norc --eval exit")
  hyperfine --warmup 2 --runs 10 -N "${korvane[*]}" "${peers[@]}"
  exit 0
fi

best_of() {  # best_of RUNS COMMAND...: the best wall time in seconds
  local runs=$1 best=""
  shift
  for ((r = 0; r < runs; ++r)); do
    local t0 t1 dt
    t0=$(date +%s.%N)
    "$@" > "$WORK/out.txt" 2>&1 || { echo "failed: $*" >&2; cat "$WORK/out.txt" >&2; return 1; }
    t1=$(date +%s.%N)
    dt=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v a="$dt" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$dt; fi
  done
  echo "$best"
}
k=$(best_of 5 "${korvane[@]}")
o=-
command -v octave-cli > /dev/null && o=$(best_of 5 octave-cli --norc --eval exit)
printf '%-22s %8s\n' "korvane to its prompt" "$k" "octave-cli start" "$o"
