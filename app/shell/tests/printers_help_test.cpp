// Printers, page defaults, date formats and help without a real printer or
// browser: a fake printer list, a recording help opener, a private profile.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QLabel>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui_test_app.h"
#include "blocks/rect_block.h"
#include "shell/app_commands.h"
#include "dialog_driver.h"
#include "dialogs/options_dialog.h"
#include "model/options_file.h"
#include "shell/zdx_app.h"
#include "dialogs/app_help.h"
#include "shell/app_object.h"
#include "model/app_services.h"
#include "model/date_formats.h"
#include "dialogs/dialog_bases.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_resource.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "shell/page_print.h"
#include "shell/printers.h"
#include "shell/shell_frame_host.h"
#include "dialogs/shell_base.h"
#include "shell/user_commands.h"
#include "util/util_profile.h"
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

std::string BinDir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

std::string Profile(const char* section, const char* key) {
  char buf[256];
  util_get_profile_string(section, key, "(none)", buf, sizeof buf);
  return buf;
}

// A get or set of the Application object: the text, the numbers joined by
// "," or the texts of a list joined by "|"; the arguments are freed.
std::string Get(int id, Datum* args, int nargs) {
  ObjStatus st{0, nargs};
  Datum* r = ScriptGetProperty(id, args, &st);
  std::string v;
  if (r && r[1].type == DT_STRING_MATRIX)
    for (int k = 1; k <= r[1].u.m.count; ++k) v += (k > 1 ? "|" : "") + std::string(r[1].u.m.str[k] ? r[1].u.m.str[k] : "");
  if (st.error) v = "error";
  CallInfo ci{0, nargs, 1, nullptr};
  ql_FreeArgs(args, r, &ci);
  return v;
}

int Set(int id, Datum* args, int nargs) {
  ObjStatus st{0, nargs};
  int r = ScriptSetProperty(id, args, &st);
  CallInfo ci{0, nargs, 0, nullptr};
  ql_FreeArgs(args, nullptr, &ci);
  return st.error ? -1 : r;
}

// Two printers: "Office" with A4 and 6.35 mm / 4.2 mm unprintable edges
// (the default), and "Plotter" with Letter in landscape and no edges.
PrinterList FakePrinters() {
  PrinterList l;
  l.names = [] { return std::vector<std::string>{"Office", "Plotter"}; };
  l.defaultName = [] { return std::string("Office"); };
  l.sheet = [](const std::string& name, PrinterSheet* s) {
    if (name == "Office") {
      *s = PrinterSheet{9, 1, 210, 297, 6.35, 4.2, 197.3, 288.6};
      return true;
    }
    if (name == "Plotter") {
      *s = PrinterSheet{1, 2, 279.4, 215.9, 0, 0, 279.4, 215.9};
      return true;
    }
    return false;
  };
  return l;
}

