// The axis parameters dialog and the axis label dialog.
#include "axis_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/axis_data.h"
#include "model/date_formats.h"
#include "dialog_parts.h"
#include "document_texts.h"
#include "number_texts.h"
#include "script_dialogs.h"
#include "shell_base.h"
#include "util/util_scale.h"

namespace {

// Reads the bytes as UTF-8, so model texts in Windows-1252 must not come through here; the label
// dialog converts those with dlgparts::FromModel.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString T(const char* english) { return Q(Tr(english)); }

// The items of a string-table entry separated by "|" (English fallbacks
// when no language library answers).
QStringList Items(int id) {
  // The order of the items matters more than their words: the callers work with list positions, so
  // a translated entry must keep the order of the fallback below.
  std::string s = ResString(unsigned(id));
  if (s.empty()) {
    switch (id) {
      case IDS_AXIS_TYPES: s = "Linear|Log Scale|Square Scale|Date-Time"; break;
      case IDS_AXIS_TYPES_POLAR: s = "Linear|Log Scale|Square Scale|Date-Time|Polar"; break;
      case IDS_DATE_UNITS: s = "Second(s)|Minute(s)|Hour(s)|Day(s)|Month|Year(s)"; break;
      case IDS_AXIS_FORMATS: s = "Decimal|Exponential"; break;
      default: break;
    }
  }
  // An id with neither a table entry nor a fallback gives a list of one empty item, not an empty
  // list, because split keeps empty parts.
  return Q(s).split('|');
}

// Fills the first "%1" and then the first "%2"; a pattern without one of the marks simply drops
// that value. "%1 to %2" with 3 and 7 gives "3 to 7".
std::string Fill2(std::string pattern, const std::string& first, const std::string& second) {
  size_t at = pattern.find("%1");
  if (at != std::string::npos) pattern.replace(at, 2, first);
  at = pattern.find("%2");
  if (at != std::string::npos) pattern.replace(at, 2, second);
  return pattern;
}

// The length of a date step unit in days (months and years as 30 and 365
// days, as the dialog reads a step in days).
double UnitDays(uint16_t flags) {
  // The first bit that matches decides, and flags without any of these bits count as days. A step
  // of 2 with AXIS_HOURS is thus worth 2 * 1/24 = 0.083 days.
  if (flags & AXIS_SECONDS) return 1.0 / 86400;
  if (flags & AXIS_MINUTES) return 1.0 / 1440;
  if (flags & AXIS_HOURS) return 1.0 / 24;
  if (flags & AXIS_MONTHS) return 30;
  if (flags & AXIS_YEARS) return 365;
  return 1;
}

// Made for single numbers: snprintf cuts a result longer than 63 characters instead of writing
// past the buffer.
std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Type positions of the list: 0 linear, 1 logarithmic, 2 square, 3 date-time, 4 polar.
int PositionOfFlags(uint16_t flags) {
  // These positions index the type list, m_copies and the bits tables, so a new type needs the
  // same place in all of them.
  switch (AxisScaleType(flags)) {
    case AXIS_LOG: return 1;
    case AXIS_SQUARE: return 2;
    case AXIS_DATE: return 3;
    case AXIS_ANGLE:
    case AXIS_RADIUS: return 4;
    default: return 0;
  }
}

// The bits WithType keeps when it puts in another type. Those of kAllUnits lie inside this mask,
// so a date unit outlives a change of type and is there again when the user comes back to dates.
constexpr uint16_t kTypeMask = 0x3FCB;
// Indexed by the position in the date unit list: ShowRecord goes from bit to position,
// ReadControls from position to bit. The order must match the items of IDS_DATE_UNITS.
constexpr uint16_t kUnitBits[6] = {AXIS_SECONDS, AXIS_MINUTES, AXIS_HOURS, AXIS_DAYS, AXIS_MONTHS, AXIS_YEARS};
// Cleared as a group before one unit is set, so that the unit chosen before does not stay beside
// the new one; ShowRecord takes the first bit it finds.
constexpr uint16_t kAllUnits = 0x0FC0;

// The old type has to be masked out before the new one goes in, else the bits of two types would
// be mixed. A type of 0 leaves a linear scale.
uint16_t WithType(uint16_t flags, uint16_t type) { return uint16_t((flags & kTypeMask) | type); }

// The unfinished number: the first character after the number (blanks
// skipped) is a sign or an exponent letter, as while "1e" or "-" is typed.
bool Unfinished(const std::string& s) {
  // Both helpers check the index first, so the scan below may run up to the end of the text
  // without a test of its own.
  auto blank = [&](size_t i) { return i < s.size() && (s[i] == ' ' || s[i] == '\t'); };
  // The cast matters: isdigit is undefined for negative values, which a plain char may hold for
  // bytes above 127.
  auto digit = [&](size_t i) { return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); };
  size_t i = 0;
  while (blank(i)) ++i;
  const size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (digit(i)) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (digit(i)) ++i, ++digits;
  }
  // Without a digit there is no number, and the scan goes back to its start so that a lone sign is
  // what gets judged. For "-" i moves to 1, returns to 0, and the sign found there makes the text
  // unfinished.
  if (!digits) {
    i = start;
  } else if (i < s.size() && std::string("DEde").find(s[i]) != std::string::npos) {
    // An exponent is taken only with at least one digit. "1e5" is passed to its end and counts as
    // finished; in "1e" and "1e+" i stays on the letter, which the last test then finds.
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (digit(j)) {
      while (digit(j)) ++j;
      i = j;
    }
  }
  while (blank(i)) ++i;
  // Other leftovers are not unfinished: "12x" stops at the x and gives false, so the caller goes
  // on to ReadNumberRule, which judges the text.
  return i < s.size() && std::string("+-DEde").find(s[i]) != std::string::npos;
}

}  // namespace

// ---- dates ------------------------------------------------------------------------------

std::string CAxisDataDlgUi::DateText(double value) {
  // "%c" follows LC_TIME, so the locale is set before formatting. ParseDate sets it the same way,
  // which lets a text written here be read back.
  CSetLocale locale(LC_TIME, "");
  return FormatOleDate(DateFromDouble(value), "%c");
}

