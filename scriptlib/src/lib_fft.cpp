// fft and ifft: complex transforms of vectors whole and of matrices by
// column, on a copy of the argument that becomes the result.
#include <algorithm>
#include <cstdint>

#include "kvmath/math_fft.h"
#include "lib_args.h"
#include "lib_functions.h"
#include "xlib/x_mem.h"

using namespace lmlib;

namespace {

// FFTW's real transforms beat the complex ones when the length factors into
// small primes; for a large prime factor the complex path is faster.
bool smooth_length(int n) {
  int largest = 1;
  for (int f = 2; int64_t(f) * f <= n; ++f)
    while (n % f == 0) {
      largest = f;
      n /= f;
    }
  if (n > 1) largest = std::max(largest, n);
  return largest <= 127;
}

Datum* transform(Datum* a, CallInfo* ci, bool inverse) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  int type = a[1].type;
  if (type != DT_REAL_MATRIX && type != DT_COMPLEX_MATRIX) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& m = a[1].u.m;
  bool vector = m.rows == 1 || m.cols == 1;
  int n = vector ? m.count : m.rows;
  int count = vector ? 1 : m.cols;
  // before the result is made: the first plan loads FFTW, and raises the
  // runtime error when the library cannot be loaded
  math_fft_plan* plan = m.count == 0 ? nullptr : math_fft_init(n, count);
  Datum* r = CreateComplexMatrix(m.rows, m.cols);
  if (!r) return fail(ci, QL_E_NOMEM);
  QlComplex* out = r[1].u.m.cx;
  if (m.count == 0) return r;
  double* data = reinterpret_cast<double*>(&out[1]);
  int rc;
  if (!plan) {
    rc = -3;
  } else if (type == DT_REAL_MATRIX && smooth_length(n)) {
    // Real data go through the real transform, straight from the argument
    // (which it leaves unchanged); the backward transform of real data is
    // the conjugate of the forward one.
    rc = math_fft_forward_real(plan, &m.re[1], data);
    if (rc == 0 && inverse)
      for (int32_t k = 1; k <= m.count; ++k) out[k].im = -out[k].im;
  } else {
    for (int32_t k = 1; k <= m.count; ++k) out[k] = type == DT_REAL_MATRIX ? QlComplex{m.re[k], 0} : m.cx[k];
    rc = inverse ? math_fft_backward(plan, data) : math_fft_forward(plan, data);
  }
  if (rc != 0) {
    vn_FreeComplexMatrix(&r[1].u.m);
    x_free(r);
    return fail(ci, QL_E_NOMEM);
  }
  if (inverse) {
    double scale = 1.0 / n;
    for (int32_t k = 1; k <= m.count; ++k) {
      out[k].re *= scale;
      out[k].im *= scale;
    }
  }
  return r;
}

}  // namespace

Datum* fft_(Datum* a, CallInfo* ci) { return transform(a, ci, false); }
Datum* ifft_(Datum* a, CallInfo* ci) { return transform(a, ci, true); }
