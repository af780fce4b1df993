#!/usr/bin/env bash
# FFTs, the smoothing spline and Akima interpolation through lm_lib against
# numpy and scipy (one thread each), in seconds: fft of 2^20 points, of
# 1,000,003 points and of a 4096 x 256 matrix by columns; fspline of 1e5
# noisy points to 1e5 result points; _akimaspline of 1e5 points at 1e6
# ascending abscissae. Three rounds, each program keeps its best.
#   bench/splines_fft.sh BIN_DIR
set -euo pipefail
BIN=${1:?usage: splines_fft.sh BIN_DIR}
PY=/usr/bin/python3
ROUNDS=3
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1

declare -A best
keep() {  # keep NAME SECONDS
  local old=${best[$1]:-}
  if [ -z "$old" ] || awk -v a="$2" -v b="$old" 'BEGIN { exit !(a < b) }'; then best[$1]=$2; fi
}

run_peers() {
  "$PY" - <<'PYEOF'
import time, numpy as np
def best(f, reps=3):
    t = 1e300
    for _ in range(reps):
        t0 = time.perf_counter(); f(); t = min(t, time.perf_counter() - t0)
    return t
rng = np.random.default_rng(42)
a = rng.uniform(-1, 1, 1 << 20); b = rng.uniform(-1, 1, 1000003)
m = np.asfortranarray(rng.uniform(-1, 1, (4096, 256)))
print("numpy:fft_2^20 %.6f" % best(lambda: np.fft.fft(a)))
print("numpy:fft_1000003 %.6f" % best(lambda: np.fft.fft(b)))
print("numpy:fft_4096x256 %.6f" % best(lambda: np.fft.fft(m, axis=0)))
try:
    import scipy.fft, scipy.interpolate as si
    print("scipy:fft_2^20 %.6f" % best(lambda: scipy.fft.fft(a)))
    print("scipy:fft_1000003 %.6f" % best(lambda: scipy.fft.fft(b)))
    print("scipy:fft_4096x256 %.6f" % best(lambda: scipy.fft.fft(m, axis=0)))
    n = 100000
    x = np.arange(1, n + 1) * 0.001
    y = np.sin(x) + rng.normal(0, 0.1, n)
    xx = np.linspace(x[0], x[-1], n)
    print("scipy:fspline_1e5 %.6f" % best(lambda: si.UnivariateSpline(x, y, s=n * 0.01)(xx)))
    if hasattr(si, "make_smoothing_spline"):
        print("scipy-mss:fspline_1e5 %.6f" % best(lambda: si.make_smoothing_spline(x, y, lam=1e-3)(xx)))
    u = 0.001 + (n - 1) * 0.001 * np.arange(1000000) / 999999.0
    print("scipy:akima_1e5_1e6 %.6f" % best(lambda: si.Akima1DInterpolator(x, y)(u)))
except ImportError:
    pass
PYEOF
}

for _ in $(seq $ROUNDS); do
  while read -r name t; do keep "korvane:$name" "$t"; done < <("$BIN/splines_fft_bench" 3)
  if "$PY" -c 'import numpy' 2>/dev/null; then
    while read -r name t; do keep "$name" "$t"; done < <(run_peers)
  fi
done

echo "load: $(cut -d' ' -f1-3 /proc/loadavg); seconds, best of $ROUNDS rounds"
printf '%-16s %10s %10s %10s %12s\n' case korvane numpy scipy "scipy(mss)"
for c in fft_2^20 fft_1000003 fft_4096x256 fspline_1e5 akima_1e5_1e6; do
  printf '%-16s %10s %10s %10s %12s\n' "$c" "${best[korvane:$c]:--}" "${best[numpy:$c]:--}" \
    "${best[scipy:$c]:--}" "${best[scipy-mss:$c]:--}"
done