// Tries the C library's formats first and Qt's locale formats after them; the first that takes the
// whole text wins. On failure *value keeps what it held.
bool CAxisDataDlgUi::ParseDate(const std::string& full, double* value) {
  const std::string text = full.substr(0, 100);
  // A tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 1 becomes February
  // 2024.
  auto ole = [](const std::tm& t) {
    return OleDateMake(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  };
  // strptime checks the day without regard to the month, so 30 February gets through it and is
  // stopped here. The month is tested before DaysInMonth is asked, which therefore sees only 1 to
  // 12.
  auto valid = [](const std::tm& t) {
    return t.tm_year + 1900 >= 100 && t.tm_year + 1900 <= 9999 && t.tm_mon >= 0 && t.tm_mon < 12 &&
           t.tm_mday >= 1 && t.tm_mday <= DaysInMonth(t.tm_year + 1900, t.tm_mon + 1);
  };
  {
    // What the dialog shows ("%c") and the C library's other forms.
    CSetLocale locale(LC_TIME, "");
    // A format has to use up the whole text, so the short "%x" cannot swallow a date and lose the
    // time typed behind it.
    for (const char* f : {"%c", "%x %X", "%x %H:%M", "%x"}) {
      // Zeroed afresh for each format, so nothing stays from a failed try, and parts the format
      // lacks are 0: a date read with "%x" alone means midnight.
      std::tm t{};
      const char* end = strptime(text.c_str(), f, &t);
      if (!end) continue;
      while (*end == ' ' || *end == '\t') ++end;
      // Blanks at the end are allowed, other leftovers are not; the next format gets its chance.
      if (*end || !valid(t)) continue;
      *value = DoubleFromDate(ole(t));
      return true;
    }
  }
  const QString s = Q(text).trimmed();
  const QLocale loc = QLocale::system();
  for (QLocale::FormatType ft : {QLocale::LongFormat, QLocale::ShortFormat}) {
    // If the text does not read as date and time, it is tried as a date alone, which then stands
    // for midnight.
    QDateTime dt = loc.toDateTime(s, ft);
    if (!dt.isValid()) {
      const QDate d = loc.toDate(s, ft);
      if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid()) continue;
    const QDate d = dt.date();
    const QTime tm = dt.time();
    // The same years as in the C library branch and in IsDayCount, so a date accepted here can
    // also be shown again.
    if (d.year() < 100 || d.year() > 9999) continue;
    *value = DoubleFromDate(OleDateMake(d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second()));
    return true;
  }
  return false;
}

// Tells whether a number can be shown as a date at all. Infinite and undefined numbers are sorted
// out before the conversion, which could make no calendar date of them.
bool CAxisDataDlgUi::IsDayCount(double value) {
  if (!std::isfinite(value)) return false;
  const OleDateParts p = OleDateSplit(DateFromDouble(value));
  return p.year >= 100 && p.year <= 9999;
}

// ---- the axis parameters dialog ----------------------------------------------------------------

CAxisDataDlgUi::CAxisDataDlgUi(const CAxisDataDlg& dlg, QWidget* parent) : CModalDialog1(243, parent), m_dlg(dlg) {
  // The dialog works on its own copy of the axis data, m_dlg. What the handlers change there
  // reaches the caller only when InstallAxisDialogs copies the range back after OK.
  m_helpKey = Tr("Diagram=>X/Y/Z-Axis=>Parameters");
  m_dlg.format = "%c";
  // Kept within 0 to 2 because it is added to a string id and to the letter 'X': axis 1 gives the
  // second caption, or "Y-Axis Parameters" when the table has none.
  const int kind = std::clamp(m_dlg.axis, 0, 2);
  const std::string name = m_dlg.layer ? m_dlg.layer->GetName() : std::string();
  std::string caption = ResString(unsigned(IDS_X_AXIS_PARAMETERS + kind));
  if (caption.empty()) caption = std::string(1, char('X' + kind)) + "-Axis Parameters";
  setWindowTitle(Q(caption + ": " + name));
  // Taken once from the flags at opening. It decides whether the type list has the fifth item, so
  // position 4 may be selected only when this is true.
  m_polar = (m_dlg.range.flags & (AXIS_ANGLE | AXIS_RADIUS)) != 0;

  auto* grid = new QGridLayout(this);
  // Each control gets its id in decimal as object name. That is the only link between an id and
  // its widget: Edit, Combo, Check, Button and Enable all search by it.
  auto edit = [this](int id) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(id));
    e->setMaxLength(100);
    return e;
  };
  auto combo = [this](int id) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::number(id));
    return c;
  };
  auto check = [this](int id, const char* text) {
    auto* c = new QCheckBox(T(text), this);
    c->setObjectName(QString::number(id));
    return c;
  };
  auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(T(text), this);
    b->setObjectName(QString::number(id));
    // Push buttons in a QDialog are autoDefault unless told otherwise and may then take the Return
    // key, which is meant for OK.
    b->setAutoDefault(false);
    return b;
  };
  // The row number moves on with the last widget of each row, so a widget added to a row must go
  // before the one that has row++.
  int row = 0;
  grid->addWidget(new QLabel(T("Type:"), this), row, 0);
  grid->addWidget(combo(kAxisType), row++, 1, 1, 2);
  grid->addWidget(new QLabel(T("Minimum:"), this), row, 0);
  grid->addWidget(edit(kAxisMinimum), row++, 1, 1, 2);
  grid->addWidget(new QLabel(T("Maximum:"), this), row, 0);
  grid->addWidget(edit(kAxisMaximum), row++, 1, 1, 2);
  grid->addWidget(new QLabel(T("Delta:"), this), row, 0);
  grid->addWidget(edit(kAxisDelta), row, 1);
  grid->addWidget(combo(kAxisDateUnit), row++, 2);
  grid->addWidget(new QLabel(T("Number of Labels:"), this), row, 0);
  QLineEdit* count = edit(kAxisLabelCount);
  // Filled by OnValueTyped from the limits and the step; it is a result and is not read back.
  count->setReadOnly(true);
  grid->addWidget(count, row++, 1);
  grid->addWidget(new QLabel(T("Minor Ticks:"), this), row, 0);
  grid->addWidget(combo(kAxisMinorTicks), row, 1);
  grid->addWidget(check(kAxisDescending, "Descending"), row++, 2);
  grid->addWidget(new QLabel(T("Format:"), this), row, 0);
  grid->addWidget(combo(kAxisFormat), row++, 1, 1, 2);
  grid->addWidget(new QLabel(T("Decimals:"), this), row, 0);
  grid->addWidget(combo(kAxisDecimals), row++, 1);
  grid->addWidget(check(kAxisFirstLabel, "First Label:"), row, 0);
  grid->addWidget(edit(kAxisFirstLabelValue), row++, 1, 1, 2);
  grid->addWidget(check(kAxisLastLabel, "Last Label:"), row, 0);
  grid->addWidget(edit(kAxisLastLabelValue), row++, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(button(kAxisAutoscaleNow, "Autoscale"));
  buttons->addWidget(button(kAxisDateFormat, "&Date Format..."));
  grid->addLayout(buttons, row++, 0, 1, 3);
  grid->addWidget(check(kAxisAutoscale, "Autoscale"), row, 0);
  grid->addWidget(check(kAxisFixedCount, "# of Labels:"), row, 1);
  grid->addWidget(combo(kAxisIntervals), row++, 2);
  grid->addWidget(new QLabel(T("Curr. Num. of Labels:"), this), row, 0);
  QLineEdit* current = edit(kAxisCurrentCount);
  current->setReadOnly(true);
  grid->addWidget(current, row++, 1);
  m_dateNote = new QLabel(this);
  m_dateNote->setObjectName("dateNote");
  m_dateNote->setWordWrap(true);
  m_dateNote->hide();
  grid->addWidget(m_dateNote, row++, 0, 1, 3);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  grid->addWidget(box, row, 0, 1, 3);

  // Opening.
  if (kind == 1 && m_dlg.layer && m_dlg.layer->GetYAxisMaster()) Combo(kAxisType)->setEnabled(false);
  // One copy of the record per type, so that a user who switches to another scale and back finds
  // the earlier values. Polar has no copy of its own and starts from the linear one.
  for (int t = 0; t < 4; ++t) {
    static const uint16_t bits[4] = {0, AXIS_LOG, AXIS_SQUARE, AXIS_DATE};
    m_copies[t] = m_dlg.range;
    m_copies[t].flags = WithType(m_copies[t].flags, bits[t]);
  }
  // A logarithmic axis has no first and last label of its own; Enable also keeps both boxes
  // disabled for it.
  m_copies[1].flags = uint16_t(m_copies[1].flags & ~(AXIS_FIRST_SET | AXIS_LAST_SET));
  current->setText(QString::number(m_dlg.tickCount));
  Combo(kAxisDateUnit)->addItems(Items(IDS_DATE_UNITS));
  Combo(kAxisType)->addItems(Items(m_polar ? IDS_AXIS_TYPES_POLAR : IDS_AXIS_TYPES));
  m_type = PositionOfFlags(m_dlg.range.flags);
  // Position 4 does not exist in the shorter list, so such a record is shown as linear; ShowRecord
  // applies the same rule.
  if (m_type == 4 && !m_polar) m_type = 0;
  Combo(kAxisType)->setCurrentIndex(m_type);
  // The formats must be listed before ShowRecord runs, because it selects one of them by position.
  FillFormats(m_type);
  // The position equals the number of decimals, so ReadControls can use the index as it is.
  for (int d = 0; d <= 10; ++d) Combo(kAxisDecimals)->addItem(QString::number(d));
  // Starts at 2, so the number is the index + 2: index 5 stands for 7. ShowRecord and ReadControls
  // both count on this offset.
  for (int n = 2; n <= 50; ++n) Combo(kAxisIntervals)->addItem(QString::number(n));
  // Filling comes before the connections below, so opening the dialog does not set off
  // OnTypeChanged or OnValueTyped.
  ShowRecord();
  Enable(m_type);

  connect(Combo(kAxisType), qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnTypeChanged(); });
  connect(Check(kAxisAutoscale), &QCheckBox::clicked, this, [this] { OnTypeChanged(); });
  connect(Check(kAxisFixedCount), &QCheckBox::clicked, this, [this] { OnTypeChanged(); });
  connect(Button(kAxisAutoscaleNow), &QPushButton::clicked, this, [this] { OnAutoscale(); });
  connect(Button(kAxisDateFormat), &QPushButton::clicked, this, [this] {
    // An empty list has the index -1, which is raised to 0 before it goes to the format dialog.
    CDateTimeDlg formats(std::max(0, Combo(kAxisFormat)->currentIndex()), this);
    if (formats.exec() != QDialog::Accepted) return;
    // The list may have changed: refilled, with the format chosen there.
    const int chosen = formats.Selected() >= 0 ? formats.Selected() : Combo(kAxisFormat)->currentIndex();
    // 3 is the date-time position; the button is enabled for that type only.
    FillFormats(3);
    // The list may be shorter than before, so the position is held to its last item.
    Combo(kAxisFormat)->setCurrentIndex(std::min(chosen, Combo(kAxisFormat)->count() - 1));
  });
  // textChanged also comes when the program sets a text, so OnValueTyped has to check m_updating.
  for (int id : {kAxisMinimum, kAxisMaximum, kAxisDelta})
    connect(Edit(id), &QLineEdit::textChanged, this, [this] { OnValueTyped(); });
  // A text is checked when OK is pressed or when the user leaves a field
  // typed in, never while typing or when the type changes.
  for (int id : {kAxisMinimum, kAxisMaximum, kAxisDelta, kAxisFirstLabelValue, kAxisLastLabelValue}) {
    // textEdited comes only from the user's own typing, unlike textChanged, so texts set by
    // ShowRecord do not count as edited.
    connect(Edit(id), &QLineEdit::textEdited, this, [this, id] { m_edited.insert(id); });
    // Comes on Return as well as on loss of focus; OnFieldLeft tells the two apart.
    connect(Edit(id), &QLineEdit::editingFinished, this, [this, id] { OnFieldLeft(id); });
  }
}

