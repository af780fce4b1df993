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
#include <QTimer>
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

// Set through NC_SetGridMenuHandler and called at the end of ShowMenuAt. Null is a valid state:
// the script still runs, but no handler is called after it.
NC_GridMenuHandler g_menu_handler = nullptr;

// How close to an end of the window the shown rows may come before the
// window moves (more than any page).
constexpr int kWindowMargin = 4096;

// A stored value outside 0 to 20 counts as 5, so 21 or -1 reads as 5. SetConfigInfo applies the
// same range before it writes the setting.
int decimals_from_profile() {
  int d = util_get_profile_int("GRID_OPTIONS", "nDecimalPlaces", 5);
  return d < 0 || d > 20 ? 5 : d;
}

std::string local(const QString& s) { return lmlib::text_from_screen(s); }

// One undo step over cells: the file's bytes before, the texts after.
class CellsCommand : public QUndoCommand {
 public:
  // Row and column count from 1 in the file's rows, not the window's, so a step stays valid after
  // the row window has moved. The caller takes `before` with Snapshot ahead of the push, since the
  // push already writes.
  struct Cell {
    int row, col;
    QByteArray before;
    QString text;
  };
  // `stored`, when given, receives the number of cells the first run stored.
  CellsCommand(const QString& name, CNCSheetModel* model, std::vector<Cell> cells, int* stored = nullptr)
      : QUndoCommand(name), model_(model), cells_(std::move(cells)), stored_(stored) {}

  // QUndoStack::push calls this at once, so the first run is the edit itself and later runs are
  // real redos. The sync and the refresh wait for Finish and happen once for the whole step,
  // however many cells it has.
  void redo() override {
    int stored = 0;
    for (const Cell& c : cells_) stored += model_->StoreCellValue(c.row, c.col, c.text, false);
    Finish();
    // Written before the step can be marked obsolete: push deletes an obsolete command, and the
    // caller still needs the count after that.
    if (first_ && stored_) *stored_ = stored;
    // A single edit the file refused leaves no step behind.
    if (first_ && cells_.size() == 1 && stored == 0) setObsolete(true);
    first_ = false;
    // The pointer leads to a local variable of EditCell, which is gone by the time a later redo
    // runs.
    stored_ = nullptr;
  }
  // Works backwards through the cells, the mirror of redo. When overlapping ranges list a cell
  // twice, both entries hold the same bytes, because all snapshots are taken before the first
  // write.
  void undo() override {
    for (auto it = cells_.rbegin(); it != cells_.rend(); ++it) model_->Restore(it->row, it->col, it->before, false);
    Finish();
  }

 private:
  // Shared end of redo and undo. The ncid is negative when the model has no file, and then there
  // is nothing to sync. The cache goes before the refresh, so that the redraw does not use values
  // from before the step.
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
  // The model is created without a parent in the initialiser list; from here the grid owns it and
  // deletes it with its other children.
  model_->setParent(this);
  model_->options().decimals = decimals_from_profile();
  // The three hooks ask the dialog at the moment of use, so a change of its read-only state or
  // filter box needs no message to the model. They capture `this`, which is why the destructor
  // takes them out again.
  model_->read_only = [this] { return dialog_ && dialog_->read_only(); };
  model_->filter_on = [this] {
    auto* check = dialog_ ? qobject_cast<QCheckBox*>(dialog_->control(kIdFilterCheck)) : nullptr;
    return check && check->isChecked();
  };
  model_->edit_hook = [this](int row, int col, const QString& text) { return EditCell(row, col, text); };
  // From here on view rows and file rows can differ. With a window base of 100000, view row 5 is
  // file row 100005 counted from 0, which callers know as row 100006.
  model_->SetRowWindow(kWindowRows);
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
  // The overlay has to stay above the viewport, or the scrolling columns would paint over the
  // frozen ones.
  viewport()->stackUnder(frozen_view_);
  // The two bars drive each other. This ends by itself, because setValue emits valueChanged only
  // when the value really changes.
  connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_view_->verticalScrollBar(),
          &QAbstractSlider::setValue);
  connect(frozen_view_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
          &QAbstractSlider::setValue);
  // Widths are copied to the overlay and its own width is computed again, since it is the sum of
  // the frozen columns' widths.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
    if (frozen_view_) frozen_view_->setColumnWidth(col, size);
    UpdateFrozenGeometry();
  });
  frozen_view_->viewport()->installEventFilter(this);
  // The rows of the whole dimension when the view has a window of them:
  // our bar takes the place of the view's own.
  row_bar_ = new QScrollBar(Qt::Vertical);
  addScrollBarWidget(row_bar_, Qt::AlignTop);
  row_bar_->hide();
  connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int v) { FollowViewScroll(v); });
  // While syncing_ is above zero the bar is being set from the view's position; without the test
  // that would come back here as a scroll by the user.
  connect(row_bar_, &QAbstractSlider::valueChanged, this, [this](int v) {
    if (!syncing_) ScrollToRow(v);
  });
  // All three describe rows of the contents just replaced, so none of them may outlive a reset.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    cut_.clear();
    outside_.clear();
    current_row_ = -1;
  });
  // Only outside_ is dropped, as it holds column numbers that a move makes stale. The spans in
  // cut_ are keyed by variable and stay right.
  connect(model_, &QAbstractItemModel::columnsMoved, this, [this] {
    outside_.clear();
    if (currentIndex().isValid()) current_col_ = currentIndex().column();
  });
  // The corner over the row headers names them in the global view ("Name").
  if (auto* corner = findChild<QAbstractButton*>()) corner->installEventFilter(this);
  // This and the next connection must come after setModel, which gives the view a new selection
  // model; one connected earlier would be the wrong object.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection&) {
            // A selection made by hand starts over; one that covers every
            // row of the window (a column header, the corner, Ctrl+A) stands
            // for every row of the file.
            if (!syncing_) {
              outside_.clear();
              WholeColumnsFromWindow();
            }
            // `selected` holds just what was added, so the dialog follows the column the user
            // picked last. The column is passed counting from 1.
            if (!selected.isEmpty()) OnSelectionChanged(selected.first().left() + 1);
          });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    // During a window move the view's current cell passes through values that mean nothing to the
    // user. An invalid one also leaves current_row_ alone, so the cell is remembered while it lies
    // outside the window.
    if (syncing_ || !current.isValid()) return;
    current_row_ = model_->GridRow(current.row()) - 1;
    current_col_ = current.column();
  });
}

