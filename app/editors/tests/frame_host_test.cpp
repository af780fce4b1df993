// The dialogs and editors without the desktop shell: what they ask of the
// main frame and the application goes to the frame host, and without one
// they behave as in a program without a main window. This program links
// the dialogs and editors but not the shell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QUrl>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/app_help.h"
#include "dialogs/dialog_owner.h"
#include "dialogs/frame_host.h"
#include "editors/cmd_window.h"
#include "editors/console_bridge.h"
#include "editors/sci_doc.h"

namespace {

void EnsureApp() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char arg0[] = "frame_host_tests";
    static char* argv[] = {arg0, nullptr};
    new QApplication(argc, argv);
  }
}

// A main window with an MDI area that records what is asked of it.
class RecordingHost : public FrameHost {
 public:
  QMainWindow window;
  QMdiArea* area = new QMdiArea(&window);
  bool english = true;
  std::vector<std::string> calls;

  RecordingHost() { window.setCentralWidget(area); }
  QWidget* MainWindow() override { return &window; }
  QMdiArea* MdiArea() override { return area; }
  void SetStatusTexts(const char* text0, const char* text1, const char* text2) override {
    calls.push_back(std::string("status ") + (text0 ? text0 : "-") + "|" + (text1 ? text1 : "-") + "|" +
                    (text2 ? text2 : "-"));
  }
  void ClearFormatBarFaces() override { calls.push_back("faces"); }
  void CommandWindowClosed(CCmd*) override { calls.push_back("closed"); }
  void SetWindowMenuKind(QMdiSubWindow*, int kind) override { calls.push_back("menu " + std::to_string(kind)); }
  bool English() override { return english; }
  int UserCommandFunction(int id, char* function) override {
    calls.push_back("user " + std::to_string(id));
    std::strcpy(function, "MyCommand");
    return 1;
  }
};

// The output target the command window hands the output back to.
class Output : public CMessageTarget {
 public:
  intptr_t SendMessage(unsigned, uintptr_t, intptr_t) override { return 0; }
};

class FrameHostTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
  void TearDown() override {
    CloseAllScriptDocuments();
    SetFrameHost(nullptr);
    SetHelpRoot("");
    SetHelpOpener(nullptr);
  }
};

TEST_F(FrameHostTest, WithoutAHostThereIsNoMainWindow) {
  SetFrameHost(nullptr);
  EXPECT_EQ(GetDialogOwner(), nullptr);
  // English help; no MDI area, so no command window.
  SetHelpRoot("/nowhere");
  EXPECT_EQ(GetHelpFilePath(), "/nowhere/en/");
  QWidget frame;
  Output output;
  EXPECT_EQ(CCmd::Create(&frame, &output, "Quillet"), nullptr);
  // A script document still opens, in a window of its own.
  CSciDoc* doc = NewScriptDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(GetActiveScriptDocument(), doc);
}

TEST_F(FrameHostTest, DialogsAndEditorsAskTheInstalledHost) {
  RecordingHost host;
  SetFrameHost(&host);
  EXPECT_EQ(GetDialogOwner(), &host.window);

  // Help in the host's language; help on a user command looks up its
  // script function through the host.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath("de"));
  QFile keywords(dir.path() + "/de/keywords.txt");
  ASSERT_TRUE(keywords.open(QIODevice::WriteOnly));
  keywords.write("MyCommand\tmy_command.html\n");
  keywords.close();
  SetHelpRoot(dir.path().toStdString());
  std::string shown;
  SetHelpOpener([&](const QUrl& url) {
    shown = url.toLocalFile().toStdString();
    return true;
  });
  host.english = false;
  EXPECT_EQ(GetHelpFilePath(), dir.path().toStdString() + "/de/");
  AppWinHelp(0x10000 + 7, HELP_CONTEXT);
  EXPECT_EQ(shown, dir.path().toStdString() + "/de/my_command.html");

  // A script document goes into the host's MDI area with the script menu.
  host.calls.clear();
  CSciDoc* doc = NewScriptDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(host.area->subWindowList().size(), 1);
  EXPECT_EQ(host.calls, std::vector<std::string>{"menu 21"});
  CloseAllScriptDocuments();

  // The command window: into the MDI area; its activation shows the input
  // mode and empties the face list; when it goes, the frame hears of it
  // and the output goes back to the given target.
  host.window.show();
  QWidget frame;
  Output output;
  CCmd* cmd = CCmd::Create(&frame, &output, "Quillet");
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(GetOutputWindow(), cmd);
  host.calls.clear();
  host.area->setActiveSubWindow(nullptr);
  host.area->setActiveSubWindow(cmd);
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_TRUE(host.calls[0] == "status |INS|-" || host.calls[0] == "status |OVR|-") << host.calls[0];
  EXPECT_EQ(host.calls[1], "faces");
  host.calls.clear();
  delete cmd;
  EXPECT_EQ(host.calls, std::vector<std::string>{"closed"});
  EXPECT_EQ(GetOutputWindow(), &output);
  SetOutputWindow(nullptr, 0);
}

}  // namespace
