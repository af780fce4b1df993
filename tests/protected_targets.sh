#!/bin/sh
# Every writer that puts a new file beside its target and renames it over
# refuses what opening the target for writing would refuse, and never
# replaces anything but a regular file: a FIFO, a character device (the null
# device's numbers), a file its user may not write (as an ordinary user),
# another user's file in a sticky folder. Each is left as it was, the writer
# answers its failure and says why; nothing hangs on a FIFO.
#   protected_targets.sh BIN_DIR SOURCE_DIR
bin=$1
src=$2
quillet=$bin/quillet
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1
chmod 755 "$work"
export HOME="$work" XDG_CONFIG_HOME="$work/config"
cp "$src/importers/mdf/tests/data/engine.dat" engine.dat
chmod 644 engine.dat

# writer NAME TARGET: a script that writes TARGET with one writer and
# prints what it answers (refused: -1 for nc_create, else 0).
writer() {
  case $1 in
    nc) printf 'loadlib("lm_ncdf");\nid = nc_create("%s", 0);\nprint id\nnc_dimdef(id, "x", 3);\nnc_close(id);\n' "$2" ;;
    ini) printf 'loadlib("lm_lib");\nprint WriteProfileString("S", "K", "v", "%s")\n' "$2" ;;
    obj) printf 'm = obj_create(); m.a = 2;\nprint obj_save(m, "%s")\n' "$2" ;;
    excel) printf 'loadlib("lm_biff");\nprint ExcelWrite("%s", [1, 2; 3, 4])\n' "$2" ;;
    mdf) printf 'loadlib("lm_mdf");\nprint MDF_to_netCDF("engine.dat", "%s", 0)\n' "$2" ;;
  esac
}
refused_answer() { [ "$1" = nc ] && echo -1.0000 || echo 0.0000; }
writers="nc ini obj excel mdf"

# run [USER] NAME TARGET: the writer through quillet, bounded in time (a
# writer that opened a FIFO would wait for a reader for ever).
run() {
  user=
  if [ "$1" = as_user ]; then
    user=as_user
    shift
  fi
  writer "$1" "$2" > w.vn
  $user timeout 60 "$quillet" w.vn > out.txt 2> err.txt
}

# A FIFO and, for root, a character device: each stays what it was, for
# every writer, and the refusal names what it is.
mkfifo fifo.t
kinds=fifo
if [ "$(id -u)" = 0 ] && mknod null.t c 1 3 2>/dev/null; then
  kinds="fifo null"
else
  echo "note: the character device cases need root"
fi
for kind in $kinds; do
  for w in $writers; do
    case $kind in
      fifo) target=fifo.t; what="a FIFO"; test_kind=-p ;;
      null) target=null.t; what="a character device"; test_kind=-c ;;
    esac
    run $w "$PWD/$target"
    [ "$(tr -d ' \n' < out.txt)" = "$(refused_answer $w)" ] || fail "$w on $kind answered: $(cat out.txt) $(cat err.txt)"
    [ $test_kind "$target" ] || fail "$w replaced the $kind: $(ls -l "$target")"
    grep -q "$target cannot be written: it is $what, not a regular file" err.txt ||
      fail "$w on $kind said: $(cat err.txt)"
  done
done
[ "$(stat -c %t,%T null.t 2>/dev/null || echo 1,3)" = "1,3" ] || fail "the device changed"

# An ordinary user: root passes the file's permissions as it does for open.
. "$src/tests/as_user.sh"
if [ "$(id -u)" = 0 ]; then
  if ! as_user_ready "$quillet"; then
    echo "note: the permission cases not tried"
    exit 0
  fi
  chown "$as_user_id:$as_user_id" "$work" engine.dat
  mkdir config && chown "$as_user_id:$as_user_id" config
  run_as=as_user
else
  run_as=
fi

# A file its user may not write (mode 0444, the user's own): refused, left
# as it was, said as documents say it.
for w in $writers; do
  target=ro-$w.t
  echo old > "$target"
  chmod 444 "$target"
  [ "$(id -u)" = 0 ] && chown "$as_user_id:$as_user_id" "$target"
  run $run_as $w "$PWD/$target"
  [ "$(tr -d ' \n' < out.txt)" = "$(refused_answer $w)" ] || fail "$w on a read-only file answered: $(cat out.txt) $(cat err.txt)"
  [ "$(cat "$target")" = old ] || fail "$w replaced the read-only file"
  grep -q "$target cannot be written: it is read-only" err.txt || fail "$w on a read-only file said: $(cat err.txt)"
  [ "$(stat -c %a "$target")" = 444 ] || fail "$w changed the mode"
done
[ -z "$(ls -A | grep 'kvtmp~')" ] || fail "left over: $(ls -A | grep 'kvtmp~')"

# A read-only folder: its file may be written, the folder takes no new
# file beside it, and that is what is said.
mkdir rofolder
echo old > rofolder/f.t
[ "$(id -u)" = 0 ] && chown -R "$as_user_id:$as_user_id" rofolder
chmod 555 rofolder
run $run_as nc rofolder/f.t
[ "$(tr -d ' \n' < out.txt)" = -1.0000 ] || fail "nc in a read-only folder answered: $(cat out.txt)"
grep -q "^error: nc_create: rofolder/f.t: the folder rofolder cannot take a new file: " err.txt ||
  fail "nc in a read-only folder said: $(cat err.txt)"
[ "$(cat rofolder/f.t)" = old ] || fail "rofolder/f.t written in place"

# A sticky folder (mode 1777) with root's file that everyone may write: the
# rename could not take it, so nc_create refuses at once, naming the folder,
# instead of answering an id and failing at nc_close.
if [ "$(id -u)" = 0 ]; then
  mkdir sticky
  chmod 1777 sticky
  echo old > sticky/theirs.t
  chmod 666 sticky/theirs.t
  for w in $writers; do
    run as_user $w "$PWD/sticky/theirs.t"
    [ "$(tr -d ' \n' < out.txt)" = "$(refused_answer $w)" ] ||
      fail "$w in a sticky folder answered: $(cat out.txt) $(cat err.txt)"
    grep -q "sticky/theirs.t cannot be written: the folder .*/sticky is sticky and the file belongs to another user" err.txt ||
      fail "$w in a sticky folder said: $(cat err.txt)"
    [ "$(cat sticky/theirs.t)" = old ] || fail "$w replaced another user's file"
  done
  # The user's own file there is replaced.
  run as_user nc sticky/mine.t
  [ "$(ncdump -h sticky/mine.t 2>/dev/null | grep -c 'x = 3')" = 1 ] || fail "own file in a sticky folder: $(cat err.txt)"
else
  echo "note: the sticky folder case needs root (a file of another user)"
fi
exit 0
