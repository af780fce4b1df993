// The 16-colour palette of older documents and scripts, and number labels
// for axes (the exponent form is label markup with a superscript).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// The COLORREF (0x00BBGGRR) of palette index 1..15; 0 (black) otherwise.
X_API uint32_t G__ConvertColor(int32_t index);
// The palette index 1..15 of a colour equal to an entry; 0 otherwise.
X_API int32_t G__GetColorIndex(uint32_t color);
// The label text of value into dest (at most size bytes, always terminated
// when size > 0). code >= 0: fixed notation with code decimals (at most 10);
// code < 0: mantissa with -code - 1 decimals, a middle dot (UTF-8) and
// "10^{exponent}". A value without an exponent (infinity, NaN) is written as
// printed.
X_API void G__DoubleToString(double value, int32_t code, char* dest, size_t size);

X_END_DECLS
