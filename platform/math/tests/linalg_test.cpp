// Linear algebra of the numerics layer: identities on random real and complex
// matrices, singular and empty cases, size limits and out-of-memory paths.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "kvmath/linalg.h"
#include "kvmath/math_lapack.h"
#include "xlib/x_mem.h"

namespace {

using cplx = std::complex<double>;
constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A column-major matrix of real or complex elements.
template <class T> struct Mat {
  // Zero-based storage: element (i, j) sits at v[i + j * r], so in a 3 x 2 matrix element (1, 1)
  // is v[4]. The size of v must stay r * c; a test that assigns v directly has to list the
  // elements column by column.
  size_t r = 0, c = 0;
  std::vector<T> v;
  // Elements start at zero unless a fill is given. Tests rely on this when they set just a
  // diagonal, and they pass a fill such as 7 or 5 when they want to see that a routine really
  // wrote its output.
  Mat(size_t rows, size_t cols, T fill = T(0.0)) : r(rows), c(cols), v(rows * cols, fill) {}
  T& operator()(size_t i, size_t j) { return v[i + j * r]; }
  const T& operator()(size_t i, size_t j) const { return v[i + j * r]; }
  // Gives the elements in the form the kvm_ functions take. The standard guarantees that an array
  // of std::complex<double> may be read as doubles in the order re, im, re, im, so r * c complex
  // elements span 2 * r * c doubles.
  double* d() { return reinterpret_cast<double*>(v.data()); }
  const double* d() const { return reinterpret_cast<const double*>(v.data()); }
};

template <class T> T rnd(std::mt19937& g) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  if constexpr (std::is_same_v<T, cplx>) {
    // The real part is drawn in a statement of its own because the order in which function
    // arguments are evaluated is unspecified. With two draws inside one call, real and imaginary
    // parts could swap between compilers.
    double re = u(g);
    return cplx(re, u(g));
  } else {
    return u(g);
  }
}

// The generator is seeded afresh on each call, so the same type, shape and seed give the same
// matrix again and a failure can be repeated. Operands that should differ need different seeds.
template <class T> Mat<T> random(size_t r, size_t c, unsigned seed) {
  std::mt19937 g(seed);
  Mat<T> m(r, c);
  for (auto& x : m.v) x = rnd<T>(g);
  return m;
}

template <class T> Mat<T> eye(size_t n) {
  Mat<T> m(n, n);
  for (size_t i = 0; i < n; ++i) m(i, i) = T(1.0);
  return m;
}

// Reference product by the definition.
template <class T> Mat<T> mul(const Mat<T>& a, const Mat<T>& b) {
  // Requires a.c == b.r, which is not checked. The plain triple loop shares no code with the BLAS,
  // so it can serve as the reference for kvm_matmul and for the residuals in the other tests.
  Mat<T> c(a.r, b.c);
  for (size_t i = 0; i < a.r; ++i)
    for (size_t j = 0; j < b.c; ++j) {
      T s = T(0.0);
      for (size_t k = 0; k < a.c; ++k) s += a(i, k) * b(k, j);
      c(i, j) = s;
    }
  return c;
}

// Conjugate transpose.
template <class T> Mat<T> herm(const Mat<T>& a) {
  Mat<T> t(a.c, a.r);
  for (size_t i = 0; i < a.r; ++i)
    for (size_t j = 0; j < a.c; ++j) {
      if constexpr (std::is_same_v<T, cplx>)
        t(j, i) = std::conj(a(i, j));
      else
        t(j, i) = a(i, j);
    }
  return t;
}

// Largest absolute difference of two elements, the magnitude of the difference for complex ones.
// Both matrices must have the same shape. The result is not relative, so a tolerance compared with
// it has to suit the size of the elements.
template <class T> double max_diff(const Mat<T>& a, const Mat<T>& b) {
  EXPECT_EQ(a.r, b.r);
  EXPECT_EQ(a.c, b.c);
  double m = 0.0;
  for (size_t i = 0; i < a.v.size(); ++i) m = std::max(m, std::abs(a.v[i] - b.v[i]));
  return m;
}

template <class T> double max_abs(const Mat<T>& a) {
  double m = 0.0;
  for (const auto& x : a.v) m = std::max(m, std::abs(x));
  return m;
}

Mat<cplx> to_complex(const Mat<double>& a) {
  Mat<cplx> z(a.r, a.c);
  for (size_t i = 0; i < a.v.size(); ++i) z.v[i] = a.v[i];
  return z;
}

// One name per operation over both element types.
template <class T> struct Ops;
// Both specialisations name functions that take their matrices as double pointers, so a typed test
// can hand Mat::d() to either without a cast. The power functions for real exponents are left out
// because their signatures differ: kvm_power reports whether the result is complex, kvm_zpower
// takes a two-part exponent.
template <> struct Ops<double> {
  static constexpr auto matmul = kvm_matmul;
  static constexpr auto lu = kvm_lu;
  static constexpr auto solve_square = kvm_solve_square;
  static constexpr auto solve = kvm_solve;
  static constexpr auto lstsq = kvm_lstsq;
  static constexpr auto rdivide = kvm_rdivide;
  static constexpr auto inverse = kvm_inverse;
  static constexpr auto norm = kvm_norm;
  static constexpr auto rcond = kvm_rcond;
  static constexpr auto svd = kvm_svd;
  static constexpr auto power_int = kvm_power_int;
};
template <> struct Ops<cplx> {
  static constexpr auto matmul = kvm_zmatmul;
  static constexpr auto lu = kvm_zlu;
  static constexpr auto solve_square = kvm_zsolve_square;
  static constexpr auto solve = kvm_zsolve;
  static constexpr auto lstsq = kvm_zlstsq;
  static constexpr auto rdivide = kvm_zrdivide;
  static constexpr auto inverse = kvm_zinverse;
  static constexpr auto norm = kvm_znorm;
  static constexpr auto rcond = kvm_zrcond;
  static constexpr auto svd = kvm_zsvd;
  static constexpr auto power_int = kvm_zpower_int;
};

template <class T> class LinalgTyped : public ::testing::Test {};
using ElementTypes = ::testing::Types<double, cplx>;
// Each TYPED_TEST below is instantiated once per element type, so one body covers the real and the
// complex function of an operation.
TYPED_TEST_SUITE(LinalgTyped, ElementTypes);

const size_t kSizes[] = {1, 2, 5, 33};

