#!/usr/bin/env bash
# qlserver's Call round trip beside the bus daemon's GetId, on a private
# session bus (qlserver_calls.cpp).
#   qlserver.sh BIN_DIR [COUNT]
set -euo pipefail
bin=${1:?usage: qlserver.sh BIN_DIR [COUNT]}
command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed: skipped"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/var/tmp}/kvqls.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a/bin" "$work/a/startup"
cp "$bin/qlserver" "$work/a/bin/"
echo 'def Nop() { return 1 }' > "$work/a/startup/qlserv.vn"
export LD_LIBRARY_PATH="$bin"
dbus-run-session -- bash -c '
  "$1/a/bin/qlserver" -Automation & server=$!
  for _ in $(seq 100); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.korvane.Quillet 2>/dev/null | grep -q true && break
    sleep 0.05
  done
  "$2/qlserver_calls" "${3:-10000}"; status=$?
  kill $server; wait $server 2>/dev/null
  exit $status' _ "$work" "$bin" "${2:-10000}"
