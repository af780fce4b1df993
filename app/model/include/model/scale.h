// Scale transforms of diagram axes: axis value to drawing coordinate and
// back, by the scale type of the axis range flags.
#pragma once
#include <cstdint>
#include "model/model_export.h"

enum : int { SCALE_LINEAR = 0, SCALE_LOG10 = 4, SCALE_SQUARE = 16, SCALE_DATE = 32,
             SCALE_ANGLE = 0x4000, SCALE_RADIUS = 0x8000 };

// The first of the flag bits 0x0004, 0x0010, 0x0020, 0x4000, 0x8000 that is
// set, else 0 (linear).
MODEL_API int GetScaleType(uint16_t flags);
// Type 4: decimal logarithm (the logarithm of a value <= 0 is -inf or NaN,
// as the library gives it); type 16: signed square x*|x|; others unchanged.
MODEL_API double ScaleTransform(int type, double value);
// Type 4: 10 to the power; type 16: signed square root; others unchanged.
MODEL_API double ScaleInverse(int type, double value);
