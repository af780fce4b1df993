// The property sheet of page blocks and its pages.
#include "object_sheet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>
#include <vector>

#include "axis_dialogs.h"
#include "duv2a/duv2a_color.h"
#include "layout_sheet.h"
#include "model/choose_font.h"
#include "dialog_parts.h"
#include "script_dialogs.h"
#include "shell_base.h"
#include "style_combos.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString T(const char* english) { return Q(Tr(english)); }

// Half away from zero, and truncation toward zero, into the model's units.
int32_t Round(double v) { return int32_t(std::lround(v)); }

// The control id in decimal becomes the object name. The pages find their controls again by that
// name with findChild, so an id must be unique within its page.
QRadioButton* Radio(QWidget* parent, int id, const char* text) {
  auto* r = new QRadioButton(T(text), parent);
  r->setObjectName(QString::number(id));
  return r;
}

// The parent may be a group box inside the page: findChild searches all levels below the page, so
// the Box methods still reach the check box.
QCheckBox* Check(QWidget* parent, int id, const char* text) {
  auto* c = new QCheckBox(T(text), parent);
  c->setObjectName(QString::number(id));
  return c;
}

// A field with its spin button in one row cell.
QHBoxLayout* WithSpin(QWidget* field, QWidget* spin) {
  auto* h = new QHBoxLayout;
  h->setSpacing(1);
  h->addWidget(field);
  h->addWidget(spin);
  h->addStretch();
  return h;
}

std::string Res(int id, const char* fallback) {
  std::string s = ResString(unsigned(id));
  return s.empty() ? fallback : s;
}

// Red sits in the lowest byte: Rgb(255, 128, 0) gives 0x0080FF. Each part must lie in 0 to 255, or
// it spills into its neighbour's byte.
uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }
// The reverse of Rgb. The shift binds tighter than the &, so each part is moved down first and
// masked afterwards.
QColor Colour(uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

// A static that paints itself with a function.
class CPaintedStatic : public QWidget {
 public:
  // The function is kept as long as the widget lives. Those passed in below capture the page,
  // which is an ancestor of the widget and so is not deleted before it.
  CPaintedStatic(int id, QWidget* parent, std::function<void(QPainter&, const QRect&)> paint)
      : QWidget(parent), m_paint(std::move(paint)) {
    setObjectName(QString::number(id));
    setMinimumSize(40, 24);
  }

 protected:
  // The function runs anew at each paint and reads the page's values of that moment, so after a
  // change a repaint is enough and nothing has to be handed to the widget.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    m_paint(p, rect());
  }

 private:
  std::function<void(QPainter&, const QRect&)> m_paint;
};

}  // namespace

// Bits 4, 2, 1 stand for left, center, right and 8, 16, 32 for top, center, bottom; both answers
// are the combo box or button positions 0 to 2. Flags 17 (16 + 1) give 2 and 1, right and center.
// With several bits of one group set the last test wins, and with none the answer is 0.
void AnchorChoices(unsigned flags, int* horizontal, int* vertical) {
  int h = 0, v = 0;
  if (flags & 4) h = 0;
  if (flags & 2) h = 1;
  if (flags & 1) h = 2;
  if (flags & 8) v = 0;
  if (flags & 16) v = 1;
  if (flags & 32) v = 2;
  *horizontal = h;
  *vertical = v;
}

// The way back from AnchorChoices: positions 2 and 1 give 1 | 16 = 17. Positions outside 0 to 2
// are clamped before they index the tables, so the result has exactly one bit of each group.
unsigned AnchorFlags(int horizontal, int vertical) {
  static const unsigned hb[3] = {4, 2, 1}, vb[3] = {8, 16, 32};
  return hb[std::clamp(horizontal, 0, 2)] | vb[std::clamp(vertical, 0, 2)];
}

// ---- position pages -------------------------------------------------------------------------

CTextPosPage::CTextPosPage() : CTextPosPage(180, "Edit Object=>Position and Size", true) {}
// The variant for blocks without text: false leaves out the automatic size box and makes
// UpdateEnabling tie the reference position to the coordinate mode.
CPosPage::CPosPage() : CTextPosPage(170, "Edit Object=>Text", false) {}