// The model is a child object and is destroyed after this body, in the base class, when the grid's
// own members are gone. Clearing the hooks keeps it from calling into them.
CNCBrowserGrid::~CNCBrowserGrid() {
  model_->edit_hook = nullptr;
  model_->read_only = nullptr;
  model_->filter_on = nullptr;
}

CNCBrowserDlg* CNCBrowserGrid::dialog() const { return dialog_; }

// Serves two watched widgets, the overlay's viewport and the corner button. Events other than the
// overlay's context menu and the corner's paint in the global view go on to the base class.
bool CNCBrowserGrid::eventFilter(QObject* watched, QEvent* event) {
  // A right click in the frozen columns: their cell, the grid's menu.
  if (frozen_view_ && watched == frozen_view_->viewport() && event->type() == QEvent::ContextMenu) {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    ShowMenuAt(frozen_view_->indexAt(menu->pos()), menu->globalPos());
    return true;
  }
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
  // Swallows the paint event, since the button's own painting would cover the text just drawn.
  return true;
}

// Asked after a script has run, because a script can close the dialog or open another. The pointer
// must still be set, the dialog must still be the current one, and it must not be closing.
bool CNCBrowserGrid::DialogAlive() const {
  return dialog_ && CurrentDialog() == dialog_.data() && !dialog_->closing_;
}

// Copies the dialog's int flags into the model's bools. The comparison comes before the
// assignments, so the cache is dropped only when a setting that affects the shown text has
// changed.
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
  // A negative dimension keeps the columns on screen but detaches the rows from their dimension,
  // so the next LoadVariable finds a different dims[0] and reloads. Other values change nothing
  // here.
  if (dim < 0) model_->ShowColumns(-1, model_->columns(), model_->marker(), model_->record_count());
}

void CNCBrowserGrid::SetColumnCount(int count) {
  // Only zero has an effect. The frozen columns are released first, while the model still has its
  // columns.
  if (count == 0) {
    SetFrozen(0);
    model_->ShowNothing();
  }
}

void CNCBrowserGrid::MarkInitialised() { initialised_ = true; }

void CNCBrowserGrid::Redraw() {
  // The options are taken over first, so the refreshed cells already use them. The cache is then
  // dropped even when no option changed, as the values in the file may have.
  SyncOptions();
  model_->DropCache();
  model_->Refresh();
  viewport()->update();
  frozen_view_->viewport()->update();
}

void CNCBrowserGrid::EmptyUndoList() { undo_->clear(); }

// Ends the lock that CloseFile sets. Until this call LoadVariable does its work but leaves
// painting switched off.
void CNCBrowserGrid::ReleaseUpdateLock() {
  locked_ = false;
  setUpdatesEnabled(true);
}

void CNCBrowserGrid::OnGridConfigDlg() { call_script("OnGridConfigDlg", ""); }