// The lookups give null when no widget of that kind has the id, and most callers use the result at
// once, so an id must go with the matching function.
QLineEdit* CAxisDataDlgUi::Edit(int id) const { return findChild<QLineEdit*>(QString::number(id)); }
QComboBox* CAxisDataDlgUi::Combo(int id) const { return findChild<QComboBox*>(QString::number(id)); }
QCheckBox* CAxisDataDlgUi::Check(int id) const { return findChild<QCheckBox*>(QString::number(id)); }
QPushButton* CAxisDataDlgUi::Button(int id) const { return findChild<QPushButton*>(QString::number(id)); }

// True for a Y-axis whose layer takes its grid from a master. Its number of labels is then fixed
// by tickCount, so the maximum follows from minimum and step, and several controls are switched
// off.
bool CAxisDataDlgUi::AlignedFollower() const {
  return m_dlg.axis == 1 && m_dlg.layer && m_dlg.layer->yGridMaster != nullptr;
}

// A combo box without a selection answers -1, which is read as linear.
int CAxisDataDlgUi::SelectedType() const { return std::max(0, Combo(kAxisType)->currentIndex()); }

// The opposite of PositionOfFlags, except that polar needs the axis too: X carries the angle, Y
// the radius, and the Z-axis keeps whichever of the two bits its record has.
uint16_t CAxisDataDlgUi::TypeBits(int position) const {
  switch (position) {
    case 1: return AXIS_LOG;
    case 2: return AXIS_SQUARE;
    case 3: return AXIS_DATE;
    case 4:
      if (m_dlg.axis == 0) return AXIS_ANGLE;
      if (m_dlg.axis == 1) return AXIS_RADIUS;
      return uint16_t(m_dlg.range.flags & (AXIS_ANGLE | AXIS_RADIUS));
    default: return 0;
  }
}

// Leaves the choice of an item to the caller, since the old position means nothing in the new
// list; ShowRecord or the date format button sets it afterwards.
void CAxisDataDlgUi::FillFormats(int type) {
  QComboBox* c = Combo(kAxisFormat);
  QSignalBlocker block(c);
  c->clear();
  if (type != 3) {
    c->addItems(Items(IDS_AXIS_FORMATS));
    return;
  }
  // Each date format shown as the moment now formatted with it.
  const QDateTime now = QDateTime::currentDateTime();
  // A single moment serves all entries, so they differ by their format only.
  const double date = OleDateMake(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                                  now.time().minute(), now.time().second());
  CSetLocale locale(LC_TIME, "");
  const CDateStringArray& formats = GetDateFormats();
  // The items keep the order of GetDateFormats, because the record stores the chosen format as its
  // position in that list.
  for (int i = 0; i < formats.Count(); ++i) c->addItem(Q(FormatOleDate(date, formats.GetFormat(i))));
}

// ShowRecord refills this list before it selects, since the same position means different numbers:
// position 3 is 8 ticks on a logarithmic scale and 3 ticks on the others.
void CAxisDataDlgUi::FillMinorTicks(int type) {
  QComboBox* c = Combo(kAxisMinorTicks);
  QSignalBlocker block(c);
  c->clear();
  if (type == 1) {
    for (int n : {0, 2, 4, 8}) c->addItem(QString::number(n));
    return;
  }
  // The list starts at 0 without gaps, so position and number of ticks are equal here.
  const int top = type == 3 ? 40 : 20;
  for (int n = 0; n <= top; ++n) c->addItem(QString::number(n));
}

