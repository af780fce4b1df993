#!/bin/sh
# Two processes share page objects through the clipboard of a private X
# server: `kvpage copy` holds three blocks, `kvpage paste` pastes them in
# front of its own block, selected, and one undo removes all three.
kvpage=$1
command -v xvfb-run >/dev/null 2>&1 || exit 77
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
export KVPAGE="$kvpage" OUT="$out"
xvfb-run -a sh -c '
  QT_QPA_PLATFORM=xcb "$KVPAGE" copy > "$OUT/copy.log" 2>/dev/null &
  pid=$!
  # Until the copy holds the clipboard (or has ended), however long its
  # start takes under load.
  for i in $(seq 1200); do grep -q copied "$OUT/copy.log" 2>/dev/null && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  QT_QPA_PLATFORM=xcb "$KVPAGE" paste "$OUT/paste.png" > "$OUT/paste.log" 2>/dev/null
  echo "status=$?" >> "$OUT/paste.log"
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  exit 0' || exit 1
cat > "$out/expected" <<'END'
after paste: items B3,B2,B1,existing selected B3,B2,B1 | Undo: Create Object	Ctrl+Z
after undo: items existing
status=0
END
diff "$out/expected" "$out/paste.log" || exit 1
[ -s "$out/paste.png" ] || { echo "no picture"; exit 1; }
