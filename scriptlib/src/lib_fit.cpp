// nonlin: nonlinear least-squares fit of a script model to observations,
// the numerics layer's solver calling the model through the interpreter.
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "kvmath/math_nonlin.h"
#include "lib_args.h"
#include "lib_functions.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"

using namespace lmlib;

namespace {

// Runs a least-squares fit whose model is a script function. nonlin_ checks the arguments, sizes
// the work arrays and starts the solver, handing it residuals and monitor as callbacks. Both
// callbacks find the state of their call in a Fit record on nonlin_'s stack, so nothing is shared
// between nested fits. Each evaluation copies the solver's trial parameters into that record, runs
// the model and stores observation minus model. At the end the solver's code becomes a text here,
// with 99 for a code not listed, which is printed or returned as the second result.
const char* status_text(int32_t code) {
  switch (code) {
    case 3: return "3  x-Convergence";
    case 4: return "4  relative function convergence";
    case 5: return "5  x- and relative function convergence";
    case 6: return "6  absolute function convergence";
    case 7: return "7  singular convergence";
    case 8: return "8  false convergence";
    case 9: return "9  function evaluation limit";
    case 10: return "10  iteration limit";
    case 11: return "11  stop execute";
    case 12: return "12  Initial f(x) can not be computed";
    case 13: return "13  bad parameters";
    case 14: return "14  Gradient can not be computed";
    case 15: return "15  inconsistent dimensions";
    case 63: return "63  f(x) cannot be computet at the initial x";
    default: return "99  Internal Error";
  }
}

// The records of one call: a model may itself call nonlin or ode.
struct Fit {
  // The pointers are borrowed from the argument array of nonlin_, which must outlive the solve.
  const char* model;
  const MatrixDesc* x;
  const double* y;  // 1-based
  std::vector<double> p;  // 1-based: the current parameters as the model sees them
  ScriptContext* ctx;
  bool print;
};

void out(const std::string& s) { vn_OutString(s.c_str()); }

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Called by the solver with 0-based x and r, while the script side counts from 1. Failure is
// reported through nf alone: -1 when the model does not run or gives an unusable result, 0 when
// its values are complex.
void residuals(const int32_t* n, const int32_t* np, const double* x, int32_t* nf, double* r,
               int32_t*, double*, void* user) {
  Fit& fit = *static_cast<Fit*>(user);
  for (int32_t j = 0; j < *np; ++j) fit.p[size_t(j) + 1] = x[j];
  // The argument records borrow their elements: the interpreter copies them.
  Datum args[3] = {};
  args[1].type = DT_REAL_MATRIX;
  // Copies the descriptor only; the elements stay those of the caller's matrix.
  args[1].u.m = *fit.x;
  args[2].type = DT_REAL_MATRIX;
  args[2].u.m.re = fit.p.data();
  args[2].u.m.rows = 1;
  args[2].u.m.cols = *np;
  args[2].u.m.count = *np;
  CallInfo ci{0, 2, 1, nullptr};
  Datum* res = nullptr;
  if (!vn_ExecuteFunction(fit.model, args, &res, &ci) || !res) {
    *nf = -1;
    return;
  }
  const Datum& v = res[1];
  if (v.type == DT_COMPLEX_MATRIX) {
    *nf = 0;
  } else if (v.type == DT_REAL_MATRIX && v.u.m.count >= *n) {
    // With y(1) = 5 and a model value of 4.5, r[0] becomes 0.5. Model elements beyond n are
    // ignored.
    for (int32_t i = 0; i < *n; ++i) r[i] = fit.y[i + 1] - v.u.m.re[i + 1];
  } else {
    // Never read past a result shorter than the observations.
    *nf = -1;
  }
  // Must come last, as v refers into res.
  ql_FreeArgs(nullptr, res, &ci);
}

int monitor(int32_t iteration, int32_t nf, double ssq, const double*, void* user) {
  Fit& fit = *static_cast<Fit*>(user);
  if (fit.print) {
    char buf[128];
    // Prints half the sum of squares: an ssq of 8 shows as f 4.
    std::snprintf(buf, sizeof buf, "  it %3d  nf %4d  f %.6g\n", int(iteration), int(nf), 0.5 * ssq);
    out(buf);
  }
  // A result of 1 reports the user's abort; without a context it stays 0.
  return fit.ctx && ql_abort(fit.ctx) ? 1 : 0;
}

}  // namespace

