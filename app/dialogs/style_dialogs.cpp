// The line-style, colour, symbol and line-object dialogs.
#include "style_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialog_parts.h"
#include "script_dialogs.h"
#include "dialog_owner.h"
#include "shell_base.h"
#include "style_combos.h"

using dlgparts::Q;
using dlgparts::T;

namespace {

// Builds four modal Qt dialogs for a pen, a colour, a marker symbol and a line object, and puts
// three of them behind the editor hooks of CLineStyleDlg, CMarkerStyleDlg and CLineDlg; the colour
// dialog has no hook here. A dialog keeps the record it was loaded with, shows it in its widgets,
// and falls back to that record where a list has no selection. OK runs accept(), which closes the
// dialog only once the numbers pass. The caller's record is written after OK alone, so Cancel
// leaves it as it was.
constexpr uint32_t kNoFill = 0x1000000;

// The field must exist before its label, since the buddy link needs the pointer. With an & in the
// text, Alt plus the marked letter moves the focus to the field; a text without one, such as
// "Color:", gives no shortcut.
QLabel* Buddy(const char* text, QWidget* field, QWidget* parent) {
  auto* l = new QLabel(T(text), parent);
  l->setBuddy(field);
  return l;
}

}  // namespace

// ---- line style ----------------------------------------------------------------------

CLineStyleDialog::CLineStyleDialog(QWidget* parent) : CModalDialog1(137, parent) {
  setWindowTitle(T("Line Style"));
  m_helpKey = Tr("Dialog Box=>Line Style");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  m_type = new CLineStyleComboBox(this);
  m_type->setObjectName(QString::number(kLineStyleType));
  m_colour = new CColorComboBox(this);
  m_colour->setObjectName(QString::number(kLineStyleColour));
  m_width = dlgparts::Field(kLineStyleWidth, this, 60);
  m_spin = new CSpinButton(kLineStyleWidthSpin, this);
  grid->addWidget(Buddy("&Type:", m_type, this), 0, 0);
  grid->addWidget(m_type, 0, 1);
  grid->addWidget(Buddy("&Color:", m_colour, this), 1, 0);
  grid->addWidget(m_colour, 1, 1);
  grid->addWidget(Buddy("&Width:", m_width, this), 2, 0);
  auto* row = dlgparts::SpinRow(m_width, m_spin);
  row->insertWidget(2, new QLabel(QStringLiteral(" (0.1 mm)"), this));
  grid->addLayout(row, 2, 1);
  layout->addLayout(grid);
  layout->addWidget(dlgparts::Buttons(this));
  // The step starts from the text now in the field, not from m_pen, so a number typed just before
  // a click counts. Text that is no integer steps from 0. The bounds 1 and 100 are the ones
  // accept() checks.
  m_spin->SetStep([this](int code) {
    int v = 0;
    if (CheckIntegerField(m_width->text().toStdString(), INT32_MIN, INT32_MAX, &v) != 0) v = 0;
    int32_t value = v;
    StepDlgItemInteger(&value, code, this, kLineStyleWidth, 1, 100);
  });
  // Runs last because it writes into the widgets made above. It gives the lists and the width
  // field valid content even if a caller never loads a pen.
  SetStyle(0, 1, 0);
}

// Keeps the pen as the fallback for GetStyle and shows it. The width is not checked here: a loaded
// 0 appears as "0", and OK refuses it until it is changed.
void CLineStyleDialog::SetStyle(int32_t style, int32_t width, uint32_t colour) {
  m_pen = {style, width, colour};
  m_type->Fill(style);
  m_colour->Fill(colour);
  m_width->setText(QString::number(width));
}

// Style and colour come live from the lists, but the width comes from m_pen, where accept() stores
// it. With 5 loaded and 12 typed, this gives 5 before OK and 12 after it.
void CLineStyleDialog::GetStyle(G_LINESTYLE* pen) const {
  pen->style = SelectedPosition(m_type, m_pen.style);
  pen->color = m_colour->SelectedColor(m_pen.color);
  pen->width = m_pen.width;
}

// m_pen.width changes only after the check has passed, so a refused text leaves the earlier width
// in place and the dialog open.
void CLineStyleDialog::accept() {
  int width = 0;
  if (!dlgparts::CheckInteger(this, m_width, 1, 100, &width)) return;
  m_pen.width = width;
  QDialog::accept();
}

