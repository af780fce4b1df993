#!/bin/sh
# Runs a test program on a private session bus whose service files lie in a
# scratch folder; 77 (skipped) without dbus-run-session.
command -v dbus-run-session >/dev/null 2>&1 || { echo "dbus-run-session is not installed"; exit 77; }
XDG_DATA_HOME=$(mktemp -d) || exit 1
export XDG_DATA_HOME
dbus-run-session -- "$@"
status=$?
rm -rf "$XDG_DATA_HOME"
exit $status