CTextPosPage::CTextPosPage(int templateId, const char* helpKey, bool textVariant)
    : CSheetPage(templateId, "Position and Size", helpKey), m_text(textVariant) {
  auto* layout = new QGridLayout(this);
  m_modes[0] = Radio(this, kPosCentimetres, "Centimeter Coordinates");
  m_modes[1] = Radio(this, kPosDiagram, "Diagram Coordinates");
  auto* modes = new QButtonGroup(this);
  modes->addButton(m_modes[0], 0);
  modes->addButton(m_modes[1], 1);
  layout->addWidget(m_modes[0], 0, 0, 1, 2);
  layout->addWidget(m_modes[1], 0, 2, 1, 2);
  // One entry per number: its field, its spin button and the member the spin button steps. The
  // arrays of limits, steps and grid places below run in the same order and must be changed along
  // with it.
  struct Row {
    int field, spin;
    const char* label;
    double* value;
  } rows[6] = {{kPosX, kPosXSpin, "X:", &m_x},
               {kPosY, kPosYSpin, "Y:", &m_y},
               {kPosWidth, kPosWidthSpin, "Width:", &m_w},
               {kPosHeight, kPosHeightSpin, "Height:", &m_h},
               {kPosShadow, kPosShadowSpin, "Shadow Width:", &m_shadow},
               {kPosRadius, kPosRadiusSpin, "Corner Radius:", &m_radius}};
  // The same limits stand in SaveData's DdxNumber calls. If only one side is changed, the spin
  // button can reach a value that OK then refuses, or stops short of one that can be typed.
  const double lower[6] = {-100, -100, -100, -100, 0, 0}, upper[6] = {100, 100, 100, 100, 10, 50};
  const double step[6] = {0.1, 0.1, 0.1, 0.1, 0.5, 0.5};
  // Row and column of the label; the field with its spin button goes one column further right.
  const int at[6][2] = {{1, 0}, {2, 0}, {1, 2}, {2, 2}, {5, 0}, {5, 2}};
  for (int i = 0; i < 6; ++i) {
    // The lambda below needs its own copy, since the table ends with the constructor. The pointer
    // in the copy stays good because it points at a member of the page.
    const Row r = rows[i];
    QLineEdit* f = NewField(r.field);
    const double lo = lower[i], hi = upper[i], st = step[i];
    CSpinButton* s = NewSpin(r.spin, [this, r, lo, hi, st](int code) {
      StepDlgItemDouble(r.value, code, r.field, "%g", lo, hi, st);
    });
    std::string label = Tr(r.label);
    if (i < 4) label += " (cm)";
    else label += " (mm)";
    layout->addWidget(new QLabel(Q(label), this), at[i][0], at[i][1]);
    layout->addLayout(WithSpin(f, s), at[i][0], at[i][1] + 1);
  }
  auto* world = new QGroupBox(T("Position in Diagram Coordinates"), this);
  auto* wl = new QHBoxLayout(world);
  wl->addWidget(new QLabel(T("X:"), world));
  wl->addWidget(NewField(kPosWorldX, 110));
  wl->addWidget(new QLabel(T("Y:"), world));
  wl->addWidget(NewField(kPosWorldY, 110));
  layout->addWidget(world, 3, 0, 1, 4);
  auto* ref = new QGroupBox(T("Reference Position"), this);
  auto* rl = new QHBoxLayout(ref);
  m_horizontal = new QComboBox(ref);
  m_horizontal->setObjectName(QString::number(kPosHorizontal));
  m_vertical = new QComboBox(ref);
  m_vertical->setObjectName(QString::number(kPosVertical));
  // The order of the entries is the numbering of AnchorChoices and AnchorFlags, 0 to 2; moving an
  // entry would store a different anchor.
  m_horizontal->addItems({Q(Res(61224, "Left")), Q(Res(61225, "Center")), Q(Res(61226, "Right"))});
  m_vertical->addItems({Q(Res(61227, "Top")), Q(Res(61228, "Center")), Q(Res(61229, "Bottom"))});
  rl->addWidget(m_horizontal);
  rl->addWidget(m_vertical);
  layout->addWidget(ref, 4, 0, 1, 4);
  if (m_text) {
    m_autoBox = Check(this, kPosAutoSize, "Automatic Size Update");
    layout->addWidget(m_autoBox, 6, 0, 1, 4);
    // clicked is sent for the user's clicks and not for setChecked, which is why ShowValues calls
    // UpdateEnabling itself.
    connect(m_autoBox, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
  }
  layout->setRowStretch(7, 1);
  for (QRadioButton* b : m_modes) connect(b, &QRadioButton::clicked, this, [this] { UpdateEnabling(); });
}

void CTextPosPage::SetPosition(int32_t left, int32_t top, int32_t right, int32_t bottom, double worldX,
                               double worldY, int shadow, int radius, unsigned anchor, int mode) {
  // The edges come in hundredths of a centimetre and are shown as a corner and a size: left 150
  // and right 650 become X 1.5 and width 5.
  m_x = left / 100.0;
  m_y = top / 100.0;
  // Widened to double before the subtraction, so edges far apart cannot overflow 32 bits.
  m_w = (double(right) - left) / 100.0;
  m_h = (double(bottom) - top) / 100.0;
  m_worldX = worldX;
  m_worldY = worldY;
  // Shadow and corner radius come in tenths of a millimetre: 15 is shown as 1.5.
  m_shadow = shadow / 10.0;
  m_radius = radius / 10.0;
  AnchorChoices(anchor, &m_hChoice, &m_vChoice);
  m_mode = mode ? 1 : 0;
  ShowValues();
}

// Puts the members into the controls. The mode and the automatic size box are set before
// UpdateEnabling, which reads them from the controls and not from the members.
void CTextPosPage::ShowValues() {
  SetDlgItemFormat(kPosX, "%g", m_x);
  SetDlgItemFormat(kPosY, "%g", m_y);
  SetDlgItemFormat(kPosWidth, "%g", m_w);
  SetDlgItemFormat(kPosHeight, "%g", m_h);
  SetDlgItemFormat(kPosWorldX, "%g", m_worldX);
  SetDlgItemFormat(kPosWorldY, "%g", m_worldY);
  SetDlgItemFormat(kPosShadow, "%g", m_shadow);
  SetDlgItemFormat(kPosRadius, "%g", m_radius);
  m_horizontal->setCurrentIndex(m_hChoice);
  m_vertical->setCurrentIndex(m_vChoice);
  m_modes[m_mode]->setChecked(true);
  if (m_autoBox) m_autoBox->setChecked(m_autoSize);
  UpdateEnabling();
}

// Centimetre mode opens X and Y, diagram mode the two diagram coordinates. With text, the
// automatic size box decides the rest: checked, it locks width and height and opens the reference
// position. Without text, the reference position is open in diagram mode only and the size fields
// are left alone here.
void CTextPosPage::UpdateEnabling() {
  const bool cm = m_modes[0]->isChecked();
  for (int id : {kPosX, kPosY, kPosXSpin, kPosYSpin})
    if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setEnabled(cm);
  for (int id : {kPosWorldX, kPosWorldY})
    if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setEnabled(!cm);
  if (m_text) {
    const bool fit = m_autoBox->isChecked();
    for (int id : {kPosWidth, kPosHeight, kPosWidthSpin, kPosHeightSpin})
      if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setEnabled(!fit);
    m_horizontal->setEnabled(fit);
    m_vertical->setEnabled(fit);
    return;
  }
  m_horizontal->setEnabled(!cm);
  m_vertical->setEnabled(!cm);
}

// Everything is read into locals first, so a refused number returns false before any member is
// assigned. The calls do not depend on the mode, so the numbers of locked fields are read and
// checked as well.
bool CTextPosPage::SaveData() {
  double x, y, w, h, shadow, radius;
  if (!DdxNumber(kPosX, -100, 100, &x) || !DdxNumber(kPosY, -100, 100, &y) || !DdxNumber(kPosWidth, -100, 100, &w) ||
      !DdxNumber(kPosHeight, -100, 100, &h))
    return false;
  // The diagram coordinates: a text that is no number gives its message and
  // counts as 0.
  const double wx = GetDlgItemDouble(kPosWorldX);
  const double wy = GetDlgItemDouble(kPosWorldY);
  if (!DdxNumber(kPosShadow, 0, 10, &shadow) || !DdxNumber(kPosRadius, 0, 50, &radius)) return false;
  m_x = x, m_y = y, m_w = w, m_h = h, m_worldX = wx, m_worldY = wy, m_shadow = shadow, m_radius = radius;
  // A combo box with nothing selected answers -1, which is taken as the first entry.
  m_hChoice = std::max(0, m_horizontal->currentIndex());
  m_vChoice = std::max(0, m_vertical->currentIndex());
  m_mode = m_modes[1]->isChecked() ? 1 : 0;
  if (m_autoBox) m_autoSize = m_autoBox->isChecked();
  return true;
}

void CTextPosPage::GetPosition(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, double* worldX,
                               double* worldY, uint8_t* shadow, uint16_t* radius, unsigned* anchor,
                               int* mode) const {
  *left = Round(m_x * 100);
  *top = Round(m_y * 100);
  *right = Round(m_w * 100 + *left);
  *bottom = Round(m_h * 100 + *top);
  *worldX = m_worldX;
  *worldY = m_worldY;
  *shadow = uint8_t(int(m_shadow * 10));
  *radius = uint16_t(int(m_radius * 10));
  *anchor = AnchorFlags(m_hChoice, m_vChoice);
  *mode = m_mode;
}

CAxisTitlePosPage::CAxisTitlePosPage() : CSheetPage(179, "Position", "Edit Object=>Text") {
  auto* layout = new QGridLayout(this);
  m_modes[0] = Radio(this, kTitleAutomatic, "Automatic");
  m_modes[1] = Radio(this, kTitleRelative, "Relative to the axis in Centimeters");
  // The group makes the two buttons exclude each other; their ids are the values of m_mode.
  auto* group = new QButtonGroup(this);
  group->addButton(m_modes[0], 0);
  group->addButton(m_modes[1], 1);
  layout->addWidget(m_modes[0], 0, 0, 1, 2);
  layout->addWidget(m_modes[1], 1, 0, 1, 2);
  layout->addLayout(
      WithSpin(NewField(kTitleOffset),
               NewSpin(kTitleOffsetSpin,
                       [this](int code) { StepDlgItemDouble(&m_offset, code, kTitleOffset, "%g", -100, 100, 0.1); })),
      1, 2);
  layout->addWidget(new QLabel(T("Shadow Width:") + " (mm)", this), 2, 0);
  layout->addLayout(
      WithSpin(NewField(kTitleShadow),
               NewSpin(kTitleShadowSpin,
                       [this](int code) { StepDlgItemDouble(&m_shadow, code, kTitleShadow, "%g", 0, 10, 0.5); })),
      2, 1);
  layout->addWidget(new QLabel(T("Corner Radius:") + " (mm)", this), 3, 0);
  layout->addLayout(
      WithSpin(NewField(kTitleRadius),
               NewSpin(kTitleRadiusSpin,
                       [this](int code) { StepDlgItemDouble(&m_radius, code, kTitleRadius, "%g", 0, 50, 0.5); })),
      3, 1);
  layout->setRowStretch(4, 1);
  for (QRadioButton* b : m_modes) connect(b, &QRadioButton::clicked, this, [this] { UpdateEnabling(); });
}

// The offset comes in hundredths of a centimetre, 250 showing as 2.5, while shadow and radius come
// in tenths of a millimetre. The button is checked before UpdateEnabling reads it.
void CAxisTitlePosPage::SetPosition(double offset, int shadow, int radius, int mode) {
  m_offset = offset / 100;
  m_shadow = shadow / 10.0;
  m_radius = radius / 10.0;
  m_mode = mode ? 1 : 0;
  SetDlgItemFormat(kTitleOffset, "%g", m_offset);
  SetDlgItemFormat(kTitleShadow, "%g", m_shadow);
  SetDlgItemFormat(kTitleRadius, "%g", m_radius);
  m_modes[m_mode]->setChecked(true);
  UpdateEnabling();
}

// The offset counts only in the relative mode. Shadow and corner radius stay open in both.
void CAxisTitlePosPage::UpdateEnabling() {
  const bool relative = m_modes[1]->isChecked();
  Field(kTitleOffset)->setEnabled(relative);
  Spin(kTitleOffsetSpin)->setEnabled(relative);
}

// As on the other position page, no member is assigned until all three numbers have passed. The
// offset is checked in automatic mode too, although its field is locked then.
bool CAxisTitlePosPage::SaveData() {
  double offset, shadow, radius;
  if (!DdxNumber(kTitleOffset, -100, 100, &offset) || !DdxNumber(kTitleShadow, 0, 10, &shadow) ||
      !DdxNumber(kTitleRadius, 0, 50, &radius))
    return false;
  m_offset = offset, m_shadow = shadow, m_radius = radius;
  m_mode = m_modes[1]->isChecked() ? 1 : 0;
  return true;
}

// The offset goes back as a double holding whole hundredths: 1.234 gives 123. The sheet can
// therefore cast it to an integer without losing anything.
void CAxisTitlePosPage::GetPosition(double* offset, uint8_t* shadow, uint16_t* radius, int* mode) const {
  *offset = double(Round(m_offset * 100));
  *shadow = uint8_t(int(m_shadow * 10));
  *radius = uint16_t(int(m_radius * 10));
  *mode = m_mode;
}

// ---- pattern --------------------------------------------------------------------------------

CPatternPage::CPatternPage() : CSheetPage(1015, "Pattern", "Edit Object=>Pattern") {
  auto* layout = new QGridLayout(this);
  auto* fill = new QGroupBox(T("Fill"), this);
  auto* fl = new QGridLayout(fill);
  m_fill[0] = Radio(fill, kPatternTransparent, "Transparent");
  m_fill[1] = Radio(fill, kPatternGradient, "Color Gradient");
  m_fill[2] = Radio(fill, kPatternSolid, "Solid Color:");
  // The ids given here are the values of m_fillChoice: 0 transparent, 1 gradient, 2 solid.
  auto* group = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    group->addButton(m_fill[i], i);
    fl->addWidget(m_fill[i], i, 0);
  }
  m_fillColour = new CColorComboBox(fill);
  m_fillColour->setObjectName(QString::number(kPatternFillColour));
  fl->addWidget(m_fillColour, 2, 1);
  layout->addWidget(fill, 0, 0, 1, 2);
  auto* line = new QGroupBox(T("Line"), this);
  auto* ll = new QGridLayout(line);
  ll->addWidget(Check(line, kPatternShowLine, "Show Line"), 0, 0, 1, 2);
  ll->addWidget(new QLabel(T("Type:"), line), 1, 0);
  m_lineStyle = new CLineStyleComboBox(line);
  m_lineStyle->setObjectName(QString::number(kPatternLineStyle));
  ll->addWidget(m_lineStyle, 1, 1);
  ll->addWidget(new QLabel(T("Color:"), line), 2, 0);
  m_lineColour = new CColorComboBox(line);
  m_lineColour->setObjectName(QString::number(kPatternLineColour));
  ll->addWidget(m_lineColour, 2, 1);
  ll->addWidget(new QLabel(T("Width:") + " (0.1 mm)", line), 3, 0);
  // NewField and NewSpin take no parent, so the field and its spin button are moved into the group
  // box whose layout holds them.
  QLineEdit* width = NewField(kPatternLineWidth);
  width->setParent(line);
  auto* spin = NewSpin(kPatternLineWidthSpin,
                       [this](int code) { StepDlgItemInteger(&m_width, code, this, kPatternLineWidth, 0, 100); });
  spin->setParent(line);
  ll->addLayout(WithSpin(width, spin), 3, 1);
  layout->addWidget(line, 1, 0, 1, 2);
  layout->addWidget(Check(this, kPatternShadow, "Show Shadow"), 2, 0);
  layout->addWidget(Check(this, kPatternRoundRect, "Round Rectangle"), 2, 1);
  layout->setRowStretch(3, 1);
}

