#!/usr/bin/env bash
# Tables against matplotlib's table(): the same 200 x 50 cells ("r1 c1" ...)
# drawn to a 2000 x 1400 PNG (goal: no slower), plus the table's own goals:
# RecalcLayout under 50 ms, 10^4 scripted cell sets in one batch under 1 s
# and linear (2 x 10^4 about twice as long).
#   bench/tables.sh BIN_DIR
set -euo pipefail
BIN=$(cd "${1:?usage: tables.sh BIN_DIR}" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BIN/table_bench" "$WORK/korvane.png"
# The same batch from a script: N cell texts set in a 50-column table.
for n in 10000 20000; do
  cat > "$WORK/batch.vn" <<VN
t = ObjCreate("OBJ_TABLE");
for (i in 1:$((n / 50 - 1))) { ObjSet(t, 204, 1); }
for (i in 1:49) { ObjSet(t, 205, 1); }
ObjSet(t, 219, 1);
for (r in 1:$((n / 50))) { for (c in 1:50) { ObjSet(t, 203, "3.14159", [r, c]); } }
ObjSet(t, 219, 0);
VN
  t0=$(date +%s.%N)
  "$BIN/quillet" "$WORK/batch.vn" > /dev/null 2>&1
  echo "script  $n cell sets in one batch (with building the table): $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", (b - a) * 1000 }') ms"
done
/usr/bin/python3 - "$WORK/matplotlib.png" <<'PY'
import sys, time
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
cells = [["r%d c%d" % (r + 1, c + 1) for c in range(50)] for r in range(200)]
best = 1e9
for _ in range(3):
    t0 = time.perf_counter()
    fig = plt.figure(figsize=(20, 14), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.axis("off")
    ax.table(cellText=cells, loc="center")
    fig.savefig(sys.argv[1])
    plt.close(fig)
    best = min(best, time.perf_counter() - t0)
print("matplotlib table() %.1f ms (PNG 2000 x 1400)" % (best * 1000))
PY
