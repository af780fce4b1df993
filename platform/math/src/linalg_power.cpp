// Powers of square matrices: integer powers by repeated squaring, other
// powers through the eigen-decomposition.
#include "la_internal.h"

#include <cfloat>

namespace kvm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Doubles at or beyond this magnitude are all integers, and the integer path
// counts in 64 bits: beyond it the eigen path takes over.
constexpr double kIntLimit = 9007199254740992.0;  // 2^53

bool stopped(kvm_stop_fn stop, void* context) { return stop && stop(context); }

template <class T>
kvm_status power_int(const T* A, size_t n, int64_t p, T* R, kvm_stop_fn stop, void* context) {
  size_t nn;
  if (!dim_ok(n) || !count_ok<T>(n, n, &nn)) return KVM_ERR_SIZE;
  if (n == 0) return KVM_OK;
  if (!A || !R) return KVM_ERR_ARGUMENT;
  if (p == 0) {
    set_identity(R, n);
    return KVM_OK;
  }
  Buf<T> base, tmp;
  if (!base.copy_of(A, nn) || !tmp.alloc(nn)) return KVM_ERR_NO_MEMORY;
  if (p < 0) {
    if (kvm_status st = inverse(base.get(), n, nullptr)) return st;
  }
  uint64_t e = p < 0 ? uint64_t(0) - uint64_t(p) : uint64_t(p);
  bool have_r = false;
  const size_t bytes = nn * sizeof(T);
  for (;;) {
    if (e & 1) {
      if (!have_r) {
        std::memcpy(R, base.get(), bytes);
        have_r = true;
      } else {
        if (stopped(stop, context)) return KVM_ERR_INTERRUPTED;
        if (kvm_status st = matmul(R, n, n, base.get(), n, tmp.get())) return st;
        std::memcpy(R, tmp.get(), bytes);
      }
    }
    e >>= 1;
    if (!e) break;
    if (stopped(stop, context)) return KVM_ERR_INTERRUPTED;
    if (kvm_status st = matmul(base.get(), n, n, base.get(), n, tmp.get())) return st;
    std::memcpy(base.get(), tmp.get(), bytes);
  }
  return KVM_OK;
}

void fill(cplx* R, size_t count, cplx v) {
  for (size_t i = 0; i < count; ++i) R[i] = v;
}

// R = V diag(d) V^-1 for complex V (n x n). An eigenvector matrix that is
// singular to working precision means the matrix had no eigen-decomposition
// (it is defective), and the formula would give a wrong answer with no
// warning; that is reported as singular instead.
kvm_status eigen_combine(const cplx* V, const cplx* d, size_t n, cplx* R) {
  const size_t nn = n * n;
  const int32_t N = int32_t(n);
  Buf<cplx> lu, m;
  Buf<int32_t> piv;
  if (!lu.copy_of(V, nn) || !m.alloc(nn) || !piv.alloc(n)) return KVM_ERR_NO_MEMORY;
  // M^T = (V diag(d))^T, built directly as the right-hand side of
  // V^T R^T = M^T, which is R V = M.
  for (size_t j = 0; j < n; ++j)
    for (size_t i = 0; i < n; ++i) m[j + i * n] = V[i + j * n] * d[j];
  double anorm = lp::lange('1', N, N, lu.get(), N, nullptr);
  int32_t info = 0;
  lp::getrf(N, N, lu.get(), N, piv.get(), &info);
  if (info < 0) return KVM_ERR_INTERNAL;
  if (info > 0) return KVM_ERR_SINGULAR;
  Buf<cplx> w;
  Buf<double> rw;
  if (!w.alloc(2 * n) || !rw.alloc(2 * n)) return KVM_ERR_NO_MEMORY;
  double rc = 0.0;
  const char one = '1';
  LAPACK_zgecon(&one, &N, lu.get(), &N, &anorm, &rc, w.get(), rw.get(), &info);
  if (info) return KVM_ERR_INTERNAL;
  if (!(rc >= double(n) * DBL_EPSILON)) return KVM_ERR_SINGULAR;
  lp::getrs('T', N, N, lu.get(), N, piv.get(), m.get(), N, &info);
  if (info) return KVM_ERR_INTERNAL;
  transpose(m.get(), n, n, R);
  return KVM_OK;
}

kvm_status square_check(const double* A, size_t n, const double* R, size_t* nn) {
  if (!dim_ok(n) || !count_ok<cplx>(n, n, nn)) return KVM_ERR_SIZE;
  if (n && (!A || !R)) return KVM_ERR_ARGUMENT;
  return KVM_OK;
}

}  // namespace
}  // namespace kvm

using kvm::as_c;
using kvm::Buf;
using kvm::cplx;

kvm_status kvm_power_int(const double* A, size_t n, int64_t p, double* R, kvm_stop_fn stop,
                         void* context) {
  kvm::BlasThreads threads(2 * kvm::cubic(n, n) * 64, kvm::BlasWork::product, stop != nullptr);
  return kvm::power_int(A, n, p, R, stop, context);
}

