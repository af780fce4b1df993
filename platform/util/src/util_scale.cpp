// Axis auto-scaling: the step from 1, 2 (2.5) and 5 x 10^k, limits on
// multiples of the step, label digits.
#include "util/util_scale.h"

#include <algorithm>
#include <cmath>

#include "util_num.h"

namespace {

using util::num::scaled;
using util::num::snap;
using util::num::snap_ceil;
using util::num::snap_floor;

// Orders the limits and widens equal ones; false when one is not finite.
bool prepare(double in_min, double in_max, double* lo, double* hi) {
  if (!std::isfinite(in_min) || !std::isfinite(in_max)) return false;
  *lo = std::min(in_min, in_max);
  *hi = std::max(in_min, in_max);
  if (*lo == *hi) {
    double w = *lo == 0 ? 1.0 : std::fabs(*lo) / 10;
    *lo -= w;
    *hi += w;
  }
  return std::isfinite(*lo) && std::isfinite(*hi);
}

// Decimal exponent of a range width, safe for widths that overflow.
int exponent_of_width(double lo, double hi, double count) {
  double d = hi - lo;
  double e = std::isfinite(d) ? std::log10(d / count) : std::log10(hi / 2 - lo / 2) + std::log10(2.0 / count);
  return int(std::floor(e));
}

int label_digits(int entry, double lo, double hi, double m, int k) {
  double step = scaled(m, k);
  double big = std::max(std::fabs(lo), std::fabs(hi));
  // The decimals of the step: 2.5 x 10^k has one more than 10^k while k <= 0.
  const int d = std::min(std::max(0, -k) + (m == 2.5 && k <= 0 ? 1 : 0), 10);
  if (entry < 0 || big >= 1e7 || step < 1e-5) {
    int e = big > 0 ? int(snap_floor(std::log10(big))) : 0;
    // A mantissa holds at most 9 decimals: steps finer than that against
    // the size of the values (1e12 + 0.2 in steps of 0.05) would give
    // labels that all read alike; fixed decimals tell them apart.
    if (e - k > 9 && k < 0) return d;
    return -1 - std::clamp(e - k, 0, 9);
  }
  return d;
}

struct Choice {
  double m = 0;
  int k = 0;
  double a = 0, b = 0;  // limits as multiples of the step
};

bool store(const Choice& c, double* min, double* max, double* step, int* digits) {
  double lo = scaled(c.a * c.m, c.k), hi = scaled(c.b * c.m, c.k), s = scaled(c.m, c.k);
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(s > 0) || !std::isfinite(s)) return false;
  *digits = label_digits(*digits, lo, hi, c.m, c.k);
  *min = lo;
  *max = hi;
  *step = s;
  return true;
}

int scale_linear(double* min, double* max, double* step, int* digits) {
  double lo, hi;
  if (!prepare(*min, *max, &lo, &hi)) return 0;
  // A step below width/10 cannot hold the range in 10 steps: start one
  // decade below that for safety against log10 rounding.
  int k0 = exponent_of_width(lo, hi, 10) - 1;
  static const double kMant[] = {1, 2, 5};
  for (int k = k0; k <= k0 + 4; ++k) {
    for (double m : kMant) {
      double s = scaled(m, k);
      if (!(s > 0) || !std::isfinite(s)) continue;
      Choice c{m, k, snap_floor(lo / s), snap_ceil(hi / s)};
      // Snapping can merge the limits of a range far narrower than their
      // size: keep one interval.
      if (c.b <= c.a) c.b = c.a + 1;
      if (c.b - c.a > 10) continue;
      if (!store(c, min, max, step, digits)) return 0;
      return int(c.b - c.a);
    }
  }
  return 0;
}

int scale_log(double* min, double* max, double* step) {
  double lo, hi;
  if (!prepare(*min, *max, &lo, &hi)) return 0;
  if (lo <= 0) lo = 0.0001;
  if (hi <= 0) hi = 10;
  if (lo > hi) std::swap(lo, hi);
  double ea = snap_floor(std::log10(lo)), eb = snap_ceil(std::log10(hi));
  if (eb <= ea) eb = ea + 1;
  double l = scaled(1, int(ea)), h = scaled(1, int(eb));
  if (!(l > 0) || !std::isfinite(h)) return 0;
  *min = l;
  *max = h;
  *step = 1;
  return int(eb - ea);
}

}  // namespace

int util_auto_scale(double* min, double* max, double* step, int* digits, int kind) {
  if (kind == UTIL_SCALE_LOG) return scale_log(min, max, step);
  return scale_linear(min, max, step, digits);
}

int util_auto_scale_n(double* min, double* max, double* step, int* digits, int n) {
  n = std::clamp(n, 1, 1000);
  double lo, hi;
  if (!prepare(*min, *max, &lo, &hi)) return 0;
  int k0 = exponent_of_width(lo, hi, n) - 1;
  static const double kMant[] = {1, 2, 2.5, 5};
  // No step can put a range that crosses a multiple of every step (0) into
  // one interval: the search ends after a few decades and reports failure.
  for (int k = k0; k <= k0 + 4; ++k) {
    for (double m : kMant) {
      double s = scaled(m, k);
      if (!(s > 0) || !std::isfinite(s)) continue;
      Choice c{m, k, snap_floor(lo / s), 0};
      if (snap(hi / s) > c.a + n) continue;
      c.b = c.a + n;
      if (!store(c, min, max, step, digits)) return 0;
      return n;
    }
  }
  return 0;
}
