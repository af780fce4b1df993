// Scale transforms of diagram axes.
#include "model/scale.h"

#include <cmath>
#include <initializer_list>

// The first listed bit that is set wins: flags 0x0030 give 0x0010.
int GetScaleType(uint16_t flags) {
  for (int bit : {0x0004, 0x0010, 0x0020, 0x4000, 0x8000})
    if (flags & bit) return bit;
  return SCALE_LINEAR;
}

// The square scale keeps the sign, so ScaleInverse can undo it: -3 becomes -9 and returns as -3.
double ScaleTransform(int type, double value) {
  if (type == SCALE_LOG10) return std::log10(value);
  if (type == SCALE_SQUARE) return value * std::fabs(value);
  return value;
}

double ScaleInverse(int type, double value) {
  if (type == SCALE_LOG10) return std::pow(10.0, value);
  if (type == SCALE_SQUARE) return value < 0 ? -std::sqrt(-value) : std::sqrt(value);
  return value;
}
