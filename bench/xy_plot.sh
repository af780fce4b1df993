#!/usr/bin/env bash
# XY drawing: a random walk of 1e6 and 1e7 float32 points in a compound file
# drawn to a 1600 x 1000 PNG, whole process, beside matplotlib's Agg back end
# (path simplification on and off, the same values read with numpy) and
# gnuplot (pngcairo and png, binary input), in the same run.
# Then the 1e6-point curve with a wide pen (5 pixels, round joins) beside
# matplotlib with a line of the same width.
#   xy_plot.sh BIN_DIR [POINTS ...]
set -euo pipefail
bin=${1:?usage: xy_plot.sh BIN_DIR [POINTS ...]}
shift
sizes=${*:-1000000 10000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
PY=/usr/bin/python3

# Best of three, whole process, in milliseconds.
best() {
  local b=
  for _ in 1 2 3; do
    local t0 t1 ms
    t0=$(date +%s%N)
    if ! "$@" >/dev/null 2>&1; then echo failed; return; fi
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$b" ] || [ "$ms" -lt "$b" ]; then b=$ms; fi
  done
  echo "$b"
}

for n in $sizes; do
  echo "-- $n points"
  "$bin/xy_plot" --points "$n" --dir "$work"
  printf 'kvdata xy plot (whole process)         %7s ms\n' "$(best "$bin/kvdata" xy plot "$work/walk.zdx" "$work/kv.png")"
  if $PY -c 'import matplotlib' 2>/dev/null; then
    cat > "$work/mpl.py" <<'PYEOF'
import sys
import numpy as np
import matplotlib
matplotlib.use("Agg")
matplotlib.rcParams["path.simplify"] = sys.argv[2] == "on"
import matplotlib.pyplot as plt
y = np.fromfile(sys.argv[1], dtype="<f4")
fig = plt.figure(figsize=(16, 10), dpi=100)
ax = fig.add_axes([0.075, 0.08, 0.8875, 0.86])
ax.plot(y, lw=float(sys.argv[4]) if len(sys.argv) > 4 else 0.5, color="#000080")
fig.savefig(sys.argv[3], dpi=100)
PYEOF
    for simplify in on off; do
      printf 'matplotlib Agg, simplify %-3s           %7s ms\n' $simplify \
        "$(best $PY "$work/mpl.py" "$work/walk.bin" $simplify "$work/mpl.png")"
    done
  else
    echo "matplotlib: not installed (python3-matplotlib)"
  fi
  if command -v gnuplot >/dev/null; then
    for term in pngcairo png; do
      printf 'gnuplot %-8s                       %7s ms\n' $term "$(best gnuplot -e "set terminal $term size 1600,1000; \
        set output '$work/gp.png'; unset key; plot '$work/walk.bin' binary format='%float' using 0:1 with lines lc rgb '#000080'")"
    done
  else
    echo "gnuplot: not installed (gnuplot-nox)"
  fi
done

echo "-- 1000000 points, a pen 5 pixels wide; load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bin/xy_plot" --points 1000000 --dir "$work" --line-width 5
printf 'kvdata xy plot (whole process)         %7s ms\n' "$(best "$bin/kvdata" xy plot "$work/walk.zdx" "$work/kv.png")"
if $PY -c 'import matplotlib' 2>/dev/null; then
  # 5 pixels at 100 dots per inch: 3.6 points.
  for simplify in on off; do
    printf 'matplotlib Agg, simplify %-3s           %7s ms\n' $simplify \
      "$(best $PY "$work/mpl.py" "$work/walk.bin" $simplify "$work/mpl.png" 3.6)"
  done
fi
