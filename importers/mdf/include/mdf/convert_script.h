// The script side shared by lm_mdf and lm_fevis: argument checks, the
// progress window the script names, and Escape.
#pragma once
#include <string>

#include "lm_sl/ql_value.h"
#include "mdf/mdf_convert.h"
#include "mdf/mdf_export.h"

namespace mdfconv {

using ConvertFunction = int (*)(const std::string& in, const std::string& out, int create_mode, const Hooks& hooks,
                                std::string* error);
using FileTest = bool (*)(const std::string& native_path);

// IsFile...(path): one one-element string argument; 1 when `test` accepts
// the file.
MDF_API Datum* script_is_file(const char* function, Datum* args, CallInfo* ci, FileTest test);
// ..._to_netCDF(in, out, hWnd [, createMode]): 1 converted, 0 not.
MDF_API Datum* script_convert(const char* function, Datum* args, CallInfo* ci, ConvertFunction convert);

}  // namespace mdfconv
