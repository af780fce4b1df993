// The netCDF dialog: controls, opening and read-only rules, caption, lists,
// import options, window arrangement, attribute editing, filter and the
// script functions it calls.
#include "ncdf_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStringListModel>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <optional>

#include "lm_lib/lm_lib.h"
#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "nc/lm_nc.h"
#include "ncdf/ncdf_attr_text.h"
#include "ncdf_grid.h"
#include "util/util_profile.h"
#include "xlib/x_text.h"

namespace ncdf {

// ---- module state

namespace {
// The dialog registered through SetCurrentDialog. The destructor and OnClose reset it only while
// it still points at the closing dialog, so a dialog registered later is kept.
CNCBrowserDlg* g_current = nullptr;
ScriptContext* g_ctx = nullptr;
// Replaces lm_nc::ncopen inside OpenNetCdf when set; null means the library's own open.
OpenFunction g_open = nullptr;
DialogHelpHandler g_help = nullptr;
}  // namespace

DialogHelpHandler SetDialogHelpHandler(DialogHelpHandler handler) {
  DialogHelpHandler old = g_help;
  g_help = handler;
  return old;
}

CNCBrowserDlg* CurrentDialog() { return g_current; }
void SetCurrentDialog(CNCBrowserDlg* dialog) { g_current = dialog; }
ScriptContext* CallingContext() { return g_ctx; }
// The root context: an evaluation child that made the call is gone when
// the dialog calls its hooks later.
void SetCallingContext(ScriptContext* ctx) { g_ctx = ql_root_context(ctx); }
OpenFunction SetOpenFunctionForTesting(OpenFunction open) {
  OpenFunction old = g_open;
  g_open = open;
  return old;
}
int OpenNetCdf(const char* path, int mode) { return g_open ? g_open(path, mode) : lm_nc::ncopen(path, mode); }

namespace {

// Pairs of English key and German text, ended by a null pair. The literal "Schlie\xdf" "en" is
// split because a hex escape takes every hex digit that follows, so the "e" would become part of
// it.
const char* const kGerman[][2] = {
    {"Type:", "Typ:"},
    {"Sort x-coordinates ascending", "x-Koordinaten aufsteigend sortieren"},
    {"2D: Sort x-coordinates", "2D: x-Koordinaten sortieren"},
    {"Isolines", "Isolinien"},
    {"Axes", "Achsen"},
    {"Scale:", "Skala:"},
    {"Load", "Laden"},
    {"Close", "Schlie\xdf" "en"},
    {"Help", "Hilfe"},
    {"Options...", "Optionen..."},
    {"Filter...", "Filter..."},
    {"Variables:", "Variablen:"},
    {"Attributes:", "Attribute:"},
    {"Set", "Setzen"},
    {"File=>Import Data", "Datei=>Daten importieren"},
    {nullptr, nullptr},
};

// The German table is registered by the first call, so code that asks x_get_text directly has to
// run this once before, as OnHelp does.
QString tr_text(const char* english) {
  static bool registered = false;
  if (!registered) {
    x_get_text_register("lm_ncdf", kGerman);
    registered = true;
  }
  return lmlib::text_to_screen(x_get_text("lm_ncdf", english));
}

std::string local(const QString& s) { return lmlib::text_from_screen(s); }

// ---- the two templates

enum Kind { kStatic, kCombo, kSortedCombo, kCheck, kButton, kList, kEdit, kGridKind, kGroup, kRadio };
// Position and size are in dialog units and become pixels through Units in BuildControls.
struct Place {
  int x, y, w, h;
  char state;  // 'v' shown, 'h' hidden at initialisation, 'n' not in the template
};
// One control with its place in both templates: p523 serves the import dialog, p242 the worksheet.
// A control that is 'n' in a template is not created there and control() returns null for it,
// while 'h' creates it hidden, so code for both modes may still read it.
struct ControlRow {
  int id;  // 0: a label without id
  Kind kind;
  const char* text;
  const char* text242;  // null: the same text
  Place p523, p242;
};

// BuildControls creates the controls in this order, which Qt also takes as the tab order. The Y
// and Z boxes are 'h' and not 'n' in the worksheet template because FillAxisCombos and GetOptions
// use them in both modes without a null test.
const ControlRow kControls[] = {
    {0, kStatic, "Type:", nullptr, {4, 8, 19, 8, 'v'}, {0, 0, 0, 0, 'n'}},
    {kIdType, kSortedCombo, "", nullptr, {24, 6, 125, 12, 'v'}, {0, 0, 0, 0, 'n'}},
    {kIdXLabel, kStatic, "X:", nullptr, {5, 27, 16, 8, 'v'}, {5, 27, 16, 8, 'h'}},
    {kIdX, kCombo, "", nullptr, {24, 25, 125, 12, 'v'}, {40, 1, 101, 12, 'v'}},
    {kIdYLabel, kStatic, "Y:", nullptr, {5, 43, 16, 8, 'v'}, {5, 43, 16, 8, 'h'}},
    {kIdY, kCombo, "", nullptr, {24, 41, 125, 12, 'v'}, {24, 41, 125, 12, 'h'}},
    {kIdZLabel, kStatic, "Z:", nullptr, {5, 59, 16, 8, 'v'}, {5, 59, 16, 8, 'h'}},
    {kIdZ, kCombo, "", nullptr, {24, 57, 125, 12, 'v'}, {24, 57, 125, 12, 'h'}},
    {kIdZ2Label, kStatic, "Z2:", nullptr, {5, 76, 16, 8, 'v'}, {0, 0, 0, 0, 'n'}},
    {kIdZ2, kCombo, "", nullptr, {24, 74, 125, 12, 'v'}, {0, 0, 0, 0, 'n'}},
    {kIdSortX, kCheck, "Sort x-coordinates ascending", "2D: Sort x-coordinates", {15, 92, 110, 10, 'v'},
     {423, 72, 82, 10, 'v'}},
    {kIdFilterCheck, kCheck, "", nullptr, {141, 93, 9, 8, 'v'}, {423, 55, 9, 8, 'v'}},
    {0, kStatic, "Scale:", nullptr, {16, 106, 26, 8, 'v'}, {16, 106, 26, 8, 'h'}},
    {kIdIsolines, kCheck, "Isolines", nullptr, {44, 106, 39, 10, 'v'}, {44, 106, 39, 10, 'h'}},
    {kIdAxes, kCheck, "Axes", nullptr, {90, 106, 39, 10, 'v'}, {90, 106, 39, 10, 'h'}},
    {kIdLoad, kButton, "Load", nullptr, {154, 6, 39, 14, 'v'}, {154, 6, 39, 14, 'h'}},
    {kIdClose, kButton, "Close", nullptr, {154, 26, 39, 12, 'v'}, {443, 7, 59, 12, 'v'}},
    {kIdHelp, kButton, "Help", nullptr, {154, 41, 39, 12, 'v'}, {444, 22, 59, 12, 'v'}},
    {kIdOptions, kButton, "Options...", nullptr, {154, 74, 39, 13, 'v'}, {443, 37, 60, 12, 'v'}},
    {kIdFilterButton, kButton, "Filter...", nullptr, {154, 91, 39, 12, 'v'}, {444, 52, 59, 12, 'v'}},
    {kIdExpand, kButton, ">>", nullptr, {154, 105, 39, 12, 'v'}, {154, 105, 39, 12, 'h'}},
    {0, kStatic, "Variables:", nullptr, {205, 5, 40, 8, 'v'}, {5, 4, 40, 8, 'v'}},
    {kIdVariables, kList, "", nullptr, {205, 15, 141, 99, 'v'}, {5, 14, 192, 69, 'v'}},
    {kIdDims, kStatic, "", nullptr, {243, 4, 102, 9, 'v'}, {149, 2, 48, 9, 'v'}},
    {0, kStatic, "Attributes:", nullptr, {352, 5, 50, 8, 'v'}, {209, 3, 50, 8, 'v'}},
    {kIdAttributes, kList, "", nullptr, {354, 15, 157, 81, 'v'}, {208, 14, 199, 54, 'v'}},
    {kIdValue, kEdit, "", nullptr, {354, 100, 129, 12, 'v'}, {208, 71, 170, 12, 'v'}},
    {kIdSet, kButton, "Set", nullptr, {486, 100, 25, 12, 'v'}, {383, 71, 25, 12, 'v'}},
    {kIdGrid, kGridKind, "", nullptr, {5, 124, 503, 178, 'v'}, {5, 87, 501, 208, 'v'}},
    {kIdCorner, kGroup, "", nullptr, {192, 124, 8, 9, 'v'}, {499, 293, 8, 9, 'v'}},
    {kIdRadio1D, kRadio, "1D", nullptr, {0, 0, 0, 0, 'n'}, {150, 20, 20, 10, 'h'}},
    {kIdRadio2D, kRadio, "2D", nullptr, {0, 0, 0, 0, 'n'}, {172, 20, 20, 10, 'h'}},
    {kIdRadio3D, kRadio, "3D", nullptr, {0, 0, 0, 0, 'n'}, {194, 20, 20, 10, 'h'}},
};

// Dialog units of the dialog font: x a quarter of the average character
// width, y an eighth of the character height.
struct Units {
  double bx = 6, by = 13;
  // With the defaults bx 6 and by 13 a box of 125 x 12 units becomes 188 x 20 pixels (187.5 and
  // 19.5, halves rounded away from zero).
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
  // The average over the 52 letters, rounded to whole pixels: a width of 312 gives 6.
  u.bx = std::round(fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0);
  u.by = fm.height();
  return u;
}

}  // namespace

// ---- script calls

ScriptValue call_script(const char* name, const char* format, ...) {
  if (!ql_symbols_context(CallingContext())) return ScriptValue();
  va_list ap;
  va_start(ap, format);
  Datum* args = ql_build_params_va(nullptr, nullptr, format, ap);
  va_end(ap);
  // The format has one letter per argument, so its length is the argument count: "isi" stands for
  // three.
  int n = int(std::strlen(format));
  if (!args && n > 0) return ScriptValue();  // out of memory: the call is skipped
  // An empty format may leave no argument record. One with zero arguments is made then, because
  // call_script_with passes it to the interpreter and frees it.
  if (!args) {
    CallInfo tmp{};
    if (!ql_CreateArgs(&args, 0, 0, 1, &tmp)) return ScriptValue();
  }
  return call_script_with(name, args, n);
}

// Takes over args: they are freed on each path, also when there is no context and the call does
// not happen. What the caller needs is copied into the returned value, since the interpreter's
// results are freed here as well.
ScriptValue call_script_with(const char* name, Datum* args, int n) {
  ScriptValue out;
  ScriptContext* ctx = ql_symbols_context(CallingContext());
  if (!ctx) {
    CallInfo free_ci{0, n, 0, nullptr};
    ql_FreeArgs(args, nullptr, &free_ci);
    return out;
  }
  CallInfo ci{0, n, 1, ctx};
  Datum* results = nullptr;
  int ok = vn_ExecuteFunction_2(ctx, name, args, &results, &ci);
  if (ok && results) {
    // Results count from 1. A scalar or the first element of a real matrix becomes the number, a
    // string matrix becomes the strings with "" for null elements. Another type leaves ok set and
    // both kind flags false, so callers test the flag they need too.
    const Datum& r = results[1];
    out.ok = true;
    if (r.type == DT_REAL_SCALAR) {
      out.is_real = true;
      out.number = r.u.num;
    } else if (r.type == DT_REAL_MATRIX && r.u.m.count >= 1) {
      out.is_real = true;
      out.number = r.u.m.re[1];
    } else if (r.type == DT_STRING_MATRIX) {
      out.is_strings = true;
      for (int k = 1; k <= r.u.m.count; ++k) out.strings.emplace_back(r.u.m.str[k] ? r.u.m.str[k] : "");
    }
  }
  // The result count is 1 only when the call succeeded and gave results; otherwise just the
  // arguments are released.
  CallInfo free_ci{0, n, ok && results ? 1 : 0, nullptr};
  ql_FreeArgs(args, ok ? results : nullptr, &free_ci);
  return out;
}

namespace {

// NaN, infinities and values from 2^31 in magnitude become 0, which the callers of the script
// hooks read as "no". The cast is therefore done only for values an int can hold.
int truncated(double x) { return std::isfinite(x) && std::fabs(x) < 2147483648.0 ? int(x) : 0; }

// Qt keeps override cursors on a stack. The destructor takes this one off on every way out of the
// scope, including early returns.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Dimensions 10 and 3 give "(10,3)", or "   (10,3)" when spaced. A variable without dimensions
// gets no parentheses at all.
QString dims_text(int ncid, int ndims, const int* dims, bool spaced) {
  if (ndims <= 0) return QString();
  QString s = spaced ? "   (" : "(";
  for (int k = 0; k < ndims; ++k) {
    long len = 0;
    lm_nc::ncdiminq(ncid, dims[k], nullptr, &len);
    s += QString::number(len) + (k + 1 < ndims ? "," : ")");
  }
  return s;
}

const char* kTypeSuffix[] = {"", ", byte", ", char", ", short", ", long", ", float", ", double"};

}  // namespace

// ---- construction

CNCBrowserDlg::CNCBrowserDlg(const QString& path, const ImportOptions& options)
    : mode_(kImport), path_(path), options_(options) {}

CNCBrowserDlg::CNCBrowserDlg(const QString& path) : mode_(kWorksheet), path_(path) {}

CNCBrowserDlg::~CNCBrowserDlg() {
  // OnClose sets ncid_ to -1 after closing the file, so it is not closed twice; this covers a
  // dialog deleted without passing through OnClose.
  if (ncid_ >= 0) lm_nc::ncclose(ncid_);
  ncid_ = -1;
  if (g_current == this) g_current = nullptr;
}

// Looks only at direct children, by the number BuildControls stored as object name. Null means
// that the template of this mode has no such control.
QWidget* CNCBrowserDlg::control(int id) const {
  for (QObject* o : children())
    if (auto* w = qobject_cast<QWidget*>(o); w && ControlId(w) == id) return w;
  return nullptr;
}

// The cast is unchecked: the type named must be the one BuildControls creates for that id. A null
// from control() stays null.
#define CTRL(type, id) static_cast<type*>(control(id))

void CNCBrowserDlg::BuildControls() {
  QFont font = dialog_font();
  setFont(font);
  Units u = units_of(font);
  bool ws = mode_ == kWorksheet;
  setWindowFlags(ws ? (Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                       Qt::WindowCloseButtonHint)
                    : (Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint));
  resize(u.x(ws ? 510 : 514), u.y(ws ? 301 : 307));
  for (const ControlRow& row : kControls) {
    const Place& p = ws ? row.p242 : row.p523;
    if (p.state == 'n') continue;
    QString text = row.text && *row.text ? tr_text(ws && row.text242 ? row.text242 : row.text) : QString();
    QWidget* w = nullptr;
    switch (row.kind) {
      case kStatic: w = new QLabel(text, this); break;
      case kCombo:
      case kSortedCombo: {
        auto* c = new QComboBox(this);
        c->setEditable(true);
        // NoInsert keeps Enter from adding the typed text as a new item. The built-in completer of
        // editable boxes is removed below because CTypeAheadHook does the completing, and two
        // completers would change the same text.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setCompleter(nullptr);
        c->setMaxVisibleItems(15);
        // Thousands of names: one string list, and no width taken from the items.
        c->setModel(new QStringListModel(c));
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        w = c;
        break;
      }
      case kCheck: w = new QCheckBox(text, this); break;
      case kButton: w = new QPushButton(text, this); break;
      case kList: {
        auto* l = new QListWidget(this);
        // All lines have the same height, so Qt need not measure every one of possibly thousands
        // of items.
        l->setUniformItemSizes(true);
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        w = l;
        break;
      }
      case kEdit: w = new QLineEdit(this); break;
      case kGridKind: grid_ = new CNCBrowserGrid(this, this); w = grid_; break;
      case kGroup: w = new QGroupBox(this); break;
      case kRadio: w = new QRadioButton(text, this); break;
    }
    // This name is what ControlId reads, so control() and the layout rules find the widget by it.
    if (row.id) w->setObjectName(QString::number(row.id));
    w->setGeometry(u.x(p.x), u.y(p.y), u.x(p.w), u.y(p.h));
    if (p.state == 'h') w->hide();
  }
  // Enter in the dialog therefore triggers Load; OnLoad treats the case where the grid has the
  // focus.
  if (auto* b = CTRL(QPushButton, kIdLoad)) b->setDefault(true);
  grip_ = new QSizeGrip(this);
  grip_->hide();

  // Handlers.
  auto click = [this](int id, auto fn) {
    // Connected to clicked, which Qt sends for user actions and click() but not for setChecked().
    // Code that sets a check box must therefore do the follow-up work itself. An id missing in
    // this template is skipped.
    if (auto* b = qobject_cast<QAbstractButton*>(control(id))) connect(b, &QAbstractButton::clicked, this, fn);
  };
  click(kIdLoad, [this] { OnLoad(); });
  click(kIdClose, [this] { OnClose(); });
  click(kIdHelp, [this] { OnHelp(); });
  click(kIdExpand, [this] { ToggleExpanded(); });
  click(kIdSet, [this] { OnSetAttribute(); });
  click(kIdOptions, [this] {
    if (grid_) grid_->OnGridConfigDlg();
  });
  click(kIdFilterButton, [this] { RunFilter(3); });
  click(kIdFilterCheck, [this] {
    // Comes before the state is read, because it unchecks the box when the file cannot be
    // filtered.
    UpdateFilterControls();
    bool on = CTRL(QCheckBox, kIdFilterCheck)->isChecked();
    WriteFilterFlag(on);
    if (on)
      RunFilter(2);
    else if (grid_)
      grid_->Redraw();
  });
  click(kIdSortX, [this] { WriteXSortFlag(CTRL(QCheckBox, kIdSortX)->isChecked()); });
  // The guard ignores row changes while InitDialog still builds the lists; InitDialog calls
  // OnVariableSelected itself at the right point.
  connect(CTRL(QListWidget, kIdVariables), &QListWidget::currentRowChanged, this, [this] {
    if (initialised_) OnVariableSelected();
  });
  connect(CTRL(QListWidget, kIdAttributes), &QListWidget::currentRowChanged, this, [this] { ShowAttributeValue(); });
  // isVisibleTo asks whether the box would show together with the dialog, which is not yet on
  // screen here. In the worksheet this leaves out the hidden Y and Z boxes.
  for (int id : {kIdX, kIdY, kIdZ})
    if (auto* c = CTRL(QComboBox, id); c && c->isVisibleTo(this))
      connect(c, qOverload<int>(&QComboBox::activated), this, [this, id] { OnAxisComboChanged(id); });
  if (auto* t = CTRL(QComboBox, kIdType))
    connect(t, qOverload<int>(&QComboBox::activated), this, [this] { OnTypeChanged(); });
  // The lock file is looked at every 1.5 s while the dialog is open.
  lock_timer_.setInterval(1500);
  connect(&lock_timer_, &QTimer::timeout, this, [this] { UpdateReadWriteMode(); });
}

// Builds the controls first, since InitDialog and OpenFile look them up. The lock timer runs only
// after a successful start; on false the caller has a dialog without a usable variable list.
bool CNCBrowserDlg::Create() {
  BuildControls();
  bool ok = InitDialog();
  if (ok) lock_timer_.start();
  return ok;
}

// ---- opening

void CNCBrowserDlg::SetReadOnlyFlags(bool read_only, bool permanent) {
  read_only_ = read_only;
  permanent_read_only_ = permanent;
}

bool CNCBrowserDlg::OpenFile() {
  read_only_ = permanent_read_only_ = false;
  std::string path = local(path_);
  // With this policy set the file is opened for reading only, without trying to write. Setting the
  // permanent flag as well keeps UpdateReadWriteMode from lifting the state later.
  if (util_get_policy_int("Settings", "BrowserReadOnly", 0) == 1) {
    ncid_ = OpenNetCdf(path.c_str(), 0);
    read_only_ = permanent_read_only_ = ncid_ >= 0;
    return ncid_ >= 0;
  }
  ncid_ = OpenNetCdf(path.c_str(), 1);
  if (ncid_ >= 0) return true;
  if (QWidget* set = control(kIdSet)) set->setEnabled(false);
  ncid_ = OpenNetCdf(path.c_str(), 0);
  // Writing was refused, so the file counts as permanently read-only if it can be read at all.
  // When both attempts fail, both flags stay false and ncid_ is negative.
  read_only_ = permanent_read_only_ = ncid_ >= 0;
  return ncid_ >= 0;
}

// The order matters: the file is opened, then the display names are loaded, then the variable list
// fixes order_, from which the axis boxes are filled. Only after that can the active axis box
// select its variable. initialised_ is set at the very end, so signals and resizing do no work on
// half-built lists.
bool CNCBrowserDlg::InitDialog() {
  bool ws = mode_ == kWorksheet;
  hooks_[0].Install(control(kIdX));
  if (!ws) {
    hooks_[1].Install(control(kIdY));
    hooks_[2].Install(control(kIdZ));
    FillTypeCombo();
  }
  sort_channels_ = util_get_profile_int("GRID_OPTIONS", "SortChannels", 1);
  use_scale_offset_ = util_get_profile_int("GRID_OPTIONS", "UseScaleOffset", 0);
  use_c_format_ = util_get_profile_int("GRID_OPTIONS", "UseCFormat", 1);
  mark_formula_ = util_get_profile_int("GRID_OPTIONS", "MarkFormula", 0);
  enter_right_ = util_get_profile_int("GRID_OPTIONS", "EnterKeyDirectionRight", 0);
  grid_->SetRowDimension(-1);
  init_failed_ = false;
  CTRL(QListWidget, kIdAttributes)->horizontalScrollBar()->setRange(0, 820);
  if (auto* c = CTRL(QCheckBox, kIdAxes)) c->setChecked(options_[4] != 0);
  if (auto* c = CTRL(QCheckBox, kIdIsolines)) c->setChecked(options_[5] != 0);
  // Only the import dialog opens its file here. A worksheet dialog needs an open file beforehand,
  // because FillVariableList below fails while ncid_ is negative.
  if (!ws) {
    if (!OpenFile()) {
      init_failed_ = true;
      return false;
    }
    grid_->SetRowDimension(-1);
  }
  // Must come before the lists, whose texts pass through ToDisplayName.
  LoadDisplayNameMap(ncid_);
  CTRL(QCheckBox, kIdFilterCheck)->setChecked(ReadFilterFlag());
  CTRL(QCheckBox, kIdSortX)->setChecked(ReadXSortFlag());
  if (!FillVariableList()) {
    init_failed_ = true;
    return false;
  }
  OnVariableSelected();
  FillAxisCombos();
  UpdateVariableControls();
  OnAxisComboChanged(ActiveAxisCombo());
  ArrangeWindow();
  UpdateCaption();
  if (CTRL(QCheckBox, kIdFilterCheck)->isChecked()) RunFilter(1);
  grid_->MarkInitialised();
  initialised_ = true;
  return true;
}

// Switches the open dialog to another file. The old file is closed before the new one is tried, so
// after a failed open the dialog has no file. The remaining steps follow the order of InitDialog.
bool CNCBrowserDlg::SetNewFile(const QString& path) {
  path_ = path;
  read_only_ = permanent_read_only_ = false;
  grid_->ReleaseUpdateLock();
  if (ncid_ >= 0) lm_nc::ncclose(ncid_);
  ncid_ = -1;
  // The cached filter answer and item texts belong to the old file. With the text caches empty,
  // ComboItemText and ListLineText read from the file until FillVariableList fills them again.
  can_filter_ = -1;
  combo_text_.clear();
  line_text_.clear();
  if (!OpenFile()) {
    UpdateCaption();
    return false;
  }
  grid_->SetRowDimension(-1);
  grid_->SetColumnCount(0);
  LoadDisplayNameMap(ncid_);
  if (!FillVariableList()) return false;
  OnVariableSelected();
  FillAxisCombos();
  UpdateVariableControls();
  OnAxisComboChanged(ActiveAxisCombo());
  UpdateCaption();
  if (CTRL(QCheckBox, kIdFilterCheck)->isChecked()) RunFilter(1);
  // The recorded steps refer to the previous file and must not be applied to this one.
  grid_->EmptyUndoList();
  return true;
}

int CNCBrowserDlg::UpdateReadWriteMode() {
  if (permanent_read_only_) return 0;
  bool was = lock_file_;
  // For data.nc the file data.nc.lock beside it makes the dialog temporarily read-only for as long
  // as it exists.
  lock_file_ = QFileInfo::exists(path_ + ".lock");
  read_only_ = lock_file_;
  // The timer calls this every 1.5 seconds, so caption and buttons are refreshed only when the
  // state changed.
  if (was != lock_file_) UpdateCaption();
  return 1;
}

// ---- caption

void CNCBrowserDlg::UpdateCaption() {
  // The collapsed dialog has a narrow title bar, hence the shorter limit. ToggleExpanded calls
  // this after flipping collapsed_ so that the limit fits the new size.
  int max = mode_ == kWorksheet ? 100 : (collapsed_ ? 30 : 90);
  QString caption = lmlib::text_to_screen(CaptionOfPath(local(path_), max).c_str());
  auto enable = [this](int id, bool on) {
    if (QWidget* w = control(id)) w->setEnabled(on);
  };
  if (read_only_) {
    for (int id : {kIdSortX, kIdFilterButton, kIdFilterCheck, kIdSet}) enable(id, false);
    caption += permanent_read_only_ ? "  [Read Only]" : "  [Temp Read Only]";
  } else {
    // The filter controls are not simply enabled: they also depend on CanFilter and on the check
    // box.
    UpdateFilterControls();
    enable(kIdSortX, true);
    enable(kIdSet, true);
  }
  setWindowTitle(caption);
}

// ---- lists

int CNCBrowserDlg::VariableCount() const {
  int nvars = 0;
  if (ncid_ < 0 || lm_nc::ncinquire(ncid_, nullptr, &nvars, nullptr, nullptr) < 0) return -1;
  return nvars;
}

// A float variable Temp with 100 values reads "Temp(100)" in a combo box and "Temp   (100), float"
// in the list. VarIdOfComboText takes the name back out of the combo form by cutting at the
// parenthesis. Empty when the variable cannot be inquired.
QString CNCBrowserDlg::DescribeVariable(int var, bool line) const {
  char name[lm_nc::kNameSize] = "";
  int type = 0, ndims = 0, dims[lm_nc::kMaxVarDims];
  if (lm_nc::ncvarinq(ncid_, var, name, &type, &ndims, dims, nullptr) < 0) return QString();
  QString text = ToDisplayName(lmlib::text_to_screen(name)) + dims_text(ncid_, ndims, dims, line);
  if (line && type >= 1 && type <= 6) text += kTypeSuffix[type];
  return text;
}

// The caches are indexed by variable id, not by list row. An id beyond them is described straight
// from the file.
QString CNCBrowserDlg::ComboItemText(int var) const {
  if (var >= 0 && size_t(var) < combo_text_.size()) return combo_text_[size_t(var)];
  return DescribeVariable(var, false);
}

QString CNCBrowserDlg::ListLineText(int var) const {
  if (var >= 0 && size_t(var) < line_text_.size()) return line_text_[size_t(var)];
  return DescribeVariable(var, true);
}

bool CNCBrowserDlg::FillVariableList() {
  auto* list = CTRL(QListWidget, kIdVariables);
  // The list passes through half-filled states here, so its row signal is blocked. Callers run
  // OnVariableSelected afterwards.
  QSignalBlocker block(list);
  int kept = list->currentRow();
  list->clear();
  int nvars = VariableCount();
  if (nvars < 0) return false;
  can_filter_ = -1;
  combo_text_.clear();
  line_text_.clear();
  std::vector<QString> combo(static_cast<size_t>(nvars)), lines(static_cast<size_t>(nvars));
  for (int k = 0; k < nvars; ++k) {
    combo[size_t(k)] = DescribeVariable(k, false);
    lines[size_t(k)] = DescribeVariable(k, true);
  }
  combo_text_ = std::move(combo);
  line_text_ = std::move(lines);
  // order_ maps display positions to variable ids: list row r shows order_[r - 1], as row 0 holds
  // the global attributes.
  order_.resize(size_t(nvars));
  for (int k = 0; k < nvars; ++k) order_[size_t(k)] = k;
  if (sort_channels_) {
    const std::vector<QString>& keys = combo_text_;
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
      const QString &ka = keys[size_t(a)], &kb = keys[size_t(b)];
      bool ua = ka.startsWith('_'), ub = kb.startsWith('_');
      // Names starting with an underscore go behind all others; within both groups case is
      // ignored. "_x(5)", "beta(5)" and "Alpha(5)" come out as Alpha, beta, _x. Equal keys keep
      // the file's order through the stable sort.
      if (ua != ub) return ub;
      return ka.compare(kb, Qt::CaseInsensitive) < 0;
    });
  }
  QStringList shown;
  shown.reserve(nvars + 1);
  shown << "Global Attribs";
  for (int var : order_) shown << line_text_[size_t(var)];
  list->addItems(shown);
  // The list has nvars + 1 rows, so a kept row equal to nvars is still valid. Otherwise the first
  // variable is chosen, or the global row when there is none.
  if (kept >= 0 && kept <= nvars)
    list->setCurrentRow(kept);
  else
    list->setCurrentRow(nvars == 0 ? 0 : 1);
  return true;
}

