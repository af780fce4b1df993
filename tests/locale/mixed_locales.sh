#!/bin/sh
# The locale tests once more on a machine that has some of their locales
# where the C library looks and lacks the others (as a German engineer's
# Debian has de_DE.UTF-8 and tr_TR.UTF-8 but no de_DE.ISO-8859-1), then on
# one that has them all. A folder of this test stands for the system's
# locales: LOCPATH names it, and the C library looks only there, as it
# looks only in its archive without LOCPATH; nothing outside the test's
# folder changes. Every test program whose source takes its locales from
# tests/test_locales.h runs the cases of those sources, each in a process
# of its own as CTest runs them, none skipped and no locale left out; then
# the locale scripts. With every locale present the tests make none.
#   mixed_locales.sh SOURCE_DIR BIN_DIR
src=$1
bin=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v localedef >/dev/null && [ -d /usr/share/i18n/locales ] ||
  { echo "SKIP: no localedef or no locale sources to make the locales (package locales)"; exit 77; }
unset LANGUAGE LC_ALL LC_NUMERIC LC_CTYPE LC_TIME LC_MESSAGES LANG

# The sources that take locales from the helper, with their programs: a
# source the table lacks fails here, so that it cannot miss this test.
programs="platform/xlib/tests/x_ascii_reason_test.cpp:xlib_tests
app/diagram/tests/axis_data_test.cpp:page_model_tests
app/shell/tests/cmdline_test.cpp:shell_tests"
users=$(cd "$src" && grep -rl --include='*.cpp' --include='*.h' --exclude-dir='build*' --exclude-dir=.git \
  '#include "test_locales.h"' . | sed 's|^\./||' | sort)
[ -n "$users" ] || fail "no source includes test_locales.h"
for f in $users; do
  case "
$programs" in
    *"
$f:"*) ;;
    *) fail "$f takes locales from test_locales.h but has no program in the table of $0" ;;
  esac
done

make_locale() {  # make_locale FOLDER NAME
  localedef -i "${2%%.*}" -f "${2#*.}" "$1/$2" >/dev/null 2>&1
  [ -f "$1/$2/LC_CTYPE" ] || fail "localedef $2 into $1"
}

# charmap NAME: the character set of the locale NAME, empty when the C
# library cannot load it (locale then says so and answers C's).
charmap() {
  set -- "$(LC_ALL=$1 locale charmap 2>&1)"
  case $1 in *"Cannot set"*) ;; *) echo "$1" ;; esac
}

run_round() {  # run_round NAME: every case and script under LOCPATH=$dir/$1/system
  round=$1
  mkdir -m 700 "$dir/$round/tmp" "$dir/$round/run" "$dir/$round/cwd" || exit 1
  export LOCPATH="$dir/$round/system" TMPDIR="$dir/$round/tmp" XDG_RUNTIME_DIR="$dir/$round/run"
  echo "$programs" | while IFS=: read -r file prog; do
    [ -x "$bin/$prog" ] || fail "$round: no program $bin/$prog"
    filter=$(sed -n 's/^TEST\(_P\|_F\)\{0,1\}(\([A-Za-z0-9_]*\),.*/\2/p' "$src/$file" | sort -u |
      sed 's/.*/&.*:*\/&.*/' | paste -sd: -)
    [ -n "$filter" ] || fail "$file: no test cases found"
    "$bin/$prog" --gtest_list_tests --gtest_filter="$filter" > "$dir/list.txt" 2>&1 || fail "$prog: $(cat "$dir/list.txt")"
    cases=$(awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }' "$dir/list.txt")
    [ -n "$cases" ] || fail "$prog: no cases for $filter"
    for c in $cases; do
      (cd "$dir/$round/cwd" && "$bin/$prog" --gtest_filter="$c" > "$dir/out.txt" 2>&1) ||
        fail "$round: $prog $c: $(tail -n 40 "$dir/out.txt")"
      grep -q '^\[  PASSED  \] 1 test' "$dir/out.txt" || fail "$round: $prog $c did not pass: $(tail -n 40 "$dir/out.txt")"
      ! grep -q '^\[  SKIPPED \]' "$dir/out.txt" || fail "$round: $prog $c skipped: $(grep -i skip "$dir/out.txt")"
      # Every locale can be had here: none may be left out.
      ! grep -q '^test_locales: no locale' "$dir/out.txt" || fail "$round: $prog $c: $(grep '^test_locales:' "$dir/out.txt")"
    done
  done || exit 1
  for script in numbers_locale words_locale; do
    "$src/tests/locale/$script.sh" "$bin/quillet" > "$dir/out.txt" 2>&1 ||
      fail "$round: $script: $(tail -n 40 "$dir/out.txt")"
  done
}

# Some: those of a German engineer's machine, fr_FR.UTF-8 too, so that the
# numbers script finds two of its three.
some="de_DE.UTF-8 tr_TR.UTF-8 fr_FR.UTF-8"
mkdir -p "$dir/some/system" "$dir/all/system" || exit 1
for name in $some; do make_locale "$dir/some/system" "$name"; done
[ "$(LOCPATH="$dir/some/system" charmap tr_TR.UTF-8)" = UTF-8 ] || fail "the system folder lacks tr_TR.UTF-8"
[ -z "$(LOCPATH="$dir/some/system" charmap de_DE.ISO-8859-1)" ] || fail "the system folder holds de_DE.ISO-8859-1"
run_round some
made="$dir/some/tmp/kv-test-locales-$(id -u)"
[ -f "$made/de_DE.ISO-8859-1/LC_CTYPE" ] || fail "some: the tests made no de_DE.ISO-8859-1"

# All: the system of the first round and what its tests made, and the one
# locale of the scripts that no program asks for.
cp -R "$dir/some/system/." "$made/." "$dir/all/system/" || exit 1
make_locale "$dir/all/system" de_CH.UTF-8
run_round all
[ ! -e "$dir/all/tmp/kv-test-locales-$(id -u)" ] ||
  fail "all: the tests made locales the system has: $(ls "$dir/all/tmp/kv-test-locales-$(id -u)")"
exit 0
