#!/bin/sh
# Numbers have one form in every locale: the same scripts (numbers.vn,
# body.vn) run by quillet under C, de_DE.UTF-8 and fr_FR.UTF-8 (decimal
# comma) and de_CH.UTF-8 (the point, grouped by an apostrophe) print the same
# bytes and write the same files, also once Qt has started and set the C
# library's locale from the environment. The locales are made with
# localedef into a private folder (LOCPATH) where the system lacks them.
quillet=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -m 700 "$dir/run" "$dir/tmp" "$dir/locales"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp"
unset LANGUAGE LC_ALL LC_NUMERIC LC_CTYPE LANG

# A locale counts when the C library answers its decimal point.
has_locale() {
  [ "$(LC_ALL=$1 locale decimal_point 2>/dev/null)" = "$2" ]
}
locales="de_DE.UTF-8:, fr_FR.UTF-8:, de_CH.UTF-8:."
for l in $locales; do
  name=${l%%:*} point=${l#*:}
  has_locale "$name" "$point" && continue
  command -v localedef >/dev/null || { echo "SKIP: no locale $name and no localedef to make it (package locales)"; exit 77; }
  localedef -i "${name%%.*}" -f UTF-8 "$dir/locales/$name" 2>"$dir/localedef.txt" ||
    { [ -d /usr/share/i18n/locales ] || { echo "SKIP: no locale sources for $name (package locales)"; exit 77; }
      fail "localedef $name: $(cat "$dir/localedef.txt")"; }
  export LOCPATH="$dir/locales"
done
# With LOCPATH set the C library looks only there: every locale comes from it.
if [ -n "$LOCPATH" ]; then
  for l in $locales; do
    name=${l%%:*}
    [ -d "$dir/locales/$name" ] || localedef -i "${name%%.*}" -f UTF-8 "$dir/locales/$name" 2>/dev/null ||
      fail "localedef $name"
  done
fi
for l in $locales; do
  has_locale "${l%%:*}" "${l#*:}" || fail "the locale ${l%%:*} does not answer its decimal point ${l#*:}"
done

run() {  # run FOLDER ENV...: quillet numbers.vn with the environment given
  out=$1; shift
  mkdir "$dir/$out" && cp "$here/numbers.vn" "$here/body.vn" "$dir/$out/" || exit 1
  printf 'a;b\n1.5;-2.25\n1e-3;12345.678\n0,5;7\n' > "$dir/$out/in.csv"
  (cd "$dir/$out" && env "$@" "$quillet" numbers.vn > out.txt 2> err.txt)
  echo $? > "$dir/$out/status"
}
run C LANG=C
run de LANG=de_DE.UTF-8
run fr LC_ALL=fr_FR.UTF-8
run ch LANG=C LC_NUMERIC=de_CH.UTF-8
[ "$(cat "$dir/C/status")" = 0 ] || fail "C: $(cat "$dir/C/out.txt" "$dir/C/err.txt")"
# The run in C is the measure: its output is known.
diff "$here/numbers.out" "$dir/C/out.txt" >&2 || fail "C: the output differs from numbers.out"
for out in de fr ch; do
  for f in status out.txt err.txt map.xml n.ini n.nc page.svg; do
    cmp -s "$dir/C/$f" "$dir/$out/$f" || { diff "$dir/C/$f" "$dir/$out/$f" | head -20; fail "$out: $f differs from C"; }
  done
done
exit 0