// Answers null for an id that is no check box of this page; the callers below use the pointer
// untested and pass only ids the constructor created.
QCheckBox* CPatternPage::Box(int id) const { return findChild<QCheckBox*>(QString::number(id)); }

// The whole flag word is kept, since SaveData carries over the bits this page does not show.
void CPatternPage::SetPattern(uint32_t fill, int lineStyle, int lineWidth, uint32_t lineColor, uint32_t flags) {
  m_fillColor = fill, m_style = lineStyle, m_width = lineWidth, m_lineColor = lineColor, m_flags = flags;
  // Bit 4 means filled, and bit 1 together with it means a gradient, so the pair is tested first.
  // Flags 6 give the solid fill with a line, 7 the gradient with a line, and bit 1 without bit 4
  // counts as transparent.
  m_fillChoice = (flags & 5) == 5 ? 1 : (flags & 4) ? 2 : 0;
  m_fill[m_fillChoice]->setChecked(true);
  m_fillColour->Fill(fill);
  m_lineStyle->Fill(lineStyle);
  m_lineColour->Fill(lineColor);
  SetDlgItemInteger(kPatternLineWidth, lineWidth);
  Box(kPatternShowLine)->setChecked(flags & 2);
  Box(kPatternShadow)->setChecked(flags & 8);
  Box(kPatternRoundRect)->setChecked(flags & 16);
}