// Counts the variables that can be columns over `dim`, in the sequence of `order`, and fills
// `table` and `marker` when they are given. One-dimensional variables qualify, and two-dimensional
// char ones as texts: x(time) and a char label(time, 32) are columns of time, a float y(time, 3)
// is not.
int CNCBrowserGrid::ColumnsOfDimension(int ncid, int dim, std::vector<int>* table, const std::vector<int>& order,
                                       int* marker) {
  int count = 0;
  if (table) table->clear();
  for (int v : order) {
    int type = 0, ndims = 0, dims[lm_nc::kMaxVarDims];
    if (lm_nc::ncvarinq(ncid, v, nullptr, &type, &ndims, dims, nullptr) < 0) continue;
    // The number of dimensions is tested first, so dims[0] is not read for a scalar, for which the
    // inquiry fills in no dimension.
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
  // `marker` is negative when neither spelling names a variable, which callers take as a file
  // without marks for this dimension.
  return count;
}

// Each width is the widest of the header plus 16 pixels and the first data_rows texts plus 12, at
// most 400. A header of 60 and a widest text of 90 give max(76, 102) = 102. The row limit keeps
// the cost down, as each text is asked of the model.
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
  // The global view has attribute rows instead of variable columns, so nothing of it can be kept.
  if (model_->global_view() && row > 0) reload = 1;
  // Keeps OnSelectionChanged from answering the selection made below by moving the dialog's list,
  // which is where this call took its variable from.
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
    // Undo steps name cells by row and column; after a change of view the same numbers would mean
    // other cells.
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
  // A scalar, or a variable that could not be inquired, has no dims[0]; the grid then stays with
  // the dimension it shows.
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
      // The label reads "(12)" when all 12 variables are columns here, and "(12, 5)" when 5 of
      // them are.
      if (auto* label = qobject_cast<QLabel*>(dialog_->control(kIdDims)))
        label->setText(count == nvars ? QString("(%1)").arg(nvars) : QString("(%1, %2)").arg(nvars).arg(count));
      model_->ShowColumns(dim, table, marker, records);
    }
    // Row numbers up to the last one fit.
    QFontMetrics hm(verticalHeader()->font());
    verticalHeader()->setFixedWidth(std::max(50, hm.horizontalAdvance(QString::number(records)) + 16));
  } else {
    // Same dimension, so the columns stay; the record count is still taken anew, since an
    // unlimited dimension may have grown.
    model_->SetRecordCount(records);
  }
  // The selected variable's column becomes the selected one.
  char name[lm_nc::kNameSize] = "";
  if (lm_nc::ncvarinq(ncid, var, name, nullptr, nullptr, nullptr, nullptr) >= 0) {
    for (int c = 1; c <= model_->column_count(); ++c) {
      if (model_->ColumnVar(c) != var) continue;
      clearSelection();
      // The current cell goes to the topmost row in view, so that selecting a column does not
      // scroll the rows. rowAt gives -1 when there is no row there, which becomes 0.
      int top = std::max(rowAt(0), 0);
      if (model_->rowCount() > 0) {
        setCurrentIndex(model_->index(std::min(top, model_->rowCount() - 1), c - 1));
        // Given in file rows, the range covers records beyond the window too, and so counts as a
        // whole column in SelectedColumns.
        ApplySelection({{c, 1, c, int(model_->record_count())}});
      }
      break;
    }
  }
  // Columns frozen last time, by name.
  char frozen[4096] = "";
  util_get_profile_string("GRID_OPTIONS", "FrozenCols", "", frozen, sizeof frozen);
  if (*frozen && frozen_ == 0) {
    // `p` is the next frozen place. With columns lat, time, depth and the list "time;depth;", time
    // moves to 1, then depth to 2, and two columns are frozen ahead of lat. A name without a
    // column here is skipped and leaves no gap, as p advances on a match only.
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
    // Comes after the moves above, because widths are set by position. Two rows are enough to
    // judge by and spare reading the whole variable.
    FitColumns(2);
    undo_->clear();
    if (!locked_) setUpdatesEnabled(true);
  }
  UpdateFrozenGeometry();
  viewport()->update();
}

// ---- frozen columns

int CNCBrowserGrid::frozen_count() const { return frozen_; }

// The one place that changes the count, so the model and the overlay hear of it together. It is
// kept within the columns there are: 8 asked with 5 columns gives 5.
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
  // Safe to reach at any time, as giving up the model twice does no harm.
  if (frozen_ <= 0 || model_->global_view()) {
    frozen_view_->hide();
    if (frozen_view_->model()) frozen_view_->setModel(nullptr);
    return;
  }
  if (frozen_view_->model() != model_) {
    frozen_view_->setModel(model_);
    // Must follow setModel, which gives the overlay a selection model of its own; sharing the
    // grid's makes both views show one selection.
    frozen_view_->setSelectionModel(selectionModel());
  }
  int cols = model_->columnCount();
  for (int c = 0; c < cols; ++c) {
    frozen_view_->setColumnHidden(c, c >= frozen_);
    frozen_view_->setColumnWidth(c, columnWidth(c));
  }
  frozen_view_->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
  // The overlay starts right of the row headers and also covers the column header with its own.
  // With a header of 50, a frame of 1 and columns of 80 and 60 it lies at x = 51 and is 140 wide.
  frozen_view_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), FrozenWidth(),
                            viewport()->height() + horizontalHeader()->height());
  frozen_view_->verticalScrollBar()->setValue(verticalScrollBar()->value());
  frozen_view_->show();
}

void CNCBrowserGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  UpdateFrozenGeometry();
}

// Qt calls this whenever the layout changes, also from setModel in the constructor, before the
// overlay and the row bar are created; hence the two tests.
void CNCBrowserGrid::updateGeometries() {
  QTableView::updateGeometries();
  if (frozen_view_) UpdateFrozenGeometry();
  if (row_bar_) UpdateRowBar();
}

// ---- the row window

bool CNCBrowserGrid::Windowed() const { return model_->record_count() > model_->rowCount(); }

