#!/bin/sh
# check-pipe-reads fails on a tree with raw reads of descriptors that can be
# pipes beyond what its list allows, naming them and the faults of the list
# (an entry without a reason, one that allows more than the file holds), and
# passes x_read_or_stop, members named read, declarations, comments and texts.
checker=$1 fixture=$2
out=$("$checker" "$fixture")
rc=$?
want='.ci/pipe-reads-allowed:6: an entry is PATH KIND COUNT REASON, with a reason
src/reads.cpp:16,24: 2 raw read(s) of descriptors that can be pipes, the list allows 1: read through x_read_or_stop, or list the reason none can meet a pipe
src/reads.cpp:30,31: 2 raw stream(s) of descriptors that can be pipes, the list allows 1: read through x_read_or_stop, or list the reason none can meet a pipe
src/reads.cpp:35: 1 raw ifstream(s) of descriptors that can be pipes, the list allows 0: read through x_read_or_stop, or list the reason none can meet a pipe
.ci/pipe-reads-allowed:5: src/reads.cpp holds 1 raw qfile(s), the list allows 2: lower it
check-pipe-reads: 5 read(s) of pipes outside x_read_or_stop or faults of the list'
if [ "$rc" != 1 ] || [ "$out" != "$want" ]; then
  echo "FAIL: status $rc (want 1), output:"
  echo "$out"
  echo "want:"
  echo "$want"
  exit 1
fi
echo "check-pipe-reads fails the fixture as it should"
