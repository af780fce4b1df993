// The numerics layer: linear algebra over LAPACK/BLAS and FFTs over FFTW.
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS
X_API const char* kv_math_backend(void);
X_END_DECLS
