// Singular value and eigen-decompositions of real and complex matrices.
#include "la_internal.h"

#include <algorithm>

namespace kvm {
namespace {

// gesvd overloads; rw is the complex routine's real work array.
void gesvd(char ju, char jv, int32_t m, int32_t n, double* a, int32_t lda, double* s, double* u,
           int32_t ldu, double* vt, int32_t ldvt, double* w, int32_t lw, double*,
           int32_t* info) {
  LAPACK_dgesvd(&ju, &jv, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, w, &lw, info);
}
void gesvd(char ju, char jv, int32_t m, int32_t n, cplx* a, int32_t lda, double* s, cplx* u,
           int32_t ldu, cplx* vt, int32_t ldvt, cplx* w, int32_t lw, double* rw, int32_t* info) {
  LAPACK_zgesvd(&ju, &jv, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, w, &lw, rw, info);
}

// Computes the full decomposition: U is m x m, VT is n x n and s gets min(m, n) values. A null U
// or VT skips that factor. A is copied because gesvd destroys its input.
template <class T> kvm_status svd(const T* A, size_t m, size_t n, double* s, T* U, T* VT) {
  size_t mn, mm, nn, k = std::min(m, n);
  if (!dim_ok(m) || !dim_ok(n) || !count_ok<T>(m, n, &mn) || !count_ok<T>(m, m, &mm) ||
      !count_ok<T>(n, n, &nn))
    return KVM_ERR_SIZE;
  if ((k && (!A || !s))) return KVM_ERR_ARGUMENT;
  // For m = 3 and n = 0, U becomes the 3 x 3 identity; s is not touched and may be null.
  if (k == 0) {  // any orthonormal basis will do for the empty factor
    if (U) set_identity(U, m);
    if (VT) set_identity(VT, n);
    return KVM_OK;
  }
  if (!all_finite(A, mn)) return KVM_ERR_NOT_FINITE;
  Buf<T> a, w, u, vt;
  Buf<double> rw;
  if (!a.alloc_matrix(m, n)) return KVM_ERR_NO_MEMORY;
  std::memcpy(static_cast<void*>(a.get()), A, mn * sizeof(T));
  // Complex factors are computed in arrays of our own with slack behind
  // them (see Buf::alloc_matrix) and copied out; real ones go straight to
  // the caller.
  T* uo = U;
  T* vto = VT;
  if constexpr (is_cplx<T>::value) {
    if (!rw.alloc(5 * k)) return KVM_ERR_NO_MEMORY;
    if (U && !u.alloc_matrix(m, m)) return KVM_ERR_NO_MEMORY;
    if (VT && !vt.alloc_matrix(n, n)) return KVM_ERR_NO_MEMORY;
    // A factor that was not asked for stays null, so the pointers agree with the job letters below
    // and with the copy test at the end.
    uo = U ? u.get() : nullptr;
    vto = VT ? vt.get() : nullptr;
  }
  const char ju = U ? 'A' : 'N', jv = VT ? 'A' : 'N';
  const int32_t M = int32_t(m), N = int32_t(n);
  int32_t info = 0;
  T q = T(0.0);
  // Size query: with length -1 only q is set. The job letters and dimensions must match those of
  // the real call, since the length depends on them.
  gesvd(ju, jv, M, N, a.get(), M, s, uo, M, vto, N, &q, -1, rw.get(), &info);
  if (info) return KVM_ERR_INTERNAL;
  int32_t lw = query_len(std::real(q), 1);
  if (lw < 0) return KVM_ERR_SIZE;
  if (!w.alloc(size_t(lw))) return KVM_ERR_NO_MEMORY;
  gesvd(ju, jv, M, N, a.get(), M, s, uo, M, vto, N, w.get(), lw, rw.get(), &info);
  if (kvm_status st = iter_status(info)) return st;
  // The pointers differ only for a complex factor that was asked for. For real data both are the
  // caller's array, and for a skipped factor both are null, so nothing is copied.
  if (uo != U) std::memcpy(static_cast<void*>(U), uo, mm * sizeof(T));
  if (vto != VT) std::memcpy(static_cast<void*>(VT), vto, nn * sizeof(T));
  return KVM_OK;
}

// Checks shared by the square decompositions: n fits, data present.
kvm_status square_args(size_t n, size_t per_elem, size_t* nn) {
  if (!dim_ok(n) || !count_ok<double>(n, n, nn)) return KVM_ERR_SIZE;
  size_t bytes;
  // count_ok was asked about doubles; this covers larger elements, such as the 16 bytes of a
  // complex one.
  if (!mul_ok(*nn, per_elem, &bytes)) return KVM_ERR_SIZE;
  return KVM_OK;
}

}  // namespace
}  // namespace kvm