// Writes the record into the controls. The setText calls send textChanged, and m_updating keeps
// OnValueTyped from calculating with fields that are only half filled.
void CAxisDataDlgUi::ShowRecord() {
  m_updating = true;
  const AXISRANGE& r = m_dlg.range;
  const int type = PositionOfFlags(r.flags) == 4 && !m_polar ? 0 : PositionOfFlags(r.flags);
  Check(kAxisDescending)->setChecked(r.flags & AXIS_DESCENDING);
  Check(kAxisFirstLabel)->setChecked(r.flags & AXIS_FIRST_SET);
  Check(kAxisLastLabel)->setChecked(r.flags & AXIS_LAST_SET);
  Check(kAxisAutoscale)->setChecked(r.flags & AXIS_AUTO);
  Check(kAxisFixedCount)->setChecked(r.flags & AXIS_FIXED_COUNT);
  // A count outside 2 to 50 is not in the list and shows position 5, which is 7; a count of 10
  // shows position 8.
  Combo(kAxisIntervals)->setCurrentIndex(r.intervalCount >= 2 && r.intervalCount <= 50 ? r.intervalCount - 2 : 5);
  if (type == 3) {
    Edit(kAxisMinimum)->setText(Q(DateText(r.minimum)));
    Edit(kAxisMaximum)->setText(Q(DateText(r.maximum)));
    Edit(kAxisFirstLabelValue)->setText(Q(DateText(r.tickMinimum)));
    Edit(kAxisLastLabelValue)->setText(Q(DateText(r.tickMaximum)));
    // For a date axis precision holds the position of the date format, not a number of decimals.
    // It is clamped because the list may have become shorter.
    Combo(kAxisFormat)->setCurrentIndex(std::clamp(int(r.precision), 0, std::max(0, Combo(kAxisFormat)->count() - 1)));
    Combo(kAxisDecimals)->setCurrentIndex(0);
    // With a unit bit set, step is already a count of that unit. Without one it is a length in
    // days, and the largest fitting unit is sought below.
    int unit = -1;
    for (int u = 0; u < 6; ++u)
      if (r.flags & kUnitBits[u]) {
        unit = u;
        break;
      }
    double count = r.step;
    // A step of 0.5 days lies between an hour and a day and becomes 12 hours; 14 days stay 14
    // days; 60 days become 2 months.
    if (unit < 0) {
      const double d = r.step;
      if (d < 1.0 / 1440) unit = 0, count = d * 86400;
      else if (d < 1.0 / 24) unit = 1, count = d * 1440;
      else if (d < 1) unit = 2, count = d * 24;
      else if (d < 30) unit = 3, count = d;
      else if (d < 365) unit = 4, count = d / 30;
      else unit = 5, count = d / 365;
    }
    Combo(kAxisDateUnit)->setCurrentIndex(unit);
    // The field takes whole counts, so a fraction is cut off: 45 days give 1.5 months and show 1.
    // The test for 0 below turns a negative zero into a plain one, which would otherwise print as
    // "-0".
    const double whole = std::isfinite(count) ? std::trunc(count) : 0;
    Edit(kAxisDelta)->setText(Q(Fmt("%.0f", whole == 0 ? 0.0 : whole)));
  } else {
    // Limits, step and labels as the short decimals they stand for, with
    // the digits that tell different ones apart.
    const std::vector<std::string> fields =
        DistinctNumberTexts({r.minimum, r.maximum, r.step, r.tickMinimum, r.tickMaximum});
    // The positions in fields follow the order of the list handed over above; changing one means
    // changing the other.
    Edit(kAxisMinimum)->setText(Q(fields[0]));
    Edit(kAxisMaximum)->setText(Q(fields[1]));
    Edit(kAxisDelta)->setText(Q(fields[2]));
    Edit(kAxisFirstLabelValue)->setText(Q(fields[3]));
    Edit(kAxisLastLabelValue)->setText(Q(fields[4]));
    // The sign of precision tells the notation: 0 and up are decimals, below 0 means exponential
    // with -1 - precision decimals. -3 is thus exponential with 2 decimals, and -1 exponential
    // with none.
    const bool exponential = r.precision < 0;
    Combo(kAxisFormat)->setCurrentIndex(exponential ? 1 : 0);
    Combo(kAxisDecimals)->setCurrentIndex(std::clamp(exponential ? -1 - r.precision : int(r.precision), 0, 10));
  }
  // Must come before the selection below, which works on the list of this type.
  FillMinorTicks(type);
  if (type == 1) {
    const int m = r.minorTicks;
    // Turns the number of ticks into its position among 0, 2, 4 and 8; a number that is not listed
    // shows as 0.
    Combo(kAxisMinorTicks)->setCurrentIndex(m == 2 ? 1 : m == 4 ? 2 : m == 8 ? 3 : 0);
  } else {
    Combo(kAxisMinorTicks)->setCurrentIndex(std::min(int(r.minorTicks), Combo(kAxisMinorTicks)->count() - 1));
  }
  // The fields now show the record again, so none of them counts as typed in and leaving one
  // raises no check.
  m_edited.clear();
  ShowDateNote();
  m_updating = false;
}

namespace {
// For example, 86400 seconds after 1 Jan 1970 are 86400/86400 + 25569 = 25570, which is 2 Jan
// 1970.
std::string DayCountRule() {
  return Tr("A date axis counts days from 30 Dec 1899 (the time of day as the fraction); seconds since 1 Jan 1970 "
            "become days as x/86400 + 25569.");
}
}  // namespace

std::string CAxisDataDlgUi::NoDayCountsText(double lo, double hi) {
  // Both ends are formatted in one call so that limits lying close together still read as
  // different numbers.
  const std::vector<std::string> ends = DistinctNumberTexts({lo, hi});
  return Fill2(Tr("%1 to %2 are no day counts of the years 100 to 9999."), ends[0], ends[1]) + " " + DayCountRule();
}

// Goes by the record, not by the type list, so it has to run after the record has its new type;
// ShowRecord calls it last for that reason.
void CAxisDataDlgUi::ShowDateNote() {
  const AXISRANGE& r = m_dlg.range;
  const bool date = PositionOfFlags(r.flags) == 3;
  const std::string counts = DayCountRule();
  std::string text = counts;
  // Limits no date can show leave their fields empty: the note says why.
  if (date && (!IsDayCount(r.minimum) || !IsDayCount(r.maximum))) text = NoDayCountsText(r.minimum, r.maximum);
  m_dateNote->setText(Q(text));
  m_dateNote->setVisible(date);
  for (int id : {kAxisMinimum, kAxisMaximum}) Edit(id)->setToolTip(date ? Q(counts) : QString());
  // An open dialog takes the height the wrapped lines need at its width
  // (a closed one is sized when it opens).
  QLayout* grid = layout();
  if (!isVisible() || !grid) return;
  // The layout keeps its old measurements until it is told otherwise; without these two calls the
  // height below would be that of the former text.
  grid->invalidate();
  grid->activate();
  const int need = grid->hasHeightForWidth() ? grid->heightForWidth(width()) : grid->sizeHint().height();
  // Changes the height only, both up and down, but never below what the layout needs at least.
  if (need > 0 && need != height()) resize(width(), std::max(need, grid->minimumSize().height()));
}

