#!/bin/sh
# check-standins fails on a tree whose comments and docs promise work to
# come, naming each place once, and leaves string literals and the list of
# stand-ins alone.
checker=$1 fixture=$2
out=$("$checker" "$fixture")
rc=$?
want='docs/guide.md:3: "do not exist yet": say what the code does now (or add the file to ALLOWED in .ci/check-standins with a reason)
src/widget.cpp:1: "not built yet": say what the code does now (or add the file to ALLOWED in .ci/check-standins with a reason)
check-standins: 2 problem(s)'
if [ "$rc" != 1 ] || [ "$out" != "$want" ]; then
  echo "FAIL: status $rc (want 1), output:"
  echo "$out"
  echo "want:"
  echo "$want"
  exit 1
fi
echo "check-standins fails the fixture as it should"
