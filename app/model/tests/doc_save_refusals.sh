#!/bin/sh
# A document a script saves (ObjSet(d, 18, T)) where it cannot be written
# is refused with the system's reason, in one line with "error:", and
# nothing is left under the name: a folder, a folder that takes no new file
# (as an ordinary user), a read-only file system (where a private mount
# namespace is allowed), a file-size limit, and a file another document of
# the same program holds open (also as the name set 19 moves a document to).
#   doc_save_refusals.sh QUILLET
quillet=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 1
export HOME="$work" XDG_CONFIG_HOME="$work/config"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# save TARGET: a script that makes a document of one page and saves it
# under TARGET, printing what the save answers.
save_script() {
  printf 'd = ObjCreate("OBJ_DOCUMENT");\np = ObjCreate("OBJ_PAGE");\nObjSet(d, 1, p);\nprint ObjSet(d, 18, "%s");\n' \
    "$1" > "$2"
}

# expect_refusal WHAT WANTED_STDERR: the last run answered 0 and said
# exactly WANTED_STDERR (one line).
expect_refusal() {
  [ "$(tr -d ' ' < out.txt)" = 0.0000 ] || fail "$1: the save answered '$(cat out.txt)'"
  [ "$(cat err.txt)" = "$2" ] || fail "$1: stderr '$(cat err.txt)', want '$2'"
}

# A folder under the name.
mkdir folder.zdx
save_script folder.zdx s.vn
"$quillet" s.vn > out.txt 2> err.txt
expect_refusal "onto a folder" "error: folder.zdx cannot be written: it is a folder"
[ -d folder.zdx ] && [ -z "$(ls -A folder.zdx)" ] || fail "the folder was changed"

# A file-size limit (8 blocks: the document of 200 pages is larger): the
# reason once, no code besides.
printf 'd = ObjCreate("OBJ_DOCUMENT");\nk = 0;\nwhile (k < 200) { ObjSet(d, 1, ObjCreate("OBJ_PAGE")); k = k + 1; }\nprint ObjSet(d, 18, "big.zdx");\n' > s.vn
( ulimit -f 8; exec "$quillet" s.vn ) > out.txt 2> err.txt
expect_refusal "under a file-size limit" \
  "error: The document could not be saved: the file is larger than this system allows (big.zdx)."
[ ! -e big.zdx ] || fail "a failed save left big.zdx"

# A file another document of this program holds: this program's own lock.
save_script held.zdx s.vn
"$quillet" s.vn > /dev/null 2>&1 || fail "held.zdx was not made"
cat > held.vn <<'VN'
a = ObjCreate("OBJ_DOCUMENT", "held.zdx");
d = ObjCreate("OBJ_DOCUMENT");
p = ObjCreate("OBJ_PAGE");
ObjSet(d, 1, p);
print ObjSet(d, 18, "held.zdx");
VN
"$quillet" held.vn > out.txt 2> err.txt
expect_refusal "onto a document open in another window" \
  "error: held.zdx is open in another window of this program; close it there first, or save under another name."
# Moving a document's content into a temporary file to be saved under that
# name later (set 19) is refused the same way, at once.
cat > held19.vn <<'VN'
a = ObjCreate("OBJ_DOCUMENT", "held.zdx");
d = ObjCreate("OBJ_DOCUMENT");
p = ObjCreate("OBJ_PAGE");
ObjSet(d, 1, p);
print ObjSet(d, 19, "held.zdx");
VN
"$quillet" held19.vn > out.txt 2> err.txt
expect_refusal "set 19 onto a document open in another window" \
  "error: held.zdx is open in another window of this program; close it there first, or save under another name."

# A folder that takes no new file, as an ordinary user (root may write it).
. "$(dirname "$0")/../../../tests/as_user.sh"
if [ "$(id -u)" != 0 ]; then
  echo "note: the read-only folder case needs root"
elif ! as_user_ready "$quillet"; then
  echo "note: the read-only folder case not tried"
else
  mkdir closed
  chmod 555 closed
  save_script closed/new.zdx s.vn
  as_user "$quillet" s.vn > out.txt 2> err.txt
  expect_refusal "into a read-only folder" \
    "error: closed/new.zdx: the folder closed cannot take a new file: Permission denied"
  [ -z "$(ls -A closed)" ] || fail "files left in the read-only folder: $(ls -A closed)"
fi

# A read-only file system, a new name and a file there.
mkdir mnt
if unshare -m sh -c 'mount -t tmpfs none mnt' 2> /dev/null; then
  save_script mnt/new.zdx new.vn
  save_script mnt/old.zdx old.vn
  unshare -m sh -c "mount -t tmpfs none mnt && : > mnt/old.zdx && mount -o remount,ro mnt &&
    '$quillet' new.vn > new.out 2> new.err; '$quillet' old.vn > old.out 2> old.err; ls -A mnt > left.txt"
  cp new.out out.txt && cp new.err err.txt
  expect_refusal "a new file on a read-only file system" \
    "error: mnt/new.zdx: the folder mnt cannot take a new file: Read-only file system"
  cp old.out out.txt && cp old.err err.txt
  expect_refusal "a file on a read-only file system" "error: mnt/old.zdx cannot be written: Read-only file system"
  [ "$(cat left.txt)" = old.zdx ] || fail "the read-only file system holds '$(cat left.txt)'"
else
  echo "note: the read-only file system cases need a private mount namespace"
fi

[ "$failures" = 0 ] && echo ok
exit "$failures"
