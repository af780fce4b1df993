#!/usr/bin/env bash
# Diagram forms, whole process to a 1600 x 1000 PNG, beside their peers: a
# polar diagram of 1e6 points (matplotlib's polar projection), a waterfall of
# 50 slices x 2e4 points (matplotlib offset lines over white fills; gnuplot
# splot with lines), and a 3D layer with a 100 x 100 surface, box, grids and
# labels against the same surface drawn bare.
#   forms.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: forms.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work

# Best wall time of three runs of a command, in ms.
best() {
  local b=999999999 t0 t1 ms
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    (( ms < b )) && b=$ms
  done
  echo "$b"
}

for form in polar waterfall box surface; do
  printf 'korvane %-10s whole process %6d ms\n' "$form" "$(best "$bin/forms_bench" "$form" "$work/$form.png")"
done

cat > "$work/polar.py" <<'PYEOF'
import sys, numpy as np, matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
i = np.arange(1000000)
a = i * 360.0 / 1e6 * 7 * np.pi / 180
r = 0.5 + 0.45 * np.sin(i * 2 * np.pi / 1e6 * 50)
fig = plt.figure(figsize=(16, 10), dpi=100)
ax = fig.add_subplot(projection="polar")
ax.plot(a, r, lw=0.5)
fig.savefig(sys.argv[1])
PYEOF
cat > "$work/waterfall.py" <<'PYEOF'
import sys, numpy as np, matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
fig = plt.figure(figsize=(16, 10), dpi=100)
ax = fig.add_axes([0.05, 0.05, 0.9, 0.9])
x = np.arange(20000) * 1e-3
for s in range(49, -1, -1):
    y = 1 + np.exp(-(x - 5 - s * 0.2) ** 2) + 0.2 * np.sin(x * 10) + s * 0.1
    ax.fill_between(x + s * 0.12, s * 0.1, y, color="white", zorder=2 * (50 - s))
    ax.plot(x + s * 0.12, y, lw=0.5, color="k", zorder=2 * (50 - s) + 1)
fig.savefig(sys.argv[1])
PYEOF
if /usr/bin/python3 -c "import matplotlib" 2>/dev/null; then
  printf 'matplotlib polar           whole process %6d ms\n' "$(best /usr/bin/python3 "$work/polar.py" "$work/m1.png")"
  printf 'matplotlib waterfall       whole process %6d ms\n' "$(best /usr/bin/python3 "$work/waterfall.py" "$work/m2.png")"
else
  echo "matplotlib: not installed (python3-matplotlib)"
fi
if command -v gnuplot > /dev/null; then
  awk 'BEGIN { for (s = 0; s < 50; s++) { for (i = 0; i < 20000; i++) { x = i * 1e-3;
       printf "%g %d %g\n", x, s, 1 + exp(-(x - 5 - s * 0.2) ^ 2) + 0.2 * sin(x * 10) } print "" } }' > "$work/w.dat"
  printf 'set terminal pngcairo size 1600,1000\nset output "%s"\nunset key\nsplot "%s" with lines lc "black"\n' \
    "$work/g.png" "$work/w.dat" > "$work/w.gp"
  printf 'gnuplot splot waterfall    whole process %6d ms\n' "$(best gnuplot "$work/w.gp")"
else
  echo "gnuplot: not installed (gnuplot-nox)"
fi
