// Products, LU, linear systems, least squares, inverses, norms and condition
// estimates for real and complex column-major matrices.
#include "la_internal.h"

#include <algorithm>

namespace kvm {
namespace {

// gelss overloads: the complex routine wants a real work array as well.
void gelss(int32_t m, int32_t n, int32_t nrhs, double* a, int32_t lda, double* b, int32_t ldb,
           double* s, double rc, int32_t* rank, double* w, int32_t lw, double*, int32_t* info) {
  // LAPACK takes its scalars by address. Having them by value here lets lstsq pass literals such
  // as -1; the unnamed argument only keeps the signature equal to the complex one.
  LAPACK_dgelss(&m, &n, &nrhs, a, &lda, b, &ldb, s, &rc, rank, w, &lw, info);
}
void gelss(int32_t m, int32_t n, int32_t nrhs, cplx* a, int32_t lda, cplx* b, int32_t ldb,
           double* s, double rc, int32_t* rank, cplx* w, int32_t lw, double* rw, int32_t* info) {
  LAPACK_zgelss(&m, &n, &nrhs, a, &lda, b, &ldb, s, &rc, rank, w, &lw, rw, info);
}

// gecon overloads; work arrays sized for either inside.
kvm_status gecon(char t, int32_t n, const double* a, int32_t lda, double anorm, double* rc) {
  // The sizes are fixed by LAPACK: dgecon uses 4n doubles and n integers, while zgecon below uses
  // 2n complex and 2n real elements.
  Buf<double> w;
  Buf<int32_t> iw;
  if (!w.alloc(4 * size_t(n)) || !iw.alloc(size_t(n))) return KVM_ERR_NO_MEMORY;
  int32_t info = 0;
  LAPACK_dgecon(&t, &n, a, &lda, &anorm, rc, w.get(), iw.get(), &info);
  return info ? KVM_ERR_INTERNAL : KVM_OK;
}
kvm_status gecon(char t, int32_t n, const cplx* a, int32_t lda, double anorm, double* rc) {
  Buf<cplx> w;
  Buf<double> rw;
  if (!w.alloc(2 * size_t(n)) || !rw.alloc(2 * size_t(n))) return KVM_ERR_NO_MEMORY;
  int32_t info = 0;
  LAPACK_zgecon(&t, &n, a, &lda, &anorm, rc, w.get(), rw.get(), &info);
  return info ? KVM_ERR_INTERNAL : KVM_OK;
}

// Reciprocal condition of the leading k x k square of LU factors (leading
// dimension lda) against anorm. A non-finite norm gives NaN (NaN inside) or
// 0 (an infinite element) without asking LAPACK.
template <class T>
kvm_status rcond_of_factors(char t, int32_t k, const T* lu, int32_t lda, double anorm,
                            double* rc) {
  if (std::isnan(anorm)) {
    *rc = std::numeric_limits<double>::quiet_NaN();
    return KVM_OK;
  }
  if (std::isinf(anorm)) {
    *rc = 0.0;
    return KVM_OK;
  }
  return gecon(t, k, lu, lda, anorm, rc);
}

// Folds the accepted spellings of a norm into one letter, 0 for an unknown one, which callers must
// test. All but '2' are letters that LAPACK's lange knows; norm() computes '2' from singular
// values and rcond() refuses it, as it does 'F' and 'M'.
char norm_letter(char type) {
  switch (type) {
    case '1': case 'o': case 'O': return '1';
    case 'i': case 'I': return 'I';
    case 'f': case 'F': case 'e': case 'E': return 'F';
    case 'm': case 'M': return 'M';
    case '2': return '2';
    default: return 0;
  }
}

// Factors A in place with row interchanges; piv needs min(m, n) entries. A singular result still
// leaves the finished factors in A: for rows (1,2) and (2,4) the pivot is 2, the multiplier 0.5,
// and the second pivot 2 - 0.5*4 = 0, so info is 2.
template <class T> kvm_status lu(T* A, size_t m, size_t n, int32_t* piv) {
  if (!dim_ok(m) || !dim_ok(n)) return KVM_ERR_SIZE;
  if (m == 0 || n == 0) return KVM_OK;
  if (!A || !piv) return KVM_ERR_ARGUMENT;
  int32_t info = 0;
  lp::getrf(int32_t(m), int32_t(n), A, ld(m), piv, &info);
  if (info < 0) return KVM_ERR_INTERNAL;
  return info > 0 ? KVM_ERR_SINGULAR : KVM_OK;
}

// Minimum-norm least squares through the SVD, one solution per column of B. A and B are copied
// because gelss overwrites both. sv (min(m, n) values) and rank may be null. X, sv and rank are
// written only after the last error check, so a failure leaves them as they were.
template <class T>
kvm_status lstsq(const T* A, size_t m, size_t n, const T* B, size_t nrhs, T* X, double* sv,
                 int32_t* rank) {
  size_t mn, mb, nx, rows = std::max(m, n), k = std::min(m, n), nb;
  if (!dim_ok(m) || !dim_ok(n) || !dim_ok(nrhs) || !count_ok<T>(m, n, &mn) ||
      !count_ok<T>(m, nrhs, &mb) || !count_ok<T>(n, nrhs, &nx) || !count_ok<T>(rows, nrhs, &nb))
    return KVM_ERR_SIZE;
  if ((mn && !A) || (mb && !B) || (nx && !X)) return KVM_ERR_ARGUMENT;
  // B is not read here and sv is not written. With m = 0, n = 3 and nrhs = 2, X gets six zeros.
  if (k == 0) {  // nothing to fit: the minimum-norm solution is zero
    for (size_t i = 0; i < nx; ++i) X[i] = T(0.0);
    if (rank) *rank = 0;
    return KVM_OK;
  }
  if (!all_finite(A, mn) || !all_finite(B, mb)) return KVM_ERR_NOT_FINITE;
  Buf<T> a, b, w;
  Buf<double> s, rw;
  // gelss reads m rows of each right-hand side and returns n rows in the same array, so b needs
  // max(m, n) rows: 3 for m = 2, n = 3.
  if (!a.alloc_matrix(m, n) || !b.alloc_matrix(rows, nrhs) || !s.alloc(k))
    return KVM_ERR_NO_MEMORY;
  std::memcpy(static_cast<void*>(a.get()), A, mn * sizeof(T));
  if (is_cplx<T>::value && !rw.alloc(5 * k)) return KVM_ERR_NO_MEMORY;
  // The columns are copied one by one because the strides differ: with m = 2 and n = 3 the second
  // column starts at B[2] but at b[3].
  for (size_t j = 0; j < nrhs; ++j)
    for (size_t i = 0; i < m; ++i) b[i + j * rows] = B[i + j * m];
  const int32_t M = int32_t(m), N = int32_t(n), R = int32_t(nrhs), LB = ld(rows);
  int32_t rk = 0, info = 0;
  T q = T(0.0);
  // A work length of -1 makes this a size query: the best length comes back in q and nothing is
  // solved. The -1.0 is the cutoff for small singular values; a negative one makes LAPACK use
  // machine precision.
  gelss(M, N, R, a.get(), M, b.get(), LB, s.get(), -1.0, &rk, &q, -1, rw.get(), &info);
  if (info) return KVM_ERR_INTERNAL;
  int32_t lw = query_len(std::real(q), 1);
  if (lw < 0) return KVM_ERR_SIZE;
  if (!w.alloc(size_t(lw))) return KVM_ERR_NO_MEMORY;
  gelss(M, N, R, a.get(), M, b.get(), LB, s.get(), -1.0, &rk, w.get(), lw, rw.get(), &info);
  if (kvm_status st = iter_status(info)) return st;
  // Only the first n rows of a column are solution. With m = 3 and n = 2 the third row of b is
  // left over from the fit and must not reach X, whose stride is n.
  for (size_t j = 0; j < nrhs; ++j)
    for (size_t i = 0; i < n; ++i) X[i + j * n] = b[i + j * rows];
  if (sv) std::memcpy(sv, s.get(), k * sizeof(double));
  if (rank) *rank = rk;
  return KVM_OK;
}

// A square system is solved by LU, any other shape by lstsq. A is kept, since the factoring works
// on a copy. X must not overlap B, and its content counts only on KVM_OK: for a singular square A
// it holds just the copy of B, because the substitution never ran.
template <class T>
kvm_status solve(const T* A, size_t m, size_t n, const T* B, size_t nrhs, T* X) {
  if (m != n) return lstsq(A, m, n, B, nrhs, X, nullptr, nullptr);
  size_t nn, nb;
  if (!dim_ok(n) || !dim_ok(nrhs) || !count_ok<T>(n, n, &nn) || !count_ok<T>(n, nrhs, &nb))
    return KVM_ERR_SIZE;
  if ((nn && !A) || (nb && (!B || !X))) return KVM_ERR_ARGUMENT;
  Buf<T> a;
  if (!a.copy_of(A, nn)) return KVM_ERR_NO_MEMORY;
  if (nb) std::memcpy(X, B, nb * sizeof(T));
  return lu_solve_inplace(a.get(), n, X, nrhs);
}

// A is p x n, B is q x n and X is p x q. For q = 3 and n = 2 the transposed system is 2 x 3, so
// solve() passes it to lstsq and the result is the minimum-norm one.
template <class T>
kvm_status rdivide(const T* A, size_t p, size_t n, const T* B, size_t q, T* X) {
  // X B = A is B^T X^T = A^T: a left division of transposes.
  size_t an, bn, xn;
  if (!dim_ok(p) || !dim_ok(n) || !dim_ok(q) || !count_ok<T>(p, n, &an) ||
      !count_ok<T>(q, n, &bn) || !count_ok<T>(p, q, &xn))
    return KVM_ERR_SIZE;
  if ((an && !A) || (bn && !B) || (xn && !X)) return KVM_ERR_ARGUMENT;
  Buf<T> at, bt, xt;
  if (!at.alloc(an) || !bt.alloc(bn) || !xt.alloc(xn)) return KVM_ERR_NO_MEMORY;
  transpose(A, p, n, at.get());
  transpose(B, q, n, bt.get());
  kvm_status st = solve(bt.get(), n, q, at.get(), p, xt.get());
  // X is written only on success; the solution comes back as q x p and is turned to p x q.
  if (st == KVM_OK) transpose(xt.get(), q, p, X);
  return st;
}

template <class T> kvm_status norm(const T* A, size_t m, size_t n, char type, double* out) {
  char t = norm_letter(type);
  if (!t || !out) return KVM_ERR_ARGUMENT;
  size_t mn;
  if (!dim_ok(m) || !dim_ok(n) || !count_ok<T>(m, n, &mn)) return KVM_ERR_SIZE;
  // Tested before A is looked at, so an empty matrix may come with a null pointer.
  if (mn == 0) {
    *out = 0.0;
    return KVM_OK;
  }
  if (!A) return KVM_ERR_ARGUMENT;
  if (t != '2') {
    Buf<double> w;
    // lange uses this array only for the 'I' norm, which sums over m rows; the other letters
    // ignore it.
    if (!w.alloc(m)) return KVM_ERR_NO_MEMORY;
    *out = lp::lange(t, int32_t(m), int32_t(n), A, ld(m), w.get());
    return KVM_OK;
  }
  // The SVD below refuses input that is not finite, so such matrices get their answer here. A NaN
  // element outranks an infinite one: {1, Inf} gives Inf, {Inf, NaN} gives NaN.
  if (!all_finite(A, mn)) {
    // The largest singular value is at least the largest magnitude.
    double big = lp::lange('M', int32_t(m), int32_t(n), A, ld(m), nullptr);
    bool has_nan = false;
    for (size_t i = 0; i < mn && !has_nan; ++i) has_nan = std::isnan(std::abs(A[i]));
    *out = has_nan ? std::numeric_limits<double>::quiet_NaN() : big;
    return KVM_OK;
  }
  Buf<double> s;
  if (!s.alloc(std::min(m, n))) return KVM_ERR_NO_MEMORY;
  double* nul = nullptr;
  kvm_status st;
  // The choice has to be made at compile time, because kvm_svd takes double pointers and its call
  // would not compile for complex T. The null factors ask for singular values only.
  if constexpr (is_cplx<T>::value)
    st = kvm_zsvd(reinterpret_cast<const double*>(A), m, n, s.get(), nul, nul);
  else
    st = kvm_svd(A, m, n, s.get(), nul, nul);
  // LAPACK returns singular values in descending order, so the first is the 2-norm.
  if (st == KVM_OK) *out = s[0];
  return st;
}

// Estimates the reciprocal condition from an LU of a copy of A. A rectangular matrix is accepted:
// the estimate then uses the leading min(m, n) square of the factors, but the norm of the whole of
// A. An empty matrix gives infinity.
template <class T> kvm_status rcond(const T* A, size_t m, size_t n, char type, double* rc) {
  char t = norm_letter(type);
  if ((t != '1' && t != 'I') || !rc) return KVM_ERR_ARGUMENT;
  size_t mn;
  if (!dim_ok(m) || !dim_ok(n) || !count_ok<T>(m, n, &mn)) return KVM_ERR_SIZE;
  if (mn == 0) {
    *rc = std::numeric_limits<double>::infinity();
    return KVM_OK;
  }
  if (!A) return KVM_ERR_ARGUMENT;
  Buf<T> a;
  Buf<int32_t> piv;
  Buf<double> w;
  if (!a.copy_of(A, mn) || !piv.alloc(std::min(m, n)) || !w.alloc(m)) return KVM_ERR_NO_MEMORY;
  // The estimate needs the norm of the matrix itself, so it is taken from A and not from the copy
  // that lu() overwrites.
  double anorm = lp::lange(t, int32_t(m), int32_t(n), A, ld(m), w.get());
  if (kvm_status st = lu(a.get(), m, n, piv.get())) {
    // A singular matrix yields both a value and an error status: rc is 0 and the caller still sees
    // KVM_ERR_SINGULAR. Other failures of lu() leave rc alone.
    if (st == KVM_ERR_SINGULAR) *rc = 0.0;
    return st;
  }
  return rcond_of_factors(t, int32_t(std::min(m, n)), a.get(), ld(m), anorm, rc);
}

}  // namespace

// Writes the m x n product of A (m x k) and B (k x n) to C. A one-row A is handled as the
// transposed product, B^T times that row, with 'T' and not 'C', so complex elements are not
// conjugated.
template <class T> kvm_status matmul(const T* A, size_t m, size_t k, const T* B, size_t n, T* C) {
  size_t am, bm, cm;
  if (!dim_ok(m) || !dim_ok(n) || !dim_ok(k) || !count_ok<T>(m, k, &am) ||
      !count_ok<T>(k, n, &bm) || !count_ok<T>(m, n, &cm))
    return KVM_ERR_SIZE;
  if (cm == 0) return KVM_OK;
  if (!C || (am && !A) || (bm && !B)) return KVM_ERR_ARGUMENT;
  // An empty inner dimension is a sum over no terms: m = 2, k = 0, n = 3 fills C with six zeros. A
  // and B may be null here.
  if (k == 0) {
    for (size_t i = 0; i < cm; ++i) C[i] = T(0.0);
    return KVM_OK;
  }
  // a matrix times a vector (or a row times a matrix) is a matrix-vector
  // product, which BLAS does without the blocking and packing of gemm
  if (n == 1)
    lp::gemv('N', int32_t(m), int32_t(k), A, ld(m), B, C);
  else if (m == 1)
    lp::gemv('T', int32_t(k), int32_t(n), B, ld(k), A, C);
  else
    lp::gemm('N', 'N', int32_t(m), int32_t(n), int32_t(k), A, ld(m), B, ld(k), C, ld(m));
  return KVM_OK;
}

// Leaves the LU factors in A and the solution in B, so a caller that still needs either must pass
// a copy, as solve() does. If A is singular, B is unchanged but A is already overwritten.
template <class T> kvm_status lu_solve_inplace(T* A, size_t n, T* B, size_t nrhs) {
  size_t nn, nb;
  if (!dim_ok(n) || !dim_ok(nrhs) || !count_ok<T>(n, n, &nn) || !count_ok<T>(n, nrhs, &nb))
    return KVM_ERR_SIZE;
  if (n == 0) return KVM_OK;
  if (!A || (nb && !B)) return KVM_ERR_ARGUMENT;
  Buf<int32_t> piv;
  if (!piv.alloc(n)) return KVM_ERR_NO_MEMORY;
  if (kvm_status st = lu(A, n, n, piv.get())) return st;
  // Comes after the factoring, so a singular A is reported even when there are no right-hand
  // sides.
  if (nb == 0) return KVM_OK;
  int32_t info = 0;
  lp::getrs('N', int32_t(n), int32_t(nrhs), A, ld(n), piv.get(), B, ld(n), &info);
  return info ? KVM_ERR_INTERNAL : KVM_OK;
}

// Inverts A in place; rc is optional, and the norm and the estimate are computed only when it is
// given. After an error past the factoring, A holds neither the input nor the inverse.
template <class T> kvm_status inverse(T* A, size_t n, double* rc) {
  size_t nn;
  if (!dim_ok(n) || !count_ok<T>(n, n, &nn)) return KVM_ERR_SIZE;
  if (n == 0) {
    if (rc) *rc = std::numeric_limits<double>::infinity();
    return KVM_OK;
  }
  if (!A) return KVM_ERR_ARGUMENT;
  const int32_t N = int32_t(n);
  Buf<int32_t> piv;
  if (!piv.alloc(n)) return KVM_ERR_NO_MEMORY;
  // Must run before getrf, which replaces A by its factors. The '1' norm needs no work array,
  // hence the null.
  double anorm = rc ? lp::lange('1', N, N, A, N, nullptr) : 0.0;
  int32_t info = 0;
  lp::getrf(N, N, A, N, piv.get(), &info);
  if (info < 0) return KVM_ERR_INTERNAL;
  if (info > 0) {
    if (rc) *rc = 0.0;
    return KVM_ERR_SINGULAR;
  }
  // The estimate needs the LU factors, which exist only between getrf and getri.
  if (rc) {
    if (kvm_status st = rcond_of_factors('1', N, A, N, anorm, rc)) return st;
  }
  T q = T(0.0);
  lp::getri(N, A, N, piv.get(), &q, -1, &info);
  if (info) return KVM_ERR_INTERNAL;
  // N is the least work length getri accepts; the query just above reports the length it prefers.
  int32_t lw = query_len(std::real(q), N);
  if (lw < 0) return KVM_ERR_SIZE;
  Buf<T> w;
  if (!w.alloc(size_t(lw))) return KVM_ERR_NO_MEMORY;
  lp::getri(N, A, N, piv.get(), w.get(), lw, &info);
  if (info < 0) return KVM_ERR_INTERNAL;
  return info > 0 ? KVM_ERR_SINGULAR : KVM_OK;
}

// The template bodies are in this source file only, so the double and complex versions that other
// sources link against have to be instantiated here.
template kvm_status matmul(const double*, size_t, size_t, const double*, size_t, double*);
template kvm_status matmul(const cplx*, size_t, size_t, const cplx*, size_t, cplx*);
template kvm_status lu_solve_inplace(double*, size_t, double*, size_t);
template kvm_status lu_solve_inplace(cplx*, size_t, cplx*, size_t);
template kvm_status inverse(double*, size_t, double*);
template kvm_status inverse(cplx*, size_t, double*);

}  // namespace kvm