bool CNCBrowserDlg::FillAxisCombos() {
  bool ws = mode_ == kWorksheet;
  for (int k = 0; k < (ws ? 1 : 3); ++k) hooks_[k].candidates().clear();
  QComboBox* combos[3] = {CTRL(QComboBox, kIdX), CTRL(QComboBox, kIdY), CTRL(QComboBox, kIdZ)};
  for (QComboBox* c : combos) SetComboItems(c, QStringList());
  int nvars = VariableCount();
  if (nvars < 0) return false;
  QStringList items;
  for (int var : order_) {
    QString text = ComboItemText(var);
    // An empty text means the variable could not be inquired; it is left out, so item positions
    // need not match order_.
    if (!text.isEmpty()) items << text;
  }
  for (int k = 0; k < (ws ? 1 : 3); ++k) hooks_[k].candidates() = items;
  for (QComboBox* c : combos) SetComboItems(c, items);
  for (int k = 0; k < 3; ++k) {
    QComboBox* c = combos[k];
    QSignalBlocker block(c);
    // Slots 1 to 3 hold the variable ids for X, Y and Z. A negative id or one whose text is not
    // found selects item 0, 1 or 2 for the three boxes, at most the last one. An id at or above
    // the item count selects the last item, which is -1, nothing, for an empty box.
    int var = options_[size_t(k + 1)];
    if (var < c->count()) {
      int at = var >= 0 ? c->findText(ComboItemText(var), Qt::MatchExactly) : -1;
      c->setCurrentIndex(at >= 0 ? at : std::min(k, c->count() - 1));
    } else {
      c->setCurrentIndex(c->count() - 1);
    }
  }
  return true;
}

