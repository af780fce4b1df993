// LU factorisation with partial pivoting, its reciprocal condition estimate
// and the solve, in single precision, as LINPACK's SGEFA, SGECO and SGESL
// compute them (with the plain level-1 BLAS loops they are written with).
// The condition estimate decides which thin-plate-spline cells count as
// singular, so it must be this estimator and not LAPACK's.
#pragma once
#include "lm_inter/inter_export.h"

// a: column-major n by n with leading dimension lda, overwritten by L and U;
// ipvt: n pivot rows (1-based). Returns the estimate rcond (0 when singular).
INTER_API float lp_sgeco(float* a, int lda, int n, int* ipvt, float* work);
// Factorises only; returns 0, or k when U(k, k) is exactly zero.
int lp_sgefa(float* a, int lda, int n, int* ipvt);
// Solves A x = b with the factors of lp_sgefa/lp_sgeco; b is overwritten by x.
INTER_API void lp_sgesl(const float* a, int lda, int n, const int* ipvt, float* b);
// Chooses the widest vector unit the processor has (true, the default) or
// the plain loops (false); returns the previous choice. The results are the
// same bits either way.
INTER_API bool lp_use_vector_kernels(bool on);
