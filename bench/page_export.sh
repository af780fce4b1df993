#!/usr/bin/env bash
# A page of four diagrams, each with the same random walk of N points
# (default 1e6), exported whole process to SVG, PDF and PNG by `kvpage plot`
# beside matplotlib (2 x 2 subplots, the points read with numpy, savefig to
# the same three formats): best of three wall times and the files' sizes;
# the pictures are left in OUT_DIR when one is given, to be looked at
# (rsvg-convert, pdftoppm).
#   bench/page_export.sh BIN_DIR [N] [OUT_DIR]
set -euo pipefail
bin=${1:?usage: page_export.sh BIN_DIR [N] [OUT_DIR]}
n=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${3:-$work}
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
PY=/usr/bin/python3

awk -v n="$n" -v f="$work/walk.txt" 'BEGIN {
  srand(11); y = 0
  for (i = 0; i < n; i++) { y += rand() - 0.5; printf "%d %.6g\n", i, y > f }
}'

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
size() { stat -c %s "$1" 2>/dev/null | awk '{ printf "%.3f", $1 / 1e6 }'; }

cat > "$work/mpl.py" <<'PYEOF'
import sys
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
walk = np.fromfile(sys.argv[1], sep=" ").reshape(-1, 2)
fig, axes = plt.subplots(2, 2, figsize=(210 / 25.4, 297 / 25.4))
for ax in axes.flat:
    ax.plot(walk[:, 0], walk[:, 1], lw=0.6)
fig.savefig(sys.argv[2], dpi=96)
PYEOF

echo "load: $(cut -d' ' -f1-3 /proc/loadavg); $n points a diagram, 4 diagrams"
printf '%-6s %12s %9s %12s %9s %7s %7s\n' format "kvpage ms" MB "mpl ms" MB "time" size
have_mpl=0
$PY -c 'import matplotlib' 2>/dev/null && have_mpl=1
for ext in svg pdf png; do
  k=$(best "$bin/kvpage" plot "$out/kv.$ext" "$work/walk.txt" --diagrams 4)
  if [ $have_mpl = 1 ]; then
    m=$(best $PY "$work/mpl.py" "$work/walk.txt" "$out/mpl.$ext")
  else
    m=-
  fi
  printf '%-6s %12s %9s %12s %9s %7s %7s\n' "$ext" "$k" "$(size "$out/kv.$ext")" "$m" \
    "$(size "$out/mpl.$ext")" \
    "$(awk -v a="$k" -v b="$m" 'BEGIN { if (b + 0 > 0) printf "%.2fx", a / b; else print "-" }')" \
    "$(awk -v a="$(stat -c %s "$out/kv.$ext")" -v b="$(stat -c %s "$out/mpl.$ext" 2>/dev/null || echo 0)" \
        'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }')"
done