TYPED_TEST(LinalgTyped, ProductMatchesDefinition) {
  using T = TypeParam;
  // A case multiplies m x k by k x n. For {3, 5, 2} that is a 3 x 5 and a 5 x 2 matrix with a 3 x
  // 2 result; with three different sizes a mix-up of dimensions shows.
  struct Case { size_t m, k, n; } cases[] = {{1, 1, 1}, {3, 5, 2}, {17, 9, 13}, {1, 4, 1}};
  for (auto [m, k, n] : cases) {
    auto a = random<T>(m, k, 1), b = random<T>(k, n, 2);
    Mat<T> c(m, n, T(7.0));
    ASSERT_EQ(Ops<T>::matmul(a.d(), m, k, b.d(), n, c.d()), KVM_OK);
    EXPECT_LT(max_diff(c, mul(a, b)), 1e-13) << m << "x" << k << "x" << n;
  }
  // No inner dimension: the product of a 2x0 and a 0x3 matrix is a zero 2x3.
  Mat<T> c(2, 3, T(7.0));
  // Neither input has an element, so both may be null, yet the result has six elements that must
  // be set to zero. The fill of 7 would show up if the function returned early without writing.
  ASSERT_EQ(Ops<T>::matmul(nullptr, 2, 0, nullptr, 3, c.d()), KVM_OK);
  EXPECT_EQ(max_abs(c), 0.0);
  EXPECT_EQ(Ops<T>::matmul(nullptr, 0, 4, nullptr, 0, nullptr), KVM_OK);
}

TYPED_TEST(LinalgTyped, InverseTimesMatrixIsIdentity) {
  using T = TypeParam;
  for (size_t n : kSizes) {
    auto a = random<T>(n, n, unsigned(10 + n));
    // The inverse replaces its input, so it works on a copy and the original stays available for
    // the residuals. The start value -1 of rc lies outside the valid range and reveals an output
    // that was not set.
    auto inv = a;
    double rc = -1.0;
    ASSERT_EQ(Ops<T>::inverse(inv.d(), n, &rc), KVM_OK) << n;
    EXPECT_GT(rc, 0.0);
    EXPECT_LE(rc, 1.0 + 1e-12);
    // Residuals scale with the condition number.
    EXPECT_LT(max_diff(mul(a, inv), eye<T>(n)), 1e3 * kEps * n / rc) << n;
    // Checked from both sides, since a computed inverse can be better on one side than on the
    // other. For n = 5 and rc = 0.01 the bound is about 1e3 * 2.2e-16 * 5 / 0.01 = 1.1e-10.
    EXPECT_LT(max_diff(mul(inv, a), eye<T>(n)), 1e3 * kEps * n / rc) << n;
  }
  double rc = 0.0;
  EXPECT_EQ(Ops<T>::inverse(nullptr, 0, &rc), KVM_OK);
  EXPECT_EQ(rc, kInf);
}

TYPED_TEST(LinalgTyped, SquareSolveResidual) {
  using T = TypeParam;
  for (size_t n : kSizes) {
    auto a = random<T>(n, n, unsigned(20 + n)), b = random<T>(n, 3, 21);
    Mat<T> x(n, 3);
    // a and b are used again for the residual and for the copies below, so this test also depends
    // on solve leaving its inputs as they were.
    ASSERT_EQ(Ops<T>::solve(a.d(), n, n, b.d(), 3, x.d()), KVM_OK);
    EXPECT_LT(max_diff(mul(a, x), b), 1e-9) << n;
    // The in-place variant gives the same answer.
    auto lu = a, bx = b;
    // solve_square returns the solution in the place of the right-hand side and may use the matrix
    // as work space, hence the copies lu and bx.
    ASSERT_EQ(Ops<T>::solve_square(lu.d(), n, bx.d(), 3), KVM_OK);
    EXPECT_LT(max_diff(bx, x), 1e-12);
  }
}

TYPED_TEST(LinalgTyped, SingularMatricesAreReported) {
  using T = TypeParam;
  Mat<T> a(2, 2);  // second column twice the first
  // The numbers make the failure exact. With the second row as pivot row the multiplier is 1 / 2 =
  // 0.5, and the remaining pivot is 2 - 0.5 * 4 = 0 without rounding, so the factorisation meets a
  // true zero.
  a(0, 0) = T(1.0); a(1, 0) = T(2.0); a(0, 1) = T(2.0); a(1, 1) = T(4.0);
  auto inv = a;
  double rc = -1.0;
  EXPECT_EQ(Ops<T>::inverse(inv.d(), 2, &rc), KVM_ERR_SINGULAR);
  // The estimate is set even though the call reports an error: a singular matrix gives exactly 0,
  // replacing the -1 from above.
  EXPECT_EQ(rc, 0.0);
  auto lu = a;
  Mat<T> b(2, 1, T(1.0));
  EXPECT_EQ(Ops<T>::solve_square(lu.d(), 2, b.d(), 1), KVM_ERR_SINGULAR);
  EXPECT_EQ(b(0, 0), T(1.0)) << "right-hand side changed by a failed solve";
  Mat<T> x(2, 1);
  EXPECT_EQ(Ops<T>::solve(a.d(), 2, 2, b.d(), 1, x.d()), KVM_ERR_SINGULAR);
  EXPECT_EQ(Ops<T>::rcond(a.d(), 2, 2, 'I', &rc), KVM_ERR_SINGULAR);
  int32_t piv[2];
  // The failed solve above may have left partial factors in lu, so the factorisation starts again
  // from the original matrix.
  lu = a;
  EXPECT_EQ(Ops<T>::lu(lu.d(), 2, 2, piv), KVM_ERR_SINGULAR);
  Mat<T> zero(1, 1);
  EXPECT_EQ(Ops<T>::inverse(zero.d(), 1, nullptr), KVM_ERR_SINGULAR);
  // Singular to working precision only: inverted, with a tiny estimate.
  Mat<T> near(2, 2, T(1.0));
  // 1e-15 is about 4.5 spacings of double above 1 and survives as roughly 1.1e-15. Elimination
  // leaves that as the second pivot, not zero. The norm is 2 and the inverse has a norm near 2 /
  // 1.1e-15, so the estimate is about 2.8e-16, below the limit.
  near(1, 1) = T(1.0 + 1e-15);
  EXPECT_EQ(Ops<T>::inverse(near.d(), 2, &rc), KVM_OK);
  EXPECT_LT(rc, 1e-14);
}

