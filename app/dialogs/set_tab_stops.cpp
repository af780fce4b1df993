// The tab-stop dialog of the rich-text editor.
#include "set_tab_stops.h"

#include "script_dialogs.h"
#include "shell_base.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSetTabStops::CSetTabStops(QWidget* parent) : QDialog(parent) {
  setObjectName("1010");
  setWindowTitle("Set Tab Stops");
  auto* label = new QLabel("&Tab Stops:", this);
  m_edit = new QLineEdit(this);
  m_edit->setObjectName(QString::number(kTabStopsField));
  label->setBuddy(m_edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSetTabStops::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSetTabStops::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(m_edit);
  auto* all = new QVBoxLayout(this);
  all->addLayout(row);
  all->addWidget(buttons);
}

bool CSetTabStops::Run(int* tabs) {
  m_tabs = *tabs;
  m_edit->setText(QString::number(m_tabs));
  m_edit->selectAll();
  if (exec() != QDialog::Accepted) return false;
  *tabs = m_tabs;
  return true;
}

void CSetTabStops::accept() {
  // The exchange of a whole number: anything else, or a number outside
  // 1 ... 16, keeps the dialog open on the control with the framework's
  // message in the interface language.
  int v = 0;
  if (const int message = CheckIntegerField(m_edit->text().toStdString(), 1, 16, &v)) {
    AppMessageBox(this, RangeMessage(message, "1", "16"), MB_OK | MB_ICONWARNING);
    m_edit->setFocus();
    m_edit->selectAll();
    return;
  }
  m_tabs = v;
  QDialog::accept();
}