Datum* nonlin_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 4 || ci->nargs > 5) return fail(ci, QL_E_NARGS);
  if (a[1].type != DT_FUNCTION_REF || !a[1].u.fname) return fail(ci, QL_E_ARGTYPE);
  for (int k = 2; k <= ci->nargs; ++k)
    if (a[k].type != DT_REAL_MATRIX) return fail(ci, QL_E_ARGTYPE);
  bool print = true;
  if (ci->nargs == 5) {
    if (a[5].u.m.count < 1) return fail(ci, QL_E_ARGFORMAT);
    print = to_int(a[5].u.m.re[1]) != 0;
  }
  const MatrixDesc& y = a[2].u.m;
  const MatrixDesc& x = a[3].u.m;
  const MatrixDesc& p0 = a[4].u.m;
  // x may have several columns, but needs one row for each observation.
  if (y.cols != 1 || y.rows != x.rows) return fail(ci, QL_E_ARGFORMAT);
  // The start values may have any shape: a 2 x 2 matrix gives four parameters, taken column by
  // column and returned as a 1 x 4 row.
  int32_t n = y.rows, p = p0.count;
  int64_t liv = 82 + int64_t(p);
  // For n = 10 and p = 2 this is 2 * (10 + 4 + 17) + 20 + 105 = 187. It is computed in 64 bits
  // because the solver takes the length as int32_t, so a larger one must be noticed before the
  // cast.
  int64_t lv = int64_t(p) * (int64_t(n) + 2 * int64_t(p) + 17) + 2 * int64_t(n) + 105;
  if (lv > INT32_MAX) return fail(ci, QL_E_NOMEM);
  std::vector<int32_t> iv;
  std::vector<double> v, params;
  Fit fit{a[1].u.fname, &x, y.re, {}, ci->ctx, print};
  try {
    iv.resize(size_t(liv));
    v.resize(size_t(lv));
    // params is the solver's 0-based vector; fit.p is the separate 1-based copy shown to the
    // model, hence its extra element.
    params.assign(p0.re + 1, p0.re + 1 + p);
    fit.p.assign(size_t(p) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    return fail(ci, QL_E_NOMEM);
  }
  int32_t kind = 1, liv32 = int32_t(liv), lv32 = int32_t(lv);
  math_nonlin_result(&kind, iv.data(), &liv32, &lv32, v.data());
  iv[MATH_NL_COVPRNT] = 1;
  iv[MATH_NL_OUTLEV] = 1;
  iv[MATH_NL_PRUNIT] = print ? 1 : 0;
  iv[MATH_NL_SOLPRNT] = 1;
  iv[MATH_NL_STATPR] = 1;
  iv[MATH_NL_X0PRNT] = 1;
  if (print) {
    out("nonlin-- start values\n");
    for (int32_t j = 0; j < p; ++j) out("  p(" + std::to_string(j + 1) + ") = " + fmt("%.8g", params[size_t(j)]) + "\n");
  }
  int32_t ui[2] = {n, x.cols};
  math_nonlin_solve(&n, &p, params.data(), residuals, iv.data(), &liv32, &lv32, v.data(), ui,
                    x.re + 1, &fit, monitor);
  int32_t code = iv[MATH_NL_RESULT];
  if (print) {
    out(std::string("nonlin-- ") + status_text(code) + "\n");
    out("  evaluations " + std::to_string(iv[MATH_NL_NFCALL]) + ", iterations " +
        std::to_string(iv[MATH_NL_NITER]) + "\n");
    for (int32_t j = 0; j < p; ++j) {
      // Code 15 leaves no standard errors to read; a NaN drops that part of the line.
      double se = code == 15 ? NAN : v[size_t(MATH_NL_STDERR + j)];
      out("  p(" + std::to_string(j + 1) + ") = " + fmt("%.8g", params[size_t(j)]) +
          (std::isnan(se) ? std::string() : "  std. error " + fmt("%.3g", se)) + "\n");
    }
  }
  bool two = ci->nresults >= 2;
  // A caller that takes no status and asked for no printing still hears of a code outside 3 to 6,
  // such as 10.
  if (!two && !print && (code < 3 || code > 6)) out(std::string("nonlin-- ") + status_text(code) + "\n");
  auto* r = static_cast<Datum*>(x_malloc_0(3 * sizeof(Datum)));
  if (!r) return fail(ci, QL_E_NOMEM);
  r[1].type = DT_REAL_MATRIX;
  // The zeroed records allow one cleanup for both failures, since the text is tried only after the
  // matrix succeeded.
  if (!vn_AllocRealMatrix(&r[1].u.m, 1, p) || (two && !ql_String(&r[2], status_text(code)))) {
    vn_FreeMatrix(&r[1]);
    x_free(r);
    return fail(ci, QL_E_NOMEM);
  }
  for (int32_t j = 0; j < p; ++j) r[1].u.m.re[j + 1] = params[size_t(j)];
  return r;
}
