#!/bin/sh
# The databases the scripts read, made with kvtestbed in the scratch folder:
# db/testbed7.sqlite with projects Engines and Brakes, the user tester
# (password s3cret, in Engines) and 17 test series, the 17th (3:17:0)
# "Bench" holding the record the scripts load (7:17:0).
set -e
tb=${KVTESTBED:?}
mkdir -p db
"$tb" init db 7 >/dev/null
"$tb" project db 7 Engines >/dev/null
"$tb" project db 7 Brakes >/dev/null
echo s3cret | "$tb" user db 7 tester --project Engines >/dev/null
echo other | "$tb" user db 7 other --project Brakes >/dev/null
printf 'x\n1\n' > tiny.csv
i=1
while [ $i -le 16 ]; do
  "$tb" import db 7 "S$i/T/M" tiny.csv --project Engines >/dev/null
  i=$((i + 1))
done
long300=$(printf '%0300d' 0 | tr 0 d)
long5000=$(printf '%05000d' 0 | tr 0 e)
{
  echo 't[s],note,step:int8,w[N]:int16,n:int32,f[V]:float,raw:blob,flag:bool,big:int64,ts:time'
  echo "2.5,abc,-3,300,70000,1.5,xx,1,123456789012,1700000000.5"
  echo "3.5,$long300,4,-2,5,0.25,yy,0,7,1700000001"
  echo "4.5,$long5000,127,32767,-2147483648,-1e30,zz,1,-1,0"
} > bench.csv
"$tb" import db 7 Bench/Run1/M1 bench.csv --project Engines --description "$long300" --type steady --version 4 >/dev/null
# A series of the other project: not visible to tester.
"$tb" import db 7 Hidden/T/M tiny.csv --project Brakes >/dev/null
