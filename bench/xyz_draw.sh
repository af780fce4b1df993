#!/usr/bin/env bash
# XYZ drawing beside its peers, 1600 x 1000 PNGs: filled bands of Franke's
# function on a 500 x 500 grid with 20 levels (contourpy filled, matplotlib
# contourf, gnuplot pm3d map), a 100 x 100 surface coloured by z
# (matplotlib plot_surface, gnuplot pm3d depthorder) and 1e4 bars
# (matplotlib bar3d).
#   xyz_draw.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: xyz_draw.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/xyz_draw_bench" "$work"
/usr/bin/python3 - "$work" <<'PYEOF' || echo "python peers: not installed (python3-contourpy, python3-matplotlib)"
import sys, time
import numpy as np
work = sys.argv[1]
def franke(x, y):
    return (0.75 * np.exp(-((9 * x - 2) ** 2 + (9 * y - 2) ** 2) / 4)
            + 0.75 * np.exp(-(9 * x + 1) ** 2 / 49 - (9 * y + 1) / 10)
            + 0.5 * np.exp(-((9 * x - 7) ** 2 + (9 * y - 3) ** 2) / 4)
            - 0.2 * np.exp(-(9 * x - 4) ** 2 - (9 * y - 7) ** 2))
levels = [-0.1 + 1.3 * (k + 0.5) / 20 for k in range(20)]
g = np.linspace(0, 1, 500)
X, Y = np.meshgrid(g, g)
Z = franke(X, Y)
def best(f, reps=3):
    b = 1e300
    for _ in range(reps):
        t0 = time.perf_counter(); f(); b = min(b, time.perf_counter() - t0)
    return b * 1e3
import contourpy
bounds = [Z.min() - 1] + levels + [Z.max() + 1]
def filled():
    gen = contourpy.contour_generator(g, g, Z, name="serial", fill_type="OuterOffset")
    return [gen.filled(a, b) for a, b in zip(bounds[:-1], bounds[1:])]
print(f"contourpy filled, 21 bands:                         {best(filled, 5):8.1f} ms")
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
def contourf():
    fig = plt.figure(figsize=(16, 10), dpi=100)
    ax = fig.add_axes([0.075, 0.08, 0.8875, 0.86])
    ax.contourf(X, Y, Z, levels=[bounds[0]] + levels + [bounds[-1]])
    fig.savefig(work + "/mpl_bands.png"); plt.close(fig)
print(f"matplotlib contourf PNG:                            {best(contourf):8.1f} ms")
g2 = np.linspace(0, 1, 100)
X2, Y2 = np.meshgrid(g2, g2)
Z2 = franke(X2, Y2)
def surface():
    fig = plt.figure(figsize=(16, 10), dpi=100)
    ax = fig.add_subplot(projection="3d")
    ax.plot_surface(X2, Y2, Z2, cmap="coolwarm", linewidth=0, antialiased=False)
    fig.savefig(work + "/mpl_surface.png"); plt.close(fig)
print(f"matplotlib plot_surface 100x100 PNG:                {best(surface):8.1f} ms")
def bars():
    fig = plt.figure(figsize=(16, 10), dpi=100)
    ax = fig.add_subplot(projection="3d")
    ax.bar3d(X2.ravel(), Y2.ravel(), np.zeros(Z2.size), 0.008, 0.008, Z2.ravel() + 0.3, shade=True)
    fig.savefig(work + "/mpl_bars.png"); plt.close(fig)
print(f"matplotlib bar3d 1e4 bars PNG:                      {best(bars, 1):8.1f} ms")
PYEOF
if command -v gnuplot > /dev/null; then
  /usr/bin/python3 - "$work" <<'PYEOF'
import sys, numpy as np
work = sys.argv[1]
def franke(x, y):
    return (0.75 * np.exp(-((9 * x - 2) ** 2 + (9 * y - 2) ** 2) / 4)
            + 0.75 * np.exp(-(9 * x + 1) ** 2 / 49 - (9 * y + 1) / 10)
            + 0.5 * np.exp(-((9 * x - 7) ** 2 + (9 * y - 3) ** 2) / 4)
            - 0.2 * np.exp(-(9 * x - 4) ** 2 - (9 * y - 7) ** 2))
for n, name in ((500, "g500.dat"), (100, "g100.dat")):
    g = np.linspace(0, 1, n)
    with open(f"{work}/{name}", "w") as f:
        for x in g:
            for y in g:
                f.write(f"{x} {y} {franke(x, y)}\n")
            f.write("\n")
PYEOF
  t() { local s e; s=$(date +%s.%N); gnuplot -e "$1" > /dev/null 2>&1; e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN { printf "%8.1f ms\n", (e - s) * 1000 }'; }
  printf 'gnuplot pm3d map 500x500 PNG:                       %s\n' "$(t "set term pngcairo size 1600,1000; set output '$work/gp_map.png'; set view map; set palette maxcolors 21; splot '$work/g500.dat' with pm3d notitle")"
  printf 'gnuplot pm3d depthorder 100x100 PNG:                %s\n' "$(t "set term pngcairo size 1600,1000; set output '$work/gp_surf.png'; set pm3d depthorder; splot '$work/g100.dat' with pm3d notitle")"
else
  echo "gnuplot: not installed (gnuplot-nox)"
fi
