// Page commands: the margin dialog's field rules as a table, the commands
// driven through a scripted user (rename, delete, move, next and previous,
// properties, margins, print setup, print ranges and the last-print date),
// the dialogs themselves offscreen, and the drawn page tabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPainter>
#include <QPrinter>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui_test_app.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "shell/page_commands.h"
#include "shell/page_dialogs.h"
#include "shell/page_frame.h"
#include "shell/page_tabs.h"
#include "model/app_services.h"
#include "dialogs/shell_base.h"
#include "zd_doc/zd_doc.h"

namespace {

// A user who answers from a script and notes what was asked.
struct ScriptedUser : PageCommandUi {
  std::string renameTo;
  bool renameOk = false;
  int moveIndex = -1;
  bool moveOk = false;
  std::vector<std::string> moveEntries;
  bool yes = false;
  std::vector<std::string> messages, questions;
  bool marginOk = false;
  PAGESETUP margin;
  bool propertiesOk = false;
  std::string title;
  bool printSetupOk = false;
  PAGESETUP printerPaper;
  bool printOk = false;
  PrintChoice choice;
  int printed = 0;  // what printing answers
  std::vector<std::pair<int, int>> jobs;
  std::vector<std::string> scripts;

  bool RenamePage(CZdxDoc*, std::string* name) override {
    if (renameOk) *name = renameTo;
    return renameOk;
  }
  bool MovePage(const std::vector<std::string>& entries, int* index) override {
    moveEntries = entries;
    *index = moveIndex;
    return moveOk;
  }
  bool PageMargin(PAGESETUP* s, bool) override {
    if (marginOk) *s = margin;
    return marginOk;
  }
  bool DocumentProperties(CSummaryInfo* info) override {
    if (!propertiesOk) return false;
    info->SetString(PID_TITLE, title);
    info->SetString(PID_LASTAUTHOR, "not written back");
    return true;
  }
  bool PrintSetup(PAGESETUP* s) override {
    if (printSetupOk) *s = printerPaper;
    return printSetupOk;
  }
  std::string askedTitle;  // the title the print dialog was given
  bool Print(PrintChoice* c) override {
    askedTitle = c->title;
    const int max = c->maxPage;
    if (printOk) *c = choice, c->maxPage = max;
    return printOk;
  }
  int PrintPages(CZdxDoc*, int first, int last) override {
    jobs.emplace_back(first, last);
    return printed;
  }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    return yes;
  }
  void Message(const std::string& text) override { messages.push_back(text); }
  bool RunScriptFunction(const char* name) override {
    scripts.push_back(name);
    return true;
  }
};

class PageCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiTestApp(); }
  void SetUp() override {
    SetMessageBoxScript([this](const std::string& text, unsigned) {
      boxes_.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override { SetMessageBoxScript(nullptr); }
  static std::unique_ptr<CZdxDoc> NewDoc(int pages) {
    auto doc = std::make_unique<CZdxDoc>();
    doc->OnNewDocument();
    for (int i = 0; i < pages; ++i) doc->AddPage(doc->NewPageEntry(), true);
    doc->ShowPage(0);
    return doc;
  }
  static std::vector<std::string> Names(CZdxDoc& doc) {
    std::vector<std::string> v;
    for (int i = 0; i < doc.GetPageCount(); ++i) v.push_back(doc.Entry(i).name);
    return v;
  }
  std::vector<std::string> boxes_;
};

TEST_F(PageCommands, MarginFieldsTable) {
  PAGESETUP a4;  // A4 portrait, printable 197.4 x 284.2 mm centred
  PageDlgFields f = PageDlgLoad(a4);
  EXPECT_EQ(f.width, "21.00 ");
  EXPECT_EQ(f.height, "29.70 ");
  // 1 cm inside the printable area, which is centred on the paper.
  EXPECT_EQ(f.left, "1.6   ");
  EXPECT_EQ(f.right, "1.6   ");
  EXPECT_EQ(f.top, "1.6   ");
  EXPECT_EQ(f.bottom, "1.6   ");
  // The stored format index 1 (A5) is not this paper: the format shown is
  // the one of its size, A4; a size of no format is user defined.
  EXPECT_EQ(f.format, 2);
  PAGESETUP odd = a4;
  odd.paperWidth = 2000;
  EXPECT_EQ(PageDlgLoad(odd).format, 0);
  PAGESETUP letterAcross = a4;
  letterAcross.orientation = 2;
  letterAcross.paperWidth = 2790;
  letterAcross.paperHeight = 2160;
  EXPECT_EQ(PageDlgLoad(letterAcross).format, 4);
  // OK alone keeps the paper and the margins (to the shown precision).
  PAGESETUP back = a4;
  back.usePrinterSetup = 0;
  ASSERT_EQ(PageDlgStore(f, false, &back), 0);
  EXPECT_EQ(back.paperWidth, 2100);
  EXPECT_EQ(back.paperHeight, 2970);
  // The printable area becomes the paper: the shown 1.6 cm on every side.
  EXPECT_EQ((std::vector<int>{back.margin[0], back.margin[1], back.margin[2], back.margin[3]}),
            (std::vector<int>{160, -2810, 1940, -160}));

  struct Case {
    const char* name;
    const char *w, *h;
    int orientation;
    const char *l, *r, *t, *b;
    int refused;          // control id, 0 accepted
    int paperW, paperH;   // when accepted
  } cases[] = {
      {"landscape A4 typed", "21", "29.7", 2, "1", "1", "1", "1", 0, 2970, 2100},
      {"left wins", "21", "29.7", 1, "15", "10", "1", "1", 8507, 0, 0},
      {"right wins", "21", "29.7", 1, "10", "15", "1", "1", 8508, 0, 0},
      {"top refused under a larger bottom", "21", "29.7", 1, "1", "1", "10", "20", 8509, 0, 0},
      {"top wins on a tie", "21", "29.7", 1, "1", "1", "15", "15", 8510, 0, 0},
      {"150 cm", "150", "29.7", 1, "1", "1", "1", "1", 0, 10000, 2970},
      {"half a cm", "0.5", "29.7", 1, "0", "0", "1", "1", 0, 100, 2970},
      {"no number is small", "abc", "29.7", 1, "0", "0", "1", "1", 0, 100, 2970},
      {"margin no number", "21", "29.7", 1, "x", "1", "1", "1", 8507, 0, 0},
      {"negative margin", "21", "29.7", 1, "1", "1", "-1", "1", 8509, 0, 0},
      {"huge margin", "21", "29.7", 1, "1", "1e99", "1", "1", 8508, 0, 0},
  };
  for (const Case& c : cases) {
    PageDlgFields in;
    in.width = c.w;
    in.height = c.h;
    in.orientation = c.orientation;
    in.left = c.l;
    in.right = c.r;
    in.top = c.t;
    in.bottom = c.b;
    in.showMargin = true;
    PAGESETUP s;
    s.flags = 0;
    const PAGESETUP before = s;
    EXPECT_EQ(PageDlgStore(in, false, &s), c.refused) << c.name;
    if (c.refused) {
      EXPECT_EQ(s, before) << c.name;
      continue;
    }
    EXPECT_EQ(s.paperWidth, c.paperW) << c.name;
    EXPECT_EQ(s.paperHeight, c.paperH) << c.name;
    EXPECT_EQ(s.printableWidth, c.paperW) << c.name;
    EXPECT_EQ(s.flags & 1, 1) << c.name;
    EXPECT_EQ(s.orientation, c.orientation) << c.name;
  }
  // Landscape 1 cm margins on the paper itself (printable = paper).
  PageDlgFields l = f;
  l.orientation = 2;
  l.left = l.right = l.top = l.bottom = "1";
  PAGESETUP s;
  ASSERT_EQ(PageDlgStore(l, false, &s), 0);
  EXPECT_EQ((std::vector<int>{s.margin[0], s.margin[1], s.margin[2], s.margin[3]}),
            (std::vector<int>{100, -2000, 2870, -100}));
  // A landscape page shows its portrait sheet, so OK keeps it landscape.
  PageDlgFields shown = PageDlgLoad(s);
  EXPECT_EQ(shown.width, "21.00 ");
  EXPECT_EQ(shown.height, "29.70 ");
  PAGESETUP again = s;
  ASSERT_EQ(PageDlgStore(shown, false, &again), 0);
  EXPECT_EQ(again.paperWidth, 2970);
  EXPECT_EQ(again.paperHeight, 2100);
  // A format from the table sets the printer's paper code with the size.
  PageDlgFields a3 = f;
  a3.format = 3;
  PageDlgFormatSize(3, &a3.width, &a3.height);
  EXPECT_EQ(a3.width, "29.70 ");
  EXPECT_EQ(a3.height, "42.00 ");
  PAGESETUP s3;
  ASSERT_EQ(PageDlgStore(a3, false, &s3), 0);
  EXPECT_EQ(s3.paperSize, 8);
  EXPECT_EQ(s3.reserved, 3);
  // With the printer's setup (and a printer) the paper stays.
  PageDlgFields byPrinter = f;
  byPrinter.usePrinter = true;
  byPrinter.width = "5";
  PAGESETUP sp;
  ASSERT_EQ(PageDlgStore(byPrinter, true, &sp), 0);
  EXPECT_EQ(sp.paperWidth, 2100);
  EXPECT_EQ(sp.usePrinterSetup, 1);
}

TEST_F(PageCommands, RenameDeleteMoveAndNeighbours) {
  auto doc = NewDoc(3);
  ScriptedUser u;
  // Rename: Cancel changes nothing; a refused name is reported.
  EXPECT_TRUE(OnPageCommand(doc.get(), ID_PAGE_RENAME, u));
  EXPECT_EQ(Names(*doc)[0], "Page 1");
  u.renameOk = true;
  u.renameTo = "Page 2";
  OnPageCommand(doc.get(), ID_PAGE_RENAME, u);
  ASSERT_EQ(u.messages.size(), 1u);
  EXPECT_EQ(u.messages[0], "Invalid Page Name.");
  u.renameTo = "Results";
  OnPageCommand(doc.get(), ID_PAGE_RENAME, u);
  EXPECT_EQ(Names(*doc), (std::vector<std::string>{"Results", "Page 2", "Page 3"}));

  // Move: the tab texts and "[Move to End]"; the current page goes in front
  // of the chosen entry, or to the end.
  u.moveOk = true;
  u.moveIndex = 3;
  OnPageCommand(doc.get(), ID_PAGE_MOVE, u);
  ASSERT_EQ(u.moveEntries.size(), 4u);
  EXPECT_EQ(u.moveEntries.back(), "[Move to End]");
  EXPECT_EQ(Names(*doc), (std::vector<std::string>{"Page 2", "Page 3", "Results"}));
  EXPECT_EQ(doc->GetCurrentPage(), doc->Entry(2).page);
  u.moveIndex = 1;
  OnPageCommand(doc.get(), ID_PAGE_MOVE, u);
  EXPECT_EQ(Names(*doc), (std::vector<std::string>{"Page 2", "Results", "Page 3"}));
  u.moveIndex = -1;  // nothing chosen
  OnPageCommand(doc.get(), ID_PAGE_MOVE, u);
  EXPECT_EQ(Names(*doc), (std::vector<std::string>{"Page 2", "Results", "Page 3"}));

  // Next and previous: disabled at the ends and under the page-switch lock.
  ASSERT_EQ(doc->SelectedTab(), 1);
  EXPECT_TRUE(OnPageCommand(doc.get(), ID_PAGE_NEXT, u));
  EXPECT_EQ(doc->SelectedTab(), 2);
  EXPECT_FALSE(PageCommandEnabled(doc.get(), ID_PAGE_NEXT));
  EXPECT_FALSE(OnPageCommand(doc.get(), ID_PAGE_NEXT, u));
  doc->m_pageSwitchLock = 1;
  EXPECT_FALSE(PageCommandEnabled(doc.get(), ID_PAGE_PREVIOUS));
  doc->m_pageSwitchLock = 0;
  OnPageCommand(doc.get(), ID_PAGE_PREVIOUS, u);
  OnPageCommand(doc.get(), ID_PAGE_PREVIOUS, u);
  EXPECT_EQ(doc->SelectedTab(), 0);
  EXPECT_FALSE(PageCommandEnabled(doc.get(), ID_PAGE_PREVIOUS));

  // Delete asks first; No keeps the page, Yes deletes it; the last page
  // stays with its message.
  OnPageCommand(doc.get(), ID_PAGE_DELETE, u);
  ASSERT_EQ(u.questions.size(), 1u);
  EXPECT_EQ(u.questions[0], "Selected page will be deleted. Do you want to continue?");
  EXPECT_EQ(doc->GetPageCount(), 3);
  u.yes = true;
  OnPageCommand(doc.get(), ID_PAGE_DELETE, u);
  OnPageCommand(doc.get(), ID_PAGE_DELETE, u);
  EXPECT_EQ(Names(*doc), (std::vector<std::string>{"Page 3"}));
  OnPageCommand(doc.get(), ID_PAGE_DELETE, u);
  EXPECT_EQ(doc->GetPageCount(), 1);
  EXPECT_EQ(u.messages.back(), "The document must contain at least one page.");

  // New page: the script function.
  OnPageCommand(doc.get(), ID_PAGE_NEW, u);
  EXPECT_EQ(u.scripts, (std::vector<std::string>{"DoPageNew_Callback"}));

  // Write protection disables the editing commands, not the others.
  doc->SetWriteProtected(true);
  for (int id : std::initializer_list<int>{ID_PAGE_MARGIN, ID_FILE_PRINT_SETUP, ID_PAGE_NEW, ID_PAGE_RENAME, ID_PAGE_DELETE, ID_PAGE_MOVE})
    EXPECT_FALSE(PageCommandEnabled(doc.get(), id)) << id;
  for (int id : std::initializer_list<int>{ID_FILE_SUMMARYINFO, ID_FILE_PRINT, ID_FILE_PRINT_DIRECT})
    EXPECT_TRUE(PageCommandEnabled(doc.get(), id)) << id;
  EXPECT_FALSE(OnPageCommand(doc.get(), ID_PAGE_DELETE, u));
  EXPECT_FALSE(IsPageCommand(57609));
  EXPECT_FALSE(PageCommandEnabled(nullptr, ID_FILE_PRINT));
  doc->OnCloseDocument();
}

TEST_F(PageCommands, PropertiesMarginsPrintSetupAndPrinting) {
  auto doc = NewDoc(3);
  ScriptedUser u;
  CDocPage* page = doc->GetCurrentPage();
  doc->SetModifiedFlag(0);
  // Properties: Cancel changes nothing; OK writes the six texts only.
  OnPageCommand(doc.get(), ID_FILE_SUMMARYINFO, u);
  EXPECT_FALSE(doc->IsModified());
  u.propertiesOk = true;
  u.title = "Run 7";
  OnPageCommand(doc.get(), ID_FILE_SUMMARYINFO, u);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->Summary().GetString(PID_TITLE), "Run 7");
  EXPECT_NE(doc->Summary().GetString(PID_LASTAUTHOR), "not written back");
  EXPECT_EQ(doc->Summary().PageCount(), 3);

  // Margins: the page takes the setup and is laid out again; a setup of its
  // own becomes the default of new pages.
  PAGESETUP defaults;
  zdxapp::GetPageDefaults(&defaults);
  u.marginOk = true;
  u.margin = page->Setup();
  u.margin.usePrinterSetup = 0;
  u.margin.flags = 0;
  u.margin.paperWidth = u.margin.printableWidth = 2970;
  u.margin.paperHeight = u.margin.printableHeight = 2100;
  u.margin.orientation = 2;
  OnPageCommand(doc.get(), ID_PAGE_MARGIN, u);
  EXPECT_EQ(page->Setup(), u.margin);
  EXPECT_EQ(page->Width(), 2970);
  EXPECT_TRUE(page->IsModified());
  PAGESETUP now;
  zdxapp::GetPageDefaults(&now);
  EXPECT_EQ(now, u.margin);
  ASSERT_NE(page->GetMarginFrame(), nullptr);
  zdxapp::SetPageDefaults(defaults);

  // Print setup: the printer's paper becomes the default and the page's.
  u.printSetupOk = true;
  u.printerPaper = defaults;
  u.printerPaper.paperSize = 8;
  u.printerPaper.paperWidth = 2970;
  u.printerPaper.paperHeight = 4200;
  u.printerPaper.printableWidth = 2900;
  u.printerPaper.printableHeight = 4100;
  OnPageCommand(doc.get(), ID_FILE_PRINT_SETUP, u);
  EXPECT_EQ(page->Setup().paperSize, 8);
  EXPECT_EQ(page->Height(), 4200);
  EXPECT_EQ(page->Setup().printableWidth, 2900);
  zdxapp::GetPageDefaults(&now);
  EXPECT_EQ(now.paperHeight, 4200);
  zdxapp::SetPageDefaults(defaults);

  // Print: Cancel puts the number format back to "C". The dialog names the
  // job and the proposed PDF without the caption's modified mark.
  doc->SetTitle("Diagram9");
  doc->SetModifiedFlag();
  ASSERT_EQ(doc->GetTitle(), "Diagram9 *");
  std::setlocale(LC_NUMERIC, "C.UTF-8");
  OnPageCommand(doc.get(), ID_FILE_PRINT, u);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_TRUE(u.jobs.empty());
  EXPECT_EQ(u.askedTitle, "Diagram9");
  // Ranges: all, the current page, from-to clipped to the document.
  u.printOk = true;
  u.printed = 1;
  doc->ShowPage(1);
  const struct {
    int range, from, to;
    std::pair<int, int> job;
  } ranges[] = {{PrintChoice::All, 0, 0, {1, 3}}, {PrintChoice::Selection, 0, 0, {2, 2}},
                {PrintChoice::Pages, 2, 9, {2, 3}}, {PrintChoice::Pages, 0, 1, {1, 1}}};
  for (const auto& r : ranges) {
    u.jobs.clear();
    u.choice.range = r.range;
    u.choice.from = r.from;
    u.choice.to = r.to;
    OnPageCommand(doc.get(), ID_FILE_PRINT, u);
    ASSERT_EQ(u.jobs.size(), 1u);
    EXPECT_EQ(u.jobs[0], r.job);
  }
  EXPECT_NE(doc->Summary().LastPrinted(), 0u);
  // A failed job puts the previous last-print date back.
  doc->Summary().SetLastPrinted(42);
  u.printed = 0;
  OnPageCommand(doc.get(), ID_FILE_PRINT, u);
  EXPECT_EQ(doc->Summary().LastPrinted(), 42u);
  OnPageCommand(doc.get(), ID_FILE_PRINT_DIRECT, u);
  EXPECT_EQ(u.jobs.back(), (std::pair<int, int>{1, 3}));
  EXPECT_EQ(doc->Summary().LastPrinted(), 42u);
  u.printed = 3;
  OnPageCommand(doc.get(), ID_FILE_PRINT_DIRECT, u);
  EXPECT_NE(doc->Summary().LastPrinted(), 42u);
  // The headless user cancels everything.
  PageCommandUi headless;
  const std::string before = doc->Entry(0).name;
  OnPageCommand(doc.get(), ID_PAGE_RENAME, headless);
  EXPECT_EQ(doc->Entry(0).name, before);
  doc->OnCloseDocument();
}

TEST_F(PageCommands, DialogsCheckTheirFields) {
  auto doc = NewDoc(3);
  // Rename: refused names keep the dialog open with message 7819.
  CRenamePageDlg rename(doc.get(), "Page 1");
  auto* edit = rename.findChild<QLineEdit*>(QString::number(kRenamePageName));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxLength(), 128);
  for (const char* bad : {"[x]", "a/b", "Page 1", "Page 2", ""}) {
    boxes_.clear();
    edit->setText(QString::fromUtf8(bad));
    rename.accept();
    EXPECT_EQ(rename.result(), QDialog::Rejected) << bad;
    ASSERT_EQ(boxes_.size(), 1u) << bad;
    EXPECT_EQ(boxes_[0], "Invalid Page Name.");
  }
  edit->setText(QStringLiteral("Results"));
  rename.accept();
  EXPECT_EQ(rename.result(), QDialog::Accepted);
  EXPECT_EQ(rename.m_name, "Results");

  // Move: four entries for three pages, the first selected.
  doc->UpdatePageTabs(false);
  std::vector<std::string> entries = doc->TabTexts();
  entries.push_back("[Move to End]");
  CMovePageDlg move(entries);
  ASSERT_EQ(move.List()->count(), 4);
  EXPECT_EQ(move.List()->currentRow(), 0);
  EXPECT_EQ(move.List()->item(3)->text().toStdString(), "[Move to End]");
  move.List()->setCurrentRow(2);
  move.accept();
  EXPECT_EQ(move.m_index, 2);

  // Margins: the format fills the size, typing a size makes it user
  // defined, a refused field keeps the dialog open.
  PAGESETUP s;
  CPageDlg margins(s, false);
  auto* format = margins.findChild<QComboBox*>(QString::number(kPageFormat));
  auto* width = margins.findChild<QLineEdit*>(QString::number(kPageWidth));
  auto* left = margins.findChild<QLineEdit*>(QString::number(kPageLeft));
  ASSERT_TRUE(format && width && left);
  EXPECT_EQ(format->count(), 6);
  EXPECT_EQ(format->itemText(2).toStdString(), "A4 (210*297 mm)");
  format->setCurrentIndex(3);
  EXPECT_EQ(width->text().toStdString(), "29.70 ");
  EXPECT_EQ(format->currentIndex(), 3);
  width->setText(QStringLiteral("25"));
  EXPECT_EQ(format->currentIndex(), 0);
  left->setText(QStringLiteral("30"));
  boxes_.clear();
  margins.accept();
  EXPECT_EQ(margins.result(), QDialog::Rejected);
  EXPECT_EQ(boxes_.size(), 1u);
  left->setText(QStringLiteral("2"));
  margins.accept();
  EXPECT_EQ(margins.result(), QDialog::Accepted);
  EXPECT_EQ(margins.m_setup.paperWidth, 2500);
  EXPECT_EQ(margins.m_setup.margin[0], 200);

  // Properties: the six fields go back, the statistics show.
  doc->Summary().SetString(PID_AUTHOR, "Ann");
  CDocPropertiesDlg props(doc->Summary());
  ASSERT_NE(props.Field(kDocAuthor), nullptr);
  EXPECT_EQ(props.Field(kDocAuthor)->text().toStdString(), "Ann");
  ASSERT_NE(props.Text(kDocRevision), nullptr);
  props.Field(kDocTitle)->setText(QStringLiteral("Run 8"));
  props.accept();
  EXPECT_EQ(props.m_info.GetString(PID_TITLE), "Run 8");

  // The printer and the page record's paper, both ways.
  QPrinter printer(QPrinter::HighResolution);
  PAGESETUP a3;
  a3.paperSize = 8;
  a3.orientation = 2;
  SetPrinterPaper(&printer, a3);
  const PAGESETUP read = PrinterPaper(&printer, PAGESETUP());
  EXPECT_EQ(read.paperSize, 8);
  EXPECT_EQ(read.orientation, 2);
  EXPECT_NEAR(read.paperWidth, 4200, 2);
  EXPECT_NEAR(read.paperHeight, 2970, 2);
  EXPECT_LE(read.printableWidth, read.paperWidth);
  if (const char* keep = std::getenv("KV_KEEP_PICTURES")) {
    margins.grab().save(QString::fromUtf8(keep) + QStringLiteral("/margin_dialog.png"));
    props.grab().save(QString::fromUtf8(keep) + QStringLiteral("/properties.png"));
    move.grab().save(QString::fromUtf8(keep) + QStringLiteral("/move.png"));
  }
  doc->OnCloseDocument();
}

