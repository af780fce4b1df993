// Decimal helpers shared by auto-scaling and rounding (private to lm_util).
#pragma once
#include <cmath>

namespace util::num {

// 10^e as the double nearest the decimal value, 0 <= e <= 308.
double pow10(int e);

// m x 10^k computed by one multiplication or division by 10^|k| (two steps
// only below 10^-308), so that whole numbers times 1, 2 or 5 give the doubles
// nearest their decimal values.
double scaled(double m, int k);

// A quotient within a relative 1e-9 of a whole number counts as that number
// (absolute 1e-9 below 1, so tiny rounding noise around 0 does not count).
inline double snap(double q) {
  double r = std::nearbyint(q);
  return std::fabs(q - r) <= 1e-9 * std::fmax(1.0, std::fabs(q)) ? r : q;
}
inline double snap_floor(double q) { return std::floor(snap(q)); }
inline double snap_ceil(double q) { return std::ceil(snap(q)); }

}  // namespace util::num
