#!/usr/bin/env bash
# A script builds one diagram of N datasets of 1000 points each (every add
# rescales the axes) and exports the page as PNG; beside it matplotlib makes
# N `ax.plot` calls and one `savefig` of a 1600 x 1000 picture. Wall-clock
# seconds, best of REPS, for N and 2N single adds, with the ratio 2N/N of
# our own times (about 2 when adding stays linear), and the same N datasets
# added by one call (the diagram rescales once), which single adds should
# come close to.
#   bench/diagram_script.sh BIN_DIR [N]
set -euo pipefail
BIN=${1:?usage: diagram_script.sh BIN_DIR [N]}
N=${2:-1000}
REPS=3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" TMPDIR="$work"

script() {  # script N FILE [once]: single adds, or one call adding all
  local add='ObjSet(L, 20, a);' after=''
  if [ "${3:-}" = once ]; then
    add='h[k] = a;'
    after='ObjSet(L, 20, h);'
  fi
  cat > "$2" <<VN
d = ObjCreate("OBJ_DOCUMENT"); p = ObjCreate("OBJ_PAGE"); ObjSet(d, 1, p);
L = ObjCreate("OBJ_LAYER"); ObjSet(p, 1, L);
x = 1:1000;
h = (1:$1) * 0;
for (k in 1:$1) {
  a = ObjCreate("OBJ_XYDATASET", "d", x, x * (k / $1));
  $add
}
$after
ObjSet(p, 35, "$work/out.png", 2, 1);
ObjDestroy(d);
VN
}

best() {  # best COMMAND...: the shortest wall-clock time of REPS runs
  local t b=""
  for _ in $(seq "$REPS"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$b" ] || awk -v a="$t" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$t; fi
  done
  echo "$b"
}

script "$N" "$work/n.vn"
script "$((2 * N))" "$work/n2.vn"
script "$N" "$work/once.vn" once
ours=$(best "$BIN/quillet" "$work/n.vn")
ours2=$(best "$BIN/quillet" "$work/n2.vn")
once=$(best "$BIN/quillet" "$work/once.vn")
[ -s "$work/out.png" ] || { echo "no picture written"; exit 1; }

# Debian's interpreter, where python3-matplotlib lives.
PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
peer="(matplotlib not installed)"
if "$PY" -c 'import matplotlib' 2>/dev/null; then
  cat > "$work/peer.py" <<PY
import sys
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np
n = int(sys.argv[1])
x = np.arange(1, 1001, dtype=float)
fig, ax = plt.subplots(figsize=(16, 10), dpi=100)
for k in range(1, n + 1):
    ax.plot(x, x * (k / n))
fig.savefig("$work/peer.png")
PY
  mpl=$(best "$PY" "$work/peer.py" "$N")
  peer=$(printf 'matplotlib %8s s   quillet/matplotlib = %s' "$mpl" \
    "$(awk -v a="$ours" -v b="$mpl" 'BEGIN { printf "%.2f", a / b }')")
fi
printf 'datasets n=%-6s quillet %8s s   %s\n' "$N" "$ours" "$peer"
printf 'datasets n=%-6s quillet %8s s   2n/n = %s\n' "$((2 * N))" "$ours2" \
  "$(awk -v a="$ours2" -v b="$ours" 'BEGIN { printf "%.2f", a / b }')"
printf 'datasets n=%-6s quillet %8s s   one call adding all; single adds / one call = %s\n' "$N" "$once" \
  "$(awk -v a="$ours" -v b="$once" 'BEGIN { printf "%.2f", a / b }')"
