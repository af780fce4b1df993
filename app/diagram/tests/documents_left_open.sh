#!/bin/sh
# Documents a script leaves open (one opened from a file, one new, one left
# by a script that stops on an error) are closed when quillet ends: their
# datasets are freed (the sanitizer build's leak check reports at exit) and
# no temporary file stays behind.
quillet=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run" "$dir/tmp"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp"
cd "$dir" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
cat > save.vn <<'VN'
d = ObjCreate("OBJ_DOCUMENT");
page = ObjCreate("OBJ_PAGE"); ObjSet(d, 1, page);
L = ObjCreate("OBJ_LAYER"); ObjSet(page, 1, L);
x = 0:0.5:10; ObjSet(L, 20, ObjCreate("OBJ_XYDATASET", "rise", x, 2 * x));
ObjSet(d, 18, "saved.zdx");
ObjDestroy(d);
VN
cat > reopen.vn <<'VN'
d = ObjCreate("OBJ_DOCUMENT", "saved.zdx", 1);
print ObjGet(d, 12)
d2 = ObjCreate("OBJ_DOCUMENT", "saved.zdx");
print d2 == d
n = ObjCreate("OBJ_DOCUMENT");
page = ObjCreate("OBJ_PAGE"); ObjSet(n, 1, page);
L = ObjCreate("OBJ_LAYER"); ObjSet(page, 1, L);
x = 1:100; ObjSet(L, 20, ObjCreate("OBJ_XYDATASET", "new", x, x));
VN
cat > stops.vn <<'VN'
d = ObjCreate("OBJ_DOCUMENT", "saved.zdx", 1);
ObjGet(d, 15)
print "not reached"
VN
"$quillet" save.vn > save.txt 2>&1 || fail "save: $(cat save.txt)"
"$quillet" reopen.vn > out.txt 2> err.txt || fail "reopen: $(cat out.txt err.txt)"
grep -q "Sanitizer" err.txt && fail "reopen: $(cat err.txt)"
[ "$(cat out.txt)" = "Page 1
    1.0000 " ] || fail "reopen printed: $(cat out.txt)"
"$quillet" stops.vn > out2.txt 2> err2.txt
status=$?
grep -q "Sanitizer" err2.txt && fail "after an error: $(cat err2.txt)"
[ $status = 1 ] || fail "after an error: status $status: $(cat out2.txt err2.txt)"
grep -q "not reached" out2.txt && fail "the script went on"
[ -z "$(ls -A tmp)" ] || fail "left in the temporary folder: $(ls -A tmp)"
exit 0
