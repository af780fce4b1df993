// Point preparation of scattered XYZ data and the library's message texts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "lm_data/scatter.h"

namespace lmdata {

int PreparePoints(double* x, double* y, double* z, int32_t* numbers, int32_t* codes, int32_t* n) {
  if (!x || !y || !z || !numbers || !codes || !n) return 0;
  const int32_t count = *n;
  if (count <= 0) return 1;
  try {
    // Sort keys carry their coordinates so that the sort reads one array;
    // the input position breaks ties, so of equal points the first given
    // survives and the order never depends on the sort's whims.
    struct Key {
      double y, x;
      int32_t i;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(count));
    for (int32_t i = 1; i <= count; ++i)
      if (std::isfinite(x[i]) && std::isfinite(y[i]) && std::isfinite(z[i]))
        keys.push_back(Key{y[i], x[i], i});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      if (a.y != b.y) return a.y < b.y;
      if (a.x != b.x) return a.x < b.x;
      return a.i < b.i;
    });
    std::vector<double> tz(size_t(count) + 1);
    std::vector<int32_t> tn(size_t(count) + 1), tc(size_t(count) + 1);
    std::memcpy(tz.data() + 1, z + 1, sizeof(double) * size_t(count));
    std::memcpy(tn.data() + 1, numbers + 1, sizeof(int32_t) * size_t(count));
    std::memcpy(tc.data() + 1, codes + 1, sizeof(int32_t) * size_t(count));
    int32_t kept = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
      const Key& key = keys[k];
      if (kept > 0 && key.x == x[kept] && key.y == y[kept]) continue;
      ++kept;
      x[kept] = key.x;
      y[kept] = key.y;
      z[kept] = tz[size_t(key.i)];
      numbers[kept] = tn[size_t(key.i)];
      codes[kept] = tc[size_t(key.i)];
    }
    *n = kept;
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// ---- message texts ------------------------------------------------------------------

namespace {

ResStringLoader g_loader = nullptr;
char g_text[256];

struct Builtin {
  unsigned id;
  const char* text;
};
// The English texts of the ids this library uses, for when no language
// library is loaded.
const Builtin kBuiltin[] = {
    {11093, "Error in spline function."},
    {11102, "The data point with the X/Y/Z-Coordinates <%g/%g/%g>, is not part of the North Line."},
    {11103, "Can't insert data with the X/Y/Z-Coordinates <%g/%g/%g>."},
    {11104, "The data point with X/Y/Z-Coordinates <%g/%g/%g> is not marked correctly."},
    {11111, "Partial Deviation (Phase 1) ..."},
    {11112, "Partial Deviation (Phase 2) ..."},
    {11113, "Sort Data..."},
    {11114, "Triangulation..."},
    {11115, "Non linear Interpolation..."},
    {11116, "Linear Interpolation..."},
    {11117, "Compute Hull..."},
    {11118, "Smoothing..."},
    {11119, "Data points are arranged on one straight line and do not form a surface."},
    {11153, "Thin Plate Spline Interpolation (Phase 1) ..."},
    {11154, "Thin Plate Spline Interpolation (Phase 2) ..."},
};

// Copies at most 255 bytes, never cutting a UTF-8 sequence.
void Keep(const std::string& s) {
  size_t n = std::min(s.size(), sizeof g_text - 1);
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  std::memcpy(g_text, s.data(), n);
  g_text[n] = 0;
}

}  // namespace

void SetResStringLoader(ResStringLoader loader) { g_loader = loader; }

const char* LoadResString(unsigned id) {
  std::string text;
  if (g_loader && g_loader(id & 0xFFFF, &text)) {
    Keep(text);
    return g_text;
  }
  for (const Builtin& b : kBuiltin)
    if (b.id == (id & 0xFFFF)) {
      Keep(b.text);
      return g_text;
    }
  g_text[0] = 0;
  return g_text;
}

}  // namespace lmdata
