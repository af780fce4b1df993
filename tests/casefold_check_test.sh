#!/bin/sh
# check-casefold fails on a tree that folds case or classifies characters
# through the locale, naming each such line once, and passes the ASCII
# folds and classes, the digits, comments and texts.
checker=$1 fixture=$2
out=$("$checker" "$fixture")
rc=$?
want='src/words.cpp:10: strcasecmp folds case by the locale: use xlib/x_ascii.h
src/words.cpp:11: toupper folds case by the locale: use xlib/x_ascii.h
src/words.cpp:12: FNM_CASEFOLD folds case by the locale: use xlib/x_ascii.h
src/words.cpp:18: isalpha classifies by the locale: use xlib/x_ascii.h
src/words.cpp:19: iswspace classifies by the locale: use xlib/x_ascii.h
check-casefold: 5 case fold(s) or class(es) that follow the locale'
if [ "$rc" != 1 ] || [ "$out" != "$want" ]; then
  echo "FAIL: status $rc (want 1), output:"
  echo "$out"
  echo "want:"
  echo "$want"
  exit 1
fi
echo "check-casefold fails the fixture as it should"
