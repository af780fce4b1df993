// Any bytes as an MDF file converted into a netCDF file: converted, or
// refused with a reason and no netCDF file left behind.
#include "fuzz/tool_fuzz.h"
#include "mdf/mdf_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ToolScratch s("mdf_convert");
  if (!s.ok()) return 0;
  const std::string in = s.write("in.mdf", data, size);
  const std::string out = s.path("out.nc");
  std::string why;
  if (!mdfconv::mdf_to_netcdf(in, out, 0, mdfconv::Hooks{}, &why) && access(out.c_str(), F_OK) == 0)
    __builtin_trap();  // a refused conversion left its file behind
  s.clear();
  return 0;
}
