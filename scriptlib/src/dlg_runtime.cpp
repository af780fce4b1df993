// DialogBox: the script dialog built from description lines, run modally on
// Qt widgets, its controls filled from value texts and read back, the
// script callbacks, help, and the open dialogs the main frame asks about.
// The interpreter's object header names a member "slots": it comes before Qt.
#include "lm_sl/ql_object.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "dlg_controls.h"
#include "dlg_layout.h"
#include "dlg_runtime.h"
#include "dlg_values.h"
#include "event/event_log.h"
#include "lib_args.h"
#include "lib_functions.h"
#include "lib_text.h"
#include "lm_lib/lm_lib.h"
#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_object.h"
#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace lmlib::dlg {
namespace {

// DialogBox_ refuses to open once this many contexts are on the stack, so a callback that keeps
// opening dialogs fails at the seventeenth level with an error result.
constexpr int kMaxDepth = 16;
// Counted in bytes. The help string is cut to this length before its "@" is looked for, so an "@"
// beyond the limit counts as missing.
constexpr size_t kHelpMax = 299;

void default_help(const char* keyword, const char* file) {
  std::string s = std::string("Help: ") + keyword + " (" + file + ")\n";
  vn_OutString(s.c_str());
}
ScriptDialogHelpHandler g_help = default_help;

class ScriptDialog;

// All state of one DialogBox_ call. DialogBox_ owns it, stack() holds a bare pointer to it while
// the dialog runs, and ScriptDialog keeps a reference, so it has to outlive the window. The result
// is left here and not in the window, because the window may already be gone when run() collects
// it.
struct Context {
  Layout lay;
  ScriptContext* sctx = nullptr;
  int nargs = 0;
  std::vector<Text> initial;
  bool help = false;
  std::string keyword, file;
  // Set when the script passed a fifth argument. invoke() then offers the object as the last
  // argument of every callback.
  bool has_object = false;
  Datum object{};
  // Handle from ql_gc_add_ptr that DialogBox_ gives back after the run; zero means that nothing
  // was registered.
  int root = 0;
  // Null until run() has built the dialog and again after it ends, so users of stack() have to
  // test it.
  QPointer<ScriptDialog> window;
  // One entry per value index, with index 1 at position 0. An entry without a value becomes a null
  // string in the script's result.
  std::vector<Text> result;
  Datum* result_datum = nullptr;  // a text column an OK callback gave
};

// The open dialogs, outermost first; back() is the topmost one. Entries are borrowed: DialogBox_
// pushes its context before run() and pops it before the context is freed.
std::vector<Context*>& stack() {
  static std::vector<Context*> s;
  return s;
}

// Dialog units of the dialog font: x is a quarter of the average character
// width, y an eighth of the character height.
struct Units {
  double bx = 6, by = 13;
  // With bx = 6, 60 units give 60 * 6 / 4 = 90 pixels; with by = 13, 8 units down give 13 pixels.
  int x(int du) const { return int(std::lround(du * bx / 4.0)); }
  int y(int du) const { return int(std::lround(du * by / 8.0)); }
};

QFont dialog_font() {
  QFont f;
  f.setFamilies({"Liberation Sans", "DejaVu Sans", "FreeSans"});
  f.setPointSize(8);
  return f;
}

Units units_of(const QFont& f) {
  QFontMetrics fm(f);
  Units u;
  // The average runs over the 52 letters and is rounded to whole pixels before any unit is
  // converted, so the rounding carries over into every horizontal position and width.
  u.bx = std::round(fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0);
  u.by = fm.height();
  return u;
}

// Static texts keep the system's mnemonic rule: "&&" is an ampersand, a
// single "&" marks the next letter and is not shown.
QString static_text(const std::string& s) {
  QString in = text_to_screen(s.c_str()), out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] != '&') {
      out += in[i];
      continue;
    }
    // For "&&" one ampersand is kept and the second skipped. A single "&", also one at the very
    // end, adds nothing: "A&&B &C" becomes "A&B C".
    if (i + 1 < in.size() && in[i + 1] == '&') out += '&', ++i;
  }
  return out;
}

QString screen_lines(const std::string& control_text) {
  return text_to_screen(control_text.c_str()).replace("\r\n", "\n");
}

// A check box that goes from indeterminate to unchecked, never the reverse.
class CheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  // A click turns unchecked into checked, and both checked and indeterminate into unchecked. The
  // indeterminate state is therefore reached only through a value text, not by the user.
  void nextCheckState() override { setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked); }
};

// The rows of a virtual report list, asked of the third callback a cell at a
// time outside painting and kept until the next refill.
class VirtualModel : public QAbstractTableModel {
 public:
  // The cell function takes zero-based row and column and may run a script. data() must therefore
  // not call it directly; it notes the cell for fetch(), while text() is for callers that can wait
  // for the answer.
  VirtualModel(QObject* parent, std::function<QString(int, int)> cell) : QAbstractTableModel(parent), cell_(cell) {}
  int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& p) const override { return p.isValid() ? 0 : int(headers_.size()); }
  QVariant headerData(int s, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && s >= 0 && s < headers_.size()) return headers_[s];
    return {};
  }
  // Called by the view while it paints. A cached cell is answered at once; a missing one is put in
  // pending_ and shown empty for now. One zero timer serves all misses collected before it fires,
  // which is what scheduled_ ensures.
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole) return {};
    auto k = std::make_pair(i.row(), i.column());
    if (auto it = cache_.find(k); it != cache_.end()) return it->second;
    pending_.insert(k);
    if (!scheduled_) {
      scheduled_ = true;
      auto* self = const_cast<VirtualModel*>(this);
      QTimer::singleShot(0, self, [self] { self->fetch(); });
    }
    return QString();
  }
  // The waiting path, used when selected rows are read back: a cell not yet cached is asked for
  // immediately, so reading a report can itself run the script's third callback.
  QString text(int row, int col) {
    auto k = std::make_pair(row, col);
    if (auto it = cache_.find(k); it != cache_.end()) return it->second;
    return cache_[k] = cell_(row, col);
  }
  // Drops all cached and requested cells, since they belong to the old contents. scheduled_ stays
  // as it is: a timer already started still fires and then serves whatever the new contents have
  // requested.
  void reset(int rows, const QStringList& headers) {
    beginResetModel();
    rows_ = rows;
    headers_ = headers;
    cache_.clear();
    pending_.clear();
    endResetModel();
  }
  int rows() const { return rows_; }
  const QStringList& headers() const { return headers_; }
  // Called after a fetch that brought in at least one new cell; make_report uses it to fit the
  // column widths.
  std::function<void()> fetched;

 private:
  void fetch() {
    // The flag is cleared and the pending set moved out before any cell is asked for. The
    // callbacks may cause more painting, and its misses then go into a fresh set with a timer of
    // its own instead of altering the set being walked.
    scheduled_ = false;
    auto todo = std::move(pending_);
    pending_.clear();
    bool any = false;
    for (const auto& k : todo) {
      // The table may have shrunk, or text() may have cached the cell, since it was requested.
      // Each key is therefore tested again just before its callback would run.
      if (cache_.count(k) || k.first >= rows_ || k.second >= headers_.size()) continue;
      cache_[k] = cell_(k.first, k.second);
      any = true;
    }
    if (!any) return;
    // Reports the whole table as changed, not single cells; the repaint then finds the new texts
    // in the cache.
    emit dataChanged(index(0, 0), index(rows_ - 1, int(headers_.size()) - 1), {Qt::DisplayRole});
    if (fetched) fetched();
  }
  std::function<QString(int, int)> cell_;
  int rows_ = 0;
  QStringList headers_;
  // Mutable, like the two members below, because data() is const in Qt's interface yet has to
  // record what it is missing.
  mutable std::map<std::pair<int, int>, QString> cache_;
  mutable std::set<std::pair<int, int>> pending_;
  mutable bool scheduled_ = false;
};

