// The 3D-dataset sheet and its pages.
#include "iso_sheet_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dialog_parts.h"
#include "duv2a/duv2a_color.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"
#include "model/choose_font.h"
#include "script_dialogs.h"
#include "dialog_owner.h"
#include "owner_drawn.h"
#include "shell_base.h"
#include "style_dialogs.h"

using dlgparts::Q;
using dlgparts::T;

namespace {

// Entry 0 of the level table gets this value on opening and again after an autoscale update,
// whatever value the record's header carried. The real levels start at entry 1.
constexpr double kMinValue = -1e99;
// m_n does not count entry 0, so the limit checks compare m_n + 1 with this. With 98 levels 99 <
// 100 and one more goes in; with 99 levels the next one is refused.
constexpr int kMaxEntries = 100;  // " min " and 99 levels

// The resource string wins; the texts below stand in when the resource gives an empty string. An
// id without a text of its own comes back as its number, so the message box is not blank.
std::string Message(int id) {
  std::string s = ResString(unsigned(id));
  if (!s.empty()) return s;
  switch (id) {
    case IDS_ISO_TOO_MANY: return "Number of Isoline Values exceeds the maximum of 99 different values";
    case IDS_ISO_DELTA_SMALL: return "The Delta Value is too small for the Start and End Values.";
    case IDS_ISO_NUMBER: return "The number must be greater than 0 and smaller than 100.";
    case IDS_ISO_WRONG:
      return "Isoline Values wrong.\n\nEnter a single number.\nExample: 270\n\nOr Enter a range in the form:\n"
             "Minimum, Delta, Maximum.\nExample: The input of\n270, 10, 300\ngenerates the isoline values "
             "270, 280, 290, 300.";
    case IDS_ISO_SELECT: return "For this function you must select an element first.";
    case IDS_ISO_MIN_STYLE: return "Cannot define a line style for min";
    default: return std::to_string(id);
  }
}

void Say(QWidget* owner, int id) { AppMessageBox(owner, Message(id), MB_OK | MB_ICONWARNING); }

// The object name is the control id in decimal. Checked, SetChecked, Enable and the findChild
// calls of the pages find controls by that name, so an id must be unique within its page.
template <class C>
C* Named(int id, QWidget* parent) {
  auto* c = new C(parent);
  c->setObjectName(QString::number(id));
  return c;
}
// With auto-default off, Enter in an edit field does not press this button.
QPushButton* Button(int id, const char* text, QWidget* parent) {
  auto* b = new QPushButton(T(text), parent);
  b->setObjectName(QString::number(id));
  b->setAutoDefault(false);
  return b;
}
QCheckBox* Check(int id, const char* text, QWidget* parent) {
  auto* c = new QCheckBox(T(text), parent);
  c->setObjectName(QString::number(id));
  return c;
}
QRadioButton* Radio(int id, const char* text, QWidget* parent) {
  auto* r = new QRadioButton(T(text), parent);
  r->setObjectName(QString::number(id));
  return r;
}
// Looks for a QAbstractButton, so it serves check boxes and radio buttons alike. An id with no
// such control counts as unchecked.
bool Checked(const QWidget* page, int id) {
  auto* b = page->findChild<QAbstractButton*>(QString::number(id));
  return b && b->isChecked();
}
// setChecked() does not emit clicked(), so filling a page this way does not run the handlers
// connected to clicked(). The constructors therefore set the enabled states themselves afterwards.
// An id that is not found is ignored.
void SetChecked(QWidget* page, int id, bool on) {
  if (auto* b = page->findChild<QAbstractButton*>(QString::number(id))) b->setChecked(on);
}
// CIsoValuePage has a member of the same name that hides this one, which is why the pages call it
// as ::Enable.
void Enable(QWidget* page, int id, bool on) {
  if (auto* w = page->findChild<QWidget*>(QString::number(id))) w->setEnabled(on);
}
// Handler for a spin button beside an integer field. Text that does not read as an integer counts
// as 0 and the step starts from there. The read accepts the full 32-bit range; the field's own
// limits go to StepDlgItemInteger.
void IntegerSpin(QWidget* page, int id, int code, int lower, int upper) {
  QLineEdit* f = DialogField(page, id);
  int v = 0;
  if (!f || CheckIntegerField(f->text().toStdString(), INT32_MIN, INT32_MAX, &v) != 0) v = 0;
  int32_t value = v;
  StepDlgItemInteger(&value, code, page, id, lower, upper);
}
// A pen through the line-style dialog; true after OK.
bool EditPen(G_LINESTYLE* pen, QWidget* owner) {
  CLineStyleDialog d(owner);
  d.SetStyle(pen->style, pen->width, pen->color);
  // The dialog is filled from the pen and read back only after OK, so Cancel leaves the caller's
  // pen untouched. EditColour and EditMarker follow the same rule.
  if (d.exec() != QDialog::Accepted) return false;
  d.GetStyle(pen);
  return true;
}
// Returns true after OK with the new colour stored; after Cancel the colour keeps its value.
bool EditColour(uint32_t* colour, QWidget* owner) {
  CSolidColorDlg d(owner);
  d.SetColor(*colour);
  if (d.exec() != QDialog::Accepted) return false;
  *colour = d.GetColor();
  return true;
}
// Returns true after OK. CMarkerPage uses that answer to tick the check box that belongs to the
// style.
bool EditMarker(G_MARKERSTYLE* marker, QWidget* owner) {
  CMarkerStyleDialog d(owner);
  d.SetStyle(*marker);
  if (d.exec() != QDialog::Accepted) return false;
  *marker = d.GetStyle();
  return true;
}

}  // namespace

// ---- isoline input ---------------------------------------------------------------------------

IsoInput ParseIsoInput(const std::string& text) {
  // Splits the text at commas and decides by the number of parts: "270" is a Single, "270, 10,
  // 300" a Range of minimum, delta and maximum, and "1,2" is Wrong. One bad part makes the whole
  // text Wrong.
  IsoInput in;
  // Blank text returns the struct as constructed, so it is told apart from text that is wrong.
  if (text.find_first_not_of(" \t") == std::string::npos) return in;
  std::vector<double> values;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // For "270, 10, 300" the commas sit at 3 and 7, giving "270", " 10" and " 300". The last part
    // has no comma behind it and takes the rest of the text.
    const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double v = 0;
    // ReadNumberRule answers 0 for a number it accepts. The finite test also keeps infinities and
    // NaN away from the level table and the step arithmetic. An empty part, as in "1,,3", is
    // refused here too.
    if (part.find_first_not_of(" \t") == std::string::npos || ReadNumberRule(part, &v) != 0 || !std::isfinite(v)) {
      in.kind = IsoInput::Wrong;
      return in;
    }
    values.push_back(v);
    if (comma == std::string::npos) break;
    // After a trailing comma start equals the text length. substr() then gives an empty string,
    // and the next pass returns Wrong.
    start = comma + 1;
  }
  if (values.size() == 1) {
    in.kind = IsoInput::Single;
    in.value = values[0];
  } else if (values.size() == 3) {
    in.kind = IsoInput::Range;
    in.minimum = values[0], in.delta = values[1], in.maximum = values[2];
  } else {
    in.kind = IsoInput::Wrong;
  }
  return in;
}

