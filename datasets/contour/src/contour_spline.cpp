// Parametric cubic splines over the chord length (isoline smoothing and the
// exported c_spline) and the hyperbolic terms of splines under tension.
#include <algorithm>
#include <cmath>
#include <vector>

#include "lm_data/contour.h"
#include "xlib/x_vector.h"

namespace {

// Fits and samples smooth curves through points, and computes the hyperbolic terms of tension
// splines. c_spline and SmoothIsoline scale the coordinates, ChordAndThin then turns them into a
// strictly increasing parameter t, and SampleSplines fits x(t) and y(t) separately with
// NaturalSpline and reads them with SplineValue. The thinning has to come before the fit, which
// divides by the steps of t. Arrays are 1-based throughout, and failure is reported as -1.
// HyperbolicTerms and TensionTerms stand apart from this path and share no state with it.
constexpr double kNaturalSlope = 1e31;

// A 1-based work vector from the base runtime, freed on scope exit.
struct WorkVector {
  // v is null for n below 1, so users test v before indexing it.
  explicit WorkVector(long n) : n_(n), v(n >= 1 ? x_vector(1, n) : nullptr) {}
  ~WorkVector() { x_free_vector(v, 1, n_); }
  // A copy would free the same block a second time.
  WorkVector(const WorkVector&) = delete;
  WorkVector& operator=(const WorkVector&) = delete;
  long n_;
  double* v;
};

// The chord parameter over x, y (1..n) and the removal of points whose
// parameter step is 1e-6 or less; returns the number of points kept.
int32_t ChordAndThin(double* x, double* y, double* t, int32_t n) {
  t[1] = 0;
  for (int32_t i = 1; i < n; ++i) t[i + 1] = t[i] + std::hypot(x[i + 1] - x[i], y[i + 1] - y[i]);
  int32_t i = 1;
  while (i < n) {
    if (t[i + 1] - t[i] > 1e-6) {
      ++i;
      continue;
    }
    // The earlier point of a close pair goes and the later one moves into its place, so the last
    // point always survives. With t = 0, 1, 1, 3 the second point is dropped, leaving 0, 1, 3. The
    // index stays put because the new step at i must be tested too.
    for (int32_t k = i; k < n; ++k) {
      x[k] = x[k + 1];
      y[k] = y[k + 1];
      t[k] = t[k + 1];
    }
    --n;
  }
  return n;
}

// Samples the splines of x and y over t at m evenly spaced parameters.
int SampleSplines(const double* t, const double* x, const double* y, int32_t n, double* xo,
                  double* yo, int32_t m) {
  WorkVector x2(n), y2(n);
  if (!x2.v || !y2.v) return -1;
  if (NaturalSpline(t, x, n, kNaturalSlope, kNaturalSlope, x2.v) != 0) return -1;
  if (NaturalSpline(t, y, n, kNaturalSlope, kNaturalSlope, y2.v) != 0) return -1;
  // The callers guarantee m >= 2. With t[n] = 6 and m = 4 the step is 2 and the samples lie at 0,
  // 2, 4 and 6.
  const double d = t[n] / (m - 1);
  double s = 0;
  for (int32_t k = 1; k <= m; ++k, s += d) {
    // The accumulated step may overshoot the end by a rounding unit.
    const double sk = k == m ? t[n] : std::min(s, t[n]);
    if (SplineValue(t, x, x2.v, n, sk, &xo[k]) != 0) return -1;
    if (SplineValue(t, y, y2.v, n, sk, &yo[k]) != 0) return -1;
  }
  return 0;
}

// sinh(a)/a - 1 and (cosh(a) - 1 - a²/2)/a² by their Taylor series, for
// 0 <= a <= 2 (the terms fall below 1e-17 relative within 16 steps).
double SinhmSeries(double a) {
  const double a2 = a * a;
  double term = a2 / 6, sum = 0;
  for (int k = 1; k < 20 && term > 1e-18 * sum; ++k) {
    sum += term;
    // For k = 1 the divisor is 4 * 5, which turns a²/6 into a⁴/120. With a = 0 the first term is
    // 0, the loop does not run and the result is 0.
    term *= a2 / ((2 * k + 2) * (2 * k + 3));
  }
  return sum;
}
double CoshmmSeries(double a) {
  const double a2 = a * a;
  double term = a2 / 24, sum = 0;
  for (int k = 1; k < 20 && term > 1e-18 * sum; ++k) {
    sum += term;
    term *= a2 / ((2 * k + 3) * (2 * k + 4));
  }
  return sum;
}

// For small a, sinh(a)/a is close to 1 and subtracting 1 would lose digits; at 0 it would also
// divide by zero. The series avoids both.
double Sinhm(double a) { return a <= 2 ? SinhmSeries(a) : std::sinh(a) / a - 1; }
// cosh(a) - 1 = 2 sinh²(a/2): no cancellation at any size.
double Coshm(double a) {
  const double s = std::sinh(a / 2);
  return 2 * s * s;
}
double Coshmm(double a) { return a <= 2 ? CoshmmSeries(a) : (Coshm(a) - a * a / 2) / (a * a); }

}  // namespace

