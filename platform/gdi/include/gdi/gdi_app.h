// Which Qt application the drawing layer runs under (gdi_ensure_app in
// gdi.h makes one where the program has none).
#pragma once
#include "xlib/x_export.h"

// 1 when the application is the one gdi_ensure_app created (a program
// without windows of its own, such as a script host): its clipboard is
// private to the process and reaches no other program.
X_API int gdi_app_is_own();
