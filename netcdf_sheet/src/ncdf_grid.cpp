// The worksheet grid window: loading a variable's dimension, frozen
// columns, undo steps that write the file, keys and the context menu that
// scripts handle, and the display settings of "GRID_OPTIONS".
#include "ncdf_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_value.h"
#include "nc/lm_nc.h"
#include "ncdf/ncdf_host.h"
#include "ncdf_args.h"
#include "ncdf_dialog.h"
#include "ncdf_sheet_model.h"
#include "util/util_profile.h"

namespace ncdf {

namespace {

NC_GridMenuHandler g_menu_handler = nullptr;

int decimals_from_profile() {
  int d = util_get_profile_int("GRID_OPTIONS", "nDecimalPlaces", 5);
  return d < 0 || d > 20 ? 5 : d;
}

std::string local(const QString& s) { return lmlib::text_from_screen(s); }

// One undo step over cells: the file's bytes before, the texts after.
class CellsCommand : public QUndoCommand {
 public:
  struct Cell {
    int row, col;
    QByteArray before;
    QString text;
  };
  // `stored`, when given, receives the number of cells the first run stored.
  CellsCommand(const QString& name, CNCSheetModel* model, std::vector<Cell> cells, int* stored = nullptr)
      : QUndoCommand(name), model_(model), cells_(std::move(cells)), stored_(stored) {}

  void redo() override {
    int stored = 0;
    for (const Cell& c : cells_) stored += model_->StoreCellValue(c.row, c.col, c.text, false);
    Finish();
    if (first_ && stored_) *stored_ = stored;
    // A single edit the file refused leaves no step behind.
    if (first_ && cells_.size() == 1 && stored == 0) setObsolete(true);
    first_ = false;
    stored_ = nullptr;
  }
  void undo() override {
    for (auto it = cells_.rbegin(); it != cells_.rend(); ++it) model_->Restore(it->row, it->col, it->before, false);
    Finish();
  }

 private:
  void Finish() {
    if (model_->ncid() >= 0) lm_nc::ncsync(model_->ncid());
    model_->DropCache();
    model_->Refresh();
  }
  CNCSheetModel* model_;
  std::vector<Cell> cells_;
  int* stored_;
  bool first_ = true;
};

}  // namespace

// ---- construction

CNCBrowserGrid::CNCBrowserGrid(CNCBrowserDlg* dialog, QWidget* parent)
    : QTableView(parent), dialog_(dialog), model_(new CNCSheetModel), undo_(new QUndoStack(this)) {
  model_->setParent(this);
  model_->options().decimals = decimals_from_profile();
  model_->read_only = [this] { return dialog_ && dialog_->read_only(); };
  model_->filter_on = [this] {
    auto* check = dialog_ ? qobject_cast<QCheckBox*>(dialog_->control(kIdFilterCheck)) : nullptr;
    return check && check->isChecked();
  };
  model_->edit_hook = [this](int row, int col, const QString& text) { return EditCell(row, col, text); };
  setModel(model_);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setFixedWidth(50);
  horizontalHeader()->setHighlightSections(true);

  // Frozen columns: a second view over the left columns, same model and selection.
  frozen_view_ = new QTableView(this);
  // The overlay gets the model only while columns are frozen: every view
  // of a model with millions of rows keeps a header entry per row.
  frozen_view_->setFocusPolicy(Qt::NoFocus);
  frozen_view_->verticalHeader()->hide();
  frozen_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_view_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  frozen_view_->setEditTriggers(editTriggers());
  frozen_view_->setWordWrap(false);
  frozen_view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  frozen_view_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
  frozen_view_->setStyleSheet("QTableView { border: none; }");
  frozen_view_->hide();
  viewport()->stackUnder(frozen_view_);
  connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_view_->verticalScrollBar(),
          &QAbstractSlider::setValue);
  connect(frozen_view_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
          &QAbstractSlider::setValue);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
    if (frozen_view_) frozen_view_->setColumnWidth(col, size);
    UpdateFrozenGeometry();
  });
  // The corner over the row headers names them in the global view ("Name").
  if (auto* corner = findChild<QAbstractButton*>()) corner->installEventFilter(this);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection&) {
            if (!selected.isEmpty()) OnSelectionChanged(selected.first().left() + 1);
          });
}

CNCBrowserGrid::~CNCBrowserGrid() {
  model_->edit_hook = nullptr;
  model_->read_only = nullptr;
  model_->filter_on = nullptr;
}

