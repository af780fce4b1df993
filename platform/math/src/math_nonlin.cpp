// Levenberg-Marquardt least squares over cminpack's lmdif, reporting in the
// manner of NL2SOL: evaluation and iteration limits of its own, return codes
// mapped from lmdif's and from the residual routine's answers.
#include "kvmath/math_nonlin.h"


#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "cminpack_calls.h"

namespace {

enum Stop { kNone, kFailed, kEvalLimit, kIterLimit, kMonitor, kStartFailed, kJacobianFailed };

struct Run {
  int32_t n, p;
  math_nonlin_residual calcr;
  int32_t* uiparm;
  double* urparm;
  void* ufparm;
  math_nonlin_monitor monitor;
  int32_t maxfev, maxiter;
  int32_t nf = 0;       // residual evaluations (not Jacobian ones)
  int32_t ng = 0;       // Jacobian evaluations
  int32_t iter = -1;    // progress calls less the first
  bool started = false;
  int last_iflag = -1;
  Stop stop = kNone;
  std::vector<double> best;  // the last accepted parameters
};

// Residuals that lmdif cannot accept as an improvement: a step into a
// region where the model cannot be evaluated is rejected and shortened.
constexpr double kHuge = 1e100;

int residuals(void* user, int m, int, const double* x, double* fvec, int iflag) {
  Run& run = *static_cast<Run*>(user);
  int last = run.last_iflag;
  run.last_iflag = iflag;
  if (iflag == 0) {
    // lmdif reports each iteration right after its Jacobian, at the accepted
    // point, and once more when it ends (after a trial step or a stop, and
    // then possibly with a perturbed column): that last call is no iteration.
    if (last != 2 || run.stop != kNone) return 0;
    ++run.iter;
    std::memcpy(run.best.data(), x, sizeof(double) * size_t(run.p));
    double ssq = 0;
    for (int i = 0; i < m; ++i) ssq += fvec[i] * fvec[i];
    if (run.monitor && run.monitor(run.iter, run.nf, ssq, x, run.ufparm)) {
      run.stop = kMonitor;
      return -1;
    }
    if (run.iter >= run.maxiter) {
      run.stop = kIterLimit;
      return -1;
    }
    return 0;
  }
  if (iflag == 1) {
    if (run.nf >= run.maxfev) {
      run.stop = kEvalLimit;
      return -1;
    }
    ++run.nf;
  }
  int32_t nf = iflag == 1 ? run.nf : run.ng + 1;
  run.calcr(&run.n, &run.p, x, &nf, fvec, run.uiparm, run.urparm, run.ufparm);
  if (nf < 0) {
    run.stop = kFailed;
    return -1;
  }
  bool finite = nf != 0;
  for (int i = 0; finite && i < m; ++i) finite = std::isfinite(fvec[i]);
  if (!finite) {
    if (!run.started) {
      run.stop = kStartFailed;
      return -1;
    }
    if (iflag == 2) {
      run.stop = kJacobianFailed;
      return -1;
    }
    for (int i = 0; i < m; ++i) fvec[i] = kHuge;
  }
  run.started = true;
  return 0;
}

}  // namespace

void math_nonlin_result(const int32_t* kind, int32_t* iv, const int32_t* liv, const int32_t* lv,
                        double* v) {
  if (*liv < MATH_NL_IV_MIN || *lv < MATH_NL_V_MIN) {
    if (*liv > 0) iv[MATH_NL_RESULT] = 15;
    return;
  }
  std::memset(iv, 0, sizeof(int32_t) * size_t(*liv));
  std::memset(v, 0, sizeof(double) * size_t(*lv));
  iv[MATH_NL_RESULT] = *kind == 1 ? 12 : 13;  // 12: not yet solved
  iv[MATH_NL_MAXFEV] = 200;
  iv[MATH_NL_MAXITER] = 150;
  const double eps = DBL_EPSILON;
  v[MATH_NL_RFCTOL] = std::fmax(1e-10, std::pow(eps, 2.0 / 3.0));
  v[MATH_NL_XCTOL] = std::sqrt(eps);
  v[MATH_NL_AFCTOL] = std::fmax(1e-20, eps * eps);
}

