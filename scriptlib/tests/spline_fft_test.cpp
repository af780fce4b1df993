// fspline, pspline, _akimaspline, fft and ifft through their script
// interface, with the arguments checked unchanged after every call.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "lib_functions.h"
#include "lmlib_harness.h"

namespace {

using lmtest::Args;
using lmtest::call;

double at(const lmtest::Result& r, int row, int col) { return r.v().u.m.re[row + (col - 1) * r.v().u.m.rows]; }

TEST(Fspline, Shapes) {
  std::vector<double> x = {0, 1, 2.5, 3, 4.2, 5}, y = {1, 3, 2, 5, 4, 4.5};
  {
    Args a;
    a.real(1, 6, x).real(1, 5, {1, 2, 3, 4, 5});
    EXPECT_EQ(call(fspline_, a).num(), 0);  // lengths differ
  }
  {
    Args a;
    a.real(1, 2, {0, 1}).real(1, 2, {1, 2});
    EXPECT_EQ(call(fspline_, a).num(), 0);  // two points
  }
  {
    Args a;
    a.real(1, 6, x).real(1, 6, y).num(0).num(0);  // smoothing 0 at x itself
    auto r = call(fspline_, a);
    ASSERT_EQ(r.v().u.m.rows, 6);
    ASSERT_EQ(r.v().u.m.cols, 2);
    for (int i = 1; i <= 6; ++i) {
      EXPECT_EQ(at(r, i, 1), x[size_t(i) - 1]);
      EXPECT_NEAR(at(r, i, 2), y[size_t(i) - 1], 1e-12);  // passes through the points
    }
  }
  {
    Args a;
    a.real(6, 1, x).real(6, 1, y);
    auto r = call(fspline_, a);
    ASSERT_EQ(r.v().u.m.rows, 100);  // 100 points by default, first to last x
    EXPECT_EQ(at(r, 1, 1), 0);
    EXPECT_NEAR(at(r, 100, 1), 5, 1e-12);
    EXPECT_NEAR(at(r, 2, 1) - at(r, 1, 1), 5.0 / 99, 1e-15);
  }
  {
    Args a;
    a.real(1, 6, x).real(1, 6, y).num(2).real(1, 3, {0.5, 1.5, 4.5});  // given abscissae
    auto r = call(fspline_, a);
    ASSERT_EQ(r.v().u.m.rows, 3);
    EXPECT_EQ(at(r, 2, 1), 1.5);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(std::isfinite(at(r, i, 2)));
  }
  {
    Args a;
    a.real(1, 6, x).real(1, 6, y).num(0).num(2);
    EXPECT_EQ(call(fspline_, a).num(), 0);  // fewer than 3 result points
    Args b;
    b.real(1, 6, {0, 1, 1, 3, 4, 5}).real(1, 6, y);
    EXPECT_EQ(call(fspline_, b).num(), 0);  // the fit refuses repeated x
  }
  {
    Args a;  // a constant y: its deviation is 0, the result the constant
    a.real(1, 4, {0, 1, 2, 3}).real(1, 4, {2, 2, 2, 2}).num(1);
    auto r = call(fspline_, a);
    ASSERT_EQ(r.v().u.m.rows, 100);
    EXPECT_NEAR(at(r, 50, 2), 2, 1e-12);
  }
  Args bad;
  bad.real(1, 3, {1, 2, 3}).real(1, 3, {1, 2, 3}).real(1, 2, {1, 2});
  EXPECT_EQ(call(fspline_, bad).code(), 0xE0000009u);
}

TEST(Pspline, PointsAndTension) {
  std::vector<double> x = {0, 1, 1, 0}, y = {0, 0, 1, 1};
  Args a;
  a.real(1, 4, x).real(1, 4, y);
  auto r = call(pspline_, a);
  ASSERT_EQ(r.v().u.m.rows, 100);
  EXPECT_EQ(at(r, 1, 1), 0);
  EXPECT_EQ(at(r, 1, 2), 0);
  EXPECT_NEAR(at(r, 100, 1), 0, 1e-12);
  EXPECT_NEAR(at(r, 100, 2), 1, 1e-12);
  // A tension of 80 behaves as 50.
  Args t80, t50;
  t80.real(1, 4, x).real(1, 4, y).num(80).num(7);
  t50.real(1, 4, x).real(1, 4, y).num(50).num(7);
  auto r80 = call(pspline_, t80), r50 = call(pspline_, t50);
  for (int k = 1; k <= 14; ++k) EXPECT_EQ(r80.v().u.m.re[k], r50.v().u.m.re[k]);
  Args few;
  few.real(1, 4, x).real(1, 4, y).num(0).num(2);
  EXPECT_EQ(call(pspline_, few).num(), 0);
  Args same;
  same.real(1, 3, {0, 0, 1}).real(1, 3, {0, 0, 1});
  EXPECT_EQ(call(pspline_, same).num(), 0);  // coincident points
}

TEST(Akima, LinesPointsAndOrder) {
  std::vector<double> x = {1, 2, 3, 5, 8}, line = {3, 5, 7, 11, 17};
  {
    Args a;
    a.real(1, 5, x).real(1, 5, line).real(1, 6, {1, 1.5, 2.25, 4, 6.5, 8});
    auto r = call(_akimaspline_, a);
    ASSERT_EQ(r.v().u.m.rows, 6);
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(at(r, i, 2), 2 * at(r, i, 1) + 1, 1e-12);
  }
  std::vector<double> y = {0, 2, 1, 4, 3};
  {
    Args a;
    a.real(1, 5, x).real(1, 5, y).real(1, 5, x);
    auto r = call(_akimaspline_, a);
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(at(r, i, 2), y[size_t(i) - 1], 1e-12);
  }
  {
    // Far back and beyond the extrapolated points: the same values as in
    // ascending order, all finite.
    std::vector<double> u = {7.5, 1.2, 4.4, 2.1, 12.0, 30.0, 0.0};
    Args a;
    a.real(1, 5, x).real(1, 5, y).real(1, 7, u);
    auto r = call(_akimaspline_, a);
    for (int i = 1; i <= 7; ++i) {
      Args one;
      one.real(1, 5, x).real(1, 5, y).num(u[size_t(i) - 1]);
      EXPECT_EQ(at(r, i, 2), call(_akimaspline_, one).num(2)) << u[size_t(i) - 1];
      EXPECT_TRUE(std::isfinite(at(r, i, 2)));
    }
  }
  Args desc;
  desc.real(1, 3, {3, 2, 1}).real(1, 3, {1, 2, 3}).num(2);
  EXPECT_EQ(call(_akimaspline_, desc).num(), 0);
  Args two;
  two.real(1, 2, {1, 2}).real(1, 2, {1, 2}).num(1);
  EXPECT_EQ(call(_akimaspline_, two).num(), 0);
}

using Cx = std::complex<double>;
Cx cx(const lmtest::Result& r, int k) { return {r.v().u.m.cx[k].re, r.v().u.m.cx[k].im}; }

TEST(Fft, VectorsColumnsAndRoundTrips) {
  {
    Args a;
    a.real(1, 4, {1, 0, 0, 0});
    auto f = call(fft_, a);
    ASSERT_EQ(f.v().type, DT_COMPLEX_MATRIX);
    ASSERT_EQ(f.v().u.m.cols, 4);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(cx(f, k), Cx(1, 0));
    Args b;
    b.complex(1, 4);
    for (int k = 1; k <= 4; ++k) const_cast<Datum&>(b[1]).u.m.cx[k] = f.v().u.m.cx[k];
    auto i = call(ifft_, b);  // the complex argument stays as it was
    EXPECT_EQ(cx(i, 1), Cx(1, 0));
    for (int k = 2; k <= 4; ++k) EXPECT_EQ(cx(i, k), Cx(0, 0));
  }
  {
    Args a;
    a.real(4, 2, {1, 2, 3, 4, 1, 0, 0, 0});
    auto f = call(fft_, a);
    EXPECT_NEAR(std::abs(cx(f, 1) - Cx(10, 0)), 0, 1e-12);  // column 1 alone
    EXPECT_NEAR(std::abs(cx(f, 2) - Cx(-2, 2)), 0, 1e-12);
    for (int k = 5; k <= 8; ++k) EXPECT_NEAR(std::abs(cx(f, k) - Cx(1, 0)), 0, 1e-12);  // column 2
  }
  {
    Args a;
    a.real(0, 0, {});
    auto f = call(fft_, a);
    EXPECT_EQ(f.v().type, DT_COMPLEX_MATRIX);
    EXPECT_EQ(f.v().u.m.count, 0);
  }
  Args text;
  text.text("x");
  EXPECT_EQ(call(fft_, text).code(), 0xE0000008u);
  // ifft(fft(x)) returns x for sizes of every kind: a power of two, a prime,
  // and a matrix by columns.
  struct Size {
    int rows, cols;
  } sizes[] = {{1, 1 << 20}, {1000003, 1}, {4096, 256}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  for (const Size& s : sizes) {
    std::vector<double> v(size_t(s.rows) * size_t(s.cols));
    for (double& e : v) e = u(rng);
    Args a;
    a.real(s.rows, s.cols, v);
    auto f = call(fft_, a);
    Datum fd = f.v();  // borrowed for the next call; freed with f
    Args wrap;
    wrap.complex(0, 0);
    Datum& slot = const_cast<Datum&>(wrap[1]);
    vn_FreeComplexMatrix(&slot.u.m);
    slot = fd;
    auto back = call(ifft_, wrap);
    slot.u.m.elems = nullptr;  // f owns the storage
    slot.type = 0;
    double worst = 0;
    for (size_t k = 0; k < v.size(); ++k)
      worst = std::max(worst, std::abs(cx(back, int(k) + 1) - Cx(v[k], 0)));
    EXPECT_LT(worst, 1e-12) << s.rows << " x " << s.cols;
  }
}

}  // namespace