using kvm::as_c;
using kvm::Buf;
using kvm::cplx;

kvm_status kvm_svd(const double* A, size_t m, size_t n, double* s, double* U, double* VT) {
  kvm::BlasThreads threads(6 * kvm::cubic(m, n));
  return kvm::svd(A, m, n, s, U, VT);
}
kvm_status kvm_zsvd(const double* A, size_t m, size_t n, double* s, double* U, double* VT) {
  kvm::BlasThreads threads(24 * kvm::cubic(m, n));
  return kvm::svd(as_c(A), m, n, s, as_c(U), as_c(VT));
}

// Leaves the eigenvectors in LAPACK's packed real form, where a conjugate pair shares two real
// columns; kvm_eig_unpack expands them. VR may be null for eigenvalues alone. A is kept, as dgeev
// works on a copy.
kvm_status kvm_eig_packed(const double* A, size_t n, double* wr, double* wi, double* VR) {
  kvm::BlasThreads threads(10 * kvm::cubic(n, n));
  size_t nn;
  if (kvm_status st = kvm::square_args(n, sizeof(double), &nn)) return st;
  if (n == 0) return KVM_OK;
  if (!A || !wr || !wi) return KVM_ERR_ARGUMENT;
  if (!kvm::all_finite(A, nn)) return KVM_ERR_NOT_FINITE;
  Buf<double> a, w;
  if (!a.copy_of(A, nn)) return KVM_ERR_NO_MEMORY;
  const char jl = 'N', jr = VR ? 'V' : 'N';
  const int32_t N = int32_t(n), one = 1;
  int32_t info = 0, lw = -1;
  double q = 0.0;
  // Left vectors are not wanted, so their array is null, but LAPACK still demands a leading
  // dimension of at least 1.
  LAPACK_dgeev(&jl, &jr, &N, a.get(), &N, wr, wi, nullptr, &one, VR, &N, &q, &lw, &info);
  if (info) return KVM_ERR_INTERNAL;
  // 4N is the least work length dgeev accepts when vectors are wanted.
  lw = kvm::query_len(q, 4 * N > 0 ? 4 * N : 1);
  if (lw < 0) return KVM_ERR_SIZE;
  if (!w.alloc(size_t(lw))) return KVM_ERR_NO_MEMORY;
  LAPACK_dgeev(&jl, &jr, &N, a.get(), &N, wr, wi, nullptr, &one, VR, &N, w.get(), &lw, &info);
  return kvm::iter_status(info);
}

