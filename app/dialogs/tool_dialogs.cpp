// The dialogs of the diagram tools (see the header).
#include "tool_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "diagram/layer_tools.h"
#include "dialog_parts.h"
#include "dialog_owner.h"
#include "shell_base.h"
#include "style_dialogs.h"

using dlgparts::T;

namespace {

// Two dialogs of the diagram tools: one takes position, height and pen of a new isoline, the other
// the options of the data cursor. Both receive their values in the constructor, hold them as
// members and overwrite the numeric ones in accept() once the input is valid. Pens are edited
// through EditLine, which changes the member at once, so an owner should fetch results only after
// OK. The isoline dialog is reached through the editor hook set at the end.
QPushButton* Button(int id, const char* text, QWidget* parent) {
  auto* b = new QPushButton(T(text), parent);
  b->setObjectName(QString::number(id));
  b->setAutoDefault(false);
  return b;
}

// Runs the line-style dialog on a copy of `pen`; true (and the new pen)
// after OK.
bool EditLine(QWidget* owner, G_LINESTYLE* pen) {
  CLineStyleDialog dlg(owner);
  dlg.SetStyle(pen->style, pen->width, pen->color);
  if (dlg.exec() != QDialog::Accepted) return false;
  dlg.GetStyle(pen);
  return true;
}

void ShowSample(QLabel* sample, const G_LINESTYLE& line) {
  LINESAMPLEPEN pen;
  pen.style = line.style;
  pen.width = line.width;
  pen.color = line.color;
  DrawLineSample(sample, pen);
}

}  // namespace

// ---- insert an isoline ------------------------------------------------------------------

CIsoInsertDialog::CIsoInsertDialog(double x, double y, double z, int editPosition, const G_LINESTYLE& line,
                                   QWidget* parent)
    : CModalDialog1(130, parent), x(x), y(y), z(z), editPosition(editPosition ? 1 : 0), line(line) {
  setWindowTitle(T("Insert New Isoline"));
  m_helpKey = Tr("Dialog Box=>Insert New Isoline");
  auto* layout = new QVBoxLayout(this);
  auto* pos = new QGroupBox(T("Position"), this);
  auto* g = new QGridLayout(pos);
  m_choice[0] = new QRadioButton(T("Edit X-, Y-Position"), pos);
  m_choice[0]->setObjectName(QString::number(kIsoInsertEditPosition));
  m_choice[1] = new QRadioButton(T("Edit Z-Value"), pos);
  m_choice[1]->setObjectName(QString::number(kIsoInsertEditZ));
  g->addWidget(m_choice[0], 0, 0, 1, 2);
  const char* names[3] = {"X = ", "Y = ", "Z = "};
  for (int k = 0; k < 3; ++k) {
    QLineEdit* f = dlgparts::Field(kIsoInsertX + k, pos, 140);
    auto* label = new QLabel(T(names[k]), pos);
    label->setBuddy(f);
    // X and Y take rows 1 and 2 and Z takes row 4, which leaves row 3 for the second radio button.
    g->addWidget(label, k < 2 ? k + 1 : k + 2, 0);
    g->addWidget(f, k < 2 ? k + 1 : k + 2, 1);
  }
  g->addWidget(m_choice[1], 3, 0, 1, 2);
  layout->addWidget(pos);
  auto* row = new QHBoxLayout;
  QPushButton* style = Button(kIsoInsertLineStyle, "Line Style...", this);
  m_sample = new QLabel(this);
  m_sample->setObjectName(QString::number(kIsoInsertSample));
  m_sample->setMinimumSize(120, 24);
  m_sample->setAutoFillBackground(true);
  m_sample->setPalette(QPalette(Qt::white));
  row->addWidget(style);
  row->addWidget(m_sample, 1);
  layout->addLayout(row);
  layout->addWidget(dlgparts::Buttons(this));
  SetDlgItemDouble(kIsoInsertX, x);
  SetDlgItemDouble(kIsoInsertY, y);
  SetDlgItemDouble(kIsoInsertZ, z);
  // The constructor parameters hide the members of the same name, so this-> picks the member,
  // already reduced to 0 or 1. The signals are not connected yet, which is why Switch() is called
  // by hand next.
  m_choice[this->editPosition ? 0 : 1]->setChecked(true);
  Switch();
  for (QRadioButton* r : m_choice) connect(r, &QRadioButton::toggled, this, [this] { Switch(); });
  connect(style, &QPushButton::clicked, this, [this] {
    // Inside the lambda this->line is the member; the parameter is a reference that need not
    // outlive the constructor. After Cancel the pen is unchanged and the sample is simply drawn
    // again.
    EditLine(this, &this->line);
    ShowSample(m_sample, this->line);
  });
  // Drawn again once the sample has its laid-out size.
  ShowSample(m_sample, line);
  // A zero timer fires once the event loop runs. Passing this as context drops the call if the
  // dialog is destroyed first.
  QTimer::singleShot(0, this, [this] { ShowSample(m_sample, this->line); });
}

// Either X and Y or Z can be edited, never both. It reads the current state anew, so being called
// by both radio buttons on one change gives the same result.
void CIsoInsertDialog::Switch() {
  const bool position = m_choice[0]->isChecked();
  DialogField(this, kIsoInsertX)->setEnabled(position);
  DialogField(this, kIsoInsertY)->setEnabled(position);
  DialogField(this, kIsoInsertZ)->setEnabled(!position);
}