bool CPatternPage::SaveData() {
  int width = 0;
  // The only input that can be refused, read first so that a refusal leaves the members as they
  // were.
  if (!DdxInteger(kPatternLineWidth, 0, 100, &width)) return false;
  m_width = width;
  m_fillChoice = m_fill[1]->isChecked() ? 1 : m_fill[2]->isChecked() ? 2 : 0;
  m_fillColor = m_fillColour->SelectedColor(m_fillColor);
  m_lineColor = m_lineColour->SelectedColor(m_lineColor);
  m_style = SelectedPosition(m_lineStyle, m_style);
  // The low five bits are rebuilt from the controls and the higher ones kept. Old flags 0x46 with
  // gradient, line and shadow chosen give 0x40 | 2 | 8 | 5 = 0x4F.
  uint32_t f = m_flags & ~uint32_t(0x1F);
  if (Box(kPatternShowLine)->isChecked()) f |= 2;
  if (Box(kPatternShadow)->isChecked()) f |= 8;
  if (Box(kPatternRoundRect)->isChecked()) f |= 16;
  if (m_fillChoice == 1) f |= 5;
  if (m_fillChoice == 2) f |= 4;
  m_flags = f;
  return true;
}

// Writes colour, pen and the five pattern bits only. Other bits of styleFlags come from the
// target, and its shadow offset and corner size are left for the position pages.
void CPatternPage::GetPattern(BLOCKSTYLE* style) const {
  style->fillColor = m_fillColor;
  style->pen.style = m_style;
  style->pen.width = m_width;
  style->pen.color = m_lineColor;
  style->styleFlags = (style->styleFlags & ~uint32_t(0x1F)) | (m_flags & 0x1F);
}