// Widget state of one report list. view is set for both sorts of report; table is set only for an
// ordinary one and vmodel only for a virtual one, so test model.virt before using either.
struct ReportExtra {
  ReportModel model;
  QTableWidget* table = nullptr;
  QTableView* view = nullptr;
  VirtualModel* vmodel = nullptr;
  // One flag per column, flipped at each header click, which gives column_click its alternating
  // direction. It grows on demand.
  std::vector<bool> header_flags;
  // Set by a refill and cleared by the first fetch after it, so column widths are fitted once per
  // refill and not after each batch of cells.
  bool fit_after_fetch = false;
};

struct TreeExtra {
  // The parsed value text waits here until apply_tree_commands() carries it out, because filling a
  // tree runs script callbacks.
  TreeValue pending;
  bool root_asked = false;
  // Looked up by the zero-based image number in the fourth column of an "Expand" result.
  std::vector<QIcon> icons;
};

// Per-item data of a tree: the number the script gave the item, sent back in every path, and
// whether its children have already been asked for.
enum { kRoleData = Qt::UserRole, kRoleAsked = Qt::UserRole + 1 };

// The elements of a real result (a matrix, or a scalar a script returned).
std::vector<double> reals_of(const Datum& d) {
  if (d.type == DT_REAL_SCALAR) return {d.u.num};
  if (d.type != DT_REAL_MATRIX) return {};
  // Matrix elements start at index 1, so three elements occupy re[1] to re[3]. A result of any
  // other type gives an empty vector, which callers treat as "no answer".
  return std::vector<double>(d.u.m.re + 1, d.u.m.re + 1 + d.u.m.count);
}

// The window of one DialogBox_ call. The constructor makes a widget for each record, run() fills
// them through apply_values(), and Qt signals lead to the callback methods. These send the current
// values as a text column through invoke() and put a returned text column back into the controls.
// ok() and reject() leave the outcome in the Context and close the window. w_, reports_ and trees_
// are all indexed by record number, so the order of the records must not change while the dialog
// lives.
class ScriptDialog : public QDialog, public DialogHost {
 public:
  ScriptDialog(Context& c, QWidget* owner) : QDialog(owner), c_(c) {
    setFont(dialog_font());
    u_ = units_of(font());
    // Record 0 describes the dialog itself: its text is the title and its size is in dialog units.
    // Controls start at record 1, with the OK button.
    const ControlRecord& d = c.lay.records[0];
    setWindowTitle(text_to_screen(d.text.c_str()));
    setFixedSize(u_.x(d.cx), u_.y(d.cy));
    mark_script_dialog(this);
    // Sized before create() runs, because create() stores each widget by its record index. Entries
    // stay null for record 0 and for kinds that get no widget.
    w_.resize(c.lay.records.size(), nullptr);
    for (size_t i = 1; i < c.lay.records.size(); ++i) create(int(i));
  }

  QWidget* widget(int rec) const { return w_[size_t(rec)]; }
  Context& context() { return c_; }

  // ---- host services

  Datum* invoke(const std::string& name, std::vector<Datum>& offered, const std::string& source) override {
    // Runs a script function and takes over the offered matrices on every path, also on failure.
    // It returns null after logging the error, or a result whose value is in res[1] and which the
    // caller must release with free_results().
    const int n_offered = int(offered.size()) + (c_.has_object ? 1 : 0);
    int max_in = 0, max_out = 0;
    int n = n_offered;
    // If the function's argument limit differs from what is offered, the last argument is left
    // out. With one column and the object there are 2 on offer, so a function taking 1 gets only
    // the column. Without the object that same function gets the column as it is.
    if (ql_get_max_args(c_.sctx, name.c_str(), &max_in, &max_out) && max_in != n_offered) n = n_offered - 1;
    // With nothing on offer, as in load_images() without an object, the step above can give -1.
    n = std::max(n, 0);
    // One cell more than needed, since arguments are counted from 1 and cell 0 carries none.
    Datum* args = static_cast<Datum*>(x_malloc_0((size_t(n) + 1) * sizeof(Datum)));
    if (!args) {
      for (Datum& d : offered) vn_FreeMatrix(&d);
      char msg[256] = "";
      ql_get_exception_string(QL_E_NOMEM, msg);
      event_log_add(EVENT_ERROR, source.c_str(), msg);
      return nullptr;
    }
    for (int k = 1; k <= n; ++k) {
      if (k <= int(offered.size())) {
        args[k] = offered[size_t(k - 1)];
        // The matrix now belongs to args. Blanking the source keeps the loop below, which releases
        // offered values that were not passed on, from freeing it a second time.
        offered[size_t(k - 1)] = Datum{};
      } else {
        args[k] = c_.object;
      }
    }
    for (Datum& d : offered) vn_FreeMatrix(&d);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The dialog takes no input while the script runs, so a click cannot start a second callback
    // inside the first. Both this and the wait cursor are undone before the result is looked at,
    // whether the call worked or not.
    setEnabled(false);
    CallInfo ci{0, n, 1, c_.sctx};
    Datum* res = nullptr;
    int ok = c_.sctx ? vn_ExecuteFunction_2(c_.sctx, name.c_str(), args, &res, &ci)
                     : vn_ExecuteFunction(name.c_str(), args, &res, &ci);
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    CallInfo free_ci{0, n, 0, nullptr};
    ql_FreeArgs(args, nullptr, &free_ci);
    if (ok && res) return res;
    char msg[256] = "";
    ql_get_exception_string(uint32_t(ci.error), msg);
    event_log_add(EVENT_ERROR, source.c_str(), msg);
    free_results(res);
    return nullptr;
  }

  // The order matters: the control's own callback may change values, and the update callback must
  // then see the new ones. Applying values moves the focus to the first control, so it is put back
  // on the changed control in between.
  void control_changed(int rec) override {
    control_callback(rec);
    if (QWidget* w = widget(rec)) w->setFocus(Qt::OtherFocusReason);
    update_callback();
  }

  void focus_next(QWidget* w, bool forward) override {
    QWidget* next = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    // Passes over widgets that are hidden, disabled, refuse focus, belong to another window or lie
    // inside w itself. The chain is a ring, so reaching w again means there is no other candidate
    // and the focus stays where it is.
    while (next && next != w && (!next->isVisible() || !next->isEnabled() || next->focusPolicy() == Qt::NoFocus ||
                                 next->window() != this || w->isAncestorOf(next)))
      next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    if (next && next != w) next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  }

  // ---- values

  void apply_values(const std::vector<Text>& texts, bool initial) {
    // Gives each control the text at its one-based value index. With three texts, a control with
    // index 4 is left alone, while a null text within the list is applied as an empty one.
    for (size_t i = size_t(c_.lay.first_control()); i < c_.lay.records.size(); ++i) {
      ControlRecord& r = c_.lay.records[i];
      // Grid and headers are set up even if the report gets no value, and before its rows, because
      // the number of columns decides how many cells are made.
      if (initial && r.kind == kReport) prepare_report(int(i));
      if (r.value_index >= 1 && size_t(r.value_index) <= texts.size())
        apply_value(int(i), texts[size_t(r.value_index - 1)].value_or(std::string()));
    }
    // On the first fill the trees wait for showEvent(), so their callbacks read a dialog in which
    // the other controls already have their values.
    if (!initial) apply_tree_commands();
    focus_first();
  }

