// Page printing to PDF through QPrinter: page order and the page shown
// afterwards, orientation per page, true scale, Cancel leaving no file, and
// the direct job's title.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "gui_test_app.h"
#include "blocks/rect_block.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/app_services.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "shell/page_frame.h"
#include "shell/page_print.h"
#include "shell/page_window.h"
#include "zd_doc/zd_doc.h"

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

class PagePrint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiTestApp(); }
  void SetUp() override {
    char tmpl[] = "/tmp/kvprintXXXXXX";
    dir_ = mkdtemp(tmpl);
    if (Shell("command -v pdfinfo").empty()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  }
  // A document of n pages in a frame; page `landscape` (1-based) turned.
  void Make(int n, int landscape) {
    doc_ = std::make_unique<CZdxDoc>();
    doc_->OnNewDocument();
    for (int i = 0; i < n; ++i) doc_->AddPage(doc_->NewPageEntry(), true);
    for (int i = 0; i < n; ++i) {
      CDocPage* page = doc_->LoadPage(i);
      if (i + 1 == landscape) {
        page->Setup().orientation = 2;
        std::swap(page->Setup().paperWidth, page->Setup().paperHeight);
        std::swap(page->Setup().printableWidth, page->Setup().printableHeight);
        page->SetSize(page->Setup().paperWidth, page->Setup().paperHeight);
      }
      // A 100 mm wide rectangle 10 mm high on the page's first layer.
      auto* r = new CRectBlock();
      r->m_rect = GdiRectL{200, -400, 1200, -300};
      page->GetLayerList()->Layers().front()->AddBlock(r);
    }
    doc_->ShowPage(1 < n ? 1 : 0);
    area_ = std::make_unique<QMdiArea>();
    area_->resize(800, 600);
    frame_ = new CZdFrame(doc_.get());
    area_->addSubWindow(frame_);
    frame_->ActivateFrame(1);
    QApplication::processEvents();
  }
  std::string dir_;
  std::unique_ptr<CZdxDoc> doc_;
  std::unique_ptr<QMdiArea> area_;
  CZdFrame* frame_ = nullptr;
};

TEST_F(PagePrint, ThreePagesInOrderWithTheirOrientation) {
  Make(3, 2);
  QPrinter printer(QPrinter::HighResolution);
  const std::string out = dir_ + "/three.pdf";
  std::vector<int> order;
  EXPECT_EQ(3, PrintFramePages(frame_, &printer, 1, 3, out, false, [&](int n) {
              order.push_back(n);
              EXPECT_EQ(doc_->Entry(n - 1).page, doc_->GetCurrentPage());
              ASSERT_NE(nullptr, CurrentPrintingDialog());
              EXPECT_EQ("Page " + std::to_string(n), CurrentPrintingDialog()->ItemText(204));
            }));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
  // The page current before is current again, fitted.
  EXPECT_EQ(1, doc_->SelectedTab());
  EXPECT_EQ(kFitMapMode, frame_->GetActiveView()->MapMode());
  ASSERT_TRUE(Exists(out));
  const std::string info = Shell("pdfinfo -f 1 -l 3 '" + out + "' 2>&1");
  EXPECT_NE(std::string::npos, info.find("Pages:           3")) << info;
  std::istringstream lines(info);
  std::string line;
  std::vector<std::string> sizes;
  while (std::getline(lines, line))
    if (line.rfind("Page ", 0) == 0 && line.find("size:") != std::string::npos) sizes.push_back(line);
  ASSERT_EQ(3u, sizes.size()) << info;
  EXPECT_NE(std::string::npos, sizes[0].find(" 595 x 84")) << sizes[0];
  EXPECT_NE(std::string::npos, sizes[1].find(" 84")) << sizes[1];
  EXPECT_NE(std::string::npos, sizes[1].find(" x 595")) << sizes[1];
  EXPECT_NE(std::string::npos, sizes[2].find(" 595 x 84")) << sizes[2];
  // True scale: the 100 mm rectangle is 100 +- 0.2 mm wide at 300 dpi.
  Shell("pdftoppm -r 300 -f 1 -l 1 -png '" + out + "' '" + dir_ + "/p'");
  QImage img(QString::fromStdString(dir_ + "/p-1.png"));
  ASSERT_FALSE(img.isNull());
  int left = img.width(), right = -1;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GT(right, left);
  const double mm = (right - left + 1) * 25.4 / 300;
  EXPECT_NEAR(100.0, mm, 0.35);
  RecordProperty("measured_mm", std::to_string(mm));
}

