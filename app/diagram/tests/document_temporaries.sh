#!/bin/sh
# What documents keep in the temporary folder (TMPDIR):
# - a document moved into a temporary file (set 19) leaves nothing there
#   when quillet ends by SIGTERM during a long numeric call or by SIGKILL;
# - without a temporary folder a dataset made in a document's streams is
#   refused with the event-log line the guide gives.
#   document_temporaries.sh QUILLET
quillet=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run" "$dir/tmp"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp"
cd "$dir" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cat > moved.vn <<'VN'
d = ObjCreate("OBJ_DOCUMENT");
p = ObjCreate("OBJ_PAGE");
ObjSet(d, 1, p);
L = ObjCreate("OBJ_LAYER");
ObjSet(p, 1, L);
ObjSet(L, 20, ObjCreate("OBJ_XYDATASET", "a", 1:200000, 1:200000));
print ObjSet(d, 19, "moved.zdx");
m = (1:1200)' * (1:1200) / 1e6;
while (1) { x = m * m; }
VN
# SIG: quillet ended by it once the document was moved (the loop keeps it
# in long numeric calls).
for sig in TERM KILL; do
  rm -f out.txt
  "$quillet" moved.vn > out.txt 2> err.txt < /dev/null &
  pid=$!
  n=0
  while ! grep -q 1.0000 out.txt 2> /dev/null && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
  grep -q 1.0000 out.txt || fail "SIG$sig: set 19 answered '$(cat out.txt)' $(cat err.txt)"
  sleep 1
  kill -s $sig $pid
  wait $pid
  [ -z "$(ls -A "$TMPDIR")" ] || fail "SIG$sig: left in TMPDIR: $(ls -A "$TMPDIR")"
  rm -rf "$TMPDIR"/* "$TMPDIR"/.[!.]* 2> /dev/null
  [ ! -e moved.zdx ] || fail "SIG$sig: moved.zdx was written"
done

# No temporary folder: a dataset in a document's streams, and set 1 of a
# dataset on a page, are refused and said.
cat > notmp.vn <<'VN'
d = ObjCreate("OBJ_DOCUMENT");
ObjCreate("OBJ_XYDATASET", "a", 1:3, 1:3, d)
p = ObjCreate("OBJ_PAGE");
ObjSet(d, 1, p);
L = ObjCreate("OBJ_LAYER");
ObjSet(p, 1, L);
a = ObjCreate("OBJ_XYDATASET", "b", 1:3, 1:3);
ObjSet(L, 20, a)
ObjSet(a, 1, 1:4, 1:4, 0, 0)
VN
out=$(TMPDIR="$dir/missing" "$quillet" notmp.vn 2> err.txt < /dev/null)
[ "$(printf '%s' "$out" | tr -d ' \n')" = 0.00001.00000.0000 ] || fail "without TMPDIR: answered '$out'"
[ "$(grep -c "^error: Data: the points of a dataset cannot be written to the document's storage$" err.txt)" = 2 ] ||
  fail "without TMPDIR: said '$(cat err.txt)'"

[ "$failures" = 0 ] && echo ok
exit "$failures"
