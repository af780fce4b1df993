// Identifies the numerics layer; the services live in files of their own.
#include "kvmath/kvmath.h"

const char* kv_math_backend(void) { return "LAPACK+OpenBLAS, FFTW3"; }
