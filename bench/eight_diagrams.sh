#!/usr/bin/env bash
# The page of eight diagrams (bench/eight_diagrams.vn: lines, logarithmic,
# dates, a contour map with labelled isolines, a 3D surface, a waterfall, a
# polar diagram, dense tick labels, a table and a text block) made by a
# script and exported as PNG, whole process; beside it matplotlib makes the
# same page (eight subplots, clabel, a 3D surface, a polar axis, a table and
# a figure text) and saves it as PNG at 96 dpi. Wall-clock seconds, best of
# three.
#   bench/eight_diagrams.sh BIN_DIR
set -euo pipefail
BIN=$(cd "${1:?usage: eight_diagrams.sh BIN_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" TMPDIR="$work" QT_QPA_PLATFORM=offscreen
cp "$here/eight_diagrams.vn" "$work/"

best() {  # best DIR COMMAND...: the shortest wall-clock time of three runs in DIR
  local dir=$1 b=""
  shift
  for _ in 1 2 3; do
    local t0 t1 t
    t0=$(date +%s.%N)
    (cd "$dir" && "$@" >/dev/null 2>&1) || { echo failed; return; }
    t1=$(date +%s.%N)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$b" ] || awk -v a="$t" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$t; fi
  done
  echo "$b"
}

ours=$(best "$work" "$BIN/quillet" eight_diagrams.vn)
[ -s "$work/eight_diagrams.png" ] || { echo "no picture written"; exit 1; }

PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
peer="(matplotlib not installed)"
if "$PY" -c 'import matplotlib' 2>/dev/null; then
  cat > "$work/peer.py" <<'PY'
import datetime
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np
fig = plt.figure(figsize=(21 / 2.54, 29.7 / 2.54), dpi=96)
x = np.arange(0, 10.0001, 0.05)
ax = fig.add_subplot(4, 2, 1)
ax.plot(x, np.sin(x)); ax.plot(x, 0.8 * np.cos(x)); ax.set_xlabel("t [s]"); ax.set_ylabel("U [V]"); ax.grid()
ax = fig.add_subplot(4, 2, 2)
ax.semilogy(x, 1000 / (1 + x ** 3)); ax.set_ylabel("count"); ax.grid()
ax = fig.add_subplot(4, 2, 3)
t = [datetime.datetime(2023, 3, 15) + datetime.timedelta(days=d) for d in range(0, 361, 2)]
ax.plot(t, 10 + 5 * np.sin(np.arange(0, 361, 2) / 30)); ax.grid()
ax = fig.add_subplot(4, 2, 4)
gx, gy = np.meshgrid(np.linspace(0, 10, 40), np.linspace(0, 5, 30))
g = np.sin(np.arange(1, 41) / 6)[None, :] * np.cos(np.arange(1, 31) / 5)[:, None]
cs = ax.contour(gx, gy, g, 10, colors="k", linewidths=0.6); ax.clabel(cs, fontsize=7); ax.set_xlabel("contour map")
ax = fig.add_subplot(4, 2, 5, projection="3d")
ax.plot_surface(gx, gy, g, color="w", edgecolor="k", linewidth=0.3)
ax = fig.add_subplot(4, 2, 6, projection="3d")
for k in range(1, 6):
    ax.plot(x, np.full_like(x, k), 2 + 1 / (1 + (x - 2 - k) ** 2) + 0.2 * np.sin(x * k), "k")
ax = fig.add_subplot(4, 2, 7, projection="polar")
a = np.arange(0, 361.0)
ax.plot(a * np.pi / 180, 0.5 + 4 * np.sin(3 * a * np.pi / 180) ** 2, "k")
ax = fig.add_subplot(4, 2, 8)
ax.plot(800 + np.arange(801), np.sin(np.arange(801) / 40)); ax.set_xticks(np.arange(800, 1601, 50)); ax.grid()
ax.table(cellText=[["kind", "count"], ["lines", "2"], ["contour", "1"]], loc="bottom", bbox=[0.55, -0.6, 0.45, 0.3])
fig.text(0.1, 0.98, "Eight diagrams: H$_2$O, 10$^3$")
fig.savefig("peer.png", dpi=96)
PY
  mpl=$(best "$work" "$PY" peer.py)
  peer=$(printf 'matplotlib %8s s   quillet/matplotlib = %s' "$mpl" \
    "$(awk -v a="$ours" -v b="$mpl" 'BEGIN { printf "%.2f", a / b }')")
fi
printf 'eight diagrams, PNG: quillet %8s s   %s\n' "$ours" "$peer"
