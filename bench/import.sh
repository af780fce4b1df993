#!/usr/bin/env bash
# Delimited text into matrices: lm_lib's FileToField (one result) and
# FileToField2 (three results) against numpy.loadtxt, numpy.genfromtxt and
# pandas read_csv (C engine), in seconds and MB/s, on a file of 10^7 numbers
# in 10 columns (about 100 MB) and on a mixed file (a header, text columns,
# blank fields), wall and CPU time (CPU time means more on a loaded machine;
# the load average is shown). A peer that is not installed is left out.
#   bench/import.sh BIN_DIR [ROWS]
set -euo pipefail
BIN=${1:?usage: import.sh BIN_DIR [ROWS]}
ROWS=${2:-1000000}
PY=/usr/bin/python3
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
"$PY" - "$DIR" "$ROWS" <<'PYEOF'
import sys, numpy as np
d, rows = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(1)
a = rng.normal(0, 1000, (rows, 10))
np.savetxt(d + "/numbers.txt", a, fmt="%.6f", delimiter=" ")
with open(d + "/mixed.csv", "w") as f:
    f.write("name,value,unit,flag\n")
    for i in range(rows // 4):
        f.write("s%d,%.5f,%s,%s\n" % (i, rng.normal(), "mm" if i % 3 else "", "" if i % 7 else "x"))
PYEOF
size=$(stat -c %s "$DIR/numbers.txt")
msize=$(stat -c %s "$DIR/mixed.csv")
mbps() { awk -v s="$1" -v t="$2" 'BEGIN { printf "%.0f", s / t / 1e6 }'; }

echo "numbers.txt: $((size / 1000000)) MB; mixed.csv: $((msize / 1000000)) MB; load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$BIN/import_bench" "$DIR/numbers.txt" " " 3 | while read -r name t rest; do
  case $name in
    *_peak_MB) echo "  korvane $name $t $rest" ;;
    *) echo "  korvane $name numbers ${t}s $(mbps "$size" "$t") MB/s, CPU ${rest}s" ;;
  esac
done
"$BIN/import_bench" "$DIR/mixed.csv" "," 3 | while read -r name t rest; do
  case $name in *_peak_MB) ;; *) echo "  korvane $name mixed ${t}s $(mbps "$msize" "$t") MB/s, CPU ${rest}s" ;; esac
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$PY" - "$DIR" "$size" "$msize" <<'PYEOF'
import sys, time, resource, numpy as np
d, size, msize = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def best(f, reps=2):
    t = c = 1e300
    for _ in range(reps):
        t0, c0 = time.perf_counter(), time.process_time()
        f()
        t, c = min(t, time.perf_counter() - t0), min(c, time.process_time() - c0)
    return t, c
def show(name, what, tc, s):
    t, c = tc
    print("  %-8s %-12s %-7s %.3fs %d MB/s, CPU %.3fs" % (name, what, "", t, s / t / 1e6, c))
show("numpy", "loadtxt", best(lambda: np.loadtxt(d + "/numbers.txt")), size)
show("numpy", "genfromtxt", best(lambda: np.genfromtxt(d + "/numbers.txt"), 1), size)
show("numpy", "genfromtxt", best(lambda: np.genfromtxt(d + "/mixed.csv", delimiter=",", dtype=None, encoding=None), 1), msize)
try:
    import pandas as pd
    show("pandas", "read_csv", best(lambda: pd.read_csv(d + "/numbers.txt", sep=" ", header=None, engine="c")), size)
    show("pandas", "read_csv", best(lambda: pd.read_csv(d + "/mixed.csv", engine="c")), msize)
except ImportError:
    print("  pandas (python3-pandas) not installed: left out")
PYEOF