// Expands n packed real columns into n complex ones. With wi = {0, 2, -2}, column 0 is real and
// columns 1 and 2 form a pair: v1 = re + i*im and v2 = re - i*im. LAPACK puts the eigenvalue with
// positive imaginary part first, which fixes the signs.
void kvm_eig_unpack(size_t n, const double* wi, const double* VR, double* V) {
  cplx* v = as_c(V);
  for (size_t j = 0; j < n; ++j) {
    const double* re = VR + j * n;
    cplx* col = v + j * n;
    // The second test keeps the last column from being taken as the start of a pair, which would
    // read and write past the arrays.
    if (wi[j] == 0.0 || j + 1 == n) {
      for (size_t i = 0; i < n; ++i) col[i] = cplx(re[i], 0.0);
      continue;
    }
    // A conjugate pair: columns j and j+1 hold the real and imaginary parts
    // of the first vector; the second is its conjugate.
    const double* im = re + n;
    cplx* next = col + n;
    for (size_t i = 0; i < n; ++i) {
      col[i] = cplx(re[i], im[i]);
      next[i] = cplx(re[i], -im[i]);
    }
    // Together with the loop's own step this skips the partner column, already written as next.
    ++j;
  }
}

kvm_status kvm_eig(const double* A, size_t n, double* w, double* V) {
  kvm::BlasThreads threads(10 * kvm::cubic(n, n));
  size_t nn;
  if (kvm_status st = kvm::square_args(n, 2 * sizeof(double), &nn)) return st;
  if (n == 0) return KVM_OK;
  // A is not tested here because kvm_eig_packed does so, along with the test for finite elements.
  if (!w) return KVM_ERR_ARGUMENT;
  Buf<double> wr, wi, vr;
  if (!wr.alloc(n) || !wi.alloc(n) || (V && !vr.alloc(nn))) return KVM_ERR_NO_MEMORY;
  if (kvm_status st = kvm_eig_packed(A, n, wr.get(), wi.get(), V ? vr.get() : nullptr))
    return st;
  for (size_t j = 0; j < n; ++j) {
    // w is interleaved, real part then imaginary part, so it needs 2n doubles.
    w[2 * j] = wr[j];
    w[2 * j + 1] = wi[j];
  }
  if (V) kvm_eig_unpack(n, wi.get(), vr.get(), V);
  return KVM_OK;
}

// Unlike the real case, nothing has to be unpacked: zgeev writes complex eigenvalues and vectors
// straight into w and V.
kvm_status kvm_zeig(const double* A, size_t n, double* w, double* V) {
  kvm::BlasThreads threads(40 * kvm::cubic(n, n));
  size_t nn;
  if (kvm_status st = kvm::square_args(n, 2 * sizeof(double), &nn)) return st;
  if (n == 0) return KVM_OK;
  if (!A || !w) return KVM_ERR_ARGUMENT;
  if (!kvm::all_finite(as_c(A), nn)) return KVM_ERR_NOT_FINITE;
  Buf<cplx> a, work;
  Buf<double> rw;
  // zgeev wants a real work array of exactly 2n; it has no size query, unlike the complex one.
  if (!a.copy_of(as_c(A), nn) || !rw.alloc(2 * n)) return KVM_ERR_NO_MEMORY;
  const char jl = 'N', jr = V ? 'V' : 'N';
  const int32_t N = int32_t(n), one = 1;
  int32_t info = 0, lw = -1;
  cplx q = 0.0;
  LAPACK_zgeev(&jl, &jr, &N, a.get(), &N, as_c(w), nullptr, &one, as_c(V), &N, &q, &lw,
               rw.get(), &info);
  if (info) return KVM_ERR_INTERNAL;
  lw = kvm::query_len(q.real(), 2 * N);
  if (lw < 0) return KVM_ERR_SIZE;
  if (!work.alloc(size_t(lw))) return KVM_ERR_NO_MEMORY;
  LAPACK_zgeev(&jl, &jr, &N, a.get(), &N, as_c(w), nullptr, &one, as_c(V), &N, work.get(), &lw,
               rw.get(), &info);
  return kvm::iter_status(info);
}

