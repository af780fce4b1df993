#!/bin/sh
# check-casefold fails on a tree that folds case through the locale, naming
# each such line once, and passes the ASCII folds, comments and texts.
checker=$1 fixture=$2
out=$("$checker" "$fixture")
rc=$?
want='src/words.cpp:9: strcasecmp folds case by the locale: use xlib/x_ascii.h
src/words.cpp:10: toupper folds case by the locale: use xlib/x_ascii.h
src/words.cpp:11: FNM_CASEFOLD folds case by the locale: use xlib/x_ascii.h
check-casefold: 3 case fold(s) that follow the locale'
if [ "$rc" != 1 ] || [ "$out" != "$want" ]; then
  echo "FAIL: status $rc (want 1), output:"
  echo "$out"
  echo "want:"
  echo "$want"
  exit 1
fi
echo "check-casefold fails the fixture as it should"
