#!/bin/sh
# Ini files by name: a name that lost a character on the way into the script
# (byte 0x1A) names no file, said naming the function; a pipe handed over as
# /dev/stdin is read; a FIFO without a writer is an empty file at once; a
# special file a read refuses, and every write refused, is said with why.
QUILLET=$1
T=$(mktemp -d)
trap 'chmod -R u+w "$T"; rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$T" || fail "cd"
mkdir cfg
export XDG_CONFIG_HOME="$T/cfg"
run() { "$QUILLET" -e "loadlib(\"lm_lib\"); $1" > out 2> err < /dev/null; }

# The '?' files a lost character would have reached, in this folder and in
# the settings folder (a bare name).
printf '[S]\nk=real\nn=7\n' > 'N_?.ini'
mkdir cfg/korvane
cp 'N_?.ini' 'cfg/korvane/N_?.ini'
before=$(cat 'N_?.ini' 'cfg/korvane/N_?.ini' | cksum)

# function | call | what it answers
while IFS='|' read -r fn call want; do
  for name in "$T/N_Ω.ini" "$T/N_中.ini" "N_Ω.ini"; do
    shown=$(printf '%s' "$name" | sed 's/Ω/?/; s/中/?/')
    run "print $(printf '%s' "$call" | sed "s|NAME|$name|");" || fail "$fn $name: $(cat err)"
    [ "$(cat out)" = "$want" ] || fail "$fn $name answered '$(cat out)', not '$want'"
    grep -q "$fn: $shown: the name holds a character a script cannot hold" err || fail "$fn $name said: $(cat err)"
    [ "$(grep -c 'the name holds' err)" = 1 ] || fail "$fn $name: not one refusal: $(cat err)"
  done
done <<'TABLE'
WriteProfileString|WriteProfileString("S", "w", "x", "NAME")|    0.0000 
WriteProfileString|WriteProfileString("S", "k", "", "NAME")|    0.0000 
WriteProfileInt|WriteProfileInt("S", "n", 5, "NAME")|    0.0000 
GetProfileString|GetProfileString("S", "k", "NAME", "DEF")|DEF
GetProfileInt|GetProfileInt("S", "n", "NAME", 3)|    3.0000 
GetProfileSection|GetProfileSection("S", "NAME")|
GetProfileSectionNames|GetProfileSectionNames("NAME")|
TABLE
[ "$(cat 'N_?.ini' 'cfg/korvane/N_?.ini' | cksum)" = "$before" ] || fail "a '?' file was changed"
[ "$(ls | wc -l)" = 4 ] || fail "files made: $(ls)"
[ "$(ls cfg/korvane | wc -l)" = 1 ] || fail "files made in the settings folder: $(ls cfg/korvane)"
# A real '?' still names its file.
run 'print GetProfileString("S", "k", "N_?.ini", "DEF");'
[ "$(cat out)" = "real" ] || fail "a real '?': $(cat out)"

# A pipe handed over as standard input is read as it always was.
printf '[s]\nk=piped\n' | "$QUILLET" -e 'loadlib("lm_lib"); print GetProfileString("s","k","/dev/stdin","default");' > out 2> err
[ "$(cat out)" = "piped" ] || fail "/dev/stdin: '$(cat out)' $(cat err)"
# A FIFO without a writer reads as an empty file at once (the safety net
# only ends a wait that would be the fault).
mkfifo fifo
timeout 60 "$QUILLET" -e 'loadlib("lm_lib"); print GetProfileString("s","k","'"$T"'/fifo","default"); print GetProfileSectionNames("'"$T"'/fifo") == "";' > out 2> err < /dev/null
[ "$(cat out)" = "$(printf 'default\n    1.0000 ')" ] || fail "FIFO without a writer: '$(cat out)' $(cat err)"
# A device is no ini file: the default, and said.
run 'print GetProfileString("s", "k", "/dev/zero", "default");'
[ "$(cat out)" = "default" ] || fail "device: $(cat out)"
grep -q "warning: GetProfileString: /dev/zero cannot be read: it is a character device, not a regular file" err ||
  fail "device said: $(cat err)"

# An environment value that is no UTF-8 names no file: Latin-1 "lat\xe4.csv"
# read as Windows-1252 would open "latä.csv", another file.
printf 'a;b\n1;2\n' > 'latä.csv'
KVF=$(printf 'lat\344.csv') "$QUILLET" -e 'loadlib("lm_lib"); <v, s, t> = FileToField2(getenv("KVF"), ";"); print v;' > out 2> err < /dev/null
grep -q '1' out && fail "getenv of Latin-1 opened latä.csv: $(cat out)"
grep -qF 'warning: getenv(KVF): lat\xE4.csv is no UTF-8 text' err || fail "getenv of Latin-1 said: $(cat err)"
grep -q "FileToField2: lat?.csv: the name holds a character a script cannot hold" err || fail "Latin-1 name: $(cat err)"

# Every write refused says why, WriteProfileInt as WriteProfileString does.
mkdir folder ro_folder
printf '[S]\nk=v\n' > ro.ini
chmod 0444 ro.ini
chmod 0555 ro_folder
targets="$T/fifo $T/folder"
# As root a read-only file or folder takes writes all the same.
[ "$(id -u)" = 0 ] || targets="$targets $T/ro.ini $T/ro_folder/new.ini"
for target in $targets; do
  run "print WriteProfileString(\"S\", \"k\", \"1\", \"$target\");"
  [ "$(cat out)" = "    0.0000 " ] || fail "WriteProfileString onto $target: $(cat out)"
  grep -q "WriteProfileString: .*$target" err || fail "WriteProfileString onto $target said: $(cat err)"
  sed 's/WriteProfileString/W/' err > said_string
  run "print WriteProfileInt(\"S\", \"k\", 1, \"$target\");"
  [ "$(cat out)" = "    0.0000 " ] || fail "WriteProfileInt onto $target: $(cat out)"
  sed 's/WriteProfileInt/W/' err > said_int
  cmp -s said_string said_int || fail "WriteProfileInt onto $target said '$(cat err)', not '$(cat said_string)'"
done
exit 0
