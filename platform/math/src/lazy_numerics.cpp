// FFTW, SUNDIALS and cminpack, loaded on first use (see lazy_library.h).
#include <cstring>

#include "cminpack_calls.h"
#include "fftw_calls.h"
#include "kvmath/math_libraries.h"
#include "kvmath/lazy_library.h"
#include "sundials_calls.h"

#ifndef KV_FFTW_LIBS
// A definition made earlier, for example on the compiler's command line, wins over this fallback;
// math_library_names can still replace the list at run time.
#define KV_FFTW_LIBS ""
#endif
#ifndef KV_SUNDIALS_LIBS
#define KV_SUNDIALS_LIBS ""
#endif
#ifndef KV_CMINPACK_LIBS
#define KV_CMINPACK_LIBS ""
#endif

namespace kvmath {
namespace {

// Kept to the process's end, like the libraries: the plans of FFTW that
// static objects hold are destroyed at exit, through the loaded functions.
LazyLibrary& fftw_library() {
  static LazyLibrary* lib = new LazyLibrary("FFTW", KV_FFTW_LIBS);
  return *lib;
}

LazyLibrary& sundials_library() {
  static LazyLibrary* lib = new LazyLibrary("SUNDIALS", KV_SUNDIALS_LIBS);
  return *lib;
}

LazyLibrary& cminpack_library() {
  static LazyLibrary* lib = new LazyLibrary("cminpack", KV_CMINPACK_LIBS);
  return *lib;
}

}  // namespace

// Fills a static table of function pointers once per process and returns it. Threads that arrive
// during the binding wait in call_once, so none sees a half-filled table, and lib.why can be read
// after it without a lock. raise_unloaded does not return, so a caller gets the table only when no
// bind recorded a failure.
const FftwCalls& fftw() {
  static FftwCalls calls;
  LazyLibrary& lib = fftw_library();
  std::call_once(lib.once, [&] {
    // Must come before the first bind: from here on a rename of this family is refused, so the
    // list cannot change while load_next walks it.
    start_loading(lib);
    FftwCalls& c = calls;
    // The macro turns the member's name into the string looked up, so a member must be spelled
    // exactly like the exported function. After the first failure the remaining binds give null at
    // once and lib.why keeps the first message.
    KV_LAZY_BIND(lib, c, fftw_plan_dft_1d);
    KV_LAZY_BIND(lib, c, fftw_plan_r2r_1d);
    KV_LAZY_BIND(lib, c, fftw_plan_many_dft);
    KV_LAZY_BIND(lib, c, fftw_plan_many_dft_r2c);
    KV_LAZY_BIND(lib, c, fftw_execute_dft);
    KV_LAZY_BIND(lib, c, fftw_execute_r2r);
    KV_LAZY_BIND(lib, c, fftw_execute_dft_r2c);
    KV_LAZY_BIND(lib, c, fftw_destroy_plan);
    KV_LAZY_BIND(lib, c, fftw_malloc);
    KV_LAZY_BIND(lib, c, fftw_free);
    KV_LAZY_BIND(lib, c, fftw_alloc_real);
    KV_LAZY_BIND(lib, c, fftw_alloc_complex);
    KV_LAZY_BIND(lib, c, fftw_alignment_of);
  });
  // raised outside call_once: its flag then stays set and the failure is
  // said again on every later use, without another attempt
  if (!lib.why.empty()) raise_unloaded(lib);
  return calls;
}

// Works like fftw() with a flag and a list of its own, so a failure here leaves the other families
// usable. A further library of the list is opened only when a symbol is missing from those already
// open, so the order of the binds decides when that happens.
const SundialsCalls& sundials() {
  static SundialsCalls calls;
  LazyLibrary& lib = sundials_library();
  std::call_once(lib.once, [&] {
    start_loading(lib);
    SundialsCalls& c = calls;
    KV_LAZY_BIND(lib, c, SUNContext_Create);
    KV_LAZY_BIND(lib, c, SUNContext_Free);
    KV_LAZY_BIND(lib, c, N_VNew_Serial);
    KV_LAZY_BIND(lib, c, N_VGetArrayPointer);
    KV_LAZY_BIND(lib, c, N_VDestroy);
    KV_LAZY_BIND(lib, c, SUNDenseMatrix);
    KV_LAZY_BIND(lib, c, SUNMatDestroy);
    KV_LAZY_BIND(lib, c, SUNLinSol_Dense);
    KV_LAZY_BIND(lib, c, SUNLinSolFree);
    KV_LAZY_BIND(lib, c, CVodeCreate);
    KV_LAZY_BIND(lib, c, CVodeFree);
    KV_LAZY_BIND(lib, c, CVodeInit);
    KV_LAZY_BIND(lib, c, CVodeSetErrHandlerFn);
    KV_LAZY_BIND(lib, c, CVodeSStolerances);
    KV_LAZY_BIND(lib, c, CVodeSetUserData);
    KV_LAZY_BIND(lib, c, CVodeSetMaxNumSteps);
    KV_LAZY_BIND(lib, c, CVodeSetLinearSolver);
    KV_LAZY_BIND(lib, c, CVode);
    KV_LAZY_BIND(lib, c, CVodeGetNumSteps);
    KV_LAZY_BIND(lib, c, CVodeGetNumRhsEvals);
    KV_LAZY_BIND(lib, c, CVodeGetNumJacEvals);
    KV_LAZY_BIND(lib, c, CVodeGetNumLinRhsEvals);
    KV_LAZY_BIND(lib, c, CVodeGetLastStep);
  });
  if (!lib.why.empty()) raise_unloaded(lib);
  return calls;
}

const CminpackCalls& cminpack() {
  static CminpackCalls calls;
  LazyLibrary& lib = cminpack_library();
  std::call_once(lib.once, [&] {
    start_loading(lib);
    KV_LAZY_BIND(lib, calls, lmdif);
    KV_LAZY_BIND(lib, calls, covar);
  });
  if (!lib.why.empty()) raise_unloaded(lib);
  return calls;
}

}  // namespace kvmath

// Returns 0 when the new list was taken and -1 for an unknown or null family, a null list, or a
// family whose loading has begun, even if that loading failed. The match is exact in case:
// "cminpack" is found, "CMINPACK" gives -1.
int math_library_names(const char* family, const char* sonames) {
  if (!family) return -1;
  kvmath::LazyLibrary* lib = std::strcmp(family, "FFTW") == 0       ? &kvmath::fftw_library()
                             : std::strcmp(family, "SUNDIALS") == 0 ? &kvmath::sundials_library()
                             : std::strcmp(family, "cminpack") == 0 ? &kvmath::cminpack_library()
                                                                    : nullptr;
  return lib && kvmath::rename_library(*lib, sonames) ? 0 : -1;
}
