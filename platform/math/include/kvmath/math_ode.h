// Initial value problems y' = f(t, y) with LSODA's calling conventions over
// SUNDIALS CVODE (BDF, Newton iteration, dense linear solver with a
// difference-quotient Jacobian). The integrator's memory lives in *memory
// from the first call (state 1) until math_ode_end.
#pragma once
#include <stdint.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// The derivative routine: ydot (NEQ) at time t and state y. Returns 0, or
// nonzero to stop the integration at once (state flag -5).
typedef int (*math_ode_rhs)(const int32_t* neq, const double* t, const double* y, double* ydot,
                            void* user);

// Integrates from *t to *tout, overwriting y (NEQ) and *t. itol 1: scalar
// rtol and atol (the only kind supported; others give -3). itask 1: normal
// computation to tout (others give -3). *istate: 1 at the first call (the
// integrator starts at *t), 2 to continue; on return 2 for success or below
// 0 for failure: -1 too much work (more than 500 steps, or iwork[5] when
// iopt is 1 and it is positive), -2 too much accuracy asked, -3 illegal
// input, -4 repeated error-test failures, -5 repeated convergence failures
// or a failed derivative call. jt must be 2 (internally generated full
// Jacobian). rwork and iwork hold at least 22 + NEQ max(16, NEQ + 9) and
// 20 + NEQ elements; on return rwork[10] is the last step size, iwork[10]
// the steps, iwork[11] the derivative evaluations (Jacobian ones included)
// and iwork[12] the Jacobian evaluations so far.
X_API void math_ode(math_ode_rhs f, const int32_t* neq, double* y, double* t, const double* tout,
                    const int32_t* itol, const double* rtol, const double* atol,
                    const int32_t* itask, int32_t* istate, const int32_t* iopt, double* rwork,
                    const int32_t* lrw, int32_t* iwork, const int32_t* liw, const int32_t* jt,
                    void* user, void** memory);
// Releases the integrator's memory (null allowed); *memory becomes null.
X_API void math_ode_end(void** memory);

X_END_DECLS
