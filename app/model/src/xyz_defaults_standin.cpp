// The options' XYZ defaults; stand-ins of the colour gradient and comparison.
#include "model/xyz_defaults_standin.h"

#include "model/options_file.h"

#include <cmath>

CBrenvikXYZDefaults& GetBrenvikXYZDefaults() {
  // Read afresh at every creation: the options may have been loaded or
  // replaced since the last one.
  static CBrenvikXYZDefaults d;
  const CBrenvikSettings& s = GetBrenvikSettings();
  d.iso = s.iso;
  d.surface = s.surface;
  d.scatter = s.scatter;
  d.hull = s.hull;
  d.interpol = s.interpol;
  return d;
}

void MakeColorGradient(uint32_t first, uint32_t last, uint32_t* out, int n) {
  if (!out || n <= 0) return;
  if (n < 3) {
    out[0] = first;
    if (n == 2) out[1] = last;
    return;
  }
  for (int i = 0; i < n; ++i) {
    uint32_t c = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const double a = (first >> (8 * ch)) & 0xFF, b = (last >> (8 * ch)) & 0xFF;
      const long v = std::lround(a + (b - a) * i / (n - 1));
      c |= uint32_t(v & 0xFF) << (8 * ch);
    }
    out[i] = c;
  }
}

int CompareDoubles(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}
