#!/usr/bin/env bash
# Dense linear algebra at 2000x2000: A*B, A\b and inv(A) through the numerics
# layer against numpy and GNU Octave on the same BLAS/LAPACK, in seconds.
# Three rounds of best-of-3 (lib/numpy_octave_peers.sh).
#   bench/linalg.sh BIN_DIR [N]
set -euo pipefail
BIN=${1:?usage: linalg.sh BIN_DIR [N]}
N=${2:-2000}
REPS=3
ROUNDS=3
PY=/usr/bin/python3
OPS="matmul solve inverse"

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

NAME=linalg
LABEL=korvane
HEADER="n = $N;"
source "$(dirname "$0")/lib/numpy_octave_peers.sh"
