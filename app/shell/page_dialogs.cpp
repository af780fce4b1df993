// The page commands' dialogs and their desktop answers.
#include "page_dialogs.h"

#include "printers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "fc/fc_codepage.h"
#include "main_frame.h"
#include "page_frame.h"
#include "page_print.h"
#include "page_window.h"
#include "model/shell_services.h"
#include "dialogs/print_guard.h"
#include "dialogs/shell_base.h"
#include "zd_doc/zd_doc.h"

namespace {

// The bytes are read as UTF-8, so text in the document's code page has to go through
// fc::Cp1252ToUtf8 first, as the page name does in CRenamePageDlg.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// OK and Cancel under the dialog's content.
QDialogButtonBox* AddButtons(QDialog* dlg, QLayout* layout) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
  // accept is virtual, so although the connection names QDialog::accept, OK runs the override of
  // the dialog. The checks in CRenamePageDlg and CPageDlg depend on that.
  QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
  layout->addWidget(box);
  return box;
}

// The control id, written in decimal, becomes the object name. CDocPropertiesDlg::Field finds its
// edits again by that name, so an id must be used once per dialog.
QLineEdit* NewField(QWidget* parent, int id) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::number(id));
  return e;
}

// The cast gives null with no application object and also with one that is not a QApplication.
// Creating a widget in either state would abort the program, so the dialog answers below ask here
// first and report Cancel.
bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The frame that shows the document (through its active view).
CZdFrame* FrameOfDocument(CZdxDoc* doc) {
  // Only the active view is considered: a document that is open but not active gets null. The
  // document pointer is compared and not dereferenced, which RunPageCommand relies on after a
  // command that may have closed it.
  CZdxViewWnd* view = GetActivePageView();
  if (!view || view->GetDocument() != doc) return nullptr;
  // The frame need not be the direct parent, so the search climbs until a CZdFrame turns up or the
  // parents run out.
  for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<CZdFrame*>(w)) return f;
  return nullptr;
}


}  // namespace

// ---- rename page ------------------------------------------------------------------

CRenamePageDlg::CRenamePageDlg(CZdxDoc* doc, const std::string& name, QWidget* parent)
    : CModalDialog1(1020, parent), m_name(name), m_doc(doc) {
  setWindowTitle(Q(Tr("Rename Page")));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(Q(Tr("&New Name:")), this);
  m_edit = NewField(this, kRenamePageName);
  // The limit is set before the text, so a longer existing name is already cut to 128 characters
  // when the dialog opens.
  m_edit->setMaxLength(128);
  m_edit->setText(QString::fromStdString(fc::Cp1252ToUtf8(name)));  // page names are document texts
  label->setBuddy(m_edit);
  layout->addWidget(label);
  layout->addWidget(m_edit);
  AddButtons(this, layout);
  m_edit->setFocus();
}

// Replaces the plain closing of the dialog with a check. Returning without QDialog::accept leaves
// exec() running, so a refused name can be corrected in place, and m_name still holds the old
// name.
void CRenamePageDlg::accept() {
  const std::string name = fc::Utf8ToCp1252(m_edit->text().toStdString());
  // Validity is judged on the code page form, the same form that is stored and handed back.
  // Without a document no name is accepted.
  if (!m_doc || !m_doc->IsValidPageName(name)) {
    AppMessageBox(this, LoadResString(IDS_INVALID_PAGE_NAME), MB_OK | MB_ICONWARNING);
    m_edit->setFocus();
    return;
  }
  m_name = name;
  QDialog::accept();
}

// ---- move page --------------------------------------------------------------------

