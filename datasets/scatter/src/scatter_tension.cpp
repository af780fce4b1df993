// The parametric curve under tension through a polygon, parametrised by
// its arc length: set-up of the second-derivative terms, points of the
// curve, end-slope weights and the interval search.
#include <cmath>

#include "lm_data/contour.h"
#include "lm_data/scatter.h"

namespace lmdata {

namespace {
// The formulas below multiply u by (1 + Sinhm(u)) to get sinh(u), so the result stands for sinh(u)
// / u - 1.
double Sinhm(double u) {
  double s = 0;
  HyperbolicTerms(&s, nullptr, u, -1);
  return s;
}
double Coshm(double u) {
  double c = 0;
  HyperbolicTerms(nullptr, &c, u, 1);
  return c;
}
// Kept between calls and shared by whatever curves are evaluated; only a starting guess, which
// FindInterval brings into 1..n-1 before use.
int32_t g_lastInterval = 1;
}  // namespace

// Weights for which c1 * f1 + c2 * f2 + c3 * f3 is the slope at the end point; del1 and del2 are
// the signed distances to the next two points and must differ. With sigma 0 it is the slope of a
// parabola: distances 1 and 2 give -1.5, 2, -0.5.
void EndSlopeWeights(double del1, double del2, double sigma, double* c1, double* c2, double* c3,
                     int32_t n) {
  *c3 = 0;
  if (n == 2) {
    *c1 = -1 / del1;
    *c2 = 1 / del1;
    return;
  }
  if (sigma == 0) {
    *c1 = -(del1 + del2) / (del1 * del2);
    *c2 = del2 / (del1 * (del2 - del1));
    *c3 = -del1 / (del2 * (del2 - del1));
    return;
  }
  const double coshm1 = Coshm(sigma * del1), coshm2 = Coshm(sigma * del2);
  // 2 * prod equals cosh(sigma * del2) - cosh(sigma * del1), written as a product of two sinh so
  // that close values are not subtracted.
  const double dp = sigma * (del1 + del2) / 2, dm = sigma * (del2 - del1) / 2;
  const double sinhmp = Sinhm(dp), sinhmm = Sinhm(dm);
  const double prod = dp * dm * (1 + sinhmp) * (1 + sinhmm);
  const double denom = coshm1 * (del2 - del1) - 2 * del1 * prod;
  *c1 = 2 * prod / denom;
  *c2 = -coshm2 / denom;
  *c3 = coshm1 / denom;
}

// Arrays start at index 1. A t outside the range gets the first or last interval; a t on an inner
// knot may get either neighbour, depending on the remembered interval.
int32_t FindInterval(double t, const double* s, int32_t n) {
  if (n < 2) return 1;
  int32_t i = g_lastInterval;
  if (i >= n) i = n / 2;
  if (i < 1) i = 1;
  auto search = [&](int32_t lo, int32_t hi) {
    // The interval lo..hi-1 holds t; halve it until s[m] <= t <= s[m + 1].
    while (hi - lo > 1) {
      const int32_t m = (lo + hi) / 2;
      if (t < s[m])
        hi = m;
      else
        lo = m;
    }
    return lo;
  };
  int32_t r;
  if (t < s[i]) {
    // Past this test t > s[2] and t < s[i], so i is at least 3 and the search has a valid range.
    r = t <= s[2] ? 1 : search(2, i);
  } else if (t <= s[i + 1]) {
    r = i;
  } else if (t >= s[n - 1]) {
    r = n - 1;
  } else {
    r = search(i + 1, n - 1);
  }
  g_lastInterval = r;
  return r;
}

void TensionCurveSetup(int32_t n, const double* x, const double* y, double slp1, double slpn,
                       int islpsw, double* xp, double* yp, double* temp, double* s, double sigma,
                       int* ierr) {
  *ierr = 0;
  if (n <= 1) {
    *ierr = 1;
    return;
  }
  s[1] = 0;
  for (int32_t i = 2; i <= n; ++i) s[i] = s[i - 1] + std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
  // Coinciding neighbours would make a chord length h of 0, a divisor further down.
  for (int32_t i = 2; i <= n; ++i)
    if (s[i] == s[i - 1]) {
      *ierr = 2;
      return;
    }
  // Tension relative to the mean chord length, so scaling the polygon does not change the curve's
  // shape: sigma 2, 4 points and length 6 give 2 * 3 / 6 = 1.
  const double sigmap = std::fabs(sigma) * (n - 1) / s[n];
  double c1, c2, c3;

  // Start slope: a unit tangent.
  double xs, ys;
  // islpsw: 0 takes both slopes as given, 1 estimates the end, 2 the start, 3 both.
  if (islpsw < 2) {
    xs = std::cos(slp1);
    ys = std::sin(slp1);
  } else {
    const double d1 = s[2] - s[1], d2 = n > 2 ? s[3] - s[1] : 2 * d1;
    EndSlopeWeights(d1, d2, sigmap, &c1, &c2, &c3, n);
    xs = c1 * x[1] + c2 * x[2] + (n > 2 ? c3 * x[3] : 0);
    ys = c1 * y[1] + c2 * y[2] + (n > 2 ? c3 * y[3] : 0);
    const double len = std::hypot(xs, ys);
    xs /= len;
    ys /= len;
  }
  // End slope.
  double xe, ye;
  if (islpsw == 1 || islpsw == 3) {
    // Distances are negated because the neighbours lie behind the end point; the slope still
    // points along growing s.
    const double d1 = s[n] - s[n - 1], d2 = n > 2 ? s[n] - s[n - 2] : 2 * d1;
    EndSlopeWeights(-d1, -d2, sigmap, &c1, &c2, &c3, n);
    xe = c1 * x[n] + c2 * x[n - 1] + (n > 2 ? c3 * x[n - 2] : 0);
    ye = c1 * y[n] + c2 * y[n - 1] + (n > 2 ? c3 * y[n - 2] : 0);
    const double len = std::hypot(xe, ye);
    xe /= len;
    ye /= len;
  } else {
    xe = std::cos(slpn);
    ye = std::sin(slpn);
  }

  // The tridiagonal system: first row from the start slope, interior rows
  // from the change of chord direction, last row from the end slope.
  double h = s[2] - s[1];
  // Forward elimination: temp keeps the reduced superdiagonal. The matrix depends on s and sigma
  // alone, so x and y share it.
  double diag, sdiag;
  TensionTerms(&diag, &sdiag, sigmap, h);
  double dx1 = (x[2] - x[1]) / h, dy1 = (y[2] - y[1]) / h;
  xp[1] = (dx1 - xs) / diag;
  yp[1] = (dy1 - ys) / diag;
  temp[1] = sdiag / diag;
  for (int32_t i = 2; i < n; ++i) {
    h = s[i + 1] - s[i];
    double diagin, sdiagin;
    TensionTerms(&diagin, &sdiagin, sigmap, h);
    const double dx2 = (x[i + 1] - x[i]) / h, dy2 = (y[i + 1] - y[i]) / h;
    const double d = diag + diagin - sdiag * temp[i - 1];
    xp[i] = (dx2 - dx1 - sdiag * xp[i - 1]) / d;
    yp[i] = (dy2 - dy1 - sdiag * yp[i - 1]) / d;
    temp[i] = sdiagin / d;
    dx1 = dx2;
    dy1 = dy2;
    diag = diagin;
    sdiag = sdiagin;
  }
  const double d = diag - sdiag * temp[n - 1];
  xp[n] = (xe - dx1 - sdiag * xp[n - 1]) / d;
  yp[n] = (ye - dy1 - sdiag * yp[n - 1]) / d;
  // Back substitution, from the last row up, turns xp and yp into the final terms.
  for (int32_t i = n - 1; i >= 1; --i) {
    xp[i] -= temp[i] * xp[i + 1];
    yp[i] -= temp[i] * yp[i + 1];
  }
}

// t is the fraction of the arc length, 0 to 1. Pass the sigma, n and s of the set-up, since xp and
// yp were solved for them.
void TensionCurvePoint(double t, double* xs, double* ys, int32_t n, const double* x,
                       const double* y, const double* xp, const double* yp, const double* s,
                       double sigma) {
  if (n < 2) {
    *xs = n == 1 ? x[1] : 0;
    *ys = n == 1 ? y[1] : 0;
    return;
  }
  const double tn = t * s[n];
  const int32_t i1 = FindInterval(tn, s, n), i2 = i1 + 1;
  const double sigmap = std::fabs(sigma) * (n - 1) / s[n];
  const double d1 = tn - s[i1], d2 = s[i2] - tn, d = s[i2] - s[i1];
  const double bx = (x[i2] * d1 + x[i1] * d2) / d, by = (y[i2] * d1 + y[i1] * d2) / d;
  if (sigmap == 0) {
    // Both weights contain d1 * d2, so the correction vanishes at the knots and the curve meets
    // the data points.
    const double w = d1 * d2 / (6 * d), c1 = (d1 + d) * w, c2 = (d2 + d) * w;
    *xs = bx - xp[i2] * c1 - xp[i1] * c2;
    *ys = by - yp[i2] * c1 - yp[i1] * c2;
    return;
  }
  // Here too c1 and c2 are 0 at both knots: either d1 or d2 is 0, or s1 or s2 equals ss. q would
  // be 0 without tension, hence the separate cubic case.
  const double ss = Sinhm(sigmap * d), s1 = Sinhm(sigmap * d1), s2 = Sinhm(sigmap * d2);
  const double q = sigmap * d * sigmap * (1 + ss);
  const double c1 = d1 * (s1 - ss) / q, c2 = d2 * (s2 - ss) / q;
  *xs = bx + xp[i2] * c1 + xp[i1] * c2;
  *ys = by + yp[i2] * c1 + yp[i1] * c2;
}

}  // namespace lmdata
