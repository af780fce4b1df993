#!/usr/bin/env bash
# The page view's commands on a diagram of 20 datasets of N points (default
# 1e5): undo and redo of a move with the repaint (goal: under 50 ms each),
# Copy Diagram and Paste into a second document (goal: under 0.5 s), beside
# the same diagram serialised to a file.
#   view_commands.sh BIN_DIR [N]
set -euo pipefail
bin=${1:?usage: view_commands.sh BIN_DIR [N]}
n=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
"$bin/view_commands_bench" "$n"