kvm_status kvm_zpower_int(const double* A, size_t n, int64_t p, double* R, kvm_stop_fn stop,
                          void* context) {
  kvm::BlasThreads threads(8 * kvm::cubic(n, n) * 64, kvm::BlasWork::product, stop != nullptr);
  return kvm::power_int(as_c(A), n, p, as_c(R), stop, context);
}

kvm_status kvm_power(const double* A, size_t n, double p, double* R, int* is_complex,
                     kvm_stop_fn stop, void* context) {
  kvm::BlasThreads threads(12 * kvm::cubic(n, n), kvm::BlasWork::product, stop != nullptr);
  if (is_complex) *is_complex = 0;
  size_t nn;
  if (kvm_status st = kvm::square_check(A, n, R, &nn)) return st;
  if (n == 0) return KVM_OK;
  cplx* r = as_c(R);
  if (std::isnan(p)) {
    kvm::fill(r, nn, cplx(kvm::kNaN, 0.0));
    return KVM_OK;
  }
  if (std::fabs(p) < kvm::kIntLimit && p == std::trunc(p)) {
    Buf<double> real;
    if (!real.alloc(nn)) return KVM_ERR_NO_MEMORY;
    kvm_status st = kvm::power_int(A, n, int64_t(p), real.get(), stop, context);
    if (st) return st;
    for (size_t i = 0; i < nn; ++i) r[i] = cplx(real[i], 0.0);
    return KVM_OK;
  }
  if (!kvm::all_finite(A, nn)) {
    kvm::fill(r, nn, cplx(kvm::kNaN, 0.0));
    return KVM_OK;
  }
  Buf<double> wr, wi, vr;
  Buf<cplx> v, d;
  if (!wr.alloc(n) || !wi.alloc(n) || !vr.alloc(nn) || !v.alloc(nn) || !d.alloc(n))
    return KVM_ERR_NO_MEMORY;
  if (kvm_status st = kvm_eig_packed(A, n, wr.get(), wi.get(), vr.get())) return st;
  kvm_eig_unpack(n, wi.get(), vr.get(), reinterpret_cast<double*>(v.get()));
  bool negative_real = false;
  for (size_t j = 0; j < n; ++j) {
    if (wi[j] == 0.0 && wr[j] < 0.0) negative_real = true;
    if (p < 0 && wr[j] == 0.0 && wi[j] == 0.0) return KVM_ERR_SINGULAR;
    d[j] = std::pow(cplx(wr[j], wi[j]), p);
  }
  if (kvm_status st = kvm::eigen_combine(v.get(), d.get(), n, r)) return st;
  // Conjugate eigenvalues give conjugate powers, so without a negative real
  // eigenvalue (where the principal power leaves the real axis) the exact
  // result is real: what remains of the imaginary parts is rounding.
  bool any_imag = false;
  for (size_t i = 0; i < nn; ++i) {
    if (!negative_real) r[i] = cplx(r[i].real(), 0.0);
    if (r[i].imag() != 0.0) any_imag = true;
  }
  if (is_complex) *is_complex = any_imag;
  return KVM_OK;
}

kvm_status kvm_zpower(const double* A, size_t n, double w_re, double w_im, double* R,
                      kvm_stop_fn stop, void* context) {
  kvm::BlasThreads threads(48 * kvm::cubic(n, n), kvm::BlasWork::product, stop != nullptr);
  size_t nn;
  if (kvm_status st = kvm::square_check(A, n, R, &nn)) return st;
  if (n == 0) return KVM_OK;
  cplx* r = as_c(R);
  if (std::isnan(w_re) || std::isnan(w_im)) {
    kvm::fill(r, nn, cplx(kvm::kNaN, kvm::kNaN));
    return KVM_OK;
  }
  if (w_im == 0.0 && std::fabs(w_re) < kvm::kIntLimit && w_re == std::trunc(w_re))
    return kvm::power_int(as_c(A), n, int64_t(w_re), r, stop, context);
  if (!kvm::all_finite(as_c(A), nn)) {
    kvm::fill(r, nn, cplx(kvm::kNaN, kvm::kNaN));
    return KVM_OK;
  }
  Buf<cplx> w, v;
  if (!w.alloc(n) || !v.alloc(nn)) return KVM_ERR_NO_MEMORY;
  kvm_status st = kvm_zeig(A, n, reinterpret_cast<double*>(w.get()),
                           reinterpret_cast<double*>(v.get()));
  if (st) return st;
  const cplx e(w_re, w_im);
  for (size_t j = 0; j < n; ++j) {
    if (w_re < 0 && w[j] == cplx(0.0, 0.0)) return KVM_ERR_SINGULAR;
    w[j] = std::pow(w[j], e);
  }
  return kvm::eigen_combine(v.get(), w.get(), n, r);
}
