#!/usr/bin/env bash
# A page of 20 diagrams, each with the same 10 curves of 1e4 float32 points,
# drawn to a 1240 x 1754 PNG (A4 at 150 dpi), whole process: kvpage beside
# matplotlib's Agg back end (20 subplots) and gnuplot multiplot (pngcairo
# and png), in the same run; then kvpage's redraw of the page into its image
# (the view's repaint: point streams already open).
#   diagram_page.sh BIN_DIR [POINTS]
set -euo pipefail
bin=${1:?usage: diagram_page.sh BIN_DIR [POINTS]}
n=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
PY=/usr/bin/python3

# Ten random walks as text (x y per line), the same for every program.
awk -v n="$n" -v dir="$work" 'BEGIN {
  srand(7)
  for (k = 1; k <= 10; k++) {
    y = 0; f = dir "/c" k ".txt"
    for (i = 0; i < n; i++) { y += rand() - 0.5; printf "%d %.6g\n", i, y + 3 * k > f }
    close(f)
  }
}'
files=$(for k in 1 2 3 4 5 6 7 8 9 10; do printf '%s/c%d.txt ' "$work" "$k"; done)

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

# shellcheck disable=SC2086
printf 'kvpage plot (whole process)             %7s ms\n' \
  "$(best "$bin/kvpage" plot "$work/kv.png" $files --diagrams 20 --dpi 150)"
# shellcheck disable=SC2086
"$bin/kvpage" plot "$work/kv.png" $files --diagrams 20 --dpi 150 --redraw 5 | grep redraw |
  awk '{ printf "kvpage redraw into the image             %7.0f ms\n", $2 }'

if $PY -c 'import matplotlib' 2>/dev/null; then
  cat > "$work/mpl.py" <<'PYEOF'
import sys
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
curves = [np.loadtxt(f"{sys.argv[1]}/c{k}.txt", dtype=np.float32) for k in range(1, 11)]
fig, axes = plt.subplots(10, 2, figsize=(1240 / 150, 1754 / 150), dpi=150)
for ax in axes.flat:
    for c in curves:
        ax.plot(c[:, 0], c[:, 1], lw=0.6)
fig.savefig(f"{sys.argv[1]}/mpl.png", dpi=150)
PYEOF
  printf 'matplotlib Agg, 20 subplots             %7s ms\n' "$(best $PY "$work/mpl.py" "$work")"
else
  echo "matplotlib: not installed (python3-matplotlib)"
fi

if command -v gnuplot >/dev/null; then
  for term in pngcairo png; do
    {
      echo "set terminal $term size 1240,1754; set output '$work/gp_$term.png'; unset key"
      echo "set multiplot layout 10,2"
      plot="plot"
      for k in 1 2 3 4 5 6 7 8 9 10; do plot="$plot '$work/c$k.txt' with lines,"; done
      for _ in $(seq 20); do echo "${plot%,}"; done
      echo "unset multiplot"
    } > "$work/gp_$term.gp"
    printf 'gnuplot multiplot %-9s              %7s ms\n' "$term" "$(best gnuplot "$work/gp_$term.gp")"
  done
else
  echo "gnuplot: not installed (gnuplot-nox)"
fi
