// The 16-colour palette of older documents and scripts, colour gradients,
// and number labels for axes (the exponent form is label markup with a
// superscript).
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

// n colours (COLORREF) from `first` to `last` into colors[0..n-1]: each of
// red, green and blue is first + (last - first) * t for t = 0, 1/(n-1),
// 2/(n-1), ..., truncated toward zero (black to red over 3 gives red 127 in
// the middle), and the last entry is `last` exactly. With n below 3 only
// the two end colours are written: colors holds at least 2 entries.
X_API void MakeColorGradient(uint32_t first, uint32_t last, uint32_t* colors, int32_t n);

X_END_DECLS
