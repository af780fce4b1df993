// The Grid script functions: selection, scrolling, frozen columns, display
// settings, values and the undo lists of the open dialog's worksheet grid.
// Without a dialog each answers its fixed value and touches nothing.
#include <QListWidget>
#include <QUndoStack>
#include <cmath>

#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"
#include "nc/lm_nc.h"
#include "ncdf_args.h"
#include "ncdf_dialog.h"
#include "ncdf_grid.h"
#include "ncdf_sheet_model.h"

using namespace ncdf;

namespace {

// Lets scripts read and drive the worksheet grid of the open dialog. A call has its arguments
// checked, finds the grid through the current dialog, passes the work on to the grid, its undo
// stack or the dialog, and packs the answer as a Datum. Nothing is kept between calls: the grid is
// looked up afresh each time, so a closed dialog shows up as a null pointer and gets a fixed
// number. Matrices travel column by column in both directions, and their elements count from 1.
CNCBrowserGrid* Grid() {
  CNCBrowserDlg* d = CurrentDialog();
  return d ? d->grid() : nullptr;
}

// A real matrix of rows x cols from values in column-major order.
Datum* matrix_result(CallInfo* ci, int rows, int cols, const std::vector<double>& values) {
  // The caller must supply exactly rows * cols values, since the loop runs over the vector and not
  // over the matrix.
  Datum* r = new_real_matrix(rows, cols);
  if (!r) return fail(ci, QL_E_NOMEM);
  // Both the Datum and its element array count from 1 while the vector counts from 0, hence the
  // shift: values[0] lands in re[1].
  for (size_t k = 0; k < values.size(); ++k) r[1].u.m.re[k + 1] = values[k];
  return r;
}

// One line per range, or the plain number -1 when there are none. The values go in a column at a
// time: ranges (1,2,3,4) and (5,6,7,8) are pushed as 1,5,2,6,3,7,4,8.
Datum* ranges_result(CallInfo* ci, const std::vector<GridRange>& ranges, bool four) {
  if (ranges.empty()) return number_result(ci, -1);
  int n = int(ranges.size());
  std::vector<double> v;
  if (four) {
    for (const GridRange& g : ranges) v.push_back(g.left);
    for (const GridRange& g : ranges) v.push_back(g.top);
    for (const GridRange& g : ranges) v.push_back(g.right);
    for (const GridRange& g : ranges) v.push_back(g.bottom);
    return matrix_result(ci, n, 4, v);
  }
  return matrix_result(ci, n, 2, v);
}

// Makes an n x 2 matrix of first and last. The first is raised to at least 1 and the last is left
// as it is, so (0,5) comes out as 1,5. An empty list gives the number -1, not an empty matrix.
Datum* pairs_result(CallInfo* ci, const std::vector<std::pair<int, int>>& pairs) {
  if (pairs.empty()) return number_result(ci, -1);
  std::vector<double> v;
  for (const auto& p : pairs) v.push_back(std::max(p.first, 1));
  for (const auto& p : pairs) v.push_back(p.second);
  return matrix_result(ci, int(pairs.size()), 2, v);
}

// Gives a matrix of one row with a copy of each text. Characters outside Latin-1 do not survive
// the conversion.
Datum* strings_result(CallInfo* ci, const QStringList& texts) {
  Datum* r = CreateStringMatrix(1, int(texts.size()));
  if (!r) return fail(ci, QL_E_NOMEM);
  for (int k = 0; k < texts.size(); ++k) {
    r[1].u.m.str[k + 1] = ql_StrDup(texts[k].toLatin1().constData());
    if (!r[1].u.m.str[k + 1]) {
      // A failed copy releases the half-filled matrix, with the texts copied so far, before the
      // error is reported; a local CallInfo stands in so that the script's own is not used for it.
      CallInfo free_ci{0, 0, 1, nullptr};
      ql_FreeArgs(nullptr, r, &free_ci);
      return fail(ci, QL_E_NOMEM);
    }
  }
  return r;
}

// No arguments, then the answer of `fn` for the grid, or `none` without one.
template <class F>
Datum* no_args(CallInfo* ci, double none, F fn) {
  // The count is checked before the dialog, so surplus arguments are refused even when no dialog
  // is open. `fn` can rely on a grid that is not null.
  if (!count_is(ci, {0})) return nullptr;
  CNCBrowserGrid* g = Grid();
  if (!g) return number_result(ci, none);
  return fn(g);
}

}  // namespace

// Pastes an underscore to the name: GRID_FN(GridUndo) defines GridUndo_. The bodies rely on the
// parameter names `a` and `ci`.
#define GRID_FN(name) NCDF_EXPORT Datum* name##_([[maybe_unused]] Datum* a, CallInfo* ci)

