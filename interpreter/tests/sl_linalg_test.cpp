// The matrix operators checked through scripts against identities on random
// matrices (real and complex, several sizes): A * A^-1 = I, A * (A \ B) = B,
// (B / A) * A = B, the normal equations of least squares, R * R = A for
// R = A^0.5, integer powers against repeated products; and the result types,
// the size checks and the interrupt of the operators.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"

namespace {

using cd = std::complex<double>;

// A value kept by the script through keep(name, value).
struct Mat {
  // The DT_ code the value had in the script. The helpers below leave it 0 in the matrices they
  // build, and rel_diff does not compare it, so type checks read it from kept values.
  int type = 0;
  int rows = 0, cols = 0;
  std::vector<cd> v;  // column-major
  // Zero-based, unlike the interpreter's own arrays: column j starts at j * rows, so in a 2-by-3
  // matrix at(1, 2) reads v[5]. The indices are not checked.
  cd at(int i, int j) const { return v[size_t(i) + size_t(j) * rows]; }
};

// Built-ins receive only their arguments and call info, so they reach the test through globals.
// SetUp empties this map and g_output; run() does not, so both accumulate over the scripts of one
// test.
std::map<std::string, Mat> g_kept;
std::string g_output;
int g_abort_calls = 0;

// Result arrays count from 1: slot 0 stays zeroed and the value sits in slot 1, hence two Datums
// for one result.
Datum* result_zero() {
  auto* r = static_cast<Datum*>(x_malloc(2 * sizeof(Datum)));
  std::memset(static_cast<void*>(r), 0, 2 * sizeof(Datum));
  r[1].type = DT_REAL_SCALAR;
  r[1].u.num = 0;
  return r;
}

// rnd(rows, cols, seed): uniform numbers in [-1, 1].
Datum* bi_rnd(Datum* args, CallInfo* ci) {
  // The arguments are read as plain scalars without a look at their type, which holds because rnd
  // is registered with flag 1. Zero sizes are allowed; EmptyOperands depends on them.
  int rows = int(args[1].u.num), cols = int(args[2].u.num);
  // The same seed repeats the same sequence, so two matrices with one seed share their leading
  // elements. Scripts that need independent operands must pass different seeds.
  std::mt19937_64 gen(uint64_t(args[3].u.num));
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto* r = static_cast<Datum*>(x_malloc(2 * sizeof(Datum)));
  std::memset(static_cast<void*>(r), 0, 2 * sizeof(Datum));
  r[1].type = DT_REAL_MATRIX;
  // On failure the result block is released here, and the null return together with ci->error
  // reports it.
  if (!vn_AllocRealMatrix(&r[1].u.m, rows, cols)) {
    x_free(r);
    ci->error = int32_t(0xE0000002);
    return nullptr;
  }
  for (int k = 1; k <= r[1].u.m.count; ++k) r[1].u.m.re[k] = u(gen);
  return r;
}

// keep(name, value): copies the value for the test to inspect.
Datum* bi_keep(Datum* args, CallInfo*) {
  Mat m;
  const Datum& d = args[2];
  // Set ahead of the branches, so a value of some other type is still recorded by its type, with 0
  // rows and no elements.
  m.type = d.type;
  if (d.type == DT_REAL_SCALAR) {
    m.rows = m.cols = 1;
    m.v.push_back(d.u.num);
  } else if (d.type == DT_REAL_MATRIX || d.type == DT_COMPLEX_MATRIX) {
    // Both sides are column-major, so copying in order is enough: element k of the Datum becomes
    // v[k - 1]. An empty matrix keeps its shape, such as 0 by 3, with no elements.
    m.rows = d.u.m.rows;
    m.cols = d.u.m.cols;
    for (int k = 1; k <= d.u.m.count; ++k)
      m.v.push_back(d.type == DT_REAL_MATRIX ? cd(d.u.m.re[k]) : cd(d.u.m.cx[k].re, d.u.m.cx[k].im));
  }
  // A second keep under the same name replaces the first value.
  g_kept[args[1].u.m.str[1]] = m;
  return result_zero();
}

std::vector<std::string> g_traces;
void on_report(int kind, const char* text) {
  // Reports of other kinds are dropped, so the size of g_traces counts traces alone.
  if (kind == X_REPORT_TRACE) g_traces.push_back(text);
}

void capture(ScriptContext*, const char* text, int length) { g_output.append(text, size_t(length)); }
// A nonzero answer asks the interpreter to stop; the counter shows that it asked at all.
int always_abort(ScriptContext*) {
  ++g_abort_calls;
  return 1;
}

// Each test gets a new context with rnd and keep registered. A script computes with the operators
// and hands its values to keep; the test fetches them with kept() and checks them with the plain
// C++ helpers below, so the operators are not judged by their own results.
class Ops : public ::testing::Test {
 protected:
  ScriptContext* ctx = nullptr;
  void SetUp() override {
    g_kept.clear();
    g_output.clear();
    ctx = ql_create();
    ASSERT_NE(ctx, nullptr);
    ql_set_output_callback(ctx, capture);
    ql_set_abortable(ctx, 1);
    // real scalars arrive as they are (flag 1)
    ql_register_builtin(ctx, "rnd", bi_rnd, 3, 1, 1);
    // Flag 1 matters here too: OneElementResultTypes tells a real scalar from a 1-by-1 matrix by
    // the type keep receives.
    ql_register_builtin(ctx, "keep", bi_keep, 2, 1, 1);
  }
  void TearDown() override { ql_destroy(ctx); }
  // Runs a script; returns its error count.
  int run(const std::string& text) {
    ql_load_text(ctx, text.c_str());
    ql_run(ctx);
    return ql_error_count(ctx);
  }
  // A failed ASSERT leaves only this function and the calling test goes on, so kept() has to cope
  // with names that never arrived.
  void run_ok(const std::string& text) {
    ASSERT_EQ(run(text), 0) << text << "\n" << g_output;
  }
  // The reference points into g_kept: keeping other names leaves it valid, keeping the same name
  // again changes what it shows, and clearing the map ends it.
  const Mat& kept(const std::string& name) {
    auto it = g_kept.find(name);
    EXPECT_NE(it, g_kept.end()) << name;
    // Static, so that the reference returned for a missing name outlives the call.
    static Mat none;
    return it == g_kept.end() ? none : it->second;
  }
};

// Needs a.cols == b.rows, which is not checked. The sums start from zero, so an inner dimension of
// 0 leaves a zero matrix.
Mat mul(const Mat& a, const Mat& b) {
  Mat c;
  c.rows = a.rows;
  c.cols = b.cols;
  c.v.assign(size_t(c.rows) * c.cols, 0.0);
  for (int j = 0; j < b.cols; ++j)
    for (int k = 0; k < a.cols; ++k)
      for (int i = 0; i < a.rows; ++i) c.v[i + size_t(j) * c.rows] += a.at(i, k) * b.at(k, j);
  return c;
}
// Element (i, j) goes to (j, i) with its imaginary part negated: 1+2i at (0, 1) becomes 1-2i at
// (1, 0). For real values this is the plain transpose.
Mat ctrans(const Mat& a) {
  Mat t;
  t.rows = a.cols;
  t.cols = a.rows;
  t.v.resize(a.v.size());
  for (int j = 0; j < a.cols; ++j)
    for (int i = 0; i < a.rows; ++i) t.v[j + size_t(i) * t.rows] = std::conj(a.at(i, j));
  return t;
}
Mat identity(int n) {
  Mat m;
  m.rows = m.cols = n;
  m.v.assign(size_t(n) * n, 0.0);
  for (int i = 0; i < n; ++i) m.v[i + size_t(i) * n] = 1.0;
  return m;
}
double max_abs(const Mat& a) {
  double m = 0;
  for (cd x : a.v) m = std::max(m, std::abs(x));
  return m;
}
// Largest difference relative to the larger magnitude of the two.
double rel_diff(const Mat& a, const Mat& b) {
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.cols, b.cols);
  // Different element counts cannot be compared pairwise; the huge value fails whatever bound the
  // caller sets.
  if (a.v.size() != b.v.size()) return 1e300;
  double d = 0;
  for (size_t k = 0; k < a.v.size(); ++k) d = std::max(d, std::abs(a.v[k] - b.v[k]));
  // The floor of 1.0 makes the measure absolute for small matrices and avoids dividing by zero for
  // empty or zero ones. A difference of 1e-9 counts as 1e-11 when the largest element is 100.
  return d / std::max(1.0, std::max(max_abs(a), max_abs(b)));
}

