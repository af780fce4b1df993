#!/bin/sh
# The side-by-side harness of scripts on a few items of each group: a build
# against itself shows no difference (the harness is stable, and its
# import of the docs' extraction still works), and against a copy of the
# build whose quillet prints one line more and leaves a picture of other
# pixels, each item shows those differences and the status is 1.
#   scripts_test.sh BIN
bin=$(cd "$1" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
items='^(examples/bars\.vn|docs/user/quillet\.md:53|app/diagram/tests/saved/pages_of_opened_document\.vn)$'
fail() { echo "FAIL: $*"; cat "$work/out.txt"; exit 1; }

/usr/bin/python3 "$here/scripts.py" --match "$items" "$bin" "$bin" > "$work/out.txt" 2>&1
status=$?
[ $status -eq 0 ] || fail "the build against itself: status $status"
for line in 'examples     1 items,    1 the same' 'docs         1 items,    1 the same' \
    'scripts      1 items,    1 the same' 'reopened     1 items,    1 the same'; do
  grep -q "^$line" "$work/out.txt" || fail "no line \"$line\""
done

# The other build: every file of BIN, its quillet a wrapper that adds a
# line and draws bars.png again after the script with a red frame.
mkdir "$work/other"
for f in "$bin"/*; do ln -s "$f" "$work/other/"; done
rm "$work/other/quillet"
cat > "$work/other/quillet" <<EOF
#!/bin/sh
"$bin/quillet" "\$@"
status=\$?
echo "one line more"
if [ -f bars.png ]; then
  /usr/bin/python3 - <<'PY'
import zlib, struct
w, h = 64, 48
raw = b"".join(b"\\0" + b"\\xff\\0\\0" * w for _ in range(h))
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
open("bars.png", "wb").write(b"\\x89PNG\\r\\n\\x1a\\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                             + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
fi
exit \$status
EOF
chmod +x "$work/other/quillet"
/usr/bin/python3 "$here/scripts.py" --match "$items" "$bin" "$work/other" > "$work/out.txt" 2>&1
status=$?
[ $status -eq 1 ] || fail "against the other build: status $status"
grep -q '^examples examples/bars.vn: stdout, file bars.png$' "$work/out.txt" || fail "bars.vn's differences"
grep -q '^    bars.png: pixels differ' "$work/out.txt" || fail "bars.png's pixels"
grep -q '^      +one line more$' "$work/out.txt" || fail "the line more"
grep -q '^docs docs/user/quillet.md:53: stdout$' "$work/out.txt" || fail "the docs example's difference"
grep -q '^all          4 items,    0 the same,    4 differ' "$work/out.txt" || fail "the counts"
exit 0