// Expands a range into its values. tooSmall reports a delta that would need more than 99 steps; an
// empty result with tooSmall false means the delta points away from the maximum.
std::vector<double> IsoRangeValues(double minimum, double delta, double maximum, bool* tooSmall) {
  *tooSmall = false;
  std::vector<double> out;
  // Equal ends give one value whatever the delta is. The test comes before the delta check, so
  // "5,0,5" yields 5.
  if (minimum == maximum) return {minimum};
  // A range may have at most 99 steps. From 270 to 300 the limit is 30 / 99, about 0.303, so a
  // delta of 0.3 is refused and 10 passes. A delta of 0 between different ends is refused here as
  // well, before the division below.
  if (std::fabs(maximum - minimum) / 99 > std::fabs(delta)) {
    *tooSmall = true;
    return out;
  }
  // The step count is rounded to the nearest integer, so the maximum need not be hit exactly. 270,
  // 10, 300 gives 3 steps; 0, 3, 10 gives 3.33, also 3 steps, and the values 0, 3, 6, 9.
  const double steps = std::round((maximum - minimum) / delta);
  // A delta with the wrong sign gives a negative count: 300, 10, 270 is -3 and returns no values.
  // 300, -10, 270 is 3 and returns 300, 290, 280, 270.
  if (!std::isfinite(steps) || steps < 0) return out;
  // One value more than steps, since both ends belong to the range: 3 steps from 270 by 10 are
  // 270, 280, 290, 300.
  const int k = int(steps) + 1;
  double v = minimum;
  for (int i = 0; i < k; ++i, v += delta) out.push_back(v);
  return out;
}

// ---- Z-Values --------------------------------------------------------------------------------