// Solves the tridiagonal system for the second derivatives: a forward sweep leaves factors in y2
// and right-hand sides in u, then back substitution overwrites y2. t must be strictly increasing.
// An end slope of 0.99e30 or more means a second derivative of 0 at that end.
int NaturalSpline(const double* t, const double* v, int32_t n, double yp1, double ypn, double* y2) {
  if (n < 2) return -1;
  WorkVector u(n);
  if (!u.v) return -1;
  if (yp1 >= 0.99e30) {
    y2[1] = 0;
    u.v[1] = 0;
  } else {
    y2[1] = -0.5;
    u.v[1] = 3 / (t[2] - t[1]) * ((v[2] - v[1]) / (t[2] - t[1]) - yp1);
  }
  for (int32_t i = 2; i < n; ++i) {
    const double sig = (t[i] - t[i - 1]) / (t[i + 1] - t[i - 1]);
    // For t = 0, 1, 2 and v = 0, 1, 0 with natural ends, sig = 0.5 and p = 2, so y2[2] becomes
    // -0.25 and u[2] becomes -3; the back pass then gives y2 = 0, -3, 0.
    const double p = sig * y2[i - 1] + 2;
    y2[i] = (sig - 1) / p;
    const double d = (v[i + 1] - v[i]) / (t[i + 1] - t[i]) - (v[i] - v[i - 1]) / (t[i] - t[i - 1]);
    u.v[i] = (6 * d / (t[i + 1] - t[i - 1]) - sig * u.v[i - 1]) / p;
  }
  double qn = 0, un = 0;
  if (ypn < 0.99e30) {
    qn = 0.5;
    un = 3 / (t[n] - t[n - 1]) * (ypn - (v[n] - v[n - 1]) / (t[n] - t[n - 1]));
  }
  y2[n] = (un - qn * u.v[n - 1]) / (qn * y2[n - 1] + 1);
  // Runs downwards because each value needs the finished one above it.
  for (int32_t k = n - 1; k >= 1; --k) y2[k] = y2[k] * y2[k + 1] + u.v[k];
  return 0;
}

