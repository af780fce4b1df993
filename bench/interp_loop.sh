#!/usr/bin/env bash
# Scalar statements through the whole interpreter: a chain of N assignment
# statements of real-scalar arithmetic, run by quillet, Lua 5.4 and GNU
# Octave from the same generated source. Each program takes its best of 3;
# the ratios say how many times longer the peer took than quillet. A peer
# that is not installed is left out.
#   bench/interp_loop.sh BIN_DIR [N]
set -euo pipefail
BIN=${1:?usage: interp_loop.sh BIN_DIR [N]}
N=${2:-200000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# the same statements in the three languages (they agree on this subset)
{
  echo "s = 0;"
  for ((i = 0; i < N; i += 4)); do
    echo "s = s * 0.999999 + 1.5;"
    echo "s = s - 0.25 * 2;"
    echo "s = (s + 3) / 1.0000001;"
    echo "s = s - 2;"
  done
} > "$WORK/chain.body"
{ cat "$WORK/chain.body"; echo "print s"; } > "$WORK/chain.vn"
{ cat "$WORK/chain.body"; echo "print(string.format('%.4f', s))"; } > "$WORK/chain.lua"
{ cat "$WORK/chain.body"; echo "printf('%.4f\n', s)"; } > "$WORK/chain.m"

best_of_3() {  # prints the best wall time in seconds of the command
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" > "$WORK/out.txt" 2>&1 || { echo "failed: $*" >&2; cat "$WORK/out.txt" >&2; return 1; }
    t1=$(date +%s.%N)
    local dt
    dt=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v a="$dt" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$dt; fi
  done
  echo "$best"
}

ours=$(best_of_3 "$BIN/quillet" "$WORK/chain.vn")
printf '%-28s %10s s   result %s\n' "quillet ($N statements)" "$ours" "$(tr -s ' ' < "$WORK/out.txt")"
if command -v lua5.4 > /dev/null; then
  t=$(best_of_3 lua5.4 "$WORK/chain.lua")
  printf '%-28s %10s s   quillet/lua = %s\n' "lua5.4" "$t" "$(awk -v a="$ours" -v b="$t" 'BEGIN { printf "%.2f", a / b }')"
else
  echo "lua5.4 not installed: left out"
fi
if command -v octave-cli > /dev/null; then
  t=$(best_of_3 octave-cli --no-init-file --quiet "$WORK/chain.m")
  printf '%-28s %10s s   octave/quillet = %s\n' "octave" "$t" "$(awk -v a="$t" -v b="$ours" 'BEGIN { printf "%.2f", a / b }')"
else
  echo "octave not installed: left out"
fi
