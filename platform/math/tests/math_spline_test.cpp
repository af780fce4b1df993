// Splines under tension by their properties: the cubic spline at tension 0,
// the polygon at high tension, interpolation, the least-squares line, the
// smoothing constraint, curves through their points, finite extremes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kvmath/math_spline.h"

namespace {

// The spacing is uneven on purpose of the checks below: steps run from 0.5 to 1.2, so a formula
// that assumes equal intervals would not pass.
const std::vector<double> kX = {0.0, 0.7, 1.5, 2.0, 3.1, 4.0, 5.2};
const std::vector<double> kY = {1.0, 2.2, 0.4, -0.5, 0.8, 3.0, 2.5};

TEST(SplineUnderTension, TensionZeroIsTheCubicSpline) {
  // scipy.interpolate.CubicSpline with the same end slopes (those of the
  // quadratics through the three end points), kept as a fixture.
  const double t[] = {-0.5, 0.0, 0.3, 0.7, 1.1, 1.9, 2.5, 3.3, 4.4, 5.2, 5.6};
  // The first and last values belong to t = -0.5 and 5.6, outside the points, so extrapolation is
  // pinned as well. At t = 0, 0.7 and 5.2 the curve passes through kY.
  const double want[] = {-1.1916298044363325, 1.0, 1.8615758520390688, 2.2, 1.505964207353843,
                         -0.3963176242282337, -0.377989312472263, 1.3362935132278644,
                         3.3249466727133936, 2.5000000000000004, 1.5170101647768874};
  // These are second derivatives at the points. At t = 0.3 the chord gives 1.514286; the cubic
  // term adds (0.384840 * 4.113320 + 0.349854 * 7.630503) * 0.49 / 6 = 0.347290, which makes the
  // 1.861576 in want.
  const double want_yp[] = {-4.113320039750504, -7.630502777641848, 2.48139759379577, 4.705536956488974,
                            1.447720030224078, -3.7680146636406757, -2.203294255481249};
  int n = int(kX.size());
  std::vector<double> yp(kX.size());
  // The 3 has both end slopes derived from the data, so the two zeros before it are not used as
  // slopes.
  ASSERT_EQ(math_spline_eval(n, kX.data(), kY.data(), 0, 0, 3, yp.data(), 0.0), 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(yp[size_t(i)], want_yp[i], 1e-12);
  for (int k = 0; k < 11; ++k) EXPECT_NEAR(math_spline_value(t[k], n, kX.data(), kY.data(), yp.data(), 0.0), want[k], 1e-12);
  // Tiny tension stays next to the cubic spline (no cancellation).
  std::vector<double> yq(kX.size());
  // The second derivatives depend on the tension, so they are solved for again, and the evaluation
  // must be given the same tension.
  ASSERT_EQ(math_spline_eval(n, kX.data(), kY.data(), 0, 0, 3, yq.data(), 1e-6), 0);
  for (int k = 0; k < 11; ++k)
    EXPECT_NEAR(math_spline_value(t[k], n, kX.data(), kY.data(), yq.data(), 1e-6), want[k], 1e-9);
}

TEST(SplineUnderTension, GivenSlopesAreKept) {
  int n = int(kX.size());
  std::vector<double> yp(kX.size());
  // With 0 in place of 3 the slopes 2.0 and -1.0 are taken as given.
  ASSERT_EQ(math_spline_eval(n, kX.data(), kY.data(), 2.0, -1.0, 0, yp.data(), 1.5), 0);
  double h = 1e-6;
  auto f = [&](double t) { return math_spline_value(t, n, kX.data(), kY.data(), yp.data(), 1.5); };
  // Both differences step into the data, forward at the first point and backward at the last, so
  // extrapolation plays no part.
  EXPECT_NEAR((f(kX[0] + h) - f(kX[0])) / h, 2.0, 1e-4);
  EXPECT_NEAR((f(kX[6]) - f(kX[6] - h)) / h, -1.0, 1e-4);
  // The first derivative is continuous at the inner points.
  for (int i = 1; i + 1 < n; ++i)
    EXPECT_NEAR((f(kX[size_t(i)] + h) - f(kX[size_t(i)])) / h, (f(kX[size_t(i)]) - f(kX[size_t(i)] - h)) / h, 1e-3);
}

TEST(SplineUnderTension, GrowingTensionTendsToThePolygon) {
  int n = int(kX.size());
  // Starting from infinity lets the first tension pass and set the mark that each later one must
  // beat.
  double prev = HUGE_VAL;
  for (double sigma : {0.0, 1.0, 10.0, 100.0, 1000.0}) {
    std::vector<double> yp(kX.size());
    ASSERT_EQ(math_spline_eval(n, kX.data(), kY.data(), 0, 0, 3, yp.data(), sigma), 0);
    double worst = 0;
    for (int i = 0; i + 1 < n; ++i)
      for (double w : {0.25, 0.5, 0.75}) {
        double t = kX[size_t(i)] + w * (kX[size_t(i) + 1] - kX[size_t(i)]);
        // The chord at the same fraction of the interval: for i = 0 and w = 0.5, t is 0.35 and
        // line is 1.6.
        double line = kY[size_t(i)] + w * (kY[size_t(i) + 1] - kY[size_t(i)]);
        double v = math_spline_value(t, n, kX.data(), kY.data(), yp.data(), sigma);
        // This has to come before the maximum: std::max(worst, NaN) returns worst, so a NaN would
        // vanish unnoticed.
        ASSERT_TRUE(std::isfinite(v));
        worst = std::max(worst, std::fabs(v - line));
      }
    EXPECT_LT(worst, prev) << sigma;
    prev = worst;
  }
  EXPECT_LT(prev, 0.02);
}

TEST(SplineUnderTension, LongIntervalAmongShortOnesStaysFinite) {
  // Tension 50 scaled by many short intervals: s h is huge on the long one.
  std::vector<double> x, y;
  for (int i = 0; i < 50; ++i) {
    x.push_back(i * 0.001);
    y.push_back(std::sin(i * 0.1));
  }
  // Fifty intervals over a length of 1000 average 20, and 50 / 20 gives the s of 2.5 used below.
  // On the last interval s h is then about 2500, while exp and sinh overflow a double beyond about
  // 710.
  x.push_back(1000);
  y.push_back(2);
  int n = int(x.size());
  std::vector<double> yp(x.size());
  ASSERT_EQ(math_spline_eval(n, x.data(), y.data(), 0, 0, 3, yp.data(), 50), 0);
  for (double t : {0.0, 0.0105, 0.049, 1.0, 500.0, 999.0, 1000.0}) {
    double v = math_spline_value(t, n, x.data(), y.data(), yp.data(), 50);
    EXPECT_TRUE(std::isfinite(v)) << t;
    // Boundary layers of width 1/s let the curve leave the data by about the
    // incoming slope over s (here 18 / 2.5), never more.
    EXPECT_LT(std::fabs(v), 10) << t;
  }
  // Far inside the long interval the curve is a straight line.
  auto f = [&](double t) { return math_spline_value(t, n, x.data(), y.data(), yp.data(), 50); };
  // Equal steps of 100 give equal differences on a straight line, and all three samples lie
  // hundreds of units from either end of the interval.
  EXPECT_NEAR(f(500) - f(400), f(600) - f(500), 1e-9);
}

TEST(SplineUnderTension, Statuses) {
  std::vector<double> yp(3);
  // The repeated 1 makes an interval of length zero; x must increase strictly.
  const double x_bad[] = {0, 1, 1};
  const double y3[] = {1, 2, 3};
  EXPECT_EQ(math_spline_eval(1, y3, y3, 0, 0, 3, yp.data(), 0), MATH_SPLINE_TOO_FEW);
  EXPECT_EQ(math_spline_eval(3, x_bad, y3, 0, 0, 3, yp.data(), 0), MATH_SPLINE_NOT_INCREASING);
  std::vector<double> ys(3), ysp(3);
  const double d = 1;
  // Each of these calls spoils one argument: the order of x, then the sign of s, then eps above 1,
  // then a zero deviation. The status therefore points to a single check.
  EXPECT_EQ(math_spline_fit(3, x_bad, y3, &d, 1, 1, 0.5, ys.data(), ysp.data(), 1), MATH_SPLINE_FIT_NOT_INCREASING);
  EXPECT_EQ(math_spline_fit(3, y3, y3, &d, 1, -1, 0.5, ys.data(), ysp.data(), 1), MATH_SPLINE_NEGATIVE_S);
  EXPECT_EQ(math_spline_fit(3, y3, y3, &d, 1, 1, 1.5, ys.data(), ysp.data(), 1), MATH_SPLINE_BAD_EPS);
  const double zero = 0;
  EXPECT_EQ(math_spline_fit(3, y3, y3, &zero, 1, 1, 0.5, ys.data(), ysp.data(), 1), MATH_SPLINE_BAD_D);
  const double flat[] = {4, 4, 4};
  // The zero deviation refused just above is accepted when y is constant, and the data come back
  // as the fit.
  EXPECT_EQ(math_spline_fit(3, y3, flat, &zero, 1, 1, 0.5, ys.data(), ysp.data(), 1), 0);  // constant y
  EXPECT_EQ(ys, (std::vector<double>{4, 4, 4}));
  std::vector<double> s(3);
  // The last two points coincide. A repeated x alone is allowed for a curve, as the points of
  // PlaneCurve show; repeating both coordinates is not.
  const double px[] = {0, 1, 1}, py[] = {0, 0, 0};
  EXPECT_EQ(math_pspline_fit(3, px, py, 0, 0, 3, yp.data(), ysp.data(), s.data(), 0), MATH_SPLINE_COINCIDENT);
}

// A sine with normal noise of deviation 0.2, the same value the tests pass as dev. The fixed seed
// keeps the data the same on each run of a given library.
struct Noisy {
  std::vector<double> x, y;
  explicit Noisy(int n) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 0.2);
    for (int i = 0; i < n; ++i) {
      // The steps vary but stay positive: x begins 0, 0.11, 0.22, 0.30, so the strict order the
      // fit demands holds.
      x.push_back(i * 0.1 + 0.01 * (i % 3));
      y.push_back(std::sin(x.back()) + noise(rng));
    }
  }
};

