// Splines under tension: the interpolating spline and its values, the plane
// curve, and the smoothing spline found by Newton's method on Reinsch's
// multiplier. Written from the published algorithms.
//
// On an interval of width h with scaled tension s (z = s h), the spline is
//   f(t) = yp(i) g(a) + yp(i+1) g(b) + y(i) a/h + y(i+1) b/h,
//   a = x(i+1) - t, b = t - x(i), g(a) = (sinh(s a)/sinh(z) - a/h) / s^2,
// and continuity of f' gives a tridiagonal system in the second derivatives
// yp with the coefficients d = g'(h) = h (z coth z - 1)/z^2 (diagonal) and
// o = -g'(0) = h (1 - z/sinh z)/z^2 (beside it). For z up to 2 all three
// are summed as series (exact at z = 0: the cubic spline, d = h/3, o = h/6);
// beyond, they are written with exp(-z) so that nothing overflows.
#include "kvmath/math_spline.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr double kSeriesLimit = 2.0;

// z / sinh z, 1 at 0.
double z_over_sinh(double z) {
  if (z == 0) return 1;
  if (z < 1e-4) return 1 - z * z / 6;
  double e = std::exp(-z);
  return 2 * z * e / -std::expm1(-2 * z);
}

// The diagonal and side coefficients of an interval.
void coefficients(double h, double s, double* d, double* o) {
  double z = s * h;
  if (z <= kSeriesLimit) {
    // d = h (z/sinh z) sum 2k z^(2k-2)/(2k+1)!, o = h (z/sinh z) sum z^(2k-2)/(2k+1)!
    double z2 = z * z, term = 1.0 / 6.0, sd = 0, so = 0;
    for (int k = 1; k < 30; ++k) {
      so += term;
      sd += 2 * k * term;
      if (term < 1e-18 * so) break;
      term *= z2 / ((2.0 * k + 2) * (2.0 * k + 3));
    }
    double r = z_over_sinh(z);
    *d = h * r * sd;
    *o = h * r * so;
    return;
  }
  double e2 = std::exp(-2 * z);
  double coth = (1 + e2) / (1 - e2);
  *d = h * (z * coth - 1) / (z * z);
  *o = h * (1 - z_over_sinh(z)) / (z * z);
}

// g(a) for a + b = h (a, b may leave [0, h] when extrapolating).
double g_term(double a, double b, double h, double s) {
  double z = s * h, u = s * a;
  if (z <= kSeriesLimit && std::fabs(u) <= 2 * kSeriesLimit) {
    // g = (a/h)(z/sinh z)(a^2 - h^2) sum s^(2k-2) P_k/(2k+1)!, P_1 = 1,
    // P_k = a^2 P_(k-1) + h^(2k-2); a^2 - h^2 = -b (a + h) without cancellation.
    double s2 = s * s, a2 = a * a, h2 = h * h;
    double p = 1, hp = 1, sp = 1, fact = 6, sum = 0;
    for (int k = 1; k < 40; ++k) {
      double term = sp * p / fact;
      sum += term;
      if (std::fabs(term) <= 1e-18 * std::fabs(sum)) break;
      hp *= h2;
      p = a2 * p + hp;
      sp *= s2;
      fact *= (2.0 * k + 2) * (2.0 * k + 3);
    }
    return (a / h) * z_over_sinh(z) * (-b * (a + h)) * sum;
  }
  // sinh(u)/sinh(z) through exponentials of non-positive arguments.
  double ratio;
  if (u >= 0) ratio = std::exp(u - z) * -std::expm1(-2 * u) / -std::expm1(-2 * z);
  else ratio = -std::exp(-u - z) * -std::expm1(2 * u) / -std::expm1(-2 * z);
  return (ratio - a / h) / (s * s);
}

// Scaled tension.
double scaled_tension(double sigma, int n, double span) {
  double s = std::fabs(sigma) * (n - 1) / span;
  return std::isfinite(s) ? s : 0;
}

// Slopes of the quadratic through three points at its first and last point.
double start_slope(const double* x, const double* y, int n) {
  double s0 = (y[1] - y[0]) / (x[1] - x[0]);
  if (n < 3) return s0;
  double s1 = (y[2] - y[1]) / (x[2] - x[1]);
  return s0 - (s1 - s0) * (x[1] - x[0]) / (x[2] - x[0]);
}
double end_slope(const double* x, const double* y, int n) {
  double s1 = (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]);
  if (n < 3) return s1;
  double s0 = (y[n - 2] - y[n - 3]) / (x[n - 2] - x[n - 3]);
  return s1 + (s1 - s0) * (x[n - 1] - x[n - 2]) / (x[n - 1] - x[n - 3]);
}

