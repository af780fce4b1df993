// fspline, pspline and _akimaspline: points x 2 results from the splines
// under tension of lm_math and from Akima's method computed here.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "kvmath/math_spline.h"
#include "lib_args.h"
#include "lib_functions.h"

using namespace lmlib;

namespace {

// Numeric failures give the number 0 without an error code.
Datum* zero(CallInfo* ci) { return or_no_memory(new_number(0), ci); }

// A points x 2 result filled by fn(i, &x, &y) for i = 0..rows-1.
template <class F>
Datum* points(int64_t rows, CallInfo* ci, F fn) {
  if (rows > INT32_MAX / 2) return fail(ci, QL_E_NOMEM);
  Datum* r = new_real(int32_t(rows), 2);
  if (!r) return fail(ci, QL_E_NOMEM);
  double* e = r[1].u.m.re;
  for (int64_t i = 0; i < rows; ++i) fn(i, &e[i + 1], &e[rows + i + 1]);
  return r;
}

// Checks x and y (real matrices) and the optional number arguments from
// `first_number` on.
uint32_t check_spline_args(Datum* a, CallInfo* ci, int first_number, int last_number) {
  for (int k = 1; k <= ci->nargs; ++k) {
    if (a[k].type != DT_REAL_MATRIX) return QL_E_ARGTYPE;
    if (k >= first_number && k <= last_number && a[k].u.m.count != 1) return QL_E_ARGFORMAT;
  }
  return 0;
}

}  // namespace

Datum* fspline_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 2 || ci->nargs > 4) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_spline_args(a, ci, 3, 3)) return fail(ci, e);
  const MatrixDesc &mx = a[1].u.m, &my = a[2].u.m;
  int n = mx.count;
  if (my.count != n || n < 3) return zero(ci);
  const double* x = mx.re + 1;
  const double* y = my.re + 1;
  double smoothing = ci->nargs >= 3 ? number_of(a[3]) : 0;
  // The result abscissae: generated from the first to the last x, x itself,
  // or given.
  int64_t count = 100;
  const double* given = nullptr;
  if (ci->nargs == 4) {
    const MatrixDesc& m4 = a[4].u.m;
    if (m4.count == 1 && m4.re[1] != 0) {
      count = to_int(m4.re[1]);
    } else if (m4.count == 1) {
      count = n;
      given = x;
    } else {
      count = m4.count;
      given = m4.re + 1;
    }
  }
  if (count < 3) return zero(ci);
  try {
    double mean = 0;
    for (int i = 0; i < n; ++i) mean += y[i];
    mean /= n;
    double ss = 0;
    for (int i = 0; i < n; ++i) ss += (y[i] - mean) * (y[i] - mean);
    double dev = std::sqrt(ss / (n - 1));
    std::vector<double> ys(size_t(n), 0.0), ysp(size_t(n), 0.0), yp(size_t(n), 0.0);
    if (math_spline_fit(n, x, y, &dev, 1, smoothing, std::sqrt(2.0 / n), ys.data(), ysp.data(), 1.0) != 0)
      return zero(ci);
    if (math_spline_eval(n, x, ys.data(), 0, 0, 3, yp.data(), 0.0) != 0) return zero(ci);
    double step = (x[n - 1] - x[0]) / double(count - 1);
    double t = x[0];
    return points(count, ci, [&](int64_t i, double* px, double* py) {
      double u = given ? given[i] : t;
      *px = u;
      *py = math_spline_value(u, n, x, ys.data(), yp.data(), 0.0);
      t += step;
    });
  } catch (const std::bad_alloc&) {
    return fail(ci, QL_E_NOMEM);
  }
}

Datum* pspline_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 2 || ci->nargs > 4) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_spline_args(a, ci, 3, 4)) return fail(ci, e);
  const MatrixDesc &mx = a[1].u.m, &my = a[2].u.m;
  int n = mx.count;
  if (my.count != n || n < 3) return zero(ci);
  double tension = ci->nargs >= 3 ? number_of(a[3]) : 0;
  if (std::fabs(tension) > 50) tension = 50;
  int64_t count = ci->nargs == 4 ? to_int(number_of(a[4])) : 100;
  if (count < 3) return zero(ci);
  const double* x = mx.re + 1;
  const double* y = my.re + 1;
  try {
    std::vector<double> xp(static_cast<size_t>(n)), yp(static_cast<size_t>(n)), s(static_cast<size_t>(n));
    if (math_pspline_fit(n, x, y, 0, 0, 3, xp.data(), yp.data(), s.data(), tension) != 0) return zero(ci);
    double step = 1.0 / double(count - 1), t = 0;
    return points(count, ci, [&](int64_t, double* px, double* py) {
      math_pspline_eval(t, n, x, y, xp.data(), yp.data(), s.data(), tension, px, py);
      t += step;
    });
  } catch (const std::bad_alloc&) {
    return fail(ci, QL_E_NOMEM);
  }
}

