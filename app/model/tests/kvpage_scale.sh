#!/bin/sh
# `kvpage scale` over the table of automatic scaling cases.
kvpage=$1
out=$(for a in "0 100" "0.3 9.7" "-3.2 47" "5 5" "0.1 0.3" "1e8 3e8" "0 1 4" "50 2000 log"; do
  echo "== $a"; "$kvpage" scale $a 2>&1 | tr '\n' ' '; echo; done
  "$kvpage" scale nan 1 >/dev/null 2>&1; echo "nan: $?")
expected='== 0 100
minimum 0 maximum 100 step 10 digits 0 intervals 10 
== 0.3 9.7
minimum 0 maximum 10 step 1 digits 0 intervals 10 
== -3.2 47
minimum -10 maximum 50 step 10 digits 0 intervals 6 
== 5 5
minimum 4.5 maximum 5.5 step 0.1 digits 1 intervals 10 
== 0.1 0.3
minimum 0.1 maximum 0.3 step 0.02 digits 2 intervals 10 
== 1e8 3e8
minimum 100000000 maximum 300000000 step 20000000 digits -2 intervals 10 
== 0 1 4
minimum 0 maximum 1 step 0.25 digits 2 intervals 4 
== 50 2000 log
minimum 10 maximum 10000 step 1 digits 0 intervals 3 
nan: 1'
[ "$out" = "$expected" ] || { echo "$out"; exit 1; }
