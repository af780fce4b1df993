// Stand-in for the netCDF dialog and its worksheet grid: until they exist
// there never is a current dialog, so the dialog and Grid functions check
// their arguments and give their answers for "no dialog".
#include "lm_sl/ql_extension.h"
#include "nc/lm_nc.h"
#include "ncdf/ncdf_host.h"
#include "ncdf_args.h"

using namespace ncdf;

namespace {

// The argument count is checked before the fixed answer is given, so a call with arguments gets
// null instead. The unnamed first parameter takes the argument list from GRID_NO_ARGS and is not
// read.
Datum* no_args(Datum*, CallInfo* ci, double answer) {
  if (!count_is(ci, {0})) return nullptr;
  return number_result(ci, answer);
}

Datum* no_args_text(CallInfo* ci) {
  if (!count_is(ci, {0})) return nullptr;
  return text_result(ci, "");
}

// One number argument, then the answer.
Datum* one_number(Datum* a, CallInfo* ci, double answer) {
  // The number is read to have its type checked; its value plays no part in the answer.
  int n = 0;
  if (!count_is(ci, {1}) || !number_arg(a, 1, ci, &n)) return nullptr;
  return number_result(ci, answer);
}

}  // namespace

// ---- exports to the main program

NCDF_EXPORT void Init_NetCDF_DLL() { lm_nc::ncseterroptions(0); }
NCDF_EXPORT void* GetNCBrowserWnd() { return nullptr; }
NCDF_EXPORT int NC_UpdateReadWriteMode() { return 0; }

// ---- the dialog's script functions

NCDF_EXPORT Datum* _NC_dialog_(Datum* a, CallInfo* ci) {
  const char* path = nullptr;
  if (!count_is(ci, {1, 2}) || !text_arg(a, 1, ci, &path)) return nullptr;
  // The options are looked at just when the script passed them, since with one argument there is
  // no a[2]. This comes before the path test: an empty path with a text as options is an argument
  // error, not 0.
  if (ci->nargs == 2 && !is_real(a[2])) return fail(ci, QL_E_ARGTYPE);
  if (no_text(path)) return number_result(ci, 0);
  lm_nc::ncseterroptions(0);
  return number_result(ci, 0);  // no dialog can be made yet
}

NCDF_EXPORT Datum* _NC_Edit_(Datum* a, CallInfo* ci) {
  const char* path = nullptr;
  if (!count_is(ci, {1}) || !text_arg(a, 1, ci, &path)) return nullptr;
  // Reached once the arguments pass. The path itself is not looked at, so an empty text and a real
  // name both give 0.
  lm_nc::ncseterroptions(0);
  return number_result(ci, 0);
}

NCDF_EXPORT Datum* NC_SetNewFile_(Datum* a, CallInfo* ci) {
  const char* path = nullptr;
  if (!count_is(ci, {1}) || !text_arg(a, 1, ci, &path)) return nullptr;
  lm_nc::ncseterroptions(0);
  return number_result(ci, 0);
}

NCDF_EXPORT Datum* NC_DlgGetFileName_(Datum*, CallInfo* ci) { return no_args_text(ci); }
// Without a dialog the answer is a text; closing a real dialog answers the number 1, so the type
// tells a script which case it met.
NCDF_EXPORT Datum* NC_DlgClose_(Datum*, CallInfo* ci) { return no_args_text(ci); }
NCDF_EXPORT Datum* NC_DlgGetOptions_(Datum*, CallInfo* ci) { return no_args_text(ci); }
NCDF_EXPORT Datum* GridGetSettings_(Datum*, CallInfo* ci) { return no_args_text(ci); }

// ---- the worksheet's script functions

#define GRID_NO_ARGS(name, answer) \
  NCDF_EXPORT Datum* name##_(Datum* a, CallInfo* ci) { return no_args(a, ci, answer); }
// The macro pastes an underscore to the name, which gives GridGetSelectedCols_, the export that
// ql_autoload registers as GridGetSelectedCols. The second value is the answer without a
// worksheet: 0 for GridCloseNCID, GridGetTopRow and GridGetLeftCol, -1 for the others.
GRID_NO_ARGS(GridGetSelectedCols, -1)
GRID_NO_ARGS(GridGetSelectedRows, -1)
GRID_NO_ARGS(GridGetVarids, -1)
GRID_NO_ARGS(GridFreezeCols, -1)
GRID_NO_ARGS(GridUnFreezeCols, -1)
GRID_NO_ARGS(GridGetFrozenCols, -1)
GRID_NO_ARGS(GridGetConfigInfo, -1)
GRID_NO_ARGS(GridGetNCID, -1)
GRID_NO_ARGS(GridCloseNCID, 0)
GRID_NO_ARGS(GridGetTopRow, 0)
GRID_NO_ARGS(GridGetLeftCol, 0)
GRID_NO_ARGS(GridGetSelection, -1)
GRID_NO_ARGS(GridGetRecordCount, -1)
GRID_NO_ARGS(GridGetColCount, -1)
GRID_NO_ARGS(GridGetReadOnly, -1)
GRID_NO_ARGS(GridCanUndo, -1)
GRID_NO_ARGS(GridUndo, -1)
GRID_NO_ARGS(GridGetUndoString, -1)
GRID_NO_ARGS(GridCanRedo, -1)
GRID_NO_ARGS(GridRedo, -1)
GRID_NO_ARGS(GridGetRedoString, -1)
GRID_NO_ARGS(GridEmptyUndoRedoList, -1)
#undef GRID_NO_ARGS

NCDF_EXPORT Datum* GridUpdate_(Datum* a, CallInfo* ci) { return one_number(a, ci, 0); }
NCDF_EXPORT Datum* GridSetTopRow_(Datum* a, CallInfo* ci) { return one_number(a, ci, 0); }
NCDF_EXPORT Datum* GridSetLeftCol_(Datum* a, CallInfo* ci) { return one_number(a, ci, 0); }
NCDF_EXPORT Datum* GridSelectVarid_(Datum* a, CallInfo* ci) { return one_number(a, ci, 0); }

NCDF_EXPORT Datum* GridSetConfigInfo_(Datum* a, CallInfo* ci) {
  if (!count_is(ci, {1})) return nullptr;
  if (!is_string(a[1])) return fail(ci, QL_E_ARGTYPE);
  return number_result(ci, -1);
}

NCDF_EXPORT Datum* GridSetValues_(Datum* a, CallInfo* ci) {
  int row = 0, col = 0;
  // Row and column are read for their type alone, and a[3] must be text. The checks go in argument
  // order, so a bad row ends the call before a[3] is looked at.
  if (!count_is(ci, {3}) || !number_arg(a, 1, ci, &row) || !number_arg(a, 2, ci, &col)) return nullptr;
  if (!is_string(a[3])) return fail(ci, QL_E_ARGTYPE);
  return number_result(ci, -1);
}

// The dialog is looked at before the arguments.
NCDF_EXPORT Datum* GridSetSelection_(Datum*, CallInfo* ci) { return number_result(ci, 0); }

NCDF_EXPORT Datum* GridSetSettings_(Datum* a, CallInfo* ci) {
  if (!count_is(ci, {1})) return nullptr;
  // A real matrix of whatever length passes; its element count is not tested.
  if (!is_real(a[1])) return fail(ci, QL_E_ARGTYPE);
  return number_result(ci, 0);
}
