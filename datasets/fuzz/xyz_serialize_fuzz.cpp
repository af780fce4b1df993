// Fuzz target of the XYZ dataset's storage record: the bytes are loaded as
// XYZ_NewSerialize loads a document's block. Any input must end in an
// archive exception or a loaded dataset whose ranges, isolines, hull and
// stored form can be read cleanly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lm_data/xyz.h"
#include "xlib/x_mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  DATASETHANDLE h = 0;
  void* block = bytes.data();
  uint32_t n = uint32_t(bytes.size());
  try {
    if (XYZ_NewSerialize(&h, &block, &n) != 1) return 0;
  } catch (const fc::CException&) {
    return 0;
  }
  double lo, hi;
  XYZ_GetXRange(h, &lo, &hi);
  XYZ_GetYRange(h, &lo, &hi);
  XYZ_GetZRange(h, &lo, &hi);
  for (int32_t level = 1; level <= 3; ++level)
    for (int32_t line = 1; line <= 3; ++line) {
      double* x = nullptr;
      double* y = nullptr;
      int32_t count = 0;
      if (XYZ_GetIsoline(h, level, line, &x, &y, &count)) {
        x_free(x);
        x_free(y);
      }
    }
  double z;
  XYZ_GetSingleZValue(h, lo, hi, &z);
  const double* hx = nullptr;
  int32_t hn = 0;
  XYZ_GetPointerToHullData(h, &hx, nullptr, nullptr, &hn);
  void* out = nullptr;
  uint32_t outSize = 0;
  try {
    XYZ_NewSerialize(&h, &out, &outSize);
  } catch (const fc::CException&) {
  }
  x_free(out);
  XYZ_Destroy(h);
  return 0;
}
