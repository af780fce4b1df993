// Any bytes as a dBASE file through the shipped script DbfToNetCDF: its
// header reading, the field table and the record import into a netCDF file
// beside the input. A result or a message, never a crash.
#include <unistd.h>

#include "fuzz/script_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::Scratch scratch("dbf_fuzz");
  fuzz::run_on_file(scratch, data, size, [](const std::string& path) {
    return "load(\"" DBF2NC_SCRIPT "\"); DbfToNetCDF(\"" + path + "\", \"" + path + ".nc\");";
  });
  unlink((scratch.path + ".nc").c_str());
  return 0;
}
