// Nonlinear least squares: minimises the sum of squared residuals of N
// functions in P parameters by MINPACK's Levenberg-Marquardt method with a
// forward-difference Jacobian (cminpack lmdif), behind the calling
// conventions of the NL2SOL family: integer and real setting arrays filled
// with defaults first, a residual routine called with the evaluation
// counter, a return code in the first integer setting.
#pragma once
#include <stdint.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Positions in the integer settings (0-based).
enum {
  MATH_NL_RESULT = 0,   // return code, see below
  MATH_NL_MAXFEV = 1,   // most residual evaluations (Jacobian ones not counted)
  MATH_NL_MAXITER = 2,  // most iterations
  MATH_NL_COVPRNT = 3,  // settings kept for the caller's report
  MATH_NL_OUTLEV = 4,
  MATH_NL_PRUNIT = 5,
  MATH_NL_SOLPRNT = 6,
  MATH_NL_STATPR = 7,
  MATH_NL_X0PRNT = 8,
  MATH_NL_NFCALL = 9,   // out: residual evaluations made
  MATH_NL_NITER = 10,   // out: iterations made
  MATH_NL_NGCALL = 11,  // out: Jacobian evaluations made
  MATH_NL_RANK = 12,    // out: numerical rank of the Jacobian at the end
  MATH_NL_IV_MIN = 13   // the integer settings need 13 + P elements
};
// Positions in the real settings (0-based).
enum {
  MATH_NL_RFCTOL = 0,  // relative function tolerance
  MATH_NL_XCTOL = 1,   // relative step tolerance
  MATH_NL_AFCTOL = 2,  // absolute function tolerance (sum of squares)
  MATH_NL_F = 3,       // out: final sum of squares
  MATH_NL_STDERR = 4,  // out: P standard errors (NaN where unknown)
  MATH_NL_V_MIN = 4    // the real settings need 4 + P (N + 6) + 2 N elements
};

// Return codes: 3 x-convergence, 4 relative function convergence, 5 both,
// 6 absolute function convergence, 7 singular convergence, 8 false
// convergence, 9 evaluation limit, 10 iteration limit, 11 stopped by the
// monitor, 14 the Jacobian cannot be computed, 15 inconsistent dimensions
// (N < P, P = 0, arrays too short), 63 the residuals cannot be computed at
// the start values, 99 the residual routine failed.

// The residual routine: r (N) receives the residuals at x (P). Set *nf to 0
// when they cannot be computed there (the solver then shortens its step),
// or below 0 to stop the solve (code 99).
typedef void (*math_nonlin_residual)(const int32_t* n, const int32_t* p, const double* x,
                                     int32_t* nf, double* r, int32_t* uiparm, double* urparm,
                                     void* ufparm);
// Called once per iteration with the current parameters and sum of squares
// (iteration 0: the start); nonzero stops the solve (code 11).
typedef int (*math_nonlin_monitor)(int32_t iteration, int32_t nf, double ssq, const double* x,
                                   void* ufparm);

// Default settings for algorithm kind 1 (regression): 200 evaluations, 150
// iterations, tolerances max(1e-10, eps^(2/3)), sqrt(eps) and
// max(1e-20, eps^2). Other kinds set the return code 13.
X_API void math_nonlin_result(const int32_t* kind, int32_t* iv, const int32_t* liv,
                              const int32_t* lv, double* v);
// Fits x (P parameters, start values on entry) in place.
X_API void math_nonlin_solve(const int32_t* n, const int32_t* p, double* x,
                             math_nonlin_residual calcr, int32_t* iv, const int32_t* liv,
                             const int32_t* lv, double* v, int32_t* uiparm, double* urparm,
                             void* ufparm, math_nonlin_monitor monitor);

X_END_DECLS