class Services : public ::testing::Test {
 protected:
  // The shell's frame host answers the help's questions (a user command's
  // function), as in the program: not only after a desktop case made it.
  static void SetUpTestSuite() {
    EnsureGuiTestApp();
    InstallShellFrameHost();
  }
  void SetUp() override {
    char tmpl[] = "/tmp/kvsvcXXXXXX";
    dir_ = mkdtemp(tmpl);
    util_set_profile_location((dir_ + "/t.ini").c_str(), nullptr);
    SetHelpOpener([this](const QUrl& url) {
      opened_.push_back(url.toLocalFile().toStdString());
      return true;
    });
    zdxapp::SetPageDefaults(PAGESETUP{});
  }
  void TearDown() override {
    util_set_profile_location(nullptr, nullptr);
    SetHelpOpener(nullptr);
    SetHelpRoot("");
    SetPrinterList({});
    ReleaseAppPrinter();
    SetPrintSetupRunner(nullptr);
    zdxapp::SetPrinterOpener(nullptr);
    zdxapp::SetPrinterDefaultsReader(nullptr);
    zdxapp::SetPageDefaults(PAGESETUP{});
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // A help folder root with en/ holding an index, two pages and keywords.
  std::string MakeHelp() {
    const std::string en = dir_ + "/help/en/";
    mkdir((dir_ + "/help").c_str(), 0700);
    mkdir(en.c_str(), 0700);
    for (const char* f : {"index.html", "interp.html", "mine.html", "ctx.html"}) std::ofstream(en + f) << "<p>x</p>\n";
    std::ofstream(en + "keywords.txt") << "# keyword, tab, page\n"
                                       << "Data=>Interpolation\tinterp.html\n"
                                       << "MyHelpFunction\tmine.html\n"
                                       << "0x2007E\tctx.html\n"
                                       << "Escape\t../../etc/passwd\n";
    SetHelpRoot(dir_ + "/help");
    return en;
  }
  std::string dir_;
  std::vector<std::string> opened_;
};

TEST_F(Services, PageDefaultsWithoutAndWithAPrinter) {
  // No printer: the record keeps the A4 start-up values and new pages get
  // the drawing area (100, -2742)-(1874, -100).
  PrinterList none;
  none.names = [] { return std::vector<std::string>{}; };
  none.defaultName = [] { return std::string(); };
  none.sheet = [](const std::string&, PrinterSheet*) { return false; };
  SetPrinterList(none);
  InstallPrinterServices();
  EXPECT_EQ(0, ReadPrinterDefaults(nullptr));
  EXPECT_FALSE(zdxapp::PrinterAvailable());
  CDocPage page;
  page.InitNewPage();
  const PAGESETUP& s = page.Setup();
  EXPECT_EQ((std::vector<int>{9, 1, 2100, 2970, 1974, 2842, 100, -2742, 1874, -100}),
            (std::vector<int>{s.paperSize, s.orientation, s.paperWidth, s.paperHeight, s.printableWidth,
                              s.printableHeight, s.margin[0], s.margin[1], s.margin[2], s.margin[3]}));

  // The default printer: sizes truncated to 0.1 mm, the drawing area 1 cm
  // inside the paper measured from the printable area's corner.
  SetPrinterList(FakePrinters());
  EXPECT_EQ(1, ReadPrinterDefaults(nullptr));
  EXPECT_TRUE(zdxapp::PrinterAvailable());
  PAGESETUP d;
  zdxapp::GetPageDefaults(&d);
  EXPECT_EQ((std::vector<int>{1, 9, 1, 1, 2100, 2970, 1973, 2886, 36, -2828, 1936, -58}),
            (std::vector<int>{d.usePrinterSetup, d.paperSize, d.orientation, d.reserved, d.paperWidth, d.paperHeight,
                              d.printableWidth, d.printableHeight, d.margin[0], d.margin[1], d.margin[2],
                              d.margin[3]}));
  // After choosing the plotter the record follows it: Letter landscape.
  EXPECT_EQ(1, Set(26, ql_build_params(nullptr, "s", "Plotter"), 1));
  EXPECT_EQ(1, ReadPrinterDefaults(nullptr));
  zdxapp::GetPageDefaults(&d);
  EXPECT_EQ((std::vector<int>{1, 2, 2794, 2159, 100, -2059, 2694, -100}),
            (std::vector<int>{d.paperSize, d.orientation, d.paperWidth, d.paperHeight, d.margin[0], d.margin[1],
                              d.margin[2], d.margin[3]}));
}

TEST_F(Services, PrintSetupReadsThePrinterAfterOkOnly) {
  SetPrinterList(FakePrinters());
  InstallPrinterServices();
  QPrinter* seen = nullptr;
  SetPrintSetupRunner([&](QPrinter* p) {
    seen = p;
    return false;
  });
  EXPECT_EQ(0, AppServiceCommand(ID_FILE_PRINT_SETUP));
  EXPECT_EQ(AppPrinter(), seen);
  PAGESETUP d;
  zdxapp::GetPageDefaults(&d);
  EXPECT_EQ(PAGESETUP{}, d);
  // OK with a PDF printer set to A5 landscape: the record is read from it.
  SetPrintSetupRunner([](QPrinter* p) {
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setPageSize(QPageSize(QPageSize::A5));
    p->setPageOrientation(QPageLayout::Landscape);
    return true;
  });
  EXPECT_EQ(1, AppServiceCommand(ID_FILE_PRINT_SETUP));
  zdxapp::GetPageDefaults(&d);
  EXPECT_EQ(11, d.paperSize);
  EXPECT_EQ(2, d.orientation);
  EXPECT_EQ(2100, d.paperWidth);
  EXPECT_EQ(1480, d.paperHeight);
  AppPrinter()->setOutputFormat(QPrinter::NativeFormat);
}

TEST_F(Services, PrinterIdsOverAFakeList) {
  SetPrinterList(FakePrinters());
  // get 28: no argument and two arguments list, one nonzero number names
  // the default printer, one zero lists again.
  EXPECT_EQ("Office|Plotter", Get(28, nullptr, 0));
  EXPECT_EQ("Office", Get(28, ql_build_params(nullptr, "d", 1.0), 1));
  EXPECT_EQ("Office|Plotter", Get(28, ql_build_params(nullptr, "d", 0.0), 1));
  EXPECT_EQ("Office|Plotter", Get(28, ql_build_params(nullptr, "dd", 1.0, 2.0), 2));
  // set 26 chooses a printer by name; an unknown one changes nothing.
  EXPECT_EQ(1, Set(26, ql_build_params(nullptr, "s", "Plotter"), 1));
  EXPECT_EQ("Plotter", SelectedPrinterName());
  EXPECT_EQ(0, Set(26, ql_build_params(nullptr, "s", "Nowhere"), 1));
  EXPECT_EQ("Plotter", SelectedPrinterName());
  EXPECT_EQ(-1, Set(26, ql_build_params(nullptr, "d", 3.0), 1));
  // set 28: no PostScript pass-through here.
  EXPECT_EQ(0, Set(28, ql_build_params(nullptr, "s", "Office"), 1));
  // With no printers at all: empty texts.
  PrinterList none;
  none.names = [] { return std::vector<std::string>{}; };
  none.defaultName = [] { return std::string(); };
  SetPrinterList(none);
  EXPECT_EQ("", Get(28, nullptr, 0));
  EXPECT_EQ("", Get(28, ql_build_params(nullptr, "d", 1.0), 1));
}

TEST_F(Services, ProgramFolderAndSectorSize) {
  const struct {
    const char* program;
    const char* folder;
  } cases[] = {{"/opt/inst/bin/korvane", "/opt/inst/"}, {"/bin/korvane", "/"}, {"/korvane", "/"}, {"korvane", ""}};
  for (const auto& c : cases) EXPECT_EQ(c.folder, zdxapp::ProgramDirectoryOf(c.program)) << c.program;
  // This test program lies in bin/ of the build folder, whose help/ the
  // program's build fills.
  char real[4096];
  ASSERT_TRUE(realpath((BinDir() + "..").c_str(), real));
  EXPECT_EQ(std::string(real) + "/", zdxapp::GetProgramDirectory());
  EXPECT_EQ(std::string(real) + "/help/en/", GetHelpFilePath());

  EXPECT_EQ(1, zdxapp::SetSectorSize(512));
  EXPECT_EQ(0, zdxapp::SetSectorSize(1024));
  EXPECT_EQ("512", Profile("Settings", "sector-size"));
  EXPECT_EQ(1, zdxapp::SetSectorSize(4096));
  EXPECT_EQ(4096, zdxapp::GetSectorSize());
}

TEST_F(Services, DateFormatsAddLoadAndSave) {
  CDateStringArray f;
  EXPECT_EQ(2, f.AddFormat("%x"));
  EXPECT_EQ(4, f.Count());
  EXPECT_EQ(4, f.AddFormat("%d.%m.%Y"));
  EXPECT_EQ(5, f.AddFormat("%D.%m.%Y"));  // case counts
  EXPECT_EQ(4, f.AddFormat("%d.%m.%Y"));
  // Five formats stored before; saving six (two of the user's) leaves
  // "nStrings" = 2 and no key from Format2 on.
  util_write_profile_int("DateTimeFormat", "nStrings", 5);
  for (int i = 0; i < 5; ++i)
    util_write_profile_string("DateTimeFormat", ("Format" + std::to_string(i)).c_str(), "old");
  f.Save();
  EXPECT_EQ("2", Profile("DateTimeFormat", "nStrings"));
  EXPECT_EQ("%d.%m.%Y", Profile("DateTimeFormat", "Format0"));
  EXPECT_EQ("%D.%m.%Y", Profile("DateTimeFormat", "Format1"));
  for (int i = 2; i < 5; ++i) EXPECT_EQ("(none)", Profile("DateTimeFormat", ("Format" + std::to_string(i)).c_str()));
  // Loading puts the fixed four first; a missing key is an empty format
  // (within the keys the section holds: another key stands beside them).
  util_write_profile_int("DateTimeFormat", "nStrings", 3);
  util_write_profile_string("DateTimeFormat", "Remark", "kept");
  CDateStringArray g;
  g.AddFormat("gone");
  g.Load();
  EXPECT_EQ(7, g.Count());
  EXPECT_EQ("%#c", g.GetFormat(1));
  EXPECT_EQ("%D.%m.%Y", g.GetFormat(5));
  EXPECT_EQ("", g.GetFormat(6));
  EXPECT_EQ("", g.GetFormat(99));
}

TEST_F(Services, LongDateFormsFollowTheLocale) {
  const double date = OleDateMake(2020, 3, 5, 7, 8, 9);
  const std::string longDate =
      QLocale::system().toString(QDate(2020, 3, 5), QLocale::LongFormat).toStdString();
  EXPECT_EQ(longDate, FormatOleDate(date, "%#x"));
  EXPECT_EQ(0u, FormatOleDate(date, "%#c").find(longDate + " "));
  EXPECT_NE(std::string::npos, longDate.find("2020"));
  EXPECT_EQ("5.3.2020 %", FormatOleDate(date, "%#d.%#m.%Y %%"));
}

TEST_F(Services, TimeLocaleIsPutBackWhenItsGuardGoes) {
  const std::string before = setlocale(LC_TIME, nullptr);
  {
    CSetLocale guard(LC_TIME, "C.UTF-8");
    EXPECT_STREQ("C.UTF-8", setlocale(LC_TIME, nullptr));
  }
  EXPECT_EQ(before, setlocale(LC_TIME, nullptr));
}

TEST_F(Services, HelpOpensThePageOfTheKeyword) {
  const std::string en = MakeHelp();
  struct Case {
    const char* keyword;
    std::string page;
  } cases[] = {{"Data=>Interpolation", en + "interp.html"},
               {"data=>INTERPOLATION", en + "interp.html"},
               {"No such keyword", en + "index.html"},
               {"", en + "index.html"},
               {"Escape", en + "index.html"}};  // pages lie in the help folder only
  for (const Case& c : cases) {
    opened_.clear();
    EXPECT_TRUE(ShowHelpKeyword(c.keyword));
    EXPECT_EQ(std::vector<std::string>{c.page}, opened_) << c.keyword;
  }
  // set 54: the program's help, or an explicit folder (or a file in it).
  opened_.clear();
  EXPECT_EQ(1, Set(54, ql_build_params(nullptr, "s", "Data=>Interpolation"), 1));
  EXPECT_EQ(1, Set(54, ql_build_params(nullptr, "ss", "MyHelpFunction", (en + "keywords.txt").c_str()), 2));
  EXPECT_EQ(0, Set(54, ql_build_params(nullptr, "ss", "MyHelpFunction", ""), 2));
  EXPECT_EQ((std::vector<std::string>{en + "interp.html", en + "mine.html"}), opened_);
  // Without a help folder nothing opens and set 54 gives 0.
  SetHelpRoot(dir_ + "/nohelp");
  opened_.clear();
  EXPECT_EQ(0, Set(54, ql_build_params(nullptr, "s", "Data=>Interpolation"), 1));
  AppHelpContents();
  EXPECT_TRUE(opened_.empty());
}

TEST_F(Services, ApplicationHelpForUserCommandsAndContexts) {
  const std::string en = MakeHelp();
  ASSERT_GT(DefineUserCommand(-1, "MyHelpFunction(1)", "tip", "status", "text", nullptr, nullptr), 0);
  int id = -1;
  ASSERT_GT(FindUserCommand("MyHelpFunction", &id), 0);
  AppWinHelp(0x10000 + unsigned(id), HELP_CONTEXT);   // a user command: its function
  AppWinHelp(0x10000, HELP_CONTEXT);                  // n = 0: the index
  AppWinHelp(0x20000 + 126, HELP_CONTEXT);            // a plain dialog's context
  AppWinHelp(0x20000 + 999, HELP_CONTEXT);            // an unknown context: the index
  AppHelpContents();
  EXPECT_EQ((std::vector<std::string>{en + "mine.html", en + "index.html", en + "ctx.html", en + "index.html",
                                      en + "index.html"}),
            opened_);
  DefineUserCommand(id, "", nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Services, ShippedHelpHasEveryPageItNames) {
  for (const char* lang : {"en", "de"}) {
    const std::string folder = BinDir() + "../help/" + lang + "/";
    std::ifstream kw(folder + "keywords.txt");
    ASSERT_TRUE(kw) << folder;
    ASSERT_TRUE(std::ifstream(folder + "index.html")) << folder;
    std::string line;
    int entries = 0;
    while (std::getline(kw, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t tab = line.find('\t');
      ASSERT_NE(std::string::npos, tab) << line;
      EXPECT_TRUE(std::ifstream(folder + line.substr(tab + 1))) << lang << ": " << line;
      ++entries;
    }
    EXPECT_GE(entries, 47) << lang;
    EXPECT_EQ("data-interpolation.html", HelpPageFor(folder, "Data=>Interpolation"));
    EXPECT_EQ("data-interpolation.html", HelpPageFor(folder, "0x2007E"));
  }
}

static std::string g_optionsHome;
static std::string OptionsHome() { return g_optionsHome; }

TEST_F(Services, OptionsAndAboutCommands) {
  g_optionsHome = dir_ + "/";
  SetOptionsHomeFolder(&OptionsHome);
  // The float choice stays through the dialog's OK.
  util_write_profile_int("Settings", "XYDataFormat", 9);
  GetBrenvikSettings().SetXYDataFormat(9);
  if (CZdxApp* app = GetApp()) app->m_xyDataFormat = 9;
  std::vector<int> asked;
  {
    DialogDriver driver;
    driver.Then([&](QDialog& d) {
      if (auto* m = dynamic_cast<CModalDialog1*>(&d)) asked.push_back(m->TemplateId());
      d.reject();
    });
    EXPECT_EQ(1, AppServiceCommand(ID_OPTIONS));
  }
  EXPECT_EQ((std::vector<int>{115}), asked);
  EXPECT_FALSE(std::ifstream(dir_ + "/korvane.inb")) << "Cancel saves nothing";
  // About shows its dialog; OK ends it.
  std::string aboutTitle;
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      aboutTitle = d->windowTitle().toStdString();
      d->accept();
    }
  });
  EXPECT_EQ(1, AppServiceCommand(ID_APP_ABOUT));
  EXPECT_FALSE(aboutTitle.empty());
  EXPECT_EQ(-1, AppServiceCommand(57607));
  // After OK the XY data format is written back and the options file saved.
  {
    DialogDriver driver;
    driver.Then([](QDialog& d) { d.accept(); });
    EXPECT_TRUE(OnToolsOptions());
  }
  EXPECT_EQ("9", Profile("Settings", "XYDataFormat"));
  GetBrenvikSettings().SetXYDataFormat(10);
  if (CZdxApp* app = GetApp()) app->m_xyDataFormat = 10;
  EXPECT_TRUE(std::ifstream(dir_ + "/korvane.inb"));
  SetOptionsHomeFolder(nullptr);
}

