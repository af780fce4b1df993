#!/bin/sh
# Runs every benchmark script in this folder with the folder of the built
# programs: bench/run_all.sh BIN_DIR
set -u
BIN=${1:?usage: run_all.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
status=0
for b in "$HERE"/*.sh; do
  [ "$(basename "$b")" = run_all.sh ] && continue
  echo "### $(basename "$b")"
  sh "$b" "$BIN" || status=1
done
exit $status