// ---- solid colour ----------------------------------------------------------------------

CSolidColorDlg::CSolidColorDlg(QWidget* parent) : CModalDialog1(149, parent) {
  setWindowTitle(T("Color"));
  m_helpKey = Tr("Dialog Box=>Fill Color");
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  m_colour = new CColorComboBox(this);
  m_colour->setObjectName(QString::number(kSolidColour));
  row->addWidget(Buddy("Color:", m_colour, this));
  row->addWidget(m_colour, 1);
  layout->addLayout(row);
  layout->addWidget(dlgparts::Buttons(this));
  SetColor(0);
}

// The colour is stored as well as shown, because GetColor needs it as the answer for a list
// without a selection.
void CSolidColorDlg::SetColor(uint32_t colour) {
  m_colourIn = colour;
  m_colour->Fill(colour);
}

uint32_t CSolidColorDlg::GetColor() const { return m_colour->SelectedColor(m_colourIn); }

// ---- symbol -------------------------------------------------------------------------------

CMarkerStyleDialog::CMarkerStyleDialog(QWidget* parent) : CModalDialog1(140, parent) {
  setWindowTitle(T("Symbol"));
  m_helpKey = Tr("Dialog Box=>Symbol Style");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  m_type = new CMarkerStyleComboBox(this);
  m_type->setObjectName(QString::number(kSymbolShape));
  m_fill = new CColorComboBox(this);
  m_fill->setObjectName(QString::number(kSymbolFillColour));
  m_edge = new CColorComboBox(this);
  m_edge->setObjectName(QString::number(kSymbolEdgeColour));
  m_size = dlgparts::Field(kSymbolSize, this, 80);
  m_sizeSpin = new CSpinButton(kSymbolSizeSpin, this);
  m_edgeWidth = dlgparts::Field(kSymbolEdgeWidth, this, 60);
  m_widthSpin = new CSpinButton(kSymbolEdgeWidthSpin, this);
  m_noFill = new QCheckBox(T("No Filling (Transparent)"), this);
  m_noFill->setObjectName(QString::number(kSymbolNoFill));
  grid->addWidget(Buddy("&Type:", m_type, this), 0, 0);
  grid->addWidget(m_type, 0, 1);
  grid->addWidget(Buddy("&Fill Color:", m_fill, this), 1, 0);
  grid->addWidget(m_fill, 1, 1);
  grid->addWidget(m_noFill, 2, 1);
  grid->addWidget(Buddy("&Edge Color:", m_edge, this), 3, 0);
  grid->addWidget(m_edge, 3, 1);
  grid->addWidget(Buddy("&Size:", m_size, this), 4, 0);
  auto* sizeRow = dlgparts::SpinRow(m_size, m_sizeSpin);
  sizeRow->insertWidget(2, new QLabel(QStringLiteral(" (cm)"), this));
  grid->addLayout(sizeRow, 4, 1);
  grid->addWidget(Buddy("Edge &Width:", m_edgeWidth, this), 5, 0);
  auto* widthRow = dlgparts::SpinRow(m_edgeWidth, m_widthSpin);
  widthRow->insertWidget(2, new QLabel(QStringLiteral(" (0.1 mm)"), this));
  grid->addLayout(widthRow, 5, 1);
  layout->addLayout(grid);
  layout->addWidget(dlgparts::Buttons(this));
  // Code 0 steps up and 1 steps down. A step that would leave 0 to 5 is refused with a beep and
  // changes nothing: 4.98 stays, as 5.03 is too large. A step that succeeds rewrites the field
  // with six decimals, so 0.3 becomes "0.350000"; that no longer equals m_sizeShown, and GetStyle
  // then reads the new text.
  m_sizeSpin->SetStep([this](int code) {
    double v = 0;
    if (CheckNumberField(m_size->text().toStdString(), -1e300, 1e300, &v) != 0) v = 0;
    StepDlgItemDouble(&v, code, kSymbolSize, 0, 5, 0.05);
  });
  // Works like the width spin of the line-style dialog: the current text is the start, unreadable
  // text counts as 0, and the limits match those in accept().
  m_widthSpin->SetStep([this](int code) {
    int v = 0;
    if (CheckIntegerField(m_edgeWidth->text().toStdString(), INT32_MIN, INT32_MAX, &v) != 0) v = 0;
    int32_t value = v;
    StepDlgItemInteger(&value, code, this, kSymbolEdgeWidth, 1, 100);
  });
  // Loads a complete record at once, so that m_in, m_sizeShown and the widgets agree before a
  // caller sets its own marker.
  SetStyle(G_MARKERSTYLE{4, 0, 0.3, 0, 0xFF, 1, 0});
}

