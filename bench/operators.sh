#!/usr/bin/env bash
# Quillet operators against numpy and GNU Octave, in seconds: the element-wise
# x = a .* b + c on 1e7 elements, and A * B, A \ v and A ^ -1 at 2000 x 2000
# (the same BLAS and LAPACK underneath), best of REPS runs over ROUNDS rounds
# (lib/numpy_octave_peers.sh).
#   bench/operators.sh BIN_DIR [N_ELEMENTWISE] [N_MATRIX]
set -euo pipefail
BIN=${1:?usage: operators.sh BIN_DIR [N_ELEMENTWISE] [N_MATRIX]}
NE=${2:-10000000}
N=${3:-2000}
REPS=3
ROUNDS=3
PY=/usr/bin/python3
OPS="ewise matmul solve inverse"

run_ours() { "$BIN/ops_bench" "$NE" "$N" "$REPS"; }

run_numpy() {
  "$PY" - "$NE" "$N" "$REPS" <<'PYEOF'
import sys, time
import numpy as np
ne, n, reps = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(42)
a, b, c = (rng.uniform(-1, 1, ne) for _ in range(3))
A = np.asfortranarray(rng.uniform(-1, 1, (n, n)))
B = np.asfortranarray(rng.uniform(-1, 1, (n, n)))
v = rng.uniform(-1, 1, n)
def best(f):
    t = 1e300
    for _ in range(reps):
        t0 = time.perf_counter(); f(); t = min(t, time.perf_counter() - t0)
    return t
print("ewise", ne, "%.6f" % best(lambda: a * b + c))
print("matmul", n, "%.6f" % best(lambda: A @ B))
print("solve", n, "%.6f" % best(lambda: np.linalg.solve(A, v)))
print("inverse", n, "%.6f" % best(lambda: np.linalg.inv(A)))
PYEOF
}

run_octave() {
  octave-cli --no-init-file --quiet --eval "
    ne = $NE; n = $N; reps = $REPS; rand('seed', 42);
    a = 2 * rand(ne, 1) - 1; b = 2 * rand(ne, 1) - 1; c = 2 * rand(ne, 1) - 1;
    A = 2 * rand(n) - 1; B = 2 * rand(n) - 1; v = 2 * rand(n, 1) - 1;
    t = inf; for r = 1:reps, tic; x = a .* b + c; t = min(t, toc); end
    printf('ewise %d %.6f\n', ne, t);
    t = inf; for r = 1:reps, tic; X = A * B; t = min(t, toc); end
    printf('matmul %d %.6f\n', n, t);
    t = inf; for r = 1:reps, tic; x = A \\ v; t = min(t, toc); end
    printf('solve %d %.6f\n', n, t);
    t = inf; for r = 1:reps, tic; X = A ^ -1; t = min(t, toc); end
    printf('inverse %d %.6f\n', n, t);" \
    2> >(grep -v 'ignoring const execution_exception' >&2)  # a harmless note at exit
}

NAME=operators
LABEL=quillet
HEADER="elements = $NE, n = $N;"
source "$(dirname "$0")/lib/numpy_octave_peers.sh"
