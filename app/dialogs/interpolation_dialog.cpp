// The interpolation settings dialog.
#include "interpolation_dialog.h"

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

#include <cstdio>
#include <string>

#include "dialog_parts.h"
#include "script_dialogs.h"
#include "app_help.h"
#include "shell_base.h"

using dlgparts::T;

namespace {

// Lets the user edit interpolation settings on a private copy of the caller's record.
// DoInterpolationDialog opens the dialog and copies the record back only after OK. The constructor
// derives the permitted range, builds the controls and fills them from m_copy; radio buttons and
// arrows write into m_copy at once, while typed numbers reach it in accept, which checks them and
// keeps the dialog open at the first refusal. ShowGrid switches the grid fields between the user's
// own values and the axis values. Message and WithLimit supply the refusal texts.
std::string Message(int id) {
  std::string s = ResString(unsigned(id));
  if (!s.empty()) return s;
  switch (id) {
    case IDS_INTERPOL_COLUMNS:
      return "The number of columns must be greater than or equal to 5 and smaller than or equal to 100.";
    case IDS_INTERPOL_ROWS:
      return "The number of rows must be greater than or equal to 5 and smaller than or equal to 100.";
    case IDS_INTERPOL_FACTOR: return "The factor must be greater than 0 and smaller than 6.";
    case IDS_INTERPOL_XMIN: return "The value of X-Min can not be smaller than %g.";
    case IDS_INTERPOL_XMAX: return "The value of X-Max can not be greater than %g.";
    case IDS_INTERPOL_YMIN: return "The value of Y-Min can not be smaller than %g.";
    case IDS_INTERPOL_YMAX: return "The value of Y-Max can not be greater than %g.";
    case IDS_INTERPOL_ORDER: return "The minimum value must be smaller than maximum value.";
    default: return std::to_string(id);
  }
}

// A message with its limit in place of "%g" (only the first conversion
// is filled; the texts come from the language library).
std::string WithLimit(int id, double limit) {
  const std::string text = Message(id);
  // The text is cut at "%g" and joined round the number instead of serving as a format, so other
  // percent signs in it stay as they are. A limit of -5 gives "... smaller than -5."
  const size_t at = text.find("%g");
  if (at == std::string::npos) return text;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", limit);
  return text.substr(0, at) + buf + text.substr(at + 2);
}

}  // namespace