TEST_F(Services, ProgressDialogFromItsTemplateInBothLanguages) {
  const struct {
    const char* library;
    const char* printing;
    const char* onThe;
    const char* cancel;
  } cases[] = {{"liblm_res_e.so", "Printing", "on the", "Cancel"}, {"liblm_res_g.so", "Drucke", "auf", "Abbrechen"}};
  for (const auto& c : cases) {
    std::string why;
    fc::AfxSetResourceLibrary(fc::ResourceLibrary::Load(BinDir() + c.library, &why));
    CPrintingDialog dlg(nullptr);
    EXPECT_EQ("Korvane", dlg.windowTitle().toStdString());
    std::vector<std::string> texts;
    for (QLabel* l : dlg.findChildren<QLabel*>()) texts.push_back(l->text().toStdString());
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), c.printing)) << c.library;
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), c.onThe)) << c.library;
    auto* cancel = dlg.findChild<QPushButton*>(QString::number(IDCANCEL));
    ASSERT_NE(nullptr, cancel) << c.library;
    EXPECT_EQ(c.cancel, cancel->text().toStdString());
    dlg.SetItemText(kPrintingPage, "Page 3");
    EXPECT_EQ("Page 3", dlg.findChild<QLabel*>(QString::number(kPrintingPage))->text().toStdString());
    cancel->click();
    EXPECT_TRUE(UserAbort());
    // The dialog bases build their template too.
    CModalDialog1 modal(30722, nullptr);
    EXPECT_NE(nullptr, modal.findChild<QLabel*>(QString::number(kPrintingPort))) << c.library;
  }
  fc::AfxResetResourceLibraries();
  // Without a library the progress dialog builds its controls itself.
  CPrintingDialog bare(nullptr);
  EXPECT_EQ(4 + 2, int(bare.findChildren<QLabel*>().size()));
  EXPECT_EQ(1, int(bare.findChildren<QPushButton*>().size()));
  CModalDialog1 empty(30722, nullptr);
  EXPECT_EQ(nullptr, empty.findChild<QLabel*>(QString::number(kPrintingPort)));
}

