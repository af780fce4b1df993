#!/bin/sh
# check-catches fails on a tree with a catch-all that swallows its failure
# (a "//" inside a string is no comment), naming it once, and passes the
# ones that rethrow or say where the failure goes.
checker=$1 fixture=$2
out=$("$checker" "$fixture")
rc=$?
want='src/quiet.cpp:27: a catch-all that neither rethrows nor says where the failure goes
check-catches: 1 silent catch-all(s)'
if [ "$rc" != 1 ] || [ "$out" != "$want" ]; then
  echo "FAIL: status $rc (want 1), output:"
  echo "$out"
  echo "want:"
  echo "$want"
  exit 1
fi
echo "check-catches fails the fixture as it should"