CNCBrowserDlg* CNCBrowserGrid::dialog() const { return dialog_; }

bool CNCBrowserGrid::eventFilter(QObject* watched, QEvent* event) {
  auto* corner = qobject_cast<QAbstractButton*>(watched);
  if (!corner || event->type() != QEvent::Paint || !model_->global_view()) return QTableView::eventFilter(watched, event);
  CellStyle s;
  model_->LoadCellStyle(0, 0, &s);
  QStyleOptionHeader opt;
  opt.initFrom(corner);
  opt.rect = corner->rect();
  opt.text = s.text;
  opt.textAlignment = Qt::AlignCenter;
  opt.position = QStyleOptionHeader::OnlyOneSection;
  QStylePainter painter(corner);
  painter.drawControl(QStyle::CE_Header, opt);
  return true;
}

bool CNCBrowserGrid::DialogAlive() const {
  return dialog_ && CurrentDialog() == dialog_.data() && !dialog_->closing_;
}

void CNCBrowserGrid::SyncOptions() {
  if (!dialog_) return;
  SheetOptions& o = model_->options();
  bool changed = o.scale_offset != (dialog_->use_scale_offset_ != 0) || o.c_format != (dialog_->use_c_format_ != 0) ||
                 o.mark_formula != (dialog_->mark_formula_ != 0);
  o.scale_offset = dialog_->use_scale_offset_ != 0;
  o.c_format = dialog_->use_c_format_ != 0;
  o.mark_formula = dialog_->mark_formula_ != 0;
  if (changed) model_->DropCache();
}

// ---- what the dialog calls

void CNCBrowserGrid::SetRowDimension(int dim) {
  if (dim < 0) model_->ShowColumns(-1, model_->columns(), model_->marker(), model_->record_count());
}

void CNCBrowserGrid::SetColumnCount(int count) {
  if (count == 0) {
    SetFrozen(0);
    model_->ShowNothing();
  }
}

void CNCBrowserGrid::MarkInitialised() { initialised_ = true; }

void CNCBrowserGrid::Redraw() {
  SyncOptions();
  model_->DropCache();
  model_->Refresh();
  viewport()->update();
  frozen_view_->viewport()->update();
}

void CNCBrowserGrid::EmptyUndoList() { undo_->clear(); }

void CNCBrowserGrid::ReleaseUpdateLock() {
  locked_ = false;
  setUpdatesEnabled(true);
}

void CNCBrowserGrid::OnGridConfigDlg() { call_script("OnGridConfigDlg", ""); }

int CNCBrowserGrid::ColumnsOfDimension(int ncid, int dim, std::vector<int>* table, const std::vector<int>& order,
                                       int* marker) {
  int count = 0;
  if (table) table->clear();
  for (int v : order) {
    int type = 0, ndims = 0, dims[lm_nc::kMaxVarDims];
    if (lm_nc::ncvarinq(ncid, v, nullptr, &type, &ndims, dims, nullptr) < 0) continue;
    if (!(ndims == 1 || (ndims == 2 && type == lm_nc::kChar)) || dims[0] != dim) continue;
    ++count;
    if (table) table->push_back(v);
  }
  if (!marker) return count;
  *marker = -1;
  if (count == 0) return count;
  char name[lm_nc::kNameSize] = "";
  if (lm_nc::ncdiminq(ncid, dim, name, nullptr) < 0) return count;
  // Files marked by the plain name keep their marks; else the name that
  // cannot collide with a variable of the file.
  std::string plain = "___Delete_" + MakeValidVarName(-1, name) + "___";
  int id = lm_nc::ncvarid(ncid, plain.c_str());
  if (id < 0) {
    std::string unique = "___Delete_" + MakeValidVarName(ncid, name) + "___";
    id = lm_nc::ncvarid(ncid, unique.c_str());
  }
  *marker = id;
  return count;
}

