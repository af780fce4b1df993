#!/usr/bin/env bash
# Large values only read are never copied: A*v (2000 x 2000 times a vector,
# 20 times) in machine instructions beyond making A and v (callgrind), with
# numpy's time for the same products beside; and the peak memory of a
# function returning a 1e7-element local against the same work at top level
# (the goal: within 1.1 times); and the peak memory of C = A * B at 3000 x
# 3000 against the three matrices' bytes (the goal: within 1.1 times, the
# process's own start-up memory included). OpenBLAS is held to one thread.
#   bench/interp_matrix.sh BIN_DIR
set -euo pipefail
BIN=${1:?usage: interp_matrix.sh BIN_DIR}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export OPENBLAS_NUM_THREADS=1
setup='A = (1:2000)'"'"' * ((1:2000) / 2000);
v = (1:2000)'"'"' / 1000;'
printf '%s\nprint A[1]\n' "$setup" > "$WORK/av0.vn"
printf '%s\nfor (k in 1:20) { y = A * v; }\nprint y[2000]\n' "$setup" > "$WORK/av.vn"
cat > "$WORK/ret_fn.vn" <<'VN'
def f(n) { r = (1:n) * 2; return r }
x = f(10000000);
print x[10000000]
VN
cat > "$WORK/ret_top.vn" <<'VN'
n = 10000000;
x = (1:n) * 2;
print x[10000000]
VN
cat > "$WORK/ab.vn" <<'VN'
A = (1:3000)' * ((1:3000) / 3000);
B = (1:3000)' * ((1:3000) / 3000) + 1;
C = A * B;
print C[1]
VN
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
if command -v valgrind > /dev/null; then
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | awk '/Collected :/ { print $4 }'; }
  a=$(count "$BIN/quillet" "$WORK/av.vn"); b=$(count "$BIN/quillet" "$WORK/av0.vn")
  echo "A*v x20: $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f", (a - b) / 1e6 }') M instructions (callgrind)"
fi
if python3 -c 'import numpy' 2> /dev/null; then
  python3 - <<'PY'
import time
import numpy as np
A = np.outer(np.arange(1, 2001), np.arange(1, 2001) / 2000.0)
v = np.arange(1, 2001) / 1000.0
best = 1e9
for _ in range(5):
    t = time.perf_counter()
    for _ in range(20):
        y = A @ v
    best = min(best, time.perf_counter() - t)
print("A*v x20: numpy %.1f ms (best of 5)" % (best * 1000))
PY
else
  echo "numpy not installed: left out"
fi
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
f=$(peak "$BIN/quillet" "$WORK/ret_fn.vn"); t=$(peak "$BIN/quillet" "$WORK/ret_top.vn")
echo "1e7 local returned: peak $((f / 1024)) MB in a function, $((t / 1024)) MB at top level, ratio $(awk -v a="$f" -v b="$t" 'BEGIN { printf "%.2f", a / b }')"
ab=$(peak "$BIN/quillet" "$WORK/ab.vn")
echo "C = A * B, 3000 x 3000: peak $((ab / 1024)) MB, the three matrices 206 MB, ratio $(awk -v a="$ab" 'BEGIN { printf "%.2f", a / (3 * 3000 * 3000 * 8 / 1024) }')"
