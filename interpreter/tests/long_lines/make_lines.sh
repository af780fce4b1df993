#!/bin/sh
# Writes the long-line fixtures into DIR. For each length N of 511, 512, 513
# and 100000 characters, lines_N.vn holds lines exactly N characters long: a
# row times its transpose less its length (0), a string assigned and then
# compared with itself (1), a number before a comment (7) and a sum continued
# with two dots onto the next line less its value (0); line 7 then calls an
# unknown function, whose error must name line 7. eval_N.vn evaluates the
# same seven lines as one text and prints what evalp reports.
#   make_lines.sh DIR
dir=${1:?usage: make_lines.sh DIR}
for n in 511 512 513 100000; do
  awk -v n="$n" -v out="$dir/lines_$n.vn" -v ev="$dir/eval_$n.vn" '
    function pad(s) { while (length(s) < n) s = " " s; return s }  # blanks in front
    BEGIN {
      # a row of k ones times its transpose, less k (wide numbers: fewer
      # elements keep the row quick to build under the sanitizers)
      one = "1.0000000000000"
      k = int((n - 7 - length(n)) / 34)
      r = one; for (i = 1; i < k; ++i) r = r ", " one
      line[1] = pad("[" r "] * [" r "]\x27 - " k)
      s = ""; while (length(s) < n - 7) s = s "abcdefghij"
      s = substr(s, 1, n - 7)
      line[2] = "x = \"" s "\";"
      line[3] = "7 //"; while (length(line[3]) < n) line[3] = line[3] "c"
      # 1 + 1 + ... + .. and then 2 - (m + 2)
      m = int((n - 2) / 4)
      e = "1"; for (i = 1; i < m; ++i) e = e " + 1"
      line[4] = pad(e " + ..")
      line[5] = "2 - " (m + 2)
      line[6] = "x == \"" s "\""
      line[7] = "unknown_function(1)"
      t = ""
      for (i = 1; i <= 7; ++i) {
        print line[i] > out
        l = line[i]; gsub(/"/, "\\\"", l); t = t l "\\n"
      }
      print "print evalp(\"" t "\")" > ev
    }'
done