void CNCBrowserGrid::FitColumns(int data_rows) {
  QFontMetrics fm(font());
  QFontMetrics hm(horizontalHeader()->font());
  int cols = model_->columnCount();
  for (int c = 0; c < cols; ++c) {
    int w = hm.horizontalAdvance(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 16;
    for (int r = 0; r < std::min(data_rows, model_->rowCount()); ++r)
      w = std::max(w, fm.horizontalAdvance(model_->index(r, c).data().toString()) + 12);
    setColumnWidth(c, std::min(w, 400));
  }
}

void CNCBrowserGrid::LoadVariable(int reload) {
  if (!dialog_) return;
  auto* list = qobject_cast<QListWidget*>(dialog_->control(kIdVariables));
  int ncid = dialog_->ncid();
  if (!list || list->currentRow() < 0 || ncid < 0) return;
  SyncOptions();
  if (model_->ncid() != ncid) model_->SetFile(ncid);
  int row = list->currentRow();
  if (model_->global_view() && row > 0) reload = 1;
  busy_ = true;
  if (row == 0) {
    int natts = 0;
    if (lm_nc::ncinquire(ncid, nullptr, nullptr, &natts, nullptr) < 0) natts = 0;
    setUpdatesEnabled(false);
    SetFrozen(0);
    model_->ShowGlobal(natts);
    // The names: as wide as the widest; values and types fitted to every row.
    QFontMetrics fm(font());
    int names = fm.horizontalAdvance("Name") + 16;
    for (int r = 0; r < natts; ++r)
      names = std::max(names, fm.horizontalAdvance(model_->headerData(r, Qt::Vertical, Qt::DisplayRole).toString()) + 16);
    verticalHeader()->setFixedWidth(std::min(names, 300));
    FitColumns(natts);
    undo_->clear();
    busy_ = false;
    if (!locked_) setUpdatesEnabled(true);
    UpdateFrozenGeometry();
    return;
  }
  int var = dialog_->SelectedVariableId();
  int type = 0, ndims = 0, dims[lm_nc::kMaxVarDims];
  long records = 0;
  if (lm_nc::ncvarinq(ncid, var, nullptr, &type, &ndims, dims, nullptr) < 0) {
    reload = 1;
    ndims = 0;
  } else if (ndims > 0 && dims[0] != model_->row_dimension()) {
    reload = 1;
  }
  int dim = ndims > 0 ? dims[0] : model_->row_dimension();
  if (ndims > 0 && lm_nc::ncdiminq(ncid, dims[0], nullptr, &records) < 0) records = 0;
  int nvars = 0;
  if (lm_nc::ncinquire(ncid, nullptr, &nvars, nullptr, nullptr) < 0) {
    undo_->clear();
    model_->ShowNothing();
    reload = 1;
  }
  if (reload) {
    setUpdatesEnabled(false);
    SetFrozen(0);
    std::vector<int> table;
    int marker = -1;
    int count = ColumnsOfDimension(ncid, dim, &table, dialog_->order_, &marker);
    if (nvars > 0) {
      if (auto* label = qobject_cast<QLabel*>(dialog_->control(kIdDims)))
        label->setText(count == nvars ? QString("(%1)").arg(nvars) : QString("(%1, %2)").arg(nvars).arg(count));
      model_->ShowColumns(dim, table, marker, records);
    }
    verticalHeader()->setFixedWidth(50);
  } else {
    model_->SetRecordCount(records);
  }
  // The selected variable's column becomes the selected one.
  char name[lm_nc::kNameSize] = "";
  if (lm_nc::ncvarinq(ncid, var, name, nullptr, nullptr, nullptr, nullptr) >= 0) {
    for (int c = 1; c <= model_->column_count(); ++c) {
      if (model_->ColumnVar(c) != var) continue;
      clearSelection();
      int top = std::max(rowAt(0), 0);
      if (model_->rowCount() > 0) {
        setCurrentIndex(model_->index(std::min(top, model_->rowCount() - 1), c - 1));
        selectionModel()->select(QItemSelection(model_->index(0, c - 1), model_->index(model_->rowCount() - 1, c - 1)),
                                 QItemSelectionModel::Select);
      }
      break;
    }
  }
  // Columns frozen last time, by name.
  char frozen[4096] = "";
  util_get_profile_string("GRID_OPTIONS", "FrozenCols", "", frozen, sizeof frozen);
  if (*frozen && frozen_ == 0) {
    int p = 1;
    for (const QString& n : QString::fromLatin1(frozen).split(';', Qt::SkipEmptyParts)) {
      for (int c = p; c <= model_->column_count(); ++c) {
        QString header = model_->headerData(c - 1, Qt::Horizontal, Qt::DisplayRole).toString();
        if (local(FromDisplayName(header)) != n.toLatin1().toStdString()) continue;
        model_->MoveColumn(c, p++);
        break;
      }
    }
    if (p > 1) SetFrozen(p - 1);
  }
  busy_ = false;
  if (reload) {
    FitColumns(2);
    undo_->clear();
    if (!locked_) setUpdatesEnabled(true);
  }
  UpdateFrozenGeometry();
  viewport()->update();
}

// ---- frozen columns

int CNCBrowserGrid::frozen_count() const { return frozen_; }

void CNCBrowserGrid::SetFrozen(int n) {
  frozen_ = std::max(0, std::min(n, model_->column_count()));
  model_->SetFrozenCount(frozen_);
  UpdateFrozenGeometry();
}

int CNCBrowserGrid::FrozenWidth() const {
  int w = 0;
  for (int c = 0; c < frozen_; ++c) w += columnWidth(c);
  return w;
}

void CNCBrowserGrid::UpdateFrozenGeometry() {
  if (!frozen_view_) return;
  if (frozen_ <= 0 || model_->global_view()) {
    frozen_view_->hide();
    if (frozen_view_->model()) frozen_view_->setModel(nullptr);
    return;
  }
  if (frozen_view_->model() != model_) {
    frozen_view_->setModel(model_);
    frozen_view_->setSelectionModel(selectionModel());
  }
  int cols = model_->columnCount();
  for (int c = 0; c < cols; ++c) {
    frozen_view_->setColumnHidden(c, c >= frozen_);
    frozen_view_->setColumnWidth(c, columnWidth(c));
  }
  frozen_view_->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
  frozen_view_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), FrozenWidth(),
                            viewport()->height() + horizontalHeader()->height());
  frozen_view_->verticalScrollBar()->setValue(verticalScrollBar()->value());
  frozen_view_->show();
}

void CNCBrowserGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  UpdateFrozenGeometry();
}

void CNCBrowserGrid::updateGeometries() {
  QTableView::updateGeometries();
  if (frozen_view_) UpdateFrozenGeometry();
}

void CNCBrowserGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QTableView::scrollTo(index, hint);
  // A scrolling column hidden under the frozen ones is brought out.
  if (index.isValid() && index.column() >= frozen_ && frozen_ > 0) {
    int x = columnViewportPosition(index.column());
    if (x < FrozenWidth()) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (FrozenWidth() - x));
  }
}

void CNCBrowserGrid::FreezeSelectedColumns(bool freeze) {
  int max = util_get_policy_int("GRID_OPTIONS", "MaxFrozenCols", 6);
  max = std::max(1, std::min(max, 50));
  if (model_->global_view()) return;
  if (!freeze) {
    util_write_profile_string("GRID_OPTIONS", "FrozenCols", "");
    SetFrozen(0);
    return;
  }
  // The variables of the selected columns, left to right.
  std::vector<int> cols;
  for (const QItemSelectionRange& r : selectionModel()->selection())
    for (int c = r.left(); c <= r.right(); ++c) cols.push_back(c + 1);
  if (cols.empty() && currentIndex().isValid()) cols.push_back(currentIndex().column() + 1);
  std::sort(cols.begin(), cols.end());
  cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
  std::vector<int> vars;
  for (int c : cols)
    if (c > frozen_) vars.push_back(model_->ColumnVar(c));
  busy_ = true;
  int p = frozen_ + 1;
  std::string list;
  if (frozen_ > 0) {
    char kept[4096] = "";
    util_get_profile_string("GRID_OPTIONS", "FrozenCols", "", kept, sizeof kept);
    list = kept;
  }
  for (int v : vars) {
    if (p > max) break;
    char name[lm_nc::kNameSize] = "";
    lm_nc::ncvarinq(model_->ncid(), v, name, nullptr, nullptr, nullptr, nullptr);
    list += std::string(name) + ";";
    util_write_profile_string("GRID_OPTIONS", "FrozenCols", list.c_str());
    const std::vector<int>& now = model_->columns();
    int at = int(std::find(now.begin(), now.end(), v) - now.begin()) + 1;
    model_->MoveColumn(at, p);
    ++p;
  }
  SetFrozen(p - 1);
  busy_ = false;
  viewport()->update();
}

// ---- settings

QStringList CNCBrowserGrid::GetConfigInfo() const {
  auto flag = [](int x) { return QString(x ? "1" : "0"); };
  if (!dialog_) return {};
  return {flag(dialog_->sort_channels_), flag(dialog_->use_scale_offset_), flag(dialog_->use_c_format_),
          QString::number(decimals_from_profile()), flag(dialog_->mark_formula_), flag(dialog_->enter_right_)};
}