  std::vector<Text> read_values(Mode mode) {
    // Starts with no value in every place. Places that no control fills, and controls without a
    // value such as groups, stay that way.
    std::vector<Text> out(size_t(c_.lay.value_count));
    for (size_t i = size_t(c_.lay.first_control()); i < c_.lay.records.size(); ++i) {
      const ControlRecord& r = c_.lay.records[i];
      if (r.value_index >= 1 && r.value_index <= c_.lay.value_count)
        out[size_t(r.value_index - 1)] = read_value(int(i), mode);
    }
    return out;
  }

  // ---- commands

  void ok() {
    // Record 1 is the OK button. Without a callback the dialog closes at once. With one, a text
    // matrix closes it and becomes the result, and a number closes it only if its first element is
    // not zero. A failed call, an empty matrix or another type leaves the dialog open.
    ControlRecord& okr = c_.lay.records[1];
    if (!okr.callback.empty()) {
      std::vector<Datum> args{column(read_values(Mode::State))};
      Datum* res = invoke(okr.callback, args, okr.callback);
      if (!res) return;
      const Datum& v = res[1];
      if (v.type == DT_STRING_MATRIX) {
        // Copied because free_results() on the next line releases the original. run() later takes
        // the value out of the copy.
        c_.result_datum = ql_CopyDatum(&v);
        free_results(res);
        finish(true);
        return;
      }
      std::vector<double> n = reals_of(v);
      bool close = !n.empty() && to_int(n[0]) != 0;
      free_results(res);
      if (!close) return;
    }
    // Read again after the callback, now in the final mode; the column sent to the callback was
    // read in the state mode.
    c_.result = read_values(Mode::Final);
    finish(true);
  }

  // Besides the Cancel button, Qt calls this for Escape and for the window's close button, so all
  // of them give the same result: "DLG_CANCEL" first and empty texts after it.
  void reject() override {
    c_.result.assign(size_t(c_.lay.value_count), std::string());
    if (!c_.result.empty()) c_.result[0] = "DLG_CANCEL";
    finish(false);
  }

  void help() {
    if (!c_.help) return;
    g_help(c_.keyword.c_str(), c_.file.c_str());
  }

  // Applies the tree views' commands in record order and fills unfilled
  // trees through their callbacks.
  void apply_tree_commands() {
    for (size_t i = size_t(c_.lay.first_control()); i < c_.lay.records.size(); ++i) {
      ControlRecord& r = c_.lay.records[i];
      if (r.kind != kTree) continue;
      // A callback made while a tree is being filled can apply values and so come back here.
      // Leaving at once prevents a second fill inside the first; later trees are handled when the
      // outer loop goes on.
      if (r.flags == kTreeFilling) return;
      auto* tree = static_cast<QTreeWidget*>(w_[i]);
      TreeExtra& x = trees_[int(i)];
      // Taken out before any callback runs, so a command that arrives meanwhile is kept for the
      // next pass instead of being overwritten.
      TreeValue v = std::move(x.pending);
      x.pending = TreeValue{};
      if (v.reset) {
        tree->clear();
        x.root_asked = false;
        // Back to unfilled, so the block below loads the images and asks for the top level again.
        r.flags = kTreeUnfilled;
      }
      if (r.flags == kTreeUnfilled && !r.callback.empty()) {
        r.flags = kTreeFilling;
        load_images(int(i));
        // A path opens the tree level by level down to its last label; without one only the top
        // level is asked for, and deeper items follow when the user expands them.
        if (v.select)
          walk(int(i), v.labels);
        else
          ensure_children(int(i), nullptr);
        // From here on user events in this tree reach the script; tree_event() drops them in the
        // other states.
        r.flags = kTreeFilled;
      } else if (v.select && r.flags == kTreeFilled) {
        walk(int(i), v.labels);
      }
    }
  }

 protected:
  void showEvent(QShowEvent* e) override {
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. They must not refill trees or run the update callback.
    if (e->spontaneous()) return;
    apply_tree_commands();
    update_callback();
  }
  void hideEvent(QHideEvent* e) override {
    QDialog::hideEvent(e);
    if (e->spontaneous()) return;
    update_callback();
  }

 private:
  // ---- building

  void place(QWidget* w, const ControlRecord& r) {
    Rect g = control_rect(r);
    w->setGeometry(u_.x(g.x), u_.y(g.y), u_.x(g.cx), u_.y(g.cy));
  }

  void create(int i) {
    ControlRecord& r = c_.lay.records[size_t(i)];
    QWidget* w = nullptr;
    switch (r.kind) {
      case kPushButton: {
        auto* b = new QPushButton(text_to_screen(r.text.c_str()), this);
        if (r.id == kIdOk) {
          b->setDefault(true);
          connect(b, &QPushButton::clicked, this, [this] { ok(); });
        } else if (r.id == kIdCancel) {
          connect(b, &QPushButton::clicked, this, [this] { reject(); });
        } else if (r.id == kIdHelp) {
          connect(b, &QPushButton::clicked, this, [this] { help(); });
        } else {
          // Buttons in a QDialog are auto-default in Qt: with the focus on this one, Enter would
          // press it instead of OK.
          b->setAutoDefault(false);
          connect(b, &QPushButton::clicked, this, [this, i] {
            control_callback(i);
            update_callback();
          });
        }
        w = b;
        break;
      }
      case kCheckBox: {
        auto* b = new CheckBox(text_to_screen(r.text.c_str()), this);
        b->setTristate(true);
        connect(b, &QCheckBox::clicked, this, [this, i] { control_changed(i); });
        w = b;
        break;
      }
      case kStatic: {
        auto* l = new QLabel(static_text(r.text), this);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = l;
        break;
      }
      case kEdit:
      case kPassword:
        // An edit field 13 units high or more gets several lines. A password field gets one line
        // whatever its height, which the cast to QLineEdit below relies on.
        w = make_edit(r, r.kind == kEdit && r.cy >= 13, false);
        if (r.kind == kPassword) static_cast<QLineEdit*>(w)->setEchoMode(QLineEdit::Password);
        break;
      case kValueText:
        if (r.flags & kFlagReadOnly) {
          w = make_edit(r, r.cy >= 13, true);
        } else {
          auto* l = new QLabel(text_to_screen(r.text.c_str()), this);
          l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
          l->setWordWrap(r.cy > 10);
          w = l;
        }
        break;
      case kDropList:
        if (r.flags & kFlagFilter) {
          w = new FilterCombo(this, [this, i] { control_changed(i); });
        } else {
          auto* cb = new QComboBox(this);
          // activated is emitted for the user's choices only, so filling the box from a value
          // needs no guard here, unlike the list box below.
          connect(cb, qOverload<int>(&QComboBox::activated), this, [this, i] { control_changed(i); });
          w = cb;
        }
        static_cast<QComboBox*>(w)->setMaxVisibleItems(std::max(1, r.lines - 1));
        break;
      case kEditCombo: {
        auto* cb = new QComboBox(this);
        cb->setEditable(true);
        // Text typed into the box must not become an entry, since get_list() reads the items back
        // as the control's list.
        cb->setInsertPolicy(QComboBox::NoInsert);
        cb->setCompleter(nullptr);
        cb->setMaxVisibleItems(std::max(1, r.lines - 1));
        connect(cb, qOverload<int>(&QComboBox::activated), this, [this, i] { control_changed(i); });
        w = cb;
        break;
      }
      case kListBox:
      case kMultiList: {
        auto* l = new QListWidget(this);
        l->setSelectionMode(r.kind == kMultiList ? QAbstractItemView::ExtendedSelection
                                                 : QAbstractItemView::SingleSelection);
        connect(l, &QListWidget::itemSelectionChanged, this, [this, i] {
          // This signal is also sent when set_list() selects rows. Without the test, applying a
          // value would run the callback, which could apply values again.
          if (!applying_) control_changed(i);
        });
        connect(l, &QListWidget::itemDoubleClicked, this, [this, i] { double_click(i); });
        w = l;
        break;
      }
      case kReport:
        w = make_report(i);
        break;
      case kGroup:
        w = new QGroupBox("-", this);
        break;
      case kPropList:
        w = new PropertyList(this, i, this);
        break;
      case kTree:
        w = make_tree(i);
        break;
      default:
        return;
    }
    w_[size_t(i)] = w;
    place(w, r);
    // A combo box keeps its natural height; the height in the record is not used for the closed
    // box.
    if (r.kind == kDropList || r.kind == kEditCombo) w->resize(w->width(), w->sizeHint().height());
    // The group's controls are its siblings, not its children, so the frame has to lie below them
    // or it would cover them and take their clicks.
    if (r.kind == kGroup) w->lower();
    w->setProperty("kvControlId", r.id);
  }