TYPED_TEST(LinalgTyped, OneByOne) {
  using T = TypeParam;
  Mat<T> a(1, 1, T(4.0)), b(1, 2), x(1, 2);
  // Solves 4 x = 2 and 4 x = 8. The quotients 0.5 and 2 and the inverse 0.25 have exact binary
  // forms, which is why these checks use equality.
  b(0, 0) = T(2.0); b(0, 1) = T(8.0);
  ASSERT_EQ(Ops<T>::solve(a.d(), 1, 1, b.d(), 2, x.d()), KVM_OK);
  EXPECT_EQ(x(0, 0), T(0.5));
  EXPECT_EQ(x(0, 1), T(2.0));
  ASSERT_EQ(Ops<T>::inverse(a.d(), 1, nullptr), KVM_OK);
  EXPECT_EQ(a(0, 0), T(0.25));
  double s = 0.0;
  Mat<T> u(1, 1), vt(1, 1), m(1, 1, T(-3.0));
  // The singular value of -3 is 3, so the sign must be carried by u or vt. Which of them takes it
  // is not fixed, so the product of the three factors is checked and not each factor.
  ASSERT_EQ(Ops<T>::svd(m.d(), 1, 1, &s, u.d(), vt.d()), KVM_OK);
  EXPECT_DOUBLE_EQ(s, 3.0);
  EXPECT_NEAR(std::abs(u(0, 0) * s * vt(0, 0) - T(-3.0)), 0.0, 1e-15);
  // Powers of a negative 1 x 1 matrix: real for integers, complex otherwise.
  Mat<cplx> r(1, 1);
  // kvm_power reads real matrices. For the complex element type m.d() points at the real part -3,
  // the one double a 1 x 1 real matrix needs, so the call is valid for both types: (-3)^-2 = 1/9.
  ASSERT_EQ(kvm_power(m.d(), 1, -2.0, r.d(), nullptr, nullptr, nullptr), KVM_OK);
  EXPECT_NEAR(std::abs(r(0, 0) - cplx(1.0 / 9.0, 0.0)), 0.0, 1e-16);
  int cx = 0;
  Mat<double> neg(1, 1, -4.0);
  // The principal square root of -4 is 2i. The result array is complex in any case; cx tells the
  // caller whether the imaginary parts matter.
  ASSERT_EQ(kvm_power(neg.d(), 1, 0.5, r.d(), &cx, nullptr, nullptr), KVM_OK);
  EXPECT_EQ(cx, 1);
  EXPECT_NEAR(std::abs(r(0, 0) - cplx(0.0, 2.0)), 0.0, 1e-15);
}

TYPED_TEST(LinalgTyped, EmptyMatrices) {
  using T = TypeParam;
  int32_t piv = 0;
  double rc = 0.0;
  EXPECT_EQ(Ops<T>::lu(nullptr, 0, 0, &piv), KVM_OK);
  EXPECT_EQ(Ops<T>::solve(nullptr, 0, 0, nullptr, 3, nullptr), KVM_OK);
  EXPECT_EQ(Ops<T>::solve_square(nullptr, 0, nullptr, 0), KVM_OK);
  EXPECT_EQ(Ops<T>::rcond(nullptr, 0, 0, '1', &rc), KVM_OK);
  EXPECT_EQ(rc, kInf);
  EXPECT_EQ(Ops<T>::power_int(nullptr, 0, -3, nullptr, nullptr, nullptr), KVM_OK);
  // X B = A with B and A of no columns: the minimum-norm X is zero.
  Mat<T> x(2, 3, T(5.0));
  ASSERT_EQ(Ops<T>::rdivide(nullptr, 2, 0, nullptr, 3, x.d()), KVM_OK);
  EXPECT_EQ(max_abs(x), 0.0);
}

TYPED_TEST(LinalgTyped, LeastSquaresNormalEquations) {
  using T = TypeParam;
  struct Case { size_t m, n; } cases[] = {{3, 2}, {10, 4}, {40, 7}};
  for (auto [m, n] : cases) {
    auto a = random<T>(m, n, unsigned(30 + m)), b = random<T>(m, 2, 31);
    Mat<T> x(n, 2);
    // One singular value per column, as m > n in all three cases. They are expected in descending
    // order.
    std::vector<double> sv(n);
    int32_t rank = -1;
    ASSERT_EQ(Ops<T>::lstsq(a.d(), m, n, b.d(), 2, x.d(), sv.data(), &rank), KVM_OK);
    EXPECT_EQ(rank, int32_t(n));
    for (size_t i = 1; i < n; ++i) EXPECT_GE(sv[i - 1], sv[i]);
    // A^H (A x - b) = 0 at the least-squares solution.
    auto r = mul(a, x);
    // r becomes A x - b. It is not expected to vanish, because more equations than unknowns seldom
    // have an exact solution; what must vanish is its projection on the columns of A.
    for (size_t i = 0; i < r.v.size(); ++i) r.v[i] -= b.v[i];
    EXPECT_LT(max_abs(mul(herm(a), r)), 1e-12) << m << "x" << n;
    // kvm_solve takes the same way for a non-square matrix.
    Mat<T> y(n, 2);
    ASSERT_EQ(Ops<T>::solve(a.d(), m, n, b.d(), 2, y.d()), KVM_OK);
    EXPECT_LT(max_diff(x, y), 1e-13);
  }
}

TYPED_TEST(LinalgTyped, UnderdeterminedGivesMinimumNorm) {
  using T = TypeParam;
  const size_t m = 3, n = 6;
  auto a = random<T>(m, n, 40), b = random<T>(m, 1, 41);
  Mat<T> x(n, 1);
  ASSERT_EQ(Ops<T>::lstsq(a.d(), m, n, b.d(), 1, x.d(), nullptr, nullptr), KVM_OK);
  // Three equations in six unknowns have infinitely many solutions, so a small residual proves
  // little about x. The second check below singles out the shortest one, which is unique.
  EXPECT_LT(max_diff(mul(a, x), b), 1e-12);
  // The minimum-norm solution is A^H y with (A A^H) y = b.
  auto g = mul(a, herm(a));
  Mat<T> y(m, 1);
  ASSERT_EQ(Ops<T>::solve(g.d(), m, m, b.d(), 1, y.d()), KVM_OK);
  EXPECT_LT(max_diff(x, mul(herm(a), y)), 1e-12);
}

TYPED_TEST(LinalgTyped, RankDeficientAndEmptyLeastSquares) {
  using T = TypeParam;
  // Each row reads x0 + x1 = 2. Both (2, 0) and (1, 1) satisfy it, with squared lengths 4 and 2,
  // so the minimum-norm answer is (1, 1).
  Mat<T> a(4, 2, T(1.0)), b(4, 1, T(2.0)), x(2, 1);  // two equal columns
  int32_t rank = -1;
  ASSERT_EQ(Ops<T>::lstsq(a.d(), 4, 2, b.d(), 1, x.d(), nullptr, &rank), KVM_OK);
  EXPECT_EQ(rank, 1);
  EXPECT_NEAR(std::abs(x(0, 0) - T(1.0)), 0.0, 1e-14);  // split evenly: minimum norm
  EXPECT_NEAR(std::abs(x(1, 0) - T(1.0)), 0.0, 1e-14);
  Mat<T> x0(3, 2, T(5.0));
  // No equations and three unknowns with two right-hand sides: every x fits, the shortest is zero,
  // and the rank is 0. The output must still be written, over the fill of 5.
  ASSERT_EQ(Ops<T>::lstsq(nullptr, 0, 3, nullptr, 2, x0.d(), nullptr, &rank), KVM_OK);
  EXPECT_EQ(max_abs(x0), 0.0);
  EXPECT_EQ(rank, 0);
  a(2, 1) = T(kNaN);
  EXPECT_EQ(Ops<T>::lstsq(a.d(), 4, 2, b.d(), 1, x.d(), nullptr, nullptr), KVM_ERR_NOT_FINITE);
}

