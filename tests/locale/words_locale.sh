#!/bin/sh
# Words and dates alike in every locale: words.vn run by quillet under C,
# tr_TR.UTF-8 (whose case folding maps 'i' to a dotted capital and 'I' to a
# dotless small letter), de_DE.UTF-8 and three locales whose character set
# is not UTF-8 (tr_TR.ISO-8859-9, ru_RU.KOI8-R, de_DE.ISO-8859-1) prints
# the same rows, once Qt has started and set the C library's locale from
# the environment; zdxtool finds a file by a pattern in capitals in each;
# and the date axis of the page carries the month's name in the locale's
# words, converted from the locale's character set into the page's
# characters: "17 März 2026" under de_DE in UTF-8 and in ISO-8859-1 (never
# "MÃ¤rz" nor the bytes of another character set read as Windows-1252), a
# letter Windows-1252 lacks as '?' ("?ubat" for the Turkish "Şubat", the
# Russian names all '?'). The locales are made with localedef into a
# private folder (LOCPATH) where the system lacks them.
quillet=$1
here=$(cd "$(dirname "$0")" && pwd)
bin=$(dirname "$quillet")
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -m 700 "$dir/run" "$dir/tmp" "$dir/locales"
export XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp"
unset LANGUAGE LC_ALL LC_NUMERIC LC_CTYPE LC_TIME LC_MESSAGES LANG

# A locale counts when the C library answers its own name of March (in
# the locale's character set, compared here in UTF-8).
has_locale() {
  set -- "$1" "$2" "$(LC_ALL=$1 locale charmap 2>/dev/null)"
  [ "$(LC_ALL=$1 locale mon 2>/dev/null | cut -d';' -f3 | iconv -f "${3:-UTF-8}" -t UTF-8 2>/dev/null)" = "$2" ]
}
locales="tr_TR.UTF-8:Mart de_DE.UTF-8:März tr_TR.ISO-8859-9:Mart ru_RU.KOI8-R:марта de_DE.ISO-8859-1:März"
for l in $locales; do
  has_locale "${l%%:*}" "${l#*:}" && continue
  command -v localedef >/dev/null || { echo "SKIP: no locale ${l%%:*} and no localedef to make it (package locales)"; exit 77; }
  export LOCPATH="$dir/locales"
done
# With LOCPATH set the C library looks only there: every locale comes from it.
if [ -n "$LOCPATH" ]; then
  for l in $locales; do
    name=${l%%:*}
    localedef -i "${name%%.*}" -f "${name#*.}" "$dir/locales/$name" 2>"$dir/localedef.txt" ||
      { [ -d /usr/share/i18n/locales ] || { echo "SKIP: no locale sources for $name (package locales)"; exit 77; }
        [ -d "$dir/locales/$name" ] || fail "localedef $name: $(cat "$dir/localedef.txt")"; }
  done
fi
for l in $locales; do
  has_locale "${l%%:*}" "${l#*:}" || fail "the locale ${l%%:*} does not name March ${l#*:}"
done
[ "$(LC_ALL=ru_RU.KOI8-R locale charmap)" = KOI8-R ] || fail "ru_RU.KOI8-R has the character set $(LC_ALL=ru_RU.KOI8-R locale charmap)"

run() {  # run FOLDER LANG: quillet words.vn in that locale, then zdxtool
  mkdir "$dir/$1" && cp "$here/words.vn" "$dir/$1/" || exit 1
  (cd "$dir/$1" && LANG=$2 "$quillet" words.vn > out.txt 2> err.txt)
  echo $? > "$dir/$1/status"
  if [ -x "$bin/zdxtool" ]; then
    (cd "$dir/$1" && LANG=$2 "$bin/zdxtool" convert -i 'DIAGRAM*.ZDX' > zdx.txt 2>&1)
  fi
}
run C C
run tr tr_TR.UTF-8
run de de_DE.UTF-8
run tr9 tr_TR.ISO-8859-9
run ru ru_RU.KOI8-R
run de1 de_DE.ISO-8859-1
for out in C tr de tr9 ru de1; do
  [ "$(cat "$dir/$out/status")" = 0 ] || fail "$out: $(cat "$dir/$out/out.txt" "$dir/$out/err.txt")"
done
# The run in C is the measure: its output is known.
diff "$here/words.out" "$dir/C/out.txt" >&2 || fail "C: the output differs from words.out"
for out in tr de tr9 ru de1; do
  cmp -s "$dir/C/out.txt" "$dir/$out/out.txt" || { diff "$dir/C/out.txt" "$dir/$out/out.txt"; fail "$out: the rows differ from C"; }
  if [ -x "$bin/zdxtool" ]; then
    cmp -s "$dir/C/zdx.txt" "$dir/$out/zdx.txt" ||
      fail "$out: zdxtool found other files than in C: $(cat "$dir/C/zdx.txt") / $(cat "$dir/$out/zdx.txt")"
  fi
