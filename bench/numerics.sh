#!/usr/bin/env bash
# Matrix functions, nonlin and ode through lm_lib against numpy and scipy
# (one BLAS thread each), in seconds: det, cond, svd and eig of a random
# 1000 x 1000 matrix; nonlin of an exponential plus a line (N = 1000,
# P = 4) against least_squares(method="lm"); ode of Van der Pol (mu = 1000,
# [0, 3000]), Robertson and Lorenz at 100 output times against odeint.
# Korvane's time is a script's that makes the call R times (3 for the
# matrices, 20 for the rest) less the same script without it, divided by R;
# "calls" counts the model or derivative calls of one.
#   bench/numerics.sh BIN_DIR
set -euo pipefail
BIN=${1:?usage: numerics.sh BIN_DIR}
PY=/usr/bin/python3
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

now() { date +%s.%N; }
run() {  # run FILE: seconds of one quillet run, best of 3
  local best=1e300 t0 t1 s
  for _ in 1 2 3; do
    t0=$(now); "$BIN/quillet" "$1" > "$T/out" 2>/dev/null; t1=$(now)
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    best=$(awk -v a="$s" -v b="$best" 'BEGIN { print (a < b) ? a : b }')
  done
  echo "$best"
}

cat > "$T/defs.vn" <<'VN'
loadlib("lm_lib");
global calls;
calls = 0;
srand(42);
a = rand(1000, 1000);
e = 2.718281828459045;
def model(x, p) { global calls; calls = calls + 1; return p[1] * 2.718281828459045 .^ (-p[2] * x) + p[3] * x + p[4]; }
xs = [1:1000]' / 100;
ys = 3 * e .^ (-0.8 * xs) + 0.5 * xs + 2 + (rand(1000, 1) - 0.5) * 0.01;
def vdp(y, t) { global calls; calls = calls + 1; return [y[2]; 1000 * (1 - y[1] * y[1]) * y[2] - y[1]]; }
def rob(y, t) { global calls; calls = calls + 1; return [-0.04 * y[1] + 1e4 * y[2] * y[3]; 0.04 * y[1] - 1e4 * y[2] * y[3] - 3e7 * y[2] * y[2]; 3e7 * y[2] * y[2]]; }
def lor(y, t) { global calls; calls = calls + 1; return [10 * (y[2] - y[1]); y[1] * (28 - y[3]) - y[2]; y[1] * y[2] - 8 / 3 * y[3]]; }
VN
declare -A CASE=(
  [det]='d = det(a);'
  [cond]='c = cond(a);'
  [svd]='<u, s, vt> = svd(a);'
  [eig]='<v, w> = eig(a);'
  [nonlin]='p = nonlin(model, ys, xs, [1, 1, 0, 0], 0); print calls;'
  [ode_vdp]='r = ode(vdp, [2; 0], [0:30:2999]'"'"'); print calls;'
  [ode_rob]='r = ode(rob, [1; 0; 0], 4e-3 * 10 .^ ([0:99]'"'"' / 11)); print calls;'
  [ode_lor]='r = ode(lor, [1; 1; 1], [0:99]'"'"' / 5); print calls;'
)
cp "$T/defs.vn" "$T/base.vn"
base=$(run "$T/base.vn")
echo "load: $(cut -d' ' -f1-3 /proc/loadavg); seconds, best of 3"
for name in det cond svd eig nonlin ode_vdp ode_rob ode_lor; do
  reps=3
  [[ $name == ode_* || $name == nonlin ]] && reps=20
  { cat "$T/defs.vn"; for _ in $(seq $reps); do echo "${CASE[$name]}"; done; } > "$T/$name.vn"
  t=$(run "$T/$name.vn")
  calls=$(awk -v r=$reps 'NF { v = $1 } END { printf "%d", v / r }' "$T/out")
  [[ $name == ode_* || $name == nonlin ]] || calls=""
  printf 'korvane:%s %.4f %s\n' "$name" "$(awk -v a="$t" -v b="$base" -v r=$reps 'BEGIN { print (a - b) / r }')" "${calls:+calls $calls}"
done

"$PY" - <<'PYEOF'
import time, numpy as np, scipy.linalg as sl
from scipy.optimize import least_squares
from scipy.integrate import odeint
def best(f, reps=3):
    t = 1e300
    for _ in range(reps):
        t0 = time.perf_counter(); f(); t = min(t, time.perf_counter() - t0)
    return t
rng = np.random.default_rng(42)
a = np.asfortranarray(rng.uniform(0, 1, (1000, 1000)))
print("numpy:det %.4f" % best(lambda: np.linalg.det(a)))
def cond():
    lu, piv = sl.lu_factor(a)
    sl.lapack.dgecon(lu, np.linalg.norm(a, np.inf), norm="I")
print("scipy:cond %.4f" % best(cond))
print("numpy:svd %.4f" % best(lambda: np.linalg.svd(a)))
# the same routine as ours (numpy's default is the divide-and-conquer one)
print("scipy-gesvd:svd %.4f" % best(lambda: sl.svd(a, lapack_driver="gesvd")))
print("numpy:eig %.4f" % best(lambda: np.linalg.eig(a)))
xs = np.arange(1, 1001) / 100.0
ys = 3 * np.exp(-0.8 * xs) + 0.5 * xs + 2 + (rng.uniform(0, 1, 1000) - 0.5) * 0.01
n = [0]
def res(p):
    n[0] += 1
    return ys - (p[0] * np.exp(-p[1] * xs) + p[2] * xs + p[3])
t = best(lambda: least_squares(res, [1, 1, 0, 0], method="lm"))
print("scipy-lm:nonlin %.4f calls %d" % (t, n[0] // 3))
for name, f, y0, tt in [
    ("ode_vdp", lambda y, t: [y[1], 1000 * (1 - y[0] ** 2) * y[1] - y[0]], [2, 0], np.arange(0, 3000, 30.0)),
    ("ode_rob", lambda y, t: [-0.04 * y[0] + 1e4 * y[1] * y[2], 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] ** 2, 3e7 * y[1] ** 2], [1, 0, 0], 4e-3 * 10 ** (np.arange(100) / 11)),
    ("ode_lor", lambda y, t: [10 * (y[1] - y[0]), y[0] * (28 - y[2]) - y[1], y[0] * y[1] - 8 / 3 * y[2]], [1, 1, 1], np.arange(100) / 5)]:
    t = best(lambda: odeint(f, y0, tt, rtol=1e-4, atol=1e-6))
    info = odeint(f, y0, tt, rtol=1e-4, atol=1e-6, full_output=True)[1]
    print("scipy-odeint:%s %.4f calls %d" % (name, t, info["nfe"][-1] + info["nje"][-1] * len(y0)))
PYEOF
