#!/bin/sh
# The door of file names, walked over every built-in a script can call: the
# interpreter's and those of every library beside quillet that a script can
# load. name_door_table.txt says of each whether it takes the name of a file,
# folder, library or program, and how to call it with one; a built-in the
# table does not know fails the walk, so a new one cannot be missed. Each
# call gets a name that lost a character on the way into the script and
# must refuse it, naming the function, with nothing made, changed or run.
QUILLET=$1
LIST=$2
TABLE=$3
# The object methods: kv_list_methods asks every kind of object the desktop
# program registers, every get, set and create id, which of them take a
# name (see there); name_door_methods.txt says which must.
METHODS=$4
METHODS_TABLE=$5
# Which walk (two tests, so that each runs in its own time): "lost", the
# names that lost a character and the object methods; "marked", the names
# behind a byte-order mark; both when not given.
PART=${6:-all}
BIN=$(dirname "$QUILLET")
# The interpreter runs as on a console without a display: a box of its own
# (a library that cannot be loaded, say) is printed, not shown to no one and
# waited on.
console() { env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$@"; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The script libraries: those that register functions when a script loads them.
libs=""
for f in "$BIN"/liblm_*.so; do
  nm -D --defined-only "$f" 2>/dev/null | grep -q ' ql_autoload$' || continue
  n=$(basename "$f" .so)
  libs="$libs ${n#lib}"
done
[ -n "$libs" ] || fail "no script libraries beside $QUILLET"

# Registered and tabled: the same names.
"$LIST" $libs 2> "$T/list_err" | sort -u > "$T/registered"
[ -s "$T/registered" ] || fail "no built-ins listed: $(cat "$T/list_err")"
grep -v '^#' "$TABLE" | grep . | cut -d'|' -f1 | sort -u > "$T/tabled"
comm -23 "$T/registered" "$T/tabled" > "$T/unknown"
[ -s "$T/unknown" ] && fail "built-ins the table does not say whether they take a name: $(tr '\n' ' ' < "$T/unknown")"
comm -13 "$T/registered" "$T/tabled" > "$T/gone"
[ -s "$T/gone" ] && fail "the table names built-ins no library registers: $(tr '\n' ' ' < "$T/gone")"

loads=""
for l in $libs; do loads="$loads loadlib(\"$l\");"; done
grep -v '^#' "$TABLE" | grep '|' | grep -v '|-$' > "$T/calls"
[ -s "$T/calls" ] || fail "no calls in the table"
if [ "$PART" != marked ]; then
calls=0
while IFS='|' read -r fn call says; do
  calls=$((calls + 1))
  W="$T/w"
  rm -rf "$W"
  mkdir "$W"
  # The files and the program a lost character would reach as '?'.
  printf '#!/bin/sh\ntouch "%s/ran"\n' "$W" > "$W/X_?"
  chmod +x "$W/X_?"
  printf '[S]\nk=v\n' > "$W/X_?.ini"
  mkdir "$W/X_?.d"
  before=$(cd "$W" && ls -ld --full-time . && ls -lAR --full-time . && cat 'X_?' 'X_?.ini' | cksum)
  script="$loads $(printf '%s' "$call" | sed "s|@|$W/X_Ω|g")"
  (cd "$W" && console "$QUILLET" -e "$script" > "$T/out" 2> "$T/err" < /dev/null)
  [ -n "$says" ] || says=$fn
  grep -F "$says: $W/X_?" "$T/err" | grep -q "the name holds a character a script cannot hold" ||
    fail "$fn: $call: no refusal naming $says: $(cat "$T/err")"
  [ "$(grep -c 'the name holds a character a script cannot hold' "$T/err")" = 1 ] ||
    fail "$fn: $call: not one refusal: $(cat "$T/err")"
  after=$(cd "$W" && ls -ld --full-time . && ls -lAR --full-time . && cat 'X_?' 'X_?.ini' | cksum)
  [ "$before" = "$after" ] || fail "$fn: $call: files made, changed or run: $(ls -la "$W")"
done < "$T/calls"
[ "$calls" -gt 0 ] || fail "no calls in the table"
fi

# A name that begins with a UTF-8 byte-order mark and goes on in
# Windows-1252 ("\xEF\xBB\xBFX_\xE4"): one rule on every route, the name X_ä
# in UTF-8, as behind a mark in every text whose code page is not recorded.
# Never raw Latin-1 bytes (the file and program lying ready under that name
# stay untouched and unrun), never the mark or its three characters in a
# name. With strace, every name the run handed the system is looked at, so
# routes that only read are held to it too.
if [ "$PART" != lost ]; then
tracer=""
if command -v strace > /dev/null && strace -f -qq -o /dev/null true 2> /dev/null; then
  tracer="strace -f -qq -xx -e trace=%file -o $T/trace"
  # The leak check stops the program's threads with ptrace when it ends,
  # which a traced program cannot do: it gives up, or waits on the tracer
  # for good. The walk without the tracer keeps the leak check.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  export ASAN_OPTIONS
else
  echo "note: without strace the marked names are checked by the files made alone"
fi
raw=$(printf 'X_\344')
WINDOW_ONLY="_NC_dialog _NC_Edit NC_SetNewFile"
decoys() { (cd "$W" && ls -lA --full-time -- "$raw" "$raw.ini" && cat -- "$raw" "$raw.ini" | cksum); }
while IFS='|' read -r fn call says; do
  W="$T/w"
  rm -rf "$W"
  mkdir "$W"
  printf '#!/bin/sh\ntouch "%s/ran"\n' "$W" > "$W/$raw"
  chmod +x "$W/$raw"
  printf '[S]\nk=decoy\n' > "$W/$raw.ini"
  # A file under the name as it must be read, for the calls that look for
  # names rather than open one (FindFiles looks at what it finds).
  : > "$W/X_ä.found"
  before=$(decoys)
  script="$loads $(printf '%s' "$call" | sed "s|@|\\\\xEF\\\\xBB\\\\xBF$W/X_\\\\xE4|g")"
  # One call that hangs fails the walk by its name, not the test's clock.
  rc=0
  (cd "$W" && console timeout -k 5 120 $tracer "$QUILLET" -e "$script" > "$T/out" 2> "$T/err" < /dev/null) || rc=$?
  case $rc in 124|137) fail "$fn: $call: did not end within two minutes" ;; esac
  [ "$before" = "$(decoys)" ] || fail "$fn: $call: the file under the raw name was changed"
  [ -e "$W/ran" ] && fail "$fn: $call: the program under the raw name ran"
  find "$W" -mindepth 1 ! -path "$W/$raw" ! -path "$W/$raw.ini" |
    LC_ALL=C grep -a -e "$raw" -e "$(printf '\357\273\277')" -e "$(printf '\303\257\302\273\302\277')" > "$T/bad" &&
    fail "$fn: $call: made $(cat "$T/bad")"
  [ -n "$tracer" ] || continue
  # -xx shows every byte of a name in hex: X_ and then 0xE4 is the raw name.
  grep -q '\\x58\\x5f\\xe4' "$T/trace" && fail "$fn: $call: the name reached the system in raw bytes"
  grep -q -e '\\xef\\xbb\\xbf' -e '\\xc3\\xaf\\xc2\\xbb\\xc2\\xbf' "$T/trace" &&
    fail "$fn: $call: the byte-order mark reached the system in a name"
  # The dialogs of netCDF files open only in the desktop's windows: in a
  # console the name passes the door and goes no further.
  case " $WINDOW_ONLY " in *" $fn "*) continue ;; esac
  grep -q '\\x58\\x5f\\xc3\\xa4' "$T/trace" || [ -s "$T/err" ] ||
    fail "$fn: $call: neither reached X_ä nor said why not"
