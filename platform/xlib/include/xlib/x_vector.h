// Vectors and matrices indexed over a chosen range, as the numerical code
// of the interpolation and dataset libraries uses them: v[nl] .. v[nh] and
// m[i][j] for nrl <= i <= nrh, ncl <= j <= nch. Lower bounds are 0 or more;
// the pointer returned is the start of the allocation, so every index of
// the range is inside it (index 0 exists too and is spare when the range
// starts at 1). Out of memory, an empty range (upper < lower) or a negative
// lower bound gives null. The release functions accept null.
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS

X_API double* x_vector(long nl, long nh);
X_API void x_free_vector(double* v, long nl, long nh);
X_API int* ivector(long nl, long nh);
X_API void free_ivector(int* v, long nl, long nh);
X_API double** matrix(long nrl, long nrh, long ncl, long nch);
X_API void free_matrix(double** m, long nrl, long nrh, long ncl, long nch);
X_API int** imatrix(long nrl, long nrh, long ncl, long nch);
X_API void free_imatrix(int** m, long nrl, long nrh, long ncl, long nch);

X_END_DECLS
