#!/usr/bin/env bash
# The factorisations (LU, square solve, inverse, least squares) with the
# default thread rule beside the same program held to one OpenBLAS thread
# (OPENBLAS_NUM_THREADS=1) and numpy with its default threads, on an idle
# machine and on one whose every core runs a spinning process this script
# starts and ends itself. Seconds, best of a few runs, one after the other
# in the same run.
#   bench/solver_threads.sh BIN_DIR [N ...]
set -euo pipefail
BIN=${1:?usage: solver_threads.sh BIN_DIR [N ...]}
shift
SIZES=${*:-"300 1000 2000"}
PY=/usr/bin/python3
REPS=3
spinners=()
stop_spinners() {
  for p in "${spinners[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${spinners[@]}"; do wait "$p" 2>/dev/null || true; done
  spinners=()
}
trap stop_spinners EXIT

# numpy's threads spin for cores they do not get: on busy cores it takes
# minutes where one thread takes a second; it is given two minutes.
numpy_factor() {
  timeout 120 "$PY" - "$1" "$REPS" <<'PYEOF' 2>/dev/null || true
import sys, time
import numpy as np
n, reps = int(sys.argv[1]), int(sys.argv[2])
rng = np.random.default_rng(42)
a = np.asfortranarray(rng.uniform(-1, 1, (n, n)))
tall = np.asfortranarray(rng.uniform(-1, 1, (n, n // 2)))
rhs = rng.uniform(-1, 1, n)
import scipy.linalg as sl
def best(f):
    t = 1e300
    for _ in range(reps):
        t0 = time.perf_counter(); f(); t = min(t, time.perf_counter() - t0)
    return t
print("lu", n, "%.6f" % best(lambda: sl.lu_factor(a)))
print("solve", n, "%.6f" % best(lambda: np.linalg.solve(a, rhs)))
print("inverse", n, "%.6f" % best(lambda: np.linalg.inv(a)))
print("lstsq", n, "%.6f" % best(lambda: np.linalg.lstsq(tall, rhs, rcond=None)))
PYEOF
}

run_case() {
  local label=$1
  echo "-- $label; load: $(cut -d' ' -f1-4 /proc/loadavg)"
  printf '%-8s %6s %12s %12s %7s %12s\n' operation n korvane one-thread ratio numpy
  for n in $SIZES; do
    declare -A ours one np
    while read -r op _ t; do ours[$op]=$t; done < <("$BIN/linalg_bench" factor "$n" "$REPS")
    while read -r op _ t; do one[$op]=$t; done < <(OPENBLAS_NUM_THREADS=1 "$BIN/linalg_bench" factor "$n" "$REPS")
    while read -r op _ t; do np[$op]=$t; done < <(numpy_factor "$n")
    for op in lu solve inverse lstsq; do
      printf '%-8s %6s %12s %12s %7s %12s\n' "$op" "$n" "${ours[$op]}" "${one[$op]}" \
        "$(awk -v a="${ours[$op]}" -v b="${one[$op]}" 'BEGIN { printf "%.2f", a / b }')" "${np[$op]:--}"
    done
    unset ours one np
  done
}

run_case "idle machine (other users' load as it is)"
cores=$(nproc)
for _ in $(seq "$cores"); do
  ( while :; do :; done ) &
  spinners+=($!)
done
sleep 1
run_case "every core busy ($cores spinning processes)"
stop_spinners
