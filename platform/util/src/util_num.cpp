// Powers of ten nearest their decimal values.
#include "util_num.h"

#include <cstdio>
#include <cstdlib>

namespace util::num {
namespace {

struct Table {
  double p[309];
  Table() {
    // strtod rounds correctly; repeated multiplication would not above 1e22.
    for (int e = 0; e <= 308; ++e) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "1e%d", e);
      p[e] = std::strtod(buf, nullptr);
    }
  }
};

}  // namespace

double pow10(int e) {
  static const Table t;
  return t.p[e < 0 ? 0 : e > 308 ? 308 : e];
}

double scaled(double m, int k) {
  if (k >= 0) return k > 308 ? HUGE_VAL * m : m * pow10(k);
  if (k >= -308) return m / pow10(-k);
  return m / pow10(308) / pow10(-k - 308 > 308 ? 308 : -k - 308);
}

}  // namespace util::num
