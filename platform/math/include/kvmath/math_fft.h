// Complex FFTs of the numerics library in the shape the script library
// calls them: a plan for a size, then forward and backward transforms in
// place. Signs and scaling as FFTPACK's: forward with exp(-2 pi i jk/n),
// backward with exp(+2 pi i jk/n), both unnormalised. Any n, primes
// included, costs O(n log n).
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef struct math_fft_plan math_fft_plan;

// A plan for `count` transforms of n points each, stored one after another
// (column by column) as interleaved real and imaginary parts. Plans are kept
// per size, count and direction for the life of the process and never freed
// by the caller. Null when n < 1, count < 1, n * count is too large, or FFTW
// cannot plan (memory).
X_API math_fft_plan* math_fft_init(int n, int count);
// Transform data (2 * n * count doubles) in place; 0 on success, -1 for a
// null plan or data, -3 when memory runs out.
X_API int math_fft_forward(math_fft_plan* plan, double* data);
X_API int math_fft_backward(math_fft_plan* plan, double* data);
// The forward transform of real data (n * count doubles, column after
// column, left unchanged) into out (2 * n * count doubles, as above): the
// same result as math_fft_forward of the data with zero imaginary parts, in
// about half the time. 0, -1 or -3 as above.
X_API int math_fft_forward_real(math_fft_plan* plan, const double* in, double* out);

X_END_DECLS