  QWidget* make_edit(const ControlRecord& r, bool multi, bool read_only) {
    if (multi) {
      auto* e = new QPlainTextEdit(this);
      e->setLineWrapMode(QPlainTextEdit::NoWrap);
      // Tab moves on to the next control instead of being typed into the text.
      e->setTabChangesFocus(true);
      e->setPlainText(screen_lines(edit_to_control(r.text)));
      e->setReadOnly(read_only);
      return e;
    }
    auto* e = new QLineEdit(text_to_screen(r.text.c_str()), this);
    e->setReadOnly(read_only);
    return e;
  }

  QWidget* make_report(int i) {
    ControlRecord& r = c_.lay.records[size_t(i)];
    ReportExtra& x = reports_[i];
    x.model.checks = r.flags & kFlagChecks;
    x.model.multi = r.flags & kFlagMulti;
    x.model.virt = r.flags & kFlagVirtual;
    QTableView* view;
    if (x.model.virt) {
      view = new QTableView(this);
      x.vmodel = new VirtualModel(view, [this, i](int row, int col) { return virtual_cell(i, row, col); });
      // Right after a refill the visible cells are still empty, so fitting the columns waits until
      // their texts have arrived.
      x.vmodel->fetched = [this, i] {
        ReportExtra& rx = reports_[i];
        if (!rx.fit_after_fetch) return;
        rx.fit_after_fetch = false;
        rx.view->resizeColumnsToContents();
      };
      view->setModel(x.vmodel);
      // Precision 0 makes Qt measure only the visible rows. Measuring more would ask the script
      // for cells nobody is looking at, in a list of up to 100000000 rows.
      view->horizontalHeader()->setResizeContentsPrecision(0);
    } else {
      x.table = new QTableWidget(this);
      view = x.table;
    }
    x.view = view;
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(x.model.multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->horizontalHeader()->setSectionsClickable(true);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(view, &QAbstractItemView::clicked, this, [this, i] {
      control_callback(i);
      update_callback();
    });
    connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, i](int col) { column_click(i, col); });
    return view;
  }

  QWidget* make_tree(int i) {
    auto* t = new QTreeWidget(this);
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setIconSize(QSize(16, 16));
    // Needed for customContextMenuRequested, which carries the right click to the script.
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(t, &QTreeWidget::itemExpanded, this, [this, i](QTreeWidgetItem* it) {
      if (!it->data(0, kRoleAsked).toBool()) ensure_children(i, it);
    });
    connect(t, &QTreeWidget::currentItemChanged, this, [this, i](QTreeWidgetItem* it) {
      // The current item becomes null when the tree is emptied; there is no path to report then.
      if (it) tree_event(i, "SelChanged", path_of(it));
    });
    connect(t, &QTreeWidget::itemDoubleClicked, this, [this, i](QTreeWidgetItem* it) { tree_event(i, "DblClicked", path_of(it)); });
    connect(t, &QTreeWidget::customContextMenuRequested, this, [this, i, t](const QPoint& p) {
      if (QTreeWidgetItem* it = t->itemAt(p)) tree_event(i, "RClicked", path_of(it));
    });
    return t;
  }

  void focus_first() {
    for (size_t i = size_t(c_.lay.first_control()); i < c_.lay.records.size(); ++i)
      if (c_.lay.records[i].id == kFirstId && w_[i]) return w_[i]->setFocus(Qt::OtherFocusReason);
  }

  // ---- one control's value

  static int top_row(QAbstractItemView* v) { return v->indexAt(QPoint(1, 1)).row(); }
  static void restore_top(QAbstractItemView* v, int row) {
    // top_row() gives -1 for an empty list, and the list may have become shorter since the row was
    // noted; in both cases the position is left as it is.
    if (row < 0 || row >= v->model()->rowCount()) return;
    v->scrollTo(v->model()->index(row, 0), QAbstractItemView::PositionAtTop);
  }

  void apply_value(int i, const std::string& text) {
    ControlRecord& r = c_.lay.records[size_t(i)];
    QWidget* w = w_[size_t(i)];
    if (!w) return;
    switch (r.kind) {
      case kDropList:
      case kListBox:
      case kMultiList:
      case kEditCombo:
      case kReport:
      case kPropList:
        // For these kinds a text can mean "leave as it is". The test comes before applying_ is
        // set, so the early return cannot leave that flag on.
        if (leaves_unchanged(text)) return;
        break;
      default:
        break;
    }
    applying_ = true;
    switch (r.kind) {
      case kCheckBox: {
        int s = check_state_of(text);
        static_cast<QCheckBox*>(w)->setCheckState(s == 1 ? Qt::Checked : s == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
        break;
      }
      case kEdit:
      case kPassword:
      case kValueText: {
        const std::string ctl = edit_to_control(text);
        // The widget is one of three sorts, depending on height and read-only flag, so just one of
        // these casts succeeds.
        if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(screen_lines(ctl));
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(screen_lines(ctl));
        if (auto* l = qobject_cast<QLabel*>(w)) l->setText(screen_lines(ctl));
        break;
      }
      case kGroup:
        if (!text.empty()) static_cast<QGroupBox*>(w)->setTitle(static_text(text));
        break;
      case kListBox:
      case kMultiList:
      case kDropList:
      case kEditCombo: {
        ListModel m;
        m.alt = r.flags & kFlagAltSeps;
        apply_list(r.kind, text, m);
        // The list text may switch to the alternative separators. The record remembers that, so
        // later reads and updates of this control use the same ones.
        if (m.alt) r.flags |= kFlagAltSeps;
        set_list(i, m);
        break;
      }
      case kReport:
        apply_report_text(i, text);
        break;
      case kPropList:
        static_cast<PropertyList*>(w)->load(text);
        break;
      case kTree:
        // Only noted here; apply_tree_commands() carries it out later.
        trees_[i].pending = parse_tree_value(text);
        break;
      default:
        break;
    }
    applying_ = false;
  }

  void set_list(int i, const ListModel& m) {
    ControlRecord& r = c_.lay.records[size_t(i)];
    QWidget* w = w_[size_t(i)];
    // Tested first because a FilterCombo is a QComboBox too and would otherwise be filled by the
    // branch below.
    if (auto* f = dynamic_cast<FilterCombo*>(w)) {
      f->set_items(m.items, m.selected.empty() ? -1 : m.selected[0]);
      return;
    }
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
      cb->clear();
      for (const std::string& s : m.items) cb->addItem(text_to_screen(s.c_str()));
      cb->setCurrentIndex(m.selected.empty() ? -1 : m.selected[0]);
      // After setCurrentIndex(), which replaces the edit text with that of the chosen entry.
      if (r.kind == kEditCombo) cb->setEditText(text_to_screen(m.text.c_str()));
      return;
    }
    auto* l = static_cast<QListWidget*>(w);
    l->clear();
    for (const std::string& s : m.items) l->addItem(text_to_screen(s.c_str()));
    for (int k : m.selected) l->item(k)->setSelected(true);
    // Sets the current row without changing the selection; the default would clear the other
    // selected rows of a multiple selection.
    if (!m.selected.empty()) l->setCurrentRow(m.selected[0], QItemSelectionModel::NoUpdate);
    // get_list() noted the top row at the last read. Callbacks are given the values before their
    // answer is applied, so the list keeps its scroll position when a callback refills it.
    restore_top(l, r.top_index);
  }

  ListModel get_list(int i) {
    ControlRecord& r = c_.lay.records[size_t(i)];
    QWidget* w = w_[size_t(i)];
    ListModel m;
    m.alt = r.flags & kFlagAltSeps;
    if (auto* f = dynamic_cast<FilterCombo*>(w)) {
      m.items = f->items();
      if (int k = f->selected(); k >= 0) m.selected.push_back(k);
      return m;
    }
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
      for (int k = 0; k < cb->count(); ++k) m.items.push_back(text_from_screen(cb->itemText(k)));
      int k = cb->currentIndex();
      if (r.kind == kEditCombo) {
        m.text = text_from_screen(cb->currentText());
        // After choosing "Red" and typing "Redd" the box still has an index, but the text no
        // longer fits it; the control then reports its text without a selection.
        if (k >= 0 && cb->itemText(k) != cb->currentText()) k = -1;
      }
      if (k >= 0) m.selected.push_back(k);
      return m;
    }
    auto* l = static_cast<QListWidget*>(w);
    for (int k = 0; k < l->count(); ++k) {
      m.items.push_back(text_from_screen(l->item(k)->text()));
      if (l->item(k)->isSelected()) m.selected.push_back(k);
    }
    r.top_index = top_row(l);
    return m;
  }

  Text read_value(int i, Mode mode) {
    ControlRecord& r = c_.lay.records[size_t(i)];
    QWidget* w = w_[size_t(i)];
    if (!w) return std::nullopt;
    switch (r.kind) {
      case kCheckBox: {
        Qt::CheckState s = static_cast<QCheckBox*>(w)->checkState();
        return check_text(s == Qt::Checked ? 1 : s == Qt::PartiallyChecked ? 2 : 0);
      }
      case kEdit:
      case kPassword:
      case kValueText: {
        QString t;
        if (auto* e = qobject_cast<QPlainTextEdit*>(w)) t = e->toPlainText();
        if (auto* e = qobject_cast<QLineEdit*>(w)) t = e->text();
        if (auto* l = qobject_cast<QLabel*>(w)) t = l->text();
        return edit_from_control(text_from_screen(t));
      }
      case kGroup:
        return std::nullopt;
      case kListBox:
      case kMultiList:
      case kDropList:
      case kEditCombo:
        return read_list(r.kind, mode, get_list(i));
      case kReport:
        return read_report(mode, report_now(i));
      case kPropList:
        return static_cast<PropertyList*>(w)->read(mode);
      case kTree: {
        auto* t = static_cast<QTreeWidget*>(w);
        QTreeWidgetItem* it = t->currentItem();
        // An item can be current without being selected; the tree has a value only if it is both.
        if (!it || !it->isSelected()) return std::nullopt;
        return tree_path_text(path_of(it));
      }
      default:
        return std::nullopt;
    }
  }

  // ---- report lists

  void prepare_report(int i) {
    ControlRecord& r = c_.lay.records[size_t(i)];
    ReportExtra& x = reports_[i];
    x.view->setShowGrid(true);
    // A virtual report gets its headers from the script in virtual_setup(), not from the record
    // text.
    if (x.model.virt) return;
    QStringList heads;
    for (const std::string& h : split(r.text, '\t', false)) {
      // Blanks around each header are cut off: "Name \t Size" gives "Name" and "Size", and a
      // header of blanks only becomes empty.
      size_t a = h.find_first_not_of(" \t"), b = h.find_last_not_of(" \t");
      std::string t = a == std::string::npos ? std::string() : h.substr(a, b - a + 1);
      if (t.size() > 511) t.resize(511);
      heads << text_to_screen(t.c_str());
    }
    x.table->setColumnCount(int(heads.size()));
    x.table->setHorizontalHeaderLabels(heads);
    for (int k = 0; k < heads.size(); ++k) x.table->setColumnWidth(k, u_.x(60));
  }

  void apply_report_text(int i, const std::string& text) {
    ControlRecord& r = c_.lay.records[size_t(i)];
    ReportExtra& x = reports_[i];
    if (x.model.virt) return virtual_setup(i, text);
    x.model.alt = r.flags & kFlagAltSeps;
    // The text is applied to the model kept from before, not to a new one. report_now() has to
    // bring checks and selection up to date there whenever values are read.
    apply_report(text, x.model);
    if (x.model.alt) r.flags |= kFlagAltSeps;
    QTableWidget* t = x.table;
    t->clearContents();
    t->setRowCount(int(x.model.rows.size()));
    const int cols = t->columnCount();
    for (size_t row = 0; row < x.model.rows.size(); ++row) {
      for (int col = 0; col < cols; ++col) {
        const auto& f = x.model.rows[row];
        // A row with fewer fields than columns is filled up with empty items, so each cell has an
        // item with the flags set below.
        auto* item = new QTableWidgetItem(size_t(col) < f.size() ? text_to_screen(f[size_t(col)].c_str()) : QString());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (col == 0 && x.model.checks) {
          item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
          item->setCheckState(x.model.checked[row] ? Qt::Checked : Qt::Unchecked);
        }
        t->setItem(int(row), col, item);
      }
    }
    t->clearSelection();
    for (int row : x.model.selected)
      t->selectionModel()->select(t->model()->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    restore_top(t, r.top_index);
    // A row named by the text takes precedence over the old scroll position restored just above.
    if (x.model.scroll_to >= 0 && cols > 0) t->scrollTo(t->model()->index(x.model.scroll_to, 0));
    t->resizeColumnsToContents();
  }

  // The report list as it stands: checks and selection from the widget.
  ReportModel report_now(int i) {
    ControlRecord& r = c_.lay.records[size_t(i)];
    ReportExtra& x = reports_[i];
    r.top_index = top_row(x.view);
    QModelIndexList sel = x.view->selectionModel()->selectedRows();
    std::vector<int> rows;
    for (const QModelIndex& k : sel) rows.push_back(k.row());
    // Qt may return the rows in the order of selection; the model wants them ascending.
    std::sort(rows.begin(), rows.end());
    if (x.model.virt) {
      ReportModel m;
      m.virt = true;
      m.alt = r.flags & kFlagAltSeps;
      m.virtual_count = x.vmodel->rows();
      // Only the selected rows of a virtual report are read. With rows 5 and 9 selected, the
      // result holds two rows with selection {0, 1}, and virtual_count holds the full number.
      for (int row : rows) {
        std::vector<std::string> f;
        for (int col = 0; col < x.vmodel->headers().size(); ++col)
          f.push_back(text_from_screen(x.vmodel->text(row, col)));
        m.rows.push_back(f);
        m.checked.push_back(false);
        m.selected.push_back(int(m.rows.size()) - 1);
      }
      return m;
    }
    // The user's ticks live in the widget, so they are copied into the model before it is handed
    // out.
    for (size_t row = 0; row < x.model.rows.size() && x.model.checks; ++row)
      if (QTableWidgetItem* it = x.table->item(int(row), 0)) x.model.checked[row] = it->checkState() == Qt::Checked;
    x.model.selected = rows;
    return x.model;
  }

  void virtual_setup(int i, const std::string& text) {
    ControlRecord& r = c_.lay.records[size_t(i)];
    ReportExtra& x = reports_[i];
    QStringList heads = x.vmodel->headers();
    // The third callback answers three requests: 3 for the headers, 2 for the number of rows, 1
    // for one cell. If a header or row request gets no usable answer, the former headers or count
    // stay.
    if (Datum* res = virtual_call(i, 0, 0, 3)) {
      if (res[1].type == DT_STRING_MATRIX && res[1].u.m.count >= 1) {
        heads.clear();
        for (int k = 1; k <= res[1].u.m.count; ++k) heads << text_to_screen(res[1].u.m.str[k]);
      }
      free_results(res);
    }
    int rows = x.vmodel->rows();
    if (Datum* res = virtual_call(i, 0, 0, 2)) {
      std::vector<double> n = reals_of(res[1]);
      // Only a count of 1 or more is taken over, and it is capped; an answer of 0 keeps the
      // earlier count.
      if (!n.empty() && n[0] >= 1) rows = std::min(to_int(n[0]), 100000000);
      free_results(res);
    }
    x.vmodel->reset(rows, heads);
    for (int k = 0; k < heads.size(); ++k) x.view->setColumnWidth(k, u_.x(60));
    int row = virtual_report_row(text);
    if (rows > 0) {
      restore_top(x.view, r.top_index);
      // A row past the end is limited to the last one: row 20 of 10 goes to index 9.
      x.view->scrollTo(x.vmodel->index(std::min(row, rows - 1), 0));
    }
    x.fit_after_fetch = true;
  }

  Datum* virtual_call(int i, int row, int col, int request) {
    const ControlRecord& r = c_.lay.records[size_t(i)];
    std::vector<Datum> args(3);
    for (int k = 0; k < 3; ++k) ql_Number(&args[size_t(k)], k == 0 ? row : k == 1 ? col : request);
    return invoke(r.callback3, args, r.callback3);
  }

  QString virtual_cell(int i, int row, int col) {
    QString s;
    // The model counts rows and columns from 0, the script from 1.
    if (Datum* res = virtual_call(i, row + 1, col + 1, 1)) {
      if (res[1].type == DT_STRING_MATRIX && res[1].u.m.count >= 1) s = text_to_screen(res[1].u.m.str[1]);
      free_results(res);
    }
    return s;
  }

  void column_click(int i, int col) {
    const ControlRecord& r = c_.lay.records[size_t(i)];
    ReportExtra& x = reports_[i];
    if (size_t(col) >= x.header_flags.size()) x.header_flags.resize(size_t(col) + 1, false);
    // The first click on a column sends 0, the second 1, and so on. Each column alternates on its
    // own, and the flag flips even if there is no callback.
    const int direction = x.header_flags[size_t(col)] ? 1 : 0;
    x.header_flags[size_t(col)] = !x.header_flags[size_t(col)];
    if (r.callback2.empty()) return;
    std::vector<Datum> args(4);
    args[0] = column(read_values(Mode::State));
    ql_Number(&args[1], r.value_index);
    // With check boxes, the check column counts as column 1, so a click on the first text column
    // sends 2 instead of 1.
    ql_Number(&args[2], col + 1 + (x.model.checks ? 1 : 0));
    ql_Number(&args[3], direction);
    apply_result(invoke(r.callback2, args, r.callback2));
  }

  // ---- trees

  static TreePath path_of(QTreeWidgetItem* it) {
    TreePath p;
    // Climbs from the item to the top and inserts at the front, so both lists run from the top
    // level down and stay of equal length.
    for (; it; it = it->parent()) {
      p.labels.insert(p.labels.begin(), text_from_screen(it->text(0)));
      p.data.insert(p.data.begin(), it->data(0, kRoleData).toLongLong());
    }
    return p;
  }

  void load_images(int i) {
    const ControlRecord& r = c_.lay.records[size_t(i)];
    TreeExtra& x = trees_[i];
    std::vector<Datum> none;
    // The function name is the tree's callback name with the request added: "Files" gives
    // "FilesGetImageList". "Expand", "SelChanged" and the other events are formed in the same way.
    Datum* res = invoke(r.callback + "GetImageList", none, r.callback);
    if (!res) return;
    if (res[1].type == DT_STRING_MATRIX) {
      x.icons.clear();
      for (int k = 1; k <= res[1].u.m.count; ++k) {
        // The script's Windows-1252 name as the system names the file; the
        // event log shows it the same way (UTF-8).
        const std::string file = script_text_to_utf8(res[1].u.m.str[k]);
        QPixmap pm;
        if (file.empty() || !pm.load(QString::fromStdString(file))) {
          event_log_add(EVENT_ERROR, file.c_str(), "Load Image failed");
          continue;
        }
        x.icons.push_back(QIcon(pm.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
      }
    }
    free_results(res);
  }

  // Asks "Expand" for the children of an item (null: the top level) once.
  void ensure_children(int i, QTreeWidgetItem* item) {
    const ControlRecord& r = c_.lay.records[size_t(i)];
    TreeExtra& x = trees_[i];
    auto* tree = static_cast<QTreeWidget*>(w_[size_t(i)]);
    if (item ? item->data(0, kRoleAsked).toBool() : x.root_asked) return;
    // Marked before the script is called, so an expand signal during the call cannot ask for the
    // same children twice.
    if (item)
      item->setData(0, kRoleAsked, true);
    else
      x.root_asked = true;
    // The invisible root is given to the script as a path with one empty label and the number 0.
    TreePath p = item ? path_of(item) : TreePath{{""}, {0}};
    std::vector<Datum> args(2);
    args[0] = text_row(p.labels);
    args[1].type = DT_REAL_MATRIX;
    vn_AllocRealMatrix(&args[1].u.m, 1, int32_t(p.data.size()));
    for (size_t k = 0; k < p.data.size(); ++k) args[1].u.m.re[k + 1] = double(p.data[k]);
    Datum* res = invoke(r.callback + "Expand", args, r.callback);
    bool added = false;
    // Each row of the answer is one child: label, number, whether it can be expanded, image
    // number. An answer of another shape adds nothing.
    if (res && res[1].type == DT_STRING_MATRIX && res[1].u.m.cols == 4) {
      const MatrixDesc& m = res[1].u.m;
      auto at = [&](int row, int col) -> std::string {
        // Elements are stored column by column from index 1: with 5 rows, row 2 of column 3 is at
        // 2 + 2 * 5 = 12.
        const char* s = m.str[row + (col - 1) * m.rows];
        return s ? s : "";
      };
      QSignalBlocker block(tree);
      for (int row = 1; row <= m.rows; ++row) {
        auto* child = new QTreeWidgetItem(QStringList{text_to_screen(at(row, 1).c_str())});
        child->setData(0, kRoleData, QVariant::fromValue<qlonglong>(std::atoll(at(row, 2).c_str())));
        child->setChildIndicatorPolicy(std::atoi(at(row, 3).c_str()) ? QTreeWidgetItem::ShowIndicator
                                                                         : QTreeWidgetItem::DontShowIndicator);
        int img = std::atoi(at(row, 4).c_str());
        if (img >= 0 && size_t(img) < x.icons.size()) child->setIcon(0, x.icons[size_t(img)]);
        if (item)
          item->addChild(child);
        else
          tree->addTopLevelItem(child);
        added = true;
      }
    }
    free_results(res);
    // Nothing came back, so the expand sign is taken away and the item no longer looks as if it
    // had children.
    if (item && !added) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
  }

  void walk(int i, const std::vector<std::string>& labels) {
    auto* tree = static_cast<QTreeWidget*>(w_[size_t(i)]);
    ensure_children(i, nullptr);
    QTreeWidgetItem* cur = nullptr;
    {
      // Without this, every step down the path would send its own "SelChanged". It also silences
      // itemExpanded, which is why the children are asked for directly below.
      QSignalBlocker block(tree);
      for (const std::string& label : labels) {
        const QString want = text_to_screen(label.c_str());
        QTreeWidgetItem* found = nullptr;
        const int n = cur ? cur->childCount() : tree->topLevelItemCount();
        for (int k = 0; k < n && !found; ++k) {
          QTreeWidgetItem* ch = cur ? cur->child(k) : tree->topLevelItem(k);
          if (ch->text(0) == want) found = ch;
        }
        // The walk ends at the deepest label found: for the path A, B, X without an X, B is
        // selected.
        if (!found) break;
        cur = found;
        tree->setCurrentItem(cur);
        ensure_children(i, cur);
        cur->setExpanded(true);
        tree->scrollToItem(cur);
      }
    }
    // One event for the item reached, after the signals are on again. The last argument lets it
    // through although the tree may still be marked as filling.
    if (cur) tree_event(i, "SelChanged", path_of(cur), true);
  }

  // Tree callbacks run once the tree is filled (the walk of a path runs its
  // own selection callback while filling).
  void tree_event(int i, const char* what, const TreePath& p, bool filling = false) {
    const ControlRecord& r = c_.lay.records[size_t(i)];
    if (r.callback.empty() || (!filling && r.flags != kTreeFilled)) return;
    std::vector<Datum> args(3);
    args[0] = column(read_values(Mode::State));
    args[1] = text_row(p.labels);
    args[2].type = DT_REAL_MATRIX;
    vn_AllocRealMatrix(&args[2].u.m, 1, int32_t(p.data.size()));
    for (size_t k = 0; k < p.data.size(); ++k) args[2].u.m.re[k + 1] = double(p.data[k]);
    Datum* res = invoke(r.callback + what, args, r.callback);
    // Values that change the tree wait until the tree has finished its own
    // notification.
    if (res && res[1].type == DT_STRING_MATRIX) {
      auto texts = texts_of(res[1]);
      // The texts are copied into the timer's function, because the result is released right
      // below. With the dialog as context, Qt drops the call if the dialog is deleted first.
      QTimer::singleShot(0, this, [this, texts] { apply_values(texts, false); });
    }
    free_results(res);
  }

  // ---- callbacks

  static std::vector<Text> texts_of(const Datum& d) {
    std::vector<Text> t;
    for (int k = 1; k <= d.u.m.count; ++k)
      t.push_back(d.u.m.str[k] ? Text(d.u.m.str[k]) : std::nullopt);
    return t;
  }

  static Datum column(const std::vector<Text>& texts) {
    Datum d{};
    d.type = DT_STRING_MATRIX;
    if (!vn_AllocStringMatrix(&d.u.m, int32_t(texts.size()), 1)) return d;
    for (size_t k = 0; k < texts.size(); ++k)
      d.u.m.str[k + 1] = texts[k] ? x_str_dup(texts[k]->c_str()) : nullptr;
    return d;
  }

  // A text-column result is applied in update mode; others are ignored.
  void apply_result(Datum* res) {
    // Takes over the result of invoke() and releases it. Every control named in the column is set
    // again, not only the one whose callback ran.
    if (res && res[1].type == DT_STRING_MATRIX) apply_values(texts_of(res[1]), false);
    free_results(res);
  }

  void control_callback(int i) {
    const ControlRecord& r = c_.lay.records[size_t(i)];
    if (r.callback.empty()) return;
    std::vector<Datum> args{column(read_values(Mode::State))};
    apply_result(invoke(r.callback, args, r.callback));
  }

  void update_callback() {
    if (c_.lay.update_callback.empty()) return;
    std::vector<Datum> args{column(read_values(Mode::State))};
    Datum* res = invoke(c_.lay.update_callback, args, c_.lay.update_callback);
    if (res) {
      std::vector<double> on = reals_of(res[1]);
      size_t k = 0;
      // The answer has one number per control, static texts not counted. For edit, static text,
      // check box, the answer [1 0] enables the edit and disables the check box. Controls beyond
      // the end of the answer keep their state.
      for (size_t i = size_t(c_.lay.first_control()); i < c_.lay.records.size() && k < on.size(); ++i) {
        if (c_.lay.records[i].kind == kStatic) continue;
        if (w_[i]) w_[i]->setEnabled(on[k] != 0);
        ++k;
      }
    }
    free_results(res);
  }

  void double_click(int i) {
    const ControlRecord& r = c_.lay.records[size_t(i)];
    // A double click in a list stands for OK only if the list has no callback of its own.
    if ((r.kind == kListBox || r.kind == kMultiList) && !r.callback.empty()) return;
    ok();
  }

  void finish(bool accepted) {
    for (QWidget* w : w_)
      if (auto* p = dynamic_cast<PropertyList*>(w)) p->hide_editor();
    for (auto& [k, t] : trees_) t.icons.clear();
    if (accepted)
      QDialog::accept();
    else
      QDialog::done(QDialog::Rejected);
  }

  Context& c_;
  Units u_;
  std::vector<QWidget*> w_;
  std::map<int, ReportExtra> reports_;
  std::map<int, TreeExtra> trees_;
  // True while apply_value() changes a widget, so that selection signals caused by the program are
  // not taken for the user's.
  bool applying_ = false;
};

// F1 inside a dialog with help posts the Help command to the topmost dialog.
class HelpKey : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    // Installed on the whole application, so it sees every event; false passes the event on
    // unchanged.
    if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F1) return false;
    if (stack().empty()) return false;
    Context* top = stack().back();
    auto* w = qobject_cast<QWidget*>(o);
    // Only a key press inside the topmost dialog counts. Qt also sends key events to objects that
    // are not widgets, and those fail the cast.
    if (!top->help || !top->window || !w || w->window() != top->window) return false;
    QPointer<ScriptDialog> d = top->window;
    // Help runs after the key event is finished, and not at all if the dialog has gone by then.
    QTimer::singleShot(0, d, [d] {
      if (d) d->help();
    });
    return true;
  }
};