// Eigenvalues come back in ascending order. Only the lower triangle enters the computation and
// symmetry is not checked, yet a NaN or infinity in the upper triangle is still refused. V must
// not overlap A, and after a failed solve its content is meaningless.
kvm_status kvm_eigh(const double* A, size_t n, double* w, double* V) {
  kvm::BlasThreads threads(4 * kvm::cubic(n, n));
  size_t nn;
  if (kvm_status st = kvm::square_args(n, sizeof(double), &nn)) return st;
  if (n == 0) return KVM_OK;
  if (!A || !w) return KVM_ERR_ARGUMENT;
  if (!kvm::all_finite(A, nn)) return KVM_ERR_NOT_FINITE;
  // The routine overwrites its matrix with the vectors: work in V when asked.
  Buf<double> own, work;
  Buf<int32_t> iwork;
  double* a = V;
  if (!a) {
    if (!own.alloc(nn)) return KVM_ERR_NO_MEMORY;
    a = own.get();
  }
  std::memcpy(a, A, nn * sizeof(double));
  const char jz = V ? 'V' : 'N', up = 'L';
  const int32_t N = int32_t(n);
  int32_t info = 0, lw = -1, liw = -1, qi = 0;
  double q = 0.0;
  // Both lengths are -1, so one call reports the two sizes, in q and qi.
  LAPACK_dsyevd(&jz, &up, &N, a, &N, w, &q, &lw, &qi, &liw, &info);
  if (info) return KVM_ERR_INTERNAL;
  lw = kvm::query_len(q, 1);
  // This size arrives as an integer already, so it needs no conversion from floating point, only a
  // floor of 1.
  liw = qi < 1 ? 1 : qi;
  if (lw < 0) return KVM_ERR_SIZE;
  if (!work.alloc(size_t(lw)) || !iwork.alloc(size_t(liw))) return KVM_ERR_NO_MEMORY;
  LAPACK_dsyevd(&jz, &up, &N, a, &N, w, work.get(), &lw, iwork.get(), &liw, &info);
  return kvm::iter_status(info);
}

// The Hermitian counterpart of kvm_eigh: the eigenvalues are real, so w takes n doubles, while V
// takes n x n complex elements. LAPACK treats the diagonal as real and ignores its imaginary
// parts.
kvm_status kvm_zeigh(const double* A, size_t n, double* w, double* V) {
  kvm::BlasThreads threads(16 * kvm::cubic(n, n));
  size_t nn;
  if (kvm_status st = kvm::square_args(n, 2 * sizeof(double), &nn)) return st;
  if (n == 0) return KVM_OK;
  if (!A || !w) return KVM_ERR_ARGUMENT;
  if (!kvm::all_finite(as_c(A), nn)) return KVM_ERR_NOT_FINITE;
  Buf<cplx> own, work;
  Buf<double> rwork;
  Buf<int32_t> iwork;
  cplx* a = as_c(V);
  if (!a) {
    if (!own.alloc(nn)) return KVM_ERR_NO_MEMORY;
    a = own.get();
  }
  std::memcpy(static_cast<void*>(a), A, nn * sizeof(cplx));
  const char jz = V ? 'V' : 'N', up = 'L';
  const int32_t N = int32_t(n);
  int32_t info = 0, lw = -1, lrw = -1, liw = -1, qi = 0;
  cplx q = 0.0;
  double qr = 0.0;
  // zheevd has a third, real work array, so all three lengths are queried at once.
  LAPACK_zheevd(&jz, &up, &N, a, &N, w, &q, &lw, &qr, &lrw, &qi, &liw, &info);
  if (info) return KVM_ERR_INTERNAL;
  lw = kvm::query_len(q.real(), 1);
  lrw = kvm::query_len(qr, 1);
  liw = qi < 1 ? 1 : qi;
  if (lw < 0 || lrw < 0) return KVM_ERR_SIZE;
  if (!work.alloc(size_t(lw)) || !rwork.alloc(size_t(lrw)) || !iwork.alloc(size_t(liw)))
    return KVM_ERR_NO_MEMORY;
  LAPACK_zheevd(&jz, &up, &N, a, &N, w, work.get(), &lw, rwork.get(), &lrw, iwork.get(), &liw,
                &info);
  return kvm::iter_status(info);
}
