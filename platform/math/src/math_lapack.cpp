// The LAPACK/BLAS operations under the numerics layer's own names, the
// status texts, and LAPACK's argument-error hook.
#include "kvmath/math_lapack.h"

#include "la_internal.h"

using kvm::as_c;

// Every text is a string literal, so the caller may keep the pointer and must not free it. The
// switch has no default, which lets a compiler warn when a new status lacks a text; a value
// outside the enumeration falls through to the last return.
const char* kvm_status_text(kvm_status status) {
  switch (status) {
    case KVM_OK: return "no error";
    case KVM_ERR_SIZE: return "matrix too large";
    case KVM_ERR_SINGULAR: return "matrix singular";
    case KVM_ERR_NOT_CONVERGED: return "decomposition did not converge";
    case KVM_ERR_NO_MEMORY: return "not enough memory";
    case KVM_ERR_ARGUMENT: return "invalid argument";
    case KVM_ERR_NOT_FINITE: return "matrix contains Inf or NaN";
    case KVM_ERR_INTERRUPTED: return "interrupted";
    case KVM_ERR_INTERNAL: return "internal LAPACK error";
  }
  return "unknown error";
}

// LAPACK reports a wrong argument through XERBLA, which in the reference
// build stops the whole program. The numerics layer never passes one on
// purpose; should it happen, the routine's status (below 0) is the report,
// and the process lives on. Defined here, it takes the place of the
// library's own for every routine that calls it.
extern "C" X_API void xerbla_(const char*, const int32_t*, size_t) {}

// Computes C = alpha op(A) op(B) + beta C on column-major storage, with op(A) m by k and op(B) k
// by n. C must not overlap A or B.
void math_gemm(const char* transa, const char* transb, const int32_t* m, const int32_t* n,
               const int32_t* k, const double* alpha, const double* a, const int32_t* lda,
               const double* b, const int32_t* ldb, const double* beta, double* c,
               const int32_t* ldc) {
  // The sizes become double before they are multiplied: 2000 cubed is 8e9, too large for 32 bits.
  // The object is a named local so that it lives until the product is done; a temporary would end
  // with its own statement.
  kvm::BlasThreads threads(2.0 * double(*m) * double(*n) * double(*k),
                          kvm::product_work(size_t(*m), size_t(*k), size_t(*n)));
  // The two trailing ones are the hidden lengths of the Fortran character arguments transa and
  // transb.
  KV_BLAS(dgemm)(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, 1, 1);
}

// Complex data arrives as doubles in (re, im) pairs, alpha and beta included, and as_c gives the
// complex view. Dimensions and leading dimensions count complex elements, not doubles.
void math_zgemm(const char* transa, const char* transb, const int32_t* m, const int32_t* n,
                const int32_t* k, const double* alpha, const double* a, const int32_t* lda,
                const double* b, const int32_t* ldb, const double* beta, double* c,
                const int32_t* ldc) {
  // A complex multiply-add takes 8 real operations (4 products, 4 sums) against 2 for a real one,
  // hence 8 where math_gemm has 2.
  kvm::BlasThreads threads(8.0 * double(*m) * double(*n) * double(*k),
                          kvm::product_work(size_t(*m), size_t(*k), size_t(*n)));
  KV_BLAS(zgemm)(transa, transb, m, n, k, as_c(alpha), as_c(a), lda, as_c(b), ldb, as_c(beta), as_c(c),
         ldc, 1, 1);
}

// Overwrites a with L and U, the unit diagonal of L not being stored. The row swaps in ipiv count
// from 1 and belong to these factors: solving, inverting or estimating the condition needs the
// factored a. A positive info marks an exactly zero pivot.
void math_lu(const int32_t* m, const int32_t* n, double* a, const int32_t* lda, int32_t* ipiv,
             int32_t* info) {
  kvm::BlasThreads threads(kvm::cubic(size_t(*m), size_t(*n)), kvm::BlasWork::factor);
  LAPACK_dgetrf(m, n, a, lda, ipiv, info);
}

