#!/usr/bin/env bash
# 5000 tick labels on a 3000 x 2000 image, every fifth a power of ten with a
# superscript: the graphics library (G_TextWithAlign, centred, top) against
# matplotlib's Agg back end drawing the same labels as figure texts, the
# powers as mathtext ($10^{n}$).
#   gfx_labels.sh BIN_DIR [COUNT]
set -euo pipefail
bin=${1:?usage: gfx_labels.sh BIN_DIR [COUNT]}
n=${2:-5000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work

"$bin/gfx_labels" --count "$n" --labels "$work/labels.txt" --png "$work/korvane.png"

PY=/usr/bin/python3
if $PY -c 'import matplotlib' 2>/dev/null; then
  $PY - "$work/labels.txt" "$work" <<'PYEOF'
import sys, time
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
W, H = 3000, 2000
labels = []
for line in open(sys.argv[1]):
    x, y, plain, exp = line.split()
    labels.append((int(x), int(y), plain if exp == "-" else "$%s^{%s}$" % (plain, exp)))
best = 1e300
for rep in range(4):
    fig = plt.figure(figsize=(W / 100, H / 100), dpi=100)
    for x, y, s in labels:
        fig.text(x / W, 1 - y / H, s, ha="center", va="top", fontsize=11.5)
    t0 = time.perf_counter()
    fig.canvas.draw()
    t1 = time.perf_counter()
    if rep == 3:
        fig.savefig(sys.argv[2] + "/mpl.png", dpi=100)
    plt.close(fig)
    if rep > 0:  # the first run fills matplotlib's caches
        best = min(best, (t1 - t0) * 1e3)
print(f"matplotlib Agg {len(labels)} labels (mathtext superscripts):          {best:8.1f} ms")
PYEOF
else
  echo "matplotlib: not installed (python3-matplotlib)"
fi