// Reads the controls into the record, as the given type shows them. With strict the first bad
// entry gets its message and ends the reading with false. Without it nothing is said: a bad number
// becomes 0 and the reading goes on, while a bad date or step ends it; both give false, so
// OnTypeChanged knows the limits cannot be carried over.
bool CAxisDataDlgUi::ReadControls(int type, bool strict) {
  AXISRANGE& r = m_dlg.range;
  bool complete = true;
  // A number by the number rule: with its message at OK; silently, as 0,
  // while switching types.
  auto number = [&](int id, double* out) {
    if (strict) {
      // The failure is reported through m_errorFlag, not the value, so the flag must be looked at
      // before v is used.
      const double v = GetDlgItemDouble(id);
      if (m_errorFlag) return false;
      *out = v;
      return true;
    }
    double v = 0;
    // ReadNumberRule answers 0 for a readable number; other answers are kinds of failure.
    const bool read = ReadNumberRule(Edit(id)->text().toStdString(), &v) == 0;
    *out = read ? v : 0.0;
    if (!read) complete = false;
    return true;
  };
  auto flag = [&](uint16_t bit, bool on) { r.flags = on ? uint16_t(r.flags | bit) : uint16_t(r.flags & ~bit); };
  if (type == 3) {
    // A date shown and left as it was keeps its value to the last digit
    // (the text holds whole seconds only).
    auto date = [&](int id, double current, double* out) {
      // The text is compared with what DateText makes of the current value. An empty text is left
      // out of this, since a value no date can show also gives an empty field and would pass as
      // unchanged.
      const std::string text = Edit(id)->text().toStdString();
      if (!text.empty() && text == DateText(current)) {
        *out = current;
        return true;
      }
      if (ParseDate(text, out)) return true;
      if (!strict) return false;
      if (text.empty() && (!IsDayCount(r.minimum) || !IsDayCount(r.maximum))) {
        // Left empty because the limits are no dates: the rule, not a
        // complaint about the format.
        AppMessageBox(this, NoDayCountsText(r.minimum, r.maximum), MB_OK | MB_ICONWARNING);
        Edit(id)->setFocus();
      } else {
        ShowFieldError(IDS_DATE_INPUT, id);
      }
      return false;
    };
    // Both ends are read into locals first, so a bad maximum does not leave a record with a new
    // minimum and an old maximum.
    double lo = r.minimum, hi = r.maximum;
    if (!date(kAxisMinimum, r.minimum, &lo)) return false;
    if (!date(kAxisMaximum, r.maximum, &hi)) return false;
    // A date axis has no labels of its own at the ends: they always run from limit to limit, and
    // the two flags are cleared below to match.
    r.minimum = r.tickMinimum = lo;
    r.maximum = r.tickMaximum = hi;
    double typed = 0;
    int32_t count = 0;
    if (strict) {
      count = GetDlgItemLong(kAxisDelta);
      if (m_errorFlag) return false;
    } else if (ReadNumberRule(Edit(kAxisDelta)->text().toStdString(), &typed) == 0) {
      // Converting a double outside the 32-bit range is undefined, so it is held at the ends: 3e9
      // becomes 2147483647. Fractions are cut off, 2.7 becomes 2.
      count = typed >= 2147483647.0 ? std::numeric_limits<int32_t>::max()
              : typed <= -2147483648.0 ? std::numeric_limits<int32_t>::min() : int32_t(typed);
    } else {
      return false;
    }
    const int unit = std::max(0, Combo(kAxisDateUnit)->currentIndex());
    // Seconds, minutes and hours need at least 1, months 1 to 12. Days and years pass here with
    // any count; accept refuses those below 1.
    const bool ok = unit <= 2 ? count >= 1 : unit == 4 ? count >= 1 && count <= 12 : true;
    if (!ok) {
      if (strict) ShowFieldError(IDS_DELTA_INVALID, kAxisDelta);
      return false;
    }
    // Stored as a count of the chosen unit, not in days: 3 with the hour bit means three hours.
    // Step and unit bit must therefore change together.
    r.step = count;
    r.flags = uint16_t((r.flags & ~kAllUnits) | kUnitBits[unit]);
    r.flags = uint16_t(r.flags & ~(AXIS_FIRST_SET | AXIS_LAST_SET));
    flag(AXIS_DESCENDING, Check(kAxisDescending)->isChecked());
    r.precision = int16_t(std::max(0, Combo(kAxisFormat)->currentIndex()));
    r.minorTicks = uint8_t(std::max(0, Combo(kAxisMinorTicks)->currentIndex()));
  } else {
    // The chain stops at the first failure, so at OK the user gets one message and not five. In
    // silent reading number answers true even for bad text, and all fields are gone through.
    bool ok = number(kAxisMinimum, &r.minimum);
    ok = ok && number(kAxisMaximum, &r.maximum);
    ok = ok && number(kAxisDelta, &r.step);
    ok = ok && number(kAxisFirstLabelValue, &r.tickMinimum);
    ok = ok && number(kAxisLastLabelValue, &r.tickMaximum);
    if (!ok) return false;
    flag(AXIS_FIRST_SET, Check(kAxisFirstLabel)->isChecked());
    flag(AXIS_LAST_SET, Check(kAxisLastLabel)->isChecked());
    // Without its own first or last label the axis is labelled from limit to limit, whatever the
    // disabled fields say. accept relies on this when it checks the labels against the limits.
    if (!(r.flags & AXIS_FIRST_SET)) r.tickMinimum = r.minimum;
    if (!(r.flags & AXIS_LAST_SET)) r.tickMaximum = r.maximum;
    flag(AXIS_DESCENDING, Check(kAxisDescending)->isChecked());
    const int decimals = std::max(0, Combo(kAxisDecimals)->currentIndex());
    // The reverse of ShowRecord: exponential with 2 decimals is stored as -1 - 2 = -3.
    r.precision = int16_t(Combo(kAxisFormat)->currentIndex() == 1 ? -1 - decimals : decimals);
    const int minor = std::max(0, Combo(kAxisMinorTicks)->currentIndex());
    static const int logMinor[4] = {0, 2, 4, 8};
    // On a logarithmic scale the position is translated, so position 2 is stored as 4 ticks;
    // elsewhere position and number are the same.
    r.minorTicks = uint8_t(type == 1 ? logMinor[std::min(minor, 3)] : minor);
  }
  flag(AXIS_AUTO, Check(kAxisAutoscale)->isChecked());
  // For an aligned Y-axis the number of labels comes from its master, so the two settings below
  // stay as they are in the record.
  if (AlignedFollower()) return complete;
  flag(AXIS_FIXED_COUNT, Check(kAxisFixedCount)->isChecked());
  r.intervalCount = int16_t(std::max(0, Combo(kAxisIntervals)->currentIndex()) + 2);
  return complete;
}

// Works in steps: what the type allows comes first, then automatic scaling and the aligned Y-axis
// take more away. The later steps only switch off, so their order does not bring a control back.
void CAxisDataDlgUi::Enable(int type) {
  const bool follower = AlignedFollower();
  const bool log = type == 1, date = type == 3;
  auto on = [this](int id, bool enabled) {
    if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setEnabled(enabled);
  };
  // By the type.
  bool delta = !log, decimals = !log && !date, first = decimals, last = decimals;
  // The two label value fields do not depend on their check boxes here; ReadControls ignores their
  // values when the box is off.
  bool firstValue = true, lastValue = true, count = true, limits = true;
  if (type == 0 && follower) first = last = firstValue = lastValue = count = false;
  Combo(kAxisDateUnit)->setVisible(date);
  on(kAxisDateFormat, date);
  if (type == 4) on(kAxisType, false);
  on(kAxisDescending, type != 4);
  // By automatic scaling: the limits and the step follow the data.
  const bool autoScale = Check(kAxisAutoscale)->isChecked();
  if (autoScale) decimals = first = last = limits = delta = false;
  // A chosen number of labels makes sense only while the program scales the axis itself, and only
  // for linear and square scales.
  count = count && autoScale && (type == 0 || type == 2);
  if (follower) first = last = lastValue = count = false;
  on(kAxisDelta, delta);
  on(kAxisDateUnit, delta);
  on(kAxisDecimals, decimals);
  on(kAxisFirstLabel, first);
  on(kAxisLastLabel, last);
  on(kAxisFirstLabelValue, firstValue);
  on(kAxisLastLabelValue, lastValue);
  on(kAxisMinimum, limits);
  on(kAxisMaximum, limits);
  on(kAxisFixedCount, count);
  on(kAxisIntervals, count && Check(kAxisFixedCount)->isChecked());
  // The maximum of an aligned axis is calculated by OnValueTyped from minimum, step and number of
  // labels, so the user cannot type it.
  Edit(kAxisMaximum)->setReadOnly(follower);
}