TYPED_TEST(LinalgTyped, RightDivision) {
  using T = TypeParam;
  // A is p x n, B is q x n and X is p x q. In {3, 5, 2} there are 15 equations for 6 unknowns; in
  // {2, 3, 5} there are 6 equations for 10 unknowns, so many X fit.
  struct Case { size_t p, n, q; } cases[] = {{2, 2, 2}, {3, 4, 4}, {2, 3, 5}, {3, 5, 2}};
  for (auto [p, n, q] : cases) {
    auto a = random<T>(p, n, 50), b = random<T>(q, n, 51);
    Mat<T> x(p, q);
    ASSERT_EQ(Ops<T>::rdivide(a.d(), p, n, b.d(), q, x.d()), KVM_OK);
    if (q == n) {  // square divisor: X B = A exactly
      EXPECT_LT(max_diff(mul(x, b), a), 1e-11);
    } else if (q < n) {  // over-determined in X: least squares, (X B - A) B^H = 0
      auto r = mul(x, b);
      for (size_t i = 0; i < r.v.size(); ++i) r.v[i] -= a.v[i];
      EXPECT_LT(max_abs(mul(r, herm(b))), 1e-12);
    } else {  // under-determined: consistent
      EXPECT_LT(max_diff(mul(x, b), a), 1e-12);
    }
  }
  // A matrix divided by itself is the identity.
  auto a = random<T>(4, 4, 52);
  Mat<T> x(4, 4);
  ASSERT_EQ(Ops<T>::rdivide(a.d(), 4, 4, a.d(), 4, x.d()), KVM_OK);
  EXPECT_LT(max_diff(x, eye<T>(4)), 1e-13);
}

TYPED_TEST(LinalgTyped, SvdReconstructs) {
  using T = TypeParam;
  struct Case { size_t m, n; } cases[] = {{3, 2}, {2, 3}, {5, 5}, {12, 7}};
  for (auto [m, n] : cases) {
    auto a = random<T>(m, n, unsigned(60 + m + n));
    size_t k = std::min(m, n);
    std::vector<double> s(k), s2(k);
    // The full decomposition is requested: u is m x m and vt is n x n, not cut down to the k =
    // min(m, n) columns or rows that belong to singular values.
    Mat<T> u(m, m), vt(n, n);
    ASSERT_EQ(Ops<T>::svd(a.d(), m, n, s.data(), u.d(), vt.d()), KVM_OK);
    for (size_t i = 1; i < k; ++i) EXPECT_GE(s[i - 1], s[i]);
    Mat<T> sm(m, n);
    for (size_t i = 0; i < k; ++i) sm(i, i) = T(s[i]);
    // Singular vectors are not unique, as a pair may change sign or complex phase together. The
    // test therefore multiplies the factors back and checks that both are unitary; vt holds the
    // conjugate transpose of V.
    EXPECT_LT(max_diff(mul(mul(u, sm), vt), a), 1e-13) << m << "x" << n;
    EXPECT_LT(max_diff(mul(herm(u), u), eye<T>(m)), 1e-13);
    EXPECT_LT(max_diff(mul(vt, herm(vt)), eye<T>(n)), 1e-13);
    // Values only: the same values.
    ASSERT_EQ(Ops<T>::svd(a.d(), m, n, s2.data(), nullptr, nullptr), KVM_OK);
    for (size_t i = 0; i < k; ++i) EXPECT_NEAR(s[i], s2[i], 1e-13);
    double n2 = 0.0;
    ASSERT_EQ(Ops<T>::norm(a.d(), m, n, '2', &n2), KVM_OK);
    EXPECT_DOUBLE_EQ(n2, s[0]);
  }
  Mat<T> u(3, 3, T(9.0));
  // A 3 x 0 matrix has no singular values, so s may be null, but u is still a 3 x 3 unitary
  // matrix. The identity is expected and must replace the fill of 9.
  EXPECT_EQ(Ops<T>::svd(nullptr, 3, 0, nullptr, u.d(), nullptr), KVM_OK);
  EXPECT_EQ(max_diff(u, eye<T>(3)), 0.0);
  Mat<T> bad(2, 2, T(1.0));
  bad(1, 0) = T(kInf);
  double s[2];
  EXPECT_EQ(Ops<T>::svd(bad.d(), 2, 2, s, nullptr, nullptr), KVM_ERR_NOT_FINITE);
}

TYPED_TEST(LinalgTyped, IntegerPowerBySquaring) {
  using T = TypeParam;
  auto a = random<T>(4, 4, 70);
  for (int64_t p : {1, 2, 3, 7, 8, 13}) {
    auto ref = a;
    // Starting from a, p - 1 products give the p-th power. Squaring takes another route: 13 = 8 +
    // 4 + 1 combines three of the squares.
    for (int64_t i = 1; i < p; ++i) ref = mul(ref, a);
    Mat<T> r(4, 4);
    ASSERT_EQ(Ops<T>::power_int(a.d(), 4, p, r.d(), nullptr, nullptr), KVM_OK);
    // The tolerance grows with the largest element of the reference, because rounding errors do so
    // too, and stays at 1e-12 when that element is below 1.
    EXPECT_LT(max_diff(r, ref), 1e-12 * std::max(1.0, max_abs(ref))) << p;
    Mat<T> ri(4, 4);
    ASSERT_EQ(Ops<T>::power_int(a.d(), 4, -p, ri.d(), nullptr, nullptr), KVM_OK);
    EXPECT_LT(max_diff(mul(ri, r), eye<T>(4)), 1e-9) << -p;
  }
  Mat<T> r(4, 4);
  ASSERT_EQ(Ops<T>::power_int(a.d(), 4, 0, r.d(), nullptr, nullptr), KVM_OK);
  EXPECT_EQ(max_diff(r, eye<T>(4)), 0.0);
  Mat<T> sing(2, 2, T(1.0)), r2(2, 2);
  EXPECT_EQ(Ops<T>::power_int(sing.d(), 2, -2, r2.d(), nullptr, nullptr), KVM_ERR_SINGULAR);
  // A huge exponent takes only a few dozen products; stop ends it early.
  int polls = 0;
  // The callback has no captures, so it converts to a plain function pointer, and its counter
  // travels through the context pointer. A non-zero return asks for the stop, here on the third
  // call.
  auto stop = [](void* ctx) { return ++*static_cast<int*>(ctx) >= 3 ? 1 : 0; };
  EXPECT_EQ(Ops<T>::power_int(a.d(), 4, int64_t(1) << 40, r.d(), stop, &polls),
            KVM_ERR_INTERRUPTED);
  // The count is exact: the function must give up at the first non-zero answer and not ask again.
  // An exponent of 2^40 takes about 40 squarings, so the third poll comes well before the end.
  EXPECT_EQ(polls, 3);
}

