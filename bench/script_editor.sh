#!/usr/bin/env bash
# Script editor: a generated Quillet script of MB megabytes (default 10)
# opened to its first paint, beside QScintilla's setText of the same text
# without a lexer in the same run; folding all; saving. Goals: open within
# 1.5x of the peer and under 1 s, fold all under 1 s, save under 0.3 s.
#   script_editor.sh BIN_DIR [MB]
set -euo pipefail
bin=${1:?usage: script_editor.sh BIN_DIR [MB]}
mb=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bin/script_editor_bench" --mb "$mb" --file "$work/big.vn"
