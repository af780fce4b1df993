// The desktop program offscreen as a user meets it first: a document made,
// saved and opened again from the command window, the shipped start-up
// script's menu entries, documents that cannot be read, and script errors
// in the event window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

#include "desktop_fixture.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/doc_page.h"
#include "shell/doc_templates.h"
#include "shell/page_frame.h"
#include "dialogs/shell_base.h"
#include "shell/toolbar_classes.h"
#include "shell/user_commands.h"
#include "util/util_profile.h"
#include "zd_doc/zd_doc.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

class DesktopScripts : public DesktopFixture {
 protected:
  void SetUp() override {
    dir_ = MakeScratchHome("kvscripts");
    unsetenv("KORVANE_INI");
    unsetenv("KORVANE_USER_NAME");
    UsePolicy(dir_);
    util_set_profile_location(nullptr, nullptr);
    ResetUserCommands();
    ResetConsoleBridge();
    CConsoleBuffer::Free();
    SetMessageBoxScript([this](const std::string& text, unsigned) {
      boxes_.push_back(text);
      return int(IDOK);
    });
  }

  void TearDown() override {
    app_.reset();
    SetMessageBoxScript(nullptr);
    util_set_policy_file_for_testing(nullptr, 1);
    util_set_profile_location(nullptr, nullptr);
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  CZdxApp* Start(const std::vector<std::string>& args) {
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = bin_dir();
    app_->m_userLanguageIsGerman = [] { return false; };
    if (!app_->InitInstance(args)) return nullptr;
    return app_.get();
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // The texts of the event window's rows (source, then text).
  static std::vector<std::string> EventRows() {
    std::vector<std::string> rows;
    if (!g_mainFrame || !g_mainFrame->EventWindow()) return rows;
    auto* list = g_mainFrame->EventWindow()->findChild<QTreeWidget*>();
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
      rows.push_back(list->topLevelItem(i)->text(2).toStdString() + "|" + list->topLevelItem(i)->text(3).toStdString());
    return rows;
  }

  // Steps that type each line at the prompt in turn.
  static std::vector<std::function<bool()>> Typing(const std::vector<std::string>& lines) {
    std::vector<std::function<bool()>> steps;
    for (const std::string& l : lines) steps.push_back([l] { return Type(l.c_str()); });
    return steps;
  }

  // A picture of the screen for looking at, when KV_SHOT_DIR names a folder
  // (run under Xvfb with the xcb platform for the real window system).
  static void Shot(const char* name) {
    const char* dir = std::getenv("KV_SHOT_DIR");
    if (!dir) return;
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    if (QScreen* screen = QGuiApplication::primaryScreen())
      screen->grabWindow(0).save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
  }

  static bool ConsoleHas(const std::string& text) { return Console().find(text) != std::string::npos; }

  std::string dir_;
  std::vector<std::string> boxes_;
};

const char* kPlainStartup =
    "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
    "ObjSet(app, 39);\n"
    "ObjSet(app, 33, 1);\n";

TEST_F(DesktopScripts, CommandWindowMakesSavesAndReopensADocument) {
  ASSERT_TRUE(Start({"-ini", Write("s.vn", kPlainStartup)}));
  const std::string file = dir_ + "/made.zdx";
  std::vector<std::function<bool()>> steps = Typing({
      "d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p);",
      "L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L); e = ObjCreate(\"OBJ_ELLIPSE\");",
      "if (d != 0 && p != 0 && L != 0 && e != 0) { print \"all made\" }",
      "ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"line\", 1:10, (1:10) .* 2));",
      "if (ObjSet(d, 18, \"" + file + "\")) { print \"saved\" }",
      "ObjDestroy(d);",
      "d2 = ObjCreate(\"OBJ_DOCUMENT\", \"" + file + "\");",
      "if (d2 != 0 && ObjGet(d2, 13) == 1) { print \"reopened\" }",
  });
  size_t windowsWhileMade = 0, windowsAfterReopen = 0;
  bool reopenedHasWindow = false;
  steps.insert(steps.begin() + 3, [&] {
    if (!AtPrompt()) return false;
    windowsWhileMade = GetPageTemplate()->Documents().size();
    return true;
  });
  steps.push_back([&] {
    if (!AtPrompt() || !ConsoleHas("reopened")) return false;
    windowsAfterReopen = GetPageTemplate()->Documents().size();
    for (CZdxDoc* d : GetPageTemplate()->Documents())
      if (d->GetPathName() == file) reopenedHasWindow = GetPageTemplate()->FrameOf(d) != nullptr;
    g_mainFrame->close();
    return true;
  });
  Drive(steps);
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(ConsoleHas("all made")) << Console();
  EXPECT_TRUE(ConsoleHas("saved")) << Console();
  EXPECT_TRUE(ConsoleHas("reopened")) << Console();
  // The script's documents live in page windows, as the user's do.
  EXPECT_EQ(windowsWhileMade, 1u);
  EXPECT_EQ(windowsAfterReopen, 1u);
  EXPECT_TRUE(reopenedHasWindow);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

TEST_F(DesktopScripts, ShippedStartupScriptMenuEntriesMakeDocuments) {
  // The start-up script beside the program, as installed.
  const std::string shipped = bin_dir() + "startup/startup.vn";
  ASSERT_EQ(access(shipped.c_str(), R_OK), 0) << shipped;
  Write("columns.txt", "time volts amps\n0 1 5\n1 2 4\n2 4 3\n3 8 2\n");
  ASSERT_TRUE(Start({"-ini", shipped}));
  QStringList plotMenu;
  for (QAction* a : g_mainFrame->menuBar()->actions())
    if (a->text() == "&Plot" && a->menu())
      for (QAction* item : a->menu()->actions()) plotMenu << item->text();
  EXPECT_EQ(plotMenu, (QStringList{"&New diagram page", "&Plot text file..."}));
  std::vector<std::string> names;
  int diagrams = 0, datasets = -1;
  Drive({
      [] { return AtPrompt() && g_mainFrame->SendMessage(WM_COMMAND, 40001, 0) == 1; },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        return Type(("PlotColumns(\"" + dir_ + "/columns.txt\")").c_str());
      },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 2) return false;
        for (CZdxDoc* d : GetPageTemplate()->Documents()) names.push_back(d->GetTitle());
        if (std::getenv("KV_SHOT_DIR")) {
          g_mainFrame->resize(1200, 900);
          g_mainFrame->MdiArea()->tileSubWindows();
          Shot("plotted_tiled");
          if (QMdiSubWindow* w = g_mainFrame->MdiArea()->subWindowList().isEmpty() ? nullptr
                                                                                 : g_mainFrame->MdiArea()->subWindowList().back())
            w->showMaximized();
          Shot("plotted_maximised");
          g_mainFrame->resize(700, 500);
          Shot("plotted_small");
        }
        CZdxDoc* plotted = GetPageTemplate()->Documents().back();
        CDocPage* page = plotted->GetCurrentPage();
        // The diagrams holding datasets, and their datasets.
        datasets = 0;
        for (CLayer* l : page && page->GetLayerList() ? page->GetLayerList()->Layers() : std::vector<CLayer*>()) {
          const int n = int(l->DataSets().Items().size());
          diagrams += n > 0;
          datasets += n;
        }
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(diagrams, 1);
  EXPECT_EQ(datasets, 2);  // volts and amps against time
  // Leaving the program asks about each unsaved document in the order they
  // were opened; the fixture's answer (OK) counts as No.
  ASSERT_EQ(boxes_.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    std::string title = names[i];  // the caption's title carries the " *" of a modified document
    if (title.size() > 2 && title.compare(title.size() - 2, 2, " *") == 0) title.resize(title.size() - 2);
    EXPECT_EQ(boxes_[i], "Save changes to " + title + "?");
  }
}

TEST_F(DesktopScripts, BrokenStartupScriptIsToldAndTheProgramStarts) {
  ASSERT_TRUE(Start({"-ini", Write("broken.vn", std::string(kPlainStartup) + "x = 1 + \"two\";\n")}));
  std::vector<std::string> rows;
  Drive({[&] {
    if (!AtPrompt()) return false;
    rows = EventRows();
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_TRUE(ConsoleHas("broken.vn")) << Console();
  EXPECT_FALSE(timed_out_);  // the prompt came: the program started
  bool logged = false;
  for (const std::string& r : rows) logged |= r.find("broken.vn(4)") != std::string::npos;
  EXPECT_TRUE(logged) << testing::PrintToString(rows);
}

TEST_F(DesktopScripts, ErrorsOfLoadedFilesAndThePromptReachTheUser) {
  ASSERT_TRUE(Start({"-ini", Write("s.vn", kPlainStartup)}));
  const std::string bad = Write("bad.vn", "a = 1;\nb = a + [1, 2] * [3, 4];\n");
  std::vector<std::string> rows;
  Drive({
      [&] { return Type(("load(\"" + bad + "\")").c_str()); },
      [&] { return ConsoleHas("Line: 2") && Type(("eval_file(\"" + bad + "\")").c_str()); },
      [&] { return ConsoleHas("eval_file:") && Type("y = undefined_thing + 1"); },
      [&] {
        if (!AtPrompt()) return false;
        rows = EventRows();
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  const std::string console = Console();
  // load: the file's own report, with its file and line.
  EXPECT_NE(console.find("File: " + bad + " Line: 2"), std::string::npos) << console;
  // eval_file: its message says where in the file.
  EXPECT_NE(console.find("(File: " + bad + " Line: 2)"), std::string::npos) << console;
  int fileRows = 0, promptRows = 0;
  for (const std::string& r : rows) {
    fileRows += r.find("bad.vn(2)") != std::string::npos;
    promptRows += r.find("Quillet|line ") != std::string::npos;  // source, then text
  }
  EXPECT_GE(fileRows, 1);
  EXPECT_GE(promptRows, 1);
}

// Files that carry the compound-file signature but cannot be read, and one
// that cannot be read at all: File > Open (here the application's opening)
// says why once, in a box and in the event window, and the program goes on.
TEST_F(DesktopScripts, DamagedDocumentsSayWhyAndTheProgramGoesOn) {
  std::string header(512, '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 8; ++i) header[size_t(i)] = char(sig[i]);
  header[26] = 3;
  header[28] = char(0xFE), header[29] = char(0xFF);
  struct Case {
    const char* name;
    std::string bytes;
    bool readable;
  } cases[] = {
      {"cut.zdx", header.substr(0, 100), true},
      {"damaged.zdx", header + std::string(1024, 'x'), true},
      {"locked.zdx", header, false},
  };
  ASSERT_TRUE(Start({"-ini", Write("s.vn", kPlainStartup)}));
  std::vector<size_t> boxesPerFile;
  std::vector<std::string> rows;
  Drive({[&] {
    if (!AtPrompt()) return false;
    for (const Case& c : cases) {
      const std::string p = Write(c.name, c.bytes);
      if (!c.readable) chmod(p.c_str(), 0);
      const size_t before = boxes_.size();
      EXPECT_EQ(AppOpenDocumentFile(p), nullptr) << c.name;
      boxesPerFile.push_back(boxes_.size() - before);
      EXPECT_FALSE(LastOpenFailure().empty()) << c.name;
    }
    rows = EventRows();
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_);
  const bool root = geteuid() == 0;  // root reads a file without permissions
  for (size_t i = 0; i < boxesPerFile.size(); ++i) {
    if (cases[i].readable || !root) {
      EXPECT_EQ(boxesPerFile[i], 1u) << cases[i].name;
    }
  }
  ASSERT_GE(boxes_.size(), 2u);
  EXPECT_NE(boxes_[0].find("cut.zdx: unexpected file format; the file is damaged"), std::string::npos) << boxes_[0];
  int openRows = 0;
  for (const std::string& r : rows) openRows += r.rfind("Open|", 0) == 0;
  EXPECT_EQ(openRows, int(boxes_.size()));
  // A file of another kind is no damaged document: the script callback
  // ("OnOpenDocumentCallback") may take it.
  EXPECT_EQ(UnreadableDocumentReason(dir_ + "/s.vn"), "");
}

// On the command line a document that cannot be opened ends start-up, and
// the reason is on standard error.
TEST_F(DesktopScripts, DamagedDocumentOnTheCommandLineEndsStartUpWithItsReason) {
  std::string header(100, '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 8; ++i) header[size_t(i)] = char(sig[i]);
  const std::string p = Write("cut.zdx", header);
  const std::string err = dir_ + "/stderr.txt";
  // The program itself, offscreen, as a user starts it.
  const std::string cmd = "cd '" + dir_ + "' && QT_QPA_PLATFORM=offscreen '" + bin_dir() + "korvane' '" + p +
                          "' >/dev/null 2>'" + err + "' </dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("korvane: " + p + ": unexpected file format; the file is damaged"), std::string::npos)
      << text.str();
}

// A saved document cut short (its later curves lie past the cut) and files
// that are no document at all: every way in (File > Open, the recent-file
// list, a script's ObjCreate) refuses them with one box naming the file and
// what is wrong, and the document cut short never opens with curves
// missing.
TEST_F(DesktopScripts, CutAndForeignFilesAreRefusedByEveryWayIn) {
  ASSERT_TRUE(Start({"-ini", Write("s.vn", kPlainStartup)}));
  const std::string whole = dir_ + "/two.zdx", cut = dir_ + "/cut.zdx";
  std::string noise;
  for (uint32_t i = 0, x = 7; i < 3000; ++i) noise.push_back(char((x = x * 1103515245u + 12345) >> 16));
  const std::string garbage = Write("garbage.zdx", noise), line = Write("line.zdx", "one line of text\n");
  struct Seen {
    std::string path;
    bool refused = false;
    size_t boxes = 0;
    std::string box;
  };
  std::vector<Seen> seen;
  auto open = [&](const std::string& p, const std::function<void*()>& how) {
    Seen s{p};
    const size_t before = boxes_.size();
    s.refused = how() == nullptr;
    s.boxes = boxes_.size() - before;
    if (s.boxes) s.box = boxes_.back();
    seen.push_back(s);
  };
  size_t recentAfter = 99, boxesBeforeScript = 0;
  std::vector<std::function<bool()>> steps = Typing({
      "d = ObjCreate(\"OBJ_DOCUMENT\"); x = (1:4000) / 100;",
      "for (k in 1:2) { p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p); U = ObjCreate(\"OBJ_LAYER\"); "
      "L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, [U, L]); ObjSet(U, 20, ObjCreate(\"OBJ_XYDATASET\", \"u\", x, x)); "
      "ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"a\", x, k * x)); "
      "ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"b\", x, x / k)); }",
      "if (ObjSet(d, 18, \"" + whole + "\")) { print \"saved\" }",
      "ObjDestroy(d);",
  });
  steps.push_back([&] {
    if (!AtPrompt() || !ConsoleHas("saved")) return false;
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Write("cut.zdx", bytes.substr(0, bytes.size() / 2));
    for (const std::string& p : {cut, garbage, line}) open(p, [&] { return AppOpenDocumentFile(p); });
    // The recent-file list: the entry goes when its file does not open.
    AddToRecentFileList(cut);
    for (size_t i = 0; i < RecentFileList().size(); ++i)
      if (RecentFileList()[i] == cut) open(cut, [&] {
          OpenRecentFile(int(i));
          return GetPageTemplate()->FindDocument(cut, false);
        });
    recentAfter = size_t(std::count(RecentFileList().begin(), RecentFileList().end(), cut));
    boxesBeforeScript = boxes_.size();
    return Type(("d3 = ObjCreate(\"OBJ_DOCUMENT\", \"" + cut + "\"); if (d3 == 0) { print \"no document\" }").c_str());
  });
  size_t documentsLeft = 99;
  steps.push_back([&] {
    if (!AtPrompt() || !ConsoleHas("no document")) return false;
    documentsLeft = GetPageTemplate()->Documents().size();
    g_mainFrame->close();
    return true;
  });
  Drive(steps);
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  ASSERT_EQ(seen.size(), 4u);
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.refused) << s.path;
    EXPECT_EQ(s.boxes, 1u) << s.path;
    EXPECT_EQ(s.box.rfind(s.path, 0), 0u) << s.box;  // the box starts with the file's name
  }
  for (size_t i : {size_t(0), size_t(3)}) {
    EXPECT_NE(seen[i].box.find("damaged"), std::string::npos) << seen[i].box;
    EXPECT_NE(seen[i].box.find("\"Data "), std::string::npos) << seen[i].box;
  }
  for (size_t i : {size_t(1), size_t(2)})
    EXPECT_NE(seen[i].box.find("is not a Korvane document"), std::string::npos) << seen[i].box;
  EXPECT_EQ(recentAfter, 0u);
  // The script's attempt: 0, and its own box naming the damage.
  ASSERT_GT(boxes_.size(), boxesBeforeScript);
  EXPECT_NE(boxes_.back().find(cut + ": the file is damaged"), std::string::npos) << boxes_.back();
  EXPECT_EQ(documentsLeft, 0u);
}

// On the command line a document cut short, and a file that is no
// document, end start-up with the reason on standard error.
TEST_F(DesktopScripts, CutAndForeignFilesOnTheCommandLineSayWhy) {
  // A saved document from the page model, cut in half.
  const std::string whole = dir_ + "/two.zdx";
  const std::string made = "cd '" + dir_ + "' && '" + bin_dir() +
                           "quillet' -e 'd = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); "
                           "ObjSet(d, 1, p); L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L); x = (1:4000) / 100; "
                           "ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"a\", x, x)); "
                           "ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"b\", x, 2 * x)); ObjSet(d, 18, \"two.zdx\");' "
                           ">/dev/null 2>&1";
  [[maybe_unused]] const int rc = std::system(made.c_str());
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 20000u);
  struct Case {
    std::string path, reason;
  } cases[] = {
      {Write("cut.zdx", bytes.substr(0, bytes.size() / 2)), ": the file is damaged"},
      {Write("garbage.zdx", std::string("\x01\xfe\x7fgarbage\x00\x10", 12) + std::string(500, '\x9c')),
       " is not a Korvane document"},
      {Write("line.zdx", "one line of text\n"), " is not a Korvane document"},
  };
  for (const Case& c : cases) {
    const std::string err = dir_ + "/stderr.txt";
    // A box nobody closes would hold start-up: the time-out ends it.
    const std::string cmd = "cd '" + dir_ + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" + bin_dir() +
                            "korvane' '" + c.path + "' >/dev/null 2>'" + err + "' </dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.path;
    std::ifstream e(err);
    std::stringstream text;
    text << e.rdbuf();
    EXPECT_NE(text.str().find("korvane: " + c.path + c.reason), std::string::npos) << text.str();
  }
}

}  // namespace
