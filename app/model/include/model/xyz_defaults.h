// What new XYZ datasets take from the global options: their default levels,
// surface, scatter, hull and interpolation records; and the ascending
// comparison of doubles. (Their colour gradient is the drawing
// library's MakeColorGradient, duv2a/duv2a_color.h.)
#pragma once
#include <cstdint>

#include "lm_data/xyz.h"
#include "model/model_export.h"

// The default records of new XYZ datasets: a copy of the global options'
// records (CBrenvikSettings) taken at each call.
struct CBrenvikXYZDefaults {
  ISOCONFIG iso;
  SURFACECONFIG surface;
  SCATTERCONFIG scatter;
  HULLCONFIG hull;
  INTERPOLCONFIG interpol;
};
MODEL_API CBrenvikXYZDefaults& GetBrenvikXYZDefaults();

// Ascending comparison of two doubles for qsort (-1, 0, 1).
MODEL_API int CompareDoubles(const void* a, const void* b);