int CNCBrowserGrid::PageRows() const {
  int h = std::max(verticalHeader()->defaultSectionSize(), 1);
  return std::max(1, viewport()->height() / h);
}

void CNCBrowserGrid::UpdateRowBar() {
  bool on = Windowed();
  // isHidden tells whether the bar itself was hidden; isVisible would also be false as long as the
  // window is not shown yet, and the switch would then repeat.
  if (on != !row_bar_->isHidden()) {
    // The view's own bar stays in the layout (it scrolls the window), hidden.
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setVisible(!on);
    row_bar_->setVisible(on);
  }
  if (!on) return;
  QScrollBar* own = verticalScrollBar();
  long base = model_->window_base();
  // The top row when the last window is scrolled to its end. With 3,000,000 records, a window of
  // 1,000,000 rows and an own maximum of 999,970, this is 2,999,970.
  long last = model_->record_count() - model_->rowCount() + own->maximum();
  ++syncing_;
  // Scroll bars work with int, so the range is capped there.
  row_bar_->setRange(0, int(std::min<long>(last, INT32_MAX)));
  row_bar_->setPageStep(own->pageStep());
  row_bar_->setSingleStep(1);
  row_bar_->setValue(int(base + own->value()));
  --syncing_;
}

void CNCBrowserGrid::FollowViewScroll(int value) {
  if (!row_bar_ || !Windowed()) return;
  ++syncing_;
  row_bar_->setValue(int(model_->window_base() + value));
  --syncing_;
  // The counter is back at its value on entry, so above zero means that a caller is moving the
  // window itself. A pending move is not queued a second time.
  if (syncing_ || window_pending_) return;
  // Scrolling inside the window (wheel, keys, dragging a selection) near
  // one of its ends moves the window once the event is over.
  long base = model_->window_base();
  // The window moves only at an end beyond which the file goes on. With an own maximum of 999,970
  // the upper limit is 995,874.
  bool low = base > 0 && value < kWindowMargin;
  bool high = base + model_->rowCount() < model_->record_count() && value > verticalScrollBar()->maximum() - kWindowMargin;
  if (!low && !high) return;
  window_pending_ = true;
  // Passing `this` as context drops the call if the grid is destroyed first. The position is read
  // when the timer fires, so scrolling done in between counts, and the same file row stays on top.
  QTimer::singleShot(0, this, [this] {
    window_pending_ = false;
    if (Windowed()) ScrollToRow(model_->window_base() + verticalScrollBar()->value());
  });
}

void CNCBrowserGrid::CloseEditors() {
  // Editors sit on window rows: they store their text before the rows move.
  // (The viewports hold nothing but editors as widgets; a closed one is hidden.)
  auto close = [](QAbstractItemView* view) {
    for (QWidget* w : view->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!w->isVisible()) continue;
      // Called by name because both slots are protected and the overlay is a plain QTableView. The
      // direct connection has the text stored before the window moves, and NoHint keeps our
      // closeEditor from opening the next cell.
      QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, w));
      QMetaObject::invokeMethod(view, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, w),
                                Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
  };
  close(this);
  if (frozen_view_ && frozen_view_->model()) close(frozen_view_);
}

// `base` may lie beyond either end and is clamped: with 3,000,000 records and 1,000,000 window
// rows, asking for 3,000,000 gives 2,000,000. Selection and current cell are carried over as file
// rows.
void CNCBrowserGrid::MoveWindow(long base) {
  long rows = model_->rowCount();
  base = std::max(0L, std::min(base, model_->record_count() - rows));
  if (!Windowed() || base == model_->window_base()) return;
  // Read before the base changes, since Selection turns window rows into file rows with the
  // present base.
  std::vector<GridRange> sel = Selection();
  CloseEditors();
  // Held until the end, so the selection handlers do not take the clearing and restoring for the
  // user's doing and forget outside_ or current_row_.
  ++syncing_;
  // Cleared first, the selection costs nothing to move; it comes back
  // from the file's rows.
  selectionModel()->clearSelection();
  model_->SetWindowBase(base);
  ApplySelection(sel);
  // The current cell keeps its row; outside the window the view has none
  // (keys bring the window back to it first).
  if (current_row_ >= 0) {
    long r = current_row_ - base;
    QModelIndex at = r >= 0 && r < rows ? model_->index(int(r), current_col_) : QModelIndex();
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
  }
  --syncing_;
}

// Puts a file row, counted from 0, at the top of the view. A row too near an end gets a window
// centred on it: row 1,500,000 with 1,000,000 window rows gives base 1,000,000 and an own bar
// value of 500,000.
void CNCBrowserGrid::ScrollToRow(long row) {
  long records = model_->record_count();
  row = std::max(0L, std::min(row, records - 1));
  if (Windowed()) {
    long base = model_->window_base(), rows = model_->rowCount();
    bool low = base > 0 && row < base + kWindowMargin;
    bool high = base + rows < records && row + PageRows() > base + rows - kWindowMargin;
    if (low || high) MoveWindow(row - rows / 2);
  }
  // Uses the base the model has now, as MoveWindow may have clamped the one asked for.
  verticalScrollBar()->setValue(int(row - model_->window_base()));
  UpdateRowBar();
}

