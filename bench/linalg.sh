#!/usr/bin/env bash
# Dense linear algebra at 2000x2000: A*B, A\b and inv(A) through the numerics
# layer against numpy on the same BLAS/LAPACK, in seconds. The two sides take
# turns for three rounds of best-of-3, and each keeps its best, so that load
# from elsewhere on the machine hurts neither side more than the other.
#   bench/linalg.sh BIN_DIR [N]
set -euo pipefail
BIN=${1:?usage: linalg.sh BIN_DIR [N]}
N=${2:-2000}
REPS=3
ROUNDS=3
PY=/usr/bin/python3

declare -A ours theirs
keep_best() {  # keep_best ARRAY_NAME OP SECONDS
  local -n arr=$1
  local old=${arr[$2]:-}
  if [ -z "$old" ] || awk -v a="$3" -v b="$old" 'BEGIN { exit !(a < b) }'; then arr[$2]=$3; fi
}

have_numpy=0
"$PY" -c 'import numpy' 2>/dev/null && have_numpy=1
[ $have_numpy = 1 ] || echo "linalg: numpy not installed (python3-numpy); showing our figures only" >&2

for _ in $(seq $ROUNDS); do
  while read -r op n t; do keep_best ours "$op" "$t"; done < <("$BIN/linalg_bench" "$N" "$REPS")
  [ $have_numpy = 1 ] || continue
  while read -r op n t; do keep_best theirs "$op" "$t"; done < <("$PY" - "$N" "$REPS" <<'PYEOF'
import sys, time
import numpy as np
n, reps = int(sys.argv[1]), int(sys.argv[2])
rng = np.random.default_rng(42)
a = np.asfortranarray(rng.uniform(-1, 1, (n, n)))
b = np.asfortranarray(rng.uniform(-1, 1, (n, n)))
rhs = rng.uniform(-1, 1, n)
def best(f):
    t = 1e300
    for _ in range(reps):
        t0 = time.perf_counter(); f(); t = min(t, time.perf_counter() - t0)
    return t
print("matmul", n, "%.6f" % best(lambda: a @ b))
print("solve", n, "%.6f" % best(lambda: np.linalg.solve(a, rhs)))
print("inverse", n, "%.6f" % best(lambda: np.linalg.inv(a)))
PYEOF
  )
done

echo "OpenBLAS threads: ${OPENBLAS_NUM_THREADS:-default}; load: $(cut -d' ' -f1-3 /proc/loadavg)"

printf '%-10s %6s %12s %12s %8s\n' operation n korvane_s numpy_s ratio
for op in matmul solve inverse; do
  o=${ours[$op]}
  t=${theirs[$op]:-}
  if [ -n "$t" ]; then
    r=$(awk -v a="$o" -v b="$t" 'BEGIN { printf "%.2f", a / b }')
  else
    t=-; r=-
  fi
  printf '%-10s %6s %12s %12s %8s\n' "$op" "$N" "$o" "$t" "$r"
done
