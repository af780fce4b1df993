#!/usr/bin/env bash
# Contour lines of 20 levels on 500 x 500 and 1000 x 1000 grids of one
# smooth surface: the contour set's tracing against contourpy's serial
# lines, and the whole labelled picture (1600 x 1000 PNG) against
# matplotlib's contour + clabel and gnuplot's set contour with pngcairo.
#   contour.sh BIN_DIR [N ...]
set -euo pipefail
bin=${1:?usage: contour.sh BIN_DIR [N ...]}
shift
sizes=${*:-500 1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
PY=/usr/bin/python3

for n in $sizes; do
  echo "-- $n x $n"
  "$bin/contour_bench" --n "$n" --png "$work/korvane.png"
  $PY - "$n" "$work" <<'PYEOF' || echo "python peers: not installed (python3-contourpy, python3-matplotlib)"
import sys, time
import numpy as np
n, work = int(sys.argv[1]), sys.argv[2]
x = np.linspace(0, 2, n)
X, Y = np.meshgrid(x, x)
Z = np.sin(3 * X) * np.cos(2 * Y) + 0.4 * np.sin(5 * X * Y) + 0.3 * X
levels = [-1.5 + 3.6 * (k + 0.5) / 20 for k in range(20)]
import contourpy
best = 1e300
for rep in range(5):
    gen = contourpy.contour_generator(x, x, Z, name="serial", line_type="Separate")
    t0 = time.perf_counter()
    lines = [gen.lines(L) for L in levels]
    best = min(best, time.perf_counter() - t0)
verts = sum(len(l) for ls in lines for l in ls)
print(f"contourpy serial lines, 20 levels:                      {best * 1e3:8.1f} ms ({verts} vertices)")
np.savetxt(work + "/z.dat", np.column_stack([X.ravel(), Y.ravel(), Z.ravel()]))
try:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib: not installed (python3-matplotlib)")
    sys.exit(0)
best = 1e300
for rep in range(3):
    t0 = time.perf_counter()
    fig = plt.figure(figsize=(16, 10), dpi=100)
    ax = fig.add_axes([0.05, 0.05, 0.9, 0.9])
    cs = ax.contour(x, x, Z, levels=levels)
    ax.clabel(cs, fmt="%.2f", fontsize=8)
    fig.savefig(work + "/mpl.png", dpi=100)
    plt.close(fig)
    best = min(best, time.perf_counter() - t0)
print(f"matplotlib contour + clabel into a 1600x1000 PNG:       {best * 1e3:8.1f} ms")
PYEOF
  if command -v gnuplot >/dev/null && [ -f "$work/z.dat" ]; then
    levels=$($PY -c 'print(",".join("%.4f" % (-1.5 + 3.6 * (k + 0.5) / 20) for k in range(20)))')
    cat > "$work/c.gp" <<GPEOF
set terminal pngcairo size 1600,1000
set output "$work/gnuplot.png"
set contour base
unset surface
set view map
set cntrparam levels discrete $levels
set cntrlabel format "%.2f" start 5 interval 40
splot "$work/z.dat" using 1:2:3 with lines nogrid notitle, "$work/z.dat" using 1:2:3 with labels notitle
GPEOF
    $PY - "$work" "$n" <<'PYEOF'
import sys
work, n = sys.argv[1], int(sys.argv[2])
# gnuplot wants a blank line between scan lines of a grid.
rows = open(work + "/z.dat").read().split("\n")
with open(work + "/z.dat", "w") as f:
    for i, r in enumerate(r for r in rows if r):
        if i and i % n == 0:
            f.write("\n")
        f.write(r + "\n")
PYEOF
    t0=$(date +%s.%N)
    gnuplot "$work/c.gp"
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "gnuplot set contour, pngcairo 1600x1000:                %8.1f ms\n", (b - a) * 1000 }'
  else
    echo "gnuplot: not installed (gnuplot-nox)"
  fi
done