// ---- colour gradient ------------------------------------------------------------------------

CColorGradPage::CColorGradPage() : CSheetPage(1014, "Color Gradient", "Edit Object=>Color Gradient") {
  auto* layout = new QGridLayout(this);
  const char* names[3] = {"Red:", "Green:", "Blue:"};
  for (int side = 0; side < 2; ++side) {
    auto* group = new QGroupBox(T(side ? "Maximum" : "Minimum"), this);
    auto* gl = new QGridLayout(group);
    for (int c = 0; c < 3; ++c) {
      // One index for m_parts, m_fields and m_bars: 0 to 2 are red, green and blue of the minimum,
      // 3 to 5 those of the maximum.
      const int bar = side * 3 + c;
      // The ids run in pairs, a field followed by its scroll bar, hence the step of 2 and the + 1
      // below. Green of the minimum has its field at kGradientMinRed + 2 and its bar at + 3.
      const int fieldId = side ? kGradientMaxRed + 2 * c : kGradientMinRed + 2 * c;
      auto* field = new QLabel(group);
      field->setObjectName(QString::number(fieldId));
      field->setMinimumWidth(30);
      field->setFrameShape(QFrame::Panel);
      field->setFrameShadow(QFrame::Sunken);
      m_fields[bar] = field;
      auto* sb = new QScrollBar(Qt::Horizontal, group);
      sb->setObjectName(QString::number(fieldId + 1));
      sb->setRange(0, 255);
      sb->setSingleStep(1);
      sb->setPageStep(5);
      sb->setMinimumWidth(160);
      m_bars[bar] = sb;
      // Qt sends actionTriggered after moving the slider position but before taking it over as the
      // value, so Scroll can still correct the position. The actions are turned into the codes
      // Scroll understands; those without a code are not passed on.
      connect(sb, &QScrollBar::actionTriggered, this, [this, bar](int action) {
        const int code = action == QAbstractSlider::SliderSingleStepSub   ? 0
                         : action == QAbstractSlider::SliderSingleStepAdd ? 1
                         : action == QAbstractSlider::SliderPageStepSub   ? 2
                         : action == QAbstractSlider::SliderPageStepAdd   ? 3
                         : action == QAbstractSlider::SliderMove          ? 5
                                                                          : -1;
        if (code >= 0) Scroll(bar, code, m_bars[bar]->sliderPosition());
      });
      gl->addWidget(new QLabel(T(names[c]), group), c, 0);
      gl->addWidget(field, c, 1);
      gl->addWidget(sb, c, 2);
    }
    // The side is captured by value because the loop variable is gone when the swatch paints; the
    // colour parts are read at paint time.
    QWidget* swatch = new CPaintedStatic(
        side ? kGradientMaxSwatch : kGradientMinSwatch, group, [this, side](QPainter& p, const QRect& r) {
          const int o = side * 3;
          p.fillRect(r.adjusted(2, 2, -2, -2), QColor(m_parts[o], m_parts[o + 1], m_parts[o + 2]));
        });
    (side ? m_last : m_first) = swatch;
    gl->addWidget(swatch, 0, 3, 3, 1);
    layout->addWidget(group, side, 0);
  }
  m_preview = new CPaintedStatic(kGradientPreview, this, [this](QPainter& p, const QRect& r) {
    p.drawImage(r.topLeft(), Preview(r.width(), r.height()));
  });
  m_preview->setMinimumSize(60, 120);
  layout->addWidget(m_preview, 0, 1, 2, 1);
}