// Scripts' printing on a named printer: the job goes to the printer's
// device with each page's orientation; an unknown printer is an error.
TEST_F(Services, ScriptPrintsOnANamedPrinter) {
  if (Shell("command -v pdfinfo").empty()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  CZdxDoc doc;
  doc.OnNewDocument();
  doc.SetTitle("A title of exactly forty characters long");
  for (int i = 0; i < 3; ++i) doc.AddPage(doc.NewPageEntry(), true);
  CDocPage* turned = doc.LoadPage(1);
  turned->Setup().orientation = 2;
  std::swap(turned->Setup().paperWidth, turned->Setup().paperHeight);
  turned->SetSize(turned->Setup().paperWidth, turned->Setup().paperHeight);
  const std::string out = dir_ + "/office.pdf";
  std::string title;
  zdxapp::SetPrinterOpener([&](const std::string& name, const std::string& t, std::string*) -> QPagedPaintDevice* {
    if (name != "Office") return nullptr;
    title = t;
    auto* w = new QPdfWriter(QString::fromStdString(out));
    w->setTitle(QString::fromStdString(t));
    w->setPageSize(QPageSize(QPageSize::A4));
    w->setPageMargins(QMarginsF(0, 0, 0, 0));
    return w;
  });
  EXPECT_EQ(3, doc.PrintPages("Office", 0, 2));
  EXPECT_EQ("A title of exactly forty charac", title);
  const std::string info = Shell("pdfinfo -f 1 -l 3 '" + out + "' 2>&1");
  EXPECT_NE(std::string::npos, info.find("Pages:           3")) << info;
  EXPECT_NE(std::string::npos, info.find("Page    1 size:  595")) << info;
  EXPECT_NE(std::string::npos, info.find("Page    2 size:  842 x 595")) << info;
  EXPECT_NE(std::string::npos, info.find("Page    3 size:  595")) << info;
  // The desktop's own opener: a printer the system does not have.
  InstallPrinterServices();
  EXPECT_EQ(0, doc.PrintPages("No Such Printer 42", 0, 2));
  EXPECT_NE(std::string::npos, doc.LastError().find("No Such Printer 42")) << doc.LastError();
}

}  // namespace