// A random n x m matrix expression: real, or complex with both parts random.
std::string rand_expr(int n, int m, int seed, bool cx) {
  // The complex form is a sum without parentheses, fit for the right side of an assignment but not
  // for use directly as a factor.
  std::string r = "rnd(" + std::to_string(n) + ", " + std::to_string(m) + ", " + std::to_string(seed) + ")";
  if (!cx) return r;
  // The imaginary part takes its own seed; with the same one it would equal the real part in each
  // element. rand_expr(2, 3, 5, true) gives "rnd(2, 3, 5) + rnd(2, 3, 1005) * 1i".
  return r + " + rnd(" + std::to_string(n) + ", " + std::to_string(m) + ", " +
         std::to_string(seed + 1000) + ") * 1i";
}

const int kSizes[] = {1, 2, 5, 17, 40};

TEST_F(Ops, InverseSolveAndRightDivisionMeetTheirIdentities) {
  for (bool cx : {false, true})
    for (int n : kSizes) {
      SCOPED_TRACE(std::to_string(n) + (cx ? " complex" : " real"));
      run_ok("A = " + rand_expr(n, n, n, cx) + "; B = " + rand_expr(n, 3, n + 1, cx) +
             "; C = " + rand_expr(3, n, n + 2, cx) +
             "; keep(\"A\", A); keep(\"B\", B); keep(\"C\", C);"
             " keep(\"inv\", A ^ -1); keep(\"x\", A \\ B); keep(\"y\", C / A);"
             " keep(\"ai\", A * A ^ -1);");
      const Mat &A = kept("A"), &B = kept("B"), &C = kept("C");
      // Here the product is formed in C++, on the next line by the script, so a wrong inverse can
      // be told from a wrong * operator.
      EXPECT_LT(rel_diff(mul(A, kept("inv")), identity(n)), 1e-10);
      EXPECT_LT(rel_diff(kept("ai"), identity(n)), 1e-10);
      EXPECT_LT(rel_diff(mul(A, kept("x")), B), 1e-10);
      EXPECT_LT(rel_diff(mul(kept("y"), A), C), 1e-10);
      // x is n by 3, so even at n = 1 it is not a one-element result.
      EXPECT_EQ(kept("x").type, cx ? DT_COMPLEX_MATRIX : DT_REAL_MATRIX);
    }
}