// The last colour comes before the first in the parameters, here and in GetColors; mixing them up
// turns the gradient round. Side 0, the minimum, takes the first colour.
void CColorGradPage::SetColors(uint32_t last, uint32_t first, int n) {
  // Preview sizes its table by m_n and divides by it, so a count of zero or less becomes 1.
  m_n = std::max(1, n);
  const uint32_t c[2] = {first, last};
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < 3; ++k) m_parts[side * 3 + k] = int(c[side] >> (8 * k) & 0xFF);
  ShowColours();
}

void CColorGradPage::GetColors(uint32_t* last, uint32_t* first) const {
  *first = Rgb(m_parts[0], m_parts[1], m_parts[2]);
  *last = Rgb(m_parts[3], m_parts[4], m_parts[5]);
}

// Brings labels, bars and painted parts in line with m_parts, which holds the true values.
void CColorGradPage::ShowColours() {
  for (int b = 0; b < 6; ++b) {
    m_fields[b]->setText(QString::number(m_parts[b]));
    // Setting the value would otherwise send valueChanged; blocked, the bars follow without
    // telling any listener.
    QSignalBlocker block(m_bars[b]);
    m_bars[b]->setValue(m_parts[b]);
  }
  m_first->repaint();
  m_last->repaint();
  m_preview->repaint();
}

// Codes 0 and 1 step by one, 2 and 3 by five, 4 and 5 take the given position. Steps start from
// m_parts and not from the bar, whose slider has already moved. A step that would leave 0 to 255
// beeps, puts the slider back and changes nothing.
void CColorGradPage::Scroll(int bar, int code, int position) {
  if (bar < 0 || bar > 5) return;
  int v = m_parts[bar];
  switch (code) {
    case 0:
      if (v <= 0) return DialogBeep(), m_bars[bar]->setSliderPosition(v);
      --v;
      break;
    case 1:
      if (v > 254) return DialogBeep(), m_bars[bar]->setSliderPosition(v);
      ++v;
      break;
    case 2:
      // A page step is refused whole and not shortened: from 3 it stays at 3, and upwards 250
      // still goes to 255 while 251 stays.
      if (v < 5) return DialogBeep(), m_bars[bar]->setSliderPosition(v);
      v -= 5;
      break;
    case 3:
      if (v > 250) return DialogBeep(), m_bars[bar]->setSliderPosition(v);
      v += 5;
      break;
    case 4:
    case 5: v = std::clamp(position, 0, 255); break;
    default: return;
  }
  m_parts[bar] = v;
  // Set even after a plain step, because Qt takes the slider position as the bar's value once the
  // signal handler returns.
  m_bars[bar]->setSliderPosition(v);
  ShowColours();
}

QImage CColorGradPage::Preview(int w, int h) const {
  // At least one pixel each way, since an image without size is null and cannot be painted on.
  QImage img(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  uint32_t first, last;
  GetColors(&last, &first);
  std::vector<uint32_t> table(static_cast<size_t>(m_n));
  // A single step has nothing to blend and takes the first colour.
  if (m_n == 1) table[0] = first;
  else MakeColorGradient(first, last, table.data(), m_n);
  // The page fills a block from its lower edge up: the first colour
  // (Minimum) at the bottom, the last band reaching the top.
  const int band = int(std::lround(double(h) / m_n));
  // With height 100 and 3 steps a band is 33 rows: the first covers 67 to 99, the second 34 to 66,
  // and the last takes the remaining 34 rows up to 0. A band left without rows is not drawn.
  for (int i = 0; i < m_n; ++i) {
    const int bottom = h - i * band;
    const int top = i == m_n - 1 ? 0 : std::max(0, bottom - band);
    if (bottom > top) p.fillRect(QRect(0, top, w, bottom - top), Colour(table[size_t(i)]));
  }
  return img;
}

// ---- text -----------------------------------------------------------------------------------

CTextPage::CTextPage() : CSheetPage(1016, "Text", "Edit Object=>Text") {
  auto* layout = new QGridLayout(this);
  m_edit = new QPlainTextEdit(this);
  m_edit->setObjectName(QString::number(kTextEdit));
  layout->addWidget(m_edit, 0, 0, 1, 3);
  // Builds one box of three buttons. Their control ids count up from firstId, while their ids in
  // the group are 0 to 2, the numbers AnchorChoices and the table of angles use.
  auto group = [this, layout](const char* title, int firstId, const char* const names[3], int column,
                              QButtonGroup** out) {
    auto* box = new QGroupBox(T(title), this);
    auto* bl = new QVBoxLayout(box);
    *out = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
      QRadioButton* r = Radio(box, firstId + i, names[i]);
      (*out)->addButton(r, i);
      bl->addWidget(r);
    }
    layout->addWidget(box, 1, column);
  };
  static const char* const horizontal[3] = {"Left", "Center", "Right"};
  static const char* const vertical[3] = {"Top", "Center", "Bottom"};
  static const char* const direction[3] = {"0 Degrees", "90 Degrees", "-90 Degrees"};
  group("Horizontal", kTextLeft, horizontal, 0, &m_hGroup);
  group("Vertical", kTextTop, vertical, 1, &m_vGroup);
  group("Direction", kTextAngle0, direction, 2, &m_dirGroup);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(T("Edge Distance") + " (cm)", this));
  row->addWidget(NewField(kTextEdge));
  row->addWidget(NewSpin(kTextEdgeSpin,
                         [this](int code) { StepDlgItemDouble(&m_edge, code, kTextEdge, "%-5.2lf", -10, 10, 0.05); }));
  row->addStretch();
  auto* font = new QPushButton(T("Font..."), this);
  font->setObjectName(QString::number(kTextFont));
  // Push buttons in a dialog are auto-default in Qt; without this, Enter could open the font
  // dialog instead of pressing OK.
  font->setAutoDefault(false);
  connect(font, &QPushButton::clicked, this, [this] { OnFont(); });
  row->addWidget(font);
  layout->addLayout(row, 2, 0, 1, 3);
}