void math_nonlin_solve(const int32_t* n_, const int32_t* p_, double* x, math_nonlin_residual calcr,
                       int32_t* iv, const int32_t* liv, const int32_t* lv, double* v,
                       int32_t* uiparm, double* urparm, void* ufparm,
                       math_nonlin_monitor monitor) {
  const int32_t n = *n_, p = *p_;
  if (*liv < 1) return;
  if (*liv < MATH_NL_IV_MIN + p || n < p || p <= 0 ||
      int64_t(*lv) < MATH_NL_V_MIN + int64_t(p) * (n + 6) + 2 * int64_t(n)) {
    iv[MATH_NL_RESULT] = 15;
    return;
  }
  if (iv[MATH_NL_RESULT] == 13) return;
  const kvmath::CminpackCalls& M = kvmath::cminpack();  // raises before anything is made
  Run run{n, p, calcr, uiparm, urparm, ufparm, monitor, iv[MATH_NL_MAXFEV], iv[MATH_NL_MAXITER]};
  run.best.assign(x, x + p);
  double* stderr_ = v + MATH_NL_STDERR;
  double* fvec = stderr_ + p;
  double* fjac = fvec + n;
  double* diag = fjac + size_t(n) * size_t(p);
  double* qtf = diag + p;
  double* wa1 = qtf + p;
  double* wa2 = wa1 + p;
  double* wa3 = wa2 + p;
  double* wa4 = wa3 + p;
  int* ipvt = reinterpret_cast<int*>(iv + MATH_NL_IV_MIN);
  int nfev = 0;
  // lmdif counts Jacobian evaluations too: the limit on residual evaluations
  // is kept by the callback.
  int maxfev = int(std::fmin(2e9, double(run.maxfev + 1) * double(p + 1) + double(run.maxiter + 1) * p));
  int info = M.lmdif(residuals, &run, n, p, x, fvec, v[MATH_NL_RFCTOL], v[MATH_NL_XCTOL], 0.0, maxfev,
                     0.0, diag, 1, 100.0, 1, &nfev, fjac, n, ipvt, qtf, wa1, wa2, wa3, wa4);
  run.ng = (nfev - run.nf) / p;
  iv[MATH_NL_NFCALL] = run.nf;
  iv[MATH_NL_NGCALL] = run.ng;
  iv[MATH_NL_NITER] = run.iter < 0 ? 0 : run.iter;
  for (int32_t j = 0; j < p; ++j) stderr_[j] = NAN;
  if (info < 0 || run.stop != kNone) {
    // Ended from the callback, possibly inside a Jacobian column where the
    // parameters are perturbed: the last accepted ones are the answer.
    std::memcpy(x, run.best.data(), sizeof(double) * size_t(p));
    int code = 99;
    switch (run.stop) {
      case kEvalLimit: code = 9; break;
      case kIterLimit: code = 10; break;
      case kMonitor: code = 11; break;
      case kStartFailed: code = 63; break;
      case kJacobianFailed: code = 14; break;
      default: code = 99; break;
    }
    iv[MATH_NL_RESULT] = code;
    v[MATH_NL_F] = NAN;
    return;
  }
  double ssq = 0;
  for (int32_t i = 0; i < n; ++i) ssq += fvec[i] * fvec[i];
  v[MATH_NL_F] = ssq;
  // Rank of R (upper triangle of fjac) and the covariance (J'J)^-1.
  int32_t rank = 0;
  double r11 = std::fabs(fjac[0]);
  const double tol = 1e-10;
  for (int32_t j = 0; j < p; ++j)
    if (std::fabs(fjac[size_t(j) * n + j]) > tol * r11) ++rank;
  iv[MATH_NL_RANK] = rank;
  M.covar(p, fjac, n, ipvt, tol, wa1);
  if (n > rank) {
    double sigma2 = ssq / double(n - rank);
    for (int32_t j = 0; j < p; ++j) {
      double c = fjac[size_t(j) * n + j];
      // covar leaves zeros for the dependent columns.
      stderr_[j] = c > 0 ? std::sqrt(c * sigma2) : NAN;
    }
  }
  bool singular = rank < p;
  int code;
  if (ssq <= v[MATH_NL_AFCTOL]) code = 6;
  else if (info == 1 || info == 4) code = singular ? 7 : 4;
  else if (info == 2) code = singular ? 7 : 3;
  else if (info == 3) code = singular ? 7 : 5;
  else if (info >= 6 && info <= 8) code = 8;
  else if (info == 5) code = 9;
  else code = 99;
  iv[MATH_NL_RESULT] = code;
}
