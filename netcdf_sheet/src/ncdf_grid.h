// The worksheet grid of the netCDF dialog: a table view over the sheet
// model with frozen columns (an overlay view sharing model and selection),
// an undo stack whose steps write the file, the key and context-menu hooks
// of scripts, and the operations the Grid script functions use.
//
// A dimension of millions of rows reaches the view as a window of
// kWindowRows rows that follows the scrolling (Qt's header keeps an entry
// per row it is given); a scroll bar of our own spans the whole dimension,
// and the selection and the current cell are kept in the file's rows.
#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <map>
#include <utility>
#include <vector>

#include "ncdf/ncdf_names.h"  // NCDF_API
#include "ncdf_display_names.h"

class QScrollBar;
class QUndoStack;

namespace ncdf {

class CNCBrowserDlg;
class CNCSheetModel;

// A selected range in grid counting: columns and rows from 1.
struct GridRange {
  int left, top, right, bottom;
};

class NCDF_API CNCBrowserGrid : public QTableView {
 public:
  // The most rows the views get at a time.
  static constexpr int kWindowRows = 65536;

  CNCBrowserGrid(CNCBrowserDlg* dialog, QWidget* parent);
  ~CNCBrowserGrid() override;

  // ---- what the dialog calls
  // Shows the variable selected in the dialog's list (reload: rebuild the columns).
  void LoadVariable(int reload);
  void SetRowDimension(int dim);
  void SetColumnCount(int count);
  // Size changes redraw the grid from now on.
  void MarkInitialised();
  void Redraw();
  void EmptyUndoList();
  // Releases an update lock a script left (GridCloseNCID).
  void ReleaseUpdateLock();
  // The grid's configuration dialog ("Options...", command 251): the script's OnGridConfigDlg.
  void OnGridConfigDlg();

  // ---- what the script functions use
  CNCBrowserDlg* dialog() const;
  CNCSheetModel* sheet() const { return model_; }
  QUndoStack* undo_stack() const { return undo_; }
  // Freezes the selected columns (moved to the front) or unfreezes all.
  void FreezeSelectedColumns(bool freeze);
  int frozen_count() const;
  QStringList GetConfigInfo() const;
  int SetConfigInfo(const QStringList& texts);
  // Writes rows x cols texts (column-major) from cell (row, col) on as one
  // undo step "SetCells"; 0 when the block does not fit.
  int SetValuesRange(int row, int col, int rows, int cols, const QStringList& texts);
  std::vector<GridRange> Selection() const;
  std::vector<GridRange> SelectedColumns() const;
  std::vector<GridRange> SelectedRows() const;
  // Clears the selection, then selects the ranges; the last one is
  // reported as a selection change.
  void SetSelection(const std::vector<GridRange>& ranges);
  // The current cell's row (1-based, the file's counting; 0: none).
  int CurrentRow() const;
  int TopRow() const;
  int LeftCol() const;
  void SetTopRow(int row);
  void SetLeftCol(int col);
  // Selects the variable's line in the dialog's list (when it has one) and
  // shows the variable.
  void SelectVariable(int var);
  // Closes the file (GridCloseNCID): updates stay locked until a new file.
  void CloseFile();
  // The netCDF names of the grid's columns in displayed order.
  std::vector<int> ColumnVariables() const;
  int record_count() const;
  int column_count() const;
  bool global_view() const;

  // The column count of a dimension (variables in display order); the
  // column table and the delete-marker id when asked for.
  static int ColumnsOfDimension(int ncid, int dim, std::vector<int>* table, const std::vector<int>& order,
                                int* marker);
  // The virtual-key number scripts see for a key (0: none).
  static int VirtualKey(int qt_key);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  void updateGeometries() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SyncOptions();
  void SetFrozen(int n);
  void UpdateFrozenGeometry();
  int FrozenWidth() const;
  void FitColumns(int data_rows);
  void OnSelectionChanged(int left_col);
  bool DialogAlive() const;
  bool EditCell(int row, int col, const QString& text);
  void ClearCells();
  void MoveAndEdit(int drow, int dcol);
  void GeneralKey(QKeyEvent* event);
  void ShowMenuAt(const QModelIndex& at, const QPoint& global);

  // ---- the row window (rows here 0-based, the file's counting)
  bool Windowed() const;
  int PageRows() const;
  // Moves the window to start at `base`: the selection and the current
  // cell stay on their rows of the file (editors close first).
  void MoveWindow(long base);
  // Shows `row` at the top, moving the window when it comes near an end.
  void ScrollToRow(long row);
  // Gives the row room to move a page or more either way inside the window.
  void KeepRowInWindow(long row);
  void PrepareWindowForKey(QKeyEvent* event);
  void FollowViewScroll(int value);
  void UpdateRowBar();
  void CloseEditors();
  // The selection made of file rows: shown clipped to the window; the
  // parts it cuts off are remembered by variable.
  void ApplySelection(const std::vector<GridRange>& ranges);
  // Ranges over every row of the window are remembered as whole columns.
  void WholeColumnsFromWindow();
  std::pair<long, long> SelectedRowsOf(int left, int right, int top, int bottom) const;

  QPointer<CNCBrowserDlg> dialog_;
  CNCSheetModel* model_;
  QUndoStack* undo_;
  QTableView* frozen_view_ = nullptr;
  int frozen_ = 0;
  bool busy_ = false;
  bool initialised_ = false;
  bool locked_ = false;

  QScrollBar* row_bar_ = nullptr;
  int syncing_ = 0;  // selection and current changes of our own
  bool window_pending_ = false;
  long current_row_ = -1;
  int current_col_ = 0;
  // Selected row spans (first, last) that the window cuts, by variable id,
  // and selected ranges wholly outside the window with their place in the
  // list they were selected by.
  std::map<int, std::vector<std::pair<long, long>>> cut_;
  std::vector<std::pair<size_t, GridRange>> outside_;
};

}  // namespace ncdf
