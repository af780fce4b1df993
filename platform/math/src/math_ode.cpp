// LSODA's interface over CVODE: the integrator, its vector, matrix and
// linear solver live together in one record between calls.
#include "kvmath/math_ode.h"

#include <cmath>
#include <cstring>
#include <new>

#include "sundials_calls.h"

namespace {

// Owned by the caller through the memory argument of math_ode. CVODE keeps the record's address as
// its user data, so a record must not be copied or moved.
struct Ode {
  SUNContext ctx = nullptr;
  void* cvode = nullptr;
  N_Vector y = nullptr;
  SUNMatrix a = nullptr;
  SUNLinearSolver ls = nullptr;
  math_ode_rhs f = nullptr;
  void* user = nullptr;
  int32_t neq = 0;
  bool rhs_failed = false;
  // Also runs on a half-built record, hence the null tests. The context goes last because the
  // other objects were created in it.
  ~Ode() {
    if (!ctx) return;  // nothing of SUNDIALS was made (nor perhaps loaded)
    const kvmath::SundialsCalls& S = kvmath::sundials();
    if (ls) S.SUNLinSolFree(ls);
    if (a) S.SUNMatDestroy(a);
    if (y) S.N_VDestroy(y);
    if (cvode) S.CVodeFree(&cvode);
    if (ctx) S.SUNContext_Free(&ctx);
  }
};

// Passes CVODE's own arrays straight to the user's routine, without a copy. The time goes through
// a local, so a routine that writes to it cannot disturb the integrator.
int rhs(realtype t, N_Vector y, N_Vector ydot, void* data) {
  Ode& o = *static_cast<Ode*>(data);
  const kvmath::SundialsCalls& S = kvmath::sundials();
  double tt = t;
  if (o.f(&o.neq, &tt, S.N_VGetArrayPointer(y), S.N_VGetArrayPointer(ydot), o.user) != 0) {
    // Unrecoverable: CVODE stops at once rather than retrying smaller steps.
    o.rhs_failed = true;
    return -1;
  }
  return 0;
}

// CVODE's messages would go to standard error; the state flag reports.
void quiet(int, const char*, const char*, char*, void*) {}

// Sees only negative flags, since math_ode turns the others into state 2.
int32_t state_of(int flag) {
  switch (flag) {
    case CV_TOO_MUCH_WORK: return -1;
    case CV_TOO_MUCH_ACC: return -2;
    case CV_ILL_INPUT: case CV_TOO_CLOSE: return -3;
    case CV_ERR_FAILURE: return -4;
    case CV_CONV_FAILURE: case CV_RHSFUNC_FAIL: case CV_FIRST_RHSFUNC_ERR:
    case CV_REPTD_RHSFUNC_ERR: case CV_UNREC_RHSFUNC_ERR: case CV_LSETUP_FAIL:
    case CV_LSOLVE_FAIL:
      return -5;
    default: return -3;
  }
}

Ode* start(math_ode_rhs f, int32_t neq, const double* y, double t, double rtol, double atol,
           long maxsteps) {
  const kvmath::SundialsCalls& S = kvmath::sundials();
  Ode* o = new (std::nothrow) Ode;
  if (!o) return nullptr;
  o->f = f;
  o->neq = neq;
  // The chain stops at the first failure and leaves the later pointers null, so deleting the
  // record frees just what was made.
  bool ok = S.SUNContext_Create(nullptr, &o->ctx) == 0 &&
            (o->y = S.N_VNew_Serial(neq, o->ctx)) != nullptr &&
            (o->cvode = S.CVodeCreate(CV_BDF, o->ctx)) != nullptr;
  if (ok) {
    // The starting values must be in the vector before CVodeInit, which takes the initial state
    // from it.
    std::memcpy(S.N_VGetArrayPointer(o->y), y, sizeof(double) * size_t(neq));
    ok = S.CVodeSetErrHandlerFn(o->cvode, quiet, nullptr) == CV_SUCCESS &&
         S.CVodeInit(o->cvode, rhs, t, o->y) == CV_SUCCESS &&
         S.CVodeSStolerances(o->cvode, rtol, atol) == CV_SUCCESS &&
         S.CVodeSetUserData(o->cvode, o) == CV_SUCCESS &&
         S.CVodeSetMaxNumSteps(o->cvode, maxsteps) == CV_SUCCESS &&
         (o->a = S.SUNDenseMatrix(neq, neq, o->ctx)) != nullptr &&
         (o->ls = S.SUNLinSol_Dense(o->y, o->a, o->ctx)) != nullptr &&
         S.CVodeSetLinearSolver(o->cvode, o->ls, o->a) == CV_SUCCESS;
  }
  if (!ok) {
    delete o;
    return nullptr;
  }
  return o;
}

}  // namespace