QRadioButton* CTextPage::Button(int id) const { return findChild<QRadioButton*>(QString::number(id)); }

void CTextPage::SetText(const std::string& text, unsigned alignment, double angle, int edge, const G_TEXTSTYLE& font) {
  m_text = text;
  // A copy, so what the font dialog changes is dropped with the page on Cancel.
  m_font = font;
  AnchorChoices(alignment, &m_h, &m_v);
  // Only three angles have a button, -90 degrees being stored as 270. Any other, such as 45, gives
  // -1: no button is checked and GetText keeps the font's own angle.
  m_direction = angle == 0 ? 0 : angle == 90 ? 1 : angle == 270 ? 2 : -1;
  m_edge = edge / 100.0;
  std::string shown;
  // The stored text ends its lines with "\r\n"; the editor needs only the "\n". SaveData puts the
  // "\r" back.
  for (char c : text)
    if (c != '\r') shown += c;
  m_edit->setPlainText(dlgparts::FromModel(shown));
  m_edit->selectAll();
  SetInitialFocus(m_edit);
  m_hGroup->button(m_h)->setChecked(true);
  m_vGroup->button(m_v)->setChecked(true);
  if (m_direction >= 0) m_dirGroup->button(m_direction)->setChecked(true);
  SetDlgItemFormat(kTextEdge, "%5.2lf", m_edge);
}

// The edge distance is the only input that can be refused, so it is read before the text is
// cleared.
bool CTextPage::SaveData() {
  double edge = 0;
  if (!DdxNumber(kTextEdge, -10, 10, &edge)) return false;
  m_edge = edge;
  m_text.clear();
  for (QChar c : m_edit->toPlainText()) {
    // toPlainText separates lines with a single "\n", so "A" and "B" on two lines are stored as
    // "A\r\nB".
    if (c == '\n') m_text += "\r\n";
    else m_text += dlgparts::ToModel(QString(c));
  }
  m_h = std::max(0, m_hGroup->checkedId());
  m_v = std::max(0, m_vGroup->checkedId());
  // Unlike the two alignments, -1 is kept here, as it tells GetText that no direction was chosen.
  m_direction = m_dirGroup->checkedId();
  return true;
}

void CTextPage::GetText(G_TEXTSTYLE* font, std::string* text, unsigned* alignment, double* angle,
                        int16_t* edge) const {
  *font = m_font;
  static const double angles[3] = {0.0, 90.0, 270.0};
  *angle = m_direction >= 0 ? angles[m_direction] : m_font.angle;
  // The angle is returned twice, alone and in the font, and both must agree whichever way it was
  // found.
  font->angle = *angle;
  *text = m_text;
  *alignment = AnchorFlags(m_h, m_v);
  *edge = int16_t(int(m_edge * 100));
}

void CTextPage::OnFont() {
  // The sheet owns the font dialog; it changes only the page's copy.
  ChooseFontDlg(window(), &m_font);
}

// ---- properties -----------------------------------------------------------------------------

CProtectPage::CProtectPage() : CSheetPage(1017, "Properties", "Edit Object=>Properties") {
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(T("Name:"), this), 0, 0);
  layout->addWidget(NewField(kProtectName, 0), 0, 1);
  layout->addWidget(Check(this, kProtectPosition, "Protect Position and Size"), 1, 0, 1, 2);
  layout->addWidget(Check(this, kProtectDoNotPrint, "Do not Print"), 2, 0, 1, 2);
  layout->setRowStretch(3, 1);
}

QCheckBox* CProtectPage::Box(int id) const { return findChild<QCheckBox*>(QString::number(id)); }

// The box stands for bits 2 and 4 together and is checked only when both are set; either bit alone
// shows as unprotected.
void CProtectPage::SetProtection(const std::string& name, uint16_t flags) {
  m_name = name;
  m_flags = flags;
  Field(kProtectName)->setText(dlgparts::FromModel(name));
  Box(kProtectPosition)->setChecked((flags & 6) == 6);
  Box(kProtectDoNotPrint)->setChecked(flags & 0x40);
}

bool CProtectPage::SaveData() {
  m_name = dlgparts::ToModel(Field(kProtectName)->text());
  // Only the bits of the two boxes are cleared and set anew. Flags 0x83 with both boxes unchecked
  // become 0x81, bit 2 going and the others staying.
  uint16_t f = uint16_t(m_flags & ~0x46);
  if (Box(kProtectPosition)->isChecked()) f |= 6;
  if (Box(kProtectDoNotPrint)->isChecked()) f |= 0x40;
  m_flags = f;
  return true;
}

void CProtectPage::GetProtection(std::string* name, uint16_t* flags) const {
  *name = m_name;
  *flags = m_flags;
}

// ---- the sheet --------------------------------------------------------------------------------