CMovePageDlg::CMovePageDlg(const std::vector<std::string>& entries, QWidget* parent) : CModalDialog1(225, parent) {
  setWindowTitle(Q(Tr("Move Page")));
  m_helpKey = "Edit=>Page=>Move";
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(Q(Tr("&Insert before:")), this);
  m_list = new QListWidget(this);
  m_list->setObjectName(QString::number(kMovePageList));
  for (const std::string& e : entries) m_list->addItem(Q(e));
  // With the first row preselected, OK pressed at once means "before the first page".
  if (m_list->count()) m_list->setCurrentRow(0);
  label->setBuddy(m_list);
  layout->addWidget(label);
  layout->addWidget(m_list);
  AddButtons(this, layout);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void CMovePageDlg::accept() {
  // The row number is the answer OnMove expects. With three pages, rows 0 to 2 are the pages and
  // row 3 is the end entry added by OnMove. An empty list gives -1, which OnMove takes as no move.
  m_index = m_list->currentItem() ? m_list->currentRow() : -1;
  QDialog::accept();
}

// ---- margin setup -----------------------------------------------------------------

CPageDlg::CPageDlg(const PAGESETUP& setup, bool printerInstalled, QWidget* parent)
    : CModalDialog1(127, parent), m_setup(setup), m_printer(printerInstalled) {
  setWindowTitle(Q(Tr("Margin Setup")));
  m_helpKey = "File=>Page Margin";
  auto* layout = new QVBoxLayout(this);
  auto* paper = new QGroupBox(Q(Tr("Paper")), this);
  auto* pg = new QGridLayout(paper);
  m_usePrinter = new QCheckBox(Q(Tr("Use Printer Setup")), paper);
  m_usePrinter->setObjectName(QString::number(kPageUsePrinter));
  m_format = new QComboBox(paper);
  m_format->setObjectName(QString::number(kPageFormat));
  const QStringList formats = Q(LoadResString(IDS_PAPER_FORMATS)).split(QLatin1Char('|'));
  // Exactly six rows are added whatever the resource string holds, because the row number is the
  // format number: 0 user defined, 1 to 5 the rows of kPaperFormats. A missing text is replaced by
  // its number, so the rows after it do not shift.
  for (int i = 0; i < 6; ++i) m_format->addItem(i < formats.size() ? formats[i] : QString::number(i));
  m_height = NewField(paper, kPageHeight);
  m_width = NewField(paper, kPageWidth);
  m_portrait = new QRadioButton(Q(Tr("Po&rtrait")), paper);
  m_portrait->setObjectName(QString::number(kPagePortrait));
  m_landscape = new QRadioButton(Q(Tr("&Landscape")), paper);
  m_landscape->setObjectName(QString::number(kPageLandscape));
  pg->addWidget(m_usePrinter, 0, 0, 1, 3);
  pg->addWidget(new QLabel(Q(Tr("Format:")), paper), 1, 0);
  pg->addWidget(m_format, 1, 1, 1, 2);
  pg->addWidget(new QLabel(Q(Tr("Width:")), paper), 2, 0);
  pg->addWidget(m_width, 2, 1);
  pg->addWidget(new QLabel(QStringLiteral("cm"), paper), 2, 2);
  pg->addWidget(new QLabel(Q(Tr("Height:")), paper), 3, 0);
  pg->addWidget(m_height, 3, 1);
  pg->addWidget(new QLabel(QStringLiteral("cm"), paper), 3, 2);
  pg->addWidget(m_portrait, 4, 0);
  pg->addWidget(m_landscape, 4, 1);
  layout->addWidget(paper);
  auto* margins = new QGroupBox(Q(Tr("Margins")), this);
  auto* mg = new QGridLayout(margins);
  m_left = NewField(margins, kPageLeft);
  m_right = NewField(margins, kPageRight);
  m_top = NewField(margins, kPageTop);
  m_bottom = NewField(margins, kPageBottom);
  const std::pair<const char*, QLineEdit*> rows[] = {
      {"Left:", m_left}, {"Right:", m_right}, {"Top:", m_top}, {"Bottom:", m_bottom}};
  int r = 0;
  for (const auto& [text, field] : rows) {
    mg->addWidget(new QLabel(Q(Tr(text)), margins), r, 0);
    mg->addWidget(field, r, 1);
    // The row counter advances only with the last of the three widgets, which keeps label, field
    // and unit on one line.
    mg->addWidget(new QLabel(QStringLiteral("cm"), margins), r++, 2);
  }
  m_showMargin = new QCheckBox(Q(Tr("Show Page Margin")), this);
  m_showMargin->setObjectName(QString::number(kPageShowMargin));
  layout->addWidget(margins);
  layout->addWidget(m_showMargin);
  AddButtons(this, layout);

  // PageDlgLoad turns the stored 0.1 mm values into centimetre texts and gives the portrait
  // sheet's sides, so a landscape page of 2970 by 2100 shows width 21.00 and height 29.70.
  const PageDlgFields f = PageDlgLoad(setup);
  m_writing = true;
  m_usePrinter->setChecked(f.usePrinter);
  m_format->setCurrentIndex(f.format);
  m_width->setText(Q(f.width));
  m_height->setText(Q(f.height));
  (f.orientation == 2 ? m_landscape : m_portrait)->setChecked(true);
  m_left->setText(Q(f.left));
  m_right->setText(Q(f.right));
  m_top->setText(Q(f.top));
  m_bottom->setText(Q(f.bottom));
  m_showMargin->setChecked(f.showMargin);
  m_writing = false;
  // Called by hand because the check box's signal is not connected yet.
  UpdateEnabling();

  // The connections come after the fields are filled. Otherwise writing the stored width would
  // count as typing and reset the format to user defined.
  connect(m_format, &QComboBox::currentIndexChanged, this, [this](int i) { OnFormatChanged(i); });
  connect(m_usePrinter, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  // Typing a size makes the paper user defined.
  for (QLineEdit* e : {m_width, m_height})
    connect(e, &QLineEdit::textChanged, this, [this] {
      // Tells typing from the dialog's own writing. Choosing format 2 makes OnFormatChanged write
      // 21.00 and 29.70 with m_writing set, so the format stays 2; a width typed afterwards
      // arrives with the flag clear and sets the format to 0.
      if (m_writing) return;
      m_writing = true;
      m_format->setCurrentIndex(0);
      m_writing = false;
    });
}

void CPageDlg::UpdateEnabling() {
  m_usePrinter->setEnabled(m_printer);
  // The same condition as in PageDlgStore, which reads the size fields unless the printer's setup
  // is both chosen and available. Change the two together, or the user could edit fields that are
  // then ignored. With no printer the fields stay open even if the box is checked.
  const bool own = !(m_printer && m_usePrinter->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{m_format, m_width, m_height, m_portrait, m_landscape})
    w->setEnabled(own);
}

void CPageDlg::OnFormatChanged(int index) {
  if (m_writing) return;
  std::string w, h;
  // Format 0 has no size of its own, so the fields keep their numbers as a starting point for the
  // user.
  if (index < 1 || index > 5) return;
  PageDlgFormatSize(index, &w, &h);
  m_writing = true;
  m_width->setText(Q(w));
  m_height->setText(Q(h));
  m_writing = false;
}

// Collects the raw texts without checking them, disabled fields included; PageDlgStore decides
// which ones count and whether they are valid.
PageDlgFields CPageDlg::Fields() const {
  PageDlgFields f;
  f.usePrinter = m_usePrinter->isChecked();
  f.format = m_format->currentIndex();
  f.width = m_width->text().toStdString();
  f.height = m_height->text().toStdString();
  f.orientation = m_landscape->isChecked() ? 2 : 1;
  f.left = m_left->text().toStdString();
  f.right = m_right->text().toStdString();
  f.top = m_top->text().toStdString();
  f.bottom = m_bottom->text().toStdString();
  f.showMargin = m_showMargin->isChecked();
  return f;
}

void CPageDlg::accept() {
  PAGESETUP s = m_setup;
  // The result is 0 or the id of the refused field, and a refusal leaves m_setup alone and the
  // dialog open. With 12 cm left and 10 cm right on paper 21 cm wide, 1200 + 1000 exceeds 2100,
  // and the larger margin, left (8507), is reported.
  if (const int bad = PageDlgStore(Fields(), m_printer, &s)) {
    ShowFieldError(IDS_NOT_A_VALID_VALUE, bad);
    return;
  }
  m_setup = s;
  QDialog::accept();
}

// ---- document properties ----------------------------------------------------------

namespace {
struct SummaryField {
  int id;
  uint32_t pid;
  const char* label;
};
// This one table drives both the filling of the edits and their reading in accept. A property
// added here must also join kEdited in OnProperties, which copies only the listed ones back to the
// document.
constexpr SummaryField kSummaryFields[] = {
    {kDocTitle, PID_TITLE, "&Title:"},          {kDocSubject, PID_SUBJECT, "&Subject:"},
    {kDocAuthor, PID_AUTHOR, "&Author:"},       {kDocKeywords, PID_KEYWORDS, "&Keywords:"},
    {kDocComments, PID_COMMENTS, "&Comments:"}, {kDocTemplate, PID_TEMPLATE, "Te&mplate:"}};
}  // namespace

CDocPropertiesDlg::CDocPropertiesDlg(const CSummaryInfo& info, QWidget* parent) : QDialog(parent), m_info(info) {
  setWindowTitle(Q(Tr("Document Properties")));
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  auto* summary = new QWidget(tabs);
  auto* sf = new QFormLayout(summary);
  for (const SummaryField& f : kSummaryFields) {
    QLineEdit* e = NewField(summary, f.id);
    e->setText(Q(info.GetString(f.pid)));
    // Given a text label, addRow makes the field its buddy, so the underlined letter moves the
    // focus there.
    sf->addRow(Q(Tr(f.label)), e);
  }
  auto* app = new QLabel(Q(info.GetString(PID_APPNAME)), summary);
  app->setObjectName(QString::number(kDocApplication));
  sf->addRow(Q(Tr("Application:")), app);
  tabs->addTab(summary, Q(Tr("Summary")));
  auto* stats = new QWidget(tabs);
  auto* st = new QFormLayout(stats);
  // These texts are fixed when the dialog opens. The page count is current because OnProperties
  // sets it in the summary before asking.
  const std::pair<int, std::pair<const char*, std::string>> texts[] = {
      {kDocLastSavedBy, {"Last Saved By:", info.GetString(PID_LASTAUTHOR)}},
      {kDocRevision, {"Revision number:", info.GetRevNum()}},
      {kDocEditingTime, {"Total Editing Time:", info.GetEditTimeText()}},
      {kDocLastPrinted, {"Last Printed:", CSummaryInfo::DateText(info.LastPrinted())}},
      {kDocCreated, {"Created:", CSummaryInfo::DateText(info.Created())}},
      {kDocLastSaved, {"Last Saved:", CSummaryInfo::DateText(info.LastSaved())}},
      {kDocPages, {"# Pages:", info.GetNumPagesText()}}};
  for (const auto& [id, row] : texts) {
    auto* l = new QLabel(Q(row.second), stats);
    l->setObjectName(QString::number(id));
    st->addRow(Q(Tr(row.first)), l);
  }
  tabs->addTab(stats, Q(Tr("Statistics")));
  layout->addWidget(tabs);
  AddButtons(this, layout);
}

// The search goes through all descendants, so fields inside the tab pages are found. The type must
// match too: the application name is a label, so Field gives null for its id and Text finds it.
QLineEdit* CDocPropertiesDlg::Field(int id) const { return findChild<QLineEdit*>(QString::number(id)); }
QLabel* CDocPropertiesDlg::Text(int id) const { return findChild<QLabel*>(QString::number(id)); }

void CDocPropertiesDlg::accept() {
  for (const SummaryField& f : kSummaryFields)
    if (QLineEdit* e = Field(f.id)) m_info.SetString(f.pid, e->text().toStdString());
  QDialog::accept();
}

// ---- printer ----------------------------------------------------------------------

void SetPrinterPaper(QPrinter* printer, const PAGESETUP& s) {
  // Setups count in 0.1 mm and the page size is asked for in millimetres: 2100 becomes 210.0.
  printer->setPageSize(PageSizeOfCode(s.paperSize, s.paperWidth / 10.0, s.paperHeight / 10.0));
  printer->setPageOrientation(s.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// Starts from the base setup, so margins, flags and whatever else the printer does not know
// survive; only orientation, paper and printable area are replaced.
PAGESETUP PrinterPaper(QPrinter* printer, const PAGESETUP& base) {
  PAGESETUP s = base;
  const QPageLayout layout = printer->pageLayout();
  s.orientation = layout.orientation() == QPageLayout::Landscape ? 2 : 1;
  // A size of one's own has code 0.
  s.paperSize = layout.pageSize().id() == QPageSize::Custom ? 0 : PaperCodeOf(layout.pageSize());
  // Both rectangles already follow the orientation, so a landscape sheet has the larger width
  // here, as in a PAGESETUP. The paint rectangle is the sheet less the printer's margins.
  const QRectF full = layout.fullRectPoints(), paint = layout.paintRectPoints();
  // Points to 0.1 mm.
  auto tenths = [](double points) { return int32_t(std::lround(points * 254.0 / 72.0)); };
  s.paperWidth = tenths(full.width());
  s.paperHeight = tenths(full.height());
  s.printableWidth = tenths(paint.width());
  s.printableHeight = tenths(paint.height());
  return s;
}

// ---- the desktop's answers ----------------------------------------------------------

bool CPageCommandDialogs::RenamePage(CZdxDoc* doc, std::string* name) {
  // Without widgets the answer is Cancel, and *name keeps its value.
  if (!HaveWidgets()) return false;
  CRenamePageDlg dlg(doc, *name, m_parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  *name = dlg.m_name;
  return true;
}

bool CPageCommandDialogs::MovePage(const std::vector<std::string>& entries, int* index) {
  if (!HaveWidgets()) return false;
  CMovePageDlg dlg(entries, m_parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  *index = dlg.m_index;
  return true;
}

bool CPageCommandDialogs::PageMargin(PAGESETUP* setup, bool printerInstalled) {
  if (!HaveWidgets()) return false;
  CPageDlg dlg(*setup, printerInstalled, m_parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  *setup = dlg.m_setup;
  return true;
}

bool CPageCommandDialogs::DocumentProperties(CSummaryInfo* info) {
  if (!HaveWidgets()) return false;
  CDocPropertiesDlg dlg(*info, m_parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  *info = dlg.m_info;
  return true;
}

bool CPageCommandDialogs::PrintSetup(PAGESETUP* setup) {
  if (!HaveWidgets()) return false;
  QPrinter* printer = AppPrinter();
  // Loads the page's own paper first, so the dialog opens on that and not on what an earlier job
  // left on the printer.
  SetPrinterPaper(printer, *setup);
  QPageSetupDialog dlg(printer, m_parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  *setup = PrinterPaper(printer, *setup);
  return true;
}

bool CPageCommandDialogs::Print(PrintChoice* choice) {
  if (!HaveWidgets()) return false;
  // PrintPages gets its printer from the same call, and reads the output format and file name that
  // were set on it here.
  QPrinter* printer = AppPrinter();
  SetPrinterPaper(printer, choice->paper);
  // The job and a PDF are named by the document's title; print to file
  // proposes the document's own folder (Qt would put the name under the
  // home folder, or a path under it).
  printer->setDocName(QString::fromStdString(PrintJobTitle(choice->title)));
  // A path is proposed only when the printer has no output file yet; a name already set is left
  // standing.
  const bool proposeFile = printer->outputFileName().isEmpty();
  QPrintDialog dlg(printer, m_parent);
  // "filename" is the object name of a line edit inside Qt's own print dialog. Where the platform
  // shows a different dialog the lookup gives null and no path is proposed.
  if (auto* file = dlg.findChild<QLineEdit*>("filename"); file && proposeFile)
    file->setText(QString::fromStdString(ProposedPdfPath(choice->path, PrintJobTitle(choice->title), QDir::homePath().toStdString())));
  RefuseUnwritablePrintFile(
      &dlg, [](QWidget* owner, const std::string& text) { AppMessageBox(owner, text, MB_OK | MB_ICONWARNING); });
  dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
  dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
  // Limits the page fields to the document, and the next call preselects all of it.
  dlg.setMinMax(1, choice->maxPage);
  dlg.setFromTo(1, choice->maxPage);
  if (dlg.exec() != QDialog::Accepted) return false;
  // Current page and selection both become Selection, which ResolvePrintRange turns into the
  // active page alone. The from and to pages are filled only for a page range, the one case in
  // which they are read.
  switch (dlg.printRange()) {
    case QAbstractPrintDialog::CurrentPage:
    case QAbstractPrintDialog::Selection:
      choice->range = PrintChoice::Selection;
      break;
    case QAbstractPrintDialog::PageRange:
      choice->range = PrintChoice::Pages;
      choice->from = dlg.fromPage();
      choice->to = dlg.toPage();
      break;
    default:
      choice->range = PrintChoice::All;
      break;
  }
  return true;
}

int CPageCommandDialogs::PrintPages(CZdxDoc* doc, int first, int last) {
  CZdFrame* frame = FrameOfDocument(doc);
  // Reporting 0 pages makes the callers in page_commands.cpp put the previous print date back.
  if (!frame) return 0;
  QPrinter* printer = AppPrinter();
  // A file name counts only together with PDF output; otherwise an empty name is passed on.
  const bool toFile = printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty();
  return PrintFramePages(frame, printer, first, last, toFile ? printer->outputFileName().toStdString() : std::string(),
                         false);
}

bool CPageCommandDialogs::AskYesNo(const std::string& text) {
  // Any answer other than Yes counts as No, so OnDelete then keeps the page.
  return AppMessageBox(m_parent, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CPageCommandDialogs::Message(const std::string& text) { AppMessageBox(m_parent, text, MB_OK | MB_ICONWARNING); }

bool RunPageCommand(int id) {
  CZdxDoc* doc = GetActivePageDocument();
  if (!doc) return false;
  CPageCommandDialogs ui(g_mainFrame);
  // True means the command was enabled and dispatched, even if the user then cancelled its dialog.
  // After this call doc may point to a closed document, so it must not be dereferenced below.
  const bool ran = OnPageCommand(doc, id, ui, GetActivePageView());
  // The document may have been closed by a script the command ran.
  if (CZdFrame* frame = FrameOfDocument(doc)) frame->SyncWithDocument();
  return ran;
}
