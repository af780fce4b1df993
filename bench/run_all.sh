#!/usr/bin/env bash
# Runs every benchmark script of this folder with the folder of built programs.
#   bench/run_all.sh BIN_DIR
set -uo pipefail
BIN=${1:?usage: run_all.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
status=0
for script in "$HERE"/*.sh; do
  [ "$(basename "$script")" = run_all.sh ] && continue
  echo "== $(basename "$script" .sh)"
  bash "$script" "$BIN" || { echo "== $(basename "$script" .sh) failed" >&2; status=1; }
done
exit $status
