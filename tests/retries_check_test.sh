#!/bin/sh
# check-retries fails on a tree with a read retried after a signal without
# asking x_interrupt_retry, naming it once, and passes the loops that ask
# or say why they go on regardless.
checker=$1 fixture=$2
out=$("$checker" "$fixture")
rc=$?
want='src/loops.cpp:12: a call retried after a signal without asking x_interrupt_retry
check-retries: 1 retry loop(s) that outlive a signal'
if [ "$rc" != 1 ] || [ "$out" != "$want" ]; then
  echo "FAIL: status $rc (want 1), output:"
  echo "$out"
  echo "want:"
  echo "$want"
  exit 1
fi
echo "check-retries fails the fixture as it should"