// Solves the tridiagonal system of the interpolating spline with end slopes
// slp1, slpn into yp.
void solve_interpolating(int n, const double* x, const double* y, double slp1, double slpn, double s,
                         double* yp) {
  std::vector<double> diag(static_cast<size_t>(n)), side(static_cast<size_t>(n)), rhs(static_cast<size_t>(n));
  double prev_s = 0;
  for (int i = 0; i < n - 1; ++i) {
    double h = x[i + 1] - x[i], d, o;
    coefficients(h, s, &d, &o);
    double slope = (y[i + 1] - y[i]) / h;
    diag[size_t(i)] += d;
    diag[size_t(i) + 1] += d;
    side[size_t(i)] = o;
    rhs[size_t(i)] += i == 0 ? slope - slp1 : slope - prev_s;
    prev_s = slope;
  }
  rhs[size_t(n) - 1] = slpn - prev_s;
  // Thomas algorithm; the matrix is symmetric and diagonally dominant.
  for (int i = 1; i < n; ++i) {
    double m = side[size_t(i) - 1] / diag[size_t(i) - 1];
    diag[size_t(i)] -= m * side[size_t(i) - 1];
    rhs[size_t(i)] -= m * rhs[size_t(i) - 1];
  }
  yp[n - 1] = rhs[size_t(n) - 1] / diag[size_t(n) - 1];
  for (int i = n - 2; i >= 0; --i) yp[i] = (rhs[size_t(i)] - side[size_t(i)] * yp[i + 1]) / diag[size_t(i)];
}

int interval_of(double t, int n, const double* x) {
  if (t <= x[0]) return 0;
  if (t >= x[n - 1]) return n - 2;
  return int(std::upper_bound(x, x + n, t) - x) - 1;
}

double value_in(int i, double t, const double* x, const double* y, const double* yp, double s) {
  double h = x[i + 1] - x[i], a = x[i + 1] - t, b = t - x[i];
  return yp[i] * g_term(a, b, h, s) + yp[i + 1] * g_term(b, a, h, s) + (y[i] * a + y[i + 1] * b) / h;
}

// The symmetric band matrix A + p T of the smoothing step (half-bandwidth
// 2) factored as L D L^T and solved.
struct Band {
  std::vector<double> d0, d1, d2;  // (i,i), (i,i+1), (i,i+2)
  std::vector<double> D, l1, l2;   // factors: l1[i] = L(i, i-1), l2[i] = L(i, i-2)
  explicit Band(size_t m) : d0(m), d1(m), d2(m), D(m), l1(m), l2(m) {}
  bool factor() {
    size_t m = d0.size();
    for (size_t j = 0; j < m; ++j) {
      double dj = d0[j];
      if (j >= 1) dj -= l1[j] * l1[j] * D[j - 1];
      if (j >= 2) dj -= l2[j] * l2[j] * D[j - 2];
      if (!(dj > 0) || !std::isfinite(dj)) return false;
      D[j] = dj;
      // L(j+1, j) = (A(j+1, j) - L(j+1, j-1) L(j, j-1) D(j-1)) / D(j)
      if (j + 1 < m) l1[j + 1] = (d1[j] - (j >= 1 ? l2[j + 1] * l1[j] * D[j - 1] : 0)) / dj;
      if (j + 2 < m) l2[j + 2] = d2[j] / dj;
    }
    return true;
  }
  void solve(std::vector<double>& b) const {
    size_t m = b.size();
    for (size_t i = 1; i < m; ++i) {
      b[i] -= l1[i] * b[i - 1];
      if (i >= 2) b[i] -= l2[i] * b[i - 2];
    }
    for (size_t i = 0; i < m; ++i) b[i] /= D[i];
    for (size_t i = m; i-- > 0;) {
      if (i + 1 < m) b[i] -= l1[i + 1] * b[i + 1];
      if (i + 2 < m) b[i] -= l2[i + 2] * b[i + 2];
    }
  }
};

}  // namespace

int math_spline_eval(int n, const double* x, const double* y, double slp1, double slpn, int islpsw,
                     double* yp, double sigma) {
  if (n < 2) return MATH_SPLINE_TOO_FEW;
  for (int i = 0; i + 1 < n; ++i)
    if (!(x[i + 1] > x[i])) return MATH_SPLINE_NOT_INCREASING;
  if (islpsw == 2 || islpsw == 3) slp1 = start_slope(x, y, n);
  if (islpsw == 1 || islpsw == 3) slpn = end_slope(x, y, n);
  try {
    solve_interpolating(n, x, y, slp1, slpn, scaled_tension(sigma, n, x[n - 1] - x[0]), yp);
  } catch (const std::bad_alloc&) {
    return MATH_SPLINE_NO_MEMORY;
  }
  return MATH_SPLINE_OK;
}