CInterpolationDlg::CInterpolationDlg(const INTERPOLCONFIG& record, double xMin, double yMin, double xMax,
                                     double yMax, QWidget* parent)
    : CModalDialog1(126, parent), m_copy(record) {
  setWindowTitle(T("Interpolation"));
  // The grid may reach past the given extent by half its span on each side: xMin 0 and xMax 10
  // give the limits -5 and 15. An extent passed in reverse order would swap the limits and leave
  // no range that passes.
  m_xLower = xMin - (xMax - xMin) / 2;
  m_xUpper = xMax + (xMax - xMin) / 2;
  m_yLower = yMin - (yMax - yMin) / 2;
  m_yUpper = yMax + (yMax - yMin) / 2;
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* smoothing = new QGroupBox(T("Smoothing"), this);
  auto* sl = new QGridLayout(smoothing);
  m_smoothing = new QCheckBox(T("Smoothing"), smoothing);
  m_smoothing->setObjectName(QString::number(kInterpolSmoothing));
  sl->addWidget(m_smoothing, 0, 0, 1, 2);
  sl->addWidget(new QLabel(T("Factor:"), smoothing), 1, 0);
  auto* factorSpin = new CSpinButton(kInterpolFactorSpin, smoothing);
  sl->addLayout(dlgparts::SpinRow(dlgparts::Field(kInterpolFactor, smoothing, 50), factorSpin), 1, 1);
  auto* method = new QGroupBox(T("Method"), this);
  auto* ml = new QVBoxLayout(method);
  const char* const kMethods[3] = {"&Linear", "&Non linear", "&Thin Plate Spline"};
  for (int m = 0; m < 3; ++m) {
    auto* r = new QRadioButton(T(kMethods[m]), method);
    // The ids of the three buttons must run on from kInterpolLinear in the order of kMethods,
    // since both this name and the stored type 1 to 3 come from m.
    r->setObjectName(QString::number(kInterpolLinear + m));
    ml->addWidget(r);
    connect(r, &QRadioButton::clicked, this, [this, m] { m_copy.type = int16_t(m + 1); });
  }
  top->addWidget(smoothing);
  top->addWidget(method);
  layout->addLayout(top);
  auto* grid = new QGroupBox(T("Grid"), this);
  auto* gl = new QGridLayout(grid);
  m_gridLines = new QCheckBox(T("Interpolation at &Gridlines"), grid);
  m_gridLines->setObjectName(QString::number(kInterpolGridLines));
  gl->addWidget(m_gridLines, 0, 0, 1, 4);
  auto* columnSpin = new CSpinButton(kInterpolColumnSpin, grid);
  auto* rowSpin = new CSpinButton(kInterpolRowSpin, grid);
  gl->addWidget(new QLabel(T("Columns:"), grid), 1, 0);
  gl->addLayout(dlgparts::SpinRow(dlgparts::Field(kInterpolColumns, grid, 60), columnSpin), 1, 1);
  gl->addWidget(new QLabel(T("Rows:"), grid), 1, 2);
  gl->addLayout(dlgparts::SpinRow(dlgparts::Field(kInterpolRows, grid, 60), rowSpin), 1, 3);
  gl->addWidget(new QLabel(T("X-Min:"), grid), 2, 0);
  gl->addWidget(dlgparts::Field(kInterpolXMin, grid, 120), 2, 1);
  gl->addWidget(new QLabel(T("X-Max:"), grid), 2, 2);
  gl->addWidget(dlgparts::Field(kInterpolXMax, grid, 120), 2, 3);
  gl->addWidget(new QLabel(T("Y-Min:"), grid), 3, 0);
  gl->addWidget(dlgparts::Field(kInterpolYMin, grid, 120), 3, 1);
  gl->addWidget(new QLabel(T("Y-Max:"), grid), 3, 2);
  gl->addWidget(dlgparts::Field(kInterpolYMax, grid, 120), 3, 3);
  layout->addWidget(grid);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->button(QDialogButtonBox::Ok)->setText(T("OK"));
  box->button(QDialogButtonBox::Cancel)->setText(T("Cancel"));
  QPushButton* help = box->addButton(T("&Help"), QDialogButtonBox::HelpRole);
  help->setObjectName(QString::number(kInterpolHelp));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(box, &QDialogButtonBox::helpRequested, this, [] { ShowHelpKeyword("Data=>Interpolation"); });
  layout->addWidget(box);
  for (int id :
       {kInterpolFactor, kInterpolColumns, kInterpolRows, kInterpolXMin, kInterpolXMax, kInterpolYMin, kInterpolYMax})
    DialogField(this, id)->setMaxLength(30);

  // Opening.
  m_smoothing->setChecked(m_copy.smoothing == 1);
  ::SetDlgItemInteger(this, kInterpolFactor, m_copy.smoothFactor);
  // setChecked does not emit clicked, so the handlers connected below do not run for the opening
  // state and the enabling is done here by hand.
  DialogField(this, kInterpolFactor)->setEnabled(m_smoothing->isChecked());
  factorSpin->setEnabled(m_smoothing->isChecked());
  m_gridLines->setChecked(m_copy.gridSelector != 0);
  ShowGrid(m_gridLines->isChecked());
  // Any type other than 1 and 2 shows as thin plate; m_copy.type itself changes only on a click.
  const int checked = m_copy.type == 1 ? kInterpolLinear : m_copy.type == 2 ? kInterpolNonLinear : kInterpolThinPlate;
  findChild<QRadioButton*>(QString::number(checked))->setChecked(true);

  connect(m_smoothing, &QCheckBox::clicked, this, [this, factorSpin](bool on) {
    m_copy.smoothing = on ? 1 : 0;
    DialogField(this, kInterpolFactor)->setEnabled(on);
    factorSpin->setEnabled(on);
  });
  connect(m_gridLines, &QCheckBox::clicked, this, [this](bool on) { ShowGrid(on); });
  // The inner lambda captures by value, so it can outlive this local one; its pointer leads into
  // m_copy, which lives as long as the dialog. The step works on an int32_t and the result is
  // stored back, so ShowGrid later shows the stepped count.
  auto stepper = [this](int16_t* value, int id, int lower, int upper) {
    return [this, value, id, lower, upper](int code) {
      int32_t v = *value;
      StepDlgItemInteger(&v, code, this, id, lower, upper);
      *value = int16_t(v);
    };
  };
  factorSpin->SetStep(stepper(&m_copy.smoothFactor, kInterpolFactor, 1, 5));
  columnSpin->SetStep(stepper(&m_copy.columns, kInterpolColumns, 5, 100));
  rowSpin->SetStep(stepper(&m_copy.rows, kInterpolRows, 5, 100));
}

// Both states are filled from m_copy, so unticking the box brings back the user's own columns,
// rows and range as last stored there. Axis values are for viewing: the fields and arrows are
// disabled with them.
void CInterpolationDlg::ShowGrid(bool gridLines) {
  const INTERPOLCONFIG& c = m_copy;
  ::SetDlgItemInteger(this, kInterpolColumns, gridLines ? c.axisColumns : c.columns);
  ::SetDlgItemInteger(this, kInterpolRows, gridLines ? c.axisRows : c.rows);
  ::SetDlgItemDouble(this, kInterpolXMin, gridLines ? c.axisXmin : c.xmin);
  ::SetDlgItemDouble(this, kInterpolXMax, gridLines ? c.axisXmax : c.xmax);
  ::SetDlgItemDouble(this, kInterpolYMin, gridLines ? c.axisYmin : c.ymin);
  ::SetDlgItemDouble(this, kInterpolYMax, gridLines ? c.axisYmax : c.ymax);
  for (int id : {kInterpolColumns, kInterpolColumnSpin, kInterpolRows, kInterpolRowSpin, kInterpolXMin, kInterpolXMax,
                 kInterpolYMin, kInterpolYMax})
    if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setEnabled(!gridLines);
}