// The active box is the last enabled one in the order X, Y, Z, Z2. It is coupled with the variable
// list: with X and Y enabled, choosing a variable in the list sets Y. Which boxes are enabled is
// decided by OnTypeChanged.
int CNCBrowserDlg::ActiveAxisCombo() const {
  if (mode_ == kWorksheet) return kIdX;
  for (int id : {kIdZ2, kIdZ, kIdY})
    if (QWidget* w = control(id); w && w->isEnabled()) return id;
  return kIdX;
}

int CNCBrowserDlg::SelectedVariableId() const {
  int row = CTRL(QListWidget, kIdVariables)->currentRow();
  // -1 stands for the global row as well as for no selection. Callers that must tell them apart
  // look at the row itself.
  if (row <= 0 || row > int(order_.size())) return -1;
  return order_[size_t(row - 1)];
}

void CNCBrowserDlg::SelectComboText(QComboBox* combo, const QString& text) {
  int at = combo->findText(text, Qt::MatchExactly);
  if (at < 0) return;
  // Blocked so that following the list does not report a change of the box. A text that is not
  // found leaves the old selection in place.
  QSignalBlocker block(combo);
  combo->setCurrentIndex(at);
}

// Carries a selection in the variable list over to the attributes, the active axis box and the
// grid. OnAxisComboChanged does the same in the other direction. Z2 is left out in both, so it can
// name a variable without moving the list.
void CNCBrowserDlg::OnVariableSelected() {
  FillAttributeList();
  ShowAttributeValue();
  auto* list = CTRL(QListWidget, kIdVariables);
  if (list->currentRow() < 0) return;
  int active = ActiveAxisCombo();
  int var = SelectedVariableId();
  if (var >= 0 && active != kIdZ2) SelectComboText(CTRL(QComboBox, active), ComboItemText(var));
  grid_->LoadVariable(0);
}

