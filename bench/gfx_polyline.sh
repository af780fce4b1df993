#!/usr/bin/env bash
# A 1e6-point polyline across a 3000 x 2000 image, solid and dashed: the
# graphics library against matplotlib's Agg back end (path simplification
# off and on) and gnuplot's pngcairo terminal, on the same data.
#   gfx_polyline.sh BIN_DIR [POINTS]
set -euo pipefail
bin=${1:?usage: gfx_polyline.sh BIN_DIR [POINTS]}
n=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work

"$bin/gfx_polyline" --points "$n" --data "$work/curve.bin" --png "$work"

PY=/usr/bin/python3
if $PY -c 'import matplotlib' 2>/dev/null; then
  $PY - "$work/curve.bin" "$work" <<'PYEOF'
import sys, time
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
xy = np.fromfile(sys.argv[1], dtype="<f8").reshape(-1, 2)
for simplify in (False, True):
    matplotlib.rcParams["path.simplify"] = simplify
    for name, ls in (("solid", "-"), ("dashed", "--")):
        best = bestpng = 1e300
        for _ in range(3):
            fig = plt.figure(figsize=(30, 20), dpi=100)
            ax = fig.add_axes([0, 0, 1, 1])
            ax.set_axis_off()
            ax.set_xlim(0, 1)
            ax.set_ylim(-1.5, 1.5)
            ax.plot(xy[:, 0], xy[:, 1], ls, lw=0.72, color="#0000a0")
            t0 = time.perf_counter()
            fig.canvas.draw()
            t1 = time.perf_counter()
            fig.savefig(f"{sys.argv[2]}/mpl_{name}.png", dpi=100)
            t2 = time.perf_counter()
            plt.close(fig)
            best = min(best, (t1 - t0) * 1e3)
            bestpng = min(bestpng, (t2 - t1) * 1e3)
        print(f"matplotlib simplify={'on ' if simplify else 'off'} {name:6s} draw {best:8.1f} ms   savefig {bestpng:7.1f} ms")
PYEOF
else
  echo "matplotlib: not installed (python3-matplotlib)"
fi

if command -v gnuplot >/dev/null; then
  for style in solid dashed; do
    dt=1
    [ $style = dashed ] && dt=2
    best=
    for _ in 1 2 3; do
      t0=$(date +%s%N)
      gnuplot -e "set terminal pngcairo size 3000,2000; set output '$work/gp_$style.png'; \
        unset border; unset tics; unset key; set margins 0,0,0,0; set xrange [0:1]; set yrange [-1.5:1.5]; \
        plot '$work/curve.bin' binary format='%2double' with lines lw 1 dt $dt lc rgb '#0000a0'"
      t1=$(date +%s%N)
      ms=$(( (t1 - t0) / 1000000 ))
      if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    printf 'gnuplot pngcairo %-6s total %6d ms (read, draw and PNG)\n' "$style" "$best"
  done
else
  echo "gnuplot: not installed (gnuplot-nox)"
fi
