// Fast Fourier transforms over FFTW.
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Real transform of n values (n even, >= 2) in place, in the packed layout
// of the classic `realft` routine, 0-based:
//   data[0]          the zero-frequency term,
//   data[1]          the term at frequency n/2,
//   data[2k], data[2k+1]  real and imaginary part of frequency k (1 <= k < n/2).
// isign = 1: forward, H(k) = sum_j data[j] exp(+2 pi i j k / n).
// isign = -1: the inverse of the above times n/2, from the same layout.
// Returns 0 on success, -1 for bad arguments, -3 when memory runs out.
X_API int kv_fft_real_packed(double* data, int n, int isign);

// Complex transform of n values (re, im interleaved in data[0 .. 2n-1]) in
// place: isign = 1 forward with exp(-2 pi i j k / n), isign = -1 backward
// with exp(+2 pi i j k / n); both unscaled. Returns 0, -1 or -3 as above.
X_API int kv_fft_complex(double* data, int n, int isign);

X_END_DECLS
