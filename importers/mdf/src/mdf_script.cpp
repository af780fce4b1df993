// The script functions of lm_mdf: IsFileMDF and MDF_to_netCDF.
#include <cstdio>
#include <cstring>

#include "lm_sl/ql_extension.h"
#include "mdf/convert_script.h"
#include "xlib/x_file.h"

#define MDF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A folder, FIFO or device is no MDF file: answered at once, never waited on.
bool starts_with_mdf(const std::string& path) {
  FILE* f = x_file_fopen_regular(path.c_str(), nullptr);
  if (!f) return false;
  char head[3];
  bool ok = std::fread(head, 1, 3, f) == 3 && std::memcmp(head, "MDF", 3) == 0;
  std::fclose(f);
  return ok;
}

}  // namespace

MDF_EXPORT Datum* IsFileMDF_(Datum* a, CallInfo* ci) { return mdfconv::script_is_file("IsFileMDF", a, ci, starts_with_mdf); }

MDF_EXPORT Datum* MDF_to_netCDF_(Datum* a, CallInfo* ci) { return mdfconv::script_convert("MDF_to_netCDF", a, ci, mdfconv::mdf_to_netcdf); }

MDF_EXPORT int ql_autoload(ScriptContext* ctx) {
  ql_register_function(ctx, "lm_mdf.dll", "IsFileMDF_", "IsFileMDF", 1, 1);
  ql_register_function(ctx, "lm_mdf.dll", "MDF_to_netCDF_", "MDF_to_netCDF", 4, 1);
  return 1;
}