int CNCBrowserDlg::VarIdOfComboText(const QString& text) const {
  // "Temp(100)" gives "Temp", which is turned from the display name back into the file's name
  // before the lookup. A negative result means that no such variable exists, for example for
  // unfinished typing.
  QString name = text.left(127);
  int paren = name.indexOf('(');
  if (paren >= 0) name = name.left(paren);
  std::string n = local(FromDisplayName(name));
  return lm_nc::ncvarid(ncid_, n.c_str());
}

void CNCBrowserDlg::OnAxisComboChanged(int id) {
  // Only the active box moves the list and the grid; a change in another box just takes effect
  // when GetOptions reads it.
  if (id != ActiveAxisCombo() || id == kIdZ2) return;
  auto* combo = CTRL(QComboBox, id);
  if (!combo || combo->currentIndex() < 0) return;
  int var = VarIdOfComboText(combo->currentText().left(255));
  if (var < 0) return;
  QString line = ListLineText(var);
  auto* list = CTRL(QListWidget, kIdVariables);
  for (int row = 1; row < list->count(); ++row) {
    if (list->item(row)->text() != line) continue;
    {
      // With the signal blocked OnVariableSelected does not run, so the attribute list, value and
      // grid are updated by the calls below, without writing back to the box the user has just
      // changed.
      QSignalBlocker block(list);
      list->setCurrentRow(row);
    }
    FillAttributeList();
    ShowAttributeValue();
    grid_->LoadVariable(0);
    return;
  }
}

