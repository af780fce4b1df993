// Menu commands of the desktop program that reach the window they belong
// to: Print Setup of a page document or a text editor is that window's own,
// and the text editor's Undo and Redo follow what the editor can take back
// and keep their own texts while a page document is open behind it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPageSetupDialog>
#include <QTimer>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "desktop_fixture.h"
#include "dialogs/shell_base.h"
#include "model/doc_page.h"
#include "rich/rich_doc.h"
#include "rich/rich_view.h"
#include "shell/doc_templates.h"
#include "shell/main_frame.h"
#include "shell/menu_switch.h"
#include "shell/page_frame.h"
#include "shell/page_window.h"
#include "shell/printers.h"
#include "shell/rich_editor_host.h"
#include "util/util_profile.h"
#include "zd_doc/zd_doc.h"
#include "shell/zdx_app.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

class MenuCommands : public DesktopFixture {
 protected:
  void SetUp() override {
    dir_ = MakeScratchHome("kvmenu");
    UsePolicy(dir_);
    util_set_profile_location(nullptr, nullptr);
    SetMessageBoxScript([](const std::string&, unsigned) { return int(IDOK); });
    // The application's own print setup only counts its calls.
    SetPrintSetupRunner([this](QPrinter*) {
      ++appSetups_;
      return false;
    });
  }
  void TearDown() override {
    app_.reset();
    SetPrintSetupRunner(nullptr);
    SetMessageBoxScript(nullptr);
    util_set_policy_file_for_testing(nullptr, 1);
    util_set_profile_location(nullptr, nullptr);
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  CZdxApp* Start() {
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = bin_dir();
    app_->m_userLanguageIsGerman = [] { return false; };
    std::ofstream(dir_ + "/startup.vn") << "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\nObjSet(app, 33, 1);\n";
    EXPECT_TRUE(app_->InitInstance({"-ini", dir_ + "/startup.vn", "-IniFileName", dir_ + "/k.ini"}));
    return app_.get();
  }

  static void Command(int id) { g_mainFrame->SendMessage(WM_COMMAND, uintptr_t(id), 0); }

  // Runs the command while a timer answers the page-setup dialog it shows
  // (OK or Cancel); returns how many such dialogs came up.
  static int CommandAnsweringPageSetup(int id, bool ok) {
    int shown = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (auto* d = qobject_cast<QPageSetupDialog*>(QApplication::activeModalWidget())) {
        ++shown;
        if (ok) d->accept();
        else d->reject();
      }
    });
    watch.start();
    Command(id);
    watch.stop();
    return shown;
  }

  // The item of a kind's menu that carries the command, after the update
  // pass its menu runs before it shows.
  static QAction* KindItem(int kind, int id) {
    auto* kept = qobject_cast<QMenu*>(KindMenu(kind));
    if (!kept) return nullptr;
    for (QAction* top : kept->actions())
      if (QMenu* sub = top->menu())
        for (QAction* a : sub->actions())
          if (a->data().toInt() == id) {
            emit sub->aboutToShow();
            return a;
          }
    return nullptr;
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string p = dir_ + "/" + name;
    std::ofstream(p) << text;
    return p;
  }

  std::string dir_;
  int appSetups_ = 0;
  bool busy_ = false;  // a step's dialog runs the steps' timer again
};

// The page's Print Setup takes the chosen paper into the page and marks it
// modified; the text editor's sets its own margins; only without either
// does the application's setup answer.
TEST_F(MenuCommands, PrintSetupIsTheActiveWindowsOwn) {
  CZdxApp* app = Start();
  const std::string txt = Write("notes.txt", "plain notes\n");
  Drive({[&] {
    if (busy_ || !AtPrompt()) return false;
    busy_ = true;
    // No window: the application's printer setup.
    EXPECT_EQ(CommandAnsweringPageSetup(57606, false), 0);
    EXPECT_EQ(appSetups_, 1);
    appSetups_ = 0;
    CZdxDoc* doc = NewDocument();
    if (!doc) {
      ADD_FAILURE() << "no page document";
      g_mainFrame->close();
      return true;
    }
    EXPECT_FALSE(doc->IsModified());
    QAction* item = KindItem(MENU_KIND_PAGE, 57606);
    EXPECT_TRUE(item && item->isEnabled());
    EXPECT_EQ(CommandAnsweringPageSetup(57606, true), 1);
    EXPECT_EQ(appSetups_, 0);
    EXPECT_TRUE(doc->IsModified());

    auto* notes = static_cast<CRichDoc*>(AppOpenDocumentFile(txt));
    if (!notes || !CRichDocList::Get().Holds(notes)) {
      ADD_FAILURE() << "the .txt file did not reach the editor";
      g_mainFrame->close();
      return true;
    }
    QApplication::processEvents();
    item = KindItem(MENU_KIND_RICH, 57606);
    EXPECT_TRUE(item && item->isEnabled());
    EXPECT_EQ(CommandAnsweringPageSetup(57606, false), 1);
    EXPECT_EQ(appSetups_, 0);

    SetMessageBoxScript([](const std::string&, unsigned) { return int(IDNO); });
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

// Undo and Redo of the text editor's Edit menu: greyed while there is
// nothing to take back or repeat, and each does its step.
TEST_F(MenuCommands, EditorUndoAndRedoFollowTheEditor) {
  CZdxApp* app = Start();
  const std::string txt = Write("notes.txt", "plain notes\n");
  Drive({[&] {
    if (busy_ || !AtPrompt()) return false;
    busy_ = true;
    // A page document open behind the editor lends it none of its texts.
    if (!NewDocument()) ADD_FAILURE() << "no page document";
    auto* notes = static_cast<CRichDoc*>(AppOpenDocumentFile(txt));
    if (!notes || !CRichDocList::Get().Holds(notes) || !notes->GetView()) {
      ADD_FAILURE() << "the .txt file did not reach the editor";
      g_mainFrame->close();
      return true;
    }
    QApplication::processEvents();
    CRichView* view = notes->GetView();
    auto state = [](int id) {
      QAction* a = KindItem(MENU_KIND_RICH, id);
      return a ? (a->isEnabled() ? "on" : "off") : "missing";
    };
    // Each item says what the editor's text can take back or repeat.
    auto agrees = [&] {
      return state(57643) == std::string(view->document()->isUndoAvailable() ? "on" : "off") &&
             state(57644) == std::string(view->document()->isRedoAvailable() ? "on" : "off");
    };
    EXPECT_TRUE(agrees());
    EXPECT_STREQ(state(57644), "off");
    for (int id : {57643, 57644}) {
      QAction* a = KindItem(MENU_KIND_RICH, id);
      EXPECT_EQ(a ? a->text().toStdString() : "", id == 57643 ? "&Undo" : "&Redo");
    }
    view->moveCursor(QTextCursor::End);
    view->insertPlainText("more");
    EXPECT_STREQ(state(57643), "on");
    EXPECT_STREQ(state(57644), "off");
    Command(57643);
    EXPECT_EQ(view->toPlainText().toStdString(), "plain notes\n");
    EXPECT_STREQ(state(57644), "on");
    EXPECT_TRUE(agrees());
    Command(57644);
    EXPECT_EQ(view->toPlainText().toStdString(), "plain notes\nmore");
    EXPECT_STREQ(state(57644), "off");
    // Closing asks nothing about the test's typing.
    view->document()->setModified(false);
    notes->SetModifiedFlag(false);
    SetMessageBoxScript([](const std::string&, unsigned) { return int(IDNO); });
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

}  // namespace
