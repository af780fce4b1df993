// Point preparation of scattered XYZ data and the library's message texts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "lm_data/scatter.h"
#include "xlib/x_text.h"

namespace lmdata {

namespace {

// A key whose unsigned order is the order of the doubles (-0 taken as +0).
inline uint64_t OrderKey(double d) {
  d += 0.0;
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b & 0x8000000000000000ull ? ~b : b | 0x8000000000000000ull;
}

struct Item {
  uint64_t key;
  uint32_t i;
};

// Stable LSD radix sort of items by key, 11 bits a pass; passes whose digit
// is the same for every item are skipped.
void RadixSort(std::vector<Item>& a, std::vector<Item>& tmp) {
  constexpr int kBits = 11, kPasses = 6, kBuckets = 1 << kBits;
  std::vector<uint32_t> hist(size_t(kPasses) * kBuckets, 0);
  for (const Item& it : a)
    for (int p = 0; p < kPasses; ++p) ++hist[size_t(p) * kBuckets + ((it.key >> (p * kBits)) & (kBuckets - 1))];
  tmp.resize(a.size());
  for (int p = 0; p < kPasses; ++p) {
    uint32_t* h = &hist[size_t(p) * kBuckets];
    if (h[(a[0].key >> (p * kBits)) & (kBuckets - 1)] == a.size()) continue;
    uint32_t sum = 0;
    for (int b = 0; b < kBuckets; ++b) sum += std::exchange(h[b], sum);
    for (const Item& it : a) tmp[h[(it.key >> (p * kBits)) & (kBuckets - 1)]++] = it;
    a.swap(tmp);
  }
}

}  // namespace

int PreparePoints(double* x, double* y, double* z, int32_t* numbers, int32_t* codes, int32_t* n) {
  if (!x || !y || !z || !numbers || !codes || !n) return 0;
  const int32_t count = *n;
  if (count <= 0) return 1;
  try {
    // Sorted by x, then stably by y: the order of y, then x, and of equal
    // points the first given comes first (and survives).
    std::vector<Item> items, tmp;
    items.reserve(size_t(count));
    for (int32_t i = 1; i <= count; ++i)
      if (std::isfinite(x[i]) && std::isfinite(y[i]) && std::isfinite(z[i]))
        items.push_back(Item{OrderKey(x[i]), uint32_t(i)});
    if (items.empty()) {
      *n = 0;
      return 1;
    }
    RadixSort(items, tmp);
    for (Item& it : items) it.key = OrderKey(y[it.i]);
    RadixSort(items, tmp);
    // The survivors in sorted order, then each array gathered through one
    // buffer.
    int32_t kept = 0;
    for (const Item& it : items) {
      if (kept > 0) {
        const uint32_t prev = items[size_t(kept) - 1].i;
        if (x[it.i] == x[prev] && y[it.i] == y[prev]) continue;
      }
      items[size_t(kept++)].i = it.i;
    }
    std::vector<Item>().swap(tmp);
    std::unique_ptr<double[]> dmem(new double[size_t(kept)]);
    double* dbuf = dmem.get();
    std::unique_ptr<int32_t[]> imem(new int32_t[size_t(kept)]);
    int32_t* ibuf = imem.get();
    auto gather = [&](auto* arr, auto* buf) {
      for (int32_t k = 0; k < kept; ++k) buf[k] = arr[items[size_t(k)].i];
      std::memcpy(arr + 1, buf, sizeof(*arr) * size_t(kept));
    };
    gather(x, dbuf);
    gather(y, dbuf);
    gather(z, dbuf);
    gather(numbers, ibuf);
    gather(codes, ibuf);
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

// The library's own texts in German, registered the first time one is asked.
const char* const kGerman[][2] = {
    {"Abort ?", "Abbrechen?"},
    {"The data point with the X/Y/Z-Coordinates <%g/%g/%g>, is not part of the North Line.",
     "Der Datenpunkt mit den X/Y/Z-Koordinaten <%g/%g/%g> gehört nicht zur Nordlinie."},
    {nullptr, nullptr},
};

const char* ScatterText(const char* english) {
  static const bool registered = [] {
    x_get_text_register("lm_data", kGerman);
    return true;
  }();
  (void)registered;
  return x_get_text("lm_data", english);
}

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
