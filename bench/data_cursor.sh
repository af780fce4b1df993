#!/usr/bin/env bash
# Diagram tools on large data: 10 000 data-cursor moves over a diagram of a
# 1e7-point float32 dataset and nine datasets sharing its x values, the
# value window listed at every move, beside numpy's searchsorted of the same
# positions over the ten arrays; a point edit with undo on the 1e7 points;
# mouse moves while a diagram is dragged (frames only, no repaint).
#   data_cursor.sh BIN_DIR [N [OTHERS]]
set -euo pipefail
bin=${1:?usage: data_cursor.sh BIN_DIR [N [OTHERS]]}
n=${2:-10000000}
others=${3:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work
PY=/usr/bin/python3

"$bin/data_cursor_bench" --n "$n" --others "$others" --moves 10000 --dir "$work"
$PY - "$n" "$others" <<'PYEOF' || echo "numpy: not installed (python3-numpy)"
import sys, time
import numpy as np
n, others = int(sys.argv[1]), int(sys.argv[2])
xs = [np.arange(n, dtype=np.float32)] + [np.arange(others, dtype=np.float32) for _ in range(9)]
ys = [np.sin(x * 1e-5 * (k + 1)).astype(np.float32) * 100 for k, x in enumerate(xs)]
moves = 10000
pos = [(others - 1) * ((i * 7919) % moves) / moves for i in range(moves)]
t0 = time.perf_counter()
acc = 0.0
for p in pos:
    for x, y in zip(xs, ys):
        i = int(np.searchsorted(x, np.float32(p)))  # same type: no conversion of the array
        if i < len(y):
            acc += float(y[i])
per = (time.perf_counter() - t0) / moves * 1e3
print(f"numpy searchsorted over the 10 arrays: {per:.4f} ms a move")
PYEOF
