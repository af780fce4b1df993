#!/usr/bin/env bash
# Long data files plotted by the start-up script (File > Open of a .csv,
# Plot > Plot text file...: `_PlotColumns` in quillet, which reads the file
# once with ReadDataColumns) beside pandas.read_csv (C engine) reading the
# same file in one run, each a whole process measured by /usr/bin/time -v:
# wall time and peak memory (maximum resident set). Files: 1,000,000 rows
# x 3 columns (about 33 MB) and 3,600,000 rows x 3 (about 120 MB) of
# semicolons and decimal commas with a header line, as a logger set to
# German writes them; pandas is told the dialect (sep=";", decimal=","),
# ours finds it. Also ReadDataColumns alone (no datasets made).
# Goals: within 1.5 x pandas' time, peak memory within 3 x the file.
# KV_STARTUP=FILE plots with another start-up script (an earlier one, for
# figures before and after on one build).
#   bench/data_files.sh BIN_DIR
set -euo pipefail
BIN=${1:?usage: data_files.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
STARTUP=${KV_STARTUP:-$HERE/../app/shell/startup/startup.vn}
PY=/usr/bin/python3
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
"$PY" - "$DIR" <<'PYEOF'
import random, sys
d = sys.argv[1]
rng = random.Random(7)
for rows, name in ((1000000, "rows_1m"), (3600000, "rows_3m6")):
    with open("%s/%s.csv" % (d, name), "w") as f:
        f.write("Zeit (s);Druck (bar);Temperatur\n")
        out = []
        for r in range(rows):
            out.append("%.6f;%.6f;%.6f\n" % (r / 1000, rng.uniform(0, 1000), rng.uniform(-40, 40)))
            if len(out) == 100000:
                f.write("".join(out).replace(".", ","))
                out = []
        f.write("".join(out).replace(".", ","))
PYEOF
measure() {  # measure LABEL FILE COMMAND...: wall seconds and peak MB
  local label=$1 file=$2
  shift 2
  /usr/bin/time -v "$@" > "$DIR/out.txt" 2> "$DIR/time.txt" || { cat "$DIR/out.txt" "$DIR/time.txt" >&2; return 1; }
  local wall rss mb
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s }' "$DIR/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$DIR/time.txt")
  mb=$(du -m "$file" | cut -f1)
  awk -v l="$label" -v w="$wall" -v r="$rss" -v m="$mb" \
    'BEGIN { printf "  %-44s %7.2f s %7.0f MB peak (%.1f x the file)\n", l, w, r / 1024, r / 1024 / m }'
}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for f in rows_1m rows_3m6; do
  echo "$f.csv: $(du -m "$DIR/$f.csv" | cut -f1) MB"
  printf 'load("%s");\nwhy = "";\nif (_PlotColumns("%s/%s.csv", why) == 0) { print why; }\n' \
    "$STARTUP" "$DIR" "$f" > "$DIR/$f.vn"
  printf 'loadlib("lm_lib");\n<v, n, r, note> = ReadDataColumns("%s/%s.csv");\nif (r == "") { print note; }\n' \
    "$DIR" "$f" > "$DIR/$f-read.vn"
  measure "korvane _PlotColumns (quillet, whole process)" "$DIR/$f.csv" "$BIN/quillet" "$DIR/$f.vn"
  measure "korvane ReadDataColumns alone" "$DIR/$f.csv" "$BIN/quillet" "$DIR/$f-read.vn"
  if "$PY" -c "import pandas" 2> /dev/null; then
    measure "pandas read_csv (python3, whole process)" "$DIR/$f.csv" "$PY" -c \
      "import sys, pandas; pandas.read_csv(sys.argv[1], sep=';', decimal=',', engine='c')" "$DIR/$f.csv"
  else
    echo "  pandas (python3-pandas) not installed: left out"
  fi
done