void CIsoInsertDialog::accept() {
  const int choice = m_choice[0]->isChecked() ? 1 : 0;
  // The numbers wait in a local array, so an error in Z does not leave new X and Y behind.
  // Disabled fields are read as well and must also be valid.
  double v[3];
  for (int k = 0; k < 3; ++k) {
    // Relies on the ids of X, Y and Z being consecutive, as does the constructor.
    v[k] = GetDlgItemDouble(kIsoInsertX + k);
    if (m_errorFlag) return;
  }
  editPosition = choice;
  x = v[0];
  y = v[1];
  z = v[2];
  QDialog::accept();
}

// ---- data cursor configuration ---------------------------------------------------------------

namespace {
// Box order: snap, two cursors, horizontal line, selected diagram only,
// selected dataset only, print, all data; the bit of each (snap inverted).
const int32_t kBits[7] = {0x04, 0x01, 0x02, 0x20, 0x40, 0x08, 0x10};
}  // namespace

// Replaces the seven known bits, together 0x7F, and keeps the others. Snap is stored as its
// opposite: 0x100 with no box ticked becomes 0x104, and with only snap ticked it stays 0x100.
int32_t CCursorConfigDlg::AttribFromBoxes(int32_t attrib, const bool boxes[7]) {
  for (int k = 0; k < 7; ++k) {
    const bool set = k == 0 ? !boxes[k] : boxes[k];
    attrib = set ? attrib | kBits[k] : attrib & ~kBits[k];
  }
  return attrib;
}

// The inverse of AttribFromBoxes: 0x05 gives snap off, because 0x04 is set, and two cursors on.
void CCursorConfigDlg::BoxesFromAttrib(int32_t attrib, bool boxes[7]) {
  for (int k = 0; k < 7; ++k) {
    const bool set = (attrib & kBits[k]) != 0;
    boxes[k] = k == 0 ? !set : set;
  }
}

CCursorConfigDlg::CCursorConfigDlg(int32_t attrib, const G_LINESTYLE& cursor1, const G_LINESTYLE& cursor2,
                                   int32_t decimals, QWidget* parent)
    : CModalDialog1(230, parent), attrib(attrib), lines{cursor1, cursor2}, decimals(decimals) {
  setWindowTitle(T("Data Cursor Configuration"));
  m_helpKey = Tr("Data=>Data Cursor Configuration");
  auto* layout = new QVBoxLayout(this);
  // The rows must stay in the order of kBits, since the index alone ties a box to its bit.
  const struct {
    int id;
    const char* text;
  } boxes[7] = {{kCursorSnap, "Cursor snap to data point"},
                {kCursorTwoCursors, "Show two cursors"},
                {kCursorHorizontalLine, "Display horizontal cursor line"},
                {kCursorSelectedDiagramOnly, "Display values only for selected diagram"},
                {kCursorSelectedDatasetOnly, "Display values only for selected dataset"},
                {kCursorPrint, "Print cursor"},
                {kCursorAllData, "Display all cursor data"}};
  bool on[7];
  BoxesFromAttrib(attrib, on);
  for (int k = 0; k < 7; ++k) {
    m_boxes[k] = new QCheckBox(T(boxes[k].text), this);
    m_boxes[k]->setObjectName(QString::number(boxes[k].id));
    m_boxes[k]->setChecked(on[k]);
    layout->addWidget(m_boxes[k]);
  }
  auto* row = new QHBoxLayout;
  for (int k = 0; k < 2; ++k) {
    QPushButton* b = Button(kCursorLineStyle1 + k, k ? "Line Style Cursor 2" : "Line Style Cursor 1", this);
    // The button's index is copied into the callback because the loop variable is gone by the time
    // of a click.
    connect(b, &QPushButton::clicked, this, [this, k] { EditLine(this, &lines[k]); });
    row->addWidget(b);
  }
  layout->addLayout(row);
  auto* places = new QHBoxLayout;
  m_decimals = dlgparts::Field(kCursorDecimals, this, 60);
  auto* label = new QLabel(T("Decimal Places:"), this);
  label->setBuddy(m_decimals);
  places->addWidget(label);
  places->addWidget(m_decimals);
  places->addStretch();
  layout->addLayout(places);
  layout->addWidget(dlgparts::Buttons(this));
  SetDlgItemInteger(kCursorDecimals, decimals);
}

void CCursorConfigDlg::accept() {
  int places = 0;
  // Checked before anything is stored, so a refused number of places leaves attrib and decimals
  // untouched.
  if (!dlgparts::CheckInteger(this, m_decimals, 0, 10, &places)) return;
  bool on[7];
  for (int k = 0; k < 7; ++k) on[k] = m_boxes[k]->isChecked();
  // Passing the old attrib in keeps the bits that have no box.
  attrib = AttribFromBoxes(attrib, on);
  decimals = places;
  QDialog::accept();
}

void InstallToolDialogs() {
  // Answers 1 for OK and 2 for Cancel or a missing widget application. The isoline record holds
  // its pen as three loose values, so they are packed for the dialog and unpacked again after OK.
  CIsoInsert::SetEditor([](CIsoInsert& d) {
    if (!dlgparts::HaveWidgets()) return 2;
    CIsoInsertDialog dlg(d.x, d.y, d.z, d.editPosition, G_LINESTYLE{d.style, d.width, d.color}, GetDialogOwner());
    if (dlg.exec() != QDialog::Accepted) return 2;
    d.x = dlg.x;
    d.y = dlg.y;
    d.z = dlg.z;
    d.editPosition = dlg.editPosition;
    d.style = dlg.line.style;
    d.width = dlg.line.width;
    d.color = dlg.line.color;
    return 1;
  });
}

void RemoveToolDialogs() { CIsoInsert::SetEditor(nullptr); }