TYPED_TEST(LinalgTyped, SizesBeyondLapackAreRefused) {
  using T = TypeParam;
  const size_t big = KVM_MAX_DIM + 1, huge = size_t(1) << 40;
  double out = 0.0;
  int32_t piv = 0;
  // Nothing is read or written: the arrays may be null.
  EXPECT_EQ(Ops<T>::matmul(nullptr, 2, big, nullptr, 2, nullptr), KVM_ERR_SIZE);
  EXPECT_EQ(Ops<T>::lu(nullptr, big, 1, &piv), KVM_ERR_SIZE);
  EXPECT_EQ(Ops<T>::inverse(nullptr, big, nullptr), KVM_ERR_SIZE);
  EXPECT_EQ(Ops<T>::solve(nullptr, big, 2, nullptr, 1, nullptr), KVM_ERR_SIZE);
  EXPECT_EQ(Ops<T>::norm(nullptr, 1, big, '1', &out), KVM_ERR_SIZE);
  EXPECT_EQ(Ops<T>::svd(nullptr, big, 2, nullptr, nullptr, nullptr), KVM_ERR_SIZE);
  // Dimensions that fit, but whose element count overflows the address space.
  EXPECT_EQ(Ops<T>::inverse(nullptr, size_t(1) << 31, nullptr), KVM_ERR_SIZE);
  // Each input would have 2^40 elements, but the result would have 2^80, more than size_t can
  // count. The size check has to cover the output as well as the inputs.
  EXPECT_EQ(Ops<T>::matmul(nullptr, huge, 1, nullptr, huge, nullptr), KVM_ERR_SIZE);
  EXPECT_EQ(kvm_power(nullptr, size_t(1) << 31, 0.5, nullptr, nullptr, nullptr, nullptr),
            KVM_ERR_SIZE);
}

TYPED_TEST(LinalgTyped, OutOfMemoryAtEveryAllocation) {
  using T = TypeParam;
  auto a = random<T>(6, 6, 80), b = random<T>(6, 2, 81), tall = random<T>(9, 4, 82);
  // Each operation is run with the k-th allocation failing, k = 0, 1, ...,
  // until it succeeds; every run must fail cleanly or succeed (the leak
  // checker watches the work arrays).
  auto each = [&](auto&& op) {
    for (long k = 0; k < 50; ++k) {
      // The failure is armed just before the operation and switched off with -1 right after it,
      // before anything is asserted. An operation with three allocations fails for k = 0, 1 and 2
      // and succeeds for k = 3, which ends the loop.
      x_malloc_fail_after(k);
      kvm_status st = op();
      x_malloc_fail_after(-1);
      if (st == KVM_OK) return;
      ASSERT_EQ(st, KVM_ERR_NO_MEMORY) << "allocation " << k;
    }
    FAIL() << "never succeeded";
  };
  // The copy is made inside the operation because inverse overwrites its matrix; every attempt
  // must start from the same input.
  each([&] { auto c = a; double rc; return Ops<T>::inverse(c.d(), 6, &rc); });
  each([&] { Mat<T> x(6, 2); return Ops<T>::solve(a.d(), 6, 6, b.d(), 2, x.d()); });
  each([&] {
    Mat<T> x(4, 1);
    return Ops<T>::lstsq(tall.d(), 9, 4, tall.d(), 1, x.d(), nullptr, nullptr);
  });
  each([&] { Mat<T> x(6, 6); return Ops<T>::rdivide(a.d(), 6, 6, a.d(), 6, x.d()); });
  each([&] { double n; return Ops<T>::norm(tall.d(), 9, 4, '2', &n); });
  each([&] { double rc; return Ops<T>::rcond(a.d(), 6, 6, '1', &rc); });
  each([&] {
    std::vector<double> s(4);
    Mat<T> u(9, 9), vt(4, 4);
    return Ops<T>::svd(tall.d(), 9, 4, s.data(), u.d(), vt.d());
  });
  each([&] { Mat<T> r(6, 6); return Ops<T>::power_int(a.d(), 6, -5, r.d(), nullptr, nullptr); });
  each([&] {
    Mat<cplx> w(6, 1), v(6, 6);
    // For the complex type the second return is still compiled but not reached. That works because
    // d() yields a double pointer for both element types.
    if constexpr (std::is_same_v<T, cplx>) return kvm_zeig(a.d(), 6, w.d(), v.d());
    return kvm_eig(a.d(), 6, w.d(), v.d());
  });
  each([&] {
    Mat<cplx> r(6, 6);
    auto s = mul(a, herm(a));  // positive definite: real eigenvalues
    if constexpr (std::is_same_v<T, cplx>) return kvm_zpower(s.d(), 6, 0.5, 0.0, r.d(), nullptr, nullptr);
    return kvm_power(s.d(), 6, 0.5, r.d(), nullptr, nullptr, nullptr);
  });
}

// An array whose last element ends where an inaccessible page begins: any
// read or write past it faults at once.
class Guarded {
 public:
  explicit Guarded(size_t doubles) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t bytes = doubles * sizeof(double);
    // The data is rounded up to whole pages and one page is added as the barrier. With 4096-byte
    // pages, 18 doubles take 144 bytes, so the mapping has 8192 bytes and the data begins at
    // offset 3952 and ends at 4096, where the barrier starts.
    size_ = (bytes + page - 1) / page * page + page;
    base_ = static_cast<char*>(
        mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) throw std::bad_alloc();
    mprotect(base_ + size_ - page, page, PROT_NONE);
    data_ = reinterpret_cast<double*>(base_ + size_ - page - bytes);
    std::mt19937 g{static_cast<unsigned>(doubles)};
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (size_t i = 0; i < doubles; ++i) data_[i] = u(g);
  }
  ~Guarded() { munmap(base_, size_); }
  // The mapping belongs to this object, so the pointer is valid no longer than the object lives.
  double* get() const { return data_; }

 private:
  char* base_;
  size_t size_;
  double* data_;
};