void install_help_key() {
  // One filter serves the whole process and is installed by the first dialog that has help.
  static HelpKey* filter = nullptr;
  if (filter) return;
  filter = new HelpKey;
  qApp->installEventFilter(filter);
}

Datum* text_column_result(const std::vector<Text>& texts) {
  Datum* r = new_strings(int32_t(texts.size()), 1);
  if (!r) return nullptr;
  for (size_t k = 0; k < texts.size(); ++k) r[1].u.m.str[k + 1] = texts[k] ? x_str_dup(texts[k]->c_str()) : nullptr;
  return r;
}

// Runs the dialog of the topmost context; the function's result.
Datum* run(Context& c, CallInfo* ci) {
  // The caller has already pushed this context, so a size above 1 means another dialog lies below,
  // and size - 2 is its place.
  const bool nested = stack().size() > 1;
  QWidget* owner = nested ? static_cast<QWidget*>(stack()[stack().size() - 2]->window.data()) : query_owner(0);
  std::vector<QPointer<QWidget>> disabled;
  for (int sel : {1, 2})
    if (QWidget* w = query_owner(sel); w && w->isEnabled()) {
      // Only windows that were still enabled are noted and enabled again later. For a nested
      // dialog they are usually disabled already, and then they stay so until the outer dialog
      // ends.
      w->setEnabled(false);
      disabled.emplace_back(w);
    }
  QPointer<QWidget> owner_ptr = owner;
  QPointer<QWidget> owner_owner = owner && !nested ? owner->window()->parentWidget() : nullptr;
  if (c.help) install_help_key();
  // On the heap: a callback may destroy the dialog's window (DestroyWindow)
  // while it runs; the guard then finds it gone.
  QPointer<ScriptDialog> d = new ScriptDialog(c, owner);
  // A dialog opened from a callback belongs to the disabled dialog below:
  // it must itself take input.
  d->setEnabled(true);
  c.window = d;
  c.result.assign(size_t(c.lay.value_count), std::string());
  // The answer until ok() or reject() sets another, so a window destroyed from outside counts as
  // cancelled. Index 0 exists because DialogBox_ turns away layouts without a value.
  c.result[0] = "DLG_CANCEL";
  if (c.nargs >= 2) {
    d->apply_values(c.initial, true);
    if (c.lay.records[1].flags & kFlagSingle) d->widget(2)->hide();
  }
  exec_modal(d.data());
  c.window = nullptr;
  // The dialog refers to the context, so it goes before DialogBox_ frees that. If a callback has
  // already destroyed it, the pointer is null and delete does nothing.
  delete d.data();
  for (auto& w : disabled)
    if (w && !w->isEnabled()) w->setEnabled(true);
  if (owner_ptr && !owner_ptr->isEnabled()) owner_ptr->setEnabled(true);
  if (owner_owner && !owner_owner->isEnabled()) owner_owner->setEnabled(true);
  if (c.result_datum) {
    Datum* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
    if (!r) {
      vn_FreeMatrix(c.result_datum + 1);
      x_free(c.result_datum);
      return fail(ci, QL_E_NOMEM);
    }
    // Moves the matrix into a result of the usual two cells. Only the old container is freed
    // afterwards, since its contents now belong to the new one; in the failure branch above both
    // are released.
    r[1] = c.result_datum[1];
    x_free(c.result_datum);
    return r;
  }
  return or_no_memory(text_column_result(c.result), ci);
}

}  // namespace