void CNCBrowserDlg::UpdateVariableControls() {
  bool global = CTRL(QListWidget, kIdVariables)->currentRow() == 0;
  for (int id : {kIdSet, kIdAttributes, kIdValue})
    if (QWidget* w = control(id)) w->setEnabled(!global && !(id == kIdSet && read_only_));
  // The X box is the worksheet's only axis box and stays usable also when the global row is
  // selected.
  if (mode_ == kWorksheet) control(kIdX)->setEnabled(true);
  UpdateFilterControls();
}

bool CNCBrowserDlg::FillAttributeList() {
  auto* vars = CTRL(QListWidget, kIdVariables);
  if (vars->currentRow() < 0) return false;
  UpdateVariableControls();
  if (vars->currentRow() == 0) return true;
  int var = SelectedVariableId();
  int natts = 0;
  if (lm_nc::ncvarinq(ncid_, var, nullptr, nullptr, nullptr, nullptr, &natts) < 0) natts = 0;
  auto* list = CTRL(QListWidget, kIdAttributes);
  // Clearing and refilling would report several row changes. The value line is therefore not
  // updated here; callers follow with ShowAttributeValue.
  QSignalBlocker block(list);
  list->clear();
  for (int k = 0; k < natts; ++k) {
    char name[lm_nc::kNameSize] = "";
    if (lm_nc::ncattname(ncid_, var, k, name) < 0) continue;
    std::string value = FormatAttributeValue(ncid_, var, name, false, nullptr);
    list->addItem(lmlib::text_to_screen((std::string(name) + " = " + value).c_str()));
  }
  list->setCurrentRow(list->count() ? 0 : -1);
  return true;
}

void CNCBrowserDlg::ShowAttributeValue() {
  auto* vars = CTRL(QListWidget, kIdVariables);
  auto* atts = CTRL(QListWidget, kIdAttributes);
  auto* edit = CTRL(QLineEdit, kIdValue);
  int row = vars->currentRow(), att = atts->currentRow();
  if (row < 0 || att < 0) {
    edit->clear();
    return;
  }
  int var = row == 0 ? -1 : SelectedVariableId();
  char name[lm_nc::kNameSize] = "";
  // The list row serves as the attribute's number in the file, so the list has to keep the file's
  // attribute order.
  if (lm_nc::ncattname(ncid_, var, att, name) < 0) {
    edit->clear();
    return;
  }
  // The long form is what AttributeBytes can read back: uncut, with escapes and, for
  // missing_value, with full precision. The list shows the short form.
  edit->setText(lmlib::text_to_screen(FormatAttributeValue(ncid_, var, name, true, nullptr).c_str()));
  // Long values then show their beginning and not their end.
  edit->setCursorPosition(0);
}

// ---- import types and options

void CNCBrowserDlg::FillTypeCombo() {
  auto* combo = CTRL(QComboBox, kIdType);
  ScriptValue types = call_script("_GridLoadGetTypes", "");
  if (!types.ok || !types.is_strings) return;
  QStringList names;
  for (const std::string& s : types.strings) names << lmlib::text_to_screen(s.c_str());
  // Option 0, the type, is an index into this sorted order, not into the order the script
  // returned.
  names.sort(Qt::CaseInsensitive);  // a sorted combo box
  SetComboItems(combo, names);
  QSignalBlocker block(combo);
  combo->setCurrentIndex(options_[0] >= 0 && options_[0] < combo->count() ? options_[0] : -1);
  // Called directly, because setting the index in code sends no activated signal.
  OnTypeChanged();
}

