#!/bin/sh
# Gridding of scattered points: lm_inter against scipy (griddata linear and
# cubic, RBFInterpolator with the thin-plate kernel and 30 neighbours).
# Usage: bench/grid.sh BIN_DIR [--quick]
set -eu
BIN=${1:?usage: grid.sh BIN_DIR [--quick]}
shift
HERE=$(cd "$(dirname "$0")" && pwd)
echo "== lm_inter"
"$BIN/kv_grid_bench" "$@"
echo "== scipy"
if /usr/bin/python3 -c 'import scipy' 2>/dev/null; then
  # One thread, like lm_inter: many small solves under a threaded BLAS
  # spend their time in thread hand-offs.
  OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 /usr/bin/python3 "$HERE/grid.py" "$@"
else
  echo "scipy not installed (./build.sh bench installs python3-scipy)"
fi