namespace {

// Akima's interpolation with two extrapolated points at each end; arrays
// are indexed by position 1..n+4 as in the method's description.
struct Akima {
  int n;
  std::vector<double> X, Y, DX, M, T, C2, C3;
  explicit Akima(int n_) : n(n_) {
    size_t sz = size_t(n) + 5;
    X.assign(sz, 0);
    Y.assign(sz, 0);
    DX.assign(sz, 0);
    M.assign(sz, 0);
    T.assign(sz, 0);
    C2.assign(sz, 0);
    C3.assign(sz, 0);
  }
  void segment(int k) {
    DX[size_t(k)] = X[size_t(k) + 1] - X[size_t(k)];
    M[size_t(k)] = (Y[size_t(k) + 1] - Y[size_t(k)]) / DX[size_t(k)];
  }
  void build(const double* x, const double* y) {
    for (int i = 0; i < n; ++i) {
      X[size_t(i) + 3] = x[i];
      Y[size_t(i) + 3] = y[i];
    }
    for (int k = 3; k <= n + 1; ++k) segment(k);
    X[2] = X[4] + X[3] - X[5];
    Y[2] = Y[3] + (M[4] - 2 * M[3]) * (X[3] - X[2]);
    segment(2);
    X[1] = 2 * X[3] - X[5];
    Y[1] = Y[2] + (M[3] - 2 * M[2]) * (X[2] - X[1]);
    segment(1);
    size_t N = size_t(n);
    X[N + 3] = X[N + 1] + X[N + 2] - X[N];
    Y[N + 3] = Y[N + 2] + (2 * M[N + 1] - M[N]) * (X[N + 3] - X[N + 2]);
    segment(n + 2);
    X[N + 4] = 2 * X[N + 2] - X[N];
    Y[N + 4] = Y[N + 3] + (2 * M[N + 2] - M[N + 1]) * (X[N + 4] - X[N + 3]);
    segment(n + 3);
    for (size_t k = 3; k <= N + 2; ++k) {
      double w1 = std::fabs(M[k - 1] - M[k - 2]), w2 = std::fabs(M[k + 1] - M[k]);
      T[k] = w1 + w2 == 0 ? (M[k - 1] + M[k]) / 2 : (w2 * M[k - 1] + w1 * M[k]) / (w1 + w2);
    }
    for (size_t k = 3; k <= N + 2; ++k) {
      C2[k] = (3 * M[k] - 2 * T[k] - T[k + 1]) / DX[k];
      C3[k] = (T[k] + T[k + 1] - 2 * M[k]) / (DX[k] * DX[k]);
    }
  }
  // The segment of u, walking on from k: forward as far as needed, back one
  // step, or by bisection when u lies further back. Segments 3..n+2 only:
  // the last one serves every abscissa beyond the last point.
  int find(double u, int k) const {
    const int first = 3, last = n + 2;
    while (k < last && u >= X[size_t(k) + 1]) ++k;
    if (k > first && u < X[size_t(k)]) {
      if (u >= X[size_t(k) - 1]) return k - 1;
      auto it = std::upper_bound(X.begin() + first, X.begin() + last + 1, u);
      k = int(it - X.begin()) - 1;
      if (k < first) k = first;
    }
    return k;
  }
  double value(int k, double u) const {
    double d = u - X[size_t(k)];
    return Y[size_t(k)] + d * (T[size_t(k)] + d * (C2[size_t(k)] + d * C3[size_t(k)]));
  }
};

}  // namespace

Datum* _akimaspline_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 3) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_spline_args(a, ci, 0, -1)) return fail(ci, e);
  const MatrixDesc &mx = a[1].u.m, &my = a[2].u.m, &mu = a[3].u.m;
  int n = mx.count;
  if (my.count != n || n < 3) return zero(ci);
  const double* x = mx.re + 1;
  for (int i = 0; i + 1 < n; ++i)
    if (!(x[i + 1] > x[i])) return zero(ci);  // the method needs ascending abscissae
  try {
    Akima ak(n);
    ak.build(x, my.re + 1);
    int k = 3;
    return points(mu.count, ci, [&](int64_t i, double* px, double* py) {
      double u = mu.re[i + 1];
      k = ak.find(u, k);
      *px = u;
      *py = ak.value(k, u);
    });
  } catch (const std::bad_alloc&) {
    return zero(ci);  // the working storage could not be had
  }
}