using kvm::as_c;

kvm_status kvm_matmul(const double* A, size_t m, size_t k, const double* B, size_t n, double* C) {
  // The first argument estimates the work: a multiplication and an addition per term, so 2,000,000
  // for three dimensions of 100. Converting to double before multiplying keeps huge dimensions
  // from wrapping, as they are checked only later.
  kvm::BlasThreads threads(2.0 * double(m) * double(k) * double(n), kvm::product_work(m, k, n));
  return kvm::matmul(A, m, k, B, n, C);
}
kvm_status kvm_zmatmul(const double* A, size_t m, size_t k, const double* B, size_t n,
                       double* C) {
  // A complex multiply-add takes 4 real multiplications and 4 additions, hence 8 in place of 2.
  // The dimensions count complex elements, two doubles apiece.
  kvm::BlasThreads threads(8.0 * double(m) * double(k) * double(n), kvm::product_work(m, k, n));
  return kvm::matmul(as_c(A), m, k, as_c(B), n, as_c(C));
}
kvm_status kvm_lu(double* A, size_t m, size_t n, int32_t* piv) {
  kvm::BlasThreads threads(kvm::cubic(m, n), kvm::BlasWork::factor);
  return kvm::lu(A, m, n, piv);
}
kvm_status kvm_zlu(double* A, size_t m, size_t n, int32_t* piv) {
  kvm::BlasThreads threads(4 * kvm::cubic(m, n), kvm::BlasWork::factor);
  return kvm::lu(as_c(A), m, n, piv);
}
kvm_status kvm_solve_square(double* A, size_t n, double* B, size_t nrhs) {
  // To the factoring this adds the two triangular solves, about 2n^2 per right-hand side: 200,000
  // for n = 100 and nrhs = 10.
  kvm::BlasThreads threads(kvm::cubic(n, n) + 2.0 * double(n) * double(n) * double(nrhs), kvm::BlasWork::factor);
  return kvm::lu_solve_inplace(A, n, B, nrhs);
}
kvm_status kvm_zsolve_square(double* A, size_t n, double* B, size_t nrhs) {
  kvm::BlasThreads threads(4 * (kvm::cubic(n, n) + 2.0 * double(n) * double(n) * double(nrhs)), kvm::BlasWork::factor);
  return kvm::lu_solve_inplace(as_c(A), n, as_c(B), nrhs);
}
kvm_status kvm_lstsq(const double* A, size_t m, size_t n, const double* B, size_t nrhs,
                     double* X, double* sv, int32_t* rank) {
  kvm::BlasThreads threads(kvm::cubic(m, n) + 2.0 * double(m) * double(n) * double(nrhs), kvm::BlasWork::factor);
  return kvm::lstsq(A, m, n, B, nrhs, X, sv, rank);
}
kvm_status kvm_zlstsq(const double* A, size_t m, size_t n, const double* B, size_t nrhs,
                      double* X, double* sv, int32_t* rank) {
  kvm::BlasThreads threads(4 * (kvm::cubic(m, n) + 2.0 * double(m) * double(n) * double(nrhs)), kvm::BlasWork::factor);
  return kvm::lstsq(as_c(A), m, n, as_c(B), nrhs, as_c(X), sv, rank);
}
kvm_status kvm_solve(const double* A, size_t m, size_t n, const double* B, size_t nrhs,
                     double* X) {
  kvm::BlasThreads threads(kvm::cubic(m, n) + 2.0 * double(m) * double(n) * double(nrhs), kvm::BlasWork::factor);
  return kvm::solve(A, m, n, B, nrhs, X);
}
kvm_status kvm_zsolve(const double* A, size_t m, size_t n, const double* B, size_t nrhs,
                      double* X) {
  kvm::BlasThreads threads(4 * (kvm::cubic(m, n) + 2.0 * double(m) * double(n) * double(nrhs)), kvm::BlasWork::factor);
  return kvm::solve(as_c(A), m, n, as_c(B), nrhs, as_c(X));
}
kvm_status kvm_rdivide(const double* A, size_t p, size_t n, const double* B, size_t q,
                       double* X) {
  // B is the matrix that gets factored, so the cubic term takes its q x n shape; the p rows of A
  // act as right-hand sides.
  kvm::BlasThreads threads(kvm::cubic(q, n) + 2.0 * double(p) * double(n) * double(q), kvm::BlasWork::factor);
  return kvm::rdivide(A, p, n, B, q, X);
}
kvm_status kvm_zrdivide(const double* A, size_t p, size_t n, const double* B, size_t q,
                        double* X) {
  kvm::BlasThreads threads(4 * (kvm::cubic(q, n) + 2.0 * double(p) * double(n) * double(q)), kvm::BlasWork::factor);
  return kvm::rdivide(as_c(A), p, n, as_c(B), q, as_c(X));
}
kvm_status kvm_inverse(double* A, size_t n, double* rcond) {
  kvm::BlasThreads threads(2 * kvm::cubic(n, n), kvm::BlasWork::factor);
  return kvm::inverse(A, n, rcond);
}
kvm_status kvm_zinverse(double* A, size_t n, double* rcond) {
  kvm::BlasThreads threads(8 * kvm::cubic(n, n), kvm::BlasWork::factor);
  return kvm::inverse(as_c(A), n, rcond);
}
kvm_status kvm_norm(const double* A, size_t m, size_t n, char type, double* out) {
  // No thread setting of its own: only the '2' norm does cubic work, and kvm_svd and kvm_zsvd make
  // theirs.
  return kvm::norm(A, m, n, type, out);
}
kvm_status kvm_znorm(const double* A, size_t m, size_t n, char type, double* out) {
  return kvm::norm(as_c(A), m, n, type, out);
}
kvm_status kvm_rcond(const double* A, size_t m, size_t n, char type, double* rcond) {
  return kvm::rcond(A, m, n, type, rcond);
}
kvm_status kvm_zrcond(const double* A, size_t m, size_t n, char type, double* rcond) {
  return kvm::rcond(as_c(A), m, n, type, rcond);
}