TEST_F(Ops, LeastSquaresSatisfiesTheNormalEquations) {
  for (bool cx : {false, true})
    for (int n : {1, 3, 12}) {
      // More equations than unknowns for each n: 5 for 1, 9 for 3, 27 for 12.
      const int m = 2 * n + 3;
      SCOPED_TRACE(std::to_string(n) + (cx ? " complex" : " real"));
      // over-determined left division x = A \ b and right division y = c / W
      run_ok("A = " + rand_expr(m, n, 7 * n, cx) + "; b = " + rand_expr(m, 2, 7 * n + 1, cx) +
             "; W = " + rand_expr(n, m, 7 * n + 2, cx) + "; c = " + rand_expr(2, m, 7 * n + 3, cx) +
             "; keep(\"A\", A); keep(\"b\", b); keep(\"W\", W); keep(\"c\", c);"
             " keep(\"x\", A \\ b); keep(\"y\", c / W);");
      const Mat &A = kept("A"), &b = kept("b"), &W = kept("W"), &c = kept("c");
      const Mat &x = kept("x"), &y = kept("y");
      // Fatal, because the products and subtractions below index by these sizes.
      ASSERT_EQ(x.rows, n);
      ASSERT_EQ(x.cols, 2);
      ASSERT_EQ(y.rows, 2);
      ASSERT_EQ(y.cols, n);
      // A^H (A x - b) = 0
      Mat r = mul(A, x);
      for (size_t k = 0; k < r.v.size(); ++k) r.v[k] -= b.v[k];
      // The residual itself is not zero, as the system has no exact solution in general; at the
      // least-squares solution it is orthogonal to the columns of A.
      EXPECT_LT(max_abs(mul(ctrans(A), r)), 1e-10);
      // (y W - c) W^H = 0
      Mat s = mul(y, W);
      for (size_t k = 0; k < s.v.size(); ++k) s.v[k] -= c.v[k];
      EXPECT_LT(max_abs(mul(s, ctrans(W))), 1e-10);
    }
}

