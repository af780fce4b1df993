// Typed integer handles: the graphics, interpolation and dataset libraries
// keep their records behind them. A handle resolves only for its own type,
// and 0 is never a handle.
#pragma once
#include <stdint.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

enum {
  HANDL_G_CONTEXT = 1,      // graphics context
  HANDL_INTERPOLATOR = 4,   // interpolator
  HANDL_DATASET = 6,        // XY or XYZ dataset
  HANDL_STORAGE = 7         // an open compound-file storage handed to scripts
};

typedef int32_t HANDL;

// A new handle of the type, bound to nothing yet; 0 when none can be had.
X_API HANDL handl_alloc(int type);
// Binds a record to a handle of the type; 1 on success, 0 for a wrong handle.
X_API int handl_attach(HANDL h, int type, void* record);
// The record bound to the handle, or null when the handle is not allocated
// or is of another type.
X_API void* handl_get(HANDL h, int type);
// Releases the handle; 1 on success, 0 for a wrong handle or type.
X_API int handl_free(HANDL h, int type);
// Walks the live handles of a type: pass 0 to start, returns 0 at the end.
X_API HANDL handl_next(int type, HANDL after);

X_END_DECLS