void CNCBrowserDlg::OnTypeChanged() {
  auto* combo = CTRL(QComboBox, kIdType);
  if (!combo || combo->currentIndex() < 0) return;
  std::string type = local(combo->currentText());
  ScriptValue info = call_script("_GridLoadGetInfo", "s", type.c_str());
  // The script answers with four labels, for X, Y, Z and Z2; an empty one switches that axis off.
  // The labels "X:", "Y:", "", "" leave X and Y enabled and make Y the active box. Any other shape
  // of answer changes nothing.
  if (!info.ok || !info.is_strings || info.strings.size() != 4) return;
  const int combos[4] = {kIdX, kIdY, kIdZ, kIdZ2}, labels[4] = {kIdXLabel, kIdYLabel, kIdZLabel, kIdZ2Label};
  for (int k = 0; k < 4; ++k) {
    bool on = !info.strings[size_t(k)].empty();
    if (QWidget* c = control(combos[k])) c->setEnabled(on);
    if (auto* l = CTRL(QLabel, labels[k])) {
      l->setEnabled(on);
      l->setText(on ? lmlib::text_to_screen(info.strings[size_t(k)].c_str()) : QString());
    }
  }
}

// Collects the controls into the option slots: 0 type index, 1 to 3 the variable ids of X, Y and
// Z, 4 axes, 5 isolines, 6 x-sort, 7 filter. Without a type box, as in the worksheet, slot 0 keeps
// its value.
ImportOptions CNCBrowserDlg::GetOptions() {
  if (auto* t = CTRL(QComboBox, kIdType)) options_[0] = t->currentIndex();
  auto checked = [this](int id) {
    auto* c = CTRL(QCheckBox, id);
    return c && c->isChecked() ? 1 : 0;
  };
  options_[4] = checked(kIdAxes);
  options_[5] = checked(kIdIsolines);
  options_[6] = checked(kIdSortX);
  options_[7] = checked(kIdFilterCheck);
  const int ids[3] = {kIdX, kIdY, kIdZ};
  for (int k = 0; k < 3; ++k) {
    auto* c = CTRL(QComboBox, ids[k]);
    // The id is looked up from the text and not from the item index, so typed names count too. An
    // empty selection is stored as -1.
    options_[size_t(k + 1)] = c->currentIndex() < 0 ? -1 : VarIdOfComboText(c->currentText());
  }
  return options_;
}

void CNCBrowserDlg::SetOptions(const double values[8]) {
  for (int k = 1; k < 8; ++k) options_[size_t(k)] = truncated(values[k]);
  if (auto* c = CTRL(QCheckBox, kIdAxes)) c->setChecked(options_[4] != 0);
  if (auto* c = CTRL(QCheckBox, kIdIsolines)) c->setChecked(options_[5] != 0);
  if (auto* t = CTRL(QComboBox, kIdType)) t->setCurrentIndex(options_[0] < t->count() ? options_[0] : -1);
  CTRL(QCheckBox, kIdFilterCheck)->setChecked(options_[7] != 0);
  // Written explicitly, since setChecked does not trigger the click handler that stores the flag.
  WriteFilterFlag(options_[7] != 0);
  CTRL(QCheckBox, kIdSortX)->setChecked(options_[6] != 0);
  OnVariableSelected();
  FillAxisCombos();
  UpdateVariableControls();
  // FillAxisCombos has just selected the variables named in the options; this moves the list to
  // the active box's variable, so the options win over the earlier list selection.
  OnAxisComboChanged(ActiveAxisCombo());
  grid_->LoadVariable(1);
  grid_->Redraw();
}

// ---- Load and Close

void CNCBrowserDlg::CloseCallback(int reason) {
  WaitCursor wait;
  call_script("GridOnCloseOrLoadCallback", "i", reason);
  can_filter_ = -1;
}

void CNCBrowserDlg::StoreExpandedRect() {
  if (collapsed_) return;
  expanded_rect_ = geometry();
  util_write_profile_int("GRID_OPTIONS", "left", expanded_rect_.left());
  // Stored as left + width and not as QRect::right(), which is one less: left 100 and width 800
  // store 900. ArrangeWindow gets the width back as right - left.
  util_write_profile_int("GRID_OPTIONS", "right", expanded_rect_.left() + expanded_rect_.width());
  util_write_profile_int("GRID_OPTIONS", "top", expanded_rect_.top());
  util_write_profile_int("GRID_OPTIONS", "bottom", expanded_rect_.top() + expanded_rect_.height());
}

void CNCBrowserDlg::OnLoad() {
  // Enter pressed in the grid arrives here through the default button or accept(). It is passed on
  // as a Down key, so the cell cursor moves and nothing is loaded.
  if (grid_ && grid_->hasFocus()) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(grid_, &down);
    return;
  }
  QPointer<CNCBrowserDlg> self = this;
  GetOptions();  // the import script reads them with NC_DlgGetOptions
  CloseCallback(1);
  if (!self || closing_) return;
  if (mode_ == kImport) {
    auto* t = CTRL(QComboBox, kIdType);
    if (t && t->currentIndex() >= 0) {
      std::string type = local(t->currentText());
      call_script("_GridLoad", "s", type.c_str());
    }
    // The import script may have closed this dialog or registered another one; its geometry is
    // then no longer stored.
    if (!self || g_current != this || closing_) return;
  }
  StoreExpandedRect();
}

void CNCBrowserDlg::OnClose() {
  if (closing_) return;
  // Closing already: a close the callback asks for is this one.
  closing_ = true;
  // The callback runs script code that may destroy the dialog, so members are touched again only
  // if it still exists.
  QPointer<CNCBrowserDlg> self = this;
  CloseCallback(2);
  if (!self) return;
  lock_timer_.stop();
  StoreExpandedRect();
  order_.clear();
  if (ncid_ >= 0) lm_nc::ncclose(ncid_);
  ncid_ = -1;
  ForgetDisplayNameMap();
  if (mode_ == kImport) {
    if (g_current == this) g_current = nullptr;
    lmlib::forget_window(this);
    hide();
    // Deleted later and not at once, because this runs inside a handler of the dialog or one of
    // its buttons.
    deleteLater();
  } else {
    // The base class is named explicitly: the override of reject() leads back to OnClose, which
    // returns at once while closing_ is set, and the dialog would stay open.
    QDialog::reject();
  }
}

// Escape reaches the dialog as reject(), so it takes the same path as the Close button.
void CNCBrowserDlg::reject() { OnClose(); }
void CNCBrowserDlg::accept() { OnLoad(); }

void CNCBrowserDlg::closeEvent(QCloseEvent* event) {
  // The event is refused so that Qt does not close the window by itself; OnClose saves the state,
  // closes the file and then hides the dialog.
  event->ignore();
  OnClose();
}

void CNCBrowserDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F9 && event->modifiers() == Qt::NoModifier) {
    OnF9();
    return;
  }
  if (event->key() == Qt::Key_F1) {
    OnHelp();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---- window arrangement

namespace {

// The window's frame around its client area: measured once it shows, else
// a title bar's height above and thin edges (the window manager adds them).
QMargins frame_margins(const QWidget* w) {
  // Before the window manager has added a frame, both rectangles are equal and give no margins, so
  // the estimate below is used.
  if (w->isVisible() && w->frameGeometry() != w->geometry()) {
    const QRect f = w->frameGeometry(), g = w->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
  }
  const int title = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
  return QMargins(4, std::max(title, 24) + 4, 4, 4);
}

QRect available_area(const QWidget* w, const QWidget* near) {
  QScreen* s = near ? near->screen() : nullptr;
  if (!s) s = w->screen();
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// A client rectangle moved (and, when larger than the screen, made smaller)
// so that the whole window with its title bar lies on the screen: the
// title bar can always be taken with the mouse.
QRect CNCBrowserDlg::OnScreen(QRect client) const {
  const QMargins m = frame_margins(this);
  const QRect room = available_area(this, parentWidget()).marginsRemoved(m);
  // When the screen is smaller than the frame there is no valid position, and the rectangle is
  // returned unchanged.
  if (room.width() <= 0 || room.height() <= 0) return client;
  client.setWidth(std::min(client.width(), room.width()));
  client.setHeight(std::min(client.height(), room.height()));
  // std::clamp needs a lower bound not above the upper one, which holds because the width was
  // limited first. With 1016 pixels of room starting at 4, a window 600 wide gets a left edge
  // between 4 and 420.
  client.moveLeft(std::clamp(client.left(), room.left(), room.right() + 1 - client.width()));
  client.moveTop(std::clamp(client.top(), room.top(), room.bottom() + 1 - client.height()));
  return client;
}

// A client rectangle of the size given, centred over the main window (over
// the screen without one).
QRect CNCBrowserDlg::Centred(QSize size) const {
  const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  const QPoint centre =
      main && main->isVisible() ? main->frameGeometry().center() : available_area(this, main).center();
  return OnScreen(QRect(centre - QPoint(size.width() / 2, size.height() / 2), size));
}

// The corner box marks where the collapsed dialog ends: its right edge gives the width, its top
// the height. Its layout rules keep it in place, so the result is the same after the dialog has
// been resized.
QSize CNCBrowserDlg::CollapsedSize() const {
  QWidget* corner = control(kIdCorner);
  return QSize(corner->geometry().right() + 1, corner->geometry().top());
}

void CNCBrowserDlg::ArrangeWindow() {
  // The dialog opens (collapsed) centred over the main window, not where a
  // new window happens to start (the screen's corner).
  initial_rect_ =
      testAttribute(Qt::WA_Moved) ? OnScreen(geometry()) : QRect(Centred(CollapsedSize()).topLeft(), size());
  int l = util_get_profile_int("GRID_OPTIONS", "left", initial_rect_.left());
  int r = util_get_profile_int("GRID_OPTIONS", "right", initial_rect_.left() + initial_rect_.width());
  int t = util_get_profile_int("GRID_OPTIONS", "top", initial_rect_.top());
  int b = util_get_profile_int("GRID_OPTIONS", "bottom", initial_rect_.top() + initial_rect_.height());
  // The template size is the minimum. A stored rectangle that is smaller, or turned around, is
  // widened from its left and top edges.
  if (r - l < initial_rect_.width()) r = l + initial_rect_.width();
  if (b - t < initial_rect_.height()) b = t + initial_rect_.height();
  expanded_rect_ = QRect(l, t, r - l, b - t);
  QWidget* main = parentWidget() ? parentWidget()->window() : lmlib::owner_query_window();
  if (main && main->isVisible()) {
    QRect m = main->frameGeometry();
    QRect e = expanded_rect_;
    // A rectangle kept from elsewhere (another screen, another main window)
    // comes back over the main window.
    if (!m.contains(e.topLeft()) && !m.contains(e.topRight()) && !m.contains(e.bottomLeft()) &&
        !m.contains(e.bottomRight()))
      expanded_rect_ = Centred(e.size());
  }
  collapsed_ = true;
  min_track_ = CollapsedSize();
  // Attach records the controls against the current dialog size, so it must run while the dialog
  // still has its template size, before setFixedSize below collapses it.
  layout_.Attach(this);
  layout_.SetAllRules(kKeepSize | kKeepNear, kKeepSize | kKeepNear);
  // The grid grows in both directions and the attribute list and value line only in width. When
  // the dialog gets 100 pixels wider, their right edges move by 100, while the Set button keeps
  // its size and moves by 100 as a whole.
  layout_.SetRules(kIdGrid, kKeepNear | kAnchorFar, kKeepNear | kAnchorFar);
  layout_.SetRules(kIdAttributes, kKeepNear | kAnchorFar, kKeepSize | kKeepNear);
  layout_.SetRules(kIdValue, kKeepNear | kAnchorFar, kKeepSize | kKeepNear);
  layout_.SetRules(kIdSet, kKeepSize | kAnchorFar, kKeepSize | kKeepNear);
  if (mode_ == kWorksheet)
    for (int id : {kIdFilterCheck, kIdSortX, kIdClose, kIdHelp, kIdFilterButton, kIdOptions})
      layout_.SetRules(id, kKeepSize | kAnchorFar, kKeepSize | kKeepNear);
  if (mode_ == kImport) control(kIdSet)->hide();
  setFixedSize(min_track_);
  setGeometry(QRect(initial_rect_.topLeft(), min_track_));
  control(kIdCorner)->hide();
  // The worksheet has no collapsed form. It was set up as collapsed above, so this one toggle
  // expands it.
  if (mode_ == kWorksheet) {
    for (int id : {kIdLoad, kIdExpand, kIdY, kIdZ, kIdXLabel, kIdYLabel, kIdZLabel, kIdRadio1D, kIdRadio2D,
                   kIdRadio3D, kIdAxes, kIdIsolines})
      if (QWidget* w = control(id)) w->hide();
    ToggleExpanded();
  }
}

void CNCBrowserDlg::ToggleExpanded() {
  if (collapsed_) {
    // The size limits are changed before the geometry, because the fixed size of the collapsed
    // state would otherwise hold the window small.
    setMinimumSize(initial_rect_.size());
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    min_track_ = initial_rect_.size();
    setGeometry(OnScreen(expanded_rect_));
    if (mode_ == kImport) control(kIdSet)->show();
    grip_->show();
    grid_->Redraw();
  } else {
    // Remembered before shrinking, so the next expansion and the profile get the last full-size
    // rectangle.
    expanded_rect_ = geometry();
    QPoint at = pos();
    min_track_ = CollapsedSize();
    grip_->hide();
    if (mode_ == kImport) control(kIdSet)->hide();
    setFixedSize(min_track_);
    move(at);
  }
  // Flipped only after the geometry has changed; UpdateCaption below reads the new state.
  collapsed_ = !collapsed_;
  UpdateCaption();
  control(kIdCorner)->hide();
}

void CNCBrowserDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  layout_.Layout();
  // The grip is a child like the others, so Layout() has just put it at its recorded place. It is
  // moved into the corner after that.
  if (grip_) grip_->move(width() - grip_->width(), height() - grip_->height());
  if (initialised_ && grid_) grid_->Redraw();
}

// ---- Set

void CNCBrowserDlg::OnSetAttribute() {
  // A file that may not be written is never written, whatever the buttons say.
  if (read_only_ || ncid_ < 0) return;
  auto* vars = CTRL(QListWidget, kIdVariables);
  auto* atts = CTRL(QListWidget, kIdAttributes);
  int row = vars->currentRow(), att = atts->currentRow();
  if (row < 0 || att < 0) return;
  int var = row == 0 ? -1 : SelectedVariableId();
  QString typed = CTRL(QLineEdit, kIdValue)->text();
  std::string text = local(typed);
  char name[lm_nc::kNameSize] = "";
  int type = 0, length = 0;
  if (lm_nc::ncattname(ncid_, var, att, name) < 0 || lm_nc::ncattinq(ncid_, var, name, &type, &length) < 0) return;
  std::vector<unsigned char> bytes;
  // Text that does not fit the attribute's type or element count is not written, and the typed
  // text stays in the edit line.
  if (!AttributeBytes(type, length, text, &bytes)) return;
  int count = type == lm_nc::kChar ? int(bytes.size()) : length;
  int rc = 0;
  // netCDF lets an attribute be overwritten in data mode as long as it does not grow. Changing
  // "abc" to "abcd" needs define mode; "ab" does not. Numeric values keep their length and take
  // the direct way.
  if (type == lm_nc::kChar && count > length) {
    WaitCursor wait;
    if (lm_nc::ncredef(ncid_) < 0) return;
    rc = lm_nc::ncattput(ncid_, var, name, type, count, bytes.data());
    // Called whether or not the write succeeded, so that the file does not stay in define mode.
    lm_nc::ncendef(ncid_);
  } else {
    // data() of an empty vector may be null, so an emptied text attribute passes a valid pointer
    // with count 0.
    rc = lm_nc::ncattput(ncid_, var, name, type, count, bytes.empty() ? "" : (const void*)bytes.data());
  }
  if (rc < 0) return;
  lm_nc::ncsync(ncid_);
  {
    QSignalBlocker block(atts);
    atts->item(att)->setText(lmlib::text_to_screen(name) + " = " + typed);
    atts->setCurrentRow(att);
  }
  grid_->Redraw();
}

// ---- filter and x-sort flags

bool CNCBrowserDlg::CanFilter() {
  // -1 means not yet known. The answer needs an inquiry for each variable, so it is kept until a
  // script call, a new file or a refilled list resets it.
  if (can_filter_ < 0) can_filter_ = ComputeCanFilter() ? 1 : 0;
  return can_filter_ == 1;
}

// Filtering needs one common row dimension: each variable that is not char must have exactly one
// dimension, the same for all. time(100) and temp(100) pass, also beside a char variable of
// (100,20); adding map(10,10) fails. The start value -2 means that no dimension has been seen yet.
bool CNCBrowserDlg::ComputeCanFilter() const {
  int nvars = VariableCount();
  if (nvars < 0) return false;
  int dim = -2;
  for (int v = 0; v < nvars; ++v) {
    int type = 0, ndims = 0, dims[lm_nc::kMaxVarDims];
    if (lm_nc::ncvarinq(ncid_, v, nullptr, &type, &ndims, dims, nullptr) < 0) return false;
    if (type == lm_nc::kChar) continue;
    if (ndims != 1) return false;
    if (dim == -2) dim = dims[0];
    if (dims[0] != dim) return false;
  }
  return true;
}

void CNCBrowserDlg::UpdateFilterControls() {
  auto* check = CTRL(QCheckBox, kIdFilterCheck);
  QWidget* button = control(kIdFilterButton);
  if (!check || !button) return;
  bool writable = !read_only_;
  if (CanFilter()) {
    check->setEnabled(writable);
    button->setEnabled(writable && check->isChecked());
  } else {
    check->setEnabled(false);
    button->setEnabled(false);
    // A file that cannot be filtered must not keep a checked box, since callers test the box to
    // decide on RunFilter.
    check->setChecked(false);
  }
}

// The flag is a byte attribute named __Filter__ on the variable of the same name; a file without
// that variable counts as unfiltered.
bool CNCBrowserDlg::ReadFilterFlag() {
  if (!CanFilter()) return false;
  int var = lm_nc::ncvarid(ncid_, "__Filter__");
  if (var < 0) return false;
  int type = 0, len = 0;
  if (lm_nc::ncattinq(ncid_, var, "__Filter__", &type, &len) < 0 || type != lm_nc::kByte || len < 1) return false;
  // Sized by the attribute's real length, because ncattget writes all its elements although only
  // the first is used.
  std::vector<signed char> v(static_cast<size_t>(len));
  return lm_nc::ncattget(ncid_, var, "__Filter__", v.data()) >= 0 && v[0] != 0;
}

void CNCBrowserDlg::WriteFilterFlag(bool on) {
  if (read_only_ || !CanFilter()) return;
  int var = lm_nc::ncvarid(ncid_, "__Filter__");
  if (var < 0) return;
  signed char b = on ? 1 : 0;
  // An existing attribute can be overwritten in data mode. If that fails, as for a new attribute,
  // the write is repeated in define mode.
  if (lm_nc::ncattput(ncid_, var, "__Filter__", lm_nc::kByte, 1, &b) < 0) {
    if (lm_nc::ncredef(ncid_) < 0) return;
    lm_nc::ncattput(ncid_, var, "__Filter__", lm_nc::kByte, 1, &b);
    lm_nc::ncendef(ncid_);
  }
  lm_nc::ncsync(ncid_);
  // The flag is itself an attribute of this variable, so its displayed list is refreshed when the
  // variable is the selected one.
  if (SelectedVariableId() == var && CTRL(QListWidget, kIdVariables)->currentRow() > 0) {
    FillAttributeList();
    ShowAttributeValue();
  }
}

// Unlike the filter flag this is a global attribute (variable -1), so it needs no special
// variable.
bool CNCBrowserDlg::ReadXSortFlag() {
  int type = 0, len = 0;
  if (lm_nc::ncattinq(ncid_, -1, "__XSort__", &type, &len) < 0 || len < 1 || type != lm_nc::kByte) return false;
  std::vector<signed char> v(static_cast<size_t>(len));
  return lm_nc::ncattget(ncid_, -1, "__XSort__", v.data()) >= 0 && v[0] != 0;
}

void CNCBrowserDlg::WriteXSortFlag(bool on) {
  if (read_only_ || ncid_ < 0) return;
  signed char b = on ? 1 : 0;
  if (lm_nc::ncattput(ncid_, -1, "__XSort__", lm_nc::kByte, 1, &b) < 0) {
    if (lm_nc::ncredef(ncid_) < 0) return;
    lm_nc::ncattput(ncid_, -1, "__XSort__", lm_nc::kByte, 1, &b);
    lm_nc::ncendef(ncid_);
  }
  lm_nc::ncsync(ncid_);
}

// Used when a script added variables: ids and texts are read again before the boxes are filled
// from them.
void CNCBrowserDlg::RebuildAfterScript() {
  FillVariableList();
  OnVariableSelected();
  FillAxisCombos();
  UpdateVariableControls();
  grid_->LoadVariable(1);
}

int CNCBrowserDlg::RunFilter(int mode) {
  if (!CanFilter()) return 0;
  QPointer<CNCBrowserDlg> self = this;
  CloseCallback(3);
  if (!self || closing_) return 0;
  // Compared with the count after the call to detect new variables; a failed inquiry counts as 0.
  int before = std::max(VariableCount(), 0);
  ScriptValue r;
  {
    WaitCursor wait;
    std::string path = local(path_);
    r = call_script("NC_FilterCallback", "isi", ncid_, path.c_str(), mode);
  }
  can_filter_ = -1;
  if (!self || closing_) return 0;
  int outcome = 0;
  // The script accepts by returning a nonzero number. No result, a text or 0 leaves outcome at 0,
  // which also clears the check box and the stored flag below.
  if (r.ok && r.is_real && truncated(r.number) != 0) {
    if (VariableCount() > before) RebuildAfterScript();
    outcome = 1;
  }
  CTRL(QCheckBox, kIdFilterCheck)->setChecked(outcome != 0);
  WriteFilterFlag(outcome != 0);
  UpdateFilterControls();
  grid_->Redraw();
  return outcome;
}

// ---- F9 and Help

void CNCBrowserDlg::OnF9() {
  QPointer<CNCBrowserDlg> self = this;
  CloseCallback(4);
  if (!self || closing_) return;
  int before = std::max(VariableCount(), 0);
  std::string path = local(path_);
  ScriptValue r = call_script("NC_CallbackF9", "is", ncid_, path.c_str());
  can_filter_ = -1;
  if (!self || closing_ || !r.ok || !r.is_real || truncated(r.number) == 0) return;
  // Only a larger variable count needs new lists. Changed values alone show after a redraw, which
  // keeps the user's selection.
  if (VariableCount() > before)
    RebuildAfterScript();
  else
    grid_->Redraw();
}

void CNCBrowserDlg::OnHelp() {
  tr_text("Help");  // the German texts are registered
  std::string keyword = x_get_text("lm_ncdf", "File=>Import Data");
  if (g_help) {
    g_help(keyword.c_str());
    return;
  }
  // Without a handler of the host: the script dialogs' one, if any.
  ScriptDialogHelpHandler handler = SetScriptDialogHelpHandler(nullptr);
  // The handler is read by setting null and taking the returned old one, so it has to be put back
  // before it is used.
  SetScriptDialogHelpHandler(handler);
  if (handler) handler(keyword.c_str(), "");
}

}  // namespace ncdf
