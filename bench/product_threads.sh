#!/usr/bin/env bash
# Products with the default thread rule beside the same program held to one
# OpenBLAS thread (OPENBLAS_NUM_THREADS=1) and to 2 and 4 threads at most,
# with numpy beside, on an idle machine and on one whose every core runs a
# spinning process this script starts and ends itself: A*v, v'*A, A times
# four columns and A*B. Seconds per product, best of a few runs, one after
# the other in the same run.
#   bench/product_threads.sh BIN_DIR [N ...]
set -euo pipefail
BIN=${1:?usage: product_threads.sh BIN_DIR [N ...]}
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

numpy_product() {
  timeout 120 "$PY" - "$1" "$REPS" <<'PYEOF' 2>/dev/null || true
import sys, time
import numpy as np
n, reps = int(sys.argv[1]), int(sys.argv[2])
rng = np.random.default_rng(42)
a = np.asfortranarray(rng.uniform(-1, 1, (n, n)))
b = np.asfortranarray(rng.uniform(-1, 1, (n, n)))
thin = np.asfortranarray(b[:, :4])
v = rng.uniform(-1, 1, n)
def per(name, flops, f):
    k = max(1, int(2e8 / flops))
    t = 1e300
    for _ in range(reps):
        t0 = time.perf_counter()
        for _ in range(k): f()
        t = min(t, time.perf_counter() - t0)
    print(name, n, "%.7f" % (t / k))
nn = float(n) * n
per("matvec", 2 * nn, lambda: a @ v)
per("vecmat", 2 * nn, lambda: v @ a)
per("thin", 8 * nn, lambda: a @ thin)
per("matmul", 2 * nn * n, lambda: a @ b)
PYEOF
}

run_case() {
  local label=$1
  echo "-- $label; load: $(cut -d' ' -f1-4 /proc/loadavg)"
  printf '%-7s %5s %11s %11s %11s %11s %6s %11s\n' product n korvane one-thread "2 at most" "4 at most" ratio numpy
  for n in $SIZES; do
    declare -A ours one two four np
    while read -r op _ t; do ours[$op]=$t; done < <("$BIN/linalg_bench" product "$n" "$REPS")
    while read -r op _ t; do one[$op]=$t; done < <(OPENBLAS_NUM_THREADS=1 "$BIN/linalg_bench" product "$n" "$REPS")
    while read -r op _ t; do two[$op]=$t; done < <(OPENBLAS_NUM_THREADS=2 "$BIN/linalg_bench" product "$n" "$REPS")
    while read -r op _ t; do four[$op]=$t; done < <(OPENBLAS_NUM_THREADS=4 "$BIN/linalg_bench" product "$n" "$REPS")
    while read -r op _ t; do np[$op]=$t; done < <(numpy_product "$n")
    for op in matvec vecmat thin matmul; do
      printf '%-7s %5s %11s %11s %11s %11s %6s %11s\n' "$op" "$n" "${ours[$op]}" "${one[$op]}" \
        "${two[$op]}" "${four[$op]}" \
        "$(awk -v a="${ours[$op]}" -v b="${one[$op]}" 'BEGIN { printf "%.2f", a / b }')" "${np[$op]:--}"
    done
    unset ours one two four np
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
