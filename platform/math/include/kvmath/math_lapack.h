// The LAPACK and BLAS operations of the numerics layer under their own names,
// with the standard routines' interfaces: every argument by address, 32-bit
// integers, column-major matrices with a leading dimension, option texts of
// which only the first letter counts, failures in the status argument (0
// success, below 0 a wrong argument, above 0 as the routine documents).
// Complex arrays are interleaved (real, imaginary) pairs of doubles.
//
// These forward unchanged and check nothing that LAPACK does not check:
// the caller sizes the arrays and work spaces. kvmath/linalg.h offers the
// same operations with sizes, work spaces and size limits handled, and
// should be preferred: the OpenBLAS of Debian 12 reads up to about one column
// past the end of the matrices of math_zsvd and math_zlstsq (A, and U and
// VT), which faults when an array ends at a page boundary; kvm_zsvd and
// kvm_zlstsq allocate room for that, callers of these must do the same.
#pragma once
#include <stdint.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// C = alpha op(A) op(B) + beta C (DGEMM, ZGEMM; complex alpha and beta are pairs).
X_API void math_gemm(const char* transa, const char* transb, const int32_t* m, const int32_t* n,
                     const int32_t* k, const double* alpha, const double* a, const int32_t* lda,
                     const double* b, const int32_t* ldb, const double* beta, double* c,
                     const int32_t* ldc);
X_API void math_zgemm(const char* transa, const char* transb, const int32_t* m, const int32_t* n,
                      const int32_t* k, const double* alpha, const double* a, const int32_t* lda,
                      const double* b, const int32_t* ldb, const double* beta, double* c,
                      const int32_t* ldc);

// LU factorisation in place (DGETRF, ZGETRF); status above 0 for a zero pivot.
X_API void math_lu(const int32_t* m, const int32_t* n, double* a, const int32_t* lda,
                   int32_t* ipiv, int32_t* info);
X_API void math_zlu(const int32_t* m, const int32_t* n, double* a, const int32_t* lda,
                    int32_t* ipiv, int32_t* info);

// Solution from the LU factors (DGETRS, ZGETRS); B is replaced by X.
X_API void math_lu_solve(const char* trans, const int32_t* n, const int32_t* nrhs,
                         const double* a, const int32_t* lda, const int32_t* ipiv, double* b,
                         const int32_t* ldb, int32_t* info);
X_API void math_zlu_solve(const char* trans, const int32_t* n, const int32_t* nrhs,
                          const double* a, const int32_t* lda, const int32_t* ipiv, double* b,
                          const int32_t* ldb, int32_t* info);

// Inverse from the LU factors (DGETRI, ZGETRI); status above 0 when singular.
X_API void math_lu_inverse(const int32_t* n, double* a, const int32_t* lda, const int32_t* ipiv,
                           double* work, const int32_t* lwork, int32_t* info);
X_API void math_zlu_inverse(const int32_t* n, double* a, const int32_t* lda, const int32_t* ipiv,
                            double* work, const int32_t* lwork, int32_t* info);

// Minimum-norm least squares by SVD (DGELSS, ZGELSS).
X_API void math_lstsq(const int32_t* m, const int32_t* n, const int32_t* nrhs, double* a,
                      const int32_t* lda, double* b, const int32_t* ldb, double* s,
                      const double* rcond, int32_t* rank, double* work, const int32_t* lwork,
                      int32_t* info);
X_API void math_zlstsq(const int32_t* m, const int32_t* n, const int32_t* nrhs, double* a,
                       const int32_t* lda, double* b, const int32_t* ldb, double* s,
                       const double* rcond, int32_t* rank, double* work, const int32_t* lwork,
                       double* rwork, int32_t* info);

// Eigenvalues and eigenvectors of a general matrix (DGEEV, ZGEEV).
X_API void math_eig(const char* jobvl, const char* jobvr, const int32_t* n, double* a,
                    const int32_t* lda, double* wr, double* wi, double* vl, const int32_t* ldvl,
                    double* vr, const int32_t* ldvr, double* work, const int32_t* lwork,
                    int32_t* info);
X_API void math_zeig(const char* jobvl, const char* jobvr, const int32_t* n, double* a,
                     const int32_t* lda, double* w, double* vl, const int32_t* ldvl, double* vr,
                     const int32_t* ldvr, double* work, const int32_t* lwork, double* rwork,
                     int32_t* info);

// Norm "1", "I", "F" or "M" of a general matrix as the result (DLANGE, ZLANGE);
// work holds m doubles for "I".
X_API double math_norm(const char* norm, const int32_t* m, const int32_t* n, const double* a,
                       const int32_t* lda, double* work);
X_API double math_znorm(const char* norm, const int32_t* m, const int32_t* n, const double* a,
                        const int32_t* lda, double* work);

// Reciprocal condition estimate from the LU factors (DGECON, ZGECON).
X_API void math_cond(const char* norm, const int32_t* n, const double* a, const int32_t* lda,
                     const double* anorm, double* rcond, double* work, int32_t* iwork,
                     int32_t* info);
X_API void math_zcond(const char* norm, const int32_t* n, const double* a, const int32_t* lda,
                      const double* anorm, double* rcond, double* work, double* rwork,
                      int32_t* info);

// Singular value decomposition (DGESVD, ZGESVD).
X_API void math_svd(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n,
                    double* a, const int32_t* lda, double* s, double* u, const int32_t* ldu,
                    double* vt, const int32_t* ldvt, double* work, const int32_t* lwork,
                    int32_t* info);
X_API void math_zsvd(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n,
                     double* a, const int32_t* lda, double* s, double* u, const int32_t* ldu,
                     double* vt, const int32_t* ldvt, double* work, const int32_t* lwork,
                     double* rwork, int32_t* info);

X_END_DECLS