// The complex SVD must touch nothing behind the caller's arrays, although
// the BLAS underneath reads past the end of the matrices it is given.
TEST(LinalgGuard, ComplexSvdStaysInsideCallerArrays) {
  for (size_t m = 1; m <= 9; ++m)
    for (size_t n = 1; n <= 9; ++n) {
      // Complex elements take two doubles each, hence the factor 2; singular values are real and
      // need one. Exact counts matter, since any spare element at the end would hide an overrun.
      // The loops cover tall, wide and square shapes.
      Guarded a(2 * m * n), s(std::min(m, n)), u(2 * m * m), vt(2 * n * n);
      ASSERT_EQ(kvm_zsvd(a.get(), m, n, s.get(), u.get(), vt.get()), KVM_OK);
      ASSERT_EQ(kvm_zsvd(a.get(), m, n, s.get(), nullptr, nullptr), KVM_OK);
      Guarded b(2 * m), x(2 * n);
      ASSERT_EQ(kvm_zlstsq(a.get(), m, n, b.get(), 1, x.get(), s.get(), nullptr), KVM_OK);
    }
}

// ---- Norms and condition --------------------------------------------------

TEST(LinalgNorm, RowVectorTable) {
  const double v[] = {3.0, 4.0};  // 1 x 2
  // For the row [3 4] the 1-norm is the largest column sum, 4, the infinity norm is the row sum,
  // 7, the 2-norm and the Frobenius norm are sqrt(9 + 16) = 5, and the largest element is 4. Upper
  // and lower case letters mean the same.
  struct Case { char type; double want; } cases[] = {
      {'1', 4.0}, {'o', 4.0}, {'I', 7.0}, {'i', 7.0}, {'2', 5.0},
      {'F', 5.0}, {'e', 5.0}, {'M', 4.0}, {'m', 4.0}};
  for (auto [type, want] : cases) {
    double out = -1.0;
    ASSERT_EQ(kvm_norm(v, 1, 2, type, &out), KVM_OK) << type;
    EXPECT_NEAR(out, want, 1e-15) << type;
  }
  double out = -1.0;
  EXPECT_EQ(kvm_norm(v, 1, 2, 'x', &out), KVM_ERR_ARGUMENT);
  EXPECT_EQ(kvm_norm(nullptr, 0, 5, 'F', &out), KVM_OK);
  EXPECT_EQ(out, 0.0);
  // A complex element counts by its magnitude.
  const double z[] = {3.0, 4.0};  // 1 x 1: 3 + 4i
  for (char t : {'1', 'I', 'F', 'M', '2'}) {
    ASSERT_EQ(kvm_znorm(z, 1, 1, t, &out), KVM_OK);
    EXPECT_NEAR(out, 5.0, 1e-15) << t;
  }
  const double withnan[] = {1.0, kNaN, 2.0, 3.0}, withinf[] = {1.0, -kInf, 2.0, 3.0};
  // A norm passes non-finite input on as its value with KVM_OK, whereas the SVD itself answers
  // KVM_ERR_NOT_FINITE. Callers of the 2-norm must not see that error.
  ASSERT_EQ(kvm_norm(withnan, 2, 2, '2', &out), KVM_OK);
  EXPECT_TRUE(std::isnan(out));
  ASSERT_EQ(kvm_norm(withinf, 2, 2, '2', &out), KVM_OK);
  EXPECT_EQ(out, kInf);
}

TEST(LinalgNorm, ConditionEstimate) {
  auto id = eye<double>(4);
  double rc = 0.0;
  ASSERT_EQ(kvm_rcond(id.d(), 4, 4, 'I', &rc), KVM_OK);
  EXPECT_DOUBLE_EQ(rc, 1.0);
  // diag(1, 1e-6): condition 1e6 in any norm.
  const double d[] = {1.0, 0.0, 0.0, 1e-6};
  ASSERT_EQ(kvm_rcond(d, 2, 2, '1', &rc), KVM_OK);
  EXPECT_NEAR(rc, 1e-6, 1e-12);
  const double z[] = {0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0};  // diag(2i, 2i)
  ASSERT_EQ(kvm_zrcond(z, 2, 2, 'I', &rc), KVM_OK);
  EXPECT_DOUBLE_EQ(rc, 1.0);
  EXPECT_EQ(kvm_rcond(d, 2, 2, 'F', &rc), KVM_ERR_ARGUMENT);
  // Non-square: the leading square of the factors.
  const double tall[] = {2.0, 0.0, 0.0, 0.0, 1.0, 0.0};  // 3 x 2
  // The columns are (2, 0, 0) and (0, 1, 0), so the leading square is diag(2, 1), which is
  // regular.
  ASSERT_EQ(kvm_rcond(tall, 3, 2, 'I', &rc), KVM_OK);
  EXPECT_GT(rc, 0.0);
}

// ---- Eigen-decompositions -------------------------------------------------

// A V = V diag(w) with unit columns.
void expect_eigenpairs(const Mat<cplx>& a, const Mat<cplx>& w, const Mat<cplx>& v, double tol) {
  const size_t n = a.r;
  auto av = mul(a, v);
  for (size_t j = 0; j < n; ++j) {
    double len = 0.0;
    for (size_t i = 0; i < n; ++i) {
      EXPECT_LT(std::abs(av(i, j) - v(i, j) * w.v[j]), tol) << "pair " << j;
      // std::norm is the squared magnitude, so len is the squared length and no root is needed to
      // compare it with 1. Length is checked separately because A V = V diag(w) would also hold
      // for a column of zeros.
      len += std::norm(v(i, j));
    }
    EXPECT_NEAR(len, 1.0, 1e-12);
  }
}

TEST(LinalgEig, RealGeneralReconstruction) {
  for (size_t n : kSizes) {
    auto a = random<double>(n, n, unsigned(90 + n));
    Mat<cplx> w(n, 1), v(n, n);
    ASSERT_EQ(kvm_eig(a.d(), n, w.d(), v.d()), KVM_OK);
    expect_eigenpairs(to_complex(a), w, v, 1e-12);
    // Values only: the same values.
    Mat<cplx> w2(n, 1);
    ASSERT_EQ(kvm_eig(a.d(), n, w2.d(), nullptr), KVM_OK);
    EXPECT_LT(max_diff(w, w2), 1e-12);
  }
}