CIsoValuePage::CIsoValuePage(CIsoSheet& sheet)
    : CSheetPage(155, "Z-Values", "Data=>3D-Dataset=>Z-Values"),
      m_sheet(sheet),
      m_hasData(!sheet.defaults && !sheet.values.zValues.empty()) {
  // m_hasData is false when defaults are edited or the dataset has no z values. The autoscale
  // controls then stay disabled, OnUpdate returns at once, and SaveData neither checks nor stores
  // the level count and the autoscale flag.
  auto* layout = new QGridLayout(this);
  char buf[64];
  auto* range = new QHBoxLayout;
  range->addWidget(new QLabel(T("Z-Min:"), this));
  auto* zMin = Named<QLabel>(kIsoZMin, this);
  auto* zMax = Named<QLabel>(kIsoZMax, this);
  // When defaults are edited there is no dataset to take a range from, so both labels stay blank.
  if (!sheet.defaults) {
    std::snprintf(buf, sizeof buf, "%g", sheet.values.zMin);
    zMin->setText(buf);
    std::snprintf(buf, sizeof buf, "%g", sheet.values.zMax);
    zMax->setText(buf);
  }
  range->addWidget(zMin);
  range->addWidget(new QLabel(T("Z-Max:"), this));
  range->addWidget(zMax);
  range->addStretch();
  layout->addLayout(range, 0, 0, 1, 2);
  m_list = Named<CIsoListBox>(kIsoList, this);
  // Several rows can be selected at once. Delete, Line Style and Fill Color work on the whole
  // selection, Change on its first row.
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(12);
  m_list->setFont(font);
  layout->addWidget(m_list, 1, 0, 8, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(T("Isoline Values (Min,Delta,Max):"), this));
  m_value = NewField(kIsoValue, 200);
  right->addWidget(m_value);
  auto* edit = new QHBoxLayout;
  edit->addWidget(Button(kIsoInsert, "Insert", this));
  edit->addWidget(Button(kIsoChange, "Change", this));
  edit->addWidget(Button(kIsoDelete, "Delete", this));
  right->addLayout(edit);
  auto* styles = new QHBoxLayout;
  styles->addWidget(Button(kIsoLineStyle, "Line Style...", this));
  styles->addWidget(Button(kIsoFillColour, "Fill Color...", this));
  right->addLayout(styles);
  right->addWidget(Check(kIsoColourFilling, "Color Filling between Isolines", this));
  right->addWidget(Check(kIsoShowLines, "Show Isolines", this));
  auto* autoBox = new QGroupBox(this);
  auto* al = new QGridLayout(autoBox);
  al->addWidget(Check(kIsoAutoscale, "Autoscale", autoBox), 0, 0, 1, 2);
  m_type = Named<QComboBox>(kIsoAutoType, autoBox);
  al->addWidget(new QLabel(T("Type:"), autoBox), 1, 0);
  al->addWidget(m_type, 1, 1);
  al->addWidget(new QLabel(T("Number:"), autoBox), 2, 0);
  // The limits 1 to 99 are the same ones OnUpdate and SaveData check.
  al->addLayout(
      dlgparts::SpinRow(NewField(kIsoAutoCount, 50),
                        NewSpin(kIsoAutoCountSpin, [this](int c) { IntegerSpin(this, kIsoAutoCount, c, 1, 99); })),
      2, 1);
  al->addWidget(Button(kIsoUpdate, "Update", autoBox), 3, 0, 1, 2);
  right->addWidget(autoBox);
  right->addStretch();
  layout->addLayout(right, 1, 1, 8, 1);

  // Opening.
  const ISOCONFIG& iso = sheet.iso;
  // The clamp keeps the copy loop inside the arrays even when the record holds a count out of
  // range.
  m_n = std::clamp(iso.n, 0, ISO_MAX_LEVELS);
  // The table is the record shifted by one: the header goes to entry 0 and iso.levels[0] to entry
  // 1. SaveData shifts it back.
  m_table[0] = iso.header;
  m_table[0].value = kMinValue;
  for (int i = 0; i < m_n; ++i) m_table[i + 1] = iso.levels[i];
  // The template gives new levels their pen and fill. It is the first existing level, or this
  // built-in style when there is none; its value does not matter, because the code that copies it
  // sets the value afterwards.
  m_template.line = {0, 1, 0};
  m_template.fillColor = 0x0000FF;
  if (m_n > 0) m_template = m_table[1];
  // The order of the items matters: the index is stored as levelOption1, passed to the autoscale
  // callback, and index 0 is what Enable() treats as the type that uses the number field.
  m_type->addItem(T("Standard"));
  m_type->addItem(T("Steps 1,2,5"));
  m_type->setCurrentIndex(std::clamp(sheet.values.levelOption1, 0, 1));
  SetChecked(this, kIsoAutoscale, sheet.values.levelOption2 != 0);
  SetChecked(this, kIsoColourFilling, iso.colorFilling != 0);
  SetChecked(this, kIsoShowLines, iso.showIsolines != 0);
  Field(kIsoAutoCount)->setText(QString::number(sheet.values.levelCount));
  // The list is filled before its selection signal is connected, so building the page does not
  // reach OnSelectionChanged.
  Refill();
  Enable();

  connect(findChild<QPushButton*>(QString::number(kIsoInsert)), &QPushButton::clicked, this, [this] {
    OnInsert();
    // The field holds a selection when, for example, a row was just picked. del() without a
    // selection would remove the character after the cursor, hence the test. SaveData calls
    // OnInsert directly and skips this step.
    if (m_value->hasSelectedText()) m_value->del();
    m_value->setFocus();
  });
  connect(findChild<QPushButton*>(QString::number(kIsoChange)), &QPushButton::clicked, this, [this] { OnChange(); });
  connect(findChild<QPushButton*>(QString::number(kIsoDelete)), &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(findChild<QPushButton*>(QString::number(kIsoLineStyle)), &QPushButton::clicked, this,
          [this] { OnLineStyle(); });
  connect(findChild<QPushButton*>(QString::number(kIsoFillColour)), &QPushButton::clicked, this,
          [this] { OnFillColor(); });
  connect(findChild<QPushButton*>(QString::number(kIsoUpdate)), &QPushButton::clicked, this, [this] { OnUpdate(); });
  connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  // Switching autoscale on computes new levels at once. Switching it off keeps the present levels
  // and just opens them for editing by hand.
  connect(findChild<QCheckBox*>(QString::number(kIsoAutoscale)), &QCheckBox::clicked, this, [this] {
    Enable();
    if (Checked(this, kIsoAutoscale)) OnUpdate();
  });
  // activated() reports a choice by the user, not setCurrentIndex(), so setting the stored type on
  // opening could not start an update.
  connect(m_type, qOverload<int>(&QComboBox::activated), this, [this] {
    Enable();
    if (Checked(this, kIsoAutoscale)) OnUpdate();
  });
}

// Autoscale and editing by hand exclude each other: while it is checked, Insert, Change and Delete
// are off. The number field needs both autoscale and the Standard type. Line Style and Fill Color
// are left alone, so styles can be edited in either mode.
void CIsoValuePage::Enable() {
  const bool autoscale = Checked(this, kIsoAutoscale);
  const bool standard = m_type->currentIndex() == 0;
  m_type->setEnabled(autoscale);
  ::Enable(this, kIsoAutoCount, autoscale && standard);
  ::Enable(this, kIsoAutoCountSpin, autoscale && standard);
  for (int id : {kIsoInsert, kIsoDelete, kIsoChange}) ::Enable(this, id, !autoscale);
  // This has to come last, because it overrides what the lines above may have enabled. The Update
  // button depends on this test alone.
  if (!m_hasData)
    for (int id : {kIsoAutoscale, kIsoAutoType, kIsoAutoCount, kIsoAutoCountSpin, kIsoUpdate})
      ::Enable(this, id, false);
}

// Rebuilds the rows from entries 0 to m_n. The rows refer to the table entries themselves: the
// handlers write through Level() and compare its result with &m_table[0]. A change of m_n or a
// move of entries therefore needs a refill. The rebuild drops the selection, so selected rows must
// be read first.
void CIsoValuePage::Refill() {
  ++m_refills;
  // Painting is held back while the rows are cleared and added, so the list is not redrawn for
  // each row.
  m_list->setUpdatesEnabled(false);
  m_list->clear();
  for (int i = 0; i <= m_n; ++i) m_list->AddLevel(&m_table[i]);
  m_list->setUpdatesEnabled(true);
}

// Copies the levels in list order, which need not be table order, since InsertValue appends at the
// end of the table. SaveData stores this order.
std::vector<ISOLEVEL> CIsoValuePage::Entries() const {
  std::vector<ISOLEVEL> out;
  for (int r = 0; r < m_list->count(); ++r) out.push_back(*m_list->Level(r));
  return out;
}

// The rows come out in ascending order. The callers rely on that: the first element is the topmost
// selected row and the last the lowest.
std::vector<int> CIsoValuePage::SelectedRows() const {
  std::vector<int> rows;
  for (int r = 0; r < m_list->count(); ++r)
    if (m_list->item(r)->isSelected()) rows.push_back(r);
  return rows;
}

// Starts at 1, so the min entry is not compared. Equality is exact: a range 0, 0.1, 0.3 ends on
// 0.30000000000000004, which does not count as the same level as a typed 0.3.
bool CIsoValuePage::Has(double v) const {
  for (int i = 1; i <= m_n; ++i)
    if (m_table[i].value == v) return true;
  return false;
}

// Adds a level to the table but not to the list; the caller adds the row or refills. A duplicate
// also answers true, so a range carries on past values that already exist. False means the table
// is full and the message has been shown.
bool CIsoValuePage::InsertValue(double v) {
  if (Has(v)) return true;
  if (m_n + 1 >= kMaxEntries) {
    Say(this, IDS_ISO_TOO_MANY);
    return false;
  }
  ISOLEVEL e = m_template;
  e.value = v;
  m_table[++m_n] = e;
  return true;
}

void CIsoValuePage::OnInsert() {
  const IsoInput in = ParseIsoInput(m_value->text().toStdString());
  switch (in.kind) {
    case IsoInput::Empty: return;
    case IsoInput::Wrong: Say(this, IDS_ISO_WRONG); return;
    case IsoInput::Single:
      // The duplicate test comes before the limit test, so entering an existing value in a full
      // table passes without a message.
      if (Has(in.value)) return;
      if (m_n + 1 >= kMaxEntries) {
        Say(this, IDS_ISO_TOO_MANY);
        return;
      }
      // The two tests above are the ones InsertValue makes, so here it does append, and
      // m_table[m_n] is the new entry for the list row.
      InsertValue(in.value);
      m_list->AddLevel(&m_table[m_n]);
      return;
    case IsoInput::Range: {
      // A full table is reported before the range is expanded, so an unsuitable delta gets no
      // message of its own in that case.
      if (m_n + 1 >= kMaxEntries) {
        Say(this, IDS_ISO_TOO_MANY);
        return;
      }
      bool tooSmall = false;
      const std::vector<double> values = IsoRangeValues(in.minimum, in.delta, in.maximum, &tooSmall);
      if (tooSmall) {
        Say(this, IDS_ISO_DELTA_SMALL);
        return;
      }
      // Values added before the table fills up stay. "0,1,99" has 100 values: into an empty table
      // 0 to 98 go in, and 99 brings the message and ends the loop. If each value was a duplicate,
      // m_n is unchanged and no refill is needed.
      const int before = m_n;
      for (double v : values)
        if (!InsertValue(v)) break;
      // One refill for the whole range.
      if (m_n != before) Refill();
      return;
    }
  }
}

void CIsoValuePage::OnChange() {
  const std::vector<int> rows = SelectedRows();
  // Changes the first selected row and leaves further ones as they are. Row 0 is taken as the min
  // entry, so a selection that starts there changes nothing.
  if (!rows.empty() && rows[0] >= 1) {
    auto* e = const_cast<ISOLEVEL*>(m_list->Level(rows[0]));
    const std::string text = m_value->text().toStdString();
    char* end = nullptr;
    // Reads the number at the start of the text and ignores the rest, so "270, 10, 300" gives 270.
    // Text with no number at its start, or a number that is not finite, gives 0.
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v)) v = 0;
    e->value = v;
    Refill();
  }
  // Clearing the selection leaves no selected rows, and OnSelectionChanged returns on that without
  // touching the value field.
  m_list->clearSelection();
  m_value->setFocus();
}

void CIsoValuePage::OnDelete() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) {
    Say(this, IDS_ISO_SELECT);
    return;
  }
  // The survivors are collected in a copy first. The list rows refer to m_table, so packing the
  // entries in place would overwrite ones the loop has yet to read.
  ISOLEVEL kept[ISO_MAX_LEVELS + 1];
  int n = 0;
  kept[0] = m_table[0];
  for (int r = 0; r < m_list->count(); ++r) {
    const ISOLEVEL* e = m_list->Level(r);
    // The min entry already sits in slot 0 and survives even when its row is selected. With three
    // levels and row 2 selected, rows 1 and 3 move to entries 1 and 2 and n is 2.
    if (e == &m_table[0] || m_list->item(r)->isSelected()) continue;
    kept[++n] = *e;
  }
  std::copy(kept, kept + n + 1, m_table);
  m_n = n;
  // The old rows refer to entries whose contents have moved, or that now lie beyond m_n, so the
  // list is rebuilt right after the copy.
  Refill();
  if (m_value->hasSelectedText()) m_value->del();
}

