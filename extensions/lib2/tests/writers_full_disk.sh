#!/bin/sh
# The settings writers of the libraries on a full disk (a file-size limit
# stands in for it): WriteProfileString and RegSetValue answer 0, say the
# system's reason and leave the files as they were.
quillet=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
export XDG_CONFIG_HOME="$work/config" HOME="$work"
# The values are longer than the limit below (1 KiB); the console output
# is not.
cat > w.vn <<'VN'
loadlib("lm_lib");
loadlib("lm_lib2");
v = "a value";
for (i in 1:8) { v = v + v }
print WriteProfileString("Sec", "Key", v, "own.ini")
print RegConnect("HKEY_CURRENT_USER")
print RegSetValue("n", v)
VN
"$quillet" w.vn > ok.txt 2> err.txt || fail "unlimited run: $(cat err.txt)"
[ "$(echo $(cat ok.txt))" = "1.0000 1.0000 1.0000" ] || fail "unlimited run: $(cat ok.txt) $(cat err.txt)"
cp config/korvane/own.ini own.before
reg=$(ls config/korvane | grep -v own.ini | grep -v lock | head -1)
[ -n "$reg" ] || fail "no registry file: $(ls config/korvane)"
cp "config/korvane/$reg" reg.before
sed -i 's/a value/another value/' w.vn
( trap '' XFSZ; ulimit -f 1; exec "$quillet" w.vn ) > full.txt 2> err.txt
[ "$(echo $(cat full.txt))" = "0.0000 1.0000 0.0000" ] || fail "full disk: $(cat full.txt) $(cat err.txt)"
grep -q 'WriteProfileString: .*own.ini: File too large' err.txt || fail "WriteProfileString said: $(cat err.txt)"
grep -q 'registry: .*File too large' err.txt || fail "RegSetValue said: $(cat err.txt)"
cmp -s own.before config/korvane/own.ini || fail "own.ini changed"
cmp -s reg.before "config/korvane/$reg" || fail "$reg changed"
exit 0
