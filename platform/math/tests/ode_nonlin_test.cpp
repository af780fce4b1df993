// The integrator on stiff problems against scipy's odeint (fixtures below,
// computed at tight tolerances), its failure flags; the least-squares
// solver against scipy's least_squares and every return code it reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kvmath/math_nonlin.h"
#include "kvmath/math_ode.h"

namespace {

// Integrates f over the times, recording the state at each; stops at the
// first failure.
template <class F>
std::vector<std::vector<double>> integrate(F f, std::vector<double> y0, const std::vector<double>& t,
                                           int32_t* istate_out, int* calls = nullptr) {
  struct Ctx {
    F* f;
    int calls;
  } ctx{&f, 0};
  auto rhs = [](const int32_t* neq, const double* t, const double* y, double* yd, void* u) -> int {
    auto* c = static_cast<Ctx*>(u);
    ++c->calls;
    return (*c->f)(*neq, *t, y, yd);
  };
  int32_t neq = int32_t(y0.size()), itol = 1, itask = 1, istate = 1, iopt = 0, jt = 2;
  int32_t lrw = 22 + neq * std::max(16, neq + 9), liw = 20 + neq;
  std::vector<double> rwork(static_cast<size_t>(lrw));
  std::vector<int32_t> iwork(static_cast<size_t>(liw));
  double rtol = 1e-4, atol = 1e-6, time = t[0];
  void* mem = nullptr;
  std::vector<std::vector<double>> out;
  for (double tout : t) {
    math_ode(rhs, &neq, y0.data(), &time, &tout, &itol, &rtol, &atol, &itask, &istate, &iopt,
             rwork.data(), &lrw, iwork.data(), &liw, &jt, &ctx, &mem);
    if (istate < 0) break;
    out.push_back(y0);
  }
  math_ode_end(&mem);
  *istate_out = istate;
  if (calls) *calls = ctx.calls;
  return out;
}

TEST(MathOde, DecayMatchesTheExponential) {
  int32_t st = 0;
  auto r = integrate([](int, double, const double* y, double* yd) { yd[0] = -y[0]; return 0; }, {1.0},
                     {0, 1, 2}, &st);
  ASSERT_EQ(st, 2);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0][0], 1.0);
  EXPECT_NEAR(r[1][0], std::exp(-1.0), 1e-3);
  EXPECT_NEAR(r[2][0], std::exp(-2.0), 1e-3);
}

TEST(MathOde, RobertsonMatchesOdeint) {
  const std::vector<double> t = {0, 0.4, 4, 40, 400, 4000, 40000};
  const double want[][3] = {{1, 0, 0},
                            {9.85172114e-01, 3.38639538e-05, 1.47940222e-02},
                            {9.05518679e-01, 2.24047569e-05, 9.44589166e-02},
                            {7.15827069e-01, 9.18553478e-06, 2.84163745e-01},
                            {4.50518669e-01, 3.22290144e-06, 5.49478109e-01},
                            {1.83202258e-01, 8.94237127e-07, 8.16796848e-01},
                            {3.89833771e-02, 1.62176832e-07, 9.61016461e-01}};
  int32_t st = 0;
  auto r = integrate(
      [](int, double, const double* y, double* yd) {
        yd[0] = -0.04 * y[0] + 1e4 * y[1] * y[2];
        yd[1] = 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] * y[1];
        yd[2] = 3e7 * y[1] * y[1];
        return 0;
      },
      {1, 0, 0}, t, &st);
  ASSERT_EQ(st, 2);
  ASSERT_EQ(r.size(), t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_NEAR(r[i][0], want[i][0], 2e-3) << t[i];
    EXPECT_NEAR(r[i][1], want[i][1], 2e-3 * want[i][1] + 1e-6) << t[i];
    EXPECT_NEAR(r[i][2], want[i][2], 2e-3) << t[i];
  }
}

