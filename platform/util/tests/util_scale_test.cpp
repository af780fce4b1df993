// Auto-scaling and rounding against worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/util_round.h"
#include "util/util_scale.h"

namespace {

// Checks how a data range becomes axis limits, a step, a digit code and an interval count, and how
// values round to a number of decimals. The scaling calls rewrite their arguments in place and
// return the count, with 0 for a range they refuse. Table rows go through check(), which works on
// copies and picks the function by kind; refusals, extreme ranges and fixed counts call the
// functions directly, since there bounds or untouched arguments matter rather than exact results.
struct Case {
  double min, max;
  int kind;  // 0 linear, 1 log, else n for the fixed count
  double lo, hi, step;
  // A negative digits value marks the exponent form; otherwise it counts decimals, as 2 for a step
  // of 0.25. In linear rows count is (hi - lo) / step: -10 to 50 by 10 gives 6.
  int digits, count;
};

void check(const Case& c, int entry_digits = 0) {
  // No row expects a step of -1, so a call that leaves the step unset fails the comparison.
  double lo = c.min, hi = c.max, step = -1;
  int digits = entry_digits;
  int n = c.kind <= 1 ? util_auto_scale(&lo, &hi, &step, &digits, c.kind)
                      : util_auto_scale_n(&lo, &hi, &step, &digits, c.kind);
  SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " kind " << c.kind);
  // Limits must be the doubles nearest the decimal values: exact compares.
  EXPECT_EQ(lo, c.lo);
  EXPECT_EQ(hi, c.hi);
  EXPECT_EQ(step, c.step);
  EXPECT_EQ(digits, c.digits);
  EXPECT_EQ(n, c.count);
}

TEST(AutoScale, Examples) {
  const Case cases[] = {
      {0, 100, 0, 0, 100, 10, 0, 10},
      {0.3, 9.7, 0, 0, 10, 1, 0, 10},
      {-3.2, 47, 0, -10, 50, 10, 0, 6},
      {47, -3.2, 0, -10, 50, 10, 0, 6},  // limits come back ordered
      {5, 5, 0, 4.5, 5.5, 0.1, 1, 10},
      {0, 0, 0, -1, 1, 0.2, 1, 10},
      {0.1, 0.3, 0, 0.1, 0.3, 0.02, 2, 10},
      {1e8, 3e8, 0, 1e8, 3e8, 2e7, -2, 10},
      {0, 1, 4, 0, 1, 0.25, 2, 4},
      {0, 100, 4, 0, 100, 25, 0, 4},  // 25 has no decimals
      {0.001, 0.0087, 0, 0.001, 0.009, 0.001, 3, 8},
      {-7.3, -0.2, 0, -8, 0, 1, 0, 8},
      {1e-7, 5e-7, 0, 1e-7, 5e-7, 5e-8, -2, 8},  // step below 1e-5: exponent form
  };
  for (const Case& c : cases) check(c);
}

TEST(AutoScale, Logarithmic) {
  // Limits move outward to powers of ten and the count is the decades between them: 50..2000
  // becomes 10..10000, which is 3.
  const Case cases[] = {
      {50, 2000, 1, 10, 10000, 1, 7, 3},
      {1, 1000, 1, 1, 1000, 1, 7, 3},
      {-5, 20, 1, 0.0001, 100, 1, 7, 6},   // a minimum <= 0 becomes 0.0001
      {-5, -1, 1, 0.0001, 10, 1, 7, 5},    // a maximum <= 0 becomes 10
      {3, 3, 1, 1, 10, 1, 7, 1},           // at least one decade
      {0.02, 0.03, 1, 0.01, 0.1, 1, 7, 1},
  };
  for (const Case& c : cases) check(c, 7);  // digits stay as they were
}

TEST(AutoScale, ExponentFormChosenByUser) {
  double lo = 0, hi = 100, step = 0;
  // The negative entry value asks for the exponent form; the same range entered with 0 keeps 0 in
  // the Examples table.
  int digits = -1;
  EXPECT_EQ(util_auto_scale(&lo, &hi, &step, &digits, 0), 10);
  EXPECT_EQ(digits, -2);  // E 2, k 1
}

