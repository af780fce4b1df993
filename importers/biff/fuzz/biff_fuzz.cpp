// Any bytes as a workbook: as a plain BIFF file or a compound file, listing
// sheets, selecting each, reading dimensions and cells.
#include <cstddef>
#include <cstdint>

#include "biff/biff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  biff::Workbook::Version(data, size);
  biff::Workbook wb;
  if (!wb.OpenMemory(data, size, true)) return 0;
  auto names = wb.SheetNames(64);
  for (int k = 1; k <= int(names.size()) + 1; ++k) {
    if (!wb.SelectSheetByIndex(k)) continue;
    uint32_t r0, r1, c0, c1;
    wb.Dimensions(&r0, &r1, &c0, &c1);
    size_t n = 0;
    wb.ReadCells(31, [&](const biff::Cell& c) { return ++n < 100000 && c.row < 1u << 20; });
  }
  return 0;
}