TEST_F(Ops, LeastSquaresTracesTheConditionRatio) {
  g_traces.clear();
  x_set_report_handler(on_report);
  run_ok("x = [1, 0; 1, 1; 1, 2] \\ [1; 2; 4]; y = [1, 2; 3, 4] \\ [5; 6];");
  // Reset before the assertions, since a fatal one would return with the handler still installed.
  x_set_report_handler(nullptr);
  ASSERT_EQ(g_traces.size(), 1u);  // the square system writes none
  EXPECT_NE(g_traces[0].find("Condition:"), std::string::npos) << g_traces[0];
}

TEST_F(Ops, UnderDeterminedLeftDivisionGivesTheMinimumNormSolution) {
  for (bool cx : {false, true}) {
    SCOPED_TRACE(cx ? "complex" : "real");
    run_ok("W = " + rand_expr(3, 8, 11, cx) + "; b = " + rand_expr(3, 1, 12, cx) +
           "; keep(\"W\", W); keep(\"b\", b); keep(\"z\", W \\ b); keep(\"p\", W' * ((W * W') \\ b));");
    const Mat &W = kept("W"), &b = kept("b"), &z = kept("z");
    // Infinitely many z satisfy this for 3 equations in 8 unknowns; the comparison with p, which
    // comes from the square 3-by-3 system, singles out the shortest.
    EXPECT_LT(rel_diff(mul(W, z), b), 1e-10);
    // the minimum-norm solution is W' (W W')^-1 b
    EXPECT_LT(rel_diff(z, kept("p")), 1e-10);
  }
}

TEST_F(Ops, PowersReconstructTheMatrix) {
  for (bool cx : {false, true})
    for (int n : kSizes) {
      SCOPED_TRACE(std::to_string(n) + (cx ? " complex" : " real"));
      run_ok("A = " + rand_expr(n, n, 3 * n, cx) + "; keep(\"A\", A); R = A ^ 0.5; keep(\"R\", R);"
             " T = A ^ (1 / 3); keep(\"T\", T); keep(\"p5\", A ^ 5); keep(\"m3\", A ^ -3);");
      const Mat& A = kept("A");
      EXPECT_LT(rel_diff(mul(kept("R"), kept("R")), A), 1e-8);
      EXPECT_LT(rel_diff(mul(mul(kept("T"), kept("T")), kept("T")), A), 1e-8);
      Mat p = A;
      // p starts as A, so four products give the fifth power.
      for (int k = 1; k < 5; ++k) p = mul(p, A);
      EXPECT_LT(rel_diff(kept("p5"), p), 1e-10);
      Mat a3 = mul(mul(A, A), A);
      // Multiplying by the cube checks the negative power without needing an inverse in C++.
      EXPECT_LT(rel_diff(mul(kept("m3"), a3), identity(n)), 1e-8);
    }
}