done
if [ -x "$bin/zdxtool" ]; then
  grep -q 'diagram in capitals.zdx' "$dir/C/zdx.txt" || fail "zdxtool: $(cat "$dir/C/zdx.txt")"
fi

# The labels of the date axis as the SVG export holds them (UTF-8, one
# character an element, in the order drawn); how many ticks fit hangs on
# the names' widths, so each month's name is looked for.
labels() {
  tr -d '\n' < "$dir/$1/dates.svg" | grep -o '>[^<]*</text>' | sed 's|^>||; s|</text>$||' | tr -d '\n' |
    grep -o '[0-9][0-9] [^0-9]* 2026' | tr '\n' '|'
}
want_C='February 2026|March 2026'
want_de='Februar 2026|März 2026'
want_tr='?ubat 2026|Mart 2026'
want_de1=$want_de
want_tr9=$want_tr
want_ru='??????? 2026|????? 2026'
for out in C de tr de1 tr9 ru; do
  eval want=\$want_$out
  got=$(labels $out)
  for month in "${want%%|*}" "${want#*|}"; do
    case "|$got" in
      *"|"[0-9][0-9]" $month|"*) ;;
      *) fail "$out: no date label of $month among '$got'" ;;
    esac
  done
done
for out in de de1; do
  grep -q 'Ã' "$dir/$out/dates.svg" && fail "$out: the export holds UTF-8 read as Windows-1252"
done

# A document with a dataset that cannot be saved says why in the language
# of the page model's texts, which quillet takes from the environment: the
# runtime's own sentences (a folder, a FIFO) alike,
# English under C, German under de_DE.
saves='d = ObjCreate("OBJ_DOCUMENT"); page = ObjCreate("OBJ_PAGE"); ObjSet(d, 1, page);
L = ObjCreate("OBJ_LAYER"); ObjSet(page, 1, L);
x = 1:5; a = ObjCreate("OBJ_XYDATASET", "a", x, x); ObjSet(L, 20, a);
ObjSet(d, 18, "."); ObjSet(d, 18, "fifo");'
saved_C='error: . cannot be written: it is a folder
error: fifo cannot be written: it is a FIFO, not a regular file, and is left as it is'
saved_de='error: . kann nicht geschrieben werden: es ist ein Ordner
error: fifo kann nicht geschrieben werden: es ist ein FIFO, keine reguläre Datei, und bleibt unverändert'
for l in C:C de:de_DE.UTF-8; do
  out=saves-${l%%:*}
  mkdir "$dir/$out" && mkfifo "$dir/$out/fifo" || exit 1
  (cd "$dir/$out" && LANG=${l#*:} "$quillet" -e "$saves" > out.txt 2> err.txt)
  eval want=\$saved_${l%%:*}
  [ "$(grep '^error: ' "$dir/$out/err.txt")" = "$want" ] ||
    fail "${l%%:*}: a document that cannot be saved says: $(cat "$dir/$out/err.txt")"
  [ -p "$dir/$out/fifo" ] || fail "${l%%:*}: the FIFO was replaced"
done

# The runtime's own sentences in the interface's language, which quillet
# takes from the environment: a script text that lost a character (with
# its line), a name refused for it, and FileToField's reasons for a folder
# and for a FIFO no program writes to; English under C, German under de_DE
# in UTF-8 and in ISO-8859-1.
printf '// a file of script text in UTF-8\nloadlib("lm_lib");\nt = "\316\251_s.zdx";\nd = ObjCreate("OBJ_DOCUMENT"); ObjSet(d, 18, t);\nx = FileToField(".");\nx = FileToField("fifo");\n' > "$dir/said.vn"
said_C="warning: said.vn: line 3: 'Ω' cannot be held in a script's text; it is read as '?'
error: ObjSet: ?_s.zdx: the name holds a character a script cannot hold
error: FileToField: .: it is a folder, not a file
error: FileToField: fifo: it is a FIFO no program writes to"
said_de="warning: said.vn: Zeile 3: 'Ω' kann ein Skripttext nicht halten; es wird als '?' gelesen
error: ObjSet: ?_s.zdx: der Name enthält ein Zeichen, das ein Skript nicht halten kann
error: FileToField: .: es ist ein Ordner, keine Datei
error: FileToField: fifo: es ist ein FIFO, in das kein Programm schreibt"
for l in C:C de:de_DE.UTF-8 de:de_DE.ISO-8859-1; do
  out=said-${l#*:}
  mkdir "$dir/$out" && mkfifo "$dir/$out/fifo" && cp "$dir/said.vn" "$dir/$out/" || exit 1
  (cd "$dir/$out" && LANG=${l#*:} "$quillet" said.vn > out.txt 2> err.txt)
  eval want=\$said_${l%%:*}
  [ "$(grep '^error: \|^warning: ' "$dir/$out/err.txt")" = "$want" ] ||
    fail "${l#*:}: the runtime says: $(cat "$dir/$out/err.txt")"
done
exit 0
