// The dataset style-order dialog (see the header).
#include "dataset_style_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cstdint>

#include "dialog_parts.h"
#include "shell_base.h"

using dlgparts::Q;

// Builds the dialog on a private copy of the incoming styles, m_in, and edits that copy only
// through the widgets. The constructor fills the style table, the assignment lists and the
// attribute fields; accept() checks the three text fields before it lets the dialog close;
// Values() then lays what the controls hold over m_in. A list that opened without a selection
// passes its m_in value as the fallback, so an entry the list can't show isn't lost. Values()
// returns a new struct, and the caller's original is left alone.
CDatasetStyleDlg::CDatasetStyleDlg(const std::string& title, const DatasetStyles& values,
                                   const std::vector<std::string>& names, QWidget* parent)
    : CModalDialog1(520, parent), m_in(values) {
  QString caption = Q(Tr("Styleorder for 1D- and 2D-datasets"));
  if (!title.empty()) caption += " - " + Q(title);
  setWindowTitle(caption);
  m_helpKey = Tr("Tools=>Dataset Style Order Configuration");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(2);
  grid->addWidget(new QLabel(Q(Tr("Color Order:")), this), 0, 1);
  grid->addWidget(new QLabel(Q(Tr("Marker Order:")), this), 0, 2);
  grid->addWidget(new QLabel(Q(Tr("Line Order:")), this), 0, 3);
  // Grid row 0 holds the headings, so entry k stands in row k + 1: k = 0 is labelled "1:" in row
  // 1, and k = 16, the static style, lands in row 17.
  for (int k = 0; k < 17; ++k) {
    const int row = k + 1;
    auto* label = new QLabel(k < 16 ? QString("%1:").arg(k + 1) : Q(Tr("Static Style (Will be used when style don't vary)")),
                             this);
    if (k == 16) {
      // A fixed width, so that the wrapped text's height is known when the
      // dialog sizes itself.
      label->setWordWrap(true);
      label->setFixedWidth(150);
      label->setMinimumHeight(label->heightForWidth(150));
    }
    grid->addWidget(label, row, 0);
    m_colours[k] = new CColorComboBox(this);
    m_colours[k]->setObjectName(QString::number(kStyleColour1 + k));
    // The mask leaves the 24 colour bits of the COLORREF for the list. The unmasked value stays in
    // m_in and serves as the fallback in Values().
    m_colours[k]->Fill(values.colours[k] & 0xFFFFFF);
    m_markers[k] = new CMarkerStyleComboBox(this);
    m_markers[k]->setObjectName(QString::number(kStyleMarker1 + k));
    m_markers[k]->Fill(values.markers[k]);
    grid->addWidget(m_colours[k], row, 1);
    grid->addWidget(m_markers[k], row, 2);
    // Five lines in the order; the sixth is the static style's.
    const int line = k < 5 ? k : k == 16 ? 5 : -1;
    // Rows with k from 5 to 15 get -1 and leave column 3 empty. The others fill all six slots of
    // m_lines: k = 4 goes to slot 4 and k = 16 to slot 5, so LineBox(5) is the box in the static
    // row.
    if (line >= 0) {
      m_lines[line] = new CLineStyleComboBox(this);
      m_lines[line]->setObjectName(QString::number(kStyleLine1 + line));
      m_lines[line]->Fill(values.lines[line]);
      grid->addWidget(m_lines[line], row, 3);
    }
  }
  // The assignment group runs under the whole table; its three lists stand
  // in the grid itself, each under its own column. The group comes first so
  // that the lists lie above its frame.
  auto* assign = new QGroupBox(Q(Tr("Style Assignment to Test and Channel")), this);
  // The frame spans rows 18 to 20 and all five columns, while the lists it seems to contain are
  // placed in row 19.
  grid->addWidget(assign, 18, 0, 3, 5);
  const int titleHeight = fontMetrics().height() + 6;
  // Row 18 has no widget of its own, so this spacer holds it open for the group's title; the next
  // two keep room between the lists and the frame's lower and right edges.
  grid->addItem(new QSpacerItem(0, titleHeight, QSizePolicy::Minimum, QSizePolicy::Fixed), 18, 0);
  grid->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed), 20, 0);
  grid->addItem(new QSpacerItem(6, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 4);
  // The order colour, marker, line matches both the columns above and the positions in
  // values.assign.
  static const int kAssignIds[3] = {kStyleAssignColour, kStyleAssignMarker, kStyleAssignLine};
  for (int k = 0; k < 3; ++k) {
    m_assign[k] = new QComboBox(this);
    m_assign[k]->setObjectName(QString::number(kAssignIds[k]));
    for (const std::string& n : names) m_assign[k]->addItem(Q(n));
    // A position outside the names selects nothing: with three names, 3 and -1 both give -1, and
    // Values() then falls back to the incoming position.
    m_assign[k]->setCurrentIndex(values.assign[k] >= 0 && values.assign[k] < int(names.size()) ? values.assign[k] : -1);
    grid->addWidget(m_assign[k], 19, k + 1);
  }
  layout->addLayout(grid);

  // Widths and size are shown as given: OK checks their ranges.
  auto field_row = [&](QFormLayout* form, const char* label, QLineEdit* field, CSpinButton* spin) {
    auto* text = new QLabel(dlgparts::T(label), this);
    // The buddy lets the label's & shortcut move the focus to the field.
    text->setBuddy(field);
    form->addRow(text, dlgparts::SpinRow(field, spin));
  };
  auto* attrs = new QHBoxLayout;
  auto* lineGroup = new QGroupBox(Q(Tr("Line Attributes")), this);
  auto* lineForm = new QFormLayout(lineGroup);
  m_lineWidth = dlgparts::Field(kStyleLineWidth, lineGroup, 90);
  m_lineWidth->setText(QString::number(values.lineWidth));
  // The slots of m_spins don't follow the layout: 0 is the line width, 1 the edge width and 2 the
  // marker size, which is shown above the edge width.
  m_spins[0] = new CSpinButton(kStyleLineWidthSpin, lineGroup);
  field_row(lineForm, "Width: (0.1 mm)", m_lineWidth, m_spins[0]);
  attrs->addWidget(lineGroup, 0, Qt::AlignTop);
  auto* markerGroup = new QGroupBox(Q(Tr("Marker Attributes")), this);
  auto* markerForm = new QFormLayout(markerGroup);
  m_edgeColour = new CColorComboBox(markerGroup);
  m_edgeColour->setObjectName(QString::number(kStyleEdgeColour));
  m_edgeColour->Fill(values.edgeColour & 0xFFFFFF);
  m_size = dlgparts::Field(kStyleMarkerSize, markerGroup, 90);
  // The exact text is kept so that Values() can tell an edited size from an untouched one.
  m_sizeShown = dlgparts::Shown(values.markerSize);
  m_size->setText(Q(m_sizeShown));
  m_spins[2] = new CSpinButton(kStyleMarkerSizeSpin, markerGroup);
  m_edgeWidth = dlgparts::Field(kStyleEdgeWidth, markerGroup, 90);
  m_edgeWidth->setText(QString::number(values.edgeWidth));
  m_spins[1] = new CSpinButton(kStyleEdgeWidthSpin, markerGroup);
  m_noFill = new QCheckBox(Q(Tr("No Filling (Transparent)")), markerGroup);
  m_noFill->setObjectName(QString::number(kStyleNoFill));
  m_noFill->setChecked(values.noFill);
  m_edgeIsFill = new QCheckBox(Q(Tr("Edge Color equals Fill Color")), markerGroup);
  m_edgeIsFill->setObjectName(QString::number(kStyleEdgeIsFill));
  m_edgeIsFill->setChecked(values.edgeIsFill);
  markerForm->addRow(Q(Tr("&Edge Color:")), m_edgeColour);
  field_row(markerForm, "&Size: (cm)", m_size, m_spins[2]);
  field_row(markerForm, "Edge Width: (0.1 mm)", m_edgeWidth, m_spins[1]);
  markerForm->addRow(m_noFill);
  markerForm->addRow(m_edgeIsFill);
  attrs->addWidget(markerGroup);
  layout->addLayout(attrs);
  layout->addWidget(dlgparts::Buttons(this));

  // Integer spins step by 1 and beep at a bound; the size steps by 0.05.
  auto int_spin = [this](CSpinButton* spin, QLineEdit* field) {
    spin->SetStep([this, field](int code) {
      int32_t v = 0;
      int parsed = 0;
      // The full integer range is accepted here, so a typed 500 is still read as 500 before the
      // step is made with the bounds 1 to 100. Text that isn't an integer counts as 0.
      if (CheckIntegerField(field->text().toStdString(), INT32_MIN, INT32_MAX, &parsed) == 0) v = parsed;
      StepDlgItemInteger(&v, code, this, field->objectName().toInt(), 1, 100);
    });
  };
  int_spin(m_spins[0], m_lineWidth);
  int_spin(m_spins[1], m_edgeWidth);
  m_spins[2]->SetStep([this](int code) {
    double v = 0;
    // v is set back to 0 on failure, so the step doesn't depend on what the check left in it.
    if (CheckNumberField(m_size->text().toStdString(), -1e300, 1e300, &v) != 0) v = 0;
    StepDlgItemDouble(&v, code, kStyleMarkerSize, 0, 5, 0.05);
  });
}