// Splits the fill word over two widgets: 0x10000FF ticks the no-fill box and shows 0xFF in the
// list. The size text is remembered because it may be shorter than the stored double, and GetStyle
// compares against it to tell an edit from an untouched field.
void CMarkerStyleDialog::SetStyle(const G_MARKERSTYLE& marker) {
  m_in = marker;
  m_type->Fill(marker.shape);
  m_noFill->setChecked((marker.fillColor & kNoFill) != 0);
  // The fill colour is shown without the no-fill bit.
  m_fill->Fill(marker.fillColor & ~kNoFill);
  m_edge->Fill(marker.lineColor);
  m_sizeShown = dlgparts::Shown(marker.size);
  m_size->setText(Q(m_sizeShown));
  m_edgeWidth->setText(QString::number(marker.lineWidth));
}

// Starts from a copy of the loaded record, so members without a widget pass through. It reads the
// widgets directly and stores nothing, which lets it run without accept(); a size or width that
// fails its check then keeps the loaded value.
G_MARKERSTYLE CMarkerStyleDialog::GetStyle() const {
  G_MARKERSTYLE out = m_in;
  out.shape = SelectedPosition(m_type, m_in.shape);
  // The fallback is masked too, so the no-fill bit depends on the check box alone. Colour 0xFF
  // gives 0x10000FF with the box ticked and 0xFF without, and the colour survives while filling is
  // off.
  const uint32_t fill = m_fill->SelectedColor(m_in.fillColor & ~kNoFill);
  out.fillColor = m_noFill->isChecked() ? (fill | kNoFill) : (fill & ~kNoFill);
  out.lineColor = m_edge->SelectedColor(m_in.lineColor);
  double size = 0;
  // An untouched size comes back exactly as it came.
  if (m_size->text().toStdString() != m_sizeShown && CheckNumberField(m_size->text().toStdString(), 0, 5, &size) == 0)
    out.size = size;
  int width = 0;
  // The width needs no comparison with its first text, unlike the size, because an integer prints
  // without loss.
  if (CheckIntegerField(m_edgeWidth->text().toStdString(), 1, 100, &width) == 0) out.lineWidth = width;
  return out;
}

// Only checks; the two numbers read here are dropped and GetStyle parses the texts again. The size
// is checked first, so with both fields wrong the message is about the size.
void CMarkerStyleDialog::accept() {
  double size = 0;
  int width = 0;
  if (!dlgparts::CheckNumber(this, m_size, 0, 5, &size)) return;
  if (!dlgparts::CheckInteger(this, m_edgeWidth, 1, 100, &width)) return;
  QDialog::accept();
}

// ---- line object ------------------------------------------------------------------------

