#!/usr/bin/env bash
# The script debugger's cost against Python's bdb doing the same: a loop of
# 10^6 iterations in a function, once without a debugger and once with a
# breakpoint on a line the run never reaches (Quillet: the debug hook in
# breakpoint mode; Python: bdb.Bdb with set_break, which traces every line
# of the function). Then 1000 stops with 50 locals shown in the variable
# window and the tip of a 1000 x 1000 matrix. Medians of REPS runs; the load
# average is printed with them.
#   bench/debugger.sh BIN_DIR [REPS]
set -euo pipefail
BIN=${1:?usage: debugger.sh BIN_DIR [REPS]}
REPS=${2:-5}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=offscreen "$BIN/debugger_bench" "$REPS" | tee /tmp/kv_debugger_bench.out
plain=$(awk '$1 == "loop_plain" {print $2}' /tmp/kv_debugger_bench.out)
held=$(awk '$1 == "loop_breakpoint" {print $2}' /tmp/kv_debugger_bench.out)
awk -v a="$plain" -v b="$held" 'BEGIN { printf "quillet ratio %.3f\n", b / a }'
rm -f /tmp/kv_debugger_bench.out
if command -v python3 > /dev/null; then
  python3 - "$REPS" <<'PY'
import bdb, statistics, sys, time
reps = int(sys.argv[1])

def loop(n):
    s = 0
    for i in range(1, n + 1):
        s = s + i
    if n < 0:
        s = -1  # never reached
    return s

line = loop.__code__.co_firstlineno + 5

class Quiet(bdb.Bdb):
    def user_line(self, frame):
        pass

plain, held = [], []
for _ in range(reps):
    t0 = time.perf_counter(); loop(1000000); plain.append(time.perf_counter() - t0)
    d = Quiet()
    d.set_break(loop.__code__.co_filename, line)
    t0 = time.perf_counter(); d.runcall(loop, 1000000); held.append(time.perf_counter() - t0)
    d.clear_all_breaks()
p, h = statistics.median(plain), statistics.median(held)
print(f"python_plain {p:.4f} s")
print(f"python_bdb_breakpoint {h:.4f} s")
print(f"python ratio {h / p:.3f}")
PY
fi