// A null handler brings back the default, so g_help is never null and help() can call it untested.
void set_help_handler(ScriptDialogHelpHandler h) { g_help = h ? h : default_help; }

int open_dialogs() { return int(stack().size()); }

QDialog* dialog_at(int level) {
  // Level 0 is the outermost dialog. A valid level can still give null while its window is not yet
  // built or already gone.
  if (level < 0 || size_t(level) >= stack().size()) return nullptr;
  return stack()[size_t(level)]->window;
}

}  // namespace lmlib::dlg

namespace lmlib {

int dialog_has_help() {
  auto& s = dlg::stack();
  return s.empty() ? 0 : (s.back()->help ? 1 : 0);
}

int enable_dialogs() {
  auto& s = dlg::stack();
  // Enables every open dialog, also those that invoke() has disabled because their callback is
  // running. The result is 1 if any dialog is open.
  for (dlg::Context* c : s)
    if (c->window) c->window->setEnabled(true);
  return s.empty() ? 0 : 1;
}

}  // namespace lmlib

using namespace lmlib;
using namespace lmlib::dlg;

ScriptDialogHelpHandler SetScriptDialogHelpHandler(ScriptDialogHelpHandler handler) {
  ScriptDialogHelpHandler old = g_help;
  set_help_handler(handler);
  // The built-in handler is reported as null. Passing the returned value back in later therefore
  // restores the earlier state in either case.
  return old == default_help ? nullptr : old;
}