// Unlike ScrollToRow, this makes a row reachable without putting it on top. It acts when the row
// lies outside the window or within the margin of an end that the file goes beyond.
void CNCBrowserGrid::KeepRowInWindow(long row) {
  long base = model_->window_base(), rows = model_->rowCount();
  bool low = base > 0 && row < base + kWindowMargin;
  bool high = base + rows < model_->record_count() && row >= base + rows - kWindowMargin;
  if (!low && !high) return;
  // The file row on top is noted before the move. If the new window does not hold it, the bar
  // stops at its nearest end, and scrollTo then brings the wanted row into view.
  long top = model_->window_base() + std::max(rowAt(0), 0);
  MoveWindow(row - rows / 2);
  // The rows on screen stay where they were when they still can.
  verticalScrollBar()->setValue(int(top - model_->window_base()));
  scrollTo(model_->index(int(row - model_->window_base()), current_col_));
}

void CNCBrowserGrid::PrepareWindowForKey(QKeyEvent* event) {
  if (!Windowed()) return;
  bool ctrl = event->modifiers() & Qt::ControlModifier;
  // Ctrl+End and Ctrl+Home go to the last and first window; Qt's own move
  // does the rest, from the current cell or, when that is outside the
  // window, from the window's other end.
  if (ctrl && (event->key() == Qt::Key_End || event->key() == Qt::Key_Home)) {
    bool end = event->key() == Qt::Key_End;
    MoveWindow(end ? model_->record_count() : 0);
    if (!currentIndex().isValid() && model_->rowCount() > 0) {
      // Under syncing_ this temporary cell is not recorded in current_row_; Qt's own key handling
      // moves on from it and that move is recorded.
      ++syncing_;
      selectionModel()->setCurrentIndex(model_->index(end ? 0 : model_->rowCount() - 1, current_col_),
                                        QItemSelectionModel::NoUpdate);
      --syncing_;
    }
    return;
  }
  if (current_row_ >= 0) KeepRowInWindow(current_row_);
}

// Turns a range of window rows into file rows, counted from 0. The view cannot know that a
// selection goes on beyond the window, so the spans in cut_ are consulted. With the window at
// 1,000,000 to 1,999,999 and a remembered span of 0 to 2,999,999, a range over the full window
// comes back as that whole span.
std::pair<long, long> CNCBrowserGrid::SelectedRowsOf(int left, int right, int top, int bottom) const {
  long base = model_->window_base();
  long first = base + top, last = base + bottom;
  long end = base + model_->rowCount() - 1;
  // A span can matter only if the range touches an end of the window with more records behind it.
  bool cut = (top == 0 && base > 0) || (last == end && end < model_->record_count() - 1);
  if (!cut) return {first, last};
  // Every column of the range has the same remembered span whose part in
  // the window is this range.
  std::pair<long, long> span{-1, -1};
  for (int c = left; c <= right; ++c) {
    auto it = cut_.find(model_->ColumnVar(c + 1));
    if (it == cut_.end()) return {first, last};
    bool found = false;
    for (const auto& s : it->second) {
      if (std::max(s.first, base) != first || std::min(s.second, end) != last) continue;
      // Columns after the first must have the very span already chosen; if one lacks it, the range
      // is taken just as the view shows it.
      if (span.first >= 0 && s != span) continue;
      span = s;
      found = true;
      break;
    }
    if (!found) return {first, last};
  }
  return span;
}

void CNCBrowserGrid::WholeColumnsFromWindow() {
  if (!Windowed()) return;
  int rows = model_->rowCount();
  long records = model_->record_count();
  for (const QItemSelectionRange& r : selectionModel()->selection()) {
    if (r.top() != 0 || r.bottom() != rows - 1) continue;
    for (int c = r.left(); c <= r.right(); ++c) {
      // Older spans may remain here, because SelectedRowsOf uses one only when its part in the
      // window equals the selected range.
      auto& spans = cut_[model_->ColumnVar(c + 1)];
      std::pair<long, long> all{0, records - 1};
      if (std::find(spans.begin(), spans.end(), all) == spans.end()) spans.push_back(all);
    }
  }
}

// Takes ranges in file rows and columns counted from 1, both ends included, and splits them: the
// part in the window goes to the view, the full span of a range that sticks out to cut_, and a
// range wholly outside to outside_. With base 1,000,000, rows 1 to 1,500,000 select window rows 0
// to 499,999 and leave the span 0 to 1,499,999.
void CNCBrowserGrid::ApplySelection(const std::vector<GridRange>& ranges) {
  long base = model_->window_base(), records = model_->record_count();
  int rows = model_->rowCount(), cols = model_->columnCount();
  cut_.clear();
  outside_.clear();
  QItemSelection sel;
  // Counts the ranges kept, so that Selection can put the outside ones back in their old order.
  // Ranges that are empty after clipping take no place.
  size_t place = 0;
  for (const GridRange& g : ranges) {
    int l = std::max(g.left, 1) - 1, r = std::min(g.right, cols) - 1;
    long t = std::max(g.top, 1) - 1, b = std::min<long>(g.bottom, records) - 1;
    if (l > r || t > b) continue;
    long wt = std::max(t, base) - base, wb = std::min(b, base + rows - 1) - base;
    if (wt > wb) {
      outside_.push_back({place++, {l + 1, int(t + 1), r + 1, int(b + 1)}});
      continue;
    }
    ++place;
    sel.select(model_->index(int(wt), l), model_->index(int(wb), r));
    if (t < base || b >= base + rows)
      for (int c = l; c <= r; ++c) cut_[model_->ColumnVar(c + 1)].push_back({t, b});
  }
  ++syncing_;
  selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
  --syncing_;
}

void CNCBrowserGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QTableView::scrollTo(index, hint);
  // A scrolling column hidden under the frozen ones is brought out.
  if (index.isValid() && index.column() >= frozen_ && frozen_ > 0) {
    // A column at x = 40 under 140 pixels of frozen columns moves the bar back by 100, so it
    // starts where they end. This relies on scrolling per pixel.
    int x = columnViewportPosition(index.column());
    if (x < FrozenWidth()) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (FrozenWidth() - x));
  }
}

void CNCBrowserGrid::FreezeSelectedColumns(bool freeze) {
  int max = util_get_policy_int("GRID_OPTIONS", "MaxFrozenCols", 6);
  max = std::max(1, std::min(max, 50));
  if (model_->global_view()) return;
  // Unfreezing clears the remembered names and the count; the columns keep the places they were
  // moved to.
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
  // Variables are kept instead of column numbers, since each MoveColumn below renumbers the
  // columns. Columns already frozen are left out.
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
    // `p` also counts the columns frozen earlier. With 2 frozen, a limit of 6 and 5 more selected,
    // four take places 3 to 6 and the fifth stays where it is.
    if (p > max) break;
    char name[lm_nc::kNameSize] = "";
    lm_nc::ncvarinq(model_->ncid(), v, name, nullptr, nullptr, nullptr, nullptr);
    list += std::string(name) + ";";
    util_write_profile_string("GRID_OPTIONS", "FrozenCols", list.c_str());
    // Looked up anew each time round, because the move before has shifted the positions.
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
  // The order of these six texts is a contract with SetConfigInfo, which reads them by the same
  // positions.
  return {flag(dialog_->sort_channels_), flag(dialog_->use_scale_offset_), flag(dialog_->use_c_format_),
          QString::number(decimals_from_profile()), flag(dialog_->mark_formula_), flag(dialog_->enter_right_)};
}

// Takes the six texts in the order GetConfigInfo gives them and returns 1 when they are applied.
// It returns 0 with nothing changed when texts are missing, and also when the variable list cannot
// be filled, by which time the settings are stored.
int CNCBrowserGrid::SetConfigInfo(const QStringList& texts) {
  if (texts.size() < 6 || !dialog_) return 0;
  // strtol yields 0 for a text that is no number, so such a flag counts as off.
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
  // Without a new sort order the columns stay, and Redraw passes the other options to the model
  // through SyncOptions.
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
  // Runs after the list is filled, as it reads the list's current line and the dialog's order. The
  // 1 is needed because the dimension is unchanged and the columns would otherwise keep their old
  // order.
  LoadVariable(1);
  Redraw();
  return 1;
}

// ---- editing and undo

bool CNCBrowserGrid::EditCell(int row, int col, const QString& text) {
  // An editor closed without a change writes nothing (the shown text may be rounded).
  if (text == model_->EditText(row, col)) return true;
  // Returns true without writing, so a read-only sheet treats the edit as dealt with.
  if (model_->read_only && model_->read_only()) return true;
  std::vector<CellsCommand::Cell> cells{{row, col, model_->Snapshot(row, col), text}};
  int stored = 0;
  // The push runs redo before it returns, so `stored` is set by the next line. The command may
  // already be deleted then, if the file refused the value.
  undo_->push(new CellsCommand("Edit Cell", model_, std::move(cells), &stored));
  return stored == 1;
}

// Writes a block as one undo step, or nothing at all when it reaches outside the sheet. The texts
// run down the columns: for 2 rows and 3 columns, texts 0 and 1 fill the first column and text 2
// starts the second. Cells past the end of the list get the same empty text that ClearCells uses.
int CNCBrowserGrid::SetValuesRange(int row, int col, int rows, int cols, const QStringList& texts) {
  if (row < 1 || col < 1 || rows < 1 || cols < 1 || long(row) + rows - 1 > model_->record_count() ||
      long(col) + cols - 1 > model_->columnCount())
    return 0;
  std::vector<CellsCommand::Cell> cells;
  cells.reserve(size_t(rows) * size_t(cols));
  int k = 0;
  for (int j = col; j < col + cols; ++j)
    for (int i = row; i < row + rows; ++i, ++k)
      cells.push_back({i, j, model_->Snapshot(i, j), k < texts.size() ? texts[k] : QString()});
  // The earlier state is put back instead of plain true, so a lock set by CloseFile survives.
  bool was = updatesEnabled();
  setUpdatesEnabled(false);
  undo_->push(new CellsCommand("SetCells", model_, std::move(cells)));
  setUpdatesEnabled(was);
  viewport()->update();
  return 1;
}

