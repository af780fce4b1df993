// Any bytes as a FEVIS file, converted into a netCDF file in the temporary
// folder. Not kept in memory: the library grows a memory file a block at a
// time, so a file of a few megabytes (a header may ask that much of a short
// input) costs quadratic copying there and nothing on disk.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fevis/fevis.h"
#include "nc/lm_nc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fevis_fuzz_" + std::to_string(getpid()) + ".nc";
  }();
  int id = lm_nc::nccreate(path.c_str(), 0);
  if (id < 0) return 0;
  fevis::fevis_to_open_netcdf(data, size, id);
  lm_nc::ncabort(id);
  unlink(path.c_str());
  return 0;
}