CLineObjectDialog::CLineObjectDialog(const CLineDlg::Fields& fields, QWidget* parent)
    : CModalDialog1(136, parent), m_fields(fields) {
  setWindowTitle(T("Line Object"));
  m_helpKey = Tr("Edit Object=>Line Object");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* arrow = new QGroupBox(T("Arrow"), this);
  auto* ag = new QGridLayout(arrow);
  m_start = new QCheckBox(T("Show Start"), arrow);
  m_start->setObjectName(QString::number(kLineShowStart));
  m_end = new QCheckBox(T("Show End"), arrow);
  m_end->setObjectName(QString::number(kLineShowEnd));
  QLineEdit* width = dlgparts::Field(kLineArrowWidth, arrow, 60);
  QLineEdit* length = dlgparts::Field(kLineArrowLength, arrow, 60);
  auto* widthSpin = new CSpinButton(kLineArrowWidthSpin, arrow);
  auto* lengthSpin = new CSpinButton(kLineArrowLengthSpin, arrow);
  ag->addWidget(m_start, 0, 0, 1, 2);
  ag->addWidget(m_end, 1, 0, 1, 2);
  ag->addWidget(Buddy("Width:", width, arrow), 2, 0);
  auto* wr = dlgparts::SpinRow(width, widthSpin);
  wr->insertWidget(2, new QLabel(QStringLiteral(" mm"), arrow));
  ag->addLayout(wr, 2, 1);
  ag->addWidget(Buddy("Length:", length, arrow), 3, 0);
  auto* lr = dlgparts::SpinRow(length, lengthSpin);
  lr->insertWidget(2, new QLabel(QStringLiteral(" mm"), arrow));
  ag->addLayout(lr, 3, 1);
  top->addWidget(arrow);
  auto* side = new QVBoxLayout;
  // Both radio buttons have the dialog as parent, which makes Qt treat them as one exclusive
  // group: checking one clears the other. That is why watching the toggled signal of m_centimetres
  // alone is enough further down.
  m_centimetres = new QRadioButton(T("Centimeter Coordinates"), this);
  m_centimetres->setObjectName(QString::number(kLineCentimetres));
  m_diagram = new QRadioButton(T("Diagram Coordinates"), this);
  m_diagram->setObjectName(QString::number(kLineDiagramCoordinates));
  auto* style = new QPushButton(T("Line Style..."), this);
  style->setObjectName(QString::number(kLineStyleButton));
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could open the pen
  // dialog instead of pressing OK.
  style->setAutoDefault(false);
  m_protect = new QCheckBox(T("Protect Position "), this);
  m_protect->setObjectName(QString::number(kLineProtect));
  side->addWidget(m_centimetres);
  side->addWidget(m_diagram);
  side->addWidget(style);
  side->addWidget(m_protect);
  side->addStretch();
  top->addLayout(side);
  layout->addLayout(top);
  // Lays four fields out in two rows, start above end. Index 3 (Y-End) lands in row 3 / 2 = 1,
  // with its label in column 2 and its field in column 3. The ids must come in the order of the
  // labels.
  auto position = [this](const char* title, const int ids[4]) {
    auto* g = new QGroupBox(T(title), this);
    auto* grid = new QGridLayout(g);
    const char* labels[4] = {"X-Start:", "Y-Start:", "X-End:", "Y-End:"};
    for (int k = 0; k < 4; ++k) {
      QLineEdit* f = dlgparts::Field(ids[k], g, 110);
      grid->addWidget(Buddy(labels[k], f, g), k / 2, (k % 2) * 2);
      grid->addWidget(f, k / 2, (k % 2) * 2 + 1);
    }
    return g;
  };
  // The order x-start, y-start, x-end, y-end is shared with the labels above and the cm and world
  // arrays below; changing one alone would put values into the wrong fields.
  static const int kCm[4] = {kLineStartX, kLineStartY, kLineEndX, kLineEndY};
  static const int kDiagram[4] = {kLineDiagramStartX, kLineDiagramStartY, kLineDiagramEndX, kLineDiagramEndY};
  layout->addWidget(position("Position in Centimeter Coordinates", kCm));
  layout->addWidget(position("Position in Diagram Coordinates", kDiagram));
  layout->addWidget(dlgparts::Buttons(this));

  m_start->setChecked(fields.startArrow);
  m_end->setChecked(fields.endArrow);
  SetDlgItemFormat(kLineArrowWidth, "%g", fields.arrowWidth);
  SetDlgItemFormat(kLineArrowLength, "%g", fields.arrowLength);
  const double cm[4] = {fields.x1, fields.y1, fields.x2, fields.y2};
  const double world[4] = {fields.startX, fields.startY, fields.endX, fields.endY};
  for (int k = 0; k < 4; ++k) {
    SetDlgItemFormat(kCm[k], "%4.2lf", cm[k]);
    SetDlgItemFormat(kDiagram[k], "%g", world[k]);
  }
  (fields.anchoring ? m_diagram : m_centimetres)->setChecked(true);
  m_protect->setChecked(fields.fixed);
  // Called by hand because the toggled signal is connected only further down, so the setChecked
  // above does not trigger it.
  UpdateEnabling();

  // The inner callback copies id, since it runs long after this local lambda and its parameters
  // are gone. Text that breaks the number rule steps from 0; steps are 0.1 within 0 to 100.
  auto arrowSpin = [this](CSpinButton* spin, int id) {
    spin->SetStep([this, id](int code) {
      double v = 0;
      if (ReadNumberRule(DialogField(this, id)->text().toStdString(), &v) != 0) v = 0;
      StepDlgItemDoubleFormat(&v, code, id, "%g", 0, 100, 0.1);
    });
  };
  arrowSpin(widthSpin, kLineArrowWidth);
  arrowSpin(lengthSpin, kLineArrowLength);
  connect(m_centimetres, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
  connect(style, &QPushButton::clicked, this, [this] { OnLineStyle(); });
}

// Makes just the end points of the chosen coordinate mode editable. The other four keep their
// text, and accept() reads all eight whatever the mode.
void CLineObjectDialog::UpdateEnabling() {
  const bool cm = m_centimetres->isChecked();
  for (int id : {kLineStartX, kLineStartY, kLineEndX, kLineEndY}) DialogField(this, id)->setEnabled(cm);
  for (int id : {kLineDiagramStartX, kLineDiagramStartY, kLineDiagramEndX, kLineDiagramEndY})
    DialogField(this, id)->setEnabled(!cm);
}

// Writes the new pen straight into m_fields, so it survives until accept() copies that record. If
// the line dialog itself is cancelled, the editor never fetches m_fields and the pen change is
// lost with it.
void CLineObjectDialog::OnLineStyle() {
  CLineStyleDlg dlg(this);
  dlg.SetStyle(m_fields.pen.style, m_fields.pen.width, m_fields.pen.color);
  if (dlg.DoModal() == 1) dlg.GetStyle(&m_fields.pen);
}

void CLineObjectDialog::accept() {
  // Collects into a copy that starts with the pen from OnLineStyle. m_fields is replaced only
  // after CLineDlg::Check returns 0, so a refused entry changes nothing.
  CLineDlg::Fields f = m_fields;
  f.startArrow = m_start->isChecked();
  f.endArrow = m_end->isChecked();
  f.arrowWidth = GetDlgItemDouble(kLineArrowWidth);
  f.arrowLength = GetDlgItemDouble(kLineArrowLength);
  f.x1 = GetDlgItemDouble(kLineStartX);
  f.y1 = GetDlgItemDouble(kLineStartY);
  f.x2 = GetDlgItemDouble(kLineEndX);
  f.y2 = GetDlgItemDouble(kLineEndY);
  f.startX = GetDlgItemDouble(kLineDiagramStartX);
  f.startY = GetDlgItemDouble(kLineDiagramStartY);
  f.endX = GetDlgItemDouble(kLineDiagramEndX);
  f.endY = GetDlgItemDouble(kLineDiagramEndY);
  f.fixed = m_protect->isChecked();
  f.anchoring = m_diagram->isChecked() ? 1 : 0;
  int field = 0;
  // A nonzero result is the message number, and field then names the control at fault. Returning
  // here keeps the dialog open.
  if (const int message = CLineDlg::Check(f, &field)) {
    ShowFieldError(message, field);
    return;
  }
  m_fields = f;
  QDialog::accept();
}

// ---- the editors ------------------------------------------------------------------------

void InstallStyleDialogs() {
  // Editors answer 1 for OK and 2 for Cancel. The pen in d is written only on the OK path.
  CLineStyleDlg::SetEditor([](CLineStyleDlg& d) {
    if (!dlgparts::HaveWidgets()) return 2;
    CLineStyleDialog dlg(GetDialogOwner());
    dlg.SetStyle(d.m_pen.style, d.m_pen.width, d.m_pen.color);
    if (dlg.exec() != QDialog::Accepted) return 2;
    dlg.GetStyle(&d.m_pen);
    return 1;
  });
  CMarkerStyleDlg::SetEditor([](CMarkerStyleDlg& d) {
    if (!dlgparts::HaveWidgets()) return 2;
    CMarkerStyleDialog dlg(GetDialogOwner());
    dlg.SetStyle(d.m_marker);
    if (dlg.exec() != QDialog::Accepted) return 2;
    d.m_marker = dlg.GetStyle();
    return 1;
  });
  CLineDlg::SetEditor([](CLineDlg::Fields& f, int error) {
    // The dialog checks its own fields; a refusal here would only repeat it.
    if (error || !dlgparts::HaveWidgets()) return 2;
    CLineObjectDialog dlg(f, GetDialogOwner());
    if (dlg.exec() != QDialog::Accepted) return 2;
    // Fields() returns a reference into dlg, so the record is copied here, before the dialog goes
    // out of scope.
    f = dlg.Fields();
    return 1;
  });
}