void math_ode(math_ode_rhs f, const int32_t* neq, double* y, double* t, const double* tout,
              const int32_t* itol, const double* rtol, const double* atol, const int32_t* itask,
              int32_t* istate, const int32_t* iopt, double* rwork, const int32_t* lrw,
              int32_t* iwork, const int32_t* liw, const int32_t* jt, void* user, void** memory) {
  int32_t n = *neq;
  // Workspace is checked by LSODA's rule, in 64 bits: n = 3 needs 22 + 3 * 16 = 70 doubles, n = 10
  // needs 22 + 10 * 19 = 212. The negated comparisons also reject NaN tolerances.
  if (!f || n <= 0 || *itol != 1 || *itask != 1 || *jt != 2 || (*istate != 1 && *istate != 2) ||
      int64_t(*lrw) < 22 + int64_t(n) * (n + 9 > 16 ? n + 9 : 16) || *liw < 20 + n ||
      !(*rtol >= 0) || !(*atol >= 0) || std::isnan(*tout) || std::isnan(*t)) {
    *istate = -3;
    return;
  }
  const kvmath::SundialsCalls& S = kvmath::sundials();
  Ode* o = static_cast<Ode*>(*memory);
  if (*istate == 1) {
    // A new start frees the previous record, so *memory must be null or a live record on the first
    // call.
    math_ode_end(memory);
    // The step limit is read only at a start; changing it in a continuation has no effect.
    long maxsteps = *iopt == 1 && iwork[5] > 0 ? iwork[5] : 500;
    o = start(f, n, y, *t, *rtol, *atol, maxsteps);
    if (!o) {
      *istate = -3;
      return;
    }
    *memory = o;
  } else if (!o || o->neq != n) {
    *istate = -3;
    return;
  }
  o->user = user;
  o->f = f;
  // CVODE refuses a first call whose end equals its start, so this case returns at once, y
  // unchanged and the record kept for the next call.
  if (*tout == *t) {
    *istate = 2;
    return;
  }
  realtype tret = *t;
  // CV_NORMAL may step past tout and interpolates back to it. After a failure, y and t still
  // receive the point that was reached.
  int flag = S.CVode(o->cvode, *tout, o->y, &tret, CV_NORMAL);
  if (o->rhs_failed) flag = CV_RHSFUNC_FAIL;
  std::memcpy(y, S.N_VGetArrayPointer(o->y), sizeof(double) * size_t(n));
  *t = tret;
  long steps = 0, fevals = 0, jevals = 0, lsfevals = 0;
  double h = 0;
  S.CVodeGetNumSteps(o->cvode, &steps);
  S.CVodeGetNumRhsEvals(o->cvode, &fevals);
  S.CVodeGetNumJacEvals(o->cvode, &jevals);
  S.CVodeGetNumLinRhsEvals(o->cvode, &lsfevals);
  S.CVodeGetLastStep(o->cvode, &h);
  rwork[10] = h;
  iwork[10] = int32_t(steps);
  // CVODE counts the evaluations spent on difference-quotient Jacobians separately; the sum is the
  // total.
  iwork[11] = int32_t(fevals + lsfevals);
  iwork[12] = int32_t(jevals);
  *istate = flag >= 0 ? 2 : state_of(flag);
}

void math_ode_end(void** memory) {
  if (!memory) return;
  delete static_cast<Ode*>(*memory);
  *memory = nullptr;
}
