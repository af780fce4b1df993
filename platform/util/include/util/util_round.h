// Rounding of values to a number of decimals.
#pragma once
#include "xlib/x_export.h"
#include "util/util_export.h"

X_BEGIN_DECLS

// The value rounded to `digits` decimals (negative digits count as 0):
// util_round to the nearest, halves away from zero; util_round_up toward
// +infinity; util_round_down toward -infinity. A scaled value within a
// relative 1e-9 of a whole number counts as that number, so that
// util_round_up(0.3, 1) is 0.3 although 0.3 x 10 is a little above 3 in
// binary. Values too large to carry the decimals, NaN and infinities come
// back unchanged.
UTIL_API double util_round(double value, int digits);
UTIL_API double util_round_up(double value, int digits);
UTIL_API double util_round_down(double value, int digits);

X_END_DECLS