// The quantity that s bounds: squared residuals in units of the deviation. A miss of 0.4 with dev
// 0.2 adds 4.
double sum_sq(const Noisy& d, const std::vector<double>& ys, double dev) {
  double f = 0;
  for (size_t i = 0; i < ys.size(); ++i) f += std::pow((ys[i] - d.y[i]) / dev, 2);
  return f;
}

TEST(SmoothingSpline, ZeroInterpolates) {
  Noisy d(40);
  int n = int(d.x.size());
  std::vector<double> ys(d.x.size()), ysp(d.x.size());
  double dev = 0.2;
  ASSERT_EQ(math_spline_fit(n, d.x.data(), d.y.data(), &dev, 1, 0, 0.1, ys.data(), ysp.data(), 1), 0);
  // Exact equality is meant: with s = 0 the fitted values are the data to the last bit.
  for (int i = 0; i < n; ++i) EXPECT_EQ(ys[size_t(i)], d.y[size_t(i)]);
  // The second derivatives are those of the natural spline under tension.
  EXPECT_EQ(ysp[0], 0);
  EXPECT_EQ(ysp[size_t(n) - 1], 0);
  std::vector<double> yp(d.x.size());
  ASSERT_EQ(math_spline_eval(n, d.x.data(), d.y.data(), 0, 0, 3, yp.data(), 1), 0);
  double h = 1e-7;
  // Continuity of the derivative with the natural second derivatives.
  for (int i = 1; i + 1 < n; i += 7) {
    double t = d.x[size_t(i)];
    // The fit's ys and ysp go straight into the evaluator with the fit's tension of 1. Wrong
    // second derivatives would show as a jump in slope at the points.
    double left = (math_spline_value(t, n, d.x.data(), ys.data(), ysp.data(), 1) -
                   math_spline_value(t - h, n, d.x.data(), ys.data(), ysp.data(), 1)) / h;
    double right = (math_spline_value(t + h, n, d.x.data(), ys.data(), ysp.data(), 1) -
                    math_spline_value(t, n, d.x.data(), ys.data(), ysp.data(), 1)) / h;
    EXPECT_NEAR(left, right, 1e-4);
  }
}

