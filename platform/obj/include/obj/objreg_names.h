// How often the registry's kept names changed: for callers that keep an
// index of names and must know whether it still holds.
#pragma once
#include "xlib/x_export.h"

// How often a kept name changed or went with its handle (objreg_set_name,
// objreg_destroy_handle) since the start.
X_API unsigned long long objreg_name_changes(void);