void CIsoValuePage::OnLineStyle() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) {
    Say(this, IDS_ISO_SELECT);
    return;
  }
  // The min entry has no line style, so the search starts at row 1. With rows 0, 2 and 4 selected
  // the dialog opens with the pen of row 2 and the result goes to rows 2 and 4. The message
  // appears if row 0 is the whole selection.
  auto first = std::find_if(rows.begin(), rows.end(), [](int r) { return r >= 1; });
  if (first == rows.end()) {
    Say(this, IDS_ISO_MIN_STYLE);
    return;
  }
  G_LINESTYLE pen = m_list->Level(*first)->line;
  if (EditPen(&pen, this))
    for (auto it = first; it != rows.end(); ++it) const_cast<ISOLEVEL*>(m_list->Level(*it))->line = pen;
  m_list->clearSelection();
  // The pens were changed in the table behind the rows and no value changed, so a repaint is
  // enough and no refill is made.
  m_list->viewport()->update();
}

void CIsoValuePage::OnFillColor() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) {
    Say(this, IDS_ISO_SELECT);
    return;
  }
  // Unlike the line style, the fill colour applies to the min row too. The dialog gets the colours
  // of the first and last selected rows and the number of rows, and its colours are assigned from
  // the top down.
  CColorDlg d(m_list->Level(rows.front())->fillColor, m_list->Level(rows.back())->fillColor, int(rows.size()), this);
  if (d.exec() != QDialog::Accepted) return;
  const std::vector<uint32_t> colours = d.Colours();
  // Stops at the shorter of the two lists, so rows without a colour from the dialog keep their
  // own.
  for (size_t k = 0; k < rows.size() && k < colours.size(); ++k)
    const_cast<ISOLEVEL*>(m_list->Level(rows[k]))->fillColor = colours[k];
  // Accepting fill colours also turns on the colour filling option, which SaveData then stores.
  SetChecked(this, kIsoColourFilling, true);
  m_list->viewport()->update();
}

void CIsoValuePage::OnSelectionChanged() {
  const std::vector<int> rows = SelectedRows();
  // An empty selection or one that starts with the min row leaves the field as it is; min has no
  // value to edit.
  if (rows.empty() || rows[0] < 1) return;
  char buf[64];
  // The format shows six significant digits, so 1234.5678 appears as 1234.57.
  std::snprintf(buf, sizeof buf, "%lg", m_list->Level(rows[0])->value);
  m_value->setText(buf);
  m_value->setFocus();
  // With the text selected, typing replaces it, and the Insert and Delete handlers can recognise
  // and remove it.
  m_value->selectAll();
}

// Asks the script function for new levels and replaces the table with them. The table is written
// after the answer has been checked, so an earlier return leaves the old levels in place.
void CIsoValuePage::OnUpdate() {
  if (!m_hasData) return;
  const int32_t number = GetDlgItemLong(this, kIsoAutoCount);
  // The number is checked for both types, since it goes to the callback in either case.
  if (number < 1 || number > 99) {
    Say(this, IDS_ISO_NUMBER);
    return;
  }
  Datum* args = nullptr;
  CallInfo ci{};
  if (!ql_CreateArgs(&args, 2, 0, 1, &ci)) return;
  // Arguments and matrix elements count from 1. The first argument is a 1 by 1 matrix with the
  // script value of the sheet, the second a 1 by 2 matrix with the type index and the number.
  args[1].type = args[2].type = DT_REAL_MATRIX;
  if (!vn_AllocRealMatrix(&args[1].u.m, 1, 1) || !vn_AllocRealMatrix(&args[2].u.m, 1, 2)) {
    ql_FreeArgs(args, nullptr, &ci);
    return;
  }
  args[1].u.m.re[1] = m_sheet.script;
  args[2].u.m.re[1] = std::max(0, m_type->currentIndex());
  args[2].u.m.re[2] = number;
  Datum* results = nullptr;
  // The wait cursor and the disabled window last exactly as long as the call. Both are undone
  // before the outcome is looked at, so the failure return below cannot leave the sheet locked.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  window()->setEnabled(false);
  const int ran = vn_ExecuteFunction("XYZAutoScaleCallback", args, &results, &ci);
  window()->setEnabled(true);
  QApplication::restoreOverrideCursor();
  if (!ran) {
    ql_FreeArgs(args, nullptr, &ci);
    return;
  }
  std::vector<double> values;
  // The answer may be a matrix or, for one level, a plain number. The values are copied out
  // because ql_FreeArgs releases the results next.
  if (results && results[1].type == DT_REAL_MATRIX) {
    const MatrixDesc& m = results[1].u.m;
    for (int k = 1; k <= m.count; ++k) values.push_back(m.re[k]);
  } else if (results && results[1].type == DT_REAL_SCALAR) {
    values.push_back(results[1].u.num);
  }
  ql_FreeArgs(args, results, &ci);
  // An answer with a value that is no finite number leaves the table too.
  if (values.empty() || std::any_of(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }))
    return;
  const int m = int(std::min<size_t>(values.size(), 100));
  // The gradient runs between the colours of the first and last rows now in the list, so the
  // colour range survives a rescale. The two constants serve when the list is empty.
  uint32_t first = 0x0000FF, last = 0xFF0000;
  if (m_list->count() > 0) {
    first = m_list->Level(0)->fillColor;
    last = m_list->Level(m_list->count() - 1)->fillColor;
  }
  uint32_t colours[102];
  // One colour for the min entry and one for each level. m is at most 100, so at most 101 of the
  // 102 places are used.
  MakeColorGradient(first, last, colours, m + 1);
  // With three values m is 3: entries 0 to 3 are written, entry 1 takes values[0], and four
  // colours are handed out. Entry 0 is not replaced by the template; it gets just the line and the
  // colour here.
  for (int i = 0; i <= m; ++i) {
    ISOLEVEL& e = m_table[i];
    if (i > 0) {
      e = m_template;
      e.value = values[size_t(i - 1)];
    }
    e.line = m_template.line;
    e.fillColor = colours[i];
  }
  m_table[0].value = kMinValue;
  // Set before Refill, which walks the table up to m_n.
  m_n = m;
  Refill();
  // Text left in the field would be inserted as one more level by SaveData.
  m_value->clear();
}

bool CIsoValuePage::SaveData() {
  // Text still in the field counts as if Insert had been pressed. This runs before Entries() is
  // read so that the new levels are saved as well; a value that is already a level adds nothing.
  if (!m_value->text().trimmed().isEmpty()) OnInsert();
  int count = 0;
  // The count is checked before the first write to the record, so a refusal leaves the sheet's
  // data as it was.
  if (m_hasData && !DdxInteger(kIsoAutoCount, 1, 99, &count)) return false;
  ISOCONFIG& iso = m_sheet.iso;
  const std::vector<ISOLEVEL> entries = Entries();
  // Refill adds the min entry in each case, so there is an entry 0 to take as the header. The
  // others move down by one: entry 1 becomes levels[0], and n leaves out the header.
  iso.header = entries[0];
  iso.n = int(entries.size()) - 1;
  for (int i = 1; i < int(entries.size()); ++i) iso.levels[i - 1] = entries[size_t(i)];
  iso.colorFilling = Checked(this, kIsoColourFilling) ? 1 : 0;
  iso.showIsolines = Checked(this, kIsoShowLines) ? 1 : 0;
  if (m_hasData) {
    m_sheet.values.levelCount = count;
    m_sheet.values.levelOption2 = Checked(this, kIsoAutoscale) ? 1 : 0;
  }
  // The type is stored even without data, unlike the count and the autoscale flag. A combo box
  // without a selection has index -1, which is stored as 0.
  m_sheet.values.levelOption1 = std::max(0, m_type->currentIndex());
  return true;
}