int SplineValue(const double* t, const double* v, const double* y2, int32_t n, double s,
                double* value) {
  // Bisection for the interval holding s. Outside the range the first or last interval is kept, so
  // its cubic is extended.
  int32_t lo = 1, hi = n;
  while (hi - lo > 1) {
    const int32_t k = (hi + lo) / 2;
    if (t[k] > s)
      hi = k;
    else
      lo = k;
  }
  const double h = t[hi] - t[lo];
  // Repeated parameters, or n = 1 where lo equals hi, give no interval to divide by.
  if (h == 0) return -1;
  const double a = (t[hi] - s) / h, b = (s - t[lo]) / h;
  *value = a * v[lo] + b * v[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * h * h / 6;
  return 0;
}

// Writes just the outputs the selector names and leaves the other untouched; an unknown selector
// writes nothing. The sign of x is dropped because these functions are even.
void HyperbolicTerms(double* sinhm, double* coshm, double x, int selector) {
  const double a = std::fabs(x);
  switch (selector) {
    case -1:
      *sinhm = Sinhm(a);
      return;
    case 0:
      *sinhm = Sinhm(a);
      *coshm = Coshm(a);
      return;
    case 1:
      *coshm = Coshm(a);
      return;
    case 2:
      *coshm = Coshmm(a);
      return;
    case 3:
      *sinhm = Sinhm(a);
      *coshm = Coshmm(a);
      return;
    default:
      return;
  }
}

void TensionTerms(double* diag, double* sdiag, double sigma, double del) {
  // The limit for vanishing tension, where the general formula would be 0/0.
  if (sigma == 0) {
    *diag = del / 3;
    *sdiag = del / 6;
    return;
  }
  const double sd = sigma * del;
  double sinhm = 0, coshm = 0;
  HyperbolicTerms(&sinhm, &coshm, sd, 0);
  // sd * (1 + sinhm) is sinh(sd), so this is sigma * sinh(sd).
  const double denom = sigma * sd * (1 + sinhm);
  *diag = (coshm - sinhm) / denom;
  *sdiag = sinhm / denom;
}

int32_t c_spline(double* x, double* y, int32_t n, double* xo, double* yo, int32_t m) {
  if (!x || !y || !xo || !yo || m < 2 || n < 2) return -1;
  if (n == 2) {
    const double sx = (x[2] - x[1]) / (m - 1), su = 1.0 / (m - 1);
    double px = x[1], u = 0;
    for (int32_t k = 1; k <= m; ++k, px += sx, u += su) {
      xo[k] = px;
      yo[k] = y[1] + u * (y[2] - y[1]);
    }
    return 0;
  }
  double xmin = x[1], xmax = x[1], ymin = y[1], ymax = y[1];
  for (int32_t i = 2; i <= n; ++i) {
    xmin = std::min(xmin, x[i]);
    xmax = std::max(xmax, x[i]);
    ymin = std::min(ymin, y[i]);
    ymax = std::max(ymax, y[i]);
  }
  const double rx = xmax - xmin, ry = ymax - ymin;
  // Both ranges become divisors, so three or more points on a horizontal or vertical line are
  // refused.
  if (rx == 0 || ry == 0 || !std::isfinite(rx) || !std::isfinite(ry)) return -1;
  WorkVector t(n);
  if (!t.v) return -1;
  // Scaling both axes to a span of 1 gives them equal weight in the chord length, and makes the
  // 1e-6 thinning limit relative to the data.
  for (int32_t i = 1; i <= n; ++i) {
    x[i] /= rx;
    y[i] /= ry;
  }
  const int32_t kept = ChordAndThin(x, y, t.v, n);
  int result = -1;
  if (kept >= 3) {
    // Sample into work space first so that a failure leaves xo, yo alone.
    std::vector<double> bx(size_t(m) + 1), by(size_t(m) + 1);
    if (SampleSplines(t.v, x, y, kept, bx.data(), by.data(), m) == 0) {
      for (int32_t k = 1; k <= m; ++k) {
        xo[k] = bx[size_t(k)] * rx;
        yo[k] = by[size_t(k)] * ry;
      }
      result = 0;
    }
  }
  for (int32_t i = 1; i <= kept; ++i) {
    x[i] *= rx;
    y[i] *= ry;
  }
  return result;
}

// Works on copies, so the input is never changed, and with more than two points out is written
// only after everything has succeeded. FinishLine relies on the -1 to keep its traced points.
int SmoothIsoline(const G_DPOINT* in, int32_t nin, G_DPOINT* out, int32_t nout) {
  if (!in || !out || nin < 2 || nout < 2) return -1;
  if (nin == 2) {
    const double sx = (in[2].x - in[1].x) / (nout - 1), su = 1.0 / (nout - 1);
    double px = in[1].x, u = 0;
    for (int32_t k = 1; k <= nout; ++k, px += sx, u += su)
      out[k] = G_DPOINT{px, in[1].y + u * (in[2].y - in[1].y)};
    return 0;
  }
  WorkVector x(nin), y(nin), t(nin);
  WorkVector xs(nout), ys(nout);
  if (!x.v || !y.v || !t.v || !xs.v || !ys.v) return -1;
  double xmax = in[1].x, ymax = in[1].y, xmin = in[1].x, ymin = in[1].y;
  for (int32_t i = 1; i <= nin; ++i) {
    x.v[i] = in[i].x;
    y.v[i] = in[i].y;
    xmax = std::max(xmax, in[i].x);
    ymax = std::max(ymax, in[i].y);
    xmin = std::min(xmin, in[i].x);
    ymin = std::min(ymin, in[i].y);
  }
  // A largest value of 0 cannot scale: the range serves, or 1 without one.
  if (xmax == 0) xmax = xmax - xmin != 0 ? xmax - xmin : 1;
  // Values from -4 to 0 are scaled by 4; all zeros by 1. A negative maximum flips the signs, and
  // multiplying by it at the end flips them back.
  if (ymax == 0) ymax = ymax - ymin != 0 ? ymax - ymin : 1;
  for (int32_t i = 1; i <= nin; ++i) {
    x.v[i] /= xmax;
    y.v[i] /= ymax;
  }
  const int32_t kept = ChordAndThin(x.v, y.v, t.v, nin);
  if (kept < 3) return -1;
  if (SampleSplines(t.v, x.v, y.v, kept, xs.v, ys.v, nout) != 0) return -1;
  for (int32_t k = 1; k <= nout; ++k) out[k] = G_DPOINT{xmax * xs.v[k], ymax * ys.v[k]};
  return 0;
}