TEST(LinalgEig, RotationHasConjugatePairInPackedColumns) {
  const double rot[] = {0.0, 1.0, -1.0, 0.0};  // [0 -1; 1 0]
  double wr[2], wi[2], vr[4];
  // The eigenvalues are +i and -i, the one with positive imaginary part first. vr has room for
  // four real numbers: the first column holds the real parts of the pair's vector, the second its
  // imaginary parts.
  ASSERT_EQ(kvm_eig_packed(rot, 2, wr, wi, vr), KVM_OK);
  EXPECT_NEAR(wr[0], 0.0, 1e-15);
  EXPECT_NEAR(wi[0], 1.0, 1e-15);
  EXPECT_NEAR(wi[1], -1.0, 1e-15);
  Mat<cplx> v(2, 2), w(2, 1);
  // The non-zero wi marks the columns as a conjugate pair. The first complex column becomes vr[0]
  // + i vr[2], vr[1] + i vr[3]; the second is its conjugate, hence the minus sign checked below.
  kvm_eig_unpack(2, wi, vr, v.d());
  EXPECT_EQ(v(0, 0), cplx(vr[0], vr[2]));
  EXPECT_EQ(v(1, 1), cplx(vr[1], -vr[3]));
  w.v = {cplx(wr[0], wi[0]), cplx(wr[1], wi[1])};
  Mat<cplx> a(2, 2);
  a.v = {0.0, 1.0, -1.0, 0.0};
  expect_eigenpairs(a, w, v, 1e-14);
}

TEST(LinalgEig, ComplexGeneralReconstruction) {
  for (size_t n : kSizes) {
    auto a = random<cplx>(n, n, unsigned(100 + n));
    Mat<cplx> w(n, 1), v(n, n);
    ASSERT_EQ(kvm_zeig(a.d(), n, w.d(), v.d()), KVM_OK);
    expect_eigenpairs(a, w, v, 1e-12);
  }
}

TEST(LinalgEig, SymmetricAndHermitian) {
  const size_t n = 8;
  auto r = random<double>(n, n, 110);
  // A matrix times its conjugate transpose is symmetric or Hermitian with real eigenvalues, which
  // is what kvm_eigh needs. Its eigenvalues come in ascending order, unlike singular values.
  auto s = mul(r, herm(r));
  std::vector<double> w(n);
  Mat<double> v(n, n);
  ASSERT_EQ(kvm_eigh(s.d(), n, w.data(), v.d()), KVM_OK);
  for (size_t i = 1; i < n; ++i) EXPECT_LE(w[i - 1], w[i]);
  Mat<double> d(n, n);
  for (size_t i = 0; i < n; ++i) d(i, i) = w[i];
  EXPECT_LT(max_diff(mul(s, v), mul(v, d)), 1e-13);
  EXPECT_LT(max_diff(mul(herm(v), v), eye<double>(n)), 1e-13);

  auto c = random<cplx>(n, n, 111);
  auto h = mul(c, herm(c));
  Mat<cplx> vc(n, n), dc(n, n);
  ASSERT_EQ(kvm_zeigh(h.d(), n, w.data(), vc.d()), KVM_OK);
  for (size_t i = 0; i < n; ++i) dc(i, i) = w[i];
  EXPECT_LT(max_diff(mul(h, vc), mul(vc, dc)), 1e-13);
  std::vector<double> w2(n);
  ASSERT_EQ(kvm_zeigh(h.d(), n, w2.data(), nullptr), KVM_OK);
  for (size_t i = 0; i < n; ++i) EXPECT_NEAR(w[i], w2[i], 1e-13);
}

TEST(LinalgEig, EdgeCases) {
  EXPECT_EQ(kvm_eig(nullptr, 0, nullptr, nullptr), KVM_OK);
  const double one[] = {-2.5};
  double w[2], v[2];
  ASSERT_EQ(kvm_eig(one, 1, w, v), KVM_OK);
  EXPECT_EQ(w[0], -2.5);
  EXPECT_EQ(w[1], 0.0);
  EXPECT_EQ(std::abs(cplx(v[0], v[1])), 1.0);
  const double bad[] = {1.0, kNaN, 0.0, 1.0};
  double w2[4];
  EXPECT_EQ(kvm_eig(bad, 2, w2, nullptr), KVM_ERR_NOT_FINITE);
  // With n = 1 the complex function takes the first two doubles as the single element 1 + NaN i,
  // so the NaN is in the imaginary part.
  EXPECT_EQ(kvm_zeig(bad, 1, w2, nullptr), KVM_ERR_NOT_FINITE);
  EXPECT_EQ(kvm_eigh(bad, 2, w2, nullptr), KVM_ERR_NOT_FINITE);
}

// ---- Real and complex powers ---------------------------------------------

Mat<double> real_part(const Mat<cplx>& z) {
  Mat<double> r(z.r, z.c);
  for (size_t i = 0; i < z.v.size(); ++i) r.v[i] = z.v[i].real();
  return r;
}

TEST(LinalgPower, IntegerExponentsOfAShear) {
  Mat<double> a(2, 2);
  a.v = {1.0, 0.0, 1.0, 1.0};  // [1 1; 0 1]
  // The p-th power of the shear is [1 p; 0 1], stored by columns as {1, 0, p, 1}. All values are
  // small integers, so equality is exact.
  struct Case { double p; double want[4]; } cases[] = {
      {3.0, {1, 0, 3, 1}}, {0.0, {1, 0, 0, 1}}, {-1.0, {1, 0, -1, 1}}, {-2.0, {1, 0, -2, 1}},
      {1.0, {1, 0, 1, 1}}};
  for (const auto& c : cases) {
    Mat<cplx> r(2, 2);
    int cx = -1;
    ASSERT_EQ(kvm_power(a.d(), 2, c.p, r.d(), &cx, nullptr, nullptr), KVM_OK) << c.p;
    EXPECT_EQ(cx, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.v[i], cplx(c.want[i], 0.0)) << c.p;
  }
  // A shear has no eigen-decomposition: a wrong answer would be the identity.
  Mat<cplx> r(2, 2);
  // The eigenvalue 1 is double but has a single eigenvector, so the matrix of eigenvectors cannot
  // be inverted. The call must report this.
  EXPECT_EQ(kvm_power(a.d(), 2, 0.5, r.d(), nullptr, nullptr, nullptr), KVM_ERR_SINGULAR);
}