// ---- Isoline -----------------------------------------------------------------------------------

namespace {

// Fills its controls from the isoline record and the contour settings and writes them back in
// SaveData. The label font is the exception: the font dialog is given the record's font directly.
class C2DConfigPage : public CSheetPage {
 public:
  explicit C2DConfigPage(CIsoSheet& sheet) : CSheetPage(157, "Isoline", "Data=>3D-Dataset=>Isolines"), m_sheet(sheet) {
    auto* layout = new QGridLayout(this);
    auto* format = new QGroupBox(T("Label Format"), this);
    auto* fl = new QGridLayout(format);
    fl->addWidget(Check(kIsolineAutoFormat, "Automatic", format), 0, 0, 1, 2);
    fl->addWidget(Radio(kIsolineDecimal, "Decimal Format", format), 1, 0, 1, 2);
    fl->addWidget(Radio(kIsolineExponential, "Exponential Format", format), 2, 0, 1, 2);
    fl->addWidget(new QLabel(T("Decimals:"), format), 3, 0);
    fl->addLayout(dlgparts::SpinRow(
                      NewField(kIsolineDecimals, 50),
                      NewSpin(kIsolineDecimalsSpin, [this](int c) { IntegerSpin(this, kIsolineDecimals, c, 0, 10); })),
                  3, 1);
    auto* connection = new QGroupBox(T("Isolines"), this);
    auto* cl = new QVBoxLayout(connection);
    cl->addWidget(Radio(kIsolinePolygon, "Polygon", connection));
    cl->addWidget(Radio(kIsolineSpline, "Spline", connection));
    auto* labels = new QGroupBox(T("Labels"), this);
    auto* ll = new QGridLayout(labels);
    ll->addWidget(Radio(kIsolineLabelsHorizontal, "Horizontal", labels), 0, 0);
    ll->addWidget(Radio(kIsolineLabelsAlongLine, "Fit to Gradient", labels), 1, 0);
    ll->addWidget(Check(kIsolineLabelsInLineColour, "In Line Color", labels), 2, 0);
    ll->addWidget(Check(kIsolineLabelsBoxed, "In a Box", labels), 3, 0);
    ll->addWidget(Button(kIsolineLabelsFont, "Font...", labels), 4, 0);
    auto* placement = Named<QComboBox>(kIsolineLabelsPlacement, labels);
    // The order of the texts is the meaning of contourOption1: index 0 is no labels, index 4 the
    // random placement.
    for (const char* t : {"None (No Labels are Inserted)", "User (Insert Labels Interactive)",
                          "Stripes (Three Vertical Stripes)", "Middle (One Label per Isoline)",
                          "Random (One Label per Isoline)"})
      placement->addItem(T(t));
    ll->addWidget(new QLabel(T("Label:"), labels), 5, 0);
    ll->addWidget(placement, 6, 0);
    layout->addWidget(format, 0, 0);
    layout->addWidget(connection, 1, 0);
    layout->addWidget(labels, 0, 1, 2, 1);

    const ISOCONFIG& iso = sheet.iso;
    // The automatic format and the label placement belong to a dataset. When defaults are edited
    // the box is unchecked, the placement shows index 2, both are disabled, and SaveData leaves
    // both settings alone.
    SetChecked(this, kIsolineAutoFormat, !sheet.defaults && sheet.contours.contourOption2 != 0);
    SetChecked(this, sheet.contours.exponential ? kIsolineExponential : kIsolineDecimal, true);
    Field(kIsolineDecimals)->setText(QString::number(sheet.contours.decimals));
    SetChecked(this, iso.connection ? kIsolineSpline : kIsolinePolygon, true);
    // 8 stands for horizontal labels and any other value is shown as following the gradient;
    // SaveData writes 8 or 4.
    SetChecked(this, iso.labelOrientation != 8 ? kIsolineLabelsAlongLine : kIsolineLabelsHorizontal, true);
    SetChecked(this, kIsolineLabelsInLineColour, iso.labelColor == 2);
    SetChecked(this, kIsolineLabelsBoxed, iso.labelBox == 1);
    placement->setCurrentIndex(sheet.defaults ? 2 : std::clamp(sheet.contours.contourOption1, 0, 4));
    if (sheet.defaults) {
      ::Enable(this, kIsolineAutoFormat, false);
      ::Enable(this, kIsolineLabelsPlacement, false);
    }
    connect(findChild<QCheckBox*>(QString::number(kIsolineAutoFormat)), &QCheckBox::clicked, this,
            [this] { EnableFormat(); });
    connect(findChild<QPushButton*>(QString::number(kIsolineLabelsFont)), &QPushButton::clicked, this,
            [this] { ChooseFontDlg(window(), &m_sheet.iso.labelFont); });
    // Needed once here, because setting the check box from code does not emit clicked().
    EnableFormat();
  }

  bool SaveData() override {
    int decimals = 0;
    // The one check that can fail comes before the first write, so a refused value leaves the
    // record unchanged.
    if (!DdxInteger(kIsolineDecimals, 0, 10, &decimals)) return false;
    ISOCONFIG& iso = m_sheet.iso;
    m_sheet.contours.decimals = decimals;
    m_sheet.contours.exponential = Checked(this, kIsolineExponential);
    // The sign carries the format: 2 decimals are stored as 2 in decimal format and as -3 in
    // exponential format. The complement keeps 0 decimals distinct, since ~0 is -1, where a plain
    // minus would give 0 for both.
    iso.labelFormat = m_sheet.contours.exponential ? ~decimals : decimals;
    iso.connection = Checked(this, kIsolineSpline) ? 1 : 0;
    iso.labelOrientation = Checked(this, kIsolineLabelsHorizontal) ? 8 : 4;
    iso.labelColor = Checked(this, kIsolineLabelsInLineColour) ? 2 : 0;
    iso.labelBox = Checked(this, kIsolineLabelsBoxed) ? 1 : 0;
    if (!m_sheet.defaults) {
      m_sheet.contours.contourOption2 = Checked(this, kIsolineAutoFormat) ? 1 : 0;
      m_sheet.contours.contourOption1 = findChild<QComboBox*>(QString::number(kIsolineLabelsPlacement))->currentIndex();
    }
    return true;
  }