void math_zlu(const int32_t* m, const int32_t* n, double* a, const int32_t* lda, int32_t* ipiv,
              int32_t* info) {
  // Four times the real estimate, the same ratio as between the two products above.
  kvm::BlasThreads threads(4.0 * kvm::cubic(size_t(*m), size_t(*n)), kvm::BlasWork::factor);
  LAPACK_zgetrf(m, n, as_c(a), lda, ipiv, info);
}

// Expects a and ipiv as math_lu left them and replaces b by the solution. With trans 'T' the same
// factors solve the transposed system, so no second factorization is needed.
void math_lu_solve(const char* trans, const int32_t* n, const int32_t* nrhs, const double* a,
                   const int32_t* lda, const int32_t* ipiv, double* b, const int32_t* ldb,
                   int32_t* info) {
  // Each right-hand side takes two triangular solves of about n*n/2 multiply-adds: n = 1000 with
  // nrhs = 10 counts as 1e7.
  kvm::BlasThreads threads(double(*n) * double(*n) * double(*nrhs),
                          kvm::product_work(size_t(*n), size_t(*n), size_t(*nrhs)));
  LAPACK_dgetrs(trans, n, nrhs, a, lda, ipiv, b, ldb, info);
}

void math_zlu_solve(const char* trans, const int32_t* n, const int32_t* nrhs, const double* a,
                    const int32_t* lda, const int32_t* ipiv, double* b, const int32_t* ldb,
                    int32_t* info) {
  kvm::BlasThreads threads(4.0 * double(*n) * double(*n) * double(*nrhs),
                          kvm::product_work(size_t(*n), size_t(*n), size_t(*nrhs)));
  LAPACK_zgetrs(trans, n, nrhs, as_c(a), lda, ipiv, as_c(b), ldb, info);
}

// Turns the factors from math_lu into the inverse in place, so they are gone afterwards. With
// lwork = -1 only the best workspace size is computed and put in work[0].
void math_lu_inverse(const int32_t* n, double* a, const int32_t* lda, const int32_t* ipiv,
                     double* work, const int32_t* lwork, int32_t* info) {
  kvm::BlasThreads threads(kvm::cubic(size_t(*n), size_t(*n)), kvm::BlasWork::factor);
  LAPACK_dgetri(n, a, lda, ipiv, work, lwork, info);
}

void math_zlu_inverse(const int32_t* n, double* a, const int32_t* lda, const int32_t* ipiv,
                      double* work, const int32_t* lwork, int32_t* info) {
  kvm::BlasThreads threads(4.0 * kvm::cubic(size_t(*n), size_t(*n)), kvm::BlasWork::factor);
  LAPACK_zgetri(n, as_c(a), lda, ipiv, as_c(work), lwork, info);
}

// Finds the minimum-norm solution through the singular values, so a may be rank deficient; a is
// destroyed. The solution of n rows replaces the m rows of b, so ldb must be at least max(m, n).
// Singular values up to rcond * s[0] count as zero, and a negative rcond means machine precision.
void math_lstsq(const int32_t* m, const int32_t* n, const int32_t* nrhs, double* a,
                const int32_t* lda, double* b, const int32_t* ldb, double* s, const double* rcond,
                int32_t* rank, double* work, const int32_t* lwork, int32_t* info) {
  kvm::BlasThreads threads(4.0 * kvm::cubic(size_t(*m), size_t(*n)), kvm::BlasWork::factor);
  LAPACK_dgelss(m, n, nrhs, a, lda, b, ldb, s, rcond, rank, work, lwork, info);
}

// The singular values s and the extra workspace rwork are real even here, so they are passed on
// without as_c.
void math_zlstsq(const int32_t* m, const int32_t* n, const int32_t* nrhs, double* a,
                 const int32_t* lda, double* b, const int32_t* ldb, double* s,
                 const double* rcond, int32_t* rank, double* work, const int32_t* lwork,
                 double* rwork, int32_t* info) {
  kvm::BlasThreads threads(16.0 * kvm::cubic(size_t(*m), size_t(*n)), kvm::BlasWork::factor);
  LAPACK_zgelss(m, n, nrhs, as_c(a), lda, as_c(b), ldb, s, rcond, rank, as_c(work), lwork, rwork,
                info);
}

