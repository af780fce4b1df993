#!/bin/sh
# Every test that runs a program as another user goes through
# tests/as_user.sh, which first asks whether that user can run it here: a
# direct setpriv call fails on a build others cannot enter (a clone under a
# closed home) instead of leaving its cases out with a note. The uses are
# found in the tree itself, whatever file they are in.
#   as_user_check.sh SOURCE_DIR
src=$1
cd "$src" || exit 1
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  found=$(git grep -n 'setpriv' -- . ':!tests/as_user.sh' ':!tests/as_user_check.sh')
else
  found=$(grep -rn --exclude-dir='build*' --exclude-dir=.git --exclude=as_user.sh --exclude=as_user_check.sh \
    'setpriv' .)
fi
if [ -n "$found" ]; then
  echo "$found" | sed 's/^/FAIL: /'
  echo "FAIL: run programs as another user through tests/as_user.sh (as_user_ready, then as_user)"
  exit 1
fi
echo ok
