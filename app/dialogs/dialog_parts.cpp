// The pieces the property dialogs share (see the header).
#include "dialog_parts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include "fc/fc_codepage.h"
#include "script_dialogs.h"
#include "dialog_bases.h"
#include "shell_base.h"

namespace dlgparts {

// Converts model texts for the fields and back, builds the shared button row and fields, and
// checks numbers at OK. CheckInteger and CheckNumber hand the field's text to the numeric checks
// and, when those return a message id, end in Refuse, so a dialog's accept can stop on their
// false.
QString FromModel(const std::string& text) { return QString::fromStdString(fc::Cp1252ToUtf8(text)); }
std::string ToModel(const QString& text) { return fc::Utf8ToCp1252(text.toStdString()); }

QString T(const char* english) { return Q(Tr(english)); }

// The cast gives null both when no application object exists and when it is a plain
// QCoreApplication, so either case answers false.
bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QDialogButtonBox* Buttons(CModalDialog1* d, bool help) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  box->button(QDialogButtonBox::Ok)->setText(T("&OK"));
  box->button(QDialogButtonBox::Cancel)->setText(T("Cancel"));
  if (help) {
    box->addButton(QDialogButtonBox::Help)->setText(T("&Help"));
    QObject::connect(box, &QDialogButtonBox::helpRequested, d, [d] { d->OnCommandHelp(); });
  }
  // The call through the member pointer is virtual, so a dialog that overrides accept has its own
  // checks run by OK.
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return box;
}

QLineEdit* Field(int id, QWidget* parent, int width) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(QString::number(id));
  f->setMaximumWidth(width);
  return f;
}

QHBoxLayout* SpinRow(QLineEdit* field, CSpinButton* spin) {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(field);
  row->addWidget(spin);
  row->addStretch();
  return row;
}

// Fifteen significant digits hide binary rounding: 0.1 shows as "0.1", where seventeen would give
// 0.10000000000000001.
std::string Shown(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

namespace {
// The constant false lets both checks return this call directly.
bool Refuse(QWidget* dialog, QLineEdit* field, int message, const std::string& lower, const std::string& upper) {
  AppMessageBox(dialog, RangeMessage(message, lower, upper), MB_OK | MB_ICONWARNING);
  field->setFocus();
  field->selectAll();
  return false;
}
}  // namespace

bool CheckInteger(QWidget* dialog, QLineEdit* field, int lower, int upper, int* out) {
  const int message = CheckIntegerField(field->text().toStdString(), lower, upper, out);
  if (!message) return true;
  return Refuse(dialog, field, message, std::to_string(lower), std::to_string(upper));
}

bool CheckNumber(QWidget* dialog, QLineEdit* field, double lower, double upper, double* out) {
  const int message = CheckNumberField(field->text().toStdString(), lower, upper, out);
  if (!message) return true;
  return Refuse(dialog, field, message, Shown(lower), Shown(upper));
}

}  // namespace dlgparts
