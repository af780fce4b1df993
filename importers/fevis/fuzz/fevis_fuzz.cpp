// Any bytes as a FEVIS file, converted into a netCDF file kept in memory.
#include <cstddef>
#include <cstdint>

#include "fevis/fevis.h"
#include "nc/lm_nc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int id = lm_nc::nccreate_diskless("fuzz.nc");
  if (id < 0) return 0;
  fevis::fevis_to_open_netcdf(data, size, id);
  lm_nc::ncabort(id);
  return 0;
}