int RunObjPropertySheet(ObjPropertyPages& p, QWidget* parent, const std::function<int(CPropertySheetDlg&)>& driver) {
  // The pages are filled from p, and p is written only after OK. The page pointers are used after
  // the sheet has closed, which works because the sheet object lives until this function returns.
  CPropertySheetDlg sheet(p.caption, parent);
  // A pointer that stays null marks a page this block does not have, and its part of p is then
  // left alone at the end.
  CTextPage* text = nullptr;
  CTextPosPage* pos = nullptr;
  CAxisTitlePosPage* title = nullptr;
  CProtectPage* protect = nullptr;
  if (p.hasText) {
    text = new CTextPage;
    text->SetText(p.text, p.textFormat.alignment, p.textFormat.angle, p.textFormat.margin, p.textFormat);
    sheet.AddPage(text);
  }
  auto* pattern = new CPatternPage;
  pattern->SetPattern(p.style.fillColor, p.style.pen.style, p.style.pen.width, p.style.pen.color, p.style.styleFlags);
  sheet.AddPage(pattern);
  auto* gradient = new CColorGradPage;
  gradient->SetColors(p.gradientEnd, p.gradientStart, p.gradientSteps);
  sheet.AddPage(gradient);
  // An axis title gets the page relative to its axis in place of the general position page, so
  // exactly one of title and pos is set.
  if (p.hasText && p.titleVariant) {
    title = new CAxisTitlePosPage;
    title->SetPosition(p.titleDistance, p.style.shadowOffset, p.style.cornerSize, p.fixedDistance ? 1 : 0);
    sheet.AddPage(title);
  } else {
    pos = p.hasText ? new CTextPosPage : new CPosPage;
    // Must come before SetPosition, which shows the automatic size box from this member.
    pos->m_autoSize = p.fitToText;
    pos->SetPosition(p.left, p.top, p.right, p.bottom, p.worldX, p.worldY, p.style.shadowOffset,
                     p.style.cornerSize, p.anchor, p.anchored ? 1 : 0);
    sheet.AddPage(pos);
  }
  // An axis title has no properties page even when hasProtection is set.
  if (p.hasProtection && !(p.hasText && p.titleVariant)) {
    protect = new CProtectPage;
    protect->SetProtection(p.name, p.attributes);
    sheet.AddPage(protect);
  }
  sheet.SetActivePage(p.activePage);
  int answer;
  if (driver) {
    answer = driver(sheet);
    if (answer == 1) {
      // Set to Rejected first, so that the result afterwards tells whether accept() went through.
      // When a page refuses its input the result stays Rejected and the answer becomes 2.
      sheet.setResult(QDialog::Rejected);
      sheet.accept();
      answer = sheet.result() == QDialog::Accepted ? 1 : 2;
    }
  } else {
    answer = sheet.DoModal();
  }
  // Up to here p has only been read, so any answer but 1 leaves the block as it was.
  if (answer != 1) return 2;
  if (text) {
    unsigned alignment = 0;
    double angle = 0;
    int16_t edge = 0;
    G_TEXTSTYLE font = p.textFormat;
    text->GetText(&font, &p.text, &alignment, &angle, &edge);
    // Taken before the font is assigned, so the alignment bits kept below do not depend on what
    // that assignment overwrites.
    const uint16_t keptAlign = p.textFormat.alignment;
    // Assigns the G_TEXTSTYLE part alone; whatever p.textFormat holds beyond it stays.
    static_cast<G_TEXTSTYLE&>(p.textFormat) = font;
    // The low six bits are the anchor and the rest is kept: 0x114 with right and bottom chosen (1
    // | 32 = 0x21) becomes 0x121.
    p.textFormat.alignment = uint16_t((keptAlign & ~0x3F) | alignment);
    p.textFormat.margin = edge;
  }
  // Pattern and position both write into p.style but to different members, so neither undoes the
  // other.
  pattern->GetPattern(&p.style);
  gradient->GetColors(&p.gradientEnd, &p.gradientStart);
  if (title) {
    double offset = 0;
    int mode = 0;
    title->GetPosition(&offset, &p.style.shadowOffset, &p.style.cornerSize, &mode);
    p.titleDistance = int32_t(offset);
    p.fixedDistance = mode == 1;
  }
  if (pos) {
    unsigned anchor = 0;
    int mode = 0;
    pos->GetPosition(&p.left, &p.top, &p.right, &p.bottom, &p.worldX, &p.worldY, &p.style.shadowOffset,
                     &p.style.cornerSize, &anchor, &mode);
    // As with the text alignment, only the six anchor bits are replaced.
    p.anchor = uint16_t((p.anchor & ~0x3F) | anchor);
    p.anchored = mode == 1;
    p.fitToText = pos->m_autoSize;
  }
  if (protect) protect->GetProtection(&p.name, &p.attributes);
  // Kept so that the next call can open on the same page; after Cancel the old start page remains.
  p.activePage = sheet.ActiveIndex();
  return 1;
}

void InstallPropertySheets() {
  InstallAxisDialogs();
  InstallObjectSheet();
  InstallLayoutSheet();
}

// Clears the editors of the axis, label, object and layout dialogs. The cycle length editor set by
// InstallNameDialogs is not touched.
void RemovePropertySheets() {
  CAxisDataDlg::SetEditor(nullptr);
  CLabelDlg::SetEditor(nullptr);
  CObjPropertySheet::SetEditor(nullptr);
  SetLayoutSheetEditor(nullptr);
}

void InstallObjectSheet() {
  // Without a driver the sheet runs modally. activeWindow() is null when no window of the program
  // is active, and the sheet then has no parent.
  CObjPropertySheet::SetEditor([](ObjPropertyPages& p) { return RunObjPropertySheet(p, QApplication::activeWindow()); });
}
