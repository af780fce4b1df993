// The functions of SUNDIALS (CVODE, its serial vector, dense matrix and
// linear solver) as lm_math calls them, from the libraries loaded with the
// first integration (private to lm_math).
#pragma once
#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

namespace kvmath {

struct SundialsCalls {
  decltype(&::SUNContext_Create) SUNContext_Create;
  decltype(&::SUNContext_Free) SUNContext_Free;
  decltype(&::N_VNew_Serial) N_VNew_Serial;
  decltype(&::N_VGetArrayPointer) N_VGetArrayPointer;
  decltype(&::N_VDestroy) N_VDestroy;
  decltype(&::SUNDenseMatrix) SUNDenseMatrix;
  decltype(&::SUNMatDestroy) SUNMatDestroy;
  decltype(&::SUNLinSol_Dense) SUNLinSol_Dense;
  decltype(&::SUNLinSolFree) SUNLinSolFree;
  decltype(&::CVodeCreate) CVodeCreate;
  decltype(&::CVodeFree) CVodeFree;
  decltype(&::CVodeInit) CVodeInit;
  decltype(&::CVodeSetErrHandlerFn) CVodeSetErrHandlerFn;
  decltype(&::CVodeSStolerances) CVodeSStolerances;
  decltype(&::CVodeSetUserData) CVodeSetUserData;
  decltype(&::CVodeSetMaxNumSteps) CVodeSetMaxNumSteps;
  decltype(&::CVodeSetLinearSolver) CVodeSetLinearSolver;
  decltype(&::CVode) CVode;
  decltype(&::CVodeGetNumSteps) CVodeGetNumSteps;
  decltype(&::CVodeGetNumRhsEvals) CVodeGetNumRhsEvals;
  decltype(&::CVodeGetNumJacEvals) CVodeGetNumJacEvals;
  decltype(&::CVodeGetNumLinRhsEvals) CVodeGetNumLinRhsEvals;
  decltype(&::CVodeGetLastStep) CVodeGetLastStep;
};

// The functions, SUNDIALS loaded on the first call (thread-safe); raises the
// runtime error naming the library when it cannot be loaded.
const SundialsCalls& sundials();

}  // namespace kvmath