// Clears the selection, or the current cell when nothing is selected, as one undo step. The ranges
// are file rows, so parts of a selection outside the window are cleared too.
void CNCBrowserGrid::ClearCells() {
  std::vector<CellsCommand::Cell> cells;
  QModelIndex current = currentIndex();
  std::vector<GridRange> sel = Selection();
  if (sel.empty() && current.isValid()) {
    int r = model_->GridRow(current.row());
    sel.push_back({current.column() + 1, r, current.column() + 1, r});
  }
  for (const GridRange& g : sel)
    for (int c = g.left; c <= g.right; ++c)
      for (int i = g.top; i <= g.bottom; ++i) {
        if (model_->global_view() && c != 1) continue;  // the type column stays
        cells.push_back({i, c, model_->Snapshot(i, c), QString()});
      }
  if (!cells.empty() && !(model_->read_only && model_->read_only()))
    undo_->push(new CellsCommand("Clear Cells", model_, std::move(cells)));
  if (current.isValid()) selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  viewport()->update();
}

// ---- selection

std::vector<GridRange> CNCBrowserGrid::Selection() const {
  std::vector<GridRange> out;
  for (const QItemSelectionRange& r : selectionModel()->selection()) {
    auto rows = SelectedRowsOf(r.left(), r.right(), r.top(), r.bottom());
    out.push_back({r.left() + 1, int(rows.first + 1), r.right() + 1, int(rows.second + 1)});
  }
  // The entries are in ascending place, so an insertion does not disturb the later ones: A at 0
  // and C at 2 put into B, D give A, B, C, D. The limit covers a view that reports fewer ranges
  // than were applied.
  for (const auto& [at, g] : outside_) out.insert(out.begin() + long(std::min(at, out.size())), g);
  return out;
}

// Zero rows in the result stand for a whole column. The test uses the record count, not the
// window's rows, so a column counts only if all its records are selected.
std::vector<GridRange> CNCBrowserGrid::SelectedColumns() const {
  std::vector<GridRange> out;
  long rows = model_->record_count();
  for (const GridRange& g : Selection())
    if (rows > 0 && g.top == 1 && g.bottom == rows) out.push_back({g.left, 0, g.right, 0});
  return out;
}

std::vector<GridRange> CNCBrowserGrid::SelectedRows() const {
  std::vector<GridRange> out;
  int cols = model_->columnCount();
  for (const GridRange& g : Selection())
    if (cols > 0 && g.left == 1 && g.right == cols) out.push_back({0, g.top, 0, g.bottom});
  return out;
}

void CNCBrowserGrid::SetSelection(const std::vector<GridRange>& ranges) {
  // Silences the notification for the ranges as they are applied; the dialog is told once
  // afterwards, with the last range. An empty list clears the selection and leaves the dialog's
  // variable as it is.
  busy_ = true;
  ApplySelection(ranges);
  busy_ = false;
  if (!ranges.empty()) OnSelectionChanged(ranges.back().left);
}

// Makes the dialog's list, attributes and active axis box follow the selected column. The variable
// is found through the column's header text. It does nothing while busy_ is set, since the grid is
// then changing the selection itself.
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
    // Blocked so that setting the line does not start the list's own selection handling; the
    // updates wanted here are called directly.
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

int CNCBrowserGrid::TopRow() const { return model_->rowCount() ? model_->GridRow(std::max(rowAt(0), 0)) : 0; }

// With a row window the view has no current cell while that cell lies outside, so the remembered
// file row answers. 0 means there is none.
int CNCBrowserGrid::CurrentRow() const {
  if (Windowed() && current_row_ >= 0) return int(current_row_ + 1);
  QModelIndex cur = currentIndex();
  return cur.isValid() ? model_->GridRow(cur.row()) : 0;
}

// The first scrolling column in sight: the column is looked up just right of the frozen ones. If
// none is there, the first column after the frozen ones is given.
int CNCBrowserGrid::LeftCol() const {
  if (!model_->columnCount()) return 0;
  int c = columnAt(FrozenWidth() + 1);
  return c < 0 ? frozen_ + 1 : c + 1;
}

void CNCBrowserGrid::SetTopRow(int row) {
  if (row < 1 || row > model_->record_count()) return;
  ScrollToRow(row - 1);
}

void CNCBrowserGrid::SetLeftCol(int col) {
  if (col < 1 || col > model_->columnCount()) return;
  // Position in the full width, less the part the frozen columns cover. A column at x = 300 with
  // the bar at 200 and 140 pixels frozen gives 360, which puts it at 140.
  int x = columnViewportPosition(col - 1) + horizontalScrollBar()->value() - FrozenWidth();
  horizontalScrollBar()->setValue(std::max(x, 0));
}

std::vector<int> CNCBrowserGrid::ColumnVariables() const { return model_->columns(); }
int CNCBrowserGrid::record_count() const { return int(model_->record_count()); }
int CNCBrowserGrid::column_count() const { return model_->columnCount(); }
bool CNCBrowserGrid::global_view() const { return model_->global_view(); }

// The way from the dialog to the grid. Signals are blocked while the line changes, so the
// attribute updates and the load are called here; the 0 lets LoadVariable keep the columns when
// the dimension is the same.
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

