// Axis auto-scaling: round axis limits and a tick step for a range of data,
// the same for the program's diagram axes and for scripts.
#pragma once
#include "xlib/x_export.h"
#include "util/util_export.h"

X_BEGIN_DECLS

// Kinds of util_auto_scale.
#define UTIL_SCALE_LINEAR 0
#define UTIL_SCALE_LOG 1

// Widens [*min, *max] to round limits and sets *step and *digits; returns the
// number of intervals, or 0 with nothing changed when a limit is not finite
// or a round limit would not be (beyond the largest double).
//
// The limits are ordered (results ascending); equal limits are first widened
// by a tenth of their size on each side (by 1 when they are 0).
// Linear: the step s is the smallest 1, 2 or 5 x 10^k for which
// floor(min/s)*s and ceil(max/s)*s are at most 10 steps apart; quotients
// within a relative 1e-9 of a whole number count as that number.
// Logarithmic: a limit <= 0 becomes 0.0001 (min) or 10 (max); the limits
// become the enclosing powers of ten, at least one decade apart; the step is
// 1, *digits is not changed and the result is the number of decades.
// Limits are computed as a whole number times the mantissa, scaled by one
// multiplication or division by 10^|k|: the doubles nearest the decimal
// values.
// Digits (linear kinds): the label digits for the step. The exponent form
// -1 - d with d = clamp(E - k, 0, 9), E the decimal exponent of the larger
// limit in magnitude, when *digits is negative on entry (the user chose the
// exponent form), that limit is at least 1e7 or the step is below 1e-5;
// otherwise the decimals of the step (max(0, -k), one more for 2.5), at
// most 10.
UTIL_API int util_auto_scale(double* min, double* max, double* step, int* digits, int kind);

// The same with a fixed number n of intervals (n limited to 1..1000): the
// step is the smallest 1, 2, 2.5 or 5 x 10^k with lo = floor(min/s)*s and
// lo + n*s >= max; the new max is lo + n*s. Returns n, or 0 as above.
UTIL_API int util_auto_scale_n(double* min, double* max, double* step, int* digits, int n);

X_END_DECLS
