// The dialogs and editors without the desktop shell: what they ask of the
// main frame and the application goes to the frame host, and without one
// they behave as in a program without a main window. This program links
// the dialogs and editors (the text editor among them) but not the shell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/app_help.h"
#include "dialogs/dialog_owner.h"
#include "dialogs/frame_host.h"
#include "editors/cmd_window.h"
#include "editors/console_bridge.h"
#include "editors/sci_doc.h"
#include "rich/rich_doc.h"
#include "rich/rich_view.h"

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

  // The text editor's requests.
  bool fullScreen = false;
  bool IsFullScreen() override { return fullScreen; }
  void ToggleFullScreen() override { calls.push_back("full screen"); }
  void SetFormatBarOwner(CRichView* owner, int mode) override {
    calls.push_back(owner ? "bar " + std::to_string(mode) : "bar none");
  }
  void ReleaseFormatBar(CRichView*) override { calls.push_back("release bar"); }
  void EmptyDiagramBox() override { calls.push_back("diagram box"); }
  void ShowKeywordHelp(const std::string& word) override { calls.push_back("help " + word); }
  bool WarningBox(const std::string& text) override {
    calls.push_back("box " + text);
    return true;
  }
  void AddRecentFile(const std::string& path) override { calls.push_back("recent " + path); }
  void RequestScriptAbort() override { calls.push_back("abort"); }
  int RunTabStopsDialog(QWidget*, int* width) override {
    calls.push_back("tab stops " + std::to_string(*width));
    *width = 8;
    return 1;
  }
  bool ColorOfCommand(int id, unsigned* color) override {
    calls.push_back("colour " + std::to_string(id));
    *color = 0x0000FF;
    return true;
  }
  bool Has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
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

// The text editor asks the same host: its frame carries the editor's menu;
// activation hands it the format bar, shows the path and empties the
// diagram box; F1, Escape, the tab stops and colour commands, the recent
// file list and its boxes go to the host; without one it keeps to itself.
TEST_F(FrameHostTest, TheTextEditorAsksTheInstalledHost) {
  RecordingHost host;
  SetFrameHost(&host);
  host.window.show();
  CRichDocList& list = CRichDocList::Get();
  list.SetMdiArea(host.area);
  CRichDoc* doc = list.OpenDocumentFile(nullptr, true, 0);
  ASSERT_NE(doc, nullptr);
  CRichView* view = doc->GetView();
  ASSERT_NE(view, nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(host.Has("menu 5"));
  host.calls.clear();
  host.area->setActiveSubWindow(nullptr);
  host.area->setActiveSubWindow(doc->GetFrame());
  EXPECT_TRUE(host.Has("release bar"));
  EXPECT_TRUE(host.Has("bar 1"));
  EXPECT_TRUE(host.Has("diagram box"));

  host.calls.clear();
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(view, &f1);
  EXPECT_EQ(host.calls, std::vector<std::string>{"help "});
  host.calls.clear();
  host.fullScreen = true;
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(view, &escape);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"full screen", "abort"}));
  host.calls.clear();
  EXPECT_EQ(view->OnCommand(1005), 1);
  EXPECT_EQ(host.calls, std::vector<std::string>{"tab stops 4"}) << (host.calls.empty() ? "" : host.calls[0]);
  host.calls.clear();
  view->OnCommand(33790);
  EXPECT_EQ(host.calls, std::vector<std::string>{"colour 33790"});
  host.calls.clear();
  doc->SetPathName("/somewhere/notes.txt", true);
  EXPECT_EQ(host.calls, std::vector<std::string>{"recent /somewhere/notes.txt"});

  // A file that cannot be read says so in the host's box.
  host.calls.clear();
  EXPECT_EQ(list.OpenDocumentFile("/elsewhere/missing.txt", true), nullptr);
  const auto box = std::find_if(host.calls.begin(), host.calls.end(),
                                [](const std::string& call) { return call.rfind("box ", 0) == 0; });
  ASSERT_NE(box, host.calls.end());
  EXPECT_NE(box->find("missing.txt"), std::string::npos) << *box;

  host.calls.clear();
  list.CloseAll();
  EXPECT_TRUE(host.Has("release bar"));
  list.SetMdiArea(nullptr);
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
