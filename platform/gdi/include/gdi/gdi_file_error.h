// The device layer's last file error (GdiLastFileError in gdi.h): forgotten
// before a write, so that a caller tells the reason of its own write from an
// older one, and set by writers above the layer that refuse before a device
// is made.
#pragma once
#include "xlib/x_export.h"

X_API void GdiClearFileError();
X_API void GdiSetFileError(const char* message);
