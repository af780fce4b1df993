// The bar, hatch, error-bar and 1D/2D dataset dialogs.
#include "dataset_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "diagram/dataset.h"
#include "diagram/dataset_common.h"
#include "diagram/stored_texts.h"
#include "dialog_parts.h"
#include "model/date_formats.h"
#include "model/undo.h"
#include "name_dialogs.h"
#include "property_sheet.h"
#include "script_dialogs.h"
#include "dialog_owner.h"
#include "shell_base.h"
#include "style_combos.h"
#include "style_dialogs.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"
#include "util/util_profile.h"
#include "xlib/x_mem.h"
#include "model/shell_services.h"

using dlgparts::Q;
using dlgparts::T;

namespace {

// Truncated toward zero and held to the field's width.
template <class I>
I Scaled(double v, double factor) {
  // The bounds are applied to the truncated product, not to the input: 2.5 with factor 100 gives
  // 250, and 700 with factor 100 gives 70000, which a uint16_t field holds as 65535.
  const double t = std::trunc(v * factor);
  // Only NaN differs from itself. Converting NaN to an integer type is undefined, so it becomes 0
  // before the cast; the two tests below keep out-of-range values from the same cast.
  if (!(t == t)) return 0;
  if (t < double(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (t > double(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return I(t);
}

// The id becomes the object name, which is how the dialogs find the control again through
// findChild. Push buttons in a QDialog are auto-default unless told otherwise, and Enter could
// then press one of these in place of the dialog's default button.
QPushButton* Button(int id, const char* text, QWidget* parent) {
  auto* b = new QPushButton(T(text), parent);
  b->setObjectName(QString::number(id));
  b->setAutoDefault(false);
  return b;
}
QCheckBox* CheckBox(int id, const char* text, QWidget* parent) {
  auto* c = new QCheckBox(T(text), parent);
  c->setObjectName(QString::number(id));
  return c;
}
// Radio buttons with the same parent exclude each other, so the parent passed here decides the
// group. Two independent choices in one dialog need two parents, such as two group boxes.
QRadioButton* Radio(int id, const char* text, QWidget* parent) {
  auto* r = new QRadioButton(T(text), parent);
  r->setObjectName(QString::number(id));
  return r;
}
// Makes a control of the given class under its id as object name. The class needs a constructor
// that takes just the parent; its entries are filled later, when the dialog loads its record.
template <class C>
C* Named(int id, QWidget* parent) {
  auto* c = new C(parent);
  c->setObjectName(QString::number(id));
  return c;
}

// The number in a field for a spin step, or the kept value when the field
// holds none.
double FieldNumber(QWidget* dialog, int id, double kept) {
  // The blank test stands beside the number rule so that an emptied field steps on from the kept
  // value, not from the 0 that v starts with.
  QLineEdit* f = DialogField(dialog, id);
  double v = 0;
  if (!f || ReadNumberRule(f->text().toStdString(), &v) != 0 || f->text().trimmed().isEmpty()) return kept;
  return v;
}

// An integer spin: the field's value plus or minus 1 within [lower, upper];
// a step beyond a bound beeps and changes nothing.
void IntegerSpin(QWidget* dialog, int id, int code, int lower, int upper) {
  // A missing field or text that is no integer counts as 0, since no kept value is passed in as it
  // is for FieldNumber. The text is read over the whole int32 range; lower and upper are left to
  // the step itself.
  QLineEdit* f = DialogField(dialog, id);
  int v = 0;
  if (!f || CheckIntegerField(f->text().toStdString(), INT32_MIN, INT32_MAX, &v) != 0) v = 0;
  int32_t value = v;
  StepDlgItemInteger(&value, code, dialog, id, lower, upper);
}

QLabel* Label(const char* text, QWidget* parent) { return new QLabel(T(text), parent); }

// A caption with a mnemonic ("Line &Color:"): the letter is underlined and
// Alt with it moves to the field; without a buddy the "&" would show as is.
QLabel* Label(const char* text, QWidget* field, QWidget* parent) {
  QLabel* l = Label(text, parent);
  l->setBuddy(field);
  return l;
}

// A copy of the text in the interpreter's memory, or null.
char* ScriptText(const std::string& text) {
  // One byte more than the length is allocated and copied, so the terminating zero comes along.
  // The result can be null, which the caller has to test before it hands the argument to the
  // interpreter.
  auto* s = static_cast<char*>(x_malloc(text.size() + 1));
  if (s) std::memcpy(s, text.c_str(), text.size() + 1);
  return s;
}

}  // namespace

// ---- hatch records --------------------------------------------------------------------------

int HatchPositionOfType(int type) {
  // Folds the type bits into one of six list positions. Bits 2 and 8 are tested first and win over
  // 1 and 4: type 10 gives position 2, type 5 gives position 5, and type 3 gives position 0
  // because bit 2 is set. A type with none of the four bits also gives 0.
  const bool b1 = type & 1, b2 = type & 2, b4 = type & 4, b8 = type & 8;
  if (b2 && !b8) return 0;
  if (b8 && !b2) return 1;
  if (b2 && b8) return 2;
  if (b1 && !b4) return 3;
  if (b4 && !b1) return 4;
  if (b1 && b4) return 5;
  return 0;
}

// The inverse of HatchPositionOfType for the six listed types: position 2 gives 10, and 10 gives
// position 2 again. The order of the table must match the results of that function and the order
// of the entries in the hatch list. A position outside 0 to 5 gives type 2.
int HatchTypeOfPosition(int position) {
  static const int kTypes[6] = {2, 8, 10, 1, 4, 5};
  return position >= 0 && position < 6 ? kTypes[position] : 2;
}

// The type is 16 bits wide but lies in two bytes of the record, the low byte in flags and the high
// byte in spare. Flags 0x0A with spare 0x01 reads as 0x010A, and SetHatchType splits it the same
// way.
int HatchType(const G_HATCHSTYLE& h) { return h.flags | (h.spare << 8); }
void SetHatchType(G_HATCHSTYLE* h, int type) {
  h->flags = uint8_t(type & 0xFF);
  h->spare = uint8_t((type >> 8) & 0xFF);
}

// ---- hatch style ---------------------------------------------------------------------------

CHatchDlg::CHatchDlg(G_HATCHSTYLE* hatch, QWidget* parent) : CModalDialog1(223, parent), m_hatch(hatch) {
  // Builds the controls, loads them from the record, and connects the spins last. The record is
  // held by pointer and stays as it was until accept has checked the fields, so a cancelled dialog
  // needs no restoring.
  setWindowTitle(T("Hatch Style"));
  m_helpKey = Tr("Dialog Box=>Hatch Style");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  m_colour = Named<CColorComboBox>(kHatchColour, this);
  m_type = Named<CHatchComboBox>(kHatchType, this);
  QLineEdit* width = dlgparts::Field(kHatchWidth, this, 60);
  QLineEdit* distance = dlgparts::Field(kHatchDistance, this, 60);
  QLineEdit* offset = dlgparts::Field(kHatchOffset, this, 60);
  auto* widthSpin = new CSpinButton(kHatchWidthSpin, this);
  auto* distanceSpin = new CSpinButton(kHatchDistanceSpin, this);
  auto* offsetSpin = new CSpinButton(kHatchOffsetSpin, this);
  grid->addWidget(Label("&Type:", m_type, this), 0, 0);
  grid->addWidget(m_type, 0, 1);
  grid->addWidget(Label("Line &Color:", m_colour, this), 1, 0);
  grid->addWidget(m_colour, 1, 1);
  grid->addWidget(Label("Line &Width:", width, this), 2, 0);
  grid->addLayout(dlgparts::SpinRow(width, widthSpin), 2, 1);
  grid->addWidget(Label("Line &Distance:", distance, this), 3, 0);
  grid->addLayout(dlgparts::SpinRow(distance, distanceSpin), 3, 1);
  grid->addWidget(Label("&Offset Origin:", offset, this), 4, 0);
  grid->addLayout(dlgparts::SpinRow(offset, offsetSpin), 4, 1);
  layout->addLayout(grid);
  layout->addWidget(dlgparts::Buttons(this));

  // The record keeps both lengths as whole hundredths, so a spacing of 50 shows as 0.5. The
  // members hold the last known number for the spins, which fall back on it when the field is
  // blank or unreadable.
  m_distance = m_hatch->spacing / 100.0;
  m_offset = m_hatch->offset / 100.0;
  width->setText(QString::number(m_hatch->width));
  distance->setText(Q(dlgparts::Shown(m_distance)));
  offset->setText(Q(dlgparts::Shown(m_offset)));
  m_colour->Fill(m_hatch->color);
  m_type->Fill(HatchPositionOfType(HatchType(*m_hatch)));
  widthSpin->SetStep([this](int code) { IntegerSpin(this, kHatchWidth, code, 1, 100); });
  // The typed text is taken into the member first, so a click steps from what the user sees and
  // not from the value of the last click.
  distanceSpin->SetStep([this](int code) {
    m_distance = FieldNumber(this, kHatchDistance, m_distance);
    StepDlgItemDoubleFormat(&m_distance, code, kHatchDistance, "%-6.2lf", 0.05, 5.0, 0.05);
  });
  offsetSpin->SetStep([this](int code) {
    m_offset = FieldNumber(this, kHatchOffset, m_offset);
    StepDlgItemDoubleFormat(&m_offset, code, kHatchOffset, "%-6.2lf", 0.0, 5.0, 0.05);
  });
}

// The checks read into locals and come before the first write, so a field that fails leaves the
// record untouched and the dialog open. The limits also keep the values inside their stored types:
// a width of at most 100 fits a uint8_t, and a distance of 10 becomes 1000 in an int16_t.
void CHatchDlg::accept() {
  int width = 0;
  double distance = 0, offset = 0;
  if (!dlgparts::CheckInteger(this, DialogField(this, kHatchWidth), 1, 100, &width)) return;
  if (!dlgparts::CheckNumber(this, DialogField(this, kHatchDistance), 0.05, 10, &distance)) return;
  if (!dlgparts::CheckNumber(this, DialogField(this, kHatchOffset), 0, 10, &offset)) return;
  m_distance = distance;
  m_offset = offset;
  m_hatch->width = uint8_t(width);
  m_hatch->spacing = Scaled<int16_t>(distance, 100);
  m_hatch->offset = Scaled<int16_t>(offset, 100);
  m_hatch->color = m_colour->SelectedColor(m_hatch->color);
  // A list with nothing selected has index -1; the stored type is then kept. Otherwise the type is
  // replaced as a whole, so bits beyond the six listed types do not survive.
  if (m_type->currentIndex() >= 0) SetHatchType(m_hatch, HatchTypeOfPosition(m_type->currentIndex()));
  QDialog::accept();
}

// ---- bar style ---------------------------------------------------------------------------------

CBarDlg::CBarDlg(XYCONFIG2* config, QWidget* parent) : CModalDialog1(198, parent), m_config(config) {
  // Builds the groups, loads them from the configuration and then connects the unit list and the
  // spins. The hatch controls carry the same ids as those of CHatchDlg; that works because a
  // lookup starts at the dialog it is called on.
  setWindowTitle(T("Bar Style"));
  m_helpKey = Tr("Dialog Box=>Bar Style");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* orientation = new QGroupBox(T("Orientation"), this);
  auto* ol = new QVBoxLayout(orientation);
  ol->addWidget(Radio(kBarVertical, "Vertical", orientation));
  ol->addWidget(Radio(kBarHorizontal, "Horizontal", orientation));
  auto* presentation = new QGroupBox(T("Presentation"), this);
  auto* pl = new QVBoxLayout(presentation);
  pl->addWidget(CheckBox(kBarHatched, "Hatch", presentation));
  pl->addWidget(CheckBox(kBarFilled, "Fill Color", presentation));
  top->addWidget(orientation);
  top->addWidget(presentation);
  layout->addLayout(top);

  auto* size = new QGridLayout;
  auto* widthRow = dlgparts::SpinRow(dlgparts::Field(kBarWidth, this, 60), new CSpinButton(kBarWidthSpin, this));
  m_units = Named<QComboBox>(kBarWidthUnit, this);
  // Index 2 puts the unit list behind the first two items of the row; the caption of the offset
  // row below is placed the same way.
  widthRow->insertWidget(2, m_units);
  size->addWidget(Label("Width:", this), 0, 0);
  size->addLayout(widthRow, 0, 1);
  auto* offsetRow = dlgparts::SpinRow(dlgparts::Field(kBarOffset, this, 60), new CSpinButton(kBarOffsetSpin, this));
  offsetRow->insertWidget(2, new QLabel(QStringLiteral("* ") + T("Width"), this));
  size->addWidget(Label("Offset:", this), 1, 0);
  size->addLayout(offsetRow, 1, 1);
  size->addWidget(CheckBox(kBarFromBase, "Use Y-Base value as base", this), 2, 0, 1, 2);
  layout->addLayout(size);

  auto* fill = new QGroupBox(T("Fill Color"), this);
  auto* fl = new QHBoxLayout(fill);
  m_fillColour = Named<CColorComboBox>(kBarFillColour, fill);
  fl->addWidget(m_fillColour);
  layout->addWidget(fill);

  auto* hatch = new QGroupBox(T("Hatch"), this);
  auto* hl = new QGridLayout(hatch);
  m_hatchType = Named<CHatchComboBox>(kHatchType, hatch);
  m_hatchColour = Named<CColorComboBox>(kHatchColour, hatch);
  hl->addWidget(Label("Type:", hatch), 0, 0);
  hl->addWidget(m_hatchType, 0, 1);
  hl->addWidget(Label("Line Distance:", hatch), 1, 0);
  hl->addLayout(
      dlgparts::SpinRow(dlgparts::Field(kHatchDistance, hatch, 60), new CSpinButton(kHatchDistanceSpin, hatch)), 1, 1);
  hl->addWidget(Label("Offset Origin:", hatch), 2, 0);
  hl->addLayout(dlgparts::SpinRow(dlgparts::Field(kHatchOffset, hatch, 60), new CSpinButton(kHatchOffsetSpin, hatch)),
                2, 1);
  hl->addWidget(Label("Line Width:", hatch), 3, 0);
  hl->addLayout(dlgparts::SpinRow(dlgparts::Field(kHatchWidth, hatch, 60), new CSpinButton(kHatchWidthSpin, hatch)), 3,
                1);
  hl->addWidget(Label("Line Color:", hatch), 4, 0);
  hl->addWidget(m_hatchColour, 4, 1);
  layout->addWidget(hatch);

  auto* edge = new QGroupBox(T("Edge Line"), this);
  auto* el = new QGridLayout(edge);
  m_edgeColour = Named<CColorComboBox>(kBarEdgeColour, edge);
  el->addWidget(Label("Width:", edge), 0, 0);
  el->addLayout(dlgparts::SpinRow(dlgparts::Field(kBarEdgeWidth, edge, 60), new CSpinButton(kBarEdgeWidthSpin, edge)),
                0, 1);
  el->addWidget(Label("Color:", edge), 1, 0);
  el->addWidget(m_edgeColour, 1, 1);
  layout->addWidget(edge);
  layout->addWidget(dlgparts::Buttons(this));

  // Loading.
  const int flags = m_config->barFlags;
  findChild<QCheckBox*>(QString::number(kBarHatched))->setChecked(flags & XY_BAR_HATCHED);
  findChild<QCheckBox*>(QString::number(kBarFilled))->setChecked(flags & XY_BAR_FILLED);
  // This box shows the flag reversed: it is ticked when XY_BAR_FROM_EDGE is clear. accept reverses
  // it again when it sets the flag.
  findChild<QCheckBox*>(QString::number(kBarFromBase))->setChecked(!(flags & XY_BAR_FROM_EDGE));
  findChild<QRadioButton*>(QString::number(flags & XY_BAR_HORIZONTAL ? kBarHorizontal : kBarVertical))
      ->setChecked(true);
  // Unit 0 is cm and unit 1 is percent, matching the order in which the entries are added to the
  // list below. Both widths are loaded whichever unit is set: an absolute width of 250 is 2.5 cm,
  // and a relative width of 50 is 5 percent.
  m_unit = flags & XY_BAR_RELATIVE ? 1 : 0;
  m_widthCm = m_config->barWidthAbsolute / 100.0;
  m_widthPercent = m_config->barWidthRelative / 10.0;
  m_offset = m_config->barOffset;
  m_distance = m_config->barHatch.spacing / 100.0;
  m_origin = m_config->barHatch.offset / 100.0;
  SetDlgItemFormat(kBarWidth, "%-6.2lf", UnitWidth(m_unit));
  DialogField(this, kBarOffset)->setText(Q(dlgparts::Shown(m_offset)));
  DialogField(this, kHatchDistance)->setText(Q(dlgparts::Shown(m_distance)));
  DialogField(this, kHatchOffset)->setText(Q(dlgparts::Shown(m_origin)));
  DialogField(this, kHatchWidth)->setText(QString::number(m_config->barHatch.width));
  DialogField(this, kBarEdgeWidth)->setText(QString::number(m_config->barEdgeLine.width));
  m_hatchColour->Fill(m_config->barHatch.color);
  m_edgeColour->Fill(m_config->barEdgeLine.color);
  m_fillColour->Fill(m_config->barFillColor);
  m_hatchType->Fill(HatchPositionOfType(HatchType(m_config->barHatch)));
  m_units->addItems({QStringLiteral("cm"), QStringLiteral("%")});
  m_units->setCurrentIndex(m_unit);
  // Connected only after the list is filled and set. Adding entries to an empty combo box selects
  // entry 0 and emits currentIndexChanged, so with an earlier connection OnUnitChanged would set
  // m_unit to 0 and a stored percent unit would be lost.
  connect(m_units, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int u) { OnUnitChanged(u); });

  auto spin = [this](int id) { return findChild<CSpinButton*>(QString::number(id)); };
  spin(kBarWidthSpin)->SetStep([this](int code) {
    // A reference to the width of the current unit, so the typed value and the step go straight
    // into that member and the width of the other unit keeps its value.
    double& w = UnitWidth(m_unit);
    w = FieldNumber(this, kBarWidth, w);
    StepDlgItemDoubleFormat(&w, code, kBarWidth, "%-6.2lf", 0.1, 5.0, 0.1);
  });
  spin(kBarOffsetSpin)->SetStep([this](int code) {
    m_offset = FieldNumber(this, kBarOffset, m_offset);
    StepDlgItemDoubleFormat(&m_offset, code, kBarOffset, "%-6.2lf", -10, 10, 0.5);
  });
  spin(kHatchDistanceSpin)->SetStep([this](int code) {
    m_distance = FieldNumber(this, kHatchDistance, m_distance);
    StepDlgItemDoubleFormat(&m_distance, code, kHatchDistance, "%-6.2lf", 0.05, 5.0, 0.05);
  });
  spin(kHatchOffsetSpin)->SetStep([this](int code) {
    m_origin = FieldNumber(this, kHatchOffset, m_origin);
    StepDlgItemDoubleFormat(&m_origin, code, kHatchOffset, "%-6.2lf", 0, 5.0, 0.05);
  });
  spin(kBarEdgeWidthSpin)->SetStep([this](int code) { IntegerSpin(this, kBarEdgeWidth, code, 1, 100); });
  spin(kHatchWidthSpin)->SetStep([this](int code) { IntegerSpin(this, kHatchWidth, code, 1, 100); });
}

// Keeps a separate width for cm and percent. With 2.5 in cm and 5 in percent, a switch to percent
// stores the field as the cm width and shows 5.00; switching back shows 2.50 again. No conversion
// takes place between the two.
void CBarDlg::OnUnitChanged(int unit) {
  // A combo box reports -1 when it has no selection, and that must not become the unit.
  if (unit < 0 || unit > 1) return;
  // The shown value belongs to the unit that was selected before.
  UnitWidth(m_unit) = FieldNumber(this, kBarWidth, UnitWidth(m_unit));
  // The unit may change only between the two UnitWidth calls: the one before needs the old unit to
  // store the field, the one after needs the new unit to show its width.
  m_unit = unit;
  SetDlgItemFormat(kBarWidth, "%-6.2lf", UnitWidth(m_unit));
}

// Every check that can stop the dialog runs before the first write to the configuration. The width
// is checked last and apart from the others, because its value belongs to the member of the
// selected unit; only dialog members change up to that point.
void CBarDlg::accept() {
  double offset = 0, distance = 0, origin = 0;
  int hatchWidth = 0, edgeWidth = 0;
  if (!dlgparts::CheckNumber(this, DialogField(this, kBarOffset), -10, 10, &offset)) return;
  if (!dlgparts::CheckInteger(this, DialogField(this, kHatchWidth), 1, 100, &hatchWidth)) return;
  if (!dlgparts::CheckInteger(this, DialogField(this, kBarEdgeWidth), 1, 100, &edgeWidth)) return;
  if (!dlgparts::CheckNumber(this, DialogField(this, kHatchDistance), 0.05, 10, &distance)) return;
  if (!dlgparts::CheckNumber(this, DialogField(this, kHatchOffset), 0, 10, &origin)) return;
  if (m_units->currentIndex() >= 0) {
    m_unit = m_units->currentIndex();
    const double w = GetDlgItemDouble(kBarWidth);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well. The same limits hold for cm and for percent.
    if (!(w >= 0.1 && w <= 5.0)) {
      AppMessageBox(this, RangeMessage(IDS_PARSE_REAL_RANGE, "0.1", "5"), MB_OK | MB_ICONWARNING);
      DialogField(this, kBarWidth)->setFocus();
      DialogField(this, kBarWidth)->selectAll();
      return;
    }
    UnitWidth(m_unit) = w;
  }
  m_offset = offset, m_distance = distance, m_origin = origin;
  XYCONFIG2& c = *m_config;
  // Clears just the five bits this dialog shows and then sets them from the controls; other bits
  // of barFlags pass through unchanged.
  int flags = c.barFlags & ~(XY_BAR_HORIZONTAL | XY_BAR_RELATIVE | XY_BAR_FROM_EDGE | XY_BAR_HATCHED | XY_BAR_FILLED);
  if (findChild<QRadioButton*>(QString::number(kBarHorizontal))->isChecked()) flags |= XY_BAR_HORIZONTAL;
  if (m_unit == 1) flags |= XY_BAR_RELATIVE;
  if (!findChild<QCheckBox*>(QString::number(kBarFromBase))->isChecked()) flags |= XY_BAR_FROM_EDGE;
  if (findChild<QCheckBox*>(QString::number(kBarHatched))->isChecked()) flags |= XY_BAR_HATCHED;
  if (findChild<QCheckBox*>(QString::number(kBarFilled))->isChecked()) flags |= XY_BAR_FILLED;
  c.barFlags = int16_t(flags);
  c.barOffset = offset;
  // Both widths are written, not only that of the selected unit, so the other one is there when
  // the dialog is opened again. 2.5 cm is stored as 250 and 5 percent as 50; XY_BAR_RELATIVE tells
  // which one is selected.
  c.barWidthAbsolute = Scaled<uint16_t>(m_widthCm, 100);
  c.barWidthRelative = Scaled<uint16_t>(m_widthPercent, 10);
  c.barFillColor = m_fillColour->SelectedColor(c.barFillColor);
  c.barHatch.spacing = Scaled<int16_t>(distance, 100);
  c.barHatch.offset = Scaled<int16_t>(origin, 100);
  c.barHatch.width = uint8_t(hatchWidth);
  c.barHatch.color = m_hatchColour->SelectedColor(c.barHatch.color);
  if (m_hatchType->currentIndex() >= 0) SetHatchType(&c.barHatch, HatchTypeOfPosition(m_hatchType->currentIndex()));
  c.barEdgeLine.width = edgeWidth;
  c.barEdgeLine.color = m_edgeColour->SelectedColor(c.barEdgeLine.color);
  QDialog::accept();
}

// ---- error bars ------------------------------------------------------------------------------

void ReadErrorBarSetting(const std::string& text, double* percentage, double* fixed) {
  *percentage = 3.0;
  *fixed = 5.0;
  // The defaults are already in the outputs here, so a text without a separator leaves 3 and 5.
  // Otherwise the percentage stands before the bar and the fixed value after it.
  const size_t bar = text.find('|');
  if (bar == std::string::npos) return;
  // Reads one number and accepts only blanks behind it. The locale object is there because strtod
  // takes its decimal point from LC_NUMERIC, while the setting is written with a point. Leading
  // blanks, which the padded format of ErrorBarSetting produces, are skipped by strtod itself.
  // Infinity and NaN are refused.
  auto read = [](const std::string& part, double* out) {
    CSetLocale c(LC_NUMERIC, "C");
    const char* b = part.c_str();
    char* end = nullptr;
    const double v = std::strtod(b, &end);
    if (end == b) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end || !std::isfinite(v)) return false;
    *out = v;
    return true;
  };
  // Both parts go through locals, so it is both or neither: with "4|abc" the first part reads
  // well, yet the outputs stay at 3 and 5.
  double p = 0, f = 0;
  if (!read(text.substr(0, bar), &p) || !read(text.substr(bar + 1), &f)) return;
  *percentage = p;
  *fixed = f;
}

// The counterpart of ReadErrorBarSetting, with the same number locale. The percentage 3 and the
// fixed value 5 give "      3.00|         5"; the percentage is rounded to two decimals, the fixed
// value to six significant digits.
std::string ErrorBarSetting(double percentage, double fixed) {
  char buf[128];
  CSetLocale c(LC_NUMERIC, "C");
  std::snprintf(buf, sizeof buf, "%10.2lf|%10g", percentage, fixed);
  return buf;
}

namespace {

// Key 1 is the Y page; any other key is the X page. Each page remembers its own pair of values
// under its own name.
const char* SettingKey(int key) { return key == 1 ? "errorbardialog" : "x-errorbardialog"; }

// One page of the error-bar sheet, used for both Y and X. The constructor loads record and
// settings into members, SaveData moves the controls into those members, and Store writes the
// members to the record and the settings. The record therefore changes only when Store is called,
// after the sheet has closed with OK. Both pages use the same control ids, so lookups have to
// start at the page and not at the sheet.
class CErrorBarSheetPage : public CSheetPage {
 public:
  CErrorBarSheetPage(XYERRORBAR* record, int key, const char* caption)
      : CSheetPage(531, caption, "Dialog Box=>Errorbars"), m_record(record), m_key(key) {
    auto* layout = new QGridLayout(this);
    auto* type = new QGroupBox(T("Error Type"), this);
    auto* tl = new QVBoxLayout(type);
    tl->addWidget(Radio(kErrorBarNone, "None", type));
    tl->addWidget(Radio(kErrorBarMinus, "Minus", type));
    tl->addWidget(Radio(kErrorBarPlus, "Plus", type));
    tl->addWidget(Radio(kErrorBarPlusMinus, "Plus/Minus", type));
    auto* value = new QGroupBox(T("Error Value"), this);
    auto* vl = new QGridLayout(value);
    vl->addWidget(Radio(kErrorBarFixed, "Fixed value:", value), 0, 0);
    vl->addWidget(NewField(kErrorBarFixedValue), 0, 1);
    vl->addWidget(Radio(kErrorBarPercentage, "Percentage:", value), 1, 0);
    vl->addWidget(NewField(kErrorBarPercentageValue), 1, 1);
    layout->addWidget(type, 0, 0);
    layout->addWidget(value, 0, 1);
    auto* line = new QGridLayout;
    m_style = Named<CLineStyleComboBox>(kErrorBarLineStyle, this);
    m_colour = Named<CColorComboBox>(kErrorBarColour, this);
    line->addWidget(Label("Line style:", this), 0, 0);
    line->addWidget(m_style, 0, 1);
    line->addWidget(Label("Line color:", this), 1, 0);
    line->addWidget(m_colour, 1, 1);
    line->addWidget(Label("Line width:", this), 2, 0);
    line->addLayout(dlgparts::SpinRow(NewField(kErrorBarLineWidth),
                                      NewSpin(kErrorBarLineWidthSpin,
                                              [this](int c) { IntegerSpin(this, kErrorBarLineWidth, c, 1, 100); })),
                    2, 1);
    line->addWidget(Label("Cap width:", this), 3, 0);
    line->addLayout(dlgparts::SpinRow(NewField(kErrorBarCapWidth),
                                      NewSpin(kErrorBarCapWidthSpin,
                                              [this](int c) {
                                                m_capWidth = FieldNumber(this, kErrorBarCapWidth, m_capWidth);
                                                StepDlgItemDouble(&m_capWidth, c, kErrorBarCapWidth, "%-6.2lf", 0, 5.0,
                                                                  0.05);
                                              })),
                    3, 1);
    line->addWidget(Label("Cap line width:", this), 4, 0);
    line->addLayout(dlgparts::SpinRow(NewField(kErrorBarCapLineWidth),
                                      NewSpin(kErrorBarCapLineWidthSpin,
                                              [this](int c) { IntegerSpin(this, kErrorBarCapLineWidth, c, 0, 100); })),
                    4, 1);
    layout->addLayout(line, 1, 0, 1, 2);

    // Loading.
    const int flags = m_record->flags;
    // The record holds one value, for the mode in use; the other mode's number comes from the
    // settings. A record with fraction 0.25 shows 25 percent, and the fixed field shows the number
    // last stored. The settings must therefore be read first, so the record's value can replace
    // its half.
    m_fixedMode = (flags & XY_ERR_FIXED) != 0;
    char buf[128] = {0};
    util_get_profile_string("settings", SettingKey(m_key), "3.0|5.0", buf, sizeof buf);
    ReadErrorBarSetting(buf, &m_percentage, &m_fixed);
    if (m_fixedMode) m_fixed = m_record->value;
    else m_percentage = m_record->value * 100;
    const bool plus = flags & XY_ERR_PLUS, minus = flags & XY_ERR_MINUS;
    // Position in the type group: 0 none, 1 minus, 2 plus, 3 both. Show adds it to kErrorBarNone
    // to find the button, and Store uses it as an index into its bit table, so all three depend on
    // this order.
    m_type = plus && minus ? 3 : plus ? 2 : minus ? 1 : 0;
    m_pen = m_record->line;
    m_capLineWidth = m_record->capLineWidth;
    m_capWidth = m_record->capWidth / 100.0;
    Show();
  }

  // Reads the fields into locals, so the first one that fails returns false with the page's
  // members unchanged. The fixed value and the percentage are both checked whichever is selected,
  // since Store writes both to the settings.
  bool SaveData() override {
    double fixed = 0, percentage = 0, capWidth = 0;
    int width = 0, capLineWidth = 0;
    if (!DdxNumber(kErrorBarFixedValue, -1e38, 1e38, &fixed)) return false;
    if (!DdxNumber(kErrorBarPercentageValue, 0.01, 100, &percentage)) return false;
    if (!DdxInteger(kErrorBarLineWidth, 1, 100, &width)) return false;
    if (!DdxNumber(kErrorBarCapWidth, 0, 5, &capWidth)) return false;
    if (!DdxInteger(kErrorBarCapLineWidth, 0, 100, &capLineWidth)) return false;
    m_fixed = fixed, m_percentage = percentage, m_capWidth = capWidth;
    m_pen.width = width;
    m_capLineWidth = capLineWidth;
    m_pen.color = m_colour->SelectedColor(m_pen.color);
    m_pen.style = SelectedPosition(m_style, m_pen.style);
    // The four radio ids must follow each other from kErrorBarNone in the order none, minus, plus,
    // plus/minus. If none is checked, m_type keeps its value.
    for (int k = 0; k < 4; ++k)
      if (findChild<QRadioButton*>(QString::number(kErrorBarNone + k))->isChecked()) m_type = k;
    m_fixedMode = findChild<QRadioButton*>(QString::number(kErrorBarFixed))->isChecked();
    return true;
  }

  // The page's values into the record and the settings.
  void Store() {
    // Both numbers are remembered, while the record below takes only the one of the selected mode.
    // This is how the unselected number comes back when the page is next opened.
    util_write_profile_string("settings", SettingKey(m_key), ErrorBarSetting(m_percentage, m_fixed).c_str());
    XYERRORBAR& r = *m_record;
    r.line = m_pen;
    static const int kTypeBits[4] = {0, XY_ERR_MINUS, XY_ERR_PLUS, XY_ERR_PLUS | XY_ERR_MINUS};
    // The mask keeps the index within the four entries of the table.
    int flags = kTypeBits[m_type & 3];
    if (m_fixedMode) {
      flags |= XY_ERR_FIXED;
      r.value = m_fixed;
    } else {
      flags |= XY_ERR_FRACTION;
      // The field shows percent but the record holds a fraction, so 25 is stored as 0.25; the
      // constructor multiplies by 100 again.
      r.value = m_percentage / 100;
    }
    r.flags = int16_t(flags);
    r.capWidth = Scaled<int16_t>(m_capWidth, 100);
    r.capLineWidth = int16_t(m_capLineWidth);
  }

 private:
  // Puts the members into the controls. It is called at the end of the constructor, when the
  // controls exist and the members are loaded.
  void Show() {
    findChild<QRadioButton*>(QString::number(kErrorBarNone + m_type))->setChecked(true);
    findChild<QRadioButton*>(QString::number(m_fixedMode ? kErrorBarFixed : kErrorBarPercentage))->setChecked(true);
    Field(kErrorBarFixedValue)->setText(Q(dlgparts::Shown(m_fixed)));
    Field(kErrorBarPercentageValue)->setText(Q(dlgparts::Shown(m_percentage)));
    Field(kErrorBarLineWidth)->setText(QString::number(m_pen.width));
    Field(kErrorBarCapWidth)->setText(Q(dlgparts::Shown(m_capWidth)));
    Field(kErrorBarCapLineWidth)->setText(QString::number(m_capLineWidth));
    m_colour->Fill(m_pen.color);
    m_style->Fill(m_pen.style);
  }

  // Points into the caller's configuration, which has to outlive the page; the page does not own
  // it.
  XYERRORBAR* m_record;
  int m_key;
  bool m_fixedMode = false;
  double m_percentage = 3, m_fixed = 5, m_capWidth = 0;
  int m_type = 0, m_capLineWidth = 0;
  // A working copy of the record's line. SaveData changes its width, colour and style, and Store
  // copies it back whole.
  G_LINESTYLE m_pen{0, 1, 0};
  CColorComboBox* m_colour;
  CLineStyleComboBox* m_style;
};

// Takes the text from the string resources, or the translated fallback when the resource gives an
// empty string.
std::string ResOr(unsigned id, const char* fallback) {
  std::string s = ResString(id);
  return s.empty() ? Tr(fallback) : s;
}

}  // namespace

// Returns 1 after OK and 2 otherwise. The pages are stored only after the sheet has closed with
// OK, so a cancelled sheet changes neither record nor settings. They are used after DoModal, which
// works because the sheet object is still alive in this scope.
int RunErrorBarSheet(XYCONFIG2* config, QWidget* parent) {
  CPropertySheetDlg sheet(ResOr(34784, "Errorbars"), parent);
  auto* y = new CErrorBarSheetPage(&config->yError, 1, "Y-Errorbars");
  auto* x = new CErrorBarSheetPage(&config->xError, 0, "X-Errorbars");
  x->setWindowTitle(Q(ResOr(34785, "X-Errorbars")));
  sheet.AddPage(y);
  sheet.AddPage(x);
  sheet.SetActivePage(0);
  if (sheet.DoModal() != 1) return 2;
  y->Store();
  x->Store();
  return 1;
}

// ---- the 1D and 2D dataset dialog ---------------------------------------------------------------------

namespace {

// The check box of each style button and its plot-flag bit.
struct StyleRow {
  int check, button, bit;
  const char* checkText;
  const char* buttonText;
};
// The table drives three places: the rows in the constructor, in this order, the ticks loaded from
// displayFlags, and the flags collected in accept. A new row also needs a case in OnStyleButton
// and its bit in the mask that accept clears.
const StyleRow kStyles[] = {
    {kDataLine, kDataLineStyle, XY_SHOW_LINE, "Line", "Line Style..."},
    {kDataSymbols, kDataSymbolStyle, XY_SHOW_SYMBOLS, "Symbols", "Symbol Style..."},
    {kDataFill, kDataFillStyle, XY_SHOW_FILL, "Fill", "Fill Color..."},
    {kDataBars, kDataBarStyle, XY_SHOW_BARS, "Bars", "Bar Style..."},
    {kDataHatch, kDataHatchStyle, XY_SHOW_HATCH, "Hatch", "Hatch Style..."},
    {kDataDropLines, kDataDropLineStyle, XY_SHOW_DROPLINES, "Drop Lines", "Drop Line Style..."},
    {kDataErrorBars, kDataErrorBarStyle, XY_SHOW_ERRORBARS, "Error Bars", "Error Bars..."},
};

}  // namespace

CXYDataDlgUi::CXYDataDlgUi(CXYDataDlg& dlg, QWidget* parent)
    : CModalDialog1(240, parent), m_dlg(dlg), m_cfg(dlg.config), m_noData(dlg.dataSet == nullptr) {
  // Builds the controls, then loads them in an order that matters: the texts and scaling fields
  // first, because the filter hook passes the scaling on; then the filter state and the opening
  // call of the hook; then the style ticks; and last the disabling by mode and for a missing
  // dataset, which has to have the final word. The style sub-dialogs work directly on the
  // configuration behind m_cfg.
  setWindowTitle(T("1D and 2D Dataset"));
  m_helpKey = Tr("Data=>1D and 2D Dataset");
  auto* layout = new QVBoxLayout(this);
  auto* texts = new QGridLayout;
  auto* name = dlgparts::Field(kDataName, this, 400);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(name);
  nameRow->addWidget(Button(kDataRename, "Name...", this));
  texts->addWidget(Label("Name:", this), 0, 0);
  texts->addLayout(nameRow, 0, 1);
  texts->addWidget(Label("Info Text:", this), 1, 0);
  texts->addWidget(dlgparts::Field(kDataInfo, this, 400), 1, 1);
  texts->addWidget(Label("Legend Text:", this), 2, 0);
  texts->addWidget(dlgparts::Field(kDataLegend, this, 400), 2, 1);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(dlgparts::Field(kDataFilter, this, 400));
  filterRow->addWidget(Button(kDataEditFilter, "Edit Filter...", this));
  texts->addWidget(CheckBox(kDataFilterOn, "Filter:", this), 3, 0);
  texts->addLayout(filterRow, 3, 1);
  layout->addLayout(texts);

  auto* styles = new QGroupBox(T("Plot"), this);
  auto* sl = new QGridLayout(styles);
  int row = 0;
  for (const StyleRow& s : kStyles) {
    sl->addWidget(CheckBox(s.check, s.checkText, styles), row, 0);
    QPushButton* b = Button(s.button, s.buttonText, styles);
    sl->addWidget(b, row++, 1);
    // The button id is copied into the lambda, because the loop's row reference ends with each
    // pass.
    connect(b, &QPushButton::clicked, this, [this, id = s.button] { OnStyleButton(id); });
  }
  sl->addWidget(Label("Y-Base for droplines, filling, bars and hatch:", styles), row, 0);
  sl->addWidget(dlgparts::Field(kDataYBase, styles, 100), row++, 1);
  sl->addWidget(Radio(kDataFillToBase, "Fill area between curve and y-base value", styles), row++, 0, 1, 2);
  sl->addWidget(Radio(kDataFillClosed, "Close curve and fill with color, hatch", styles), row++, 0, 1, 2);
  auto* interval = new QHBoxLayout;
  interval->addWidget(Label("Mark every ", styles));
  interval->addWidget(dlgparts::Field(kDataSymbolInterval, styles, 60));
  interval->addWidget(Label("th. data point ", styles));
  interval->addStretch();
  sl->addLayout(interval, row++, 0, 1, 2);
  m_source = Named<QComboBox>(kDataSymbolSource, styles);
  sl->addWidget(Label("Plot Symbols for:", styles), row, 0);
  sl->addWidget(m_source, row++, 1);
  layout->addWidget(styles);

  auto* scaling = new QGroupBox(T("Scaling of the Original Data"), this);
  auto* gl = new QGridLayout(scaling);
  gl->addWidget(Label("X-Factor:", scaling), 0, 0);
  gl->addWidget(dlgparts::Field(kDataXFactor, scaling, 120), 0, 1);
  gl->addWidget(Label("X-Offset:", scaling), 0, 2);
  gl->addWidget(dlgparts::Field(kDataXOffset, scaling, 120), 0, 3);
  gl->addWidget(Label("Y-Factor:", scaling), 1, 0);
  gl->addWidget(dlgparts::Field(kDataYFactor, scaling, 120), 1, 1);
  gl->addWidget(Label("Y-Offset:", scaling), 1, 2);
  gl->addWidget(dlgparts::Field(kDataYOffset, scaling, 120), 1, 3);
  layout->addWidget(scaling);

  // The 1D group: shown only for a dataset without x values.
  m_oneD = new QGroupBox(T("1D Dataset"), this);
  m_oneD->setObjectName(QStringLiteral("oneD"));
  auto* ol = new QGridLayout(m_oneD);
  ol->addWidget(Label("X-Value of the first data point:", m_oneD), 0, 0);
  ol->addWidget(dlgparts::Field(kDataXStart, m_oneD, 120), 0, 1);
  ol->addWidget(Label("Distance between two data points:", m_oneD), 1, 0);
  ol->addWidget(dlgparts::Field(kDataXStep, m_oneD, 120), 1, 1);
  layout->addWidget(m_oneD);
  layout->addWidget(dlgparts::Buttons(this));

  // Opening.
  // The dataset's texts are document texts (Windows-1252): shown and read
  // back through the one conversion every dialog uses.
  DialogField(this, kDataName)->setText(dlgparts::FromModel(m_dlg.name.substr(0, 99)));
  DialogField(this, kDataInfo)->setText(dlgparts::FromModel(m_dlg.info.substr(0, 99)));
  DialogField(this, kDataLegend)->setText(dlgparts::FromModel(m_dlg.legend.substr(0, 99)));
  for (int id : {kDataName, kDataInfo, kDataLegend}) DialogField(this, id)->setMaxLength(99);
  SetDlgItemInteger(kDataSymbolInterval, m_cfg->symbolInterval);
  SetDlgItemFormat(kDataXFactor, "%g", m_dlg.xScale);
  SetDlgItemFormat(kDataXOffset, "%g", m_dlg.xOffset);
  SetDlgItemFormat(kDataYFactor, "%g", m_dlg.yScale);
  SetDlgItemFormat(kDataYOffset, "%g", m_dlg.yOffset);
  m_source->addItem(T("Original Data"));
  m_source->addItem(T("Filtered Data"));
  const DATASETHANDLE lib = m_dlg.dataSet ? m_dlg.dataSet->LibraryHandle() : 0;
  // 1 stands for symbols on the original data, 0 for the filtered data; without a library handle
  // it is 1. The list has the original data as entry 0, which is why the index is the reverse of
  // this value.
  m_sourceStored = lib ? (XY_IsMarkerOrgData(lib) ? 1 : 0) : 1;
  m_source->setCurrentIndex(m_sourceStored ? 0 : 1);
  connect(findChild<QCheckBox*>(QString::number(kDataFilterOn)), &QCheckBox::clicked, this,
          [this] { ApplyFilterState(); });
  // The activated signal comes from the user's choice and not from setCurrentIndex.
  // ApplyFilterState can therefore show another entry without overwriting the remembered choice.
  connect(m_source, qOverload<int>(&QComboBox::activated), this, [this](int i) { m_sourceStored = i == 0; });
  connect(findChild<QPushButton*>(QString::number(kDataEditFilter)), &QPushButton::clicked, this,
          [this] { OnEditFilter(); });
  connect(findChild<QPushButton*>(QString::number(kDataRename)), &QPushButton::clicked, this, [this] { OnName(); });
  // The textEdited signal is emitted for typing but not for setText, so loading the interval does
  // not tick Symbols.
  connect(DialogField(this, kDataSymbolInterval), &QLineEdit::textEdited, this,
          [this] { SetCheck(kDataSymbols, true); });
  ApplyFilterState();
  // Reason 1 tells the hook that the dialog is opening. It can fill the filter text and the filter
  // check box, after which ApplyFilterState runs once more. The scaling fields must already be
  // filled, as they are read for its fourth argument.
  CallFilterHook(1);
  for (const StyleRow& s : kStyles) SetCheck(s.check, (m_cfg->displayFlags & s.bit) != 0);
  findChild<QRadioButton*>(QString::number(m_cfg->fillMode == 1 ? kDataFillClosed : kDataFillToBase))->setChecked(true);
  SetDlgItemFormat(kDataYBase, "%g", m_cfg->yBase);
  ApplyDisableMask();
  if (!m_dlg.layers) findChild<QPushButton*>(QString::number(kDataRename))->setEnabled(false);
  if (m_noData) {
    for (int id : {kDataFilterOn, kDataEditFilter, kDataSymbolSource})
      findChild<QWidget*>(QString::number(id))->setEnabled(false);
    for (int id : {kDataFilter, kDataXFactor, kDataXOffset, kDataYFactor, kDataYOffset, kDataInfo, kDataLegend,
                   kDataXStart, kDataXStep})
      DialogField(this, id)->setEnabled(false);
  }
}

// A missing check box counts as not ticked.
bool CXYDataDlgUi::Check(int id) const {
  auto* c = findChild<QCheckBox*>(QString::number(id));
  return c && c->isChecked();
}

void CXYDataDlgUi::SetCheck(int id, bool on) {
  if (auto* c = findChild<QCheckBox*>(QString::number(id))) c->setChecked(on);
}

// isHidden tells whether the group itself was hidden. isVisible would also be false as long as the
// dialog is not on screen, and so would give the wrong answer before it opens.
bool CXYDataDlgUi::OneDShown() const { return !m_oneD->isHidden(); }

// Brings the 1D group and the symbol source in line with the filter check box. It runs on opening,
// when the user clicks the box, and after the hook has set it, because setChecked does not emit
// the clicked signal.
void CXYDataDlgUi::ApplyFilterState() {
  const DATASETHANDLE lib = m_dlg.dataSet ? m_dlg.dataSet->LibraryHandle() : 0;
  const bool checked = Check(kDataFilterOn);
  const bool active = checked && lib && XY_IsExtData(lib);
  // Selector 1 asks the library about the filtered data, 0 about the original. Filtered data is
  // used only if the box is ticked and the library has it, so toggling the filter can show or hide
  // the 1D group.
  const int selector = active ? 1 : 0;
  // The test for a missing handle comes first and ends the expression, so the library is not asked
  // about handle 0, here or in the block below.
  const bool shortHeight = !lib || m_cfg->xValuesFlag || XY_IsXYDataset(lib, selector);
  m_oneD->setVisible(!shortHeight);
  if (!shortHeight) {
    double start = 0, step = 0;
    // Without a start and step from the library the two fields are disabled, and accept then
    // leaves xStart and xStep alone.
    const bool has = XY_GetMinDelta(lib, &start, &step, selector) != 0;
    if (has) {
      SetDlgItemFormat(kDataXStart, "%g", start);
      SetDlgItemFormat(kDataXStep, "%g", step);
    }
    DialogField(this, kDataXStart)->setEnabled(has && !m_noData);
    DialogField(this, kDataXStep)->setEnabled(has && !m_noData);
  }
  const bool source = checked && lib;
  m_source->setEnabled(source);
  // With the filter off the list shows the original data while m_sourceStored keeps the choice. If
  // filtered data was chosen, unticking the filter shows entry 0 and ticking it again returns to
  // entry 1.
  m_source->setCurrentIndex(source && !m_sourceStored ? 1 : 0);
  adjustSize();
}

// Each bit of the mode takes one group of controls away, and bits add up: 0x21 disables the line
// row and the option to fill to the base. A disabled check box keeps its tick and accept still
// reads it, so the display flag of a masked style is kept on OK.
void CXYDataDlgUi::ApplyDisableMask() {
  const int mask = m_dlg.mode;
  auto off = [this](std::initializer_list<int> ids) {
    for (int id : ids)
      if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setEnabled(false);
  };
  if (mask & 0x01) off({kDataLine, kDataLineStyle});
  if (mask & 0x02) off({kDataHatch, kDataHatchStyle});
  if (mask & 0x04) off({kDataFill, kDataFillStyle, kDataFillToBase, kDataFillClosed, kDataYBase});
  if (mask & 0x08) off({kDataDropLines, kDataDropLineStyle});
  if (mask & 0x10) off({kDataBars, kDataBarStyle});
  if (mask & 0x20) off({kDataFillToBase});
  if (mask & 0x40) off({kDataFillClosed});
}

// Runs the script function On2DDatasetFilter with the dataset handle, the reason (1 opening, 2
// edit filter, 3 OK), the filter text with its on/off state, and the four scaling numbers. False
// comes back only when the function answers "#ERROR#"; no dataset, failed memory or a function
// that did not run all give true, so they do not block OK.
bool CXYDataDlgUi::CallFilterHook(int reason) {
  const int handle = m_dlg.dataSet ? m_dlg.dataSet->GetHandle() : 0;
  if (!handle) {
    DialogField(this, kDataFilter)->clear();
    return true;
  }
  Datum* args = nullptr;
  CallInfo ci{};
  if (!ql_CreateArgs(&args, 4, 0, 1, &ci)) return true;
  bool made = true;
  // Makes argument k a one-row matrix of the given numbers. If the allocation fails, the argument
  // becomes the scalar 0, so that the clean-up does not meet a matrix type without a matrix, and
  // made stops the call.
  auto real = [&](int k, std::initializer_list<double> values) {
    args[k].type = DT_REAL_MATRIX;
    if (!vn_AllocRealMatrix(&args[k].u.m, 1, int32_t(values.size()))) {
      args[k].type = DT_REAL_SCALAR;
      args[k].u.num = 0;
      made = false;
      return;
    }
    // Matrix elements count from 1, as the strings below and the results do.
    int i = 1;
    for (double v : values) args[k].u.m.re[i++] = v;
  };
  real(1, {double(handle)});
  real(2, {double(reason)});
  real(4, {GetDlgItemDouble(kDataXFactor), GetDlgItemDouble(kDataXOffset), GetDlgItemDouble(kDataYFactor),
           GetDlgItemDouble(kDataYOffset)});
  args[3].type = DT_STRING_MATRIX;
  if (vn_AllocStringMatrix(&args[3].u.m, 1, 2)) {
    // On opening, the field has not been loaded yet, so the hook gets an empty filter text. The
    // other reasons pass what the field shows.
    const std::string filter = reason == 1 ? std::string() : DialogField(this, kDataFilter)->text().toStdString();
    args[3].u.m.str[1] = ScriptText(filter.c_str());
    args[3].u.m.str[2] = ScriptText(Check(kDataFilterOn) ? "1" : "0");
    if (!args[3].u.m.str[1] || !args[3].u.m.str[2]) made = false;
  } else {
    args[3].type = DT_REAL_SCALAR;
    args[3].u.num = 0;
    made = false;
  }
  if (!made) {
    ql_FreeArgs(args, nullptr, &ci);
    return true;
  }
  Datum* results = nullptr;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The dialog is disabled so the user cannot change it while the script runs. Enabling it again
  // does not enable controls that were disabled on their own, so the masks set earlier stay in
  // force. The override cursor is a stack, which is why each set needs its restore.
  setEnabled(false);
  const int ran = vn_ExecuteFunction("On2DDatasetFilter", args, &results, &ci);
  setEnabled(true);
  QApplication::restoreOverrideCursor();
  if (!ran) {
    ql_FreeArgs(args, nullptr, &ci);
    findChild<QWidget*>(QString::number(kDataFilterOn))->setEnabled(false);
    findChild<QWidget*>(QString::number(kDataRename))->setEnabled(false);
    return true;
  }
  bool accepted = true;
  // The answer is one string, the filter text, or two, the text and the on/off state. A single
  // string therefore also unticks the filter. An answer with another count, or of another type,
  // leaves the controls as they are and counts as accepted.
  if (results && results[1].type == DT_STRING_MATRIX) {
    const MatrixDesc& m = results[1].u.m;
    auto text = [&](int k) { return std::string(m.str[k] ? m.str[k] : ""); };
    if (m.count == 1 && text(1) == "#ERROR#") {
      accepted = false;
    } else if (m.count == 1 || m.count == 2) {
      DialogField(this, kDataFilter)->setText(Q(text(1)));
      SetCheck(kDataFilterOn, m.count == 2 && text(2) == "1");
      ApplyFilterState();
    }
  }
  // Freed only now, because the result strings are read up to this point; the controls hold their
  // own copies.
  ql_FreeArgs(args, results, &ci);
  return accepted;
}

// The answer is not used here: with "#ERROR#" the controls just stay as they were.
void CXYDataDlgUi::OnEditFilter() { CallFilterHook(2); }

void CXYDataDlgUi::OnName() {
  CRenameDlg rename(dlgparts::ToModel(DialogField(this, kDataName)->text()), m_dlg.dataSet, m_dlg.layers, this);
  setEnabled(false);
  // Disabling a widget disables its children too, and the rename dialog is a child of this one. As
  // a window of its own it can be enabled again while its parent stays disabled; without this line
  // it would open dead.
  rename.setEnabled(true);
  const bool ok = rename.exec() == QDialog::Accepted;
  setEnabled(true);
  if (ok) DialogField(this, kDataName)->setText(dlgparts::FromModel(rename.m_name));
}

// Opens the sub-dialog of a style and, after OK, ticks the style's check box, since choosing a
// style means wanting it shown. A cancelled sub-dialog leaves the tick alone. The chosen style
// goes straight into the configuration.
void CXYDataDlgUi::OnStyleButton(int id) {
  bool ok = false;
  int check = 0;
  // The dialog waits, disabled, while its sub-dialog runs.
  setEnabled(false);
  switch (id) {
    case kDataLineStyle:
    case kDataDropLineStyle: {
      // A reference into the configuration, so GetStyle writes the line or drop-line style in
      // place, and only after OK.
      G_LINESTYLE& pen = id == kDataLineStyle ? m_cfg->curveLine : m_cfg->dropLine;
      CLineStyleDialog d(this);
      d.setEnabled(true);
      d.SetStyle(pen.style, pen.width, pen.color);
      if ((ok = d.exec() == QDialog::Accepted)) d.GetStyle(&pen);
      check = id == kDataLineStyle ? kDataLine : kDataDropLines;
      break;
    }
    case kDataSymbolStyle: {
      CMarkerStyleDialog d(this);
      d.setEnabled(true);
      d.SetStyle(m_cfg->symbol);
      if ((ok = d.exec() == QDialog::Accepted)) m_cfg->symbol = d.GetStyle();
      check = kDataSymbols;
      break;
    }
    case kDataFillStyle: {
      CSolidColorDlg d(this);
      d.setEnabled(true);
      d.SetColor(m_cfg->fillColor);
      if ((ok = d.exec() == QDialog::Accepted)) m_cfg->fillColor = d.GetColor();
      check = kDataFill;
      break;
    }
    case kDataBarStyle: {
      CBarDlg d(m_cfg, this);
      d.setEnabled(true);
      ok = d.exec() == QDialog::Accepted;
      check = kDataBars;
      break;
    }
    case kDataHatchStyle: {
      // CHatchDlg gets just the hatch of the curve; the bar dialog gets the whole configuration,
      // because it also edits the bars' flags, widths, fill and edge line.
      CHatchDlg d(&m_cfg->curveHatch, this);
      d.setEnabled(true);
      ok = d.exec() == QDialog::Accepted;
      check = kDataHatch;
      break;
    }
    case kDataErrorBarStyle: {
      ok = RunErrorBarSheet(m_cfg, this) == 1;
      check = kDataErrorBars;
      break;
    }
    default: break;
  }
  setEnabled(true);
  if (ok && check) SetCheck(check, true);
  // The sub-dialogs have gone out of scope by now, so the search by type cannot meet a button box
  // of theirs. The focus goes to OK, so Enter confirms the dialog.
  if (auto* box = findChild<QDialogButtonBox*>())
    if (QPushButton* b = box->button(QDialogButtonBox::Ok)) b->setFocus();
}

void CXYDataDlgUi::accept() {
  int flags = m_cfg->displayFlags & ~(XY_SHOW_LINE | XY_SHOW_SYMBOLS | XY_SHOW_DROPLINES | XY_SHOW_BARS |
                                      XY_SHOW_ERRORBARS | XY_SHOW_FILL | XY_SHOW_HATCH);
  // The seven bits cleared above are those of the seven rows in kStyles, so each is set anew from
  // its check box and other display flags stay.
  for (const StyleRow& s : kStyles)
    if (Check(s.check)) flags |= s.bit;
  m_cfg->displayFlags = flags;
  if (m_dlg.dataSet) {
    // Read from what the list shows, not from m_sourceStored: with the filter off the list shows
    // the original data, and that is what is stored.
    m_dlg.markerOrgData = m_source->currentIndex() == 0 ? 1 : 0;
    // Start and step count only for a dataset shown as 1D for which the library gave values;
    // otherwise the fields were never filled.
    if (!m_oneD->isHidden() && DialogField(this, kDataXStart)->isEnabled()) {
      m_cfg->xStart = GetDlgItemDouble(kDataXStart);
      m_cfg->xStep = GetDlgItemDouble(kDataXStep);
    }
  }
  m_cfg->hatchBoxMode = 0;
  m_cfg->fillMode = findChild<QRadioButton*>(QString::number(kDataFillClosed))->isChecked() ? 1 : 0;
  m_cfg->yBase = GetDlgItemDouble(kDataYBase);
  m_dlg.legend = dlgparts::ToModel(DialogField(this, kDataLegend)->text());
  m_dlg.name = dlgparts::ToModel(DialogField(this, kDataName)->text());
  m_dlg.info = dlgparts::ToModel(DialogField(this, kDataInfo)->text());
  // The name, the legend and the info text are stored joined: a text
  // holding the separator keeps the dialog open on its field, saying why.
  const std::pair<int, const std::string*> joined[] = {
      {kDataName, &m_dlg.name}, {kDataLegend, &m_dlg.legend}, {kDataInfo, &m_dlg.info}};
  for (const auto& [field, text] : joined) {
    if (!HoldsSeparator(*text, kDataSetTextSeparator)) continue;
    AppMessageBox(this, SeparatorReason(kDataSetTextSeparator), MB_OK | MB_ICONWARNING);
    DialogField(this, field)->setFocus();
    DialogField(this, field)->selectAll();
    return;
  }
  const int32_t interval = GetDlgItemLong(kDataSymbolInterval);
  // Marks are set at every n-th data point, so n has to be at least 1; 1 marks each point.
  if (interval <= 0) {
    ShowFieldError(11148, kDataSymbolInterval);
    return;
  }
  m_cfg->symbolInterval = interval;
  const double xFactor = GetDlgItemDouble(kDataXFactor), xOffset = GetDlgItemDouble(kDataXOffset);
  const double yFactor = GetDlgItemDouble(kDataYFactor), yOffset = GetDlgItemDouble(kDataYOffset);
  // A factor of 0 would turn all data into one single value. The offsets may be anything, 0
  // included. The message is the one axis_dialogs.h names IDS_INVALID_VALUE.
  if (xFactor == 0) {
    ShowFieldError(11148, kDataXFactor);
    return;
  }
  if (yFactor == 0) {
    ShowFieldError(11148, kDataYFactor);
    return;
  }
  m_dlg.xScale = xFactor, m_dlg.xOffset = xOffset, m_dlg.yScale = yFactor, m_dlg.yOffset = yOffset;
  // The undo block is opened after the field checks and before the hook, so that what the script
  // does falls inside it. If the hook refuses, the block is closed at once and the dialog stays
  // open; a second OK then starts a new one.
  if (m_dlg.undo) m_dlg.undo->AppendStart(LoadResString(10040).c_str());
  if (!CallFilterHook(3)) {
    if (m_dlg.undo) m_dlg.undo->AppendEnd();
    return;
  }
  // On success the block stays open past the end of the dialog. This flag tells the caller so,
  // because the matching AppendEnd is then the caller's to make.
  m_dlg.undoOpened = m_dlg.undo != nullptr;
  QDialog::accept();
}

// Installs the editor behind CXYDataDlg. It answers 1 for OK and 2 for cancel, as RunErrorBarSheet
// does, and also 2 when there are no widgets to show a dialog with, so that case looks like a
// cancel to the caller.
void InstallDatasetDialogs() {
  CXYDataDlg::SetEditor([](CXYDataDlg& d) {
    if (!dlgparts::HaveWidgets()) return 2;
    CXYDataDlgUi dlg(d, GetDialogOwner());
    return dlg.exec() == QDialog::Accepted ? 1 : 2;
  });
}

// Takes the editor out again by setting it to null.
void RemoveDatasetDialogs() { CXYDataDlg::SetEditor(nullptr); }