TEST_F(PageCommands, TabsAreDrawnByTheirRule) {
  auto doc = NewDoc(3);
  doc->RenamePage(doc->Entry(1).page, std::string(140, 'x'));
  QMdiArea area;
  area.resize(900, 400);
  area.show();
  auto* frame = new CZdFrame(doc.get());
  area.addSubWindow(frame);
  frame->ActivateFrame(1);
  QApplication::processEvents();
  CViewTabCtrl* tabs = frame->Tabs();
  ASSERT_EQ(tabs->count(), 3);
  const QImage img = tabs->grab().toImage();
  const QPalette pal = tabs->palette();
  const QRect sel = tabs->tabRect(0), other = tabs->tabRect(2);
  // The selected tab on the window colour, the others on the button face,
  // each with text around its baseline.
  auto background = [&](const QRect& r) { return QColor(img.pixel(r.left() + 3, r.top() + 3)); };
  EXPECT_EQ(background(sel), pal.color(QPalette::Base));
  EXPECT_EQ(background(other), pal.color(QPalette::Button));
  auto inked = [&](const QRect& r) {
    int n = 0;
    for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
      for (int x = r.left() + 2; x < r.right() - 1; ++x)
        if (qGray(img.pixel(x, y)) < 100) ++n;
    return n;
  };
  EXPECT_GT(inked(sel), 20);
  EXPECT_GT(inked(other), 20);
  // Semi-bold and heavy (the installed faces may draw both bold); the long
  // name is cut to 129 characters.
  EXPECT_EQ(PageTabFont(false).weight(), QFont::DemiBold);
  EXPECT_EQ(PageTabFont(true).weight(), QFont::Black);
  EXPECT_EQ(PageTabFont(true).pixelSize(), 12);
  EXPECT_EQ(PageTabWidth(QString(140, 'x')), PageTabWidth(QString(129, 'x')));
  if (const char* keep = std::getenv("KV_KEEP_PICTURES")) {
    img.save(QString::fromUtf8(keep) + QStringLiteral("/tabs.png"));
    QImage big(600, 40, QImage::Format_RGB32);
    big.fill(pal.color(QPalette::Window));
    QPainter p(&big);
    DrawPageTab(p, QRect(10, 10, 120, 24), QStringLiteral("1: Page 1"), true, pal);
    DrawPageTab(p, QRect(130, 10, 120, 24), QStringLiteral("2: Results"), false, pal);
    p.end();
    big.scaled(1800, 120).save(QString::fromUtf8(keep) + QStringLiteral("/tabs_big.png"));
  }
  delete frame;
  doc->OnCloseDocument();
}

}  // namespace
