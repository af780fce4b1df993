// The record import over arbitrary bytes: the first bytes choose the field
// layout, the rest is the record stream, read from memory into a netCDF
// file kept in memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "nc/lm_nc.h"
#include "ncdf/ncdf_xbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Byte 0: number of fields (1..8); then per field a type letter index and a length.
  size_t nfields = 1 + data[0] % 8;
  if (size < 1 + 2 * nfields) return 0;
  static const char* kTypes[] = {"C", "D", "N", "L", "Character", "Number"};
  std::vector<int> lengths;
  std::vector<const char*> types;
  for (size_t k = 0; k < nfields; ++k) {
    types.push_back(kTypes[data[1 + 2 * k] % 6]);
    lengths.push_back(1 + data[2 + 2 * k] % 40);
  }
  size_t header = 1 + 2 * nfields;
  int id = lm_nc::nccreate_diskless("fuzz.nc");
  if (id < 0) return 0;
  int rec = lm_nc::ncdimdef(id, "NumberOfSamples", 0);
  for (size_t k = 0; k < nfields; ++k) {
    std::string name = "f" + std::to_string(k);
    if (types[k][0] == 'C') {
      int len = lm_nc::ncdimdef(id, (name + "_len").c_str(), lengths[k]);
      int dims[2] = {rec, len};
      lm_nc::ncvardef(id, name.c_str(), lm_nc::kChar, 2, dims);
    } else {
      lm_nc::ncvardef(id, name.c_str(), data[1 + 2 * k] & 0x40 ? lm_nc::kFloat : lm_nc::kDouble, 1, &rec);
    }
  }
  lm_nc::ncvardef(id, ncdf::kXBaseMarkerName, lm_nc::kByte, 1, &rec);
  lm_nc::ncendef(id);
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(data + header), size - header, "rb");
  if (stream) {
    ncdf::XBaseReadRecords(id, stream, 64, long(nfields), lengths, types, {});
    std::fclose(stream);
  } else if (size == header) {
    ncdf::XBaseReadRecords(id, nullptr, 1, long(nfields), lengths, types, {});
  }
  lm_nc::ncabort(id);
  return 0;
}