int CNCBrowserGrid::SetConfigInfo(const QStringList& texts) {
  if (texts.size() < 6 || !dialog_) return 0;
  auto number = [&](int k) { return int(std::strtol(texts[k].toLatin1().constData(), nullptr, 10)); };
  int decimals = number(3);
  if (decimals < 0 || decimals > 20) decimals = 5;
  model_->options().decimals = decimals;
  util_write_profile_int("GRID_OPTIONS", "nDecimalPlaces", decimals);
  if (decimals > 4)
    for (int c = 0; c < model_->columnCount(); ++c) setColumnWidth(c, 80);
  CNCBrowserDlg* d = dialog_;
  d->mark_formula_ = number(4) != 0;
  d->use_c_format_ = number(2) != 0;
  d->use_scale_offset_ = number(1) != 0;
  d->enter_right_ = number(5) != 0;
  util_write_profile_int("GRID_OPTIONS", "UseScaleOffset", d->use_scale_offset_);
  util_write_profile_int("GRID_OPTIONS", "UseCFormat", d->use_c_format_);
  util_write_profile_int("GRID_OPTIONS", "MarkFormula", d->mark_formula_);
  util_write_profile_int("GRID_OPTIONS", "EnterKeyDirectionRight", d->enter_right_);
  int sort = number(0) != 0;
  if (sort == d->sort_channels_) {
    Redraw();
    return 1;
  }
  d->sort_channels_ = sort;
  util_write_profile_int("GRID_OPTIONS", "SortChannels", sort);
  if (!d->FillVariableList()) return 0;
  d->OnVariableSelected();
  d->FillAxisCombos();
  d->UpdateVariableControls();
  LoadVariable(1);
  Redraw();
  return 1;
}

// ---- editing and undo

bool CNCBrowserGrid::EditCell(int row, int col, const QString& text) {
  // An editor closed without a change writes nothing (the shown text may be rounded).
  if (text == model_->EditText(row, col)) return true;
  if (model_->read_only && model_->read_only()) return true;
  std::vector<CellsCommand::Cell> cells{{row, col, model_->Snapshot(row, col), text}};
  int stored = 0;
  undo_->push(new CellsCommand("Edit Cell", model_, std::move(cells), &stored));
  return stored == 1;
}

int CNCBrowserGrid::SetValuesRange(int row, int col, int rows, int cols, const QStringList& texts) {
  if (row < 1 || col < 1 || rows < 1 || cols < 1 || long(row) + rows - 1 > model_->rowCount() ||
      long(col) + cols - 1 > model_->columnCount())
    return 0;
  std::vector<CellsCommand::Cell> cells;
  cells.reserve(size_t(rows) * size_t(cols));
  int k = 0;
  for (int j = col; j < col + cols; ++j)
    for (int i = row; i < row + rows; ++i, ++k)
      cells.push_back({i, j, model_->Snapshot(i, j), k < texts.size() ? texts[k] : QString()});
  bool was = updatesEnabled();
  setUpdatesEnabled(false);
  undo_->push(new CellsCommand("SetCells", model_, std::move(cells)));
  setUpdatesEnabled(was);
  viewport()->update();
  return 1;
}

void CNCBrowserGrid::ClearCells() {
  std::vector<CellsCommand::Cell> cells;
  QModelIndex current = currentIndex();
  QItemSelection sel = selectionModel()->selection();
  if (sel.isEmpty() && current.isValid()) sel.select(current, current);
  for (const QItemSelectionRange& r : sel)
    for (int c = r.left(); c <= r.right(); ++c)
      for (int i = r.top(); i <= r.bottom(); ++i) {
        if (model_->global_view() && c != 0) continue;  // the type column stays
        cells.push_back({i + 1, c + 1, model_->Snapshot(i + 1, c + 1), QString()});
      }
  if (!cells.empty() && !(model_->read_only && model_->read_only()))
    undo_->push(new CellsCommand("Clear Cells", model_, std::move(cells)));
  if (current.isValid()) selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  viewport()->update();
}

// ---- selection

std::vector<GridRange> CNCBrowserGrid::Selection() const {
  std::vector<GridRange> out;
  for (const QItemSelectionRange& r : selectionModel()->selection())
    out.push_back({r.left() + 1, r.top() + 1, r.right() + 1, r.bottom() + 1});
  return out;
}

