// The naming and cycle-length dialogs.
#include "name_dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

#include "diagram/dataset_common.h"
#include "diagram/layer_list.h"
#include "diagram/layer_tools.h"
#include "dialog_parts.h"
#include "dialog_owner.h"
#include "shell_base.h"

using dlgparts::Q;
using dlgparts::T;

namespace {

// Falls back to the English text when ResString answers an empty string, so a message or a
// proposed name does not come up blank.
std::string Text(int id, const char* fallback) {
  std::string s = ResString(unsigned(id));
  return s.empty() ? fallback : s;
}

// Turns OK down: the callers return through here instead of reaching QDialog::accept, so the
// dialog stays open. Once the message is closed the field has the focus with its text selected,
// and the next key typed replaces the bad name.
void Refuse(QWidget* dialog, QLineEdit* field, int id, const char* fallback) {
  AppMessageBox(dialog, Text(id, fallback), MB_OK | MB_ICONWARNING);
  field->setFocus();
  field->selectAll();
}

// The limit is set before the text, and QLineEdit cuts what is put in to that many characters, so
// the accept methods have no upper length to test.
QLineEdit* NameField(int id, int limit, const std::string& text, QWidget* parent) {
  QLineEdit* e = dlgparts::Field(id, parent, QWIDGETSIZE_MAX);
  e->setMaxLength(limit);
  e->setText(dlgparts::FromModel(text));
  e->setMinimumWidth(260);
  return e;
}

}  // namespace

// ---- dataset name ---------------------------------------------------------------------

CRenameDlg::CRenameDlg(const std::string& name, diagram::CDataSet* dataSet, CLayerList* layers, QWidget* parent)
    : CModalDialog1(144, parent), m_name(name), m_dataSet(dataSet), m_layers(layers) {
  setWindowTitle(T("Rename Dataset"));
  m_helpKey = Tr("Dialog Box=>Dataset Name");
  auto* layout = new QVBoxLayout(this);
  m_edit = NameField(kRenameDatasetName, 99, name, this);
  auto* label = new QLabel(T("&Name:"), this);
  label->setBuddy(m_edit);
  auto* note = new QLabel(
      T("Korvane uses the names to link objects. By renaming the dataset links may become invalid."), this);
  note->setWordWrap(true);
  layout->addWidget(label);
  layout->addWidget(m_edit);
  layout->addWidget(note);
  layout->addWidget(dlgparts::Buttons(this));
  m_edit->setFocus();
  m_edit->selectAll();
}

// Both tests run on the converted text, the form that is kept. m_name takes the new name only
// after they pass; until then it holds the name the dialog was opened with.
void CRenameDlg::accept() {
  const std::string name = dlgparts::ToModel(m_edit->text());
  if (name.empty() || !IsStorableDataSetText(name))
    return Refuse(this, m_edit, IDS_NOT_A_VALID_NAME, "Not a valid Name.");
  // A false answer is the one that refuses the name. m_dataSet goes along so that confirming the
  // present name is no clash; with no layer list the test is left out.
  if (m_layers && !m_layers->FindDataSetName(name, m_dataSet))
    return Refuse(this, m_edit, IDS_DATASET_NAME_EXISTS, "A dataset with an identical name already exists.");
  m_name = name;
  QDialog::accept();
}

// ---- diagram name ---------------------------------------------------------------------

CLayerNameDlg::CLayerNameDlg(CLayerList* layers, const std::string& name, QWidget* parent)
    : CModalDialog1(135, parent), m_name(name), m_layers(layers) {
  setWindowTitle(T("Rename Diagram"));
  m_helpKey = Tr("Dialog Box=>Diagram Name");
  // Done before the field is built, which shows m_name. The proposal stays in m_name even after
  // Cancel, so a caller has to go by the result of exec().
  if (m_name.empty() && layers) m_name = layers->MakeUniqueName(Text(11098, "Diagram1").c_str(), nullptr);
  auto* layout = new QVBoxLayout(this);
  m_edit = NameField(kRenameDiagramName, 99, m_name, this);
  auto* label = new QLabel(T("Name:"), this);
  label->setBuddy(m_edit);
  layout->addWidget(label);
  layout->addWidget(m_edit);
  layout->addWidget(dlgparts::Buttons(this));
  m_edit->setFocus();
  m_edit->selectAll();
}

void CLayerNameDlg::accept() {
  const std::string name = dlgparts::ToModel(m_edit->text());
  if (name.empty() || name.find("::") != std::string::npos)
    return Refuse(this, m_edit, IDS_NOT_A_VALID_NAME, "Not a valid Name.");
  if (m_layers && !m_layers->IsLayerNameUsed(name, nullptr)) {
    // IsLayerNameUsed answers 1 for a free name.
    // A field error: "Error" over the box, the focus back on the name.
    ShowFieldError(IDS_NAME_EXISTS, kRenameDiagramName);
    m_edit->selectAll();
    return;
  }
  m_name = name;
  QDialog::accept();
}

// ---- cycle length ---------------------------------------------------------------------

CPeriodDialog::CPeriodDialog(int mode, double length, QWidget* parent)
    : CModalDialog1(231, parent), m_mode(mode ? 1 : 0), m_length(length) {
  setWindowTitle(T("Cycle Length"));
  m_helpKey = Tr("Dialog Box=>Cycle Length");
  auto* layout = new QVBoxLayout(this);
  m_range = new QRadioButton(T("Cycle Length is equal to the x-axis Range"), this);
  m_range->setObjectName(QString::number(kCycleFollowsRange));
  m_own = new QRadioButton(T("Cycle Length: "), this);
  m_own->setObjectName(QString::number(kCycleOwnLength));
  m_edit = dlgparts::Field(kCycleLength, this, 140);
  auto* row = new QHBoxLayout;
  row->addWidget(m_own);
  row->addWidget(m_edit);
  row->addStretch();
  layout->addWidget(m_range);
  layout->addLayout(row);
  layout->addWidget(dlgparts::Buttons(this));
  m_loading = true;
  (m_mode ? m_own : m_range)->setChecked(true);
  SetDlgItemDouble(kCycleLength, length);
  m_loading = false;
  // textEdited comes from typing alone, not from a text set by the program, so filling in the
  // length does not switch the mode.
  connect(m_edit, &QLineEdit::textEdited, this, [this] {
    if (!m_loading) m_own->setChecked(true);
  });
}

// In mode 0 the field is not read: opened with length 5 and closed with the first button chosen
// and "abc" in the field, the dialog gives mode 0 and length 5. Both members change together,
// after the last test.
void CPeriodDialog::accept() {
  const int mode = m_own->isChecked() ? 1 : 0;
  double length = m_length;
  if (mode == 1) {
    length = GetDlgItemDouble(kCycleLength);
    if (m_errorFlag) return;  // the number rule's message was shown
    // A cycle must scroll: zero, negative or endless lengths are refused.
    if (!(std::isfinite(length) && length > 0)) {
      ShowFieldError(11148, kCycleLength);
      return;
    }
  }
  m_mode = mode;
  m_length = length;
  QDialog::accept();
}

// The editor answers 1 after writing both fields back, and 2 with the record untouched, which
// covers Cancel and the case without widgets.
void InstallNameDialogs() {
  CPeriodDlg::SetEditor([](CPeriodDlg& d) {
    if (!dlgparts::HaveWidgets()) return 2;
    CPeriodDialog dlg(d.option, d.length, GetDialogOwner());
    if (dlg.exec() != QDialog::Accepted) return 2;
    d.option = dlg.m_mode;
    d.length = dlg.m_length;
    return 1;
  });
}