// Also serves the two check boxes, where the type stays the same: then the controls are only
// stored and enabled anew, and the fields keep their texts.
void CAxisDataDlgUi::OnTypeChanged() {
  const int type = SelectedType();
  // The values shown go into the copy of the type they were shown for, read
  // as that type shows them and without a word: what is wrong is said at
  // OK.
  const bool read = ReadControls(m_type, false);
  if (m_type < 4) m_copies[m_type] = m_dlg.range;
  static const uint16_t bits[4] = {0, AXIS_LOG, AXIS_SQUARE, AXIS_DATE};
  // The copy just stored brought along the flags of the record, so each copy gets the bits of its
  // own type again.
  for (int t = 0; t < 4; ++t) m_copies[t].flags = WithType(m_copies[t].flags, bits[t]);
  m_copies[1].flags = uint16_t(m_copies[1].flags & ~(AXIS_FIRST_SET | AXIS_LAST_SET));
  if (type != m_type) {
    FillFormats(type);
    // A real copy, taken before m_dlg.range is overwritten below; the comparison needs the old
    // limits and unit.
    const AXISRANGE shown = m_dlg.range;
    if (type < 4) {
      m_dlg.range = m_copies[type];
    } else {
      // Polar starts from the linear values and differs in the type bits only.
      m_dlg.range = m_copies[0];
      m_dlg.range.flags = WithType(m_dlg.range.flags, TypeBits(4));
    }
    // Dates and numbers are the same day counts shown two ways: limits
    // changed in one show in the other (the step as its length in days).
    AXISRANGE& next = m_dlg.range;
    // Carries over only between dates and numbers, and only if everything could be read: otherwise
    // the zeros put in for bad texts would replace good limits.
    if (read && (type == 3) != (m_type == 3) &&
        (shown.minimum != next.minimum || shown.maximum != next.maximum)) {
      next.minimum = next.tickMinimum = shown.minimum;
      next.maximum = next.tickMaximum = shown.maximum;
      // Limits typed are meant as they stand, not as the data decide.
      next.flags = uint16_t((next.flags & ~AXIS_AUTO) | (shown.flags & AXIS_AUTO));
      if (type == 3) {
        // The step is a length in days here and the unit is taken away, so ShowRecord looks for a
        // fitting one: a step of 0.25 appears as 6 hours.
        next.step = shown.step;
        next.flags = uint16_t(next.flags & ~kAllUnits);
      } else {
        // The other way the count becomes days: 2 months turn into 2 * 30 = 60.
        next.step = shown.step * UnitDays(shown.flags);
      }
    }
    // Set before the next change of type, when ReadControls must know how the fields now on
    // display are to be read.
    m_type = type;
    ShowRecord();
    // The count of labels belongs to the numbers typed for a linear scale.
    Edit(kAxisLabelCount)->clear();
  }
  Enable(type);
}

// Keeps the number of labels in step with what is typed, for linear scales only. It changes fields
// but not the record, which is read when the type changes or at OK.
void CAxisDataDlgUi::OnValueTyped() {
  if (m_updating || SelectedType() != 0) return;
  // While "1e" or "-" stands in one of the fields the last result is left alone, so it does not
  // flicker between two keystrokes.
  for (int id : {kAxisMinimum, kAxisMaximum, kAxisDelta})
    if (Unfinished(Edit(id)->text().toStdString())) return;
  // Read without a word: a text that is no number is said when the field
  // is left or at OK.
  static const int ids[3] = {kAxisMinimum, kAxisMaximum, kAxisDelta};
  double values[3] = {0, 0, 0};
  bool numbers = true;
  for (int i = 0; i < 3; ++i)
    numbers = numbers && ReadNumberRule(Edit(ids[i])->text().toStdString(), &values[i]) == 0;
  const double lo = values[0], hi = values[1], delta = values[2];
  // The setText on the maximum sends textChanged again; without this flag the function would call
  // itself.
  m_updating = true;
  if (!numbers) {
    Edit(kAxisLabelCount)->clear();
  } else if (AlignedFollower() && delta > 0) {
    // With a minimum of 0, a step of 5 and 5 labels the maximum is 0 + 5 * 4 = 20: there is one
    // interval less than there are labels.
    Edit(kAxisMaximum)->setText(Q(DistinctNumberText(lo + delta * (m_dlg.tickCount - 1))));
    Edit(kAxisLabelCount)->setText(QString::number(m_dlg.tickCount));
  } else if (!AlignedFollower() && delta > 0) {
    // From 0 to 10 by 2 gives 10/2 + 1 = 6 labels. If the step does not fit, a fraction shows: by
    // 4 it is 3.5.
    Edit(kAxisLabelCount)->setText(Q(Fmt("%g", (hi - lo) / delta + 1)));
  } else {
    Edit(kAxisLabelCount)->clear();
  }
  m_updating = false;
}

void CAxisDataDlgUi::OnFieldLeft(int id) {
  // Tabbing through a field without typing raises no complaint.
  if (!m_edited.count(id)) return;
  QLineEdit* field = Edit(id);
  // Return in the field is OK, which checks everything; a click on Cancel
  // or a closing dialog needs no word.
  if (m_closing || !isVisible() || field->hasFocus()) return;
  // The focus has already moved when this runs, so a click on Cancel can be recognised by the
  // button that holds it.
  if (auto* box = findChild<QDialogButtonBox*>())
    if (QApplication::focusWidget() == box->button(QDialogButtonBox::Cancel)) return;
  // Taken out before the check, since a message box moves the focus and may bring this signal
  // again; the same text is then not complained of twice.
  m_edited.erase(id);
  const int type = SelectedType();
  // The fields of the first and last label are passed over for dates, as ReadControls does not
  // read them either.
  if (type == 3) {
    double v = 0;
    if ((id == kAxisMinimum || id == kAxisMaximum) && !ParseDate(field->text().toStdString(), &v))
      ShowFieldError(IDS_DATE_INPUT, id);
    else if (id == kAxisDelta)
      GetDlgItemLong(id);
    return;
  }
  // The value is not needed; the call is made for the message it gives on a bad number.
  GetDlgItemDouble(id);
}

void CAxisDataDlgUi::reject() {
  // Has to be set before the dialog closes, because closing takes the focus from the field and so
  // leads to OnFieldLeft.
  m_closing = true;
  QDialog::reject();
}

