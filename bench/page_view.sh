#!/usr/bin/env bash
# The page window: a page of four diagrams with N points each (default 1e5)
# rendered whole into the 1920x1080 back buffer, the copy to the window and
# one scroll step, against matplotlib's Agg back end drawing the same four
# subplots into a 1920x1080 canvas.
#   page_view.sh BIN_DIR [N]
set -euo pipefail
bin=${1:?usage: page_view.sh BIN_DIR [N]}
n=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work

"$bin/kvview" bench "$n"

PY=/usr/bin/python3
if $PY -c 'import matplotlib' 2>/dev/null; then
  $PY - "$n" <<'PYEOF'
import sys, time
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
n = int(sys.argv[1])
i = np.arange(1, n + 1)
best = 1e300
for _ in range(5):
    fig, axes = plt.subplots(2, 2, figsize=(19.2, 10.8), dpi=100)
    for d, ax in enumerate(axes.flat):
        y = np.sin(i * 6.283 * (d + 1) / n) + 0.25 * np.sin(i * 0.0371 * (d + 2))
        ax.plot(i - 1, y, linewidth=1.5)
        ax.grid(True)
    t0 = time.perf_counter()
    fig.canvas.draw()
    best = min(best, (time.perf_counter() - t0) * 1000)
    plt.close(fig)
print(f"matplotlib render_ms {best:.1f} (4 subplots x {n} points, 1920x1080, Agg)")
PYEOF
else
  echo "matplotlib not installed (./build.sh bench installs it)"
fi