void CInterpolationDlg::Refuse(const std::string& text, int id) {
  AppMessageBox(this, text, MB_OK | MB_ICONWARNING);
  if (QLineEdit* f = DialogField(this, id)) {
    f->setFocus();
    f->selectAll();
  }
}

void CInterpolationDlg::accept() {
  // The factor is checked first, whether or not smoothing is ticked, so both successful ways out
  // of this method store one from 1 to 5.
  const int32_t factor = ::GetDlgItemLong(this, kInterpolFactor);
  if (factor < 1 || factor > 5) {
    Refuse(Message(IDS_INTERPOL_FACTOR), kInterpolFactor);
    return;
  }
  m_copy.smoothFactor = int16_t(factor);
  m_copy.smoothing = m_smoothing->isChecked() ? 1 : 0;
  // With gridlines the fields show axis values, so nothing is read from them and the user's own
  // grid stays in m_copy.
  if (m_gridLines->isChecked()) {
    m_copy.gridSelector = 1;
    QDialog::accept();
    return;
  }
  m_copy.gridSelector = 0;
  const int32_t columns = ::GetDlgItemLong(this, kInterpolColumns);
  const int32_t rows = ::GetDlgItemLong(this, kInterpolRows);
  double range[4];
  const int ids[4] = {kInterpolXMin, kInterpolXMax, kInterpolYMin, kInterpolYMax};
  for (int k = 0; k < 4; ++k) {
    // The flag is global, so it is cleared before each read; otherwise an error left by an earlier
    // field would be charged to this one.
    g_fieldErrorFlag = 0;
    range[k] = ::GetDlgItemDouble(this, ids[k]);
    if (g_fieldErrorFlag) {
      ShowFieldError(IDS_NUMBER_FORMAT, ids[k]);
      return;
    }
  }
  if (columns < 5 || columns > 100) {
    Refuse(Message(IDS_INTERPOL_COLUMNS), kInterpolColumns);
    return;
  }
  // The range check comes before the cast to 16 bits, which would otherwise turn 65546 into 10.
  m_copy.columns = int16_t(columns);
  if (rows < 5 || rows > 100) {
    Refuse(Message(IDS_INTERPOL_ROWS), kInterpolRows);
    return;
  }
  m_copy.rows = int16_t(rows);
  const double xMin = range[0], xMax = range[1], yMin = range[2], yMax = range[3];
  // Each value is stored once it passes, so a refused OK can leave earlier ones in m_copy; the
  // caller's record is not touched by that.
  if (xMin < m_xLower) return Refuse(WithLimit(IDS_INTERPOL_XMIN, m_xLower), kInterpolXMin);
  m_copy.xmin = xMin;
  if (xMax > m_xUpper) return Refuse(WithLimit(IDS_INTERPOL_XMAX, m_xUpper), kInterpolXMax);
  m_copy.xmax = xMax;
  if (yMin < m_yLower) return Refuse(WithLimit(IDS_INTERPOL_YMIN, m_yLower), kInterpolYMin);
  m_copy.ymin = yMin;
  if (yMax > m_yUpper) return Refuse(WithLimit(IDS_INTERPOL_YMAX, m_yUpper), kInterpolYMax);
  m_copy.ymax = yMax;
  // The limits alone do not order the ends: within -5 to 15, X-Min 12 and X-Max 3 both pass above
  // and are refused here.
  if (xMin > xMax) return Refuse(Message(IDS_INTERPOL_ORDER), kInterpolXMin);
  if (yMin > yMax) return Refuse(Message(IDS_INTERPOL_ORDER), kInterpolYMin);
  QDialog::accept();
}

// Gives 1 after OK; 0 for Cancel, a null record or a program without widgets, each leaving the
// record as it was.
int DoInterpolationDialog(QWidget* parent, INTERPOLCONFIG* record, double xMin, double yMin, double xMax,
                          double yMax) {
  if (!record || !dlgparts::HaveWidgets()) return 0;
  CInterpolationDlg dlg(*record, xMin, yMin, xMax, yMax, parent);
  // The help context is shared, so it is saved here and put back before the result is looked at,
  // which restores it after Cancel too.
  const unsigned long context = g_plainDialogHelpContext;
  g_plainDialogHelpContext = 126;
  const bool ok = dlg.exec() == QDialog::Accepted;
  g_plainDialogHelpContext = context;
  if (!ok) return 0;
  *record = dlg.Record();
  return 1;
}
