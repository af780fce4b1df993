// Stand-ins of the shell's XYZ defaults, colour gradient and comparison.
#include "xyz_defaults_standin.h"

#include <cmath>

// Builds one process-wide set of defaults on the first call and never frees it, so the reference
// stays valid and callers share any change.
CBrenvikXYZDefaults& GetBrenvikXYZDefaults() {
  static CBrenvikXYZDefaults* d = [] {
    auto* p = new CBrenvikXYZDefaults();
    XYZ_DefaultISOCONFIG(&p->iso);
    XYZ_DefaultSURFACECONFIG(&p->surface);
    XYZ_DefaultSCATTERCONFIG(&p->scatter);
    XYZ_DefaultHULLCONFIG(&p->hull);
    XYZ_DefaultINTERPOLCONFIG(&p->interpol);
    return p;
  }();
  return *d;
}

void MakeColorGradient(uint32_t first, uint32_t last, uint32_t* out, int n) {
  if (!out || n <= 0) return;
  // A single colour must not reach the loop, where n - 1 would divide by zero.
  if (n < 3) {
    out[0] = first;
    if (n == 2) out[1] = last;
    return;
  }
  for (int i = 0; i < n; ++i) {
    uint32_t c = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const double a = (first >> (8 * ch)) & 0xFF, b = (last >> (8 * ch)) & 0xFF;
      // Computed in double, then rounded: 0 to 255 with n = 3 gives 0, 128, 255.
      const long v = std::lround(a + (b - a) * i / (n - 1));
      c |= uint32_t(v & 0xFF) << (8 * ch);
    }
    out[i] = c;
  }
}

int CompareDoubles(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  // Compared, not subtracted: a difference of 0.5 cut to int would read as equal. A NaN yields 0
  // against anything.
  return x < y ? -1 : x > y ? 1 : 0;
}