double math_spline_value(double t, int n, const double* x, const double* y, const double* yp, double sigma) {
  if (n < 2) return n == 1 ? y[0] : 0;
  double s = scaled_tension(sigma, n, x[n - 1] - x[0]);
  return value_in(interval_of(t, n, x), t, x, y, yp, s);
}

int math_spline_fit(int n, const double* x, const double* y, const double* d, int isw, double s,
                    double eps, double* ys, double* ysp, double sigma) {
  if (n < 2) return MATH_SPLINE_TOO_FEW;
  if (!(s >= 0)) return MATH_SPLINE_NEGATIVE_S;
  if (!(eps >= 0 && eps <= 1)) return MATH_SPLINE_BAD_EPS;
  for (int i = 0; i + 1 < n; ++i)
    if (!(x[i + 1] > x[i])) return MATH_SPLINE_FIT_NOT_INCREASING;
  bool constant = std::all_of(y, y + n, [&](double v) { return v == y[0]; });
  if (constant) {
    // Nothing to smooth, and no deviation to divide by.
    std::copy(y, y + n, ys);
    std::fill(ysp, ysp + n, 0.0);
    return MATH_SPLINE_OK;
  }
  for (int i = 0; i < (isw == 1 ? 1 : n); ++i)
    if (!(d[i] > 0)) return MATH_SPLINE_BAD_D;
  auto dev = [&](int i) { return isw == 1 ? d[0] : d[i]; };
  double st = scaled_tension(sigma, n, x[n - 1] - x[0]);
  try {
    if (n == 2 || s == 0) {
      // Two points, or no smoothing: the natural spline through the points.
      std::copy(y, y + n, ys);
      std::fill(ysp, ysp + n, 0.0);
      if (n == 2) return MATH_SPLINE_OK;
    }
    size_t m = size_t(n) - 2;
    std::vector<double> h(size_t(n) - 1), dd(size_t(n) - 1), oo(size_t(n) - 1);
    for (int i = 0; i + 1 < n; ++i) {
      h[size_t(i)] = x[i + 1] - x[i];
      coefficients(h[size_t(i)], st, &dd[size_t(i)], &oo[size_t(i)]);
    }
    // T (tridiagonal) of the interior nodes 1..n-2 (index j = node - 1).
    std::vector<double> t0(m), t1(m);
    for (size_t j = 0; j < m; ++j) {
      t0[j] = dd[j] + dd[j + 1];
      t1[j] = j + 1 < m ? oo[j + 1] : 0;
    }
    // Q: column j has 1/h[j], -(1/h[j] + 1/h[j+1]), 1/h[j+1] at rows j, j+1, j+2.
    auto q = [&](size_t row, size_t col) -> double {
      if (row == col) return 1 / h[col];
      if (row == col + 1) return -(1 / h[col] + 1 / h[col + 1]);
      if (row == col + 2) return 1 / h[col + 1];
      return 0;
    };
    std::vector<double> qty(m);
    for (size_t j = 0; j < m; ++j) qty[j] = q(j, j) * y[j] + q(j + 1, j) * y[j + 1] + q(j + 2, j) * y[j + 2];
    if (s == 0) {
      // Interpolation: T c = Q^T y.
      Band b(m);
      for (size_t j = 0; j < m; ++j) {
        b.d0[j] = t0[j];
        b.d1[j] = t1[j];
      }
      if (!b.factor()) return MATH_SPLINE_NO_CONVERGENCE;
      std::vector<double> c = qty;
      b.solve(c);
      for (size_t j = 0; j < m; ++j) ysp[j + 1] = c[j];
      return MATH_SPLINE_OK;
    }
    // A = Q^T D^2 Q (pentadiagonal).
    std::vector<double> a0(m), a1(m), a2(m);
    for (size_t j = 0; j < m; ++j) {
      for (size_t r = j; r <= j + 2; ++r) {
        double w = dev(int(r)) * dev(int(r));
        a0[j] += q(r, j) * w * q(r, j);
        if (j + 1 < m && r >= j + 1) a1[j] += q(r, j) * w * q(r, j + 1);
        if (j + 2 < m && r == j + 2) a2[j] += q(r, j) * w * q(r, j + 2);
      }
    }
    std::vector<double> u, tu(m), w;
    double p = 0, F = 0;
    auto solve_at = [&](double pp, Band& b) -> bool {
      for (size_t j = 0; j < m; ++j) {
        b.d0[j] = a0[j] + pp * t0[j];
        b.d1[j] = a1[j] + pp * t1[j];
        b.d2[j] = a2[j];
      }
      if (!b.factor()) return false;
      u = qty;
      b.solve(u);
      // F = || D Q u ||^2
      F = 0;
      for (int r = 0; r < n; ++r) {
        double v = 0;
        for (size_t j = size_t(r >= 2 ? r - 2 : 0); j <= size_t(r) && j < m; ++j) v += q(size_t(r), j) * u[j];
        F += dev(r) * dev(r) * v * v;
      }
      return true;
    };
    Band b(m);
    if (!solve_at(0, b)) return MATH_SPLINE_NO_CONVERGENCE;
    if (F > s) {
      // Newton's method on 1/sqrt(F(p)) = 1/sqrt(s), from p = 0 upwards.
      double target = 1 / std::sqrt(s);
      int iter = 0;
      while (std::fabs(F - s) > eps * s) {
        if (++iter > 200) return MATH_SPLINE_NO_CONVERGENCE;
        for (size_t j = 0; j < m; ++j)
          tu[j] = t0[j] * u[j] + (j + 1 < m ? t1[j] * u[j + 1] : 0) + (j >= 1 ? t1[j - 1] * u[j - 1] : 0);
        w = tu;
        b.solve(w);
        double utu = 0, tuw = 0;
        for (size_t j = 0; j < m; ++j) {
          utu += u[j] * tu[j];
          tuw += tu[j] * w[j];
        }
        double dF = -2 * (utu - p * tuw);
        double phi = 1 / std::sqrt(F);
        double dphi = -0.5 * dF / (F * std::sqrt(F));
        if (!(dphi > 0) || !std::isfinite(dphi)) return MATH_SPLINE_NO_CONVERGENCE;
        double next = p + (target - phi) / dphi;
        if (!(next > 0) || !std::isfinite(next)) next = p > 0 ? p * 0.5 : 1e-12;
        p = next;
        if (!solve_at(p, b)) return MATH_SPLINE_NO_CONVERGENCE;
      }
    } else {
      p = 0;  // the least-squares line already meets s
    }
    // f = y - D^2 Q u; second derivatives c = p u with natural ends.
    for (int r = 0; r < n; ++r) {
      double v = 0;
      for (size_t j = size_t(r >= 2 ? r - 2 : 0); j <= size_t(r) && j < m; ++j) v += q(size_t(r), j) * u[j];
      ys[r] = y[r] - dev(r) * dev(r) * v;
    }
    ysp[0] = ysp[n - 1] = 0;
    for (size_t j = 0; j < m; ++j) ysp[j + 1] = p * u[j];
  } catch (const std::bad_alloc&) {
    return MATH_SPLINE_NO_MEMORY;
  }
  return MATH_SPLINE_OK;
}

