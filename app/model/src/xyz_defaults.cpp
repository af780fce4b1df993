// The options' XYZ defaults and the ascending comparison of doubles.
#include "model/xyz_defaults.h"

#include "model/options_file.h"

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


int CompareDoubles(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}
