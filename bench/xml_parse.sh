#!/usr/bin/env bash
# lm_xml against Expat's own xmlwf, lxml and pyexpat on one generated file
# of N records with attributes (about 100 bytes each), in seconds (best of
# 3): Parse without handlers beside `xmlwf` and lxml `etree.parse`; with an
# empty script start function beside pyexpat with an empty Python callback.
#   bench/xml_parse.sh BIN_DIR [N]
set -euo pipefail
BIN=${1:?usage: xml_parse.sh BIN_DIR [N]}
N=${2:-1000000}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
FILE=$DIR/records.xml
python3 - "$FILE" "$N" <<'PYEOF'
import sys
path, n = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    f.write("<records>\n")
    for i in range(n):
        f.write(f'<record id="{i}" name="item{i:08d}" value="{i * 0.5:.3f}" unit="mm">text {i}</record>\n')
    f.write("</records>\n")
PYEOF
events=$((N + 1))
read -r _ ours _ ours_start < <("$BIN/xml_bench" "$FILE" 3 | tr "\n" " "; echo)
best() { # command...: best wall time of 3 runs
  local best=1e30 t
  for _ in 1 2 3; do
    t=$( { /usr/bin/time -f %e "$@" > /dev/null; } 2>&1 | tail -1)
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  done
  echo "$best"
}
xmlwf_t=$(command -v xmlwf > /dev/null && best xmlwf "$FILE" || echo -)
lxml_t=$(/usr/bin/python3 - "$FILE" <<'PYEOF' || echo -
import sys, time
from lxml import etree
t = min((lambda: (lambda t0: (etree.parse(sys.argv[1]), time.perf_counter() - t0)[1])(time.perf_counter()))() for _ in range(3))
print(f"{t:.3f}")
PYEOF
)
pyexpat_t=$(/usr/bin/python3 - "$FILE" <<'PYEOF'
import sys, time, xml.parsers.expat
data = open(sys.argv[1], "rb").read()
best = 1e30
for _ in range(3):
    p = xml.parsers.expat.ParserCreate()
    p.StartElementHandler = lambda name, attrs: None
    t0 = time.perf_counter()
    p.Parse(data, True)
    best = min(best, time.perf_counter() - t0)
print(f"{best:.3f}")
PYEOF
)
size=$(stat -c %s "$FILE")
printf 'file %s bytes, %s start events\n' "$size" "$events"
printf 'no handlers:    lm_xml %8s s   xmlwf %8s s   lxml %8s s\n' "$ours" "$xmlwf_t" "$lxml_t"
printf 'start handler:  lm_xml %8s s   pyexpat %8s s   lm_xml %s events/s\n' "$ours_start" "$pyexpat_t" \
  "$(awk -v n="$events" -v t="$ours_start" 'BEGIN { printf "%.0f", n / t }')"
