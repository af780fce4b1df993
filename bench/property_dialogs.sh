#!/usr/bin/env bash
# The property dialogs' lists beside Qt's plain lists of the same size: the
# marker and hatch pop-ups painted open, the undo drop-down opened over
# 12 000 undo entries (goals: pop-ups under 30 ms, the drop-down under
# 50 ms).
#   property_dialogs.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: property_dialogs.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work
# The offscreen platform notes what it cannot do (raise, grab): not ours.
"$bin/property_dialogs_bench" 2> >(grep -v "^This plugin does not support" >&2)
