// The generator against known answers (random_known.py recomputes them from
// the published recurrence), its range and two statistical checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kvmath/math_random.h"

TEST(MathRandom, KnownAnswersAfterSeeding) {
  int32_t a = 12345, b = 67890;
  math_seed2(&a, &b);
  EXPECT_NEAR(math_random(), 0.94359740197439579, 1e-15);
  EXPECT_NEAR(math_random(), 0.90831886047636889, 1e-15);
  EXPECT_NEAR(math_random(), 0.1466878291414879, 1e-15);
  int32_t s1 = 0, s2 = 0;
  // The string is turned into two seeds, checked before use, so a wrong seed can be told from a
  // wrong recurrence.
  math_seed("0", &s1, &s2);
  EXPECT_EQ(s1, 1559911176);
  EXPECT_EQ(s2, 347255564);
  math_seed2(&s1, &s2);
  EXPECT_NEAR(math_random(), 0.74198146533890141, 1e-15);
  EXPECT_NEAR(math_random(), 0.55373435093433399, 1e-15);
  // Seeding again restarts the sequence.
  math_seed2(&s1, &s2);
  EXPECT_NEAR(math_random(), 0.74198146533890141, 1e-15);
}

TEST(MathRandom, SeedsOutOfRangeAreReduced) {
  // Zero and a negative seed must still give numbers strictly between 0 and 1.
  int32_t a = 0, b = -5;
  math_seed2(&a, &b);
  for (int k = 0; k < 1000; ++k) {
    double v = math_random();
    ASSERT_GT(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
  int32_t s1 = 0, s2 = 0;
  // A null string is accepted too and gives seeds of at least 1.
  math_seed(nullptr, &s1, &s2);
  EXPECT_GE(s1, 1);
  EXPECT_GE(s2, 1);
}

TEST(MathRandom, UniformAndUncorrelatedOnAMillionNumbers) {
  int32_t a = 42, b = 4242;
  math_seed2(&a, &b);
  const int n = 1000000, bins = 100;
  std::vector<int> count(bins, 0);
  // The first number only fills prev, so the loop sees n complete pairs.
  double prev = math_random(), sxy = 0, sx = 0, sxx = 0;
  for (int k = 0; k < n; ++k) {
    double v = math_random();
    ASSERT_GT(v, 0.0);
    ASSERT_LT(v, 1.0);
    // Truncation picks the bin, 0.437 going to 43; the checks above keep the index within 0 to 99.
    ++count[size_t(v * bins)];
    sxy += prev * v;
    sx += v;
    sxx += v * v;
    prev = v;
  }
  double expect = double(n) / bins, chi2 = 0;
  for (int c : count) chi2 += (c - expect) * (c - expect) / expect;
  // 99 degrees of freedom: the 0.999 quantile is about 148.
  EXPECT_LT(chi2, 148.0);
  double mean = sx / n, var = sxx / n - mean * mean;
  // One mean serves both members of the pairs, since their sums differ only by the first and last
  // numbers.
  double lag1 = (sxy / n - mean * mean) / var;
  // Independent numbers give a standard error of 1 / sqrt(n), so the limit is four of them, 0.004.
  EXPECT_LT(std::fabs(lag1), 4.0 / std::sqrt(double(n)));
}
