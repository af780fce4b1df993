// The script functions of lm_fevis: IsFileFEVIS and FEVIS_to_netCDF.
#include "fevis/fevis.h"
#include "lm_sl/ql_extension.h"
#include "mdf/convert_script.h"

// C linkage and default visibility keep the plain names, trailing underscore included, findable in
// the built library.
#define FEVIS_EXPORT extern "C" __attribute__((visibility("default")))

FEVIS_EXPORT Datum* IsFileFEVIS_(Datum* a, CallInfo* ci) { return mdfconv::script_is_file("IsFileFEVIS", a, ci, fevis::is_fevis_file); }

FEVIS_EXPORT Datum* FEVIS_to_netCDF_(Datum* a, CallInfo* ci) {
  return mdfconv::script_convert("FEVIS_to_netCDF", a, ci, fevis::fevis_to_netcdf);
}

FEVIS_EXPORT int ql_autoload(ScriptContext* ctx) {
  // The name with the underscore must match the exported function above; the one without it is the
  // script function's.
  ql_register_function(ctx, "lm_fevis.dll", "IsFileFEVIS_", "IsFileFEVIS", 1, 1);
  ql_register_function(ctx, "lm_fevis.dll", "FEVIS_to_netCDF_", "FEVIS_to_netCDF", 3, 1);
  return 1;
}
