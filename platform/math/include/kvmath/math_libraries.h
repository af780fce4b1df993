// FFTW, SUNDIALS and cminpack come into the process with the first
// transform, integration or least-squares fit, by the names the build found
// them under (their sonames). When one cannot be loaded, the call that
// needed it raises the runtime error "FFTW cannot be loaded: ..." (or
// SUNDIALS, cminpack), with the loader's reason, and every later call says
// the same.
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Other names to load the family ("FFTW", "SUNDIALS" or "cminpack") from,
// separated by ':', before its first use: for a system that keeps them under
// other names, and for tests. 0 on success; -1 for an unknown family, a null
// list, or once the family's loading has started.
X_API int math_library_names(const char* family, const char* sonames);

X_END_DECLS
