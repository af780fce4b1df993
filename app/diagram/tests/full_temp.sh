#!/bin/bash
# Point data go to a scratch file in the temporary folder. When that file
# cannot grow (here: a file-size limit stands in for a full disk), datasets
# are refused with a message, a document is never saved without them, and
# kvpage plot fails instead of drawing diagrams without their curves.
quillet=$1
kvpage=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir"
cd "$dir" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
python3 -c "
for i in range(3):
    open('c%d.txt' % i, 'w').write(''.join('%d %d\n' % (k, k * k) for k in range(20000)))
"
cat > full.vn <<'VN'
d = ObjCreate("OBJ_DOCUMENT");
p = ObjCreate("OBJ_PAGE");
ObjSet(d, 1, p);
L = ObjCreate("OBJ_LAYER");
ObjSet(p, 1, L);
x = 1:50000;
ObjCreate("OBJ_XYDATASET", "in the document", x, x, d)
a = ObjCreate("OBJ_XYDATASET", "added", x, x);
ObjSet(L, 20, a)
L2 = ObjCreate("OBJ_LAYER");
ObjSet(L2, 20, ObjCreate("OBJ_XYDATASET", "placed later", x, x))
ObjSet(p, 1, L2)
ObjSet(d, 18, "ds4.zdx")
// What was refused stays the script's own.
ObjDestroy(a);
ObjDestroy(L2);
ObjDestroy(d);
d = ObjCreate("OBJ_DOCUMENT", "ds4.zdx");
d != 0
VN
# The limit (in KiB) holds the documents and the small outputs, not the points.
out=$( (trap '' XFSZ; ulimit -f 300; "$quillet" full.vn) 2>"$dir/err"; echo "status=$?")
expected=$(printf '    0.0000 \n    0.0000 \n    1.0000 \n    0.0000 \n    1.0000 \n    1.0000 \nstatus=0')
[ "$out" = "$expected" ] || { cat "$dir/err"; fail "script: $out"; }
[ "$(grep -c "cannot be written to the document's storage" "$dir/err")" = 3 ] || fail "script: messages"

(trap '' XFSZ; ulimit -f 300; "$kvpage" plot ex.png c0.txt c1.txt c2.txt) >/dev/null 2>"$dir/err"
[ $? = 1 ] || fail "kvpage plot: status"
grep -q "the points cannot be written" "$dir/err" || fail "kvpage plot: message: $(cat "$dir/err")"
[ ! -e ex.png ] || fail "kvpage plot wrote ex.png"
# Without the limit all of it works.
"$kvpage" plot ex.png c0.txt c1.txt c2.txt >/dev/null 2>&1 || fail "kvpage plot without a limit"
exit 0
