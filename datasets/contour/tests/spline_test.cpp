// Spline smoothing: c_spline, SmoothIsoline, the natural spline and the
// hyperbolic terms of splines under tension.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lm_data/contour.h"

namespace {

TEST(CSpline, TwoPointsGiveTheSegment) {
  struct Case {
    double x1, y1, x2, y2;
  } cases[] = {{0, 0, 4, 2}, {1, -1, 1, 5}, {3, 2, -1, 2}};
  for (const Case& c : cases) {
    double x[3] = {0, c.x1, c.x2}, y[3] = {0, c.y1, c.y2};
    std::vector<double> xo(6), yo(6);
    ASSERT_EQ(c_spline(x, y, 2, xo.data(), yo.data(), 5), 0);
    for (int k = 1; k <= 5; ++k) {
      EXPECT_NEAR(xo[size_t(k)], c.x1 + (k - 1) * (c.x2 - c.x1) / 4, 1e-12);
      EXPECT_NEAR(yo[size_t(k)], c.y1 + (k - 1) * (c.y2 - c.y1) / 4, 1e-12);
    }
  }
}

TEST(CSpline, RefusalsLeaveTheOutputAlone) {
  struct Case {
    std::vector<double> x, y;
    int m;
  } cases[] = {
      {{0, 0, 1, 2}, {0, 5, 5, 5}, 9},        // no y range
      {{0, 0, 1, 1}, {0, 0, 2, 2}, 9},        // only two distinct points stay
      {{0, 0, 1, 2}, {0, 0, 1, 0}, 1},        // m below 2
      {{0, 0, 1}, {0, 0, 1}, 1},              // two points, m below 2
  };
  for (const Case& c : cases) {
    std::vector<double> x = c.x, y = c.y, xo(12, 7.0), yo(12, 7.0);
    EXPECT_EQ(c_spline(x.data(), y.data(), int32_t(x.size() - 1), xo.data(), yo.data(), c.m), -1);
    for (double v : xo) EXPECT_EQ(v, 7.0);
    for (double v : yo) EXPECT_EQ(v, 7.0);
  }
  double one[2] = {0, 1};
  double o[3] = {7, 7, 7};
  EXPECT_EQ(c_spline(one, one, 1, o, o, 2), -1);
}

TEST(CSpline, SamplesRunFromFirstToLastAndClosedLinesKeepBothEnds) {
  // A closed square: the coincidence of first and last is no neighbour pair.
  std::vector<double> x{0, 0, 2, 2, 0, 0}, y{0, 0, 0, 3, 3, 0};
  std::vector<double> xo(42), yo(42);
  ASSERT_EQ(c_spline(x.data(), y.data(), 5, xo.data(), yo.data(), 41), 0);
  EXPECT_NEAR(xo[1], 0, 1e-12);
  EXPECT_NEAR(yo[1], 0, 1e-12);
  EXPECT_NEAR(xo[41], 0, 1e-12);
  EXPECT_NEAR(yo[41], 0, 1e-12);
  // The caller's points come back in their own units.
  EXPECT_EQ(x[3], 2);
  EXPECT_EQ(y[4], 3);
  // Samples pass through the data points: 10 samples per chord of equal length.
  EXPECT_NEAR(xo[11], 2, 1e-9);
  EXPECT_NEAR(yo[11], 0, 1e-9);
}

TEST(SmoothIsoline, MatchesCSplineAndHandlesAZeroLargestValue) {
  std::vector<G_DPOINT> in{{0, 0}, {1, 1}, {2, 3}, {3, 2}, {5, 4}};
  std::vector<G_DPOINT> out(14);
  ASSERT_EQ(SmoothIsoline(in.data(), 4, out.data(), 13), 0);
  EXPECT_NEAR(out[1].x, 1, 1e-12);
  EXPECT_NEAR(out[13].x, 5, 1e-12);
  EXPECT_NEAR(out[13].y, 4, 1e-12);
  EXPECT_EQ(in[2].y, 3);  // input untouched
  // All x at most 0: the largest x is 0, so the range scales instead.
  std::vector<G_DPOINT> neg{{0, 0}, {-3, 1}, {-2, 2}, {0, 3}};
  ASSERT_EQ(SmoothIsoline(neg.data(), 3, out.data(), 7), 0);
  for (int k = 1; k <= 7; ++k) EXPECT_TRUE(std::isfinite(out[size_t(k)].x));
  EXPECT_NEAR(out[7].x, 0, 1e-12);
  EXPECT_NEAR(out[7].y, 3, 1e-12);
  // Too few distinct points: failure.
  std::vector<G_DPOINT> same{{0, 0}, {1, 1}, {1, 1}, {1, 1}};
  EXPECT_EQ(SmoothIsoline(same.data(), 3, out.data(), 7), -1);
}

TEST(NaturalSpline, CubicDataWithExactEndSlopes) {
  // A spline with the true end slopes reproduces a cubic exactly.
  const int n = 7;
  std::vector<double> t(n + 1), v(n + 1), y2(n + 1);
  auto f = [](double s) { return s * s * s - 2 * s + 1; };
  for (int i = 1; i <= n; ++i) {
    t[size_t(i)] = 0.3 * i + 0.05 * i * i;
    v[size_t(i)] = f(t[size_t(i)]);
  }
  auto df = [](double s) { return 3 * s * s - 2; };
  ASSERT_EQ(NaturalSpline(t.data(), v.data(), n, df(t[1]), df(t[n]), y2.data()), 0);
  for (double s = t[1]; s <= t[n]; s += 0.01) {
    double val = 0;
    ASSERT_EQ(SplineValue(t.data(), v.data(), y2.data(), n, s, &val), 0);
    EXPECT_NEAR(val, f(s), 1e-10) << s;
  }
  std::vector<double> tt{0, 1, 1}, vv{0, 1, 2};
  double val;
  EXPECT_EQ(SplineValue(tt.data(), vv.data(), y2.data(), 2, 1, &val), -1);
}

TEST(Tension, HyperbolicTermsWithoutCancellation) {
  for (double x : {1e-8, 1e-4, 0.01, 0.3, 1.0, 1.9, 2.0, 2.1, 3.0, 5.0, 6.5, 20.0, -2.5}) {
    const long double a = std::fabs(static_cast<long double>(x));
    // References in long double by series (small) or directly (large).
    long double sinhm = 0, coshm = 0, coshmm = 0;
    if (a < 1) {
      long double term = a * a / 6;
      for (int k = 1; k < 30; ++k) {
        sinhm += term;
        term *= a * a / ((2 * k + 2) * (2 * k + 3));
      }
      term = a * a / 24;
      for (int k = 1; k < 30; ++k) {
        coshmm += term;
        term *= a * a / ((2 * k + 3) * (2 * k + 4));
      }
      coshm = a * a / 2 + a * a * coshmm;
    } else {
      sinhm = sinhl(a) / a - 1;
      coshm = coshl(a) - 1;
      coshmm = (coshm - a * a / 2) / (a * a);
    }
    double s = 0, c = 0;
    HyperbolicTerms(&s, &c, x, 0);
    EXPECT_NEAR(s / double(sinhm), 1, 2e-14) << x;
    EXPECT_NEAR(c / double(coshm), 1, 2e-14) << x;
    HyperbolicTerms(&s, &c, x, 3);
    EXPECT_NEAR(c / double(coshmm), 1, 2e-14) << x;
    double only = -1, untouched = 99;
    HyperbolicTerms(&only, &untouched, x, -1);
    EXPECT_EQ(untouched, 99);
    HyperbolicTerms(&untouched, &only, x, 2);
    EXPECT_EQ(untouched, 99);
    EXPECT_NEAR(only / double(coshmm), 1, 2e-14) << x;
  }
}

TEST(Tension, TermsAtZeroAndTheirLimit) {
  double d = 0, s = 0;
  TensionTerms(&d, &s, 0, 0.6);
  EXPECT_DOUBLE_EQ(d, 0.2);
  EXPECT_DOUBLE_EQ(s, 0.1);
  // Small tension approaches the cubic terms.
  TensionTerms(&d, &s, 1e-4, 0.6);
  EXPECT_NEAR(d, 0.2, 1e-8);
  EXPECT_NEAR(s, 0.1, 1e-8);
}

}  // namespace