// Matches the id against the object names read as numbers, so it relies on each spin button being
// named after its id. Any other id gives nullptr.
CSpinButton* CDatasetStyleDlg::Spin(int id) const {
  for (CSpinButton* s : m_spins)
    if (s->objectName().toInt() == id) return s;
  return nullptr;
}

void CDatasetStyleDlg::accept() {
  // The framework's exchange, in the template's order: the first field
  // that fails keeps the dialog open with its message and gets the focus.
  int i = 0;
  double d = 0;
  // The parsed numbers are dropped: these calls only decide whether the dialog may close, and
  // Values() reads the text again.
  if (!dlgparts::CheckInteger(this, m_lineWidth, 1, 100, &i)) return;
  if (!dlgparts::CheckInteger(this, m_edgeWidth, 1, 100, &i)) return;
  if (!dlgparts::CheckNumber(this, m_size, 0, 5, &d)) return;
  QDialog::accept();
}

// Starts from m_in and replaces what can be read, so it gives a complete result even if accept()
// never succeeded.
DatasetStyles CDatasetStyleDlg::Values() const {
  DatasetStyles out = m_in;
  for (int k = 0; k < 17; ++k) {
    out.colours[k] = m_colours[k]->SelectedColor(m_in.colours[k]);
    out.markers[k] = SelectedPosition(m_markers[k], m_in.markers[k]);
  }
  for (int k = 0; k < 6; ++k) out.lines[k] = SelectedPosition(m_lines[k], m_in.lines[k]);
  for (int k = 0; k < 3; ++k) out.assign[k] = SelectedPosition(m_assign[k], m_in.assign[k]);
  out.edgeColour = m_edgeColour->SelectedColor(m_in.edgeColour);
  int w = 0;
  // A width outside 1 to 100, such as 0 or 101, or text that isn't a number keeps the incoming
  // width.
  if (CheckIntegerField(m_lineWidth->text().toStdString(), 1, 100, &w) == 0) out.lineWidth = w;
  if (CheckIntegerField(m_edgeWidth->text().toStdString(), 1, 100, &w) == 0) out.edgeWidth = w;
  // The size goes back exactly as it came unless the user changed the text.
  double size = 0;
  if (m_size->text().toStdString() != m_sizeShown && CheckNumberField(m_size->text().toStdString(), 0, 5, &size) == 0)
    out.markerSize = size;
  out.noFill = m_noFill->isChecked();
  out.edgeIsFill = m_edgeIsFill->isChecked();
  return out;
}
