// Complex transforms against a direct DFT, and their round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "kvmath/math_fft.h"

namespace {

using C = std::complex<double>;

// Every length from 1 to 64 is checked, so primes, powers of two and mixed products all meet the
// same direct sum.
TEST(MathFft, MatchesTheDirectTransform) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n = 1; n <= 64; ++n) {
    std::vector<C> x(static_cast<size_t>(n));
    for (C& c : x) c = C(u(rng), u(rng));
    // The transforms overwrite their argument, so each direction gets its own copy and x stays
    // intact for the direct sum.
    std::vector<C> f = x, b = x;
    math_fft_plan* p = math_fft_init(n, 1);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(math_fft_forward(p, reinterpret_cast<double*>(f.data())), 0);
    ASSERT_EQ(math_fft_backward(p, reinterpret_cast<double*>(b.data())), 0);
    for (int j = 0; j < n; ++j) {
      C fw = 0, bw = 0;
      for (int k = 0; k < n; ++k) {
        double a = 2 * M_PI * double(j) * k / n;
        // Forward turns by -a and backward by +a, and neither is divided by n, so a round trip
        // multiplies the data by n. For n = 4, j = k = 1, a is pi/2 and the forward factor is -i.
        fw += x[size_t(k)] * std::polar(1.0, -a);
        bw += x[size_t(k)] * std::polar(1.0, a);
      }
      EXPECT_LT(std::abs(f[size_t(j)] - fw), 1e-12 * n) << n;
      EXPECT_LT(std::abs(b[size_t(j)] - bw), 1e-12 * n) << n;
    }
  }
}

TEST(MathFft, RealDataMatchTheComplexTransform) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {1, 2, 3, 8, 15, 64, 97}) {
    for (int count : {1, 3}) {
      // Real input one element into its storage, as the interpreter's is.
      std::vector<double> in(size_t(n * count) + 1);
      std::vector<C> ref(size_t(n * count)), out(size_t(n * count) + 1);
      // One draw feeds both arrays; in ref it becomes a complex number with zero imaginary part.
      for (int k = 0; k < n * count; ++k) ref[size_t(k)] = in[size_t(k) + 1] = u(rng);
      std::vector<double> keep = in;
      math_fft_plan* p = math_fft_init(n, count);
      ASSERT_EQ(math_fft_forward(p, reinterpret_cast<double*>(ref.data())), 0);
      ASSERT_EQ(math_fft_forward_real(p, in.data() + 1, reinterpret_cast<double*>(out.data() + 1)), 0);
      EXPECT_EQ(in, keep);  // the input is left as it was
      // All n outputs of each column are compared, so the real transform must fill in the
      // conjugate half of the spectrum too.
      for (int k = 0; k < n * count; ++k) EXPECT_LT(std::abs(out[size_t(k) + 1] - ref[size_t(k)]), 1e-12 * n) << n;
    }
  }
}

TEST(MathFft, ColumnsAndOddAlignment) {
  // Three columns of 5, starting one complex element into the storage (as
  // the interpreter's 1-based elements do).
  std::vector<C> store(16), ref(15);
  for (int k = 0; k < 15; ++k) store[size_t(k) + 1] = ref[size_t(k)] = C(k, -k * 0.5);
  math_fft_plan* p = math_fft_init(5, 3);
  ASSERT_EQ(math_fft_forward(p, reinterpret_cast<double*>(store.data() + 1)), 0);
  // The batch must equal three separate transforms of length 5, starting at elements 0, 5 and 10.
  for (int c = 0; c < 3; ++c) {
    math_fft_plan* one = math_fft_init(5, 1);
    ASSERT_EQ(math_fft_forward(one, reinterpret_cast<double*>(ref.data() + 5 * c)), 0);
  }
  for (int k = 0; k < 15; ++k) EXPECT_LT(std::abs(store[size_t(k) + 1] - ref[size_t(k)]), 1e-12);
  // A zero length or count yields no plan, and transforming with a null plan reports -1.
  EXPECT_EQ(math_fft_init(0, 1), nullptr);
  EXPECT_EQ(math_fft_init(4, 0), nullptr);
  EXPECT_EQ(math_fft_forward(nullptr, reinterpret_cast<double*>(ref.data())), -1);
}

}  // namespace
