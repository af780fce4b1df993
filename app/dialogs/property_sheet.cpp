// The frame of the property sheets and the exchange of their pages.
#include "property_sheet.h"
#include "document_texts.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "script_dialogs.h"
#include "app_help.h"
#include "shell_base.h"

// Runs a tabbed dialog whose pages take over their control values in SaveData when the user leaves
// a tab or presses OK. m_current names the page whose exchange is still due; during a tab change
// it lags behind the tab widget, so that the page being left can refuse and be shown again. Pages
// check their fields with DdxNumber and DdxInteger, which report a bad value through Refuse.
// AddPage has to come before SetActivePage, which falls back to page 0 for an index it does not
// know.
std::string ShownNumber(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

// ---- pages ------------------------------------------------------------------------------

CSheetPage::CSheetPage(int templateId, const char* caption, const char* helpKey)
    : CPropertyPage1(templateId, 0), m_helpKey(Tr(helpKey)) {
  setWindowTitle(QString::fromStdString(Tr(caption)));
}

// Finds the control by its object name, the decimal form of the id; null when the page has no such
// child.
CSpinButton* CSheetPage::Spin(int id) const { return findChild<CSpinButton*>(QString::number(id)); }

QLineEdit* CSheetPage::NewField(int id, int width) {
  auto* f = new QLineEdit(this);
  f->setObjectName(QString::number(id));
  if (width > 0) f->setMaximumWidth(width);
  return f;
}

CSpinButton* CSheetPage::NewSpin(int id, std::function<void(int)> step) {
  auto* s = new CSpinButton(id, this);
  s->SetStep(std::move(step));
  return s;
}

namespace {
// The message comes first; then the field gets the focus with its text selected, so that typing
// replaces it.
void Refuse(CSheetPage* page, int id, const std::string& text) {
  AppMessageBox(page->window(), text, MB_OK | MB_ICONWARNING);
  if (QLineEdit* f = page->Field(id)) {
    f->setFocus();
    f->selectAll();
  }
}
}  // namespace

// A missing field is checked as an empty text. *out is written only when the check passes, so a
// refused value leaves the page's old one.
bool CSheetPage::DdxNumber(int id, double lower, double upper, double* out) {
  QLineEdit* f = Field(id);
  double v = 0;
  const int message = CheckNumberField(f ? f->text().toStdString() : std::string(), lower, upper, &v);
  if (!message) {
    *out = v;
    return true;
  }
  Refuse(this, id, RangeMessage(message, ShownNumber(lower), ShownNumber(upper)));
  return false;
}

bool CSheetPage::DdxInteger(int id, int lower, int upper, int* out) {
  QLineEdit* f = Field(id);
  int v = 0;
  const int message = CheckIntegerField(f ? f->text().toStdString() : std::string(), lower, upper, &v);
  if (!message) {
    *out = v;
    return true;
  }
  Refuse(this, id, RangeMessage(message, std::to_string(lower), std::to_string(upper)));
  return false;
}

// ---- the sheet ----------------------------------------------------------------------------

CPropertySheetDlg::CPropertySheetDlg(const std::string& caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(caption));
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  layout->addWidget(m_tabs);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  box->button(QDialogButtonBox::Ok)->setText(QString::fromStdString(Tr("OK")));
  box->button(QDialogButtonBox::Cancel)->setText(QString::fromStdString(Tr("Cancel")));
  box->button(QDialogButtonBox::Help)->setText(QString::fromStdString(Tr("Help")));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(box, &QDialogButtonBox::helpRequested, this, [this] { OnHelp(); });
  layout->addWidget(box);
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) { OnTabChanged(i); });
}

void CPropertySheetDlg::AddPage(CSheetPage* page) {
  m_pages.push_back(page);
  // The first tab added becomes current and would emit currentChanged; with the signal blocked,
  // m_current is read back by hand.
  QSignalBlocker block(m_tabs);
  m_tabs->addTab(page, page->windowTitle());
  m_current = m_tabs->currentIndex();
}

void CPropertySheetDlg::SetActivePage(int index) {
  if (index < 0 || index >= PageCount()) index = 0;
  // A change made by the program must not run the exchange of the page being left, so the signal
  // is blocked here too.
  QSignalBlocker block(m_tabs);
  m_tabs->setCurrentIndex(index);
  m_current = index;
}

int CPropertySheetDlg::ActiveIndex() const { return m_current; }

// The page that shows takes the keyboard where it says: a page filled
// before it joined the sheet could not take the focus then.
void CPropertySheetDlg::FocusPage(int index) {
  if (index < 0 || index >= PageCount()) return;
  if (QWidget* w = Page(index)->InitialFocus(); w && w->isEnabled()) w->setFocus(Qt::TabFocusReason);
}

void CPropertySheetDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FocusPage(m_current);
}

void CPropertySheetDlg::OnTabChanged(int index) {
  // Setting the refused tab back emits currentChanged again; the flag makes that nested call
  // return at once.
  if (m_switching) return;
  if (m_current >= 0 && m_current < PageCount() && m_current != index && !Page(m_current)->SaveData()) {
    // The refused page stays.
    m_switching = true;
    m_tabs->setCurrentIndex(m_current);
    m_switching = false;
    return;
  }
  m_current = index;
}

void CPropertySheetDlg::accept() {
  // A text the document cannot keep is said on whichever page holds it.
  for (int i = 0; i < PageCount(); ++i)
    if (!DocumentTextsHeld(Page(i), Page(i)->TemplateId(), false)) {
      if (i != m_current) {
        // Leaving the shown page keeps what was typed there, as a tab change does.
        if (m_current >= 0 && m_current < PageCount() && !Page(m_current)->SaveData()) return;
        // SetActivePage blocks the tab signal, so the exchange just made is not run a second time.
        SetActivePage(i);
      }
      DocumentTextsHeld(Page(i), Page(i)->TemplateId());
      return;
    }
  // Pages other than the active one had their exchange when their tab was left, so one call
  // completes the sheet.
  if (m_current >= 0 && m_current < PageCount() && !Page(m_current)->SaveData()) return;
  QDialog::accept();
}

void CPropertySheetDlg::OnHelp() {
  if (m_current >= 0 && m_current < PageCount()) ShowHelpKeyword(Page(m_current)->HelpKey().c_str());
}

int CPropertySheetDlg::DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }

void CPropertySheetDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    OnHelp();
    return;
  }
  QDialog::keyPressEvent(e);
}
