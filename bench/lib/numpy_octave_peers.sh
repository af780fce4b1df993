# Shared driver of the benchmarks that run beside numpy and GNU Octave.
# The sourcing script sets NAME, OPS, ROUNDS, PY, LABEL (our column) and
# HEADER (first line of the report) and defines run_ours, run_numpy and
# run_octave, each printing "operation size seconds" lines. The programs
# take turns for ROUNDS rounds and each keeps its best time per operation, so
# that load from elsewhere on the machine hurts none more than the others. A
# peer that is not installed is left out.

declare -A ours numpy octave
keep_best() {  # keep_best ARRAY_NAME OP SECONDS
  local -n arr=$1
  local old=${arr[$2]:-}
  if [ -z "$old" ] || awk -v a="$3" -v b="$old" 'BEGIN { exit !(a < b) }'; then arr[$2]=$3; fi
}

peers=(ours)
"$PY" -c 'import numpy' 2>/dev/null && peers+=(numpy) ||
  echo "$NAME: numpy (python3-numpy) not installed: left out" >&2
command -v octave-cli >/dev/null && peers+=(octave) ||
  echo "$NAME: GNU Octave (octave) not installed: left out" >&2

for _ in $(seq "$ROUNDS"); do
  for p in "${peers[@]}"; do
    while read -r op n t; do keep_best "$p" "$op" "$t"; done < <("run_$p")
  done
done

echo "$HEADER OpenBLAS threads: ${OPENBLAS_NUM_THREADS:-default};" \
     "load: $(cut -d' ' -f1-3 /proc/loadavg); ratio = $LABEL / peer"
printf '%-10s %10s %10s %7s %10s %7s\n' operation "$LABEL" numpy ratio octave ratio
for op in $OPS; do
  line=$(printf '%-10s %10s' "$op" "${ours[$op]}")
  for p in numpy octave; do
    unset -n times; declare -n times=$p
    t=${times[$op]:-}
    if [ -n "$t" ]; then
      r=$(awk -v a="${ours[$op]}" -v b="$t" 'BEGIN { printf "%.2f", a / b }')
      line+=$(printf ' %10s %7s' "$t" "$r")
    else
      line+=$(printf ' %10s %7s' - -)
    fi
  done
  echo "$line"
done