TEST(SmoothingSpline, MeetsTheSumOfSquares) {
  Noisy d(200);
  int n = int(d.x.size());
  // For 200 points eps is 0.1, so s = 20 accepts sums from 18 to 22 and s = 180 from 162 to 198.
  double dev = 0.2, eps = std::sqrt(2.0 / n);
  // No straight line comes near a sine over some three periods, so the bound is active for each s
  // and the sum must land close to it, not merely below it.
  for (double s : {20.0, 100.0, 180.0}) {
    std::vector<double> ys(d.x.size()), ysp(d.x.size());
    ASSERT_EQ(math_spline_fit(n, d.x.data(), d.y.data(), &dev, 1, s, eps, ys.data(), ysp.data(), 1), 0);
    EXPECT_NEAR(sum_sq(d, ys, dev), s, eps * s) << s;
  }
}

TEST(SmoothingSpline, LargeSGivesTheLeastSquaresLine) {
  Noisy d(30);
  int n = int(d.x.size());
  std::vector<double> ys(d.x.size()), ysp(d.x.size());
  double dev = 0.2;
  // The straight line already leaves a sum far below 1e12, so the bound never acts and the
  // smoothest curve, the line itself, is the answer.
  ASSERT_EQ(math_spline_fit(n, d.x.data(), d.y.data(), &dev, 1, 1e12, 0.1, ys.data(), ysp.data(), 1), 0);
  // The least-squares line by the normal equations.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    sx += d.x[size_t(i)];
    sy += d.y[size_t(i)];
    sxx += d.x[size_t(i)] * d.x[size_t(i)];
    sxy += d.x[size_t(i)] * d.y[size_t(i)];
  }
  double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), icpt = (sy - slope * sx) / n;
  for (int i = 0; i < n; ++i) EXPECT_NEAR(ys[size_t(i)], icpt + slope * d.x[size_t(i)], 1e-9);
  // A line has no curvature, and the result must be exactly zero rather than small.
  for (double c : ysp) EXPECT_EQ(c, 0);
}