TEST(LinalgPower, NonIntegerExponents) {
  Mat<double> d(2, 2);
  d.v = {4.0, 0.0, 0.0, 9.0};
  Mat<cplx> r(2, 2);
  int cx = -1;
  ASSERT_EQ(kvm_power(d.d(), 2, 0.5, r.d(), &cx, nullptr, nullptr), KVM_OK);
  EXPECT_EQ(cx, 0);
  EXPECT_NEAR(r(0, 0).real(), 2.0, 1e-15);
  EXPECT_NEAR(r(1, 1).real(), 3.0, 1e-15);
  EXPECT_EQ(r(0, 1), cplx(0.0, 0.0));

  // A negative eigenvalue leaves the real axis: [-4 0; 0 9]^0.5 = diag(2i, 3).
  d(0, 0) = -4.0;
  ASSERT_EQ(kvm_power(d.d(), 2, 0.5, r.d(), &cx, nullptr, nullptr), KVM_OK);
  EXPECT_EQ(cx, 1);
  EXPECT_NEAR(std::abs(r(0, 0) - cplx(0.0, 2.0)), 0.0, 1e-15);

  // Square root of a rotation by 90 degrees is the rotation by 45, real,
  // although its eigenvalues are complex.
  Mat<double> rot(2, 2);
  rot.v = {0.0, 1.0, -1.0, 0.0};
  // The eigenvalues i and -i have the conjugate roots e^(i pi/4) and e^(-i pi/4), whose imaginary
  // parts cancel in the product. cx describes the result, not the eigenvalues.
  ASSERT_EQ(kvm_power(rot.d(), 2, 0.5, r.d(), &cx, nullptr, nullptr), KVM_OK);
  EXPECT_EQ(cx, 0);
  const double h = std::sqrt(0.5);
  Mat<double> want(2, 2);
  want.v = {h, h, -h, h};
  EXPECT_LT(max_diff(real_part(r), want), 1e-15);

  // Random real matrices: (A^(1/3))^3 = A, complex or not.
  for (size_t n : {3, 6}) {
    auto a = random<double>(n, n, unsigned(120 + n));
    Mat<cplx> t(n, n);
    ASSERT_EQ(kvm_power(a.d(), n, 1.0 / 3.0, t.d(), nullptr, nullptr, nullptr), KVM_OK);
    // The check cubes the root and does not take the root of a cube: the principal root of an
    // eigenvalue, cubed, gives that eigenvalue back, while the root of its cube may land on
    // another branch.
    EXPECT_LT(max_diff(mul(mul(t, t), t), to_complex(a)), 1e-12) << n;
  }
}

TEST(LinalgPower, NaNExponentGivesNaN) {
  Mat<double> a(2, 2);
  a.v = {1.0, 2.0, 3.0, 4.0};
  Mat<cplx> r(2, 2);
  ASSERT_EQ(kvm_power(a.d(), 2, kNaN, r.d(), nullptr, nullptr, nullptr), KVM_OK);
  for (auto z : r.v) EXPECT_TRUE(std::isnan(z.real()));
  auto z = to_complex(a);
  ASSERT_EQ(kvm_zpower(z.d(), 2, 0.0, kNaN, r.d(), nullptr, nullptr), KVM_OK);
  for (auto e : r.v) EXPECT_TRUE(std::isnan(e.real()));
  // NaN in the base of a non-integer power: NaN, not an error.
  a(1, 0) = kNaN;
  ASSERT_EQ(kvm_power(a.d(), 2, 0.5, r.d(), nullptr, nullptr, nullptr), KVM_OK);
  for (auto e : r.v) EXPECT_TRUE(std::isnan(e.real()));
}

TEST(LinalgPower, ComplexExponents) {
  const size_t n = 4;
  auto a = random<cplx>(n, n, 130);
  Mat<cplx> r(n, n);
  ASSERT_EQ(kvm_zpower(a.d(), n, 0.5, 0.0, r.d(), nullptr, nullptr), KVM_OK);
  EXPECT_LT(max_diff(mul(r, r), a), 1e-12);
  // A^(1+i) A^(1-i) = A^2 for commuting powers of one matrix.
  Mat<cplx> p(n, n), q(n, n);
  ASSERT_EQ(kvm_zpower(a.d(), n, 1.0, 1.0, p.d(), nullptr, nullptr), KVM_OK);
  ASSERT_EQ(kvm_zpower(a.d(), n, 1.0, -1.0, q.d(), nullptr, nullptr), KVM_OK);
  // The exponents add up to (1 + i) + (1 - i) = 2, so the imaginary parts must cancel.
  EXPECT_LT(max_diff(mul(p, q), mul(a, a)), 1e-11);
  ASSERT_EQ(kvm_zpower(a.d(), n, 0.0, 0.0, r.d(), nullptr, nullptr), KVM_OK);
  EXPECT_EQ(max_diff(r, eye<cplx>(n)), 0.0);
  ASSERT_EQ(kvm_zpower(a.d(), n, 2.0, 0.0, r.d(), nullptr, nullptr), KVM_OK);
  EXPECT_LT(max_diff(r, mul(a, a)), 1e-14);
  EXPECT_EQ(kvm_zpower(nullptr, 0, 0.5, 0.0, nullptr, nullptr, nullptr), KVM_OK);
}

// ---- The standard interfaces ------------------------------------------------

TEST(LinalgStandard, LuSolveCondAndWrongArguments) {
  double a[] = {4.0, 2.0, 1.0, 3.0};  // [4 1; 2 3]
  double b[] = {1.0, 2.0};
  const int32_t n = 2, one = 1;
  int32_t piv[2], info = -7;
  // The norm has to be taken before math_lu, which overwrites a with its factors, while math_cond
  // needs the norm of the original matrix. The column sums are 6 and 4, so the 1-norm is 6.
  const double anorm = math_norm("1", &n, &n, a, &n, nullptr);
  EXPECT_EQ(anorm, 6.0);
  math_lu(&n, &n, a, &n, piv, &info);
  ASSERT_EQ(info, 0);
  math_lu_solve("No Transpose", &n, &one, a, &n, piv, b, &n, &info);
  ASSERT_EQ(info, 0);
  // The determinant is 4 * 3 - 1 * 2 = 10, which gives x = (3 - 2) / 10 = 0.1 and (8 - 2) / 10 =
  // 0.6. The solution replaces b.
  EXPECT_NEAR(b[0], 0.1, 1e-15);
  EXPECT_NEAR(b[1], 0.6, 1e-15);
  double rc = 0.0, work[8];
  int32_t iwork[2];
  math_cond("1", &n, a, &n, &anorm, &rc, work, iwork, &info);
  ASSERT_EQ(info, 0);
  // The inverse is [0.3 -0.1; -0.2 0.4] with 1-norm 0.5, so the exact value is 1 / (6 * 0.5) =
  // 1/3. The loose limit leaves room for an estimate.
  EXPECT_GT(rc, 0.1);
  // A wrong argument is reported in the status; the program goes on.
  const int32_t bad = -1;
  math_lu(&bad, &n, a, &n, piv, &info);
  // By the LAPACK convention a status of -i means that argument i was illegal; here it is the
  // first, the row count.
  EXPECT_EQ(info, -1);
}

}  // namespace
