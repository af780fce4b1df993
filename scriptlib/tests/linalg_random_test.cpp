// isnan, isinf, norm, cond, det, eig, svd, srand and rand through their
// script interface: the failure codes of each, results that hold whatever
// the processor's LAPACK kernel, and the arguments unchanged after every call.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"
#include "lib_functions.h"
#include "lmlib_harness.h"

namespace {

using lmtest::Args;
using lmtest::call;
using lmtest::Result;

constexpr uint32_t kFail = QL_E_ERROR, kSquare = QL_E_SQUARE, kCount = QL_E_NARGS, kType = QL_E_ARGTYPE,
                   kFormat = QL_E_ARGFORMAT;

TEST(Linalg, FailureCodes) {
  struct Case {
    const char* what;
    lmtest::Fn fn;
    std::function<void(Args&)> args;
    uint32_t code;
  };
  const double nan = NAN, inf = INFINITY;
  const Case cases[] = {
      {"isnan of a text", isnan_, [](Args& a) { a.text("x"); }, kType},
      {"isinf without argument", isinf_, [](Args&) {}, kCount},
      {"norm without argument", norm_, [](Args&) {}, kCount},
      {"norm of a text", norm_, [](Args& a) { a.text("1"); }, kType},
      {"norm with an unknown type", norm_, [](Args& a) { a.num(1).text("3"); }, kCount},
      {"norm with a numeric type", norm_, [](Args& a) { a.num(1).num(1); }, kType},
      {"cond of a singular matrix", cond_, [](Args& a) { a.real(2, 2, {1, 2, 2, 4}); }, kFail},
      {"cond with NaN", cond_, [=](Args& a) { a.real(2, 2, {1, nan, 0, 1}); }, kFail},
      {"cond of two arguments", cond_, [](Args& a) { a.num(1).num(1); }, kCount},
      {"det of a text", det_, [](Args& a) { a.text("x"); }, kType},
      {"eig not square", eig_, [](Args& a) { a.real(1, 3, {1, 2, 3}); }, kSquare},
      {"eig with Inf", eig_, [=](Args& a) { a.real(2, 2, {1, inf, 0, 1}); }, kFail},
      {"svd with NaN", svd_, [=](Args& a) { a.real(2, 1, {nan, 1}); }, kFail},
      {"srand of two numbers", srand_, [](Args& a) { a.real(1, 2, {1, 2}); }, kFormat},
      {"srand of an empty matrix", srand_, [](Args& a) { a.real(0, 0, {}); }, kFormat},
      {"rand of 0 rows", rand_, [](Args& a) { a.num(0).num(3); }, kFail},
      {"rand of NaN rows", rand_, [=](Args& a) { a.num(nan).num(3); }, kFail},
      {"rand of one number", rand_, [](Args& a) { a.num(2); }, kFormat},
      {"rand of a text", rand_, [](Args& a) { a.text("2").num(3); }, kType},
      {"rand of a pair and more", rand_, [](Args& a) { a.real(1, 2, {2, 3}).num(1); }, kFormat},
      // Sizes no matrix can have are refused as asked, never cut down to
      // the largest one and filled (16 GB).
      {"rand of 2^32 rows", rand_, [](Args& a) { a.num(4294967296.0).num(1); }, QL_E_NOMEM},
      {"rand of 2^32 columns", rand_, [](Args& a) { a.num(1).num(4294967296.0); }, QL_E_NOMEM},
      {"rand of 2^31 rows by pair", rand_, [](Args& a) { a.real(1, 2, {2147483648.0, 1}); }, QL_E_NOMEM},
      {"rand of 65536 x 65536", rand_, [](Args& a) { a.num(65536).num(65536); }, QL_E_NOMEM},
      {"rand of inf rows", rand_, [=](Args& a) { a.num(inf).num(1); }, QL_E_NOMEM},
  };
  for (const Case& c : cases) {
    Args a;
    c.args(a);
    EXPECT_EQ(call(c.fn, a).code(), c.code) << c.what;
  }
}

// A large rand stops between pieces when the host asks to interrupt (the
// abort callback is the seam: it answers yes from its first question on),
// and the matrix it was filling is freed; without the request it is filled.
int g_abort_questions = 0;
int abort_at_once(ScriptContext*) { return ++g_abort_questions > 0; }

TEST(Random, LargeMatrixStopsWhenInterrupted) {
  ScriptContext* ctx = ql_create();
  ASSERT_NE(ctx, nullptr);
  ql_set_abortable(ctx, 1);
  ql_set_abort_callback(ctx, abort_at_once);
  g_abort_questions = 0;
  Args a;
  a.num(4096).num(1024);
  const size_t used = x_malloc_used_mem();
  EXPECT_EQ(call(rand_, a, ctx).code(), QL_E_INTERRUPT);
  EXPECT_EQ(g_abort_questions, 1);
  EXPECT_EQ(x_malloc_used_mem(), used);
  ql_set_abort_callback(ctx, nullptr);
  Result whole = call(rand_, a, ctx);
  ASSERT_EQ(whole.code(), 0u);
  EXPECT_EQ(whole.v().u.m.count, 4096 * 1024);
  ql_destroy(ctx);
}

TEST(Linalg, NormsOfTheRowThreeFour) {
  const std::pair<const char*, double> types[] = {{"1", 4}, {"I", 7}, {"2", 5}, {"F", 5}, {"M", 4},
                                                  {"inf", 7}, {"FROB", 5}, {"max", 4}};
  for (auto [type, want] : types) {
    Args a;
    a.real(1, 2, {3, 4}).text(type);
    EXPECT_NEAR(call(norm_, a).num(), want, 1e-12) << type;
  }
  Args a;
  a.real(2, 2, {1, 3, 2, 4});
  EXPECT_NEAR(call(norm_, a).num(), 6, 1e-12);
  // The largest singular value of a matrix with NaN is NaN.
  Args n;
  n.real(1, 2, {NAN, 1}).text("2");
  EXPECT_TRUE(std::isnan(call(norm_, n).num()));
}

TEST(Linalg, DeterminantsWithoutOverflow) {
  Args big, small, nonsquare, cx;
  big.real(3, 3, {1e200, 0, 0, 0, 1e200, 0, 0, 0, 1e-300});
  EXPECT_NEAR(call(det_, big).num() / 1e100, 1, 1e-12);
  small.real(3, 3, {1e-200, 0, 0, 0, 1e-200, 0, 0, 0, 1e300});
  EXPECT_NEAR(call(det_, small).num() / 1e-100, 1, 1e-12);
  // An infinite mantissa never reaches [1, 10): the scaling stops, not loops.
  Args infinite, nan;
  infinite.real(2, 2, {INFINITY, 0, 0, 1});
  EXPECT_TRUE(std::isinf(call(det_, infinite).num()));
  nan.real(2, 2, {NAN, 0, 0, 1});
  EXPECT_TRUE(std::isnan(call(det_, nan).num()));
  nonsquare.real(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(call(det_, nonsquare).num(), 0);
  // The harness's complex matrix k - ik: [1-1i, 3-3i; 2-2i, 4-4i], det = (1-i)^2 (4 - 6) = 4i.
  cx.complex(2, 2);
  auto r = call(det_, cx);
  ASSERT_EQ(r.v().type, DT_COMPLEX_MATRIX);
  EXPECT_NEAR(r.v().u.m.cx[1].re, 0, 1e-12);
  EXPECT_NEAR(r.v().u.m.cx[1].im, 4, 1e-12);
}

TEST(Linalg, FactorisationsOfAComplexMatrix) {
  Args a;
  a.complex(2, 2);
  auto s = call(svd_, a);
  ASSERT_EQ(s.v().u.m.count, 2);
  // The matrix is (1 - i) [1 3; 2 4]: singular values sqrt(2) times those of [1 3; 2 4].
  EXPECT_NEAR(s.num(1), std::sqrt(2.0) * 5.4649857042, 1e-8);
  EXPECT_NEAR(s.num(2), std::sqrt(2.0) * 0.3659661906, 1e-8);
  auto e = call(eig_, a);
  ASSERT_EQ(e.v().u.m.count, 2);
  std::complex<double> sum(e.v().u.m.cx[1].re + e.v().u.m.cx[2].re, e.v().u.m.cx[1].im + e.v().u.m.cx[2].im);
  EXPECT_NEAR(sum.real(), 5, 1e-10);  // the trace (1 - i) 5
  EXPECT_NEAR(sum.imag(), -5, 1e-10);
  auto c = call(cond_, a);
  EXPECT_NEAR(c.num(), 21, 1e-8);  // |A|inf |A^-1|inf = 6 sqrt2 * 3.5 / sqrt2
}

TEST(Random, RepeatsAfterSeedingAndFillsByColumn) {
  Args seed, dims, none;
  seed.num(42);
  dims.num(2).num(3);
  ASSERT_EQ(call(srand_, seed).num(), 1);
  auto a = call(rand_, dims);
  ASSERT_EQ(a.v().u.m.rows, 2);
  ASSERT_EQ(a.v().u.m.cols, 3);
  call(srand_, seed);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(call(rand_, none).num(), a.num(k)) << k;
  // 2.9 rows truncate to 2.
  Args trunc;
  trunc.real(1, 2, {2.9, 1});
  EXPECT_EQ(call(rand_, trunc).v().u.m.rows, 2);
  // A complex seed is its sum written as a number.
  Args cx, sum;
  cx.complex(1, 1);  // 1 - 1i
  sum.num(0);
  call(srand_, cx);
  double x = call(rand_, none).num();
  call(srand_, sum);
  EXPECT_EQ(call(rand_, none).num(), x);
}

}  // namespace