// Overwrites a. A conjugate pair takes two neighbouring entries of wr and wi, positive imaginary
// part first, and its eigenvectors share two real columns: the real part, then the imaginary part.
void math_eig(const char* jobvl, const char* jobvr, const int32_t* n, double* a,
              const int32_t* lda, double* wr, double* wi, double* vl, const int32_t* ldvl,
              double* vr, const int32_t* ldvr, double* work, const int32_t* lwork,
              int32_t* info) {
  kvm::BlasThreads threads(10.0 * kvm::cubic(size_t(*n), size_t(*n)));
  LAPACK_dgeev(jobvl, jobvr, n, a, lda, wr, wi, vl, ldvl, vr, ldvr, work, lwork, info);
}

// The eigenvalues come back in one complex array w instead of wr and wi, and each eigenvector has
// a complex column of its own, so nothing needs unpacking.
void math_zeig(const char* jobvl, const char* jobvr, const int32_t* n, double* a,
               const int32_t* lda, double* w, double* vl, const int32_t* ldvl, double* vr,
               const int32_t* ldvr, double* work, const int32_t* lwork, double* rwork,
               int32_t* info) {
  kvm::BlasThreads threads(40.0 * kvm::cubic(size_t(*n), size_t(*n)));
  LAPACK_zgeev(jobvl, jobvr, n, as_c(a), lda, as_c(w), as_c(vl), ldvl, as_c(vr), ldvr,
               as_c(work), lwork, rwork, info);
}

// LAPACK uses work only for the infinity norm, where it needs m elements; other norms may pass
// null.
double math_norm(const char* norm, const int32_t* m, const int32_t* n, const double* a,
                 const int32_t* lda, double* work) {
  return LAPACK_dlange(norm, m, n, a, lda, work);
}

double math_znorm(const char* norm, const int32_t* m, const int32_t* n, const double* a,
                  const int32_t* lda, double* work) {
  return LAPACK_zlange(norm, m, n, as_c(a), lda, work);
}

// Takes the LU factors in a, but anorm must be the norm of the matrix before factoring, in the
// same norm as the argument norm. It therefore has to be computed before math_lu overwrites the
// matrix. The result is a reciprocal: near 0 means nearly singular.
void math_cond(const char* norm, const int32_t* n, const double* a, const int32_t* lda,
               const double* anorm, double* rcond, double* work, int32_t* iwork, int32_t* info) {
  LAPACK_dgecon(norm, n, a, lda, anorm, rcond, work, iwork, info);
}

// The second workspace is real here, not integer: work needs 2n complex elements and rwork 2n
// doubles.
void math_zcond(const char* norm, const int32_t* n, const double* a, const int32_t* lda,
                const double* anorm, double* rcond, double* work, double* rwork, int32_t* info) {
  LAPACK_zgecon(norm, n, as_c(a), lda, anorm, rcond, as_c(work), rwork, info);
}

// Destroys a and gives the singular values in descending order. The right vectors come back
// transposed, as the rows of vt.
void math_svd(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, double* a,
              const int32_t* lda, double* s, double* u, const int32_t* ldu, double* vt,
              const int32_t* ldvt, double* work, const int32_t* lwork, int32_t* info) {
  kvm::BlasThreads threads(4.0 * kvm::cubic(size_t(*m), size_t(*n)));
  LAPACK_dgesvd(jobu, jobvt, m, n, a, lda, s, u, ldu, vt, ldvt, work, lwork, info);
}

// Here vt holds the conjugate transpose of V, so a caller who wants V must conjugate as well as
// transpose. rwork needs 5 * min(m, n) doubles.
void math_zsvd(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n,
               double* a, const int32_t* lda, double* s, double* u, const int32_t* ldu,
               double* vt, const int32_t* ldvt, double* work, const int32_t* lwork,
               double* rwork, int32_t* info) {
  kvm::BlasThreads threads(16.0 * kvm::cubic(size_t(*m), size_t(*n)));
  LAPACK_zgesvd(jobu, jobvt, m, n, as_c(a), lda, s, as_c(u), ldu, as_c(vt), ldvt, as_c(work),
                lwork, rwork, info);
}
