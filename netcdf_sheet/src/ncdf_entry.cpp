// Entry of lm_ncdf: the registration of its script functions, in the order
// scripts and the worksheet rely on, and the OBJ_FILE object type.
#include <string>

#include "lm_sl/ql_extension.h"
#include "nc/lm_nc.h"
#include "ncdf_args.h"
#include "ncdf_file_object.h"
#include "ncdf_staged.h"

namespace {

struct Row {
  const char* name;
  int max_args;
};

// Script name and maximum argument count; each has one result and is
// exported under its name followed by "_".
const Row kFunctions[] = {
    {"nc_setfill", 2}, {"nc_create", 2}, {"nc_open", 2}, {"nc_redef", 2}, {"nc_endef", 1}, {"nc_close", 1},
    {"nc_abort", 1}, {"nc_inquire_ndims", 1}, {"nc_inquire_nvars", 1}, {"nc_inquire_ngatts", 1},
    {"nc_inquire_recdim", 1}, {"nc_dimdef", 3}, {"nc_dimid", 2}, {"nc_diminq_name", 2}, {"nc_diminq_size", 2},
    {"nc_varrename", 3}, {"nc_attrename", 4}, {"nc_dimrename", 3}, {"nc_varcopy", 3}, {"nc_vardef", 4},
    {"nc_varid", 2}, {"nc_varinq_name", 2}, {"nc_varinq_datatype", 2}, {"nc_varinq_dimids", 2},
    {"nc_varinq_natts", 2}, {"nc_varput", 6}, {"nc_varget", 5}, {"nc_attput", 6}, {"nc_attinq_datatype", 3},
    {"nc_attinq_len", 3}, {"nc_attget", 3}, {"nc_attname", 3}, {"nc_attdelete", 3},
    {"nc_seterror_options", 1}, {"nc_filename", 1}, {"nc_set_option", 3}, {"nc_get_option", 2},
    {"NC_varput_ex", 6}, {"_XBaseReadRecords", 7}, {"_NC_dialog", 2}, {"NC_SetNewFile", 1},
    {"NC_DlgGetFileName", 0}, {"NC_DlgClose", 0}, {"NC_DlgGetOptions", 0}, {"_NC_Edit", 1},
    {"GridGetSelectedCols", 0}, {"GridGetSelectedRows", 0}, {"GridGetVarids", 0}, {"GridFreezeCols", 0},
    {"GridUnFreezeCols", 0}, {"GridGetFrozenCols", 0}, {"GridSetConfigInfo", 1}, {"GridGetConfigInfo", 0},
    {"GridGetNCID", 0}, {"GridUpdate", 1}, {"GridCloseNCID", 0}, {"GridSetTopRow", 1}, {"GridSetLeftCol", 1},
    {"GridGetTopRow", 0}, {"GridGetLeftCol", 0}, {"GridGetSelection", 0}, {"GridSetSelection", 1},
    {"GridGetRecordCount", 0}, {"GridGetColCount", 0}, {"nc_makevalidname", 2}, {"GridGetReadOnly", 0},
    {"GridSelectVarid", 1}, {"GridSetValues", 3}, {"GridCanUndo", 0}, {"GridUndo", 0},
    {"GridGetUndoString", 0}, {"GridCanRedo", 0}, {"GridRedo", 0}, {"GridGetRedoString", 0},
    {"GridEmptyUndoRedoList", 0}, {"GridSetSettings", 1}, {"GridGetSettings", 1},
    // After the worksheet's: the values as measured, decided in the file's
    // own types (ncdf_measured.cpp).
    {"nc_varget_measured", 2},
};
static_assert(sizeof kFunctions / sizeof *kFunctions == 78);

}  // namespace

// Called by the interpreter each time a script loads the library.
NCDF_EXPORT int ql_autoload(ScriptContext* ctx) {
  ncdf::RegisterFileObjectType();
  for (const Row& row : kFunctions) {
    std::string exported = std::string(row.name) + "_";
    ql_register_function(ctx, "lm_ncdf.dll", exported.c_str(), row.name, row.max_args, 1);
  }
  return 1;
}

// Called by the interpreter when a context that loaded the library ends.
NCDF_EXPORT void ql_autounload(ScriptContext* ctx) { ncdf::staged_context_end(ctx); }
