// The hooks of the lower libraries that only the desktop program fills:
// after start-up they answer with the desktop's behaviour, not with the
// quiet forms the libraries keep for headless programs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "dialogs/app_help.h"
#include "dialogs/shell_base.h"
#include "dialogs/tool_dialogs.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "editors/console_buffer.h"
#include "lm_data/scatter.h"
#include "lm_lib/lm_lib.h"
#include "model/doc_page.h"
#include "model/page_view.h"
#include "model/undo.h"
#include "progress/progress_dlg.h"
#include "shell/doc_templates.h"
#include "shell/main_frame.h"
#include "shell/page_frame.h"
#include "shell/page_window.h"
#include "shell/zdx_app.h"
#include "util/util_profile.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

const char* kStartup =
    "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
    "ObjSet(app, 39);\n"
    "ObjSet(app, 33, 1);\n";

int g_beeps = 0;
void CountBeep(unsigned) { ++g_beeps; }

class InstalledHooks : public DesktopFixture {
 protected:
  void SetUp() override {
    dir_ = MakeScratchHome("kvhooks");
    unsetenv("KORVANE_INI");
    unsetenv("KORVANE_USER_NAME");
    // No splash: a policy file says so.
    UsePolicy(dir_);
    util_set_profile_location(nullptr, nullptr);
    ResetConsoleBridge();
    CConsoleBuffer::Free();
    SetMessageBoxScript([](const std::string&, unsigned) { return int(IDOK); });
  }

  void TearDown() override {
    app_.reset();
    SetMessageBoxScript(nullptr);
    SetHelpOpener(nullptr);
    SetHelpRoot("");
    SetConsoleBeepHook(nullptr);
    util_set_policy_file_for_testing(nullptr, 1);
    util_set_profile_location(nullptr, nullptr);
    std::string cmd = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p) << text;
    return p;
  }

  // Starts the program with the start-up script; false when it did not.
  bool Start() {
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = bin_dir();
    app_->m_userLanguageIsGerman = [] { return false; };
    return app_->InitInstance({"-ini", Write("startup.vn", kStartup), "-IniFileName", Write("t.ini", "")});
  }

  std::string dir_;
};

// While a large XYZ dataset is gridded, the dataset library's progress
// procedure shows the "Interpolation" window over the main frame (disabled
// meanwhile) and removes it at the end.
TEST_F(InstalledHooks, InterpolationProgressShowsItsWindowOverTheMainFrame) {
  ASSERT_TRUE(Start());
  bool shown = false, frameDisabled = false, ownedByFrame = false, closed = false;
  std::string title;
  Drive({[&] {
    if (!AtPrompt()) return false;
    lmdata::ProgressCallback(1, -1);  // the first stage starts
    if (CProgressDlg* dlg = CurrentProgressDialog()) {
      shown = dlg->isVisible();
      title = dlg->windowTitle().toStdString();
      ownedByFrame = dlg->parentWidget() == g_mainFrame;
      frameDisabled = !g_mainFrame->isEnabled();
    }
    lmdata::ProgressCallback(0, -3);  // the computation ends
    closed = CurrentProgressDialog() == nullptr && g_mainFrame->isEnabled();
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(title, "Interpolation");
  EXPECT_TRUE(ownedByFrame);
  EXPECT_TRUE(frameDisabled);
  EXPECT_TRUE(closed);
}

// A script dialog's Help opens the page of its keyword in the help folder
// the script named; a file that is no help of ours sends the keyword to the
// program's own help.
TEST_F(InstalledHooks, ScriptDialogHelpOpensTheNamedHelp) {
  const std::string mine = dir_ + "/myhelp/";
  const std::string ours = dir_ + "/help/";
  for (const std::string& d : {mine, ours, ours + "en", ours + "de", dir_ + "/nohelp"}) mkdir(d.c_str(), 0700);
  std::ofstream(mine + "keywords.txt") << "Calibrate\tcalibrate.html\n";
  std::ofstream(ours + "en/keywords.txt") << "Calibrate\tours.html\n";
  std::ofstream(ours + "de/keywords.txt") << "Calibrate\tours.html\n";
  SetHelpRoot(ours);
  std::vector<std::string> opened;
  SetHelpOpener([&opened](const QUrl& url) {
    opened.push_back(QUrl(url).fileName().toStdString());
    return true;
  });
  ASSERT_TRUE(Start());
  // The handler the dialogs call (taken out and put back as it was).
  ScriptDialogHelpHandler help = SetScriptDialogHelpHandler(nullptr);
  SetScriptDialogHelpHandler(help);
  ASSERT_NE(help, nullptr);
  const int before = HelpCallLog().keywords;
  help("Calibrate", (mine + "tools.chm").c_str());
  help("Calibrate", (dir_ + "/nohelp/tools.chm").c_str());
  EXPECT_EQ(opened, (std::vector<std::string>{"calibrate.html", "ours.html"}));
  EXPECT_GE(HelpCallLog().keywords, before + 2);
  EXPECT_EQ(Console().find("Help: Calibrate"), std::string::npos);  // not the console's text form
  Drive({[&] {
    if (!AtPrompt()) return false;
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
}

// Undo and Redo with nothing to do beep.
TEST_F(InstalledHooks, EmptyUndoAndRedoBeep) {
  ASSERT_TRUE(Start());
  g_beeps = 0;
  SetConsoleBeepHook(CountBeep);
  CUndoStack stack;
  EXPECT_FALSE(stack.Undo());
  EXPECT_FALSE(stack.Redo());
  EXPECT_EQ(g_beeps, 2);
  Drive({[&] {
    if (!AtPrompt()) return false;
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
}

// A double click on the running data cursor asks the page view for the
// cursor configuration: the page window opens "Data Cursor Configuration".
TEST_F(InstalledHooks, DataCursorConfigurationOpensFromThePageView) {
  ASSERT_TRUE(Start());
  bool busy = false, dialogSeen = false;
  Drive({[&] {
    if (busy || !AtPrompt()) return false;
    busy = true;
    CreateDocTemplates(g_mainFrame->MdiArea());
    auto* doc = static_cast<CZdxDoc*>(GetPageTemplate()->OpenDocumentFile(nullptr, true));
    if (!doc) {
      ADD_FAILURE() << "no page document";
      g_mainFrame->close();
      return true;
    }
    doc->AddPage(doc->NewPageEntry(), true);
    doc->ShowPage(0);
    CZdFrame* frame = GetPageTemplate()->FrameOf(doc);
    frame->SyncWithDocument();
    g_mainFrame->MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
    CZdxView* view = frame->ViewOf(doc->GetCurrentPage());
    EXPECT_FALSE(doc->GetCurrentPage()->GetLayerList()->Layers().empty());
    // Looks for the dialog for up to 5 s and answers Cancel.
    auto* closer = new QTimer(g_mainFrame);
    QObject::connect(closer, &QTimer::timeout, [&dialogSeen, closer, tries = 0]() mutable {
      if (auto* dlg = dynamic_cast<CCursorConfigDlg*>(QApplication::activeModalWidget())) {
        dialogSeen = true;
        dlg->reject();
        closer->stop();
      } else if (++tries > 250) {
        closer->stop();
      }
    });
    closer->start(20);
    // What the diagram tools call on a double click on the cursor.
    view->OnCursorConfig();
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_TRUE(dialogSeen);
}

}  // namespace