 private:
  // Decimals and the choice of format matter just while the format is not automatic.
  void EnableFormat() {
    const bool automatic = Checked(this, kIsolineAutoFormat);
    for (int id : {kIsolineDecimals, kIsolineDecimalsSpin, kIsolineDecimal, kIsolineExponential})
      ::Enable(this, id, !automatic);
  }
  CIsoSheet& m_sheet;
};

// ---- 3D Surface / Bars -----------------------------------------------------------------------------

int SurfaceTypeId(int type) {
  // Types 0 to 5 have consecutive ids from kSurfaceGrid, while 6 and 7, the bars of the original
  // data, have ids of their own. Loading, grouping and saving go through this mapping, so they
  // agree on it.
  return type == 6 ? kSurfaceOriginalBarsSolid : type == 7 ? kSurfaceOriginalBarsByZ : kSurfaceGrid + type;
}

// Edits the display part of the surface record. CHullPage edits the outside fields of the same
// record, so SaveData must write its own fields one by one and not replace the record.
class C3DConfigPage : public CSheetPage {
 public:
  explicit C3DConfigPage(CIsoSheet& sheet)
      : CSheetPage(158, "3D Surface / Bars", "Data=>3D-Dataset=>3D-Surface"), m_sheet(sheet) {
    auto* layout = new QGridLayout(this);
    auto* types = new QGroupBox(T("Interpolation Matrix:"), this);
    auto* tl = new QVBoxLayout(types);
    // The index of a text is the stored displayType. The first six go into the box for the
    // interpolation matrix, the last two into the box for the original data.
    static const char* const kTypes[8] = {"Grid without Hidden Line Removal",
                                          "Surface in a Solid Color",
                                          "Surface with Color Gradient",
                                          "Spikes",
                                          "Bargraph filled in a Solid Color",
                                          "Bargraph, Bar Color depending on Z Value",
                                          "Bargraph, Bars filled in a Solid Color",
                                          "Bargraph, Bar Color depending on Z Value"};
    for (int t = 0; t < 6; ++t) tl->addWidget(Radio(SurfaceTypeId(t), kTypes[t], types));
    auto* original = new QGroupBox(T("Original Data:"), this);
    auto* ol = new QVBoxLayout(original);
    for (int t = 6; t < 8; ++t) ol->addWidget(Radio(SurfaceTypeId(t), kTypes[t], original));
    auto* options = new QGroupBox(T("Surface Options"), this);
    auto* sl = new QVBoxLayout(options);
    static const char* const kOptions[4] = {"Grid only", "Grid and Isolines ", "Gridlines for x=constant",
                                            "Gridlines for y=constant"};
    for (int o = 0; o < 4; ++o) sl->addWidget(Radio(kSurfaceGridOnly + o, kOptions[o], options));
    // Radio buttons exclude each other just within one parent by default. The eight types are
    // spread over two boxes, so a common group makes them a single choice.
    auto* types2 = new QButtonGroup(this);
    for (int t = 0; t < 8; ++t) types2->addButton(findChild<QRadioButton*>(QString::number(SurfaceTypeId(t))));
    layout->addWidget(types, 0, 0);
    layout->addWidget(original, 1, 0);
    layout->addWidget(options, 0, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(T("Bar Width in Percent of Axis Length:"), this));
    bar->addWidget(NewField(kSurfaceBarWidth));
    layout->addLayout(bar, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button(kSurfaceLineStyle, "Line Style...", this));
    buttons->addWidget(Button(kSurfaceFillColour, "Fill Color...", this));
    layout->addLayout(buttons, 1, 1);

    const SURFACECONFIG& s = sheet.surface.surface;
    SetChecked(this, SurfaceTypeId(std::clamp<int>(s.displayType, 0, 7)), true);
    SetChecked(this, kSurfaceGridOnly + std::clamp(s.surfaceOptions, 0, 3), true);
    Field(kSurfaceBarWidth)->setText(Q(dlgparts::Shown(s.barWidth)));
    // With the matrix flag set, the bars of the original data and their width cannot be chosen.
    if (sheet.surface.matrix)
      for (int id : {kSurfaceOriginalBarsSolid, kSurfaceOriginalBarsByZ, kSurfaceBarWidth}) ::Enable(this, id, false);
    // The accepted pen goes into the sheet's record at once; SaveData does not handle it. The fill
    // colour below works the same way.
    connect(findChild<QPushButton*>(QString::number(kSurfaceLineStyle)), &QPushButton::clicked, this,
            [this] { EditPen(&m_sheet.surface.surface.gridLine, this); });
    connect(findChild<QPushButton*>(QString::number(kSurfaceFillColour)), &QPushButton::clicked, this,
            [this] { EditColour(&m_sheet.surface.surface.fillColor, this); });
  }

  bool SaveData() override {
    SURFACECONFIG& s = m_sheet.surface.surface;
    // Starts from the stored width, so a disabled field is neither checked nor changes it.
    double width = s.barWidth;
    if (Field(kSurfaceBarWidth)->isEnabled() && !DdxNumber(kSurfaceBarWidth, 0.1, 100, &width)) return false;
    s.barWidth = width;
    for (int t = 0; t < 8; ++t)
      if (Checked(this, SurfaceTypeId(t))) s.displayType = int16_t(t);
    for (int o = 0; o < 4; ++o)
      if (Checked(this, kSurfaceGridOnly + o)) s.surfaceOptions = o;
    return true;
  }

 private:
  CIsoSheet& m_sheet;
};

// ---- Hull -------------------------------------------------------------------------------------------

class CHullPage : public CSheetPage {
 public:
  // Works on two records: the hull settings, and the fields of the surface record for the area
  // outside the hull. The pens and the outside colour are changed in place by their dialogs; the
  // other controls are stored by SaveData.
  explicit CHullPage(CIsoSheet& sheet) : CSheetPage(156, "Hull", "Data=>3D-Dataset=>Hull"), m_sheet(sheet) {
    auto* layout = new QGridLayout(this);
    auto* hull = new QGroupBox(T("Hull"), this);
    auto* hl = new QVBoxLayout(hull);
    // The index is the stored hullType, and the button ids follow it from kHullNone.
    static const char* const kTypes[6] = {"No Hull", "North Line", "North Line (Spline)", "Entire Hull",
                                          "Entire Hull (Spline)", "User Defined"};
    for (int t = 0; t < 6; ++t) hl->addWidget(Radio(kHullNone + t, kTypes[t], hull));
    hl->addWidget(Button(kHullLineStyle, "Line Style...", hull));
    auto* outside = new QGroupBox(T("3D Surface"), this);
    auto* ol = new QGridLayout(outside);
    ol->addWidget(Radio(kHullClip, "Clip against Hull", outside), 0, 0, 1, 2);
    ol->addWidget(Radio(kHullExtrapolate, "Extrapolate outside Hull", outside), 1, 0, 1, 2);
    ol->addWidget(Radio(kHullSetZ, "Set Z-Value To:", outside), 2, 0);
    ol->addWidget(NewField(kHullOutsideZ, 100), 2, 1);
    ol->addWidget(Button(kHullOutsideColour, "Color...", outside), 3, 0);
    ol->addWidget(Button(kHullOutsideLineStyle, "Line Style...", outside), 3, 1);
    auto* labels = new QGroupBox(T("Isoline Plot"), this);
    auto* ll = new QGridLayout(labels);
    ll->addWidget(Check(kHullLabels, "Label:", labels), 0, 0);
    ll->addWidget(Radio(kHullLabelsHorizontal, "Horizontal", labels), 1, 0);
    ll->addWidget(Radio(kHullLabelsVertical, "Vertical", labels), 2, 0);
    ll->addWidget(new QLabel(T("Distance:"), labels), 3, 0);
    ll->addWidget(NewField(kHullLabelDistance), 3, 1);
    ll->addWidget(Button(kHullLabelsLineStyle, "Line Style...", labels), 4, 0);
    // Each group of radio buttons is a group of its own.
    for (QGroupBox* g : {hull, outside, labels}) {
      auto* group = new QButtonGroup(g);
      // Takes the buttons that exist at this moment, so the boxes must be filled before this loop.
      for (QRadioButton* r : g->findChildren<QRadioButton*>()) group->addButton(r);
    }
    layout->addWidget(hull, 0, 0, 2, 1);
    layout->addWidget(outside, 0, 1);
    layout->addWidget(labels, 1, 1);

    const HULLCONFIG& h = sheet.hull.hull;
    const SURFACECONFIG& s = sheet.surface.surface;
    SetChecked(this, kHullNone + std::clamp<int>(h.hullType, 0, 5), true);
    // The three ids from kHullClip on stand for outsideMode 0 to 2; SaveData reads them back the
    // same way.
    SetChecked(this, kHullClip + std::clamp<int>(s.outsideMode, 0, 2), true);
    Field(kHullOutsideZ)->setText(Q(dlgparts::Shown(s.outsideZ)));
    SetChecked(this, kHullLabels, h.labelsOn != 0);
    SetChecked(this, h.horizontalLabels == 1 ? kHullLabelsHorizontal : kHullLabelsVertical, true);
    Field(kHullLabelDistance)->setText(Q(dlgparts::Shown(h.labelDistance)));
    connect(findChild<QPushButton*>(QString::number(kHullLineStyle)), &QPushButton::clicked, this,
            [this] { EditPen(&m_sheet.hull.hull.hullLine, this); });
    connect(findChild<QPushButton*>(QString::number(kHullLabelsLineStyle)), &QPushButton::clicked, this,
            [this] { EditPen(&m_sheet.hull.hull.labelLine, this); });
    connect(findChild<QPushButton*>(QString::number(kHullOutsideColour)), &QPushButton::clicked, this,
            [this] { EditColour(&m_sheet.surface.surface.outsideColor, this); });
    connect(findChild<QPushButton*>(QString::number(kHullOutsideLineStyle)), &QPushButton::clicked, this,
            [this] { EditPen(&m_sheet.surface.surface.outsideLine, this); });
  }