// Proposes limits and a step from the data of the layer and shows them. Without a layer or data
// the limits of the record are scaled instead, so the button still gives a rounded range and step.
void CAxisDataDlgUi::OnAutoscale() {
  AXISRANGE& r = m_dlg.range;
  CLayer* layer = m_dlg.layer;
  double lo = r.minimum, hi = r.maximum;
  int have = 0;
  if (layer) {
    CLayerList* list = layer->GetLayerList();
    // The Z range belongs to the layer alone, while X and Y are asked of the layer list, which a
    // layer may lack; have then stays 0.
    if (m_dlg.axis == 2) have = LayerCalcZDataRange(layer, lo, hi);
    else if (list) have = m_dlg.axis == 0 ? list->CalcXDataRange(layer, lo, hi) : list->CalcYDataRange(layer, lo, hi);
  }
  const int type = SelectedType();
  if (type == 3 && (!IsDayCount(lo) || !IsDayCount(hi))) {
    // Seconds since 1970 and the like: no dates to propose, and the
    // fields stay as they were.
    const std::vector<std::string> ends = DistinctNumberTexts({lo, hi});
    AppMessageBox(this,
                  Fill2(Tr("The data of this axis run from %1 to %2, no day counts of the years 100 to 9999: the "
                           "range stays as it was."),
                        ends[0], ends[1]) +
                      "\n\n" + DayCountRule(),
                  MB_OK | MB_ICONWARNING);
    return;
  }
  // The limits are replaced only now, after the date check, so a refused proposal leaves the
  // record as it was.
  if (have) {
    r.minimum = lo;
    r.maximum = hi;
  }
  // The scaling functions work on an int, precision is a 16-bit field; the value goes back through
  // the cast below.
  int digits = r.precision;
  if (type == 1) {
    util_auto_scale(&r.minimum, &r.maximum, &r.step, &digits, UTIL_SCALE_LOG);
  } else if (type == 3) {
    // Dates get their step from the calendar function and return early, because precision holds
    // their format there and must not be overwritten with digits.
    CalcDateTimeStep(&r);
    ShowRecord();
    return;
  } else {
    // The check boxes and the count are read directly, since the record learns of them otherwise
    // only at a change of type or at OK.
    auto flag = [&](uint16_t bit, bool on) { r.flags = on ? uint16_t(r.flags | bit) : uint16_t(r.flags & ~bit); };
    flag(AXIS_AUTO, Check(kAxisAutoscale)->isChecked());
    flag(AXIS_FIXED_COUNT, Check(kAxisFixedCount)->isChecked());
    r.intervalCount = int16_t(std::max(0, Combo(kAxisIntervals)->currentIndex()) + 2);
    // The list holds a number of labels, the function gets one less, the number of intervals: 7
    // labels make 6.
    if ((r.flags & AXIS_AUTO) && (r.flags & AXIS_FIXED_COUNT))
      util_auto_scale_n(&r.minimum, &r.maximum, &r.step, &digits, r.intervalCount - 1);
    else
      util_auto_scale(&r.minimum, &r.maximum, &r.step, &digits, UTIL_SCALE_LINEAR);
  }
  r.precision = int16_t(digits);
  // The labels span the new limits; an old first or last label could lie outside them.
  r.tickMinimum = r.minimum;
  r.tickMaximum = r.maximum;
  ShowRecord();
}

// Checks everything before closing. On a failure the dialog stays open with a message at the
// field; the record may hold new values by then, but the caller takes it only after an accepted
// dialog.
void CAxisDataDlgUi::accept() {
  AXISRANGE& r = m_dlg.range;
  const int type = SelectedType();
  // The type goes in first, since the checks and the unit bits stored by ReadControls build on
  // these flags.
  r.flags = WithType(r.flags, TypeBits(type));
  if (!ReadControls(type, true)) return;
  if (r.minimum >= r.maximum) return ShowFieldError(IDS_START_BELOW_END, kAxisMinimum);
  // The first label must lie within the limits and below the last one. Without labels of their own
  // both equal the limits and pass, as minimum < maximum is already certain.
  if (r.tickMinimum >= r.tickMaximum || r.tickMinimum < r.minimum || r.tickMinimum > r.maximum)
    return ShowFieldError(IDS_FIRST_LABEL_RANGE, kAxisFirstLabelValue);
  if (r.tickMaximum < r.minimum || r.tickMaximum > r.maximum)
    return ShowFieldError(IDS_LAST_LABEL_RANGE, kAxisLastLabelValue);
  // A logarithm exists only for numbers above 0; the maximum needs no test because it is larger
  // than the minimum.
  if (type == 1 && r.minimum <= 0) return ShowFieldError(IDS_LOG_MINIMUM, kAxisMinimum);
  if (type == 2) {
    // Beyond this root, about 1.34e154, the square of a limit would no longer fit a double.
    const double bound = std::sqrt(std::numeric_limits<double>::max());
    if (r.minimum < -bound) return ShowFieldError(IDS_INVALID_VALUE, kAxisMinimum);
    if (r.maximum > bound) return ShowFieldError(IDS_INVALID_VALUE, kAxisMaximum);
  }
  if (type == 3) {
    // Day and year counts below 1 never reach the last label.
    const bool daysOrYears = (r.flags & (AXIS_DAYS | AXIS_YEARS)) != 0;
    bool ok = !(daysOrYears && r.step < 1);
    // A step that leaps past the last label at once would leave the first label alone on the axis.
    if (ok && AddDateTimeUnits(r.flags, r.tickMinimum, r.step) > r.tickMaximum) ok = false;
    if (ok) {
      ok = false;
      // Counts the steps with the calendar, since months and years differ in length, and demands
      // that the end is passed within 101. One hour over 3 days passes at step 73; over 10 days it
      // would need more than 240 and is refused.
      for (int i = 1; i <= 101 && !ok; ++i)
        ok = AddDateTimeUnits(r.flags, r.tickMinimum, i * r.step) > r.tickMaximum + r.step * 0.0001;
    }
    if (!ok) return ShowFieldError(IDS_DELTA_ERROR, kAxisDelta);
  } else if (type != 1) {
    const double span = r.tickMaximum - r.tickMinimum;
    // Written as a negation so that an undefined step or span is refused too. From 0 to 10 a step
    // of 0.5 makes 20 intervals and passes, 0.05 makes 200 and fails. A logarithmic scale is left
    // out because its step cannot be typed.
    if (!(r.step > 0 && r.step <= span && span / r.step <= 100)) return ShowFieldError(IDS_DELTA_ERROR, kAxisDelta);
  }
  QDialog::accept();
}

// ---- the axis label dialog -------------------------------------------------------------------

namespace {
// Labels are model texts (Windows-1252); the list and the field show them
// as Unicode.
QString LabelLine(const CTickLabel& t) {
  char buf[64];
  // Six significant digits for display only: accept takes the values from the tick records, so
  // nothing is lost by this rounding.
  std::snprintf(buf, sizeof buf, "%lg\t", t.value);
  return QString::fromLatin1(buf) + dlgparts::FromModel(t.label);
}
// The label of a list line as typed, and as the model keeps it.
QString LabelOf(const QString& line) {
  // The first tab separates value and label. OnEdit keeps typed tabs out, so the value part always
  // ends there.
  const int at = line.indexOf('\t');
  return at < 0 ? QString() : line.mid(at + 1);
}
std::string AfterTab(const QString& line) { return dlgparts::ToModel(LabelOf(line)); }
}  // namespace