TEST(MathOde, VanDerPolStiffMatchesOdeint) {
  // mu = 1000 on [0, 3000] at 100 output times; odeint's first component at
  // every 500.
  std::vector<double> t;
  for (int k = 0; k <= 100; ++k) t.push_back(30.0 * k);
  const double want[] = {2., 1.59676872, -1.86364598, -1.35474506, 1.70616705, -1.94653888, -1.51060567};
  int32_t st = 0;
  int calls = 0;
  auto r = integrate(
      [](int, double, const double* y, double* yd) {
        yd[0] = y[1];
        yd[1] = 1000.0 * (1 - y[0] * y[0]) * y[1] - y[0];
        return 0;
      },
      {2, 0}, t, &st, &calls);
  ASSERT_EQ(st, 2);
  ASSERT_EQ(r.size(), t.size());
  // The phase drifts with the loose tolerances: a few hundredths.
  for (int k = 0; k <= 6; ++k) EXPECT_NEAR(r[size_t(k) * 50 / 3][0], want[k], 5e-2) << k;
  RecordProperty("calls", calls);
}

TEST(MathOde, FailureFlags) {
  int32_t st = 0;
  // A failing derivative call stops at once.
  int calls = 0;
  integrate([&](int, double t, const double*, double* yd) { ++calls; yd[0] = 1; return t > 0.5 ? 1 : 0; },
            {0.0}, {0, 1}, &st);
  EXPECT_EQ(st, -5);
  // More than 500 steps to one output time.
  integrate([](int, double t, const double*, double* yd) { yd[0] = std::cos(1000 * t) * 1000; return 0; },
            {0.0}, {0, 1000}, &st);
  EXPECT_EQ(st, -1);
  // Illegal input: a NaN output time.
  integrate([](int, double, const double*, double* yd) { yd[0] = 0; return 0; }, {0.0}, {0, NAN}, &st);
  EXPECT_EQ(st, -3);
}

// ---- least squares

struct Model {
  std::vector<double> x, y;
  // 0: y = p1 exp(-p2 x) + p3; 1: a line whose two parameters only appear as
  // a sum (rank-deficient); 2: fails (nf < 0) at the third evaluation;
  // 3: cannot be computed at the start; 4: cannot be computed when p1 > 1.5.
  int kind = 0;
  int evals = 0;
  int stop_at_iter = -1;
};

void residual(const int32_t* n, const int32_t*, const double* p, int32_t* nf, double* r, int32_t*,
              double*, void* u) {
  Model& m = *static_cast<Model*>(u);
  ++m.evals;
  if (m.kind == 2 && m.evals >= 3) return void(*nf = -1);
  if (m.kind == 3) return void(*nf = 0);
  if (m.kind == 4 && p[0] > 1.5) return void(*nf = 0);
  for (int32_t i = 0; i < *n; ++i) {
    double x = m.x[size_t(i)];
    double v = m.kind == 1 ? (p[0] + p[1]) * x : m.kind == 4 ? p[0] * x : p[0] * std::exp(-p[1] * x) + p[2];
    r[i] = m.y[size_t(i)] - v;
  }
}

int monitor(int32_t it, int32_t, double, const double*, void* u) {
  return static_cast<Model*>(u)->stop_at_iter == it ? 1 : 0;
}

struct Fit {
  std::vector<double> p;
  int32_t code;
  std::vector<int32_t> iv;
  std::vector<double> v;
};

Fit fit(Model& m, std::vector<double> p, int maxfev = 0, int maxiter = 0, double rftol = -1,
        double xtol = -1) {
  int32_t n = int32_t(m.x.size()), np = int32_t(p.size()), kind = 1;
  int32_t liv = 82 + np, lv = np * (n + 2 * np + 17) + 2 * n + 105;
  Fit f{p, 0, std::vector<int32_t>(size_t(liv)), std::vector<double>(size_t(lv))};
  math_nonlin_result(&kind, f.iv.data(), &liv, &lv, f.v.data());
  if (maxfev) f.iv[MATH_NL_MAXFEV] = maxfev;
  if (maxiter) f.iv[MATH_NL_MAXITER] = maxiter;
  if (rftol >= 0) f.v[MATH_NL_RFCTOL] = rftol;
  if (xtol >= 0) f.v[MATH_NL_XCTOL] = xtol;
  int32_t ui[2] = {n, 1};
  math_nonlin_solve(&n, &np, f.p.data(), residual, f.iv.data(), &liv, &lv, f.v.data(), ui, m.x.data(),
                    &m, monitor);
  f.code = f.iv[MATH_NL_RESULT];
  return f;
}

