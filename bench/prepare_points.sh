#!/usr/bin/env bash
# Point preparation of scattered XYZ data: 1e6 points with many duplicates
# sorted by y then x and thinned, against numpy (lexsort, then dropping
# equal neighbours).
#   prepare_points.sh BIN_DIR [N]
set -euo pipefail
bin=${1:?usage: prepare_points.sh BIN_DIR [N]}
n=${2:-1000000}
"$bin/prepare_bench" --n "$n"
/usr/bin/python3 - "$n" <<'PYEOF' || echo "numpy: not installed (python3-numpy)"
import sys, time
import numpy as np
n = int(sys.argv[1])
mask = (1 << 64) - 1
seed = 12345
xs = np.empty(n); ys = np.empty(n)
for i in range(n):
    seed = (seed * 6364136223846793005 + 1442695040888963407) & mask
    xs[i] = ((seed >> 20) % 2000) * 0.5
    ys[i] = ((seed >> 40) % 2000) * 0.25
zs = np.arange(1, n + 1, dtype=float)
best = 1e300
for rep in range(5):
    t0 = time.perf_counter()
    order = np.lexsort((xs, ys))
    x, y, z = xs[order], ys[order], zs[order]
    keep = np.ones(n, dtype=bool)
    keep[1:] = (x[1:] != x[:-1]) | (y[1:] != y[:-1])
    x, y, z = x[keep], y[keep], z[keep]
    best = min(best, time.perf_counter() - t0)
print(f"numpy lexsort + dropping equal neighbours:               {best * 1e3:8.1f} ms ({len(x)} kept)")
PYEOF
