// The header and footer dialog (see the header).
#include "page_setup_dlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "header_footer.h"
#include "dialogs/frame_host.h"
#include "rich_text.h"

// Lets the user edit the header and footer texts and choose file time or system time for each. The
// constructor builds the widgets; Run copies the settings into them, waits for an answer and
// copies them back on acceptance. The answer comes from the modal loop or, when s_answer is set,
// from that function, which can change the public widgets first.
int (*CPageSetupDlg::s_answer)(CPageSetupDlg*) = nullptr;

CPageSetupDlg::CPageSetupDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(RichTr("Page Setup"));
  auto* grid = new QGridLayout(this);
  m_header = new QLineEdit(this);
  m_footer = new QLineEdit(this);
  m_headerFile = new QRadioButton(RichTr("File Time"), this);
  m_headerSystem = new QRadioButton(RichTr("System Time"), this);
  m_footerFile = new QRadioButton(RichTr("File Time"), this);
  m_footerSystem = new QRadioButton(RichTr("System Time"), this);
  // Radio buttons with the same parent exclude one another by default; a group for each pair keeps
  // the header's choice independent of the footer's.
  auto* hg = new QButtonGroup(this);
  hg->addButton(m_headerFile);
  hg->addButton(m_headerSystem);
  auto* fg = new QButtonGroup(this);
  fg->addButton(m_footerFile);
  fg->addButton(m_footerSystem);
  auto* hl = new QLabel(RichTr("&Header:"), this);
  // The buddy gives the label's mnemonic its target: Alt+H moves the focus to the header text.
  hl->setBuddy(m_header);
  auto* fl = new QLabel(RichTr("&Footer:"), this);
  fl->setBuddy(m_footer);
  grid->addWidget(hl, 0, 0);
  grid->addWidget(m_header, 0, 1, 1, 2);
  grid->addWidget(m_headerFile, 1, 1);
  grid->addWidget(m_headerSystem, 1, 2);
  grid->addWidget(fl, 2, 0);
  grid->addWidget(m_footer, 2, 1, 1, 2);
  grid->addWidget(m_footerFile, 3, 1);
  grid->addWidget(m_footerSystem, 3, 2);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this, [] {
    GetFrameHost().ShowKeywordHelp("Page Setup");
  });
  grid->addWidget(buttons, 4, 0, 1, 3);
}

bool CPageSetupDlg::Run(CHeaderFooterSettings* s) {
  m_header->setText(QString::fromStdString(s->m_header));
  m_footer->setText(QString::fromStdString(s->m_footer));
  (s->m_headerTime ? m_headerSystem : m_headerFile)->setChecked(true);
  (s->m_footerTime ? m_footerSystem : m_footerFile)->setChecked(true);
  const int result = s_answer ? s_answer(this) : exec();
  // Any other result leaves the settings untouched. Acceptance changes only the object passed in;
  // writing it to the profile is left to the caller.
  if (result != QDialog::Accepted) return false;
  s->m_header = m_header->text().toStdString();
  s->m_footer = m_footer->text().toStdString();
  s->m_headerTime = m_headerSystem->isChecked() ? 1 : 0;
  s->m_footerTime = m_footerSystem->isChecked() ? 1 : 0;
  return true;
}
