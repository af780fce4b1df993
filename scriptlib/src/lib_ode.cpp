// ode: the state of a system of ordinary differential equations at given
// times, the numerics layer's integrator calling a script function for the
// derivatives.
#include <new>
#include <vector>

#include "kvmath/math_ode.h"
#include "lib_args.h"
#include "lib_functions.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"

using namespace lmlib;

namespace {

// The records of one call, released at its end.
struct Ode {
  const char* name;
  std::vector<double> y;  // 1-based: the state as the script function sees it
  double t[2] = {0, 0};   // 1-based: the time
  bool failed = false;
};

int derivatives(const int32_t* neq, const double* t, const double* y, double* ydot, void* user) {
  Ode& o = *static_cast<Ode*>(user);
  if (o.failed) return 1;
  for (int32_t k = 0; k < *neq; ++k) o.y[size_t(k) + 1] = y[k];
  o.t[1] = *t;
  // The argument records borrow their elements: the interpreter copies them.
  Datum args[3] = {};
  args[1].type = DT_REAL_MATRIX;
  args[1].u.m.re = o.y.data();
  args[1].u.m.rows = *neq;
  args[1].u.m.cols = 1;
  args[1].u.m.count = *neq;
  args[2].type = DT_REAL_MATRIX;
  args[2].u.m.re = o.t;
  args[2].u.m.rows = 1;
  args[2].u.m.cols = 1;
  args[2].u.m.count = 1;
  CallInfo ci{0, 2, 1, nullptr};
  Datum* res = nullptr;
  if (!vn_ExecuteFunction(o.name, args, &res, &ci) || !res) {
    o.failed = true;
    return 1;
  }
  const Datum& v = res[1];
  if (v.type == DT_REAL_MATRIX && v.u.m.count == *neq) {
    for (int32_t k = 0; k < *neq; ++k) ydot[k] = v.u.m.re[k + 1];
  } else {
    o.failed = true;
  }
  ql_FreeArgs(nullptr, res, &ci);
  return o.failed ? 1 : 0;
}

}  // namespace

Datum* ode_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 3) return fail(ci, QL_E_NARGS);
  if (a[1].type != DT_FUNCTION_REF || !a[1].u.fname) return fail(ci, QL_E_ARGTYPE);
  if (a[2].type != DT_REAL_MATRIX || a[3].type != DT_REAL_MATRIX) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& y0 = a[2].u.m;
  const MatrixDesc& t = a[3].u.m;
  if (y0.cols != 1 || t.cols != 1) return fail(ci, QL_E_ARGFORMAT);
  // Not increasing, and NaN, both count as unsorted.
  for (int32_t k = 2; k <= t.count; ++k)
    if (!(t.re[k] > t.re[k - 1])) {
      vn_OutString("ode-- time values must be sorted\n");
      return fail(ci, QL_E_ERROR);
    }
  int32_t neq = y0.count, n = t.count;
  int64_t lrw = 22 + int64_t(neq) * (neq + 9 > 16 ? neq + 9 : 16);
  if (lrw > INT32_MAX) return fail(ci, QL_E_NOMEM);
  Ode o{a[1].u.fname, {}};
  std::vector<double> rwork, y;
  std::vector<int32_t> iwork;
  try {
    rwork.resize(size_t(lrw));
    iwork.resize(size_t(20 + neq));
    y.assign(y0.re + 1, y0.re + 1 + neq);
    o.y.resize(size_t(neq) + 1);
  } catch (const std::bad_alloc&) {
    return fail(ci, QL_E_NOMEM);
  }
  Datum* r = new_real(n, neq);
  if (!r) return fail(ci, QL_E_NOMEM);
  double time = n > 0 ? t.re[1] : 0;
  int32_t itol = 1, itask = 1, istate = 1, iopt = 0, jt = 2, lrw32 = int32_t(lrw),
          liw = 20 + neq;
  double rtol = 1e-4, atol = 1e-6;
  void* memory = nullptr;
  bool ok = true;
  try {
    for (int32_t i = 1; i <= n && ok; ++i) {
      double tout = t.re[i];
      math_ode(derivatives, &neq, y.data(), &time, &tout, &itol, &rtol, &atol, &itask, &istate,
               &iopt, rwork.data(), &lrw32, iwork.data(), &liw, &jt, &o, &memory);
      if (o.failed) {
        vn_OutString("ode-- error in callback function\n");
        ok = false;
      } else if (istate < 0) {
        ok = false;
      } else {
        for (int32_t k = 0; k < neq; ++k) r[1].u.m.re[i + k * n] = y[size_t(k)];
      }
    }
  } catch (...) {  // the integrator's library cannot be loaded: its runtime error goes on
    math_ode_end(&memory);
    vn_FreeMatrix(&r[1]);
    x_free(r);
    throw;
  }
  math_ode_end(&memory);
  if (!ok) {
    vn_FreeMatrix(&r[1]);
    x_free(r);
    return fail(ci, QL_E_ERROR);
  }
  return r;
}
