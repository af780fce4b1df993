#!/usr/bin/env bash
# Data files read by two builds side by side: every regular file under the
# folders (or the files) given is read by ReadDataColumns and plotted by the
# start-up script's _PlotColumns in the old build and in the new one, and
# every file whose result differs is printed with what differs:
#   refused/read   one build refuses the file, the other reads it
#   reading        both read it, in other words ("numbers with semicolons ...")
#   names          the columns' or the curves' names
#   numbers        the values of the columns or the curves' points
#   note           the sentence on lines of text, or the reason of a refusal
# then the counts. A file one build refused and the other reads is a change
# to check, not a gain: its numbers are held to an independent reading
# when one lies beside it: FILE.want.json, the true values
# ({"names": [...], "rows": [[x, y, ...], ...]}, null a gap; what
# app/shell/tests/data_dialects.py --write DIR writes beside each file), or
# FILE.dialect.json, the dialect it was written in, which pandas reads it
# by ({"sep": ";", "decimal": ",", "thousands": ".", "header": 0,
# "skiprows": 0}); the line says "checked: the same", "checked: other
# numbers" or "unchecked". Each side runs its own start-up script (BIN/startup/
# startup.vn, or KV_OLD_STARTUP / KV_NEW_STARTUP). Numbers are compared
# to the last bit (printed with 17 digits); a gap prints as NaN.
#   tests/side_by_side/data_files.sh OLD_BIN NEW_BIN PATH...
# e.g. tests/side_by_side/data_files.sh ../prev/build/bin build/bin examples
# Exit status: 0 when every file gives the same result, 1 when one differs,
# 2 on wrong use. KV_SIDE_LINES (default 12) limits the lines shown of each
# difference; KV_SIDE_TIMEOUT (default 120) the seconds one run may take.
set -uo pipefail
if [ $# -lt 3 ]; then
  sed -n '2,26p' "$0" >&2
  exit 2
fi
OLD=$(cd "$1" && pwd) || exit 2
NEW=$(cd "$2" && pwd) || exit 2
shift 2
OLD_STARTUP=${KV_OLD_STARTUP:-$OLD/startup/startup.vn}
NEW_STARTUP=${KV_NEW_STARTUP:-$NEW/startup/startup.vn}
for f in "$OLD/quillet" "$NEW/quillet" "$OLD_STARTUP" "$NEW_STARTUP"; do
  [ -e "$f" ] || { echo "data_files.sh: $f: not found" >&2; exit 2; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The script one side runs on one file: every line starts with what it
# tells (see the comparison below). The file's name comes through the
# environment, so that no name needs quoting in the script.
cat > "$WORK/side.vn" <<'VNEOF'
loadlib("lm_lib");
load(getenv("KV_SIDE_STARTUP"));
file = getenv("KV_SIDE_FILE");
format(-1);
format("e");
format(1, 17);  // 17 digits: every bit of a number
<v, n, r, said> = ReadDataColumns(file);
if (r == "") {
  print "read.status refused";
  print "read.note " + said;
} else {
  print "read.status read";
  print "read.reading " + r;
  for (name in n) { print "read.name " + name; }
  print "read.note " + said;
  print "read.size", CountOf(v[; 1]), CountOf(n);
  for (j in 1:CountOf(n)) { print "read.column", v[; j]'; }
}
why = "";
d = _PlotColumns(file, why);
if (d == 0) {
  print "plot.status refused";
  print "plot.note " + why;
} else {
  print "plot.status read";
  h = ObjGetFirst(d, "OBJ_XYDATASET");
  while (h) {
    print "plot.name " + ObjGet(h, 200);
    p = ObjGet(h, 1);
    print "plot.points", p';
    h = ObjGetNext(d, "OBJ_XYDATASET");
  }
}
VNEOF

run_side() {  # run_side BIN STARTUP FILE OUT
  if ! KV_SIDE_STARTUP=$2 KV_SIDE_FILE=$3 timeout "${KV_SIDE_TIMEOUT:-120}" \
      "$1/quillet" "$WORK/side.vn" > "$4" 2> "$4.err"; then
    echo "run.failed status $? $(head -c 300 "$4.err" | tr '\n' ' ')" >> "$4"
  fi
}

# The comparison of two outputs: the kinds of difference, then the lines.
cat > "$WORK/compare.py" <<'PYEOF'
import sys
old, new, file, limit = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def parts(path):
    # A line that starts with a key ("read.name ...") opens an entry; the
    # lines print gives a value on (numbers, rows) add to the open one.
    out = {}
    last = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            key, _, rest = line.partition(" ")
            if key.startswith(("read.", "plot.", "run.")):
                out.setdefault(key, []).append(rest.strip())
                last = out[key]
            elif last is not None:
                last[-1] = (last[-1] + " " + " ".join(line.split())).strip()
    return out
a, b = parts(old), parts(new)


def columns(out):
    # The columns one side read, as floats (a gap NaN).
    return [[float(t) for t in c.split()] for c in out.get("read.column", [])]


def independent(file):
    # The independent reading of a file, as columns, or None: its true
    # values, else pandas told its dialect.
    import json, math, os
    if os.path.exists(file + ".want.json"):
        with open(file + ".want.json", encoding="utf-8") as f:
            want = json.load(f)
        rows = want["rows"]
        return [[math.nan if r[k] is None else float(r[k]) for r in rows] for k in range(len(rows[0]))], "true values"
    if os.path.exists(file + ".dialect.json"):
        with open(file + ".dialect.json", encoding="utf-8") as f:
            dia = json.load(f)
        try:
            import pandas
        except ImportError:
            return None, "pandas missing"
        sep = dia.get("sep", ",")
        frame = pandas.read_csv(file, sep=r"\s+" if sep == " " else sep, decimal=dia.get("decimal", "."),
                                thousands=dia.get("thousands") or None, header=dia.get("header", 0),
                                skiprows=dia.get("skiprows", 0), encoding=dia.get("encoding", "utf-8"),
                                engine="python")
        frame = frame.apply(pandas.to_numeric, errors="coerce").dropna(axis=1, how="all")
        return [[float(v) for v in frame[c]] for c in frame.columns], "pandas"
    return None, ""


def same_columns(got, want):
    import math
    if len(got) != len(want) or any(len(g) != len(w) for g, w in zip(got, want)):
        return False
    return all((math.isnan(x) and math.isnan(y)) or x == y for g, w in zip(got, want) for x, y in zip(g, w))


kinds = []
for side in ("read", "plot"):
    sa, sb = a.get(side + ".status"), b.get(side + ".status")
    if sa != sb:
        kind = "refused/read (%s: %s -> %s)" % (side, " ".join(sa or ["none"]), " ".join(sb or ["none"]))
        if side == "read" and sb == ["read"]:
            # Read now, refused before: a change to check, not a gain.
            want, by = independent(file)
            if want is None:
                kind += ", unchecked" + (" (%s)" % by if by else "")
            elif same_columns(columns(b), want):
                kind += ", checked: the same as %s" % by
            else:
                kind += ", checked: other numbers than %s" % by
        kinds.append(kind)
        continue
    if sa == ["refused"]:
        if a.get(side + ".note") != b.get(side + ".note"):
            kinds.append("note (%s)" % side)
        continue
    for key, kind in (("reading", "reading"), ("name", "names"), ("size", "numbers"), ("column", "numbers"),
                      ("points", "numbers"), ("note", "note")):
        if a.get(side + "." + key) != b.get(side + "." + key) and "%s (%s)" % (kind, side) not in kinds:
            kinds.append("%s (%s)" % (kind, side))
if a.get("run.failed") or b.get("run.failed"):
    kinds.append("run failed")
if not kinds:
    sys.exit(0)
print("%s: %s" % (file, ", ".join(kinds)))
shown = 0
for key in sorted(set(a) | set(b)):
    la, lb = a.get(key, []), b.get(key, [])
    if la == lb:
        continue
    for k in range(max(len(la), len(lb))):
        va = la[k] if k < len(la) else "(none)"
        vb = lb[k] if k < len(lb) else "(none)"
        if va == vb:
            continue
        if shown >= limit:
            print("  ...")
            sys.exit(1)
        if len(va) > 200: va = va[:200] + " ..."
        if len(vb) > 200: vb = vb[:200] + " ..."
        print("  %s" % key)
        print("    old: %s" % va)
        print("    new: %s" % vb)
        shown += 1
sys.exit(1)
PYEOF

total=0
differ=0
newly=0
checked=0
wrong=0
while IFS= read -r -d '' f; do
  total=$((total + 1))
  run_side "$OLD" "$OLD_STARTUP" "$f" "$WORK/old.txt"
  run_side "$NEW" "$NEW_STARTUP" "$f" "$WORK/new.txt"
  if ! python3 "$WORK/compare.py" "$WORK/old.txt" "$WORK/new.txt" "$f" "${KV_SIDE_LINES:-12}" > "$WORK/diff.txt"; then
    differ=$((differ + 1))
    cat "$WORK/diff.txt"
    line=$(head -n 1 "$WORK/diff.txt")
    case $line in *"(read: refused -> read)"*)
      newly=$((newly + 1))
      case $line in
        *"checked: the same"*) checked=$((checked + 1)) ;;
        *"checked: other numbers"*) wrong=$((wrong + 1)) ;;
      esac ;;
    esac
  fi
done < <(find "$@" -type f ! -name '*.want.json' ! -name '*.dialect.json' -print0 | sort -z)
echo "$total files, $((total - differ)) the same, $differ differ"
echo "$newly refused before and read now: $checked the same as an independent reading, $wrong other numbers," \
  "$((newly - checked - wrong)) unchecked"
[ "$differ" -eq 0 ]