std::vector<GridRange> CNCBrowserGrid::SelectedColumns() const {
  std::vector<GridRange> out;
  int rows = model_->rowCount();
  for (const QItemSelectionRange& r : selectionModel()->selection())
    if (rows > 0 && r.top() == 0 && r.bottom() == rows - 1) out.push_back({r.left() + 1, 0, r.right() + 1, 0});
  return out;
}

std::vector<GridRange> CNCBrowserGrid::SelectedRows() const {
  std::vector<GridRange> out;
  int cols = model_->columnCount();
  for (const QItemSelectionRange& r : selectionModel()->selection())
    if (cols > 0 && r.left() == 0 && r.right() == cols - 1) out.push_back({0, r.top() + 1, 0, r.bottom() + 1});
  return out;
}

void CNCBrowserGrid::SetSelection(const std::vector<GridRange>& ranges) {
  busy_ = true;
  clearSelection();
  int rows = model_->rowCount(), cols = model_->columnCount();
  for (const GridRange& g : ranges) {
    int l = std::max(g.left, 1) - 1, t = std::max(g.top, 1) - 1;
    int r = std::min(g.right, cols) - 1, b = std::min(g.bottom, rows) - 1;
    if (l > r || t > b) continue;
    selectionModel()->select(QItemSelection(model_->index(t, l), model_->index(b, r)), QItemSelectionModel::Select);
  }
  busy_ = false;
  if (!ranges.empty()) OnSelectionChanged(ranges.back().left);
}

void CNCBrowserGrid::OnSelectionChanged(int left_col) {
  if (busy_ || left_col == 0 || !dialog_ || model_->global_view()) return;
  int col = std::min(left_col, model_->column_count());
  if (col < 1) return;
  QString header = model_->headerData(col - 1, Qt::Horizontal, Qt::DisplayRole).toString();
  int var = lm_nc::ncvarid(model_->ncid(), local(FromDisplayName(header)).c_str());
  if (var < 0) return;
  CNCBrowserDlg* d = dialog_;
  auto* list = qobject_cast<QListWidget*>(d->control(kIdVariables));
  auto at = std::find(d->order_.begin(), d->order_.end(), var);
  if (!list || at == d->order_.end()) return;
  int line = int(at - d->order_.begin()) + 1;
  if (list->currentRow() == line) return;
  {
    QSignalBlocker block(list);
    list->setCurrentRow(line);
  }
  d->FillAttributeList();
  d->ShowAttributeValue();
  int active = d->ActiveAxisCombo();
  if (active != kIdZ2)
    if (auto* combo = qobject_cast<QComboBox*>(d->control(active))) d->SelectComboText(combo, d->ComboItemText(var));
}

// ---- scrolling and counts

int CNCBrowserGrid::TopRow() const { return model_->rowCount() ? std::max(rowAt(0), 0) + 1 : 0; }

int CNCBrowserGrid::LeftCol() const {
  if (!model_->columnCount()) return 0;
  int c = columnAt(FrozenWidth() + 1);
  return c < 0 ? frozen_ + 1 : c + 1;
}

void CNCBrowserGrid::SetTopRow(int row) {
  if (row < 1 || row > model_->rowCount()) return;
  verticalScrollBar()->setValue(row - 1);
}

void CNCBrowserGrid::SetLeftCol(int col) {
  if (col < 1 || col > model_->columnCount()) return;
  int x = columnViewportPosition(col - 1) + horizontalScrollBar()->value() - FrozenWidth();
  horizontalScrollBar()->setValue(std::max(x, 0));
}

std::vector<int> CNCBrowserGrid::ColumnVariables() const { return model_->columns(); }
int CNCBrowserGrid::record_count() const { return int(model_->record_count()); }
int CNCBrowserGrid::column_count() const { return model_->columnCount(); }
bool CNCBrowserGrid::global_view() const { return model_->global_view(); }

void CNCBrowserGrid::SelectVariable(int var) {
  if (!dialog_) return;
  CNCBrowserDlg* d = dialog_;
  auto* list = qobject_cast<QListWidget*>(d->control(kIdVariables));
  auto at = std::find(d->order_.begin(), d->order_.end(), var);
  if (list && at != d->order_.end()) {
    QSignalBlocker block(list);
    list->setCurrentRow(int(at - d->order_.begin()) + 1);
  }
  d->FillAttributeList();
  d->ShowAttributeValue();
  LoadVariable(0);
}

