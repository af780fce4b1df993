#!/usr/bin/env bash
# Dense linear algebra at 2000x2000: A*B, A\b and inv(A) through the numerics
# layer against numpy and GNU Octave on the same BLAS/LAPACK, in seconds.
# The programs take turns for three rounds of best-of-3 and each keeps its
# best, so that load from elsewhere on the machine hurts none more than the
# others. A peer that is not installed is left out.
#   bench/linalg.sh BIN_DIR [N]
set -euo pipefail
BIN=${1:?usage: linalg.sh BIN_DIR [N]}
N=${2:-2000}
REPS=3
ROUNDS=3
PY=/usr/bin/python3
OPS="matmul solve inverse"

declare -A ours numpy octave
keep_best() {  # keep_best ARRAY_NAME OP SECONDS
  local -n arr=$1
  local old=${arr[$2]:-}
  if [ -z "$old" ] || awk -v a="$3" -v b="$old" 'BEGIN { exit !(a < b) }'; then arr[$2]=$3; fi
}

run_ours() { "$BIN/linalg_bench" "$N" "$REPS"; }

run_numpy() {
  "$PY" - "$N" "$REPS" <<'PYEOF'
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
}

run_octave() {
  octave-cli --no-init-file --quiet --eval "
    n = $N; reps = $REPS; rand('seed', 42);
    A = 2 * rand(n) - 1; B = 2 * rand(n) - 1; b = 2 * rand(n, 1) - 1;
    t = inf; for r = 1:reps, tic; C = A * B; t = min(t, toc); end
    printf('matmul %d %.6f\n', n, t);
    t = inf; for r = 1:reps, tic; x = A \\ b; t = min(t, toc); end
    printf('solve %d %.6f\n', n, t);
    t = inf; for r = 1:reps, tic; X = A ^ -1; t = min(t, toc); end
    printf('inverse %d %.6f\n', n, t);" \
    2> >(grep -v 'ignoring const execution_exception' >&2)  # a harmless note at exit
}

peers=(ours)
"$PY" -c 'import numpy' 2>/dev/null && peers+=(numpy) ||
  echo "linalg: numpy (python3-numpy) not installed: left out" >&2
command -v octave-cli >/dev/null && peers+=(octave) ||
  echo "linalg: GNU Octave (octave) not installed: left out" >&2

for _ in $(seq $ROUNDS); do
  for p in "${peers[@]}"; do
    while read -r op n t; do keep_best "$p" "$op" "$t"; done < <("run_$p")
  done
done

echo "n = $N; OpenBLAS threads: ${OPENBLAS_NUM_THREADS:-default};" \
     "load: $(cut -d' ' -f1-3 /proc/loadavg); ratio = korvane / peer"
printf '%-10s %10s %10s %7s %10s %7s\n' operation korvane numpy ratio octave ratio
for op in $OPS; do
  line=$(printf '%-10s %10s' "$op" "${ours[$op]}")
  for p in numpy octave; do
    unset -n times; declare -n times=$p
    t=${times[$op]:-}
    if [ -n "$t" ]; then
      r=$(awk -v a="${ours[$op]}" -v b="$t" 'BEGIN { printf "%.2f", a / b }')
      line+=$(printf ' %10s %7s' "$t" "$r")
    else
      line+=$(printf ' %10s %7s' - -)
    fi
  done
  echo "$line"
done
