// Page printing through QPrinter and the device layer.
#include "page_print.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>

#include <cfenv>
#include <clocale>
#include <cstdio>
#include <unistd.h>

#include "dialogs/dialog_template.h"
#include "main_frame.h"
#include "model/doc_page.h"
#include "page_frame.h"
#include "page_window.h"
#include "printers.h"
#include "dialogs/shell_base.h"
#include "xlib/x_atomic.h"
#include "xlib/x_text.h"
#include "zd_doc/zd_doc.h"

namespace {

bool g_userAbort = false;
CPrintingDialog* g_progress = nullptr;

std::string Fill1(std::string pattern, const std::string& value) {
  const size_t at = pattern.find("%1");
  if (at != std::string::npos) pattern.replace(at, 2, value);
  return pattern;
}

std::string Text(unsigned id, const char* fallback) {
  std::string s = ResString(id);
  return s.empty() ? fallback : s;
}

// The paper code of the page record as a Qt page size.
QPageSize PageSizeOf(const PAGESETUP& s) { return PageSizeOfCode(s.paperSize, s.paperWidth / 10.0, s.paperHeight / 10.0); }

void MainWindowEnabled(bool on) {
  if (g_mainFrame) g_mainFrame->setEnabled(on);
}

void ResetFloatingPoint() { std::feclearexcept(FE_ALL_EXCEPT); }

// After a page went to the printer its window shows it again as the user
// left it: printing draws through its own device and mapping, so the zoom
// and the scroll position stay; only the picture is drawn anew, since the
// diagrams let go of the printer's contexts.
void BackToScreen(CZdxViewWnd* view) {
  view->SetRedrawBuffer(1);
  view->viewport()->update();
}

}  // namespace

// ---- progress dialog -----------------------------------------------------------

CPrintingDialog::CPrintingDialog(QWidget* parent) : QDialog(parent) {
  setModal(false);
  QPushButton* cancel = nullptr;
  // Template 30722 of the language library; the same controls built here
  // when no library is loaded.
  if (QWidget* form = LoadDialogTemplate(30722, this)) {
    for (int i = 0; i < 4; ++i) m_items[i] = form->findChild<QLabel*>(QString::number(kPrintingDocument + i));
    cancel = form->findChild<QPushButton*>(QString::number(IDCANCEL));
  }
  if (!cancel || !m_items[0] || !m_items[1] || !m_items[2] || !m_items[3]) {
    delete layout();
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QString::fromStdString(x_get_text("korvane", "Printing"))), 0, 0);
    for (int i = 0; i < 4; ++i) m_items[i] = new QLabel(this);
    grid->addWidget(m_items[0], 0, 1);
    grid->addWidget(new QLabel(QString::fromStdString(x_get_text("korvane", "on the"))), 1, 0);
    grid->addWidget(m_items[1], 1, 1);
    grid->addWidget(m_items[2], 2, 1);
    grid->addWidget(m_items[3], 3, 1);
    cancel = new QPushButton(QString::fromStdString(x_get_text("korvane", "Cancel")), this);
    grid->addWidget(cancel, 4, 0, 1, 2, Qt::AlignHCenter);
  }
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  // OnInitDialog: the program's caption, centred over the parent.
  setWindowTitle("Korvane");
  adjustSize();
  if (QWidget* p = parentWidget()) move(p->mapToGlobal(p->rect().center()) - rect().center());
}

void CPrintingDialog::SetItemText(int item, const std::string& text) {
  if (item >= kPrintingDocument && item <= kPrintingPage)
    m_items[item - kPrintingDocument]->setText(QString::fromStdString(text));
}

std::string CPrintingDialog::ItemText(int item) const {
  return item >= kPrintingDocument && item <= kPrintingPage ? m_items[item - kPrintingDocument]->text().toStdString()
                                                            : std::string();
}

void CPrintingDialog::OnCancel() {
  g_userAbort = true;
  hide();
}

bool UserAbort() { return g_userAbort; }

