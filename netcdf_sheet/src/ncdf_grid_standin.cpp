// Stand-in for the netCDF dialog and its worksheet grid: until they exist
// there never is a current dialog, so the dialog and Grid functions check
// their arguments and give their answers for "no dialog".
#include <QKeyEvent>

#include "lm_sl/ql_extension.h"
#include "nc/lm_nc.h"
#include "ncdf/ncdf_host.h"
#include "ncdf_args.h"
#include "ncdf_grid.h"

namespace ncdf {

// The dialog pointer is just stored here; ownership in Qt runs through parent, which goes to
// QTableView.
CNCBrowserGrid::CNCBrowserGrid(CNCBrowserDlg* dialog, QWidget* parent) : QTableView(parent), dialog_(dialog) {}
CNCBrowserGrid::~CNCBrowserGrid() = default;
// Nothing is loaded. The call and its argument are appended to calls_ as text, so LoadVariable(1)
// leaves "LoadVariable 1"; the methods below keep the same kind of record, in call order.
void CNCBrowserGrid::LoadVariable(int reload) { calls_ << QString("LoadVariable %1").arg(reload); }
void CNCBrowserGrid::SetRowDimension(int dim) { calls_ << QString("SetRowDimension %1").arg(dim); }
void CNCBrowserGrid::SetColumnCount(int count) { calls_ << QString("SetColumnCount %1").arg(count); }
void CNCBrowserGrid::MarkInitialised() { calls_ << "MarkInitialised"; }
void CNCBrowserGrid::Redraw() {
  calls_ << "Redraw";
  // Besides being recorded, a redraw schedules a real repaint of the viewport, the widget a
  // QTableView paints its cells on.
  viewport()->update();
}
void CNCBrowserGrid::EmptyUndoList() { calls_ << "EmptyUndoList"; }
void CNCBrowserGrid::ReleaseUpdateLock() { calls_ << "ReleaseUpdateLock"; }
void CNCBrowserGrid::OnGridConfigDlg() { calls_ << "OnGridConfigDlg"; }
// The key is noted first and then passed on, so the table's normal keyboard handling still takes
// place.
void CNCBrowserGrid::keyPressEvent(QKeyEvent* event) {
  calls_ << QString("Key %1").arg(event->key());
  QTableView::keyPressEvent(event);
}

// With no name map in use, loading and forgetting do nothing and both conversions return their
// input, so a name survives the round trip unchanged.
void LoadDisplayNameMap(int) {}
void ForgetDisplayNameMap() {}
QString ToDisplayName(const QString& name) { return name; }
QString FromDisplayName(const QString& display) { return display; }

}  // namespace ncdf

using namespace ncdf;

namespace {

// The answer is fixed by the caller; the one condition is an empty argument list. A wrong count
// yields nullptr instead of a number.
Datum* no_args(Datum*, CallInfo* ci, double answer) {
  if (!count_is(ci, {0})) return nullptr;
  return number_result(ci, answer);
}

// One number argument, then the answer.
Datum* one_number(Datum* a, CallInfo* ci, double answer) {
  // n is filled only to prove that the argument converts to a number; its value has no influence
  // on the answer. The count is tested first, so a[1] is not looked at when it was not passed.
  int n = 0;
  if (!count_is(ci, {1}) || !number_arg(a, 1, ci, &n)) return nullptr;
  return number_result(ci, answer);
}

}  // namespace

// ---- the worksheet's script functions

#define GRID_NO_ARGS(name, answer) \
  NCDF_EXPORT Datum* name##_(Datum* a, CallInfo* ci) { return no_args(a, ci, answer); }
// Each use defines an exported function with an underscore appended, here GridGetSelectedCols_.
// The second macro argument is its answer: -1 in most cases, 0 for GridCloseNCID, GridGetTopRow
// and GridGetLeftCol.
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

// The text is checked for its type but not read; a non-string ends in QL_E_ARGTYPE, a string in
// the answer -1.
NCDF_EXPORT Datum* GridSetConfigInfo_(Datum* a, CallInfo* ci) {
  if (!count_is(ci, {1})) return nullptr;
  if (!is_string(a[1])) return fail(ci, QL_E_ARGTYPE);
  return number_result(ci, -1);
}

// Row and column must convert to numbers before the third argument is tested for being a string.
// The && chain stops at the first failure, so the count guards the accesses to a[1] to a[3].
NCDF_EXPORT Datum* GridSetValues_(Datum* a, CallInfo* ci) {
  int row = 0, col = 0;
  if (!count_is(ci, {3}) || !number_arg(a, 1, ci, &row) || !number_arg(a, 2, ci, &col)) return nullptr;
  if (!is_string(a[3])) return fail(ci, QL_E_ARGTYPE);
  return number_result(ci, -1);
}

// The dialog is looked at before the arguments.
NCDF_EXPORT Datum* GridSetSelection_(Datum*, CallInfo* ci) { return number_result(ci, 0); }

// This one wants a real argument, tested with is_real rather than converted by number_arg, and
// answers 0 where the two setters above answer -1.
NCDF_EXPORT Datum* GridSetSettings_(Datum* a, CallInfo* ci) {
  if (!count_is(ci, {1})) return nullptr;
  if (!is_real(a[1])) return fail(ci, QL_E_ARGTYPE);
  return number_result(ci, 0);
}