TEST(AutoScale, NotFiniteChangesNothing) {
  const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  for (double b : bad) {
    double lo = b, hi = 1, step = 42;
    int digits = 3;
    EXPECT_EQ(util_auto_scale(&lo, &hi, &step, &digits, 0), 0);
    EXPECT_EQ(util_auto_scale_n(&lo, &hi, &step, &digits, 5), 0);
    // Swapped arguments put the bad value in the maximum. The bad limit itself is not compared
    // afterwards, because NaN equals nothing.
    EXPECT_EQ(util_auto_scale(&hi, &lo, &step, &digits, 1), 0);
    EXPECT_EQ(step, 42);
    EXPECT_EQ(digits, 3);
    EXPECT_EQ(hi, 1);
  }
}

TEST(AutoScale, ExtremeRangesStayFiniteAndCoverData) {
  // The width of the first range, 2e308, already overflows a double, and the fourth lies among the
  // subnormals.
  const double ranges[][2] = {{-1e308, 1e308}, {1, 1 + 1e-13}, {1e-300, 3e-300},
                              {-4e-320, 5e-320}, {123456789.0, 123456789.5}};
  for (auto& r : ranges) {
    double lo = r[0], hi = r[1], step = 0;
    int digits = 0;
    int n = util_auto_scale(&lo, &hi, &step, &digits, 0);
    SCOPED_TRACE(testing::Message() << r[0] << ".." << r[1]);
    ASSERT_GE(n, 1);
    EXPECT_LE(n, 10);
    EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi) && step > 0);
    // The slack is relative, so a limit may fall inside the data by a billionth of its size.
    EXPECT_LE(lo, r[0] + std::fabs(r[0]) * 1e-9);
    EXPECT_GE(hi, r[1] - std::fabs(r[1]) * 1e-9);
    EXPECT_GE(digits, -10);
    EXPECT_LE(digits, 10);
  }
  // Round limits beyond the largest double: nothing changes.
  double lo = -1.7e308, hi = 1.7e308, step = 3;
  int digits = 0;
  EXPECT_EQ(util_auto_scale(&lo, &hi, &step, &digits, 0), 0);
  EXPECT_EQ(lo, -1.7e308);
  EXPECT_EQ(step, 3);
}

TEST(AutoScale, FixedCount) {
  for (int n : {1, 2, 3, 7, 10, 1000, 5000}) {
    double lo = 0.3, hi = 9.7, step = 0;
    int digits = 0;
    int got = util_auto_scale_n(&lo, &hi, &step, &digits, n);
    // Counts above 1000 are capped, so 5000 yields 1000 intervals.
    int want = n > 1000 ? 1000 : n;
    ASSERT_EQ(got, want) << n;
    EXPECT_LE(lo, 0.3);
    EXPECT_GE(hi, 9.7);
    EXPECT_NEAR(lo + want * step, hi, 1e-9 * std::fabs(hi));
  }
  // Zero lies inside the range: no single interval from a multiple of the
  // step can hold it, and nothing is changed.
  double lo = -1, hi = 1, step = 5;
  int digits = 0;
  EXPECT_EQ(util_auto_scale_n(&lo, &hi, &step, &digits, 1), 0);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(step, 5);
}

TEST(Round, Table) {
  // Halves round away from zero, while up and down go toward plus and minus infinity: -2.5 gives
  // -3, -2 and -3. A negative d acts as 0.
  struct R {
    double v;
    int d;
    double round, up, down;
  } rows[] = {
      {1.2345, 2, 1.23, 1.24, 1.23},
      {2.5, 0, 3, 3, 2},
      {-2.5, 0, -3, -2, -3},
      {0.3, 1, 0.3, 0.3, 0.3},  // 0.3 x 10 is not above 3 for rounding up
      {-1.234, 1, -1.2, -1.2, -1.3},
      {1e300, 5, 1e300, 1e300, 1e300},
      {123.456, 79, 123.456, 123.456, 123.456},
      {0.04, 1, 0, 0.1, 0},
      {7.77, -1, 8, 8, 7},
  };
  for (const R& r : rows) {
    SCOPED_TRACE(testing::Message() << r.v << " " << r.d);
    EXPECT_EQ(util_round(r.v, r.d), r.round);
    EXPECT_EQ(util_round_up(r.v, r.d), r.up);
    EXPECT_EQ(util_round_down(r.v, r.d), r.down);
  }
  EXPECT_TRUE(std::isnan(util_round(std::nan(""), 2)));
  EXPECT_EQ(util_round_up(HUGE_VAL, 2), HUGE_VAL);
  // The result is negative zero, which an equality check could not tell from 0.
  EXPECT_TRUE(std::signbit(util_round(-0.0001, 2)));
}

}  // namespace