void CNCBrowserGrid::CloseFile() {
  locked_ = true;
  setUpdatesEnabled(false);
  if (dialog_ && dialog_->ncid_ >= 0) lm_nc::ncclose(dialog_->ncid_);
  if (dialog_) dialog_->ncid_ = -1;
  model_->SetFile(-1);
  ForgetDisplayNameMap();
}

// ---- keys

int CNCBrowserGrid::VirtualKey(int k) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return 112 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
  }
}

void CNCBrowserGrid::MoveAndEdit(int drow, int dcol) {
  QModelIndex cur = currentIndex();
  if (!cur.isValid()) return;
  int r = std::max(0, std::min(cur.row() + drow, model_->rowCount() - 1));
  int c = std::max(0, std::min(cur.column() + dcol, model_->columnCount() - 1));
  QModelIndex next = model_->index(r, c);
  setCurrentIndex(next);
  scrollTo(next);
  edit(next);
}

// The grid's own handling of a key: never copying, and Delete clears.
void CNCBrowserGrid::GeneralKey(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return;
  if (event->key() == Qt::Key_Delete) {
    QModelIndex cur = currentIndex();
    if (cur.isValid()) ClearCells();
    return;
  }
  QTableView::keyPressEvent(event);
}

void CNCBrowserGrid::keyPressEvent(QKeyEvent* event) {
  int vk = VirtualKey(event->key());
  Qt::KeyboardModifiers m = event->modifiers();
  bool shift = m & Qt::ShiftModifier, ctrl = m & Qt::ControlModifier, alt = m & Qt::AltModifier;
  // Keys a cell editor passes on (Enter) belong to the editor's own closing.
  if (state() == QAbstractItemView::EditingState && vk == 13) {
    event->accept();
    return;
  }
  if ((vk == 13 || vk == 38 || vk == 40) && !ctrl && !alt) {
    MoveAndEdit(vk == 38 ? -1 : 1, 0);
    return;
  }
  if (vk >= 16 && vk <= 18) {
    QTableView::keyPressEvent(event);
    return;
  }
  if (vk == 45 || vk == 46 || (vk >= 112 && vk <= 123) || ctrl || alt) {
    QPointer<CNCBrowserGrid> self = this;
    Datum* args = CreateRealMatrix(1, 4);
    ScriptValue r;
    if (args) {
      args[1].u.m.re[1] = vk ? vk : (event->key() & 0xff);
      args[1].u.m.re[2] = shift;
      args[1].u.m.re[3] = ctrl;
      args[1].u.m.re[4] = alt;
      r = call_script_with("OnGridKeyDown", args, 1);
    }
    if (!self) return;
    bool alive = DialogAlive();
    if (r.ok) {
      int answer = r.is_real && std::isfinite(r.number) && std::fabs(r.number) < 2147483648.0 ? int(r.number) : 0;
      if (answer != 0 || !alive) return;
    } else if (!alive) {
      return;
    }
  }
  GeneralKey(event);
}

void CNCBrowserGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTableView::closeEditor(editor, hint);
  // Enter in a cell editor: on to the next cell, still editing.
  if (hint == QAbstractItemDelegate::SubmitModelCache) {
    bool right = dialog_ && dialog_->enter_right_;
    MoveAndEdit(right ? 0 : 1, right ? 1 : 0);
  }
}

// ---- context menu

void CNCBrowserGrid::contextMenuEvent(QContextMenuEvent* event) {
  QModelIndex at = indexAt(event->pos());
  if (SelectedColumns().empty() && SelectedRows().empty() && at.isValid()) {
    selectionModel()->select(at, QItemSelectionModel::Select);
    OnSelectionChanged(at.column() + 1);
  }
  QPoint global = event->globalPos();
  QPointer<CNCBrowserGrid> self = this;
  ScriptValue r = call_script("GridOnShowMenu", "");
  if (!self || !r.ok || !DialogAlive()) return;
  if (g_menu_handler) g_menu_handler(static_cast<QWidget*>(dialog_.data()), global.x(), global.y());
}

}  // namespace ncdf

NCDF_EXPORT NC_GridMenuHandler NC_SetGridMenuHandler(NC_GridMenuHandler handler) {
  NC_GridMenuHandler old = ncdf::g_menu_handler;
  ncdf::g_menu_handler = handler;
  return old;
}