GRID_FN(GridCanUndo) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) { return number_result(ci, g->undo_stack()->canUndo() ? 1 : 0); });
}
GRID_FN(GridUndo) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) {
    if (!g->undo_stack()->canUndo()) return number_result(ci, 0);
    g->undo_stack()->undo();
    return number_result(ci, 1);
  });
}
GRID_FN(GridGetUndoString) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) {
    return text_result(ci, g->undo_stack()->undoText().toLatin1().constData());
  });
}
GRID_FN(GridCanRedo) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) { return number_result(ci, g->undo_stack()->canRedo() ? 1 : 0); });
}
GRID_FN(GridRedo) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) {
    // With nothing to redo, QUndoStack leaves everything as it is and the answer is still 1;
    // GridCanRedo tells the two cases apart.
    g->undo_stack()->redo();
    return number_result(ci, 1);
  });
}
GRID_FN(GridGetRedoString) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) {
    return text_result(ci, g->undo_stack()->redoText().toLatin1().constData());
  });
}
GRID_FN(GridEmptyUndoRedoList) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) {
    g->EmptyUndoList();
    return number_result(ci, 1);
  });
}
GRID_FN(GridGetSelectedCols) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) {
    std::vector<std::pair<int, int>> p;
    // Each range keeps only its columns: 2 to 4 and 7 alone give the lines (2,4) and (7,7).
    for (const GridRange& r : g->SelectedColumns()) p.emplace_back(r.left, r.right);
    return pairs_result(ci, p);
  });
}
GRID_FN(GridGetSelectedRows) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) {
    std::vector<std::pair<int, int>> p;
    for (const GridRange& r : g->SelectedRows()) p.emplace_back(r.top, r.bottom);
    return pairs_result(ci, p);
  });
}
GRID_FN(GridGetVarids) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) {
    // The global view shares -1 with the missing dialog; -2 means that a variable view has no
    // columns.
    if (g->global_view()) return number_result(ci, -1);
    std::vector<int> vars = g->ColumnVariables();
    if (vars.empty()) return number_result(ci, -2);
    return matrix_result(ci, int(vars.size()), 1, std::vector<double>(vars.begin(), vars.end()));
  });
}
GRID_FN(GridFreezeCols) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) {
    g->FreezeSelectedColumns(true);
    // The count is read after the change, so the script learns the resulting state.
    return number_result(ci, g->frozen_count());
  });
}
GRID_FN(GridUnFreezeCols) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) {
    g->FreezeSelectedColumns(false);
    return number_result(ci, g->frozen_count());
  });
}
GRID_FN(GridGetFrozenCols) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) { return number_result(ci, g->frozen_count()); });
}
GRID_FN(GridGetConfigInfo) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) { return strings_result(ci, g->GetConfigInfo()); });
}
GRID_FN(GridGetNCID) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) { return number_result(ci, g->dialog()->ncid()); });
}
GRID_FN(GridGetReadOnly) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) { return number_result(ci, g->dialog()->read_only() ? 1 : 0); });
}
GRID_FN(GridCloseNCID) {
  return no_args(ci, 0, [&](CNCBrowserGrid* g) {
    g->CloseFile();
    return number_result(ci, 1);
  });
}
GRID_FN(GridGetTopRow) {
  return no_args(ci, 0, [&](CNCBrowserGrid* g) { return number_result(ci, g->TopRow()); });
}
GRID_FN(GridGetLeftCol) {
  return no_args(ci, 0, [&](CNCBrowserGrid* g) { return number_result(ci, g->LeftCol()); });
}
GRID_FN(GridGetSelection) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) { return ranges_result(ci, g->Selection(), true); });
}
GRID_FN(GridGetRecordCount) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) { return number_result(ci, g->record_count()); });
}
GRID_FN(GridGetColCount) {
  return no_args(ci, -1, [&](CNCBrowserGrid* g) { return number_result(ci, g->column_count()); });
}

// ---- with arguments

GRID_FN(GridSetValues) {
  int row = 0, col = 0;
  // The chain stops at the first failure, so a[1] to a[3] are read only once three arguments are
  // known to be there.
  if (!count_is(ci, {3}) || !number_arg(a, 1, ci, &row) || !number_arg(a, 2, ci, &col)) return nullptr;
  if (!is_string(a[3])) return fail(ci, QL_E_ARGTYPE);
  CNCBrowserGrid* g = Grid();
  if (!g) return number_result(ci, -1);
  const MatrixDesc& m = a[3].u.m;
  QStringList texts;
  texts.reserve(m.count);
  // Storage order (column-major) is the order the block is written in.
  for (int k = 1; k <= m.count; ++k) texts << lmlib::text_to_screen(m.str[k] ? m.str[k] : "");
  // The shape comes from the script's matrix: a 3 x 2 matrix at row 5, column 2 covers rows 5 to 7
  // of columns 2 and 3.
  return number_result(ci, g->SetValuesRange(row, col, m.rows, m.cols, texts));
}

