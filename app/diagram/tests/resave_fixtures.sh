#!/bin/sh
# Every document the source tree holds (seeds, fixtures, examples, of this
# version and of earlier ones), opened, every page read and saved under a
# new name, and that file saved again, gives equal files stream by stream
# (resave_check.h; a document of an earlier version is compared from its
# first save on). The list is the tree's: every file whose first bytes say
# document or compound file is handed over, and resave_check passes over
# what is no document or does not open (seeds of the refusals); at least
# MIN (the documents the tree holds) must be checked.
resave_check=$1
src=$2
min=${3:-7}
T=$(mktemp -d) || exit 1
trap 'rm -rf "$T"' EXIT
mkdir -m 700 "$T/run" "$T/tmp"
export XDG_RUNTIME_DIR="$T/run" TMPDIR="$T/tmp"
# Files whose first bytes say document or compound file (a line start
# found by grep, then the file's own start); the rest (sources, pictures,
# texts) are not handed over at all. Build folders and version control stay
# out.
LC_ALL=C grep -rlaP --exclude-dir='build*' --exclude-dir=.git --exclude-dir=.library \
  '^(\xd0\xcf\x11\xe0|\x02\x78\x44\x5a)' "$src" | sort > "$T/files"
: > "$T/candidates"
while IFS= read -r f; do
  case $(head -c 4 "$f" | od -An -tx1 | tr -d ' \n') in
  d0cf11e0 | 0278445a) printf '%s\n' "$f" >> "$T/candidates" ;;
  esac
done < "$T/files"
tr '\n' '\0' < "$T/candidates" | xargs -0 "$resave_check" --only-documents > "$T/out" 2> "$T/err"
status=$?
grep ': passed over, ' "$T/out" > "$T/passed"
checked=$(($(wc -l < "$T/candidates") - $(wc -l < "$T/passed")))
if [ "$status" != 0 ]; then
  echo "FAIL: documents of the tree that read and save differently:"
  grep -v ': passed over, ' "$T/out"
  cat "$T/err"
  exit 1
fi
# The count guards the walk: a document of the tree that stops opening is
# passed over, and the count falls below what the tree holds.
[ "$checked" -ge "$min" ] || {
  echo "FAIL: $checked documents checked in $src, at least $min expected; passed over:"
  cat "$T/passed"
  exit 1
}
echo "$checked documents of the tree saved twice alike; passed over: $(grep -c 'no document$' "$T/passed") files" \
  "that are no document, $(grep -c 'refused at open$' "$T/passed") refused at open"