int math_pspline_fit(int n, const double* x, const double* y, double slp1, double slpn, int islpsw,
                     double* xp, double* yp, double* s, double sigma) {
  if (n < 2) return MATH_SPLINE_TOO_FEW;
  s[0] = 0;
  for (int i = 1; i < n; ++i) {
    double step = std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
    if (!(step > 0)) return MATH_SPLINE_COINCIDENT;
    s[i] = s[i - 1] + step;
  }
  if (!std::isfinite(s[n - 1])) return MATH_SPLINE_COINCIDENT;
  double xs1 = std::cos(slp1), ys1 = std::sin(slp1), xsn = std::cos(slpn), ysn = std::sin(slpn);
  if (islpsw == 2 || islpsw == 3) {
    xs1 = start_slope(s, x, n);
    ys1 = start_slope(s, y, n);
  }
  if (islpsw == 1 || islpsw == 3) {
    xsn = end_slope(s, x, n);
    ysn = end_slope(s, y, n);
  }
  double st = scaled_tension(sigma, n, s[n - 1]);
  try {
    solve_interpolating(n, s, x, xs1, xsn, st, xp);
    solve_interpolating(n, s, y, ys1, ysn, st, yp);
  } catch (const std::bad_alloc&) {
    return MATH_SPLINE_NO_MEMORY;
  }
  return MATH_SPLINE_OK;
}

void math_pspline_eval(double t, int n, const double* x, const double* y, const double* xp, const double* yp,
                       const double* s, double sigma, double* xs, double* ys) {
  if (n < 2) {
    *xs = n == 1 ? x[0] : 0;
    *ys = n == 1 ? y[0] : 0;
    return;
  }
  double len = s[n - 1];
  double st = scaled_tension(sigma, n, len);
  double arc = t * len;
  int i = interval_of(arc, n, s);
  *xs = value_in(i, arc, s, x, xp, st);
  *ys = value_in(i, arc, s, y, yp, st);
}
