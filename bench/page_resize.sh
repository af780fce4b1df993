#!/usr/bin/env bash
# The page window resized: a page of 20 diagrams of 1e4 points each (one
# random walk, laid out as `kvpage plot --diagrams 20` lays it out) shown
# fitted in a page view that is resized through five window sizes. Columns:
#   resize_ms  the resize and its repaint (the window's new backing store,
#              a new back buffer, the page rendered whole, the copy)
#   render_ms  the page rendered again at that size, without a resize
#   kv_draw    `kvpage plot` drawing the same page once into a PNG of the
#              same pixel size (its --redraw time: the drawing alone)
#   ratio      resize_ms / kv_draw; ratio2: render_ms / kv_draw
#   kv_whole   the whole `kvpage plot` process writing that PNG
#   matplotlib its Agg back end drawing 20 subplots of the same points into
#              a canvas of that size (fig.canvas.draw)
#   page_resize.sh BIN_DIR [POINTS] [DIAGRAMS]
set -euo pipefail
bin=${1:?usage: page_resize.sh BIN_DIR [POINTS] [DIAGRAMS]}
n=${2:-10000}
diagrams=${3:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
PY=/usr/bin/python3

if [ ! -x "$bin/page_resize_bench" ]; then
  echo "page_resize_bench not built (configure with -DKV_BENCH=ON)"
  exit 0
fi
awk -v n="$n" 'BEGIN { srand(11); y = 0; for (i = 0; i < n; i++) { y += rand() - 0.5; printf "%.6g\n", y } }' \
  > "$work/walk.txt"

ms() {  # whole process, best of three, in ms
  local b=
  for _ in 1 2 3; do
    local t0 t1 d
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo failed; return; }
    t1=$(date +%s%N)
    d=$(( (t1 - t0) / 1000000 ))
    if [ -z "$b" ] || [ "$d" -lt "$b" ]; then b=$d; fi
  done
  echo "$b"
}

printf '%-10s %-9s %4s %9s %9s %8s %6s %6s %8s %10s\n' window page dpi resize_ms render_ms kv_draw ratio ratio2 kv_whole matplotlib
"$bin/page_resize_bench" "$work/walk.txt" "$diagrams" 3 | while read -r _ win _ page _ _ dpi _ rep _ again _; do
  d=$dpi
  [ "$d" -lt 50 ] && d=50
  draw=$("$bin/kvpage" plot "$work/kv.png" "$work/walk.txt" --diagrams "$diagrams" --dpi "$d" --redraw 5 |
    awk '/^redraw/ { print $2 }')
  whole=$(ms "$bin/kvpage" plot "$work/kv.png" "$work/walk.txt" --diagrams "$diagrams" --dpi "$d")
  ratio=$(awk -v a="$rep" -v b="$draw" 'BEGIN { printf "%.2f", a / b }')
  ratio2=$(awk -v a="$again" -v b="$draw" 'BEGIN { printf "%.2f", a / b }')
  mpl="-"
  if $PY -c 'import matplotlib' 2>/dev/null; then
    mpl=$($PY - "$work/walk.txt" "$diagrams" "$d" <<'PYEOF'
import sys, time
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
y = np.loadtxt(sys.argv[1])
diagrams, dpi = int(sys.argv[2]), int(sys.argv[3])
cols = 2 if diagrams > 3 else 1
rows = (diagrams + cols - 1) // cols
best = 1e300
for _ in range(3):
    fig, axes = plt.subplots(rows, cols, figsize=(210 / 25.4, 297 / 25.4), dpi=dpi, squeeze=False)
    for ax in axes.flat[:diagrams]:
        ax.plot(y, lw=0.6)
        ax.grid(True)
    t0 = time.perf_counter()
    fig.canvas.draw()
    best = min(best, (time.perf_counter() - t0) * 1000)
    plt.close(fig)
print(f"{best:.1f}")
PYEOF
)
  fi
  printf '%-10s %-9s %4s %9s %9s %8s %6s %6s %8s %10s\n' "$win" "$page" "$d" "$rep" "$again" "$draw" "$ratio" "$ratio2" "$whole" "$mpl"
done
$PY -c 'import matplotlib' 2>/dev/null || echo "matplotlib: not installed (python3-matplotlib)"