TEST(PlaneCurve, PassesThroughItsPointsInOrder) {
  // x rises, stays and falls again, so y is no function of x; the curve has to be followed by the
  // parameter in s.
  const double x[] = {0, 1, 1, 0, -0.5};
  const double y[] = {0, 0, 1, 1, 0.5};
  std::vector<double> xp(5), yp(5), s(5);
  for (double sigma : {0.0, 5.0, 50.0}) {
    ASSERT_EQ(math_pspline_fit(5, x, y, 0, 0, 3, xp.data(), yp.data(), s.data(), sigma), 0);
    for (int i = 0; i < 5; ++i) {
      double px, py;
      // The position is a fraction of s[4], the parameter at the last point, so s[i] / s[4] must
      // land on point i and 1 on the last point.
      math_pspline_eval(s[size_t(i)] / s[4], 5, x, y, xp.data(), yp.data(), s.data(), sigma, &px, &py);
      EXPECT_NEAR(px, x[i], 1e-12);
      EXPECT_NEAR(py, y[i], 1e-12);
    }
    double px, py;
    math_pspline_eval(0.3, 5, x, y, xp.data(), yp.data(), s.data(), sigma, &px, &py);
    EXPECT_TRUE(std::isfinite(px) && std::isfinite(py));
  }
}

}  // namespace
