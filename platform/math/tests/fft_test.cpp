// The packed real transform against a direct sum, and its round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kvmath/fft.h"

namespace {

const double kPi = 3.14159265358979323846;

}  // namespace

TEST(KvFft, RealPackedMatchesTheDirectSumWithPositiveExponent) {
  for (int n : {2, 8, 12, 64}) {
    std::vector<double> y(n), d(n);
    // The transform works in place, so y keeps the input for the direct sum and the round trip.
    for (int j = 0; j < n; j++) y[j] = d[j] = std::sin(0.3 * j) + 0.1 * j * j - (j % 3);
    ASSERT_EQ(kv_fft_real_packed(d.data(), n, 1), 0);
    for (int k = 0; k <= n / 2; k++) {
      double re = 0, im = 0;
      for (int j = 0; j < n; j++) {
        re += y[j] * std::cos(2 * kPi * j * k / n);
        im += y[j] * std::sin(2 * kPi * j * k / n);
      }
      // For real input the sums at k = 0 and k = n/2 have no imaginary part, so their real parts
      // share the first pair. With n = 8, d[2] to d[7] hold k = 1 to 3.
      if (k == 0) {
        EXPECT_NEAR(d[0], re, 1e-9);
      } else if (k == n / 2) {
        EXPECT_NEAR(d[1], re, 1e-9);
      } else {
        EXPECT_NEAR(d[2 * k], re, 1e-9) << n << " " << k;
        EXPECT_NEAR(d[2 * k + 1], im, 1e-9) << n << " " << k;
      }
    }
    // The inverse returns the data times n/2.
    ASSERT_EQ(kv_fft_real_packed(d.data(), n, -1), 0);
    for (int j = 0; j < n; j++) EXPECT_NEAR(d[j] * 2 / n, y[j], 1e-12);
  }
}

TEST(KvFft, ComplexRoundTripAndBadArguments) {
  const int n = 10;
  std::vector<double> d(2 * n), y(2 * n);
  for (int j = 0; j < 2 * n; j++) y[j] = d[j] = std::cos(1.7 * j);
  ASSERT_EQ(kv_fft_complex(d.data(), n, 1), 0);
  double re1 = 0, im1 = 0;  // frequency 1 by hand
  for (int j = 0; j < n; j++) {
    // The minus sign gives direction 1 a negative exponent here, opposite to the real packed
    // transform.
    double c = std::cos(2 * kPi * j / n), s = -std::sin(2 * kPi * j / n);
    re1 += y[2 * j] * c - y[2 * j + 1] * s;
    im1 += y[2 * j] * s + y[2 * j + 1] * c;
  }
  EXPECT_NEAR(d[2], re1, 1e-9);
  EXPECT_NEAR(d[3], im1, 1e-9);
  ASSERT_EQ(kv_fft_complex(d.data(), n, -1), 0);
  // The complex round trip scales by n, not by n/2 as the real one does.
  for (int j = 0; j < 2 * n; j++) EXPECT_NEAR(d[j] / n, y[j], 1e-12);
  double one[3] = {1, 2, 3};
  EXPECT_EQ(kv_fft_real_packed(one, 3, 1), -1);
  // Length 2 is valid, as the first test shows, so the direction 0 alone causes this -1.
  EXPECT_EQ(kv_fft_real_packed(one, 2, 0), -1);
  EXPECT_EQ(kv_fft_real_packed(nullptr, 4, 1), -1);
  EXPECT_EQ(kv_fft_complex(one, 0, 1), -1);
}
