// The worksheet's data: one dimension of a netCDF file as a table (a
// column per variable along it) or the file's global attributes, each cell
// with its text and look, and the writing of an edited cell back to the
// file. Widget-free: the grid window shows it, tests read it directly.
//
// Cells are counted as the grid counts them: row 0 is the header row and
// column 0 the row-header column; data cells start at (1, 1). The Qt model
// shows data cell (r, c) at index (r - 1, c - 1) and the headers as header
// data. A view over millions of rows gets a window of them instead (see
// SetRowWindow): Qt's views keep state for every row they are given.
#pragma once
#include <QAbstractTableModel>
#include <QByteArray>
#include <QColor>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ncdf/ncdf_names.h"  // NCDF_API

namespace ncdf {

// The look of one cell as LoadCellStyle gives it.
struct CellStyle {
  QString text;
  QColor text_color = QColor(0, 0, 0);
  QColor background;  // invalid: the grid's own
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  bool read_only = false;
  // Date columns: the number behind the text (days since 30 December 1899).
  bool is_date = false;
  double number = 0;
};

// The display switches of "GRID_OPTIONS" the cells depend on.
struct SheetOptions {
  bool scale_offset = false;  // UseScaleOffset
  bool c_format = true;       // UseCFormat
  bool mark_formula = false;  // MarkFormula
  int decimals = 5;           // nDecimalPlaces, 0..20
};

// The date formats of date columns ("datatype" = date, time, datetime).
enum class DateKind { kNone, kDate, kTime, kDateTime };
// "MM/DD/YY", "HH:MM:SS" or "MM/DD/YY HH:MM" of a day number.
NCDF_API QString FormatDayNumber(double days, DateKind kind);
// The day number of such a text; false when it is none.
NCDF_API bool ParseDayNumber(const QString& text, DateKind kind, double* days);

// A C format of a variable ("C_format") applied to a value: only a format
// with exactly one conversion of a double (f, e, E, g or G, with flags, a
// width and a precision of at most two digits each and an optional l) is
// used; "%%" prints a percent sign. False (nothing in *out) for any other
// format and for results that are empty or longer than 40 characters.
NCDF_API bool ApplyCFormat(const std::string& format, double value, std::string* out);

class NCDF_API CNCSheetModel : public QAbstractTableModel {
 public:
  CNCSheetModel();
  ~CNCSheetModel() override;

  // ---- what is shown (the grid calls these while loading)
  int ncid() const { return ncid_; }
  // A new file id (or -1): everything read before is forgotten.
  void SetFile(int ncid);
  // The global attributes of the file, `count` rows.
  void ShowGlobal(int count);
  // The columns (variable ids in order) of a dimension and its records.
  void ShowColumns(int dim, const std::vector<int>& vars, int marker, long records);
  // No rows and no columns.
  void ShowNothing();
  // The rows shown (the columns stay).
  void SetRecordCount(long records);
  // Column table order: column `from` (1-based) moves to position `to`.
  void MoveColumn(int from, int to);
  void SetFrozenCount(int n);
  int frozen_count() const { return frozen_; }
  bool global_view() const { return global_; }
  int row_dimension() const { return dim_; }
  int column_count() const { return int(vars_.size()); }
  long record_count() const { return records_; }
  int marker() const { return marker_; }
  // The variable of column c (1-based), -1 when there is none.
  int ColumnVar(int c) const;
  const std::vector<int>& columns() const { return vars_; }
  SheetOptions& options() { return options_; }
  const SheetOptions& options() const { return options_; }
  // Number format text, for example %.5lf.
  std::string NumberFormat() const;
  // The Qt model shows at most `rows` rows (0: all of them), from record
  // `window_base()` on; grid counting (LoadCellStyle and the others) stays
  // absolute. Every new set of rows starts the window at 0.
  void SetRowWindow(int rows);
  // Moves the window (clamped to the records): the same rows show other
  // records, the views are told that every cell and row label changed.
  // Persistent indexes follow their records (invalid outside the window);
  // views should hold few (no large selection) when it moves.
  void SetWindowBase(long base);
  long window_base() const { return base_; }
  // The grid row (1-based) of a Qt model row, and the other way round.
  int GridRow(int model_row) const { return int(base_ + model_row + 1); }
  int ModelRow(long grid_row) const { return int(grid_row - 1 - base_); }
  // Forgets every cached value and attribute (after writes and reloads).
  void DropCache();
  // Tells the views that every cell may look different now.
  void Refresh();

  // ---- hooks the dialog answers (defaults: writable, filter off)
  std::function<bool()> read_only;
  std::function<bool()> filter_on;
  // An edit from a view: when set, it decides (the grid makes an undo step
  // of it); else the value is stored at once.
  std::function<bool(int row, int col, const QString& text)> edit_hook;

  // ---- cells
  // The look of cell (r, c); false when the cell gets no style.
  bool LoadCellStyle(int r, int c, CellStyle* style) const;
  // Writes the text of cell (r, c) to the file; 1 when stored (a read-only
  // dialog answers 1 and writes nothing), 0 when refused or failed. With
  // sync the file is flushed after the write.
  int StoreCellValue(int r, int c, const QString& text, bool sync = true);
  // The file's bytes behind a cell, to be put back exactly by undo; empty
  // when the cell has none.
  QByteArray Snapshot(int r, int c) const;
  bool Restore(int r, int c, const QByteArray& bytes, bool sync = true);
  // The text a cell editor starts with.
  QString EditText(int r, int c) const;

  // ---- support functions
  std::string FormatCellValue(int v, double value, bool integer) const;
  double UnscaleValue(int v, double value) const;
  bool IsFloatMissing(int v, float x) const;
  bool IsDoubleMissing(int v, double x) const;
  bool IsInValidRange(int v, double x) const;
  bool IsFormulaChannel(int v) const;
  // Row -1: the column mark alone; a row (0-based): the marker too.
  bool IsDeleted(int v, long row) const;
  bool IsRowMarked(long row) const;
  bool PassesFilter(long row) const;
  bool StoreGlobalAttribute(int r, const std::string& text);
  // One stored value of a numeric variable as a double, through the cache
  // (byte unsigned); false when it cannot be read.
  bool ReadNumber(int v, long index, double* out) const;

  // ---- QAbstractTableModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  struct VarInfo;
  const VarInfo& Info(int v) const;
  const unsigned char* Block(int v, long block) const;
  bool ReadRaw(int v, long index, void* out) const;
  QVariant StyleData(const CellStyle& s, int role) const;

  int ncid_ = -1;
  bool global_ = false;
  int dim_ = -1;
  int marker_ = -1;
  long records_ = 0;
  int window_ = 0;
  long base_ = 0;
  int frozen_ = 0;
  std::vector<int> vars_;
  SheetOptions options_;
  bool CachedStyle(int r, int c, CellStyle* style) const;
  mutable std::map<int, std::unique_ptr<VarInfo>> info_;
  // The last cell asked for (a view asks once per role) and the filter
  // variable with the filter switch, all forgotten with the cache.
  mutable int cell_r_ = -1, cell_c_ = -1;
  mutable bool cell_ok_ = false;
  mutable CellStyle cell_;
  mutable int filter_var_ = -2;
  mutable int filter_state_ = -1;
  mutable std::map<std::pair<int, long>, std::vector<unsigned char>> blocks_;
};

}  // namespace ncdf
