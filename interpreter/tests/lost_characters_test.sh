#!/bin/sh
# Characters Windows-1252 lacks: where a text enters a script (a script
# file, -e, the prompt, the command line) the first one is said once, with
# its line in a file; it shows as '?', yet is no '?': a name that lost one
# never reaches the file system, where "x_Ω" and "x_中" would be one file.
QUILLET=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
said() { grep -c "cannot be held in a script's text" "$T/err"; }
cd "$T" || fail "cd"

# A UTF-8 script file: said once, with the line of the first such character.
printf 'a = "\302\260C";\nb = 1;\nt = "\316\251";\nu = "\344\270\255";\nprint t; print t == "?"; print a\n' > s.vn
"$QUILLET" s.vn > out 2> err || fail "s.vn ran: $(cat err)"
[ "$(said)" = 1 ] || fail "script file said $(said) times: $(cat err)"
grep -q "s.vn: line 3: 'Ω' cannot be held in a script's text; it is read as '?'" err || fail "script file: $(cat err)"
[ "$(cat out)" = "$(printf '?\n    0.0000 \n°C')" ] || fail "script file output: $(cat out)"
# A file of characters Windows-1252 holds says nothing.
printf 'print "\302\260C \303\244 \342\202\254"\n' > ok.vn
"$QUILLET" ok.vn > out 2> err
[ "$(said)" = 0 ] || fail "ok.vn: $(cat err)"

# The DOS end-of-file mark ends a file only as its last byte (the
# dos_end_mark script); elsewhere 0x1A is the file's own byte: a character
# of a string inside one, a syntax error of its line outside.
printf 'print "a\032b" == "a?b";\nx = 1;\032\nprint "after";\n' > mid.vn
"$QUILLET" mid.vn > out 2> err && fail "a mark inside the file ran on: $(cat out err)"
grep -q "after" out && fail "mid.vn ran on behind the mark: $(cat out)"
grep -q "mid.vn(2): syntax error" err || fail "mid.vn: no syntax error of line 2: $(cat err)"
# A last record padded with marks ends the same way.
printf 'print "one";\r\nprint "two";\r\n\032\032\032' > padded.vn
"$QUILLET" padded.vn > out 2> err || fail "padded.vn: $(cat err)"
[ "$(cat out)" = "$(printf 'one\ntwo')" ] || fail "padded.vn: $(cat out)"
printf 'print "a\032b" == "a?b";\n\032' > str.vn
"$QUILLET" str.vn > out 2> err || fail "str.vn: $(cat err)"
[ "$(cat out)" = "    0.0000 " ] || fail "str.vn: $(cat out)"

# -e, the prompt and the command line: each text once. The statements of
# -e are also part of the command line GetCommandLine answers, yet they are
# said once, as -e, whether the option's value is apart or joined.
"$QUILLET" -e 'print "Ω"; print "中"' > out 2> err
[ "$(said)" = 1 ] || fail "-e said $(said) times: $(cat err)"
grep -q "^.*-e: 'Ω' cannot be held" err || fail "-e: $(cat err)"
[ "$(cat out)" = "$(printf '?\n?')" ] || fail "-e output: $(cat out)"
"$QUILLET" '-eprint "Ω";' > out 2> err
[ "$(said)" = 1 ] || fail "-e joined said $(said) times: $(cat err)"
printf 'print "→"\n' | "$QUILLET" > out 2> err
grep -q "'→' cannot be held" err || fail "prompt: $(cat err)"
printf 'x = 1;\n' > "cl_Ω.vn"
"$QUILLET" "cl_Ω.vn" > out 2> err
grep -q "command line: 'Ω' cannot be held" err || fail "command line: $(cat err)"

# Names that lost a character open and write nothing, each said; a real '?'
# still names its file.
printf 'print 7;\n' > 'x_?.vn'
"$QUILLET" -e 'print load("x_?.vn"); print load("x_Ω.vn")' > out 2> err
[ "$(cat out)" = "$(printf '    7.0000 \n    1.0000 \n    0.0000 ')" ] || fail "load: $(cat out)"
grep -q "load: x_?.vn: the name holds a character a script cannot hold" err || fail "load message: $(cat err)"
"$QUILLET" -e 'm = obj_create(); m[1] = 1; print obj_save(m, "o_Ω.xml"); print obj_save(m, "o_中.xml")' > out 2> err
[ "$(cat out)" = "$(printf '    0.0000 \n    0.0000 ')" ] || fail "obj_save: $(cat out)"
[ -e 'o_?.xml' ] && fail "obj_save wrote o_?.xml"
[ "$(grep -c 'obj_save: o_?.xml: the name holds a character a script cannot hold' err)" = 2 ] || fail "obj_save: $(cat err)"
"$QUILLET" -e 'm = obj_create(); m[1] = 1; print obj_save(m, "o_?.xml")' > out 2> err
[ -e 'o_?.xml' ] || fail "a real '?' in a name"
exit 0