CPrintingDialog* CurrentPrintingDialog() { return g_progress; }

bool PrintAbortCheck() {
  if (!g_userAbort) QApplication::processEvents();
  return !g_userAbort;
}

// ---- the job -------------------------------------------------------------------

CPagePrintJob::CPagePrintJob(QPrinter* printer) : m_printer(printer) {}

CPagePrintJob::~CPagePrintJob() {
  if (m_dc || m_file) Finish(true);
  delete m_dialog;
}

void CPagePrintJob::AdaptToPage(CZdxViewWnd* view, bool paper) {
  CDocPage* page = view ? view->GetPage() : nullptr;
  if (!page) return;
  const QPageLayout::Orientation o =
      page->Setup().orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
  // Qt's preview cannot turn a sheet while its job runs (printers and PDF
  // files can).
  if (m_printer->printerState() == QPrinter::Active && m_printer->paintEngine()->type() != QPaintEngine::Pdf) return;
  if (m_printer->pageLayout().orientation() != o) {
    m_printer->setPageOrientation(o);
    if (paper) m_printer->setPageSize(PageSizeOf(page->Setup()));
  }
}

std::string PrintJobTitle(const std::string& title) {
  const size_t slash = title.rfind('/');
  return slash == std::string::npos ? title : title.substr(slash + 1);
}

std::string ProposedPdfPath(const std::string& docPath, const std::string& title, const std::string& home) {
  auto strip_extension = [](std::string name) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
  };
  if (!docPath.empty()) {
    const size_t slash = docPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : docPath.substr(0, slash + 1);
    const std::string name = strip_extension(slash == std::string::npos ? docPath : docPath.substr(slash + 1));
    if (!name.empty()) return folder + name + ".pdf";
  }
  // A title may carry characters a file name cannot.
  std::string name = strip_extension(title);
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  if (name.empty()) name = "print";
  std::string folder = home;
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + name + ".pdf";
}

bool CPagePrintJob::Begin(CZdxViewWnd* view, const std::string& toFile, const std::string& title) {
  m_pages = 0;
  m_printer->setFullPage(true);
  m_printer->setDocName(QString::fromStdString(title));
  if (!toFile.empty()) {
    // The PDF is written as every file replaced whole is: beside the named
    // file, flushed, and given its name at the end, so an aborted or failed
    // job leaves the file as it was; a link's target is written, an
    // existing file keeps its owner and mode; a read-only file, a FIFO,
    // device or socket, another user's file in a sticky folder are refused,
    // saying why. The printer writes the temporary file by name and is
    // given back the name it had, so the next print offers and writes the
    // file the user named, not the temporary one.
    x_error* refused = nullptr;
    m_file = x_atomic_open(toFile.c_str(), &refused);
    if (!m_file) {
      x_log_error("%s", x_error_get_message(refused));
      x_error_free(refused);
      return false;
    }
    m_savedName = m_printer->outputFileName();
    m_savedFormat = int(m_printer->outputFormat());
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(QString::fromStdString(x_atomic_temp(m_file)));
  }
  AdaptToPage(view, true);
  m_dc = std::make_unique<GdiPrinterDC>(m_printer, m_printer->resolution());
  if (!m_dc->Ok()) {
    m_dc.reset();
    EndFile(false);
    return false;
  }
  return true;
}

bool CPagePrintJob::EndFile(bool keep) {
  if (!m_file) return true;
  m_printer->setOutputFileName(m_savedName);
  m_printer->setOutputFormat(QPrinter::OutputFormat(m_savedFormat));
  x_atomic_file* file = m_file;
  m_file = nullptr;
  if (!keep) {
    x_atomic_abort(file);
    return false;
  }
  x_error* failed = nullptr;
  if (x_atomic_commit(file, &failed)) return true;
  x_log_error("%s", x_error_get_message(failed));
  x_error_free(failed);
  return false;
}

