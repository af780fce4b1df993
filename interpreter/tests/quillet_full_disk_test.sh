#!/bin/sh
# Compiled libraries (savevnlib) and object XML (obj_save) on a full disk:
# the call reports failure, the previous file stays whole, nothing is left
# beside it.
QUILLET=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$T" || exit 1
i=0
while [ $i -lt 150 ]; do
  echo "def f$i(x) { y = x * $i; z = y + 3; return [x, y, z; 1, 2, 3] }"
  i=$((i + 1))
done > lib.vn
cat >> lib.vn << 'END'
m = obj_create();
for (i in 1:3000) { m[i] = i * 1.5 }
print savevnlib("out.vnl")
print obj_save(m, "out.xml")
END
"$QUILLET" lib.vn > ok.txt || fail "unlimited run"
[ "$(grep -c '1.0000' ok.txt)" -eq 2 ] || fail "unlimited run output: $(cat ok.txt)"
[ "$(wc -c < out.vnl)" -gt 6000 ] || fail "library too small for the test"
for f in out.vnl out.xml; do echo keep > $f; done
( trap '' XFSZ; ulimit -f 4; exec "$QUILLET" lib.vn ) > full.txt 2> err.txt
[ "$(grep -c '^ *0.0000' full.txt)" -eq 2 ] || fail "failures not reported: $(cat full.txt)"
# Each refusal says why once.
[ "$(grep -c 'savevnlib: .*out.vnl.*File too large' err.txt)" -eq 1 ] || fail "savevnlib said: $(cat err.txt)"
[ "$(grep -c 'obj_save: .*out.xml.*File too large' err.txt)" -eq 1 ] || fail "obj_save said: $(cat err.txt)"
rm err.txt
for f in out.vnl out.xml; do [ "$(cat $f)" = keep ] || fail "$f replaced on a full disk"; done
[ "$(ls | wc -l)" -eq 5 ] || fail "left over: $(ls)"
exit 0
