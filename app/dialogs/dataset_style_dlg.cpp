// The dataset style-order dialog (see the header).
#include "dataset_style_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QDateTime>
#include <QFrame>
#include <QScrollBar>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "model/date_formats.h"
#include "dialog_bases.h"
#include "duv2a/duv2a_color.h"
#include "grf3d/grf3d.h"
#include "dialog_parts.h"
#include "owner_drawn.h"
#include "shell_base.h"

using dlgparts::Q;


// ---- dataset style order ----------------------------------------------------------

namespace {

QLineEdit* numeric_field(int id, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(QString::number(id));
  f->setMaximumWidth(90);
  return f;
}

// "%.15g": a double as the framework shows it in a field.
std::string shown_double(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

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
    m_colours[k]->setObjectName(QString::number(30110 + k));
    m_colours[k]->Fill(values.colours[k] & 0xFFFFFF);
    m_markers[k] = new CMarkerStyleComboBox(this);
    m_markers[k]->setObjectName(QString::number(30092 + k));
    m_markers[k]->Fill(values.markers[k]);
    grid->addWidget(m_colours[k], row, 1);
    grid->addWidget(m_markers[k], row, 2);
    // Five lines in the order; the sixth is the static style's.
    const int line = k < 5 ? k : k == 16 ? 5 : -1;
    if (line >= 0) {
      m_lines[line] = new CLineStyleComboBox(this);
      m_lines[line]->setObjectName(QString::number(30129 + line));
      m_lines[line]->Fill(values.lines[line]);
      grid->addWidget(m_lines[line], row, 3);
    }
  }
  auto* assign = new QGroupBox(Q(Tr("Style Assignment to Test and Channel")), this);
  auto* assignRow = new QGridLayout(assign);
  static const int kAssignIds[3] = {30127, 30109, 30135};
  for (int k = 0; k < 3; ++k) {
    m_assign[k] = new QComboBox(assign);
    m_assign[k]->setObjectName(QString::number(kAssignIds[k]));
    for (const std::string& n : names) m_assign[k]->addItem(Q(n));
    m_assign[k]->setCurrentIndex(values.assign[k] >= 0 && values.assign[k] < int(names.size()) ? values.assign[k] : -1);
    assignRow->addWidget(m_assign[k], 0, k);
  }
  assign->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  grid->addWidget(assign, 18, 1, 1, 3);
  layout->addLayout(grid);

  // Widths and size are shown as given: OK checks their ranges.
  auto field_row = [&](QFormLayout* form, const char* label, QLineEdit* field, CSpinButton* spin) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(field);
    row->addWidget(spin);
    row->addStretch();
    auto* text = new QLabel(Q(Tr(label)), this);
    text->setBuddy(field);
    form->addRow(text, row);
  };
  auto* attrs = new QHBoxLayout;
  auto* lineGroup = new QGroupBox(Q(Tr("Line Attributes")), this);
  auto* lineForm = new QFormLayout(lineGroup);
  m_lineWidth = numeric_field(30006, lineGroup);
  m_lineWidth->setText(QString::number(values.lineWidth));
  m_spins[0] = new CSpinButton(30007, lineGroup);
  field_row(lineForm, "Width: (0.1 mm)", m_lineWidth, m_spins[0]);
  attrs->addWidget(lineGroup, 0, Qt::AlignTop);
  auto* markerGroup = new QGroupBox(Q(Tr("Marker Attributes")), this);
  auto* markerForm = new QFormLayout(markerGroup);
  m_edgeColour = new CColorComboBox(markerGroup);
  m_edgeColour->setObjectName(QStringLiteral("30002"));
  m_edgeColour->Fill(values.edgeColour & 0xFFFFFF);
  m_size = numeric_field(30022, markerGroup);
  m_sizeShown = shown_double(values.markerSize);
  m_size->setText(Q(m_sizeShown));
  m_spins[2] = new CSpinButton(30023, markerGroup);
  m_edgeWidth = numeric_field(30003, markerGroup);
  m_edgeWidth->setText(QString::number(values.edgeWidth));
  m_spins[1] = new CSpinButton(30004, markerGroup);
  m_noFill = new QCheckBox(Q(Tr("No Filling (Transparent)")), markerGroup);
  m_noFill->setObjectName(QStringLiteral("30033"));
  m_noFill->setChecked(values.noFill);
  m_edgeIsFill = new QCheckBox(Q(Tr("Edge Color equals Fill Color")), markerGroup);
  m_edgeIsFill->setObjectName(QStringLiteral("30034"));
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
      if (CheckIntegerField(field->text().toStdString(), INT32_MIN, INT32_MAX, &parsed) == 0) v = parsed;
      StepDlgItemInteger(&v, code, this, field->objectName().toInt(), 1, 100);
    });
  };
  int_spin(m_spins[0], m_lineWidth);
  int_spin(m_spins[1], m_edgeWidth);
  m_spins[2]->SetStep([this](int code) {
    double v = 0;
    if (CheckNumberField(m_size->text().toStdString(), -1e300, 1e300, &v) != 0) v = 0;
    StepDlgItemDouble(&v, code, 30022, 0, 5, 0.05);
  });
}

CSpinButton* CDatasetStyleDlg::Spin(int id) const {
  for (CSpinButton* s : m_spins)
    if (s->objectName().toInt() == id) return s;
  return nullptr;
}

void CDatasetStyleDlg::accept() {
  // The framework's exchange: the first field that fails keeps the dialog
  // open with its message and gets the focus.
  struct Check {
    QLineEdit* field;
    bool integer;
    double lower, upper;
  };
  const Check checks[3] = {{m_lineWidth, true, 1, 100}, {m_edgeWidth, true, 1, 100}, {m_size, false, 0, 5}};
  for (const Check& c : checks) {
    const std::string text = c.field->text().toStdString();
    int i = 0;
    double d = 0;
    const int message = c.integer ? CheckIntegerField(text, int(c.lower), int(c.upper), &i)
                                  : CheckNumberField(text, c.lower, c.upper, &d);
    if (!message) continue;
    const std::string lower = c.integer ? std::to_string(int(c.lower)) : shown_double(c.lower);
    const std::string upper = c.integer ? std::to_string(int(c.upper)) : shown_double(c.upper);
    AppMessageBox(this, RangeMessage(message, lower, upper), MB_OK | MB_ICONWARNING);
    c.field->setFocus();
    c.field->selectAll();
    return;
  }
  QDialog::accept();
}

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
