#!/usr/bin/env bash
# XYZ datasets: the update with rebuild of 1e4 and 1e5 scattered points of
# Franke's function (linear, 100 x 100 grid, 20 levels, north-line hull),
# then a store and a load; against scipy griddata (linear) plus contourpy
# lines on the same grid, and matplotlib tricontourf + tricontour + clabel
# into a PNG.
#   xyz.sh BIN_DIR [N ...]
set -euo pipefail
bin=${1:?usage: xyz.sh BIN_DIR [N ...]}
shift
sizes=${*:-10000 100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in $sizes; do
  echo "-- $n points"
  "$bin/xyz_bench" --n "$n"
  /usr/bin/python3 - "$n" "$work" <<'PYEOF' || echo "python peers: not installed (python3-scipy, python3-contourpy, python3-matplotlib)"
import sys, time
import numpy as np
n, work = int(sys.argv[1]), sys.argv[2]
mask = (1 << 64) - 1
seed = 12345
def nxt():
    global seed
    seed = (seed * 6364136223846793005 + 1442695040888963407) & mask
    return (seed >> 11) / 9007199254740992.0
pts = np.array([[nxt(), nxt()] for _ in range(n)])
x, y = pts[:, 0], pts[:, 1]
def franke(x, y):
    return (0.75 * np.exp(-((9 * x - 2) ** 2 + (9 * y - 2) ** 2) / 4)
            + 0.75 * np.exp(-(9 * x + 1) ** 2 / 49 - (9 * y + 1) / 10)
            + 0.5 * np.exp(-((9 * x - 7) ** 2 + (9 * y - 3) ** 2) / 4)
            - 0.2 * np.exp(-(9 * x - 4) ** 2 - (9 * y - 7) ** 2))
z = franke(x, y)
levels = [-0.1 + 1.3 * (k + 0.5) / 20 for k in range(20)]
from scipy.interpolate import griddata
import contourpy
g = np.linspace(0, 1, 100)
GX, GY = np.meshgrid(g, g)
best = 1e300
for rep in range(3):
    t0 = time.perf_counter()
    Z = griddata(pts, z, (GX, GY), method="linear")
    gen = contourpy.contour_generator(g, g, np.ma.masked_invalid(Z), name="serial", line_type="Separate")
    lines = [gen.lines(L) for L in levels]
    best = min(best, time.perf_counter() - t0)
print(f"scipy griddata (linear) + contourpy lines:       {best * 1e3:8.1f} ms ({sum(len(l) for l in lines)} lines)")
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
best = 1e300
for rep in range(3):
    t0 = time.perf_counter()
    fig = plt.figure(figsize=(8, 8), dpi=100)
    ax = fig.add_axes([0.05, 0.05, 0.9, 0.9])
    ax.tricontourf(x, y, z, levels=levels)
    cs = ax.tricontour(x, y, z, levels=levels, colors="k")
    ax.clabel(cs, fmt="%.2f", fontsize=7)
    fig.savefig(work + "/mpl.png")
    plt.close(fig)
    best = min(best, time.perf_counter() - t0)
print(f"matplotlib tricontourf + tricontour + clabel PNG: {best * 1e3:8.1f} ms")
PYEOF
done
