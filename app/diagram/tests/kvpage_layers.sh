#!/bin/sh
# `kvpage layers` must print the expected list after every step and draw
# each; `kvpage plot --save` writes a document whose page reads back with
# its datasets ("Data N" streams in the file), and a save that cannot be
# done leaves the file that was there.
kvpage=$1
expected=$2
cfbtool=$3
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
"$kvpage" layers "$out/lay" > "$out/all" 2>/dev/null || { echo "kvpage layers failed"; exit 1; }
grep -v "^wrote " "$out/all" > "$out/log"
diff "$expected" "$out/log" || exit 1
[ "$(ls "$out/lay" | wc -l)" -eq 12 ] || { echo "not 12 pictures"; exit 1; }

printf '0 1\n1 4\n2 9\n3 16\n' > "$out/a.txt"
printf '5\n3\n4\n' > "$out/b.txt"
"$kvpage" plot "$out/p.png" "$out/a.txt" "$out/b.txt" --diagrams 3 --save "$out/p.zdx" --link-x --ygrid \
  >/dev/null 2>&1 || { echo "plot --save failed"; exit 1; }
# Three diagrams of two datasets: x and y streams of the two-column file,
# a y stream of the other.
n=$("$cfbtool" list "$out/p.zdx" | grep -c '^Data ')
[ "$n" -eq 9 ] || { echo "expected 9 Data streams, found $n"; "$cfbtool" list "$out/p.zdx"; exit 1; }
"$kvpage" render "$out/p.zdx" 1 "$out/r.png" >/dev/null 2>&1 || { echo "render failed"; exit 1; }
[ -s "$out/r.png" ] || { echo "no picture rendered"; exit 1; }
# Saving over a file in a folder that cannot be written keeps the old one.
mkdir "$out/ro" && cp "$out/p.zdx" "$out/ro/p.zdx" && chmod 555 "$out/ro"
if [ "$(id -u)" -ne 0 ]; then
  "$kvpage" plot "$out/q.png" "$out/a.txt" --save "$out/ro/p.zdx" >/dev/null 2>&1 && { echo "saved into a read-only folder"; exit 1; }
  cmp -s "$out/p.zdx" "$out/ro/p.zdx" || { echo "the old file changed"; exit 1; }
fi
chmod 755 "$out/ro"

# A diagram with its datasets through the clipboard of a private X server:
# the pasted points land in new streams of the other document.
if command -v xvfb-run >/dev/null 2>&1; then
  "$kvpage" new "$out/b.zdx" >/dev/null 2>&1 || { echo "kvpage new failed"; exit 1; }
  "$kvpage" plot "$out/c.png" "$out/a.txt" "$out/b.txt" --save "$out/c.zdx" >/dev/null 2>&1 || exit 1
  export KVPAGE="$kvpage" OUT="$out"
  xvfb-run -a sh -c '
    QT_QPA_PLATFORM=xcb "$KVPAGE" copy-diagram "$OUT/c.zdx" > "$OUT/copy.log" 2>/dev/null &
    pid=$!
    # Until the copy holds the clipboard (or has ended), however long its
    # start takes under load.
    for i in $(seq 1200); do grep -q copied "$OUT/copy.log" 2>/dev/null && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    QT_QPA_PLATFORM=xcb "$KVPAGE" paste-diagram "$OUT/b.zdx" > "$OUT/paste.log" 2>/dev/null
    echo "status=$?" >> "$OUT/paste.log"
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
    exit 0' || exit 1
  cat > "$out/expected" <<'END'
Diagram1: Data1(4 points, streams 10002 10003) Data2(3 points, streams 0 10001)
status=0
END
  diff "$out/expected" "$out/paste.log" || exit 1
  n=$("$cfbtool" list "$out/b.zdx" | grep -c '^Data ')
  [ "$n" -eq 3 ] || { echo "expected 3 Data streams in the pasted document, found $n"; exit 1; }
fi
exit 0
