#!/usr/bin/env bash
# Wide data files plotted by the start-up script (Plot > Plot text file...,
# `_PlotColumns`, run in quillet): 20 rows of 10,000 and 40,000 columns with
# a header line of names, and 10,000 columns without one, beside
# pandas.read_csv (C engine) reading the same files. Ours: the whole quillet
# process less one that only loads the start-up script; best of REPS. The
# goal: time linear in the columns (40,000 within five times 10,000).
# KV_STARTUP=FILE times another start-up script (an older one, to compare).
#   bench/wide_files.sh BIN_DIR [REPS]
set -euo pipefail
BIN=${1:?usage: wide_files.sh BIN_DIR [REPS]}
REPS=${2:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
STARTUP=${KV_STARTUP:-$HERE/../app/shell/startup/startup.vn}
PY=/usr/bin/python3
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
"$PY" - "$DIR" <<'PYEOF'
import sys
d = sys.argv[1]
for n, header in ((10000, True), (40000, True), (10000, False)):
    with open("%s/wide_%d_%s.dat" % (d, n, "header" if header else "bare"), "w") as f:
        if header:
            f.write(" ".join("ch%d" % k for k in range(n)) + "\n")
        for r in range(20):
            f.write(" ".join("%d.5" % (r * 7 + k % 13) for k in range(n)) + "\n")
PYEOF
seconds() {  # seconds SCRIPT: the best wall time of REPS quillet runs
  local best=""
  for ((r = 0; r < REPS; ++r)); do
    local t0 t1 dt
    t0=$(date +%s.%N)
    "$BIN/quillet" "$1" > "$DIR/out.txt" 2>&1 || { cat "$DIR/out.txt" >&2; return 1; }
    t1=$(date +%s.%N)
    dt=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v a="$dt" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$dt; fi
  done
  echo "$best"
}
printf 'load("%s");\n' "$STARTUP" > "$DIR/base.vn"
base=$(seconds "$DIR/base.vn")
echo "load: $(cut -d' ' -f1-3 /proc/loadavg); loading the start-up script alone: ${base}s"
for f in wide_10000_header wide_40000_header wide_10000_bare; do
  printf 'load("%s");\nwhy = "";\nif (_PlotColumns("%s/%s.dat", why) == 0) { print why; }\n' \
    "$STARTUP" "$DIR" "$f" > "$DIR/$f.vn"
  t=$(seconds "$DIR/$f.vn")
  awk -v f="$f" -v t="$t" -v b="$base" 'BEGIN { printf "  korvane _PlotColumns %-18s %.3fs\n", f, t - b }'
done
"$PY" - "$DIR" <<'PYEOF' || echo "  pandas (python3-pandas) not installed: left out"
import sys, time
import pandas as pd
d = sys.argv[1]
for f, header in (("wide_10000_header", 0), ("wide_40000_header", 0), ("wide_10000_bare", None)):
    best = 1e300
    for _ in range(3):
        t = time.perf_counter()
        pd.read_csv("%s/%s.dat" % (d, f), sep=" ", header=header, engine="c")
        best = min(best, time.perf_counter() - t)
    print("  pandas  read_csv     %-18s %.3fs" % (f, best))
PYEOF