done < "$T/calls"
fi

if [ -n "$METHODS" ] && [ "$PART" != marked ]; then
  mkdir "$T/m"
  "$METHODS" "$T/m" $libs > "$T/methods_raw" 2> "$T/methods_err" < /dev/null ||
    fail "the walk over the object methods failed: $(tail -5 "$T/methods_err")"
  sort -u "$T/methods_raw" > "$T/methods"
  grep -q '^kind ' "$T/methods" || fail "no kinds of objects walked"
  grep '^kind .* none$' "$T/methods" > "$T/unmade"
  [ -s "$T/unmade" ] && fail "kinds of which the walk made no object: $(tr '\n' ' ' < "$T/unmade")"
  grep ' reaches the file system$' "$T/methods" > "$T/reached"
  [ -s "$T/reached" ] && fail "methods that hand a name that lost a character to the file system: $(tr '\n' ';' < "$T/reached")"
  grep -v '^kind ' "$T/methods" > "$T/methods_found"
  grep -v '^#' "$METHODS_TABLE" | grep . | cut -d'|' -f1 | sort -u > "$T/methods_tabled"
  comm -23 "$T/methods_found" "$T/methods_tabled" > "$T/methods_unknown"
  [ -s "$T/methods_unknown" ] && fail "methods that take a name the table does not list: $(tr '\n' ';' < "$T/methods_unknown")"
  comm -13 "$T/methods_found" "$T/methods_tabled" > "$T/methods_skipped"
  [ -s "$T/methods_skipped" ] && fail "methods the table lists that did not refuse a name that lost a character: $(tr '\n' ';' < "$T/methods_skipped")"
fi
exit 0