Model noisy_exponential() {
  Model m;
  const double e[] = {1, -1, 0.5, 0, -0.5, 1, -1, 0.3, -0.2};
  for (int i = 0; i < 9; ++i) {
    double x = 0.5 * i;
    m.x.push_back(x);
    m.y.push_back(3 * std::exp(-0.7 * x) + 0.5 + 0.01 * e[i]);
  }
  return m;
}

TEST(MathNonlin, NoisyFitMatchesLeastSquares) {
  // scipy.optimize.least_squares(method="lm") and its standard errors.
  Model m = noisy_exponential();
  Fit f = fit(m, {1, 1, 0});
  EXPECT_GE(f.code, 3);
  EXPECT_LE(f.code, 5);
  const double want[] = {3.00310877, 0.70335685, 0.50257921}, se[] = {0.01045152, 0.00679907, 0.00997059};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(f.p[size_t(j)], want[j], 1e-7);
    EXPECT_NEAR(f.v[size_t(MATH_NL_STDERR + j)], se[j], 1e-6);
  }
  EXPECT_LT(f.iv[MATH_NL_NFCALL], 40);
}

TEST(MathNonlin, ReturnCodesReachedOnPurpose) {
  Model exact = noisy_exponential();
  for (size_t i = 0; i < exact.x.size(); ++i) exact.y[i] = 2 * std::exp(-0.5 * exact.x[i]) + 1;
  EXPECT_EQ(fit(exact, {1, 1, 0}).code, 6);
  Model rank;
  rank.kind = 1;
  rank.x = {1, 2, 3, 4};
  rank.y = {2.1, 3.9, 6.2, 7.8};
  EXPECT_EQ(fit(rank, {1, 0}).code, 7);
  Model m = noisy_exponential();
  // Which test ends the solve follows from the tolerances: the function's
  // alone (4), the step's alone (3), both met in the same step (5),
  // none reachable (8).
  EXPECT_EQ(fit(m, {1, 1, 0}, 0, 0, 1e-6, 0).code, 4);
  EXPECT_EQ(fit(m, {1, 1, 0}, 0, 0, 0, 1e-6).code, 3);
  EXPECT_EQ(fit(m, {1, 1, 0}, 0, 0, 1e-3, 1e-3).code, 5);
  EXPECT_EQ(fit(m, {1, 1, 0}, 0, 0, 0, 0).code, 8);
  EXPECT_EQ(fit(m, {1, 1, 0}, 3).code, 9);
  m = noisy_exponential();
  EXPECT_EQ(fit(m, {1, 1, 0}, 0, 2).code, 10);
  m = noisy_exponential();
  m.stop_at_iter = 1;
  Fit stopped = fit(m, {1, 1, 0});
  EXPECT_EQ(stopped.code, 11);
  m = noisy_exponential();
  m.kind = 2;
  Fit failed = fit(m, {1, 1, 0});
  EXPECT_EQ(failed.code, 99);
  // The parameters are the last accepted ones, never a perturbed column.
  EXPECT_EQ(failed.p, (std::vector<double>{1, 1, 0}));
  m = noisy_exponential();
  m.kind = 3;
  EXPECT_EQ(fit(m, {1, 1, 0}).code, 63);
  m = noisy_exponential();
  EXPECT_EQ(fit(m, {}).code, 15);
  Model two;
  two.x = {1};
  two.y = {1};
  EXPECT_EQ(fit(two, {1, 1}).code, 15);
}

TEST(MathNonlin, UncomputableStepsAreShortened) {
  // y = 1.4 x fits inside the region where the model can be evaluated;
  // large trial steps beyond p1 = 1.5 are rejected, not fatal.
  Model m;
  m.kind = 4;
  m.x = {1, 2, 3};
  m.y = {1.4, 2.8, 4.2};
  Fit f = fit(m, {0.1});
  EXPECT_GE(f.code, 3);
  EXPECT_LE(f.code, 6);
  EXPECT_NEAR(f.p[0], 1.4, 1e-6);
  // At 1.5 exactly a Jacobian column steps over the border: code 14.
  m.y = {1.5, 3.0, 4.5};
  m.evals = 0;
  EXPECT_EQ(fit(m, {1.5}).code, 14);
}

}  // namespace