TEST_F(Ops, RealPowerWithComplexEigenvaluesUsesTheComplexEigenvectors) {
  // a rotation by 90 degrees and a matrix with one negative eigenvalue
  run_ok("keep(\"r\", [0, -1; 1, 0] ^ 0.5); keep(\"s\", [1, 2; 3, -4] ^ 0.5);"
         " keep(\"n\", [1, 2; 3, 4] ^ (0 / 0)); keep(\"cn\", ([1, 2; 3, 4] + 1i) ^ (0 / 0));"
         " keep(\"ci\", ([1, 2; 3, 4] + 1i) ^ (0 + 0i));");
  const Mat& r = kept("r");
  EXPECT_EQ(r.type, DT_REAL_MATRIX);
  const double h = std::sqrt(0.5);
  Mat want;
  want.rows = want.cols = 2;
  // Column by column this is [h, -h; h, h], the rotation by 45 degrees, whose square is the
  // rotation by 90. The root is real although the eigenvalues are i and -i.
  want.v = {h, h, -h, h};
  EXPECT_LT(rel_diff(r, want), 1e-12);
  const Mat& s = kept("s");
  EXPECT_EQ(s.type, DT_COMPLEX_MATRIX);
  Mat a;
  a.rows = a.cols = 2;
  // [1, 2; 3, -4] column by column. Its eigenvalues are 2 and -5, and the root of -5 makes the
  // result complex.
  a.v = {1.0, 3.0, 2.0, -4.0};
  EXPECT_LT(rel_diff(mul(s, s), a), 1e-12);
  // a NaN exponent gives NaN elements, real or complex; a zero complex
  // exponent the real identity
  for (cd x : kept("n").v) EXPECT_TRUE(std::isnan(x.real()));
  EXPECT_EQ(kept("cn").type, DT_COMPLEX_MATRIX);
  for (cd x : kept("cn").v) EXPECT_TRUE(std::isnan(x.real()) && std::isnan(x.imag()));
  EXPECT_EQ(kept("ci").type, DT_REAL_MATRIX);
  EXPECT_EQ(rel_diff(kept("ci"), identity(2)), 0.0);
}

TEST_F(Ops, TransposesConjugateOnlyWhenAsked) {
  for (auto shape : {std::pair{3, 3}, std::pair{1, 4}, std::pair{4, 1}, std::pair{2, 5}}) {
    auto [r, c] = shape;
    run_ok("A = " + rand_expr(r, c, r * 10 + c, true) + "; keep(\"A\", A); keep(\"t\", A'); keep(\"e\", A.');"
           " B = rnd(" + std::to_string(r) + ", " + std::to_string(c) + ", 5); keep(\"B\", B); keep(\"bt\", B');");
    const Mat& A = kept("A");
    Mat t = ctrans(A);
    // Exact equality is right here: elements are moved and signs flipped, with no rounding.
    EXPECT_EQ(rel_diff(kept("t"), t), 0.0);
    // A second conjugation undoes the first and leaves the plain transpose that .' must give.
    for (cd& e : t.v) e = std::conj(e);
    EXPECT_EQ(rel_diff(kept("e"), t), 0.0);
    EXPECT_EQ(rel_diff(kept("bt"), ctrans(kept("B"))), 0.0);
  }
}

// Which operators turn a one-element result into a real scalar.
TEST_F(Ops, OneElementResultTypes) {
  struct Case {
    const char* expr;
    int type;
  } cases[] = {
      // + of real matrices runs its fast path, which keeps the matrix
      {"o + o", DT_REAL_MATRIX},   {"o - o", DT_REAL_SCALAR},   {"o .* o", DT_REAL_SCALAR},
      {"o ./ o", DT_REAL_SCALAR},  {"o % o", DT_REAL_MATRIX},   {"o .^ o", DT_REAL_MATRIX},
      {"o < 3", DT_REAL_SCALAR},   {"o <= 3", DT_REAL_SCALAR},  {"o > 3", DT_REAL_SCALAR},
      {"o >= 3", DT_REAL_SCALAR},  {"o == 2", DT_REAL_MATRIX},  {"o != 2", DT_REAL_MATRIX},
      {"o && 1", DT_REAL_MATRIX},  {"o || 0", DT_REAL_MATRIX},  {"o & 3", DT_REAL_SCALAR},
      {"o | 1", DT_REAL_SCALAR},   {"o @ 1", DT_REAL_SCALAR},   {"o >> 1", DT_REAL_SCALAR},
      {"o << 1", DT_REAL_MATRIX},  {"[1, 2] * [3; 4]", DT_REAL_MATRIX},
      {"o * o", DT_REAL_MATRIX},   {"o \\ o", DT_REAL_MATRIX},  {"o ^ 2", DT_REAL_MATRIX},
      {"2 + 3", DT_REAL_SCALAR},   {"(1 + 2i) + (3 - 2i)", DT_COMPLEX_MATRIX},
      {"(-8) ^ (1 / 3)", DT_COMPLEX_MATRIX}, {"(1i) == (1i)", DT_REAL_MATRIX},
  };
  // o is a 1-by-1 real matrix made by a product: variables hold scalars
  for (const Case& c : cases) {
    std::string e = c.expr;
    // The inserted text contains no letter o, so the loop ends. The product is 2, which makes "o
    // == 2" true.
    for (size_t k; (k = e.find('o')) != std::string::npos;) e.replace(k, 1, "([1, 1] * [1; 1])");
    // All cases keep under the same name; without this a failed script would be judged by the
    // previous case's value.
    g_kept.clear();
    run_ok("keep(\"v\", " + e + ");");
    EXPECT_EQ(kept("v").type, c.type) << c.expr;
  }
}

