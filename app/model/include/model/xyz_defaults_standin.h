// Stand-ins of the application shell's services for XYZ datasets: the
// options object's default levels, surface, scatter, hull and interpolation
// records, the colour gradient and the ascending comparison of doubles.
// The default records come from the shell's options object.
#pragma once
#include <cstdint>

#include "lm_data/xyz.h"

// The default records of new XYZ datasets: a copy of the global options'
// records (CBrenvikSettings) taken at each call.
struct CBrenvikXYZDefaults {
  ISOCONFIG iso;
  SURFACECONFIG surface;
  SCATTERCONFIG scatter;
  HULLCONFIG hull;
  INTERPOLCONFIG interpol;
};
CBrenvikXYZDefaults& GetBrenvikXYZDefaults();

// n colours (COLORREF) interpolated channel by channel from first to last
// into out[0..n-1]; n < 3 gives the two end colours.
void MakeColorGradient(uint32_t first, uint32_t last, uint32_t* out, int n);
// Ascending comparison of two doubles for qsort (-1, 0, 1).
int CompareDoubles(const void* a, const void* b);
