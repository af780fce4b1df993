#!/bin/sh
# Runs a test with OpenBLAS held to one CPU kernel (OPENBLAS_CORETYPE), so the
# expected outputs are checked against more than the kernel this machine
# would pick. Exits 77 (CTest's "skipped") when the processor lacks the
# instructions that kernel needs.
kernel=$1
shift
case $kernel in
  SkylakeX | Cooperlake | SapphireRapids) need=avx512f ;;
  Haswell | Zen) need=avx2 ;;
  Sandybridge) need=avx ;;
  *) need= ;;
esac
if [ -n "$need" ] && ! grep -qw "$need" /proc/cpuinfo 2>/dev/null; then
  echo "this processor has no $need: the $kernel kernel is not tried"
  exit 77
fi
OPENBLAS_CORETYPE=$kernel
export OPENBLAS_CORETYPE
exec "$@"