void CPagePrintJob::DrawPage(CZdxViewWnd* view) {
  CDocPage* page = view->GetPage();
  CZdxDoc* doc = view->GetDocument();
  if (!page || !doc) return;
  // The printer mapping is plain 0.1 mm from the sheet's corner.
  std::setlocale(LC_NUMERIC, "C");
  const GdiRectL paper = page->PaperRect();
  m_dc->SaveDC();
  m_dc->SetMapMode(GDI_MM_LOMETRIC);
  m_dc->SetViewportOrg(0, 0);
  m_dc->SetWindowOrg(paper.left, paper.bottom);
  view->SetWindowOrigin({paper.left, paper.bottom});
  page->UpdateFields(8, 0);
  view->OnDraw(m_dc.get(), true);
  m_dc->RestoreDC(-1);
  ++m_pages;
}

bool CPagePrintJob::Finish(bool abort) {
  if (!m_dc) return EndFile(false) && !abort;
  if (abort) m_printer->abort();
  const bool ended = m_dc->End();
  m_dc.reset();
  return EndFile(!abort && ended) && !abort && ended;
}

bool CPagePrintJob::StartPrinting(CZdxViewWnd* view, const std::string& toFile) {
  if (!view || !view->GetDocument()) return false;
  const std::string port = toFile.empty() ? Fill1(Text(61504, "on %1"), m_printer->printerName().toStdString())
                                          : Fill1(Text(61513, "to %1"), toFile);
  MainWindowEnabled(false);
  delete m_dialog;
  m_dialog = new CPrintingDialog(view);
  g_progress = m_dialog;
  g_userAbort = false;
  m_dialog->SetItemText(kPrintingDocument, view->GetDocument()->GetPathName());
  m_dialog->SetItemText(kPrintingPrinter, toFile.empty() ? m_printer->printerName().toStdString() : std::string("PDF"));
  m_dialog->SetItemText(kPrintingPort, port);
  m_dialog->show();
  // The job (and a PDF's title) is named by the document's title, as the
  // window shows it, not by its path, and without the caption's marks.
  if (!Begin(view, toFile, PrintJobTitle(view->GetDocument()->GetDisplayName()))) {
    MainWindowEnabled(true);
    delete m_dialog;
    m_dialog = nullptr;
    g_progress = nullptr;
    AppMessageBox(g_mainFrame, Text(61702, "Could not start print job."), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

bool CPagePrintJob::PrintPage(CZdxViewWnd* view, int n) {
  if (!m_dc || !view) return false;
  if (m_dialog) {
    std::string text = Text(61507, "Page %u");
    const size_t at = text.find("%u");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(n));
    m_dialog->SetItemText(kPrintingPage, text);
  }
  if (m_pages > 0) {
    AdaptToPage(view, false);
    if (!m_dc->NewPage()) return false;
  }
  DrawPage(view);
  BackToScreen(view);
  if (afterPage) afterPage(n);
  return PrintAbortCheck();
}

bool CPagePrintJob::EndPrinting(CZdxViewWnd*, bool abort) {
  const bool written = Finish(abort);
  MainWindowEnabled(true);
  delete m_dialog;
  m_dialog = nullptr;
  g_progress = nullptr;
  ResetFloatingPoint();
  return written;
}

bool CPagePrintJob::StartPrintDoc(CZdxViewWnd* view, const char* toFile) {
  if (!view || !view->GetDocument()) return false;
  std::string title = view->GetDocument()->GetDisplayName();
  if (title.size() > 31) title.resize(31);
  MainWindowEnabled(false);
  if (!Begin(view, toFile ? toFile : "", title)) {
    MainWindowEnabled(true);
    return false;
  }
  return true;
}

bool CPagePrintJob::PrintPageDirect(CZdxViewWnd* view) {
  if (!m_dc || !view) return false;
  if (m_pages > 0) {
    AdaptToPage(view, true);
    if (!m_dc->NewPage()) return false;
  }
  DrawPage(view);
  BackToScreen(view);
  return true;
}

bool CPagePrintJob::EndPrintDoc(CZdxViewWnd*) {
  const bool written = Finish(false);
  MainWindowEnabled(true);
  ResetFloatingPoint();
  return written;
}

// ---- the document's side ---------------------------------------------------------

int PrintFramePages(CZdFrame* frame, QPrinter* printer, int first, int last, const std::string& toFile, bool direct,
                    std::function<void(int)> afterPage) {
  CZdxDoc* doc = frame ? frame->GetDocument() : nullptr;
  if (!doc || doc->GetPageCount() == 0) return 0;
  if (first < 1) first = 1;
  if (last > doc->GetPageCount()) last = doc->GetPageCount();
  if (first > last) return 0;
  const int before = doc->GetPageIndex(doc->GetCurrentPage());
  CPagePrintJob job(printer);
  job.afterPage = std::move(afterPage);
  int printed = 0;
  // The job starts on the first page's sheet: its orientation holds from
  // the first page on, and later pages switch it before they begin.
  doc->ShowPage(first - 1);
  frame->SyncWithDocument();
  bool ok = direct ? job.StartPrintDoc(frame->GetActiveView(), toFile.empty() ? nullptr : toFile.c_str())
                   : job.StartPrinting(frame->GetActiveView(), toFile);
  for (int n = first; ok && n <= last; ++n) {
    doc->ShowPage(n - 1);
    frame->SyncWithDocument();
    CZdxViewWnd* view = frame->GetActiveView();
    ok = direct ? job.PrintPageDirect(view) : job.PrintPage(view, n);
    if (ok) ++printed;
  }
  // A file that could not take its name at the end counts as no print.
  if (direct) {
    if (!job.EndPrintDoc(nullptr)) ok = false;
  } else if (printed > 0 || ok) {
    if (!job.EndPrinting(nullptr, !ok)) ok = false;
  }
  if (before >= 0) {
    doc->ShowPage(before);
    frame->SyncWithDocument();
  }
  return ok ? printed : 0;
}

void PrintPreview(CZdFrame* frame, QPrinter* printer) {
  CZdxDoc* doc = frame ? frame->GetDocument() : nullptr;
  if (!doc || doc->GetPageCount() == 0) return;
  const int returnPage = doc->GetPageIndex(doc->GetCurrentPage());
  QPrintPreviewDialog dlg(printer, g_mainFrame);
  QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* p) {
    // The preview sheet takes the first page's orientation: Qt's preview
    // cannot turn the sheet once the job runs, so later pages keep it.
    CPagePrintJob job(p);
    doc->SelectPage(0, false);
    frame->SyncWithDocument();
    bool ok = job.StartPrintDoc(frame->GetActiveView(), nullptr);
    for (int i = 0; ok && i < doc->GetPageCount(); ++i) {
      doc->SelectPage(i, false);
      frame->SyncWithDocument();
      ok = job.PrintPageDirect(frame->GetActiveView());
    }
    job.EndPrintDoc(nullptr);
    doc->SelectPage(returnPage, false);
    frame->SyncWithDocument();
  });
  // The page-mode buttons carry the program's own names.
  for (QAction* a : dlg.findChildren<QAction*>()) {
    const QString t = a->text();
    const unsigned id = t.contains("single", Qt::CaseInsensitive) ? 61505 : t.contains("facing", Qt::CaseInsensitive) ? 61506 : 0;
    if (!id) continue;
    const std::string name = ResString(id);
    if (!name.empty()) {
      a->setText(QString::fromStdString(name));
      a->setToolTip(QString::fromStdString(name));
    }
  }
  if (auto* w = dlg.findChild<QPrintPreviewWidget*>())
    QObject::connect(w, &QPrintPreviewWidget::previewChanged, w, [w, returnPage] { w->setCurrentPage(returnPage + 1); });
  dlg.exec();
  doc->ShowPage(returnPage);
  frame->SyncWithDocument();
  if (CZdxViewWnd* v = frame->GetActiveView()) BackToScreen(v);
}