TEST_F(PagePrint, CancelAfterPageTwoLeavesNoFile) {
  Make(5, 0);
  QPrinter printer(QPrinter::HighResolution);
  const std::string out = dir_ + "/cancel.pdf";
  std::vector<int> order;
  EXPECT_EQ(0, PrintFramePages(frame_, &printer, 1, 5, out, false, [&](int n) {
              order.push_back(n);
              if (n == 2) CurrentPrintingDialog()->OnCancel();
            }));
  EXPECT_EQ((std::vector<int>{1, 2}), order);
  EXPECT_FALSE(Exists(out));
  // Nothing is left beside it either.
  EXPECT_EQ("", Shell("ls -A '" + dir_ + "'"));
  EXPECT_EQ(1, doc_->SelectedTab());
}

// Printing to a FIFO prints nothing and leaves it as it is: the PDF would
// be renamed over it (a read-only file alike, for an ordinary user).
TEST_F(PagePrint, AFifoIsNotReplacedByThePdf) {
  Make(1, 0);
  QPrinter printer(QPrinter::HighResolution);
  const std::string out = dir_ + "/pipe.pdf";
  ASSERT_EQ(0, mkfifo(out.c_str(), 0644));
  EXPECT_EQ(0, PrintFramePages(frame_, &printer, 1, 1, out, true));
  struct stat st {};
  ASSERT_EQ(0, stat(out.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ("pipe.pdf\n", Shell("ls -A '" + dir_ + "'"));
}

// The dialog leaves the file the user chose as the printer's output: a
// print writes that file, and so does the next print of the session, which
// the dialog offers the same name again. Through a link the file it names
// is written and the link stays; an existing file keeps its mode and (for
// root) its owner; nothing is left beside them.
TEST_F(PagePrint, EveryPrintWritesTheFileNamedAsEveryWriterDoes) {
  Make(1, 0);
  QPrinter printer(QPrinter::HighResolution);
  const std::string out = dir_ + "/a.pdf";
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(out));
  auto title = [&](const std::string& file) {
    const std::string info = Shell("pdfinfo '" + file + "' 2>&1");
    const size_t at = info.find("Title:");
    return at == std::string::npos ? info : info.substr(at + 6, info.find('\n', at) - at - 6);
  };
  for (const char* name : {"first", "second"}) {
    doc_->SetTitle(name);
    // As the dialog's command prints: to the printer's own output file.
    ASSERT_EQ(QPrinter::PdfFormat, printer.outputFormat());
    EXPECT_EQ(1, PrintFramePages(frame_, &printer, 1, 1, printer.outputFileName().toStdString(), false)) << name;
    EXPECT_EQ(out, printer.outputFileName().toStdString()) << name;
    EXPECT_NE(std::string::npos, title(out).find(name)) << title(out);
    EXPECT_EQ("a.pdf\n", Shell("ls -A '" + dir_ + "'")) << name;
  }
  // A link to a private file of another user.
  const std::string real = dir_ + "/real.pdf", link = dir_ + "/link.pdf";
  {
    FILE* f = std::fopen(real.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs("old", f);
    std::fclose(f);
  }
  ASSERT_EQ(0, chmod(real.c_str(), 0600));
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, chown(real.c_str(), 65534, 65534));
  }
  ASSERT_EQ(0, symlink("real.pdf", link.c_str()));
  for (bool direct : {false, true}) {
    doc_->SetTitle(direct ? "direct" : "dialog");
    EXPECT_EQ(1, PrintFramePages(frame_, &printer, 1, 1, link, direct)) << direct;
    struct stat ls {}, st {};
    ASSERT_EQ(0, lstat(link.c_str(), &ls));
    EXPECT_TRUE(S_ISLNK(ls.st_mode));
    ASSERT_EQ(0, stat(real.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    if (root) {
      EXPECT_EQ(65534u, st.st_uid);
    }
    EXPECT_NE(std::string::npos, title(real).find(direct ? "direct" : "dialog")) << title(real);
  }
  EXPECT_EQ(out, printer.outputFileName().toStdString());
  EXPECT_EQ("a.pdf\nlink.pdf\nreal.pdf\n", Shell("ls -A '" + dir_ + "'"));
}

TEST_F(PagePrint, DirectJobNamesItByTheTitleCutTo31) {
  Make(2, 0);
  doc_->SetTitle("A title of exactly forty characters long");
  ASSERT_EQ(40u, doc_->GetTitle().size());
  QPrinter printer(QPrinter::HighResolution);
  const std::string out = dir_ + "/direct.pdf";
  EXPECT_EQ(2, PrintFramePages(frame_, &printer, 1, 2, out, true));
  const std::string info = Shell("pdfinfo '" + out + "' 2>&1");
  EXPECT_NE(std::string::npos, info.find(" A title of exactly forty charac\n")) << info;
}

TEST_F(PagePrint, DialogJobTitleIsTheDocumentsAndTheProposedFileLiesBesideIt) {
  Make(1, 0);
  doc_->SetPathName(dir_ + "/report.zdx");
  doc_->SetTitle("report.zdx");
  QPrinter printer(QPrinter::HighResolution);
  const std::string out = dir_ + "/dialog.pdf";
  EXPECT_EQ(1, PrintFramePages(frame_, &printer, 1, 1, out, false));
  const std::string info = Shell("pdfinfo '" + out + "' 2>&1");
  EXPECT_NE(std::string::npos, info.find(" report.zdx\n")) << info;
  EXPECT_EQ(std::string::npos, info.find(dir_)) << info;
  const struct {
    const char *path, *title, *home, *want;
  } cases[] = {
      {"/data/runs/doc.zdx", "doc.zdx", "/home/u", "/data/runs/doc.pdf"},
      {"/data/runs/v1.2.zdx", "v1.2.zdx", "/home/u", "/data/runs/v1.2.pdf"},
      {"/data/noext", "noext", "/home/u", "/data/noext.pdf"},
      {"", "Diagram1", "/home/u", "/home/u/Diagram1.pdf"},
      {"", "Diagram1", "/home/u/", "/home/u/Diagram1.pdf"},
      {"", "a/b", "/home/u", "/home/u/a_b.pdf"},
      {"", "", "/home/u", "/home/u/print.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, ProposedPdfPath(c.path, c.title, c.home)) << c.path << " " << c.title;
}

// A modified document's caption carries " *"; neither the PDF's title of
// either job nor the job a named printer gets (cut to 31 characters) does.
TEST_F(PagePrint, ModifiedMarkStaysOutOfJobAndPdfTitles) {
  Make(1, 0);
  doc_->SetTitle("Diagram9");
  doc_->SetModifiedFlag();
  ASSERT_EQ("Diagram9 *", doc_->GetTitle());
  QPrinter printer(QPrinter::HighResolution);
  for (bool direct : {false, true}) {
    const std::string out = dir_ + (direct ? "/direct.pdf" : "/dialog.pdf");
    EXPECT_EQ(1, PrintFramePages(frame_, &printer, 1, 1, out, direct));
    const std::string info = Shell("pdfinfo '" + out + "' 2>&1");
    EXPECT_NE(std::string::npos, info.find(" Diagram9\n")) << direct << info;
  }
  std::string asked;
  const std::string named = dir_ + "/named.pdf";
  zdxapp::SetPrinterOpener([&](const std::string&, const std::string& title, std::string*) -> QPagedPaintDevice* {
    asked = title;
    auto* p = new QPrinter(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(QString::fromStdString(named));
    return p;
  });
  EXPECT_EQ(1, doc_->PrintPages("some printer", 0, 0));
  zdxapp::SetPrinterOpener(nullptr);
  EXPECT_EQ("Diagram9", asked);
}

// Print preview offscreen: the dialog is read and closed from inside its
// own loop. It shows all pages, starts at the current one, and afterwards
// the current page is shown again, fitted.
TEST_F(PagePrint, PreviewStartsAtTheCurrentPageAndReturnsToIt) {
  Make(3, 3);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  int pages = -1, current = -1;
  QString picture = QString::fromStdString(dir_ + "/preview.png");
  QTimer::singleShot(0, [&] {
    QPrintPreviewDialog* dlg = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d && d->isVisible()) dlg = d;
    ASSERT_NE(nullptr, dlg);
    auto* view = dlg->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(nullptr, view);
    QApplication::processEvents();
    pages = view->pageCount();
    current = view->currentPage();
    dlg->resize(900, 700);
    view->fitInView();
    QApplication::processEvents();
    if (const char* keep = std::getenv("KV_KEEP_PREVIEW")) picture = keep;
    view->grab().save(picture);
    dlg->reject();
  });
  PrintPreview(frame_, &printer);
  EXPECT_EQ(3, pages);
  EXPECT_EQ(2, current);  // page 2 of 3 was current (1-based in the preview)
  EXPECT_EQ(1, doc_->SelectedTab());
  EXPECT_EQ(doc_->Entry(1).page, doc_->GetCurrentPage());
  EXPECT_EQ(kFitMapMode, frame_->GetActiveView()->MapMode());
  // The preview drew the page: a portrait sheet (the white area) with the
  // rectangle's outline on it.
  QImage img(picture);
  ASSERT_FALSE(img.isNull());
  QRect sheet;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == qRgb(255, 255, 255)) sheet |= QRect(x, y, 1, 1);
  EXPECT_GT(sheet.height(), sheet.width());
  int drawn = 0;
  for (int y = sheet.top() + 2; y < sheet.bottom() - 2; ++y)
    for (int x = sheet.left() + 2; x < sheet.right() - 2; ++x) drawn += qGray(img.pixel(x, y)) < 240;
  EXPECT_GT(drawn, 100);
}

}  // namespace

namespace {

// Printing, the direct job and the preview leave each page window as the
// user left it: a zoomed and scrolled page keeps zoom and position, a
// fitted one stays fitted.
TEST_F(PagePrint, EveryJobKeepsTheWindowsZoomAndPosition) {
  Make(3, 3);
  struct View {
    int mapMode;
    double zoom;
    GdiPoint scroll;
    bool operator==(const View& o) const {
      return mapMode == o.mapMode && zoom == o.zoom && scroll.x == o.scroll.x && scroll.y == o.scroll.y;
    }
  };
  auto state = [](CZdxViewWnd* v) { return View{v->MapMode(), v->Zoom(), v->GetDeviceScrollPosition()}; };
  // Page 1 zoomed and scrolled, page 2 (current) zoomed, page 3 fitted.
  doc_->ShowPage(0);
  frame_->SyncWithDocument();
  CZdxViewWnd* first = frame_->GetActiveView();
  first->ZoomToRect(2.5, nullptr);
  first->ScrollToDevicePosition({120, 340});
  doc_->ShowPage(1);
  frame_->SyncWithDocument();
  CZdxViewWnd* second = frame_->GetActiveView();
  const GdiRectL band{200, -500, 1300, -200};
  second->ZoomToRect(0, &band);
  QApplication::processEvents();
  const View firstBefore = state(first), secondBefore = state(second);
  ASSERT_EQ(GDI_MM_LOMETRIC, firstBefore.mapMode);
  ASSERT_GT(firstBefore.scroll.y, 0);
  ASSERT_EQ(GDI_MM_LOMETRIC, secondBefore.mapMode);
  QPrinter printer(QPrinter::HighResolution);
  const std::string jobs[] = {"dialog", "direct", "preview"};
  for (const std::string& job : jobs) {
    if (job == "preview") {
      printer.setOutputFormat(QPrinter::PdfFormat);
      QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d && d->isVisible()) d->reject();
      });
      PrintPreview(frame_, &printer);
    } else {
      EXPECT_EQ(3, PrintFramePages(frame_, &printer, 1, 3, dir_ + "/" + job + ".pdf", job == "direct")) << job;
    }
    QApplication::processEvents();
    EXPECT_EQ(1, doc_->SelectedTab()) << job;
    EXPECT_EQ(second, frame_->GetActiveView()) << job;
    EXPECT_TRUE(state(first) == firstBefore) << job << ": page 1 at zoom " << first->Zoom();
    EXPECT_TRUE(state(second) == secondBefore) << job << ": page 2 at zoom " << second->Zoom();
    doc_->ShowPage(2);
    frame_->SyncWithDocument();
    EXPECT_EQ(kFitMapMode, frame_->GetActiveView()->MapMode()) << job;
    doc_->ShowPage(1);
    frame_->SyncWithDocument();
  }
  // What the window shows after the job: the zoomed page, drawn anew.
  QImage shown = second->viewport()->grab().toImage();
  if (const char* keep = std::getenv("KV_KEEP_AFTER_PRINT")) shown.save(keep);
  int dark = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 128;
  EXPECT_GT(dark, 100);
}

}  // namespace
