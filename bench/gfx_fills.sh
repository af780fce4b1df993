#!/usr/bin/env bash
# Filled figures on a 3000 x 2000 image: 1e6 circle markers and a 250 x 250
# coloured surface through the graphics library, against matplotlib's Agg
# back end (scatter; pcolormesh) and gnuplot's pngcairo terminal (points;
# pm3d), on the same data; and the hatch of the area under a 1e5-point curve.
#   gfx_fills.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: gfx_fills.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work

"$bin/gfx_fills" --data "$work" --png "$work"

PY=/usr/bin/python3
if $PY -c 'import matplotlib' 2>/dev/null; then
  $PY - "$work" <<'PYEOF'
import sys, time
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
work = sys.argv[1]
xy = np.fromfile(f"{work}/markers.bin", dtype="<f8").reshape(-1, 2)
z = np.fromfile(f"{work}/surface.bin", dtype="<f8").reshape(251, 251)
c = (z[:-1, :-1] + z[1:, :-1] + z[1:, 1:] + z[:-1, 1:]) / 4
g = np.linspace(0, 1, 251)
X, Y = np.meshgrid(g, g)

def run(name, draw):
    best = bestpng = 1e300
    for _ in range(3):
        fig = plt.figure(figsize=(30, 20), dpi=100)
        ax = fig.add_axes([0, 0, 1, 1])
        ax.set_axis_off()
        ax.set_xlim(0, 1)
        ax.set_ylim(0, 1)
        draw(ax)
        t0 = time.perf_counter()
        fig.canvas.draw()
        t1 = time.perf_counter()
        fig.savefig(f"{work}/mpl_{name}.png", dpi=100)
        t2 = time.perf_counter()
        plt.close(fig)
        best = min(best, (t1 - t0) * 1e3)
        bestpng = min(bestpng, (t2 - t1) * 1e3)
    print(f"matplotlib {name:12s} draw {best:8.1f} ms   savefig {bestpng:7.1f} ms")

# Circles of radius 3 pixels (4.32 pt across at 100 dpi).
run("scatter", lambda ax: ax.scatter(xy[:, 0], xy[:, 1], s=18.7, c="#50a0ff", edgecolors="#0000a0", linewidths=0.72))
run("pcolormesh", lambda ax: ax.pcolormesh(X, Y, c, cmap="jet", shading="flat"))
PYEOF
else
  echo "matplotlib: not installed (python3-matplotlib)"
fi

if command -v gnuplot >/dev/null; then
  best() {  # best of three wall times of a gnuplot script, in ms
    local b= t0 t1 ms
    for _ in 1 2 3; do
      t0=$(date +%s%N)
      gnuplot -e "$1"
      t1=$(date +%s%N)
      ms=$(( (t1 - t0) / 1000000 ))
      if [ -z "$b" ] || [ "$ms" -lt "$b" ]; then b=$ms; fi
    done
    echo "$b"
  }
  common="set terminal pngcairo size 3000,2000; unset border; unset tics; unset key; set margins 0,0,0,0"
  ms=$(best "$common; set output '$work/gp_points.png'; set xrange [0:1]; set yrange [0:1]; \
    plot '$work/markers.bin' binary format='%2double' with points pt 7 ps 0.5 lc rgb '#0000a0'")
  printf 'gnuplot pngcairo points       total %6d ms (read, draw and PNG)\n' "$ms"
  ms=$(best "$common; set output '$work/gp_pm3d.png'; unset colorbox; set view map; set pm3d map; \
    set xrange [0:250]; set yrange [0:250]; set palette rgb 33,13,10; \
    splot '$work/surface.bin' binary array=(251,251) format='%double' with pm3d")
  printf 'gnuplot pngcairo pm3d         total %6d ms (read, draw and PNG)\n' "$ms"
else
  echo "gnuplot: not installed (gnuplot-nox)"
fi