TEST_F(Ops, EmptyOperands) {
  run_ok("keep(\"p\", rnd(0, 3, 1) * rnd(3, 2, 2)); keep(\"z\", rnd(3, 0, 1) * rnd(0, 2, 2));"
         " keep(\"s\", rnd(0, 0, 1) \\ rnd(0, 2, 1)); keep(\"a\", rnd(0, 3, 1) + 1);"
         " keep(\"m\", 2 .* rnd(0, 3, 1)); keep(\"t\", rnd(2, 0, 1)');"
         " keep(\"i\", rnd(0, 0, 1) ^ -1); keep(\"h\", rnd(0, 0, 1) ^ 0.5);");
  struct {
    const char* name;
    int rows, cols;
  } want[] = {{"p", 0, 2}, {"z", 3, 2}, {"s", 0, 2}, {"a", 0, 3}, {"m", 0, 3}, {"t", 0, 2},
              {"i", 0, 0}, {"h", 0, 0}};
  for (const auto& w : want) {
    const Mat& m = kept(w.name);
    EXPECT_EQ(m.rows, w.rows) << w.name;
    EXPECT_EQ(m.cols, w.cols) << w.name;
  }
  // an inner dimension of 0 gives a zero product
  for (cd x : kept("z").v) EXPECT_EQ(x, cd(0.0));
  // two empty matrices of different shapes do not pair
  EXPECT_EQ(run("x = rnd(0, 3, 1) .* rnd(3, 0, 1);"), 1);
  // Both operands have 0 elements, so comparing counts would let them through; rows and columns
  // must be compared.
  EXPECT_NE(g_output.find(".*: operator format incorrect"), std::string::npos) << g_output;
}

TEST_F(Ops, ResultsTooLargeForTheMatrixSizesAreRefused) {
  // 50000 x 50000 elements do not fit the 32-bit element count
  EXPECT_EQ(run("x = rnd(50000, 1, 1) * rnd(1, 50000, 2);"), 1);
  // The factors hold just 50000 elements each; it is the product's 2,500,000,000 that exceeds the
  // 32-bit limit of 2,147,483,647. The message is matched as printed, spelling included.
  EXPECT_NE(g_output.find("*: not enough (virtuell) memory"), std::string::npos) << g_output;
}

TEST_F(Ops, RepeatedProductsStopOnInterrupt) {
  ql_set_abort_callback(ctx, always_abort);
  // The full power would be [1, 1000000; 0, 1], with no overflow on the way, so the one error
  // counted is the interrupt.
  EXPECT_EQ(run("x = [1, 1; 0, 1] ^ 1000000;"), 1);
  EXPECT_GT(g_abort_calls, 0);
  // The "^:" in front shows that the stop came from within the power operator.
  EXPECT_NE(g_output.find("^: *** Interrupt ***"), std::string::npos) << g_output;
}

}  // namespace