  // The accepted outside value: the z axis widened by a quarter on each
  // side, or -1e10 to 1e10 when the axis range is 0 to 0 (the defaults).
  void OutsideRange(double* lower, double* upper) const {
    const double a = m_sheet.hull.zMin, b = m_sheet.hull.zMax;
    if ((a == 0 && b == 0) || m_sheet.defaults) {
      *lower = -1e10, *upper = 1e10;
      return;
    }
    // min and max let a reversed axis work too: 100 to 300 and 300 to 100 both have a quarter of
    // 50 and accept 50 to 350.
    const double lo = std::min(a, b), hi = std::max(a, b), w = (hi - lo) / 4;
    *lower = lo - w, *upper = hi + w;
  }

  bool SaveData() override {
    double lower = 0, upper = 0, z = 0, distance = 0;
    OutsideRange(&lower, &upper);
    // Both fields are checked before the first write. The outside value is checked whichever
    // outside mode is selected.
    if (!DdxNumber(kHullOutsideZ, lower, upper, &z)) return false;
    if (!DdxNumber(kHullLabelDistance, -10, 10, &distance)) return false;
    HULLCONFIG& h = m_sheet.hull.hull;
    SURFACECONFIG& s = m_sheet.surface.surface;
    s.outsideZ = z;
    h.labelDistance = distance;
    for (int t = 0; t < 6; ++t)
      if (Checked(this, kHullNone + t)) h.hullType = int16_t(t);
    for (int t = 0; t < 3; ++t)
      if (Checked(this, kHullClip + t)) s.outsideMode = int16_t(t);
    h.labelsOn = Checked(this, kHullLabels) ? 1 : 0;
    h.horizontalLabels = Checked(this, kHullLabelsHorizontal) ? 1 : 0;
    return true;
  }

 private:
  CIsoSheet& m_sheet;
};

// ---- Scatter Plot -------------------------------------------------------------------------------------

class CMarkerPage : public CSheetPage {
 public:
  // Builds one row per marker kind from a table that pairs the check box with its style button.
  // Offsets and check boxes are stored by SaveData, while fonts and styles are changed by OnButton
  // when their dialog is accepted.
  explicit CMarkerPage(CIsoSheet& sheet)
      : CSheetPage(159, "Scatter Plot", "Data=>3D-Dataset=>Scatter Plot"), m_sheet(sheet) {
    auto* layout = new QGridLayout(this);
    struct Row {
      int check, button;
      const char* text;
      const char* buttonText;
    } rows[] = {{kScatterZLabels, kScatterZLabelsFont, "Show Z-Labels:", "Font..."},
                {kScatterPoints, kScatterPointsStyle, "Scatter Plot:", "Symbol Style..."},
                {kScatterMinimum, kScatterMinimumStyle, "Minimum:", "Symbol Style..."},
                {kScatterMaximum, kScatterMaximumStyle, "Maximum:", "Symbol Style..."},
                {kScatterBubbles, kScatterBubbleOptions, "Bubble Plot:", "Options..."}};
    int r = 0;
    for (const Row& row : rows) {
      layout->addWidget(Check(row.check, row.text, this), r, 0);
      QPushButton* b = Button(row.button, row.buttonText, this);
      layout->addWidget(b, r++, 1);
      // The ids are captured by value, because the table of rows is a local that is gone by the
      // time a button is clicked.
      connect(b, &QPushButton::clicked, this, [this, id = row.button, check = row.check] {
        // Accepting the font, style or options dialog also ticks the row's check box, so what was
        // just set up is switched on; Cancel leaves the box as it was.
        if (OnButton(id)) SetChecked(this, check, true);
      });
    }
    layout->addWidget(Check(kScatterIndexLabels, "Show Z-Index Labels", this), r++, 0, 1, 2);
    layout->addWidget(new QLabel(T("X-Offset:"), this), r, 0);
    layout->addWidget(NewField(kScatterXOffset), r++, 1);
    layout->addWidget(new QLabel(T("Y-Offset:"), this), r, 0);
    layout->addWidget(NewField(kScatterYOffset), r++, 1);

    const SCATTERCONFIG& s = sheet.markers.scatter;
    SetChecked(this, kScatterZLabels, s.zLabels != 0);
    SetChecked(this, kScatterIndexLabels, s.indexLabels != 0);
    // Bit 1 of scatterFlags switches the scatter points, bit 4 the bubbles.
    SetChecked(this, kScatterPoints, (s.scatterFlags & 1) != 0);
    SetChecked(this, kScatterBubbles, (s.scatterFlags & 4) != 0);
    SetChecked(this, kScatterMinimum, s.markMin != 0);
    SetChecked(this, kScatterMaximum, s.markMax != 0);
    // Offsets are kept as integer hundredths: a stored 150 shows as 1.5.
    Field(kScatterXOffset)->setText(Q(dlgparts::Shown(s.labelXOffset / 100.0)));
    Field(kScatterYOffset)->setText(Q(dlgparts::Shown(s.labelYOffset / 100.0)));
  }

  // Answers true when the dialog behind the button was accepted and its result stored, false after
  // Cancel or for an id it does not know.
  bool OnButton(int id) {
    SCATTERCONFIG& s = m_sheet.markers.scatter;
    switch (id) {
      // The label fonts of a dataset are one: the isoline labels' font.
      case kScatterZLabelsFont: return ChooseFontDlg(window(), &m_sheet.iso.labelFont);
      case kScatterPointsStyle: return EditMarker(&s.pointMarker, this);
      case kScatterMinimumStyle: return EditMarker(&s.minMarker, this);
      case kScatterMaximumStyle: return EditMarker(&s.maxMarker, this);
      case kScatterBubbleOptions: {
        // Sizes and flags are copies and come back only after OK. The marker goes in as a pointer
        // to the record, so a marker style accepted inside the bubble dialog is stored at once.
        BubbleOptions b{m_sheet.markers.size1, m_sheet.markers.size2, s.bubbleFlags, &s.pointMarker};
        if (RunBubbleDialog(b, this) != 1) return false;
        m_sheet.markers.size1 = b.minimum;
        m_sheet.markers.size2 = b.maximum;
        s.bubbleFlags = b.flags;
        return true;
      }
      default: return false;
    }
  }

