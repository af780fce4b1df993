#!/usr/bin/env bash
# The netCDF dialog on a file of N variables along one dimension (names
# v00000 ...), offscreen, in seconds (best of REPS): _NC_dialog to the
# first paint of the expanded dialog with SortChannels on, beside ncdump -h
# of the same file; and one key typed into an axis box of N names (every
# name matches, so the box is refilled with all of them).
#   bench/ncdf_dialog.sh BIN_DIR [N]
set -euo pipefail
BIN=$(cd "${1:?usage: ncdf_dialog.sh BIN_DIR [N]}" && pwd)
N=${2:-10000}
REPS=3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
{
  echo "netcdf big { dimensions: n = 100 ; variables:"
  for k in $(seq 0 $((N - 1))); do printf '  float v%05d(n) ;\n' "$k"; done
  echo "}"
} > big.cdl
ncgen -o big.nc big.cdl
export HOME="$WORK" XDG_CONFIG_HOME="$WORK"
best_open=999 best_key=999
for _ in $(seq $REPS); do
  out=$("$BIN/ncdf_dialog_bench" big.nc 2>/dev/null)
  o=$(echo "$out" | awk '/^open/ { print $2 }')
  k=$(echo "$out" | awk '/^key/ { print $2 }')
  best_open=$(awk -v a="$best_open" -v b="$o" 'BEGIN { print (b < a ? b : a) }')
  best_key=$(awk -v a="$best_key" -v b="$k" 'BEGIN { print (b < a ? b : a) }')
done
best_dump=999
for _ in $(seq $REPS); do
  t0=$(date +%s.%N); ncdump -h big.nc > /dev/null; t1=$(date +%s.%N)
  best_dump=$(awk -v a="$best_dump" -v x="$t0" -v y="$t1" 'BEGIN { t = y - x; print (t < a ? t : a) }')
done
echo "variables          $N"
echo "_NC_dialog open    $best_open s"
echo "ncdump -h          $best_dump s"
awk -v a="$best_open" -v b="$best_dump" 'BEGIN { printf "ratio              %.2f\n", a / b }'
echo "key in axis box    $best_key s"
