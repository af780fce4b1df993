#!/usr/bin/env bash
# Runs every benchmark script of this folder: run_all.sh BIN_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:?usage: run_all.sh BIN_DIR}
status=0
for s in "$here"/*.sh; do
  [ "$(basename "$s")" = run_all.sh ] && continue
  echo "== $(basename "$s" .sh)"
  bash "$s" "$bin" || status=1
done
exit $status
