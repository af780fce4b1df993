#!/bin/sh
# Every settable id of every kind of object a document holds survives a save
# and a reopening in another process: kv_roundtrip finds the ids in the code
# (the method tables, or the ids the name walk probes), sets each to a value
# other than the one it has in a document saved before, which must then say
# it is modified (get 10) and be written by the plain save (set 16), and
# writes down what every get answered and how the page looks. So do the
# other routes that change a document: each kind's object destroyed (a
# named map attached to it first), the layer holding it destroyed, the
# object renamed and moved among its neighbours; pictures are kept in the
# document (their own streams). Every call an id refuses leaves an
# unmodified document unmarked. A second run opens each file and
# compares, and checks that the saved file holds no stream that no object
# of it names, nor a data stream past its points, and that what was written
# is read back: the file opened, read and saved under a new name, and that
# one saved again, give the same streams (resave_check.h). A marks pass calls every
# set id and get id of each kind (those that save, print or read files
# aside) and renames the object, each on a saved document: the document
# must be marked exactly when what a save writes changed, an id whose
# table reason begins "stores nothing" must leave it unmarked, and what a
# get changed is read back as a set's is (KIND get ID). not_settings.txt lists the ids that are not settings (they
# act, name files, or hold what no file keeps) and the kinds that live
# outside documents, each with its reason; lost.txt the ids known to be lost
# still, each with where it is being mended. An id lost and not listed
# fails, and so does a listed one that is kept (its row goes).
KV=$1
HERE=$(cd "$(dirname "$0")" && pwd)
NAMES=$2  # the name walk's table: ids that take a file name act on files
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -m 700 "$T/run" "$T/tmp" "$T/w"
export XDG_RUNTIME_DIR="$T/run" TMPDIR="$T/tmp"
cd "$T/w" || exit 1

"$KV" write "$T/w" "$HERE/not_settings.txt" "$NAMES" > "$T/written" 2> "$T/write_err" ||
  fail "the writing run failed: $(tail -5 "$T/write_err")"
"$KV" read "$T/w" "$HERE/not_settings.txt" "$NAMES" > "$T/read" 2> "$T/read_err" ||
  fail "the reading run failed: $(tail -5 "$T/read_err")"

# Every kind the registry has: in documents, or listed with its reason.
grep '^kind .* not in documents$' "$T/written" | cut -d' ' -f2 | sort > "$T/outside"
grep -v '^#' "$HERE/not_settings.txt" | grep ' kind 0|' | cut -d' ' -f1 | sort > "$T/outside_listed"
[ "$(cat "$T/outside")" = "$(cat "$T/outside_listed")" ] ||
  fail "kinds outside documents differ from the table: $(diff "$T/outside_listed" "$T/outside" | grep '^[<>]' | tr '\n' ' ')"
grep -c '^kind ' "$T/written" > /dev/null || fail "no kinds walked"
for k in $(grep '^kind ' "$T/written" | grep -v 'not in documents$' | cut -d' ' -f2); do
  grep -q "^$k set [0-9]* = " "$T/written" ||
    fail "no id of $k was set: $(grep "^$k " "$T/written" | head -3 | tr '\n' ';')"
done
# Every document written was read. A set after which the document could not
# be saved or drawn, or which the saving changed, counts as lost.
written=$(ls "$T/w" | grep -c '\.kvd$')
read=$(grep -c ' kept$\| lost: ' "$T/read")
[ "$written" -gt 0 ] || fail "no document written"
[ "$written" = "$read" ] || fail "$written documents written, $read read"

cat "$T/written" "$T/read" | grep ' lost: ' > "$T/lost_why"
sed 's/ lost: .*//' "$T/lost_why" | sort -u > "$T/lost"
grep -v '^#' "$HERE/lost.txt" | grep . | cut -d'|' -f1 | sort > "$T/lost_listed"
comm -23 "$T/lost" "$T/lost_listed" > "$T/new"
comm -13 "$T/lost" "$T/lost_listed" > "$T/gone"
status=0
if [ -s "$T/new" ]; then
  echo "FAIL: ids whose values a saved document does not keep:"
  while read -r id; do grep -F "$id lost: " "$T/lost_why"; done < "$T/new"
  status=1
fi
if [ -s "$T/gone" ]; then
  echo "FAIL: ids listed as lost that are kept now (remove their rows from lost.txt): $(tr '\n' ';' < "$T/gone")"
  status=1
fi
[ "$status" = 0 ] && echo "$written ids set, saved and read back: $(wc -l < "$T/lost") known lost"
exit $status
