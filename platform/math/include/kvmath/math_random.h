// Uniform pseudo-random numbers: the combined multiplicative generator of
// L'Ecuyer and Cote (ACM TOMS 17(1), 1991) with 32 streams split 2^50 apart,
// as RANLIB uses it. One generator per process, stream 1 current.
#pragma once
#include <stdint.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Two seeds from a text phrase (null is taken as ""): FNV-1a (64 bits) of its
// bytes, reduced into [1, 2147483562] and [1, 2147483398]. The same phrase
// gives the same seeds everywhere.
X_API void math_seed(const char* phrase, int32_t* seed1, int32_t* seed2);
// Seeds stream 1 with the pair and every further stream 2^50 numbers on;
// each stream restarts at its seed. Seeds outside the ranges above are
// reduced into them.
X_API void math_seed2(const int32_t* seed1, const int32_t* seed2);
// The next number of the current stream, in (0, 1).
X_API double math_random(void);

X_END_DECLS