GRID_FN(GridSetConfigInfo) {
  if (!count_is(ci, {1})) return nullptr;
  if (!is_string(a[1])) return fail(ci, QL_E_ARGTYPE);
  CNCBrowserGrid* g = Grid();
  if (!g) return number_result(ci, -1);
  QStringList texts;
  // Latin-1 here matches GridGetConfigInfo, so texts read there can be handed back unchanged. A
  // null entry counts as an empty text.
  for (int k = 1; k <= a[1].u.m.count; ++k) texts << QString::fromLatin1(a[1].u.m.str[k] ? a[1].u.m.str[k] : "");
  return number_result(ci, g->SetConfigInfo(texts));
}

GRID_FN(GridUpdate) {
  double mode = 0;
  if (!count_is(ci, {1}) || !real_arg(a, 1, ci, &mode)) return nullptr;
  CNCBrowserGrid* g = Grid();
  if (!g) return number_result(ci, 0);
  // Any value but exactly 1 only redraws; 1 goes on to rebuild the dialog's lists and the columns.
  if (mode != 1) {
    g->Redraw();
    return number_result(ci, 1);
  }
  CNCBrowserDlg* d = g->dialog();
  // The list is refilled first, and on failure the selection, combos and columns are left alone.
  if (!d->FillVariableList()) return number_result(ci, 0);
  d->OnVariableSelected();
  d->FillAxisCombos();
  d->UpdateVariableControls();
  g->LoadVariable(1);
  return number_result(ci, 1);
}

GRID_FN(GridSetTopRow) {
  int row = 0;
  if (!count_is(ci, {1}) || !number_arg(a, 1, ci, &row)) return nullptr;
  CNCBrowserGrid* g = Grid();
  if (!g) return number_result(ci, 0);
  // The row is passed on unchecked, and the 1 below says only that a grid was there, not that it
  // scrolled.
  g->SetTopRow(row);
  return number_result(ci, 1);
}

GRID_FN(GridSetLeftCol) {
  int col = 0;
  if (!count_is(ci, {1}) || !number_arg(a, 1, ci, &col)) return nullptr;
  CNCBrowserGrid* g = Grid();
  if (!g) return number_result(ci, 0);
  g->SetLeftCol(col);
  return number_result(ci, 1);
}

GRID_FN(GridSelectVarid) {
  int var = 0;
  if (!count_is(ci, {1}) || !number_arg(a, 1, ci, &var)) return nullptr;
  CNCBrowserGrid* g = Grid();
  if (!g) return number_result(ci, 0);
  g->SelectVariable(var);
  return number_result(ci, 1);
}

// The dialog is looked at before the arguments.
GRID_FN(GridSetSelection) {
  // Without a dialog even wrong arguments get 0 and not an error.
  CNCBrowserGrid* g = Grid();
  if (!g) return number_result(ci, 0);
  if (!count_is(ci, {0, 1})) return nullptr;
  if (ci->nargs == 0) {
    g->SetSelection({});
    return number_result(ci, 1);
  }
  if (!is_real(a[1])) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& m = a[1].u.m;
  // A single number clears the selection whatever its value. GridGetSelection answers -1 when
  // nothing is selected, so its result can be passed back as it is.
  if (m.count == 1) {
    g->SetSelection({});
    return number_result(ci, 1);
  }
  if (m.cols != 4 || m.rows < 1) {
    // Any other shape: no value and no error code, as the interpreter
    // takes a missing result; an empty text is the nearest harmless answer.
    return text_result(ci, "");
  }
  std::vector<GridRange> ranges;
  for (int i = 0; i < m.rows; ++i) {
    // Column-major lookup from 1: with two ranges, the right edge of the second (i = 1, j = 2) is
    // re[1 + 1 + 2 * 2] = re[6].
    auto at = [&](int j) { return to_int(m.re[1 + i + j * m.rows]); };
    // Same column order as GridGetSelection gives: left, top, right, bottom.
    ranges.push_back({at(0), at(1), at(2), at(3)});
  }
  g->SetSelection(ranges);
  return number_result(ci, 1);
}

GRID_FN(GridSetSettings) {
  if (!count_is(ci, {1})) return nullptr;
  if (!is_real(a[1])) return fail(ci, QL_E_ARGTYPE);
  SetCallingContext(ci->ctx);
  CNCBrowserDlg* d = CurrentDialog();
  if (!d) return number_result(ci, 0);
  // Only the number of elements matters, so 1 x 8 and 8 x 1 both pass; the loop below depends on
  // there being eight. The check follows the dialog lookup, so a wrong length without a dialog
  // gives 0.
  if (a[1].u.m.count != 8) return fail(ci, QL_E_ARGTYPE);
  double values[8];
  for (int k = 0; k < 8; ++k) values[k] = a[1].u.m.re[k + 1];
  d->SetOptions(values);
  return number_result(ci, 1);
}
