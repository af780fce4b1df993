// Rounding to decimals by scaling with the power of ten nearest 10^digits.
#include "util/util_round.h"

#include <cmath>

#include "util_num.h"

namespace {

template <class F>
double round_with(double v, int digits, F whole) {
  if (!std::isfinite(v)) return v;
  if (digits < 0) digits = 0;
  if (digits > 308) digits = 308;
  double p = util::num::pow10(digits);
  double q = v * p;
  // Beyond 2^52 a double has no fraction left to round.
  if (!std::isfinite(q) || std::fabs(q) >= 4503599627370496.0) return v;
  double r = whole(util::num::snap(q)) / p;
  return r == 0 ? std::copysign(0.0, v) : r;
}

}  // namespace

double util_round(double value, int digits) {
  return round_with(value, digits, [](double q) { return std::round(q); });
}

double util_round_up(double value, int digits) {
  return round_with(value, digits, [](double q) { return std::ceil(q); });
}

double util_round_down(double value, int digits) {
  return round_with(value, digits, [](double q) { return std::floor(q); });
}