Datum* DialogBox_(Datum* a, CallInfo* ci) {
  if (stack().size() >= size_t(kMaxDepth)) return fail(ci, QL_E_ERROR);
  const int n = ci->nargs;
  if (n < 1) return fail(ci, QL_E_NARGS);
  for (int k = 1; k <= std::min(n, 4); ++k)
    if (a[k].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  // Caption and help string must each be a single text; the description lines and the values may
  // be matrices of any size.
  for (int k = 3; k <= std::min(n, 4); ++k)
    if (a[k].u.m.count != 1) return fail(ci, QL_E_ARGFORMAT);
  if (n >= 5 && (a[5].type != DT_GC_OBJECT || !a[5].u.gc || !obj_is_map(a[5].u.gc))) return fail(ci, QL_E_ARGTYPE);

  auto c = std::make_unique<Context>();
  c->sctx = ci->ctx;
  c->nargs = n;
  if (n >= 4 && a[4].u.m.str[1] && a[4].u.m.str[1][0]) {
    std::string h(a[4].u.m.str[1]);
    if (h.size() > kHelpMax) h.resize(kHelpMax);
    size_t at = h.find('@');
    if (at == std::string::npos) {
      event_log_add(EVENT_MESSAGE, "DialogBox", "Missing @ in help string");
    } else {
      c->help = true;
      c->keyword = h.substr(0, at);
      c->file = h.substr(at + 1);
    }
  }
  std::vector<std::string> lines;
  for (int k = 1; k <= a[1].u.m.count; ++k) lines.emplace_back(a[1].u.m.str[k] ? a[1].u.m.str[k] : "");
  std::vector<const char*> values;
  if (n >= 2)
    for (int k = 1; k <= a[2].u.m.count; ++k) {
      // These pointers are borrowed from the argument for build_layout(). c->initial holds its own
      // copies for filling the controls, with null strings kept apart from empty ones.
      values.push_back(a[2].u.m.str[k]);
      c->initial.push_back(a[2].u.m.str[k] ? Text(a[2].u.m.str[k]) : std::nullopt);
    }
  std::string caption = n <= 2 ? "Quillet" : (a[3].u.m.str[1] ? a[3].u.m.str[1] : "");
  ButtonTexts texts{tr("&OK"), tr("Cancel"), tr("Help")};
  c->lay = build_layout(lines, values, caption, c->help, texts);
  // A layout without values, or no way to show a dialog, gives -1 as an ordinary number and not an
  // error. This comes before the object is registered and the context pushed, so nothing has to be
  // undone.
  if (c->lay.value_count < 1 || !can_ask()) return or_no_memory(new_number(-1), ci);
  if (n >= 5) {
    c->has_object = true;
    c->object.type = DT_GC_OBJECT;
    c->object.u.gc = a[5].u.gc;
    // Keeps the script's object registered with the collector while callbacks may still be given
    // it; released after the run.
    c->root = ql_gc_add_ptr(a[5].u.gc);
  }
  // Pushed before run(), which finds the dialog below by the size of the stack. The pop must come
  // before this function returns, because the context is freed then.
  stack().push_back(c.get());
  Datum* r = run(*c, ci);
  stack().pop_back();
  if (c->root) ql_gc_remove_ptr(c->root);
  return r;
}