  bool SaveData() override {
    double x = 0, y = 0;
    // Both offsets are checked before either is stored.
    if (!DdxNumber(kScatterXOffset, -144, 144, &x)) return false;
    if (!DdxNumber(kScatterYOffset, -144, 144, &y)) return false;
    SCATTERCONFIG& s = m_sheet.markers.scatter;
    // Digits beyond the hundredths are cut towards zero: 1.239 becomes 123 and -1.239 becomes
    // -123.
    s.labelXOffset = int32_t(std::trunc(x * 100));
    s.labelYOffset = int32_t(std::trunc(y * 100));
    s.zLabels = Checked(this, kScatterZLabels) ? 1 : 0;
    s.indexLabels = Checked(this, kScatterIndexLabels) ? 1 : 0;
    // Clears and sets bits 1 and 4 and keeps the others. Flags of 7 with points off and bubbles on
    // become 2 | 4 = 6.
    s.scatterFlags =
        (s.scatterFlags & ~5) | (Checked(this, kScatterPoints) ? 1 : 0) | (Checked(this, kScatterBubbles) ? 4 : 0);
    s.markMin = Checked(this, kScatterMinimum) ? 1 : 0;
    s.markMax = Checked(this, kScatterMaximum) ? 1 : 0;
    return true;
  }

 private:
  CIsoSheet& m_sheet;
};

// Edits the caller's options through a reference, so they must outlive the dialog. Sizes and flags
// are written in accept(), after both fields have passed.
class CBubbleDlg : public CModalDialog1 {
 public:
  CBubbleDlg(BubbleOptions& options, QWidget* parent) : CModalDialog1(530, parent), m_options(options) {
    setWindowTitle(T("Bubble Options"));
    m_helpKey = Tr("Data=>3D-Dataset=>Scatter Plot");
    auto* layout = new QVBoxLayout(this);
    auto* size = new QGroupBox(T("Z-Value"), this);
    auto* sl = new QVBoxLayout(size);
    sl->addWidget(Radio(kBubbleArea, "Bubble Area", size));
    sl->addWidget(Radio(kBubbleDiameter, "Bubble Diameter", size));
    auto* fill = new QGroupBox(T("Fill Color"), this);
    auto* fl = new QVBoxLayout(fill);
    fl->addWidget(Radio(kBubbleMarkerFill, "Use Marker Fill Color", fill));
    fl->addWidget(Radio(kBubbleFillByZ, "Fill Color depending on Z Value", fill));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(T("Z-Minimum:"), this), 0, 0);
    grid->addWidget(dlgparts::Field(kBubbleZMinimum, this), 0, 1);
    grid->addWidget(new QLabel(T("Z-Maximum:"), this), 1, 0);
    grid->addWidget(dlgparts::Field(kBubbleZMaximum, this), 1, 1);
    grid->addWidget(Button(kBubbleMarkerStyle, "Marker Style...", this), 2, 0, 1, 2);
    layout->addWidget(size);
    layout->addWidget(fill);
    layout->addLayout(grid);
    layout->addWidget(dlgparts::Buttons(this));
    // Each choice is a pair of bits: 4 area or 8 diameter, and 1 marker fill or 2 fill by z.
    // Loading tests just 8 and 2, so options with neither bit open as area with marker fill.
    SetChecked(this, options.flags & 8 ? kBubbleDiameter : kBubbleArea, true);
    SetChecked(this, options.flags & 2 ? kBubbleFillByZ : kBubbleMarkerFill, true);
    DialogField(this, kBubbleZMinimum)->setText(Q(dlgparts::Shown(options.minimum)));
    DialogField(this, kBubbleZMaximum)->setText(Q(dlgparts::Shown(options.maximum)));
    connect(findChild<QPushButton*>(QString::number(kBubbleMarkerStyle)), &QPushButton::clicked, this, [this] {
      if (m_options.marker) EditMarker(m_options.marker, this);
    });
  }
  void accept() override {
    double lo = 0, hi = 0;
    // A refused field returns without reaching QDialog::accept(), so the dialog stays open and the
    // options are unchanged.
    if (!dlgparts::CheckNumber(this, DialogField(this, kBubbleZMinimum), 0.01, 20, &lo)) return;
    if (!dlgparts::CheckNumber(this, DialogField(this, kBubbleZMaximum), 0.01, 20, &hi)) return;
    // The record keeps hundredths of a centimetre, truncated.
    m_options.minimum = std::trunc(lo * 100) / 100;
    // An entry of 1.239 is stored as 1.23.
    m_options.maximum = std::trunc(hi * 100) / 100;
    // Replaces the flags as a whole with one bit from each pair: area with marker fill gives 5,
    // diameter with fill by z gives 10.
    m_options.flags = uint16_t((Checked(this, kBubbleFillByZ) ? 2 : 1) | (Checked(this, kBubbleDiameter) ? 8 : 4));
    QDialog::accept();
  }

 private:
  BubbleOptions& m_options;
};

}  // namespace

// Answers 1 after OK and 2 otherwise; CMarkerPage copies the values back on 1.
int RunBubbleDialog(BubbleOptions& options, QWidget* parent) {
  CBubbleDlg d(options, parent);
  return d.exec() == QDialog::Accepted ? 1 : 2;
}

// ---- the sheet ------------------------------------------------------------------------------------------

int RunIsoSheet(CIsoSheet& sheet, QWidget* parent) {
  // The sheet's own caption is used for a dataset that has one. Defaults get the general title
  // even if a caption is set, from the resource string or else the built-in text.
  std::string caption = sheet.caption;
  if (sheet.defaults || caption.empty()) {
    caption = ResString(7901);
    if (caption.empty()) caption = Tr("3D Dataset Configuration");
  }
  CPropertySheetDlg dlg(caption, parent);
  // The pages hold references to the same sheet object, so it has to outlive the modal run. Each
  // page writes its own part of it; the label font is the part that two pages, Isoline and Scatter
  // Plot, can both change.
  dlg.AddPage(new CIsoValuePage(sheet));
  dlg.AddPage(new C2DConfigPage(sheet));
  dlg.AddPage(new C3DConfigPage(sheet));
  dlg.AddPage(new CHullPage(sheet));
  dlg.AddPage(new CMarkerPage(sheet));
  dlg.SetActivePage(0);
  return dlg.DoModal();
}

// Registers the function that runs the sheet for a CIsoSheet. Without widgets it answers 2 and
// leaves the sheet's data untouched.
void InstallIsoSheet() {
  CIsoSheet::SetEditor([](CIsoSheet& s) {
    if (!dlgparts::HaveWidgets()) return 2;
    // The owner window is looked up at each call, so the sheet belongs to the owner current at
    // that time and not to the one at installation.
    return RunIsoSheet(s, GetDialogOwner());
  });
}

// Takes the editor out again by registering a null one.
void RemoveIsoSheet() { CIsoSheet::SetEditor(nullptr); }