// Painting stays off from here until ReleaseUpdateLock, so nothing is drawn from a closed file.
// With the dialog's ncid at -1, LoadVariable returns early and a second call does not close the
// file again.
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
  // Scripts get Windows virtual-key codes: letters and digits are their ASCII codes, and F5 is 112
  // + 4 = 116. A key without an entry gives 0, for which keyPressEvent sends the low byte of Qt's
  // code.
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
  // Done before the current index is read, as it is invalid while the cell is outside the window.
  // Afterwards the clamping below meets a window end only where the file ends too; there the same
  // cell is edited again.
  if (Windowed() && current_row_ >= 0) KeepRowInWindow(current_row_);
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

// Decides who handles a key: an open editor gets Enter, plain Enter, Up and Down move and edit,
// and Insert, Delete, function keys and Ctrl or Alt combinations are offered to the script first.
// What is left goes to GeneralKey.
void CNCBrowserGrid::keyPressEvent(QKeyEvent* event) {
  int vk = VirtualKey(event->key());
  Qt::KeyboardModifiers m = event->modifiers();
  bool shift = m & Qt::ShiftModifier, ctrl = m & Qt::ControlModifier, alt = m & Qt::AltModifier;
  // Keys work from the current cell: its rows come into the window first.
  PrepareWindowForKey(event);
  // Keys a cell editor passes on (Enter) belong to the editor's own closing.
  if (state() == QAbstractItemView::EditingState && vk == 13) {
    event->accept();
    return;
  }
  if ((vk == 13 || vk == 38 || vk == 40) && !ctrl && !alt) {
    MoveAndEdit(vk == 38 ? -1 : 1, 0);
    return;
  }
  // A modifier pressed by itself is not reported to the script.
  if (vk >= 16 && vk <= 18) {
    QTableView::keyPressEvent(event);
    return;
  }
  if (vk == 45 || vk == 46 || (vk >= 112 && vk <= 123) || ctrl || alt) {
    // The script can destroy the grid, so after the call this pointer is tested before any member
    // is used.
    QPointer<CNCBrowserGrid> self = this;
    Datum* args = CreateRealMatrix(1, 4);
    ScriptValue r;
    if (args) {
      // The matrix counts from 1. Ctrl+C arrives as 67, 0, 1, 0.
      args[1].u.m.re[1] = vk ? vk : (event->key() & 0xff);
      args[1].u.m.re[2] = shift;
      args[1].u.m.re[3] = ctrl;
      args[1].u.m.re[4] = alt;
      r = call_script_with("OnGridKeyDown", args, 1);
    }
    if (!self) return;
    bool alive = DialogAlive();
    if (r.ok) {
      // A nonzero answer means that the script has dealt with the key. An answer that is no
      // number, not finite or too large for an int counts as 0, since converting it would be
      // undefined. When the call fails, the grid handles the key itself.
      int answer = r.is_real && std::isfinite(r.number) && std::fabs(r.number) < 2147483648.0 ? int(r.number) : 0;
      if (answer != 0 || !alive) return;
    } else if (!alive) {
      return;
    }
  }
  GeneralKey(event);
}

void CNCBrowserGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // The old editor is closed first, as the view must have left its editing state before
  // MoveAndEdit can open the next one.
  QTableView::closeEditor(editor, hint);
  // Enter in a cell editor: on to the next cell, still editing.
  if (hint == QAbstractItemDelegate::SubmitModelCache) {
    bool right = dialog_ && dialog_->enter_right_;
    MoveAndEdit(right ? 0 : 1, right ? 1 : 0);
  }
}

// ---- context menu

void CNCBrowserGrid::contextMenuEvent(QContextMenuEvent* event) {
  ShowMenuAt(indexAt(event->pos()), event->globalPos());
}

void CNCBrowserGrid::ShowMenuAt(const QModelIndex& at, const QPoint& global) {
  // With no whole column or row selected, the clicked cell joins the selection, so the script
  // finds it there. A click beside the cells adds nothing.
  if (SelectedColumns().empty() && SelectedRows().empty() && at.isValid()) {
    selectionModel()->select(at, QItemSelectionModel::Select);
    // Called directly as well, because selecting a cell that is already selected emits no change.
    OnSelectionChanged(at.column() + 1);
  }
  QPointer<CNCBrowserGrid> self = this;
  ScriptValue r = call_script("GridOnShowMenu", "");
  // The handler runs only if the script call succeeded and the grid and dialog have survived it,
  // since the dialog becomes the menu's owner.
  if (!self || !r.ok || !DialogAlive()) return;
  if (g_menu_handler) g_menu_handler(static_cast<QWidget*>(dialog_.data()), global.x(), global.y());
}

}  // namespace ncdf

// Returns the previous handler, so a caller can put it back later; null switches the menu off.
// There is one handler for all grids.
NCDF_EXPORT NC_GridMenuHandler NC_SetGridMenuHandler(NC_GridMenuHandler handler) {
  NC_GridMenuHandler old = ncdf::g_menu_handler;
  ncdf::g_menu_handler = handler;
  return old;
}