// Works on a copy as well. Row i of the list belongs to tick i, and accept pairs them by this
// position, so rows must not be moved, added or removed while the dialog is open.
CLabelDlgUi::CLabelDlgUi(const CLabelDlg& dlg, QWidget* parent) : CModalDialog1(109, parent), m_dlg(dlg) {
  m_helpKey = Tr("Diagram=>X/Y/Z-Axis=>Label");
  setWindowTitle(T("Axis Label"));
  auto* layout = new QVBoxLayout(this);
  auto* heads = new QHBoxLayout;
  heads->addWidget(new QLabel(T("Value:"), this));
  heads->addWidget(new QLabel(T("Text:"), this));
  layout->addLayout(heads);
  m_list = new QListWidget(this);
  m_list->setObjectName(QString::number(kLabelList));
  // Tab stops at 0 and 53 dialog units (about 4 pixels to the unit).
  m_list->setStyleSheet("");
  QFont f = m_list->font();
  m_list->setFont(f);
  layout->addWidget(m_list);
  m_text = new QLineEdit(this);
  m_text->setObjectName(QString::number(kLabelText));
  m_text->setMaxLength(100);
  layout->addWidget(m_text);
  auto* lower = new QHBoxLayout;
  auto* shift = new QGroupBox(T("Rel. Position"), this);
  auto* sl = new QGridLayout(shift);
  m_shiftX = new QLineEdit(shift);
  m_shiftX->setObjectName(QString::number(kLabelShiftX));
  m_shiftY = new QLineEdit(shift);
  m_shiftY->setObjectName(QString::number(kLabelShiftY));
  sl->addWidget(new QLabel(T("X:"), shift), 0, 0);
  sl->addWidget(m_shiftX, 0, 1);
  sl->addWidget(new QLabel(T("Y:"), shift), 1, 0);
  sl->addWidget(m_shiftY, 1, 1);
  lower->addWidget(shift);
  auto* dir = new QGroupBox(T("Direction"), this);
  auto* dl = new QVBoxLayout(dir);
  const char* names[3] = {"0 Degrees", "90 Degrees", "-90 Degrees"};
  for (int i = 0; i < 3; ++i) {
    m_direction[i] = new QRadioButton(T(names[i]), dir);
    // The three ids follow each other, and the index doubles as the stored direction.
    m_direction[i]->setObjectName(QString::number(kLabelAngle0 + i));
    dl->addWidget(m_direction[i]);
  }
  lower->addWidget(dir);
  layout->addLayout(lower);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);

  for (const CTickLabel& t : m_dlg.ticks) m_list->addItem(LabelLine(t));
  m_update = false;
  // Set by hand because the signals are connected only further down, so selecting the first row
  // does not call OnSelect.
  if (!m_dlg.ticks.empty()) m_text->setText(dlgparts::FromModel(m_dlg.ticks.front().label));
  m_update = true;
  if (m_list->count()) m_list->setCurrentRow(0);
  // The clamp keeps a direction from outside 0 to 2 from reaching past the array.
  m_direction[std::clamp(m_dlg.direction, 0, 2)]->setChecked(true);
  // Shifts are stored in hundredths: 150 shows as 1.50, and accept multiplies by 100 again.
  m_shiftX->setText(Q(Fmt("%4.2lf", m_dlg.shiftX / 100.0)));
  m_shiftY->setText(Q(Fmt("%4.2lf", m_dlg.shiftY / 100.0)));
  connect(m_list, &QListWidget::currentRowChanged, this, [this] { OnSelect(); });
  connect(m_text, &QLineEdit::textChanged, this, [this] { OnEdit(); });
}

void CLabelDlgUi::OnSelect() {
  QListWidgetItem* item = m_list->currentItem();
  if (!item) return;
  // Without this pause the setText would call OnEdit, which would write the label straight back
  // into its row, cut to 100 characters and with its tabs replaced.
  m_update = false;
  m_text->setText(LabelOf(item->text()));
  m_update = true;
}

// Carries each keystroke into the selected row, so the list holds all changed labels and accept
// need not read the text field.
void CLabelDlgUi::OnEdit() {
  if (!m_update) return;
  QListWidgetItem* item = m_list->currentItem();
  if (!item) return;
  QString text = m_text->text().left(100);
  // A tab divides the value from the label in the row, so inside a label it is replaced by two
  // blanks.
  text.replace('\t', "  ");
  const QString line = item->text();
  const int at = line.indexOf('\t');
  item->setText((at < 0 ? line : line.left(at)) + '\t' + text);
}

// All checks come before the first change to m_dlg, so a refused OK leaves the labels and shifts
// as they were.
void CLabelDlgUi::accept() {
  // A label typed on another row with a character a document cannot keep
  // is shown in the field, where the check at OK says it.
  for (int row = 0; row < m_list->count(); ++row)
    if (!UnheldCharacter(LabelOf(m_list->item(row)->text()).toStdString()).empty()) {
      // Selecting the row makes OnSelect put its label into the field, so this must come before
      // the check that points the user there.
      m_list->setCurrentRow(row);
      DocumentTextsHeld(this, TemplateId());
      return;
    }
  // The shifts first: a value beyond the 16-bit field is refused, never
  // wrapped.
  int16_t shifts[2];
  // Counts on the id of the Y shift following directly on that of the X shift.
  for (int i = 0; i < 2; ++i) {
    const int id = kLabelShiftX + i;
    const double v = GetDlgItemDouble(id);
    if (m_errorFlag) return;
    // Digits beyond the second decimal are cut off, not rounded: 1.239 gives 123. The range
    // allowed is therefore -327.68 to 327.67.
    const double units = std::trunc(v * 100);
    if (!(units >= -32768 && units <= 32767)) return ShowFieldError(IDS_INVALID_VALUE, id);
    shifts[i] = int16_t(units);
  }
  std::vector<CTickLabel> labels;
  const int n = m_list->count();
  // Takes the text from the row and the value from the tick of the same position, since the value
  // in the row is rounded. Must run before ticks is replaced below.
  for (int i = 0; i < n && i < int(m_dlg.ticks.size()); ++i)
    labels.push_back({AfterTab(m_list->item(i)->text()), m_dlg.ticks[size_t(i)].value});
  // The values stay as they are: a single label or equal ends are drawn as
  // they stand.
  std::stable_sort(labels.begin(), labels.end(),
                   [](const CTickLabel& a, const CTickLabel& b) { return a.value < b.value; });
  m_dlg.ticks = std::move(labels);
  m_dlg.tickCount = int(m_dlg.ticks.size());
  m_dlg.shiftX = shifts[0];
  m_dlg.shiftY = shifts[1];
  for (int i = 0; i < 3; ++i)
    if (m_direction[i]->isChecked()) {
      m_dlg.direction = i;
      // -90 degrees is stored as 270, the same direction as a positive angle; direction and angle
      // are set together so that they agree.
      static const double angles[3] = {0.0, 90.0, 270.0};
      m_dlg.labelFormat.angle = angles[i];
    }
  QDialog::accept();
}

// ---- the editors ------------------------------------------------------------------------------

namespace {
// Asked each time a dialog opens, so it belongs to the window active then; with none active it has
// no parent.
QWidget* Owner() { return QApplication::activeWindow(); }
}  // namespace

// Connects both dialogs with the model's editor hooks and must be called before those are used.
// The editors answer 1 for OK and 2 for Cancel, and on Cancel the caller's data stay untouched.
void InstallAxisDialogs() {
  CAxisDataDlg::SetEditor([](CAxisDataDlg& d) {
    CAxisDataDlgUi dlg(d, Owner());
    if (dlg.exec() != QDialog::Accepted) return 2;
    // Only the range goes back; the format set by the constructor and the rest of the copy end
    // with the dialog.
    d.range = dlg.m_dlg.range;
    return 1;
  });
  CLabelDlg::SetEditor([](CLabelDlg& d) {
    CLabelDlgUi dlg(d, Owner());
    if (dlg.exec() != QDialog::Accepted) return 2;
    // Here the whole record is taken over, since ticks, shifts, direction and angle may all have
    // changed.
    d = dlg.m_dlg;
    return 1;
  });
}
