// The desktop program offscreen: profile and language choice, the start-up
// order, the re-entrant loop with scripted message-box answers, the
// Application object's argument rules, and shut-down.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTimer>
#include <QStatusBar>
#include <QProgressBar>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QFileDialog>
#include <QColorDialog>
#include <QToolBar>
#include <QTreeWidget>
#include <QDialogButtonBox>
#include <QDockWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "shell/app_object.h"
#include "editors/cmd_window.h"
#include "editors/console_bridge.h"
#include "desktop_fixture.h"
#include "editors/console_buffer.h"
#include "shell/doc_templates.h"
#include "event/event_log.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "obj/objreg.h"
#include "shell/main_frame.h"
#include "shell/menu_switch.h"
#include <QMdiArea>
#include "editors/menu_item_state.h"
#include "shell/shell_misc.h"
#include "shell/window_list.h"
#include "dialogs/shell_base.h"
#include "shell/user_commands.h"
#include "util/util_profile.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
#include "shell/zdx_app.h"
#include "dialogs/app_help.h"
#include "shell/res_menu.h"
#include "shell/script_menus.h"
#include "shell/app_object_dialogs.h"
#include "shell/toolbar_classes.h"
#include "shell/toolbar_table.h"
#include "editors/breakpoints.h"
#include "editors/sci_doc.h"
#include "editors/sci_editor.h"
#include "editors/sci_view.h"
#include "diagram/layer_tools.h"
#include "dialogs/dataset_style_dlg.h"
#include "dialogs/script_dialogs.h"
#include "dialogs/small_dialogs.h"
#include "dialogs/dialog_owner.h"
#include "model/date_formats.h"
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include "shell/menu_trees.h"
#include "model/doc_page.h"
#include "shell/page_frame.h"
#include "shell/page_window.h"
#include "diagram/layer_list.h"
#include <QMouseEvent>
#include <QTest>
#include "zd_doc/zd_doc.h"
#include "kv_command_ids.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Desktop : public DesktopCase {
 protected:
  void SetUp() override {
    StartCase("kvdesk");
    // Message boxes take the answers queued for them, then OK.
    answers_.clear();
    SetMessageBoxScript([this](const std::string& text, unsigned) {
      boxes_.push_back(text);
      if (answers_.empty()) return int(IDOK);
      int a = answers_.front();
      answers_.pop_front();
      return a;
    });
  }

  void TearDown() override { EndCase(); }

  CZdxApp* MakeApp(bool german_user = false) {
    app_.reset();
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = bin_dir();
    app_->m_userLanguageIsGerman = [german_user] { return german_user; };
    return app_.get();
  }

  // A new page document in its window (the templates made as opening a
  // file makes them) with `pages` pages, page `shown` on show; null if none
  // could be made.
  static CZdxDoc* OpenPageDocument(int pages, int shown) {
    CreateDocTemplates(g_mainFrame->MdiArea());
    auto* doc = static_cast<CZdxDoc*>(GetPageTemplate()->OpenDocumentFile(nullptr, true));
    if (!doc) return nullptr;
    for (int i = 0; i < pages; ++i) doc->AddPage(doc->NewPageEntry(), true);
    doc->ShowPage(shown);
    return doc;
  }

  std::deque<int> answers_;
};

const char* kStartup =
    "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
    "ObjSet(app, 39);\n"
    "ObjSet(app, 33, 1);\n"
    "def Plot() { print \"plotted\" }\n";

TEST_F(Desktop, ProfileFromOptionsAndEnvironment) {
  struct Case {
    std::vector<std::string> args;
    const char* env;  // KORVANE_INI or null
    std::string profile;  // relative to dir_, "" for the registry
    const char* user;
  } cases[] = {
      {{"-IniFileName", "@/t.ini", "-user", "bob"}, nullptr, "/t.ini-bob.ini", "bob"},
      {{"-IniFileName", "@/c/my.cfg", "-user", "bob"}, nullptr, "/c/my.cfg-bob.ini", "bob"},
      {{}, "@/x/my.cfg", "/x/my.ini", nullptr},
      {{}, "@/x.d/my", "/x.d/my.ini", nullptr},
      {{"-IniFileName", "@/given.ini"}, "@/x/my.cfg", "/given.ini", nullptr},
      {{}, nullptr, "", nullptr},
      {{}, "", "", nullptr},
  };
  for (const Case& c : cases) {
    unsetenv("KORVANE_USER_NAME");
    if (c.env) setenv("KORVANE_INI", (c.env[0] == '@' ? dir_ + (c.env + 1) : std::string(c.env)).c_str(), 1);
    else unsetenv("KORVANE_INI");
    CZdxApp* app = MakeApp();
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? dir_ + a.substr(1) : a);
    ParseCommandLine(args, app->m_cmdInfo);
    app->ChooseProfile();
    char path[512];
    util_get_profile_path(path, sizeof path);
    std::string want = c.profile.empty() ? dir_ + "/config/korvane/registry.reg" : dir_ + c.profile;
    EXPECT_EQ(path, want);
    EXPECT_EQ(util_profile_is_ini(), c.profile.empty() ? 0 : 1);
    const char* user = std::getenv("KORVANE_USER_NAME");
    EXPECT_STREQ(user ? user : "(none)", c.user ? c.user : "(none)");
    EXPECT_EQ(app->m_userNamed, c.user != nullptr);
    if (c.user) {
      EXPECT_EQ(app->m_userDirectory, dir_ + "/home/Korvane/" + c.user + "/");
    }
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Desktop, UserInRegistryModeHasAProfileOfItsOwn) {
  CZdxApp* app = MakeApp();
  ParseCommandLine({"-user", "anna"}, app->m_cmdInfo);
  app->ChooseProfile();
  util_write_profile_int("Settings", "Language", 1);
  EXPECT_NE(slurp(dir_ + "/config/korvane/registry.reg").find("[HKEY_CURRENT_USER\\Software\\Halvek\\Korvane-Users\\anna\\Settings]"),
            std::string::npos);
  struct stat st;
  EXPECT_EQ(stat((dir_ + "/home/Korvane/anna").c_str(), &st), 0);
}

TEST_F(Desktop, UserDirectoryProblemsAreToldAndStartUpGoesOn) {
  unsetenv("HOME");
  CZdxApp* app = MakeApp();
  ParseCommandLine({"-user", "bob"}, app->m_cmdInfo);
  app->ChooseProfile();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].rfind("Please create a user directory", 0), 0u);
  boxes_.clear();
  std::string ini = Write("p.ini", "[Settings]\nUser-Home-Directory=/proc/no/such\n");
  CZdxApp* app2 = MakeApp();
  ParseCommandLine({"-IniFileName", dir_ + "/p.ini", "-user", "bob"}, app2->m_cmdInfo);
  std::ofstream(dir_ + "/p.ini-bob.ini") << "[Settings]\nUser-Home-Directory=/proc/no/such\n";
  app2->ChooseProfile();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Cannot find user directory: /proc/no/such/bob/\n\nChoose 'Tools=>More Options' to set the user directory.");
}

TEST_F(Desktop, LanguageChoiceAsATable) {
  std::string only_english = dir_ + "/only-en/";
  mkdir(only_english.c_str(), 0755);
  std::string copy = "cp '" + bin_dir() + "liblm_res_e.so' '" + only_english + "'";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  std::string none = dir_ + "/none/";
  mkdir(none.c_str(), 0755);
  struct Case {
    const char* stored;  // Settings/Language in the profile, or null
    bool german_user;
    std::string folder;  // "" the build's
    int ok, language;    // ChooseLanguage's result and language
    const char* stored_after;
    std::vector<std::string> boxes;
  } cases[] = {
      {nullptr, false, "", 1, 1, "1", {}},
      {nullptr, true, "", 1, 2, "0", {}},
      {"0", false, "", 1, 2, "0", {}},
      {"1", true, "", 1, 1, "1", {}},
      {"5", false, "", 1, 1, "5", {"can't set language - default to english language"}},
      {"0", false, only_english, 1, 1, "0", {}},
      {nullptr, true, only_english, 1, 1, nullptr, {}},
      {"1", false, none, 0, 0, "1", {"Can't load resources DLL lm_res_x.dll", "can't set language"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string ini = Write("lang" + std::to_string(n++) + ".ini",
                            c.stored ? std::string("[Settings]\nLanguage=") + c.stored + "\n" : "");
    util_set_profile_location(ini.c_str(), nullptr);
    CZdxApp* app = MakeApp(c.german_user);
    if (!c.folder.empty()) app->m_programFolder = c.folder;
    boxes_.clear();
    int language = 0;
    EXPECT_EQ(app->ChooseLanguage(&language), c.ok) << n;
    EXPECT_EQ(language, c.language) << n;
    EXPECT_EQ(boxes_, c.boxes) << n;
    char buf[16];
    util_get_profile_string("Settings", "Language", "(none)", buf, sizeof buf);
    EXPECT_STREQ(buf, c.stored_after ? c.stored_after : "(none)") << n;
    if (c.ok) {
      EXPECT_EQ(app->m_english, c.language == 1) << n;
    }
  }
}

TEST_F(Desktop, StartsInOrderRunsThePromptAndEndsOnceAfterTheInterpreter) {
  std::string startup = Write("startup.vn", kStartup);
  std::string ini = dir_ + "/t.ini";
  Write("t.ini-bob.ini", "[Settings]\nXYDataFormat=11\n");  // the user's profile
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini, "-user", "bob"}));
  const std::vector<std::string> order = {
      "2 handlers", "5 command line", "6 profile", "7 language", "8 flags", "9 netcdf", "10 object types",
      "11 language", "12 automation", "14 exception filter", "15 help path", "17 recent files",
      "19 default page", "20 numeric locale", "21 document templates", "22 global options", "23 cursors", "24 shared context", "25 main frame", "26 main window", "28 icon",
      "29 interpreter", "30 show", "33 start-up script", "34 custom colours", "35 shell command",
      "36 host window", "37 XY data format", "38 date formats", "39 automation", "40 interactive run"};
  EXPECT_EQ(app->m_stepLog, order);
  // Every object type scripts can name answers through its owner's callback.
  for (const char* name : {"OBJ_APPLICATION", "OBJ_DOCUMENT", "OBJ_PAGE", "OBJ_EDITOR", "OBJ_SYNEDITOR",
                           "OBJ_CONTAINER", "OBJ_MAP", "OBJ_LAYER", "OBJ_XYDATASET", "OBJ_XYZDATASET", "OBJ_TEXT",
                           "OBJ_TABLE", "OBJ_RECT", "OBJ_ELLIPSE", "OBJ_LINE", "OBJ_LINK", "OBJ_OLEITEM", "OBJ_PEN",
                           "OBJ_MARKER", "OBJ_FONT", "OBJ_HATCH"}) {
    const int type = objreg_find_type(name);
    EXPECT_GT(type, 0) << name;
    EXPECT_NE(objreg_get_type_callback(type), nullptr) << name;
  }
  ASSERT_TRUE(g_mainFrame);
  EXPECT_EQ(g_mainFrame->windowTitle().toStdString(), "Korvane 4.1.5  (bob)");
  EXPECT_EQ(g_mainFrame->menuBar()->actions().at(0)->text().toStdString(), "&File");
  // A wrong XY data format is told, and the default (doubles) written back.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "XY-Dataset format incorrect. Set to default DOUBLE64");
  EXPECT_EQ(util_get_profile_int("Settings", "XYDataFormat", 0), 10);
  ASSERT_TRUE(g_mainFrame->CommandWindow());  // opened at start-up (the script's 32817 only activates it)
  EXPECT_FALSE(g_mainFrame->MdiArea()->Picture().isNull());
  // Log entries reach the event window through the log handler.
  x_log_entry(X_REPORT_WARNING, "Test", "an entry for %s", "the event window");
  auto* list = g_mainFrame->EventWindow()->findChild<QTreeWidget*>();
  ASSERT_TRUE(list);
  ASSERT_GE(list->topLevelItemCount(), 1);
  QTreeWidgetItem* last = list->topLevelItem(0);  // the newest on top
  EXPECT_EQ(last->text(2).toStdString(), "Test");
  EXPECT_EQ(last->text(3).toStdString(), "an entry for the event window");
  EXPECT_EQ(last->data(0, Qt::UserRole).toInt(), 1);  // the warning icon
  EXPECT_EQ(g_mainFrame->CommandWindowCalls(), 2);

  intptr_t unknown = -1;
  Drive({
      [] { return Type("1+2"); },
      [] {
        if (!AtPrompt() || Console().find("3.0000") == std::string::npos) return false;
        QImage shot = g_mainFrame->grab().toImage();
        shot.save(QString::fromStdString(bin_dir() + "../desktop-prompt.png"));
        DefineUserCommand(40010, "Plot", "tip", "Plots", "Plot", nullptr, nullptr);
        // A command picked at the prompt runs as the line "Plot()".
        return g_mainFrame->SendMessage(WM_COMMAND, 40010, 0) == 1;
      },
      // A typed line longer than the interpreter's input buffer is refused
      // whole; one that fills it runs.
      [] {
        if (!AtPrompt() || Console().find("plotted") == std::string::npos) return false;
        return Type((std::string(600, ' ') + "4+5").c_str());
      },
      [] {
        if (!AtPrompt() || Console().find("line too long (more than 511 characters)") == std::string::npos)
          return false;
        return Type((std::string(508, ' ') + "6+7").c_str());
      },
      [] { return AtPrompt() && Console().find("13.0000") != std::string::npos; },
      [&unknown] {
        if (!AtPrompt() || Console().find("plotted") == std::string::npos) return false;
        EXPECT_EQ(Console().find(" 9.0000"), std::string::npos);
        unknown = g_mainFrame->SendMessage(WM_COMMAND, 40999, 0);  // nobody's command
        // A third 32817 only activates the window.
        g_mainFrame->SendMessage(WM_COMMAND, ID_COMMAND_WINDOW, 0);
        g_mainFrame->close();  // at the prompt: the program ends
        return true;
      },
  });
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(unknown, 0);
  EXPECT_EQ(app->m_exitCount, 1);
  EXPECT_FALSE(app->m_exitInsideRun);
  EXPECT_EQ(app->m_interpreter, nullptr);
  EXPECT_EQ(g_mainFrame, nullptr);
  EXPECT_EQ(boxes_.size(), 1u);
  // The placement was written on closing.
  char pos[128];
  util_get_profile_string("Settings", "WindowPos", "", pos, sizeof pos);
  int fields = 0;
  for (char* p = pos; *p; ++p) fields += *p == ',';
  EXPECT_EQ(fields, 9) << pos;
  // A second run of the loop after the end returns at once.
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(app->m_exitCount, 1);
}

TEST_F(Desktop, BusyScriptAsksAndEscapeOrNoInterrupts) {
  std::string startup = Write("startup.vn", kStartup);
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup}));
  bool stayed_open = false;
  Drive({
      [] { return Type("while (1) {}"); },
      [this] {
        if (g_atPrompt || !ScriptRunning()) return false;
        DefineUserCommand(40011, "Plot", nullptr, nullptr, nullptr, nullptr, nullptr);
        answers_ = {IDYES};
        g_mainFrame->SendMessage(WM_COMMAND, 40011, 0);  // Yes: the script goes on
        return true;
      },
      [this, &stayed_open] {
        if (g_atPrompt) return false;
        answers_ = {IDYES};
        g_mainFrame->close();  // closing while a script runs only asks
        stayed_open = g_mainFrame && !g_mainFrame->IsDestroyed();
        answers_ = {IDNO};
        g_mainFrame->SendMessage(WM_COMMAND, 40011, 0);  // No: the script is interrupted
        return true;
      },
      [] { return Type("while (1) {}"); },
      [] {
        if (g_atPrompt || !ScriptRunning()) return false;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(g_mainFrame->CommandWindow()->InputLine(), &esc);
        return true;
      },
      [] { return Type("print \"after\""); },
      [] {
        if (!AtPrompt() || Console().find("after") == std::string::npos) return false;
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_TRUE(stayed_open);
  ASSERT_EQ(boxes_.size(), 3u);
  for (const std::string& b : boxes_) EXPECT_EQ(b.rfind("Please wait. Quillet is busy ...", 0), 0u);
  EXPECT_EQ(app->m_exitCount, 1);
  EXPECT_FALSE(app->m_exitInsideRun);
}

// Escape in a dialog a script waits on belongs to the dialog: closing its
// drop-down list and confirming gives the script the dialog's values.
TEST_F(Desktop, EscapeInADialogTheScriptWaitsOnDoesNotInterruptIt) {
  std::string startup = Write("startup.vn", kStartup);
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup}));
  Drive({
      [] {
        return Type("loadlib(\"lm_pdsi\"); r = _pdsi_LoginDialog(\"db\", \"7\", \"tester\", \"Engines\"); "
                    "print \"login \" + r[1] + \" \" + r[5]");
      },
      [] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg) return false;
        auto* project = dlg->findChild<QComboBox*>();
        if (!project) return false;
        project->addItem("Engines");
        project->showPopup();
        return true;
      },
      [] {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) return false;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(popup->focusWidget() ? popup->focusWidget() : popup, &esc);
        return true;
      },
      [] {
        if (QApplication::activePopupWidget()) return false;
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg) return false;
        // Escape on the dialog itself is its Logout: still no interrupt.
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
          if (b->text() == "&Connect") b->click();
        return true;
      },
      [] {
        if (!AtPrompt() || Console().find("login") == std::string::npos) return false;
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(Console().find("Interrupt"), std::string::npos) << Console();
  EXPECT_NE(Console().find("login db Engines"), std::string::npos) << Console();
}

TEST_F(Desktop, QuitSignalWhileAScriptRunsInterruptsItAndEnds) {
  std::string startup = Write("startup.vn", kStartup);
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup}));
  Drive({
      [] { return Type("while (1) {}"); },
      [] {
        if (g_atPrompt || !ScriptRunning()) return false;
        std::raise(SIGTERM);
        return true;
      },
  });
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(app->m_exitCount, 1);
  EXPECT_FALSE(app->m_exitInsideRun);
}

// A start-up script that never allows interruption (no ObjSet(app, 39))
// holds back Escape, not SIGTERM: the first signal ends it and the program,
// cleanly. The signal comes from another thread once the script is known to
// loop (it made its mark first).
TEST_F(Desktop, QuitSignalEndsAStartupScriptThatAllowsNoInterruption) {
  const std::string mark = dir_ + "/looping.xml";
  std::string startup = Write("loop.vn", "obj_save(obj_create(), \"" + mark + "\");\nwhile (1) { }\n");
  CZdxApp* app = MakeApp();
  std::thread signaller([mark] {
    struct stat st;
    while (stat(mark.c_str(), &st) != 0) usleep(10000);
    kill(getpid(), SIGTERM);
  });
  app->InitInstance({"-ini", startup});
  signaller.join();
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(app->m_exitCount, 1);
  EXPECT_FALSE(app->m_exitInsideRun);
}

// A modal box runs a loop of its own: SIGTERM still ends the program at
// once, the box answering as Escape would.
TEST_F(Desktop, QuitSignalClosesAModalBoxAndEnds) {
  std::string startup = Write("startup.vn", kStartup);
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup}));
  SetMessageBoxScript(nullptr);
  int answer = 0;
  const int64_t start = TickCount();
  Drive({
      [&answer] {
        if (!AtPrompt()) return false;
        QTimer::singleShot(0, [&answer] { answer = AppMessageBox(g_mainFrame, "Still there?", MB_YESNO); });
        return true;
      },
      [] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return false;
        // Should the signal not close it, the test fails rather than hangs.
        QTimer::singleShot(20000, box, [box] { box->close(); });
        std::raise(SIGTERM);
        return true;
      },
  });
  EXPECT_EQ(app->Run(), 0);
  EXPECT_LT(TickCount() - start, 15000);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(app->m_exitCount, 1);
  // Later boxes of the ending program ask nobody.
  EXPECT_EQ(AppMessageBox(nullptr, "Save?", MB_YESNOCANCEL), IDCANCEL);
}

// SIGTERM at the prompt closes no window, yet the next start finds the
// window's place and the tool bars' layout, as after File > Exit.
TEST_F(Desktop, QuitSignalKeepsTheWindowsPlaceAndTheBars) {
  std::string startup = Write("startup.vn", kStartup);
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", Write("term.ini", "")}));
  Drive({[] {
    if (!AtPrompt()) return false;
    g_mainFrame->showNormal();
    g_mainFrame->setGeometry(60, 70, 900, 640);
    std::raise(SIGTERM);
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  char pos[128], bars[16384];
  util_get_profile_string("Settings", "WindowPos", "", pos, sizeof pos);
  util_get_profile_string("Settings", "General31", "", bars, sizeof bars);
  const std::string place(pos), rect = ",60,70,960,710";  // left, top, right, bottom
  EXPECT_TRUE(place.size() > rect.size() && place.compare(place.size() - rect.size(), rect.size(), rect) == 0)
      << place;
  EXPECT_NE(std::string(bars).find(';'), std::string::npos) << bars;
}

TEST_F(Desktop, StartupScriptOptionSkipsTheDocumentAndGermanMenus) {
  std::string s = Write("s.vn", "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\nObjSet(app, 39);\nprint \"s ran\"\n");
  std::string ini = Write("de.ini", "[Settings]\nLanguage=0\nXYDataFormat=3\n");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-IniFileName", ini, "-ini", s, dir_ + "/doc.zdx"}));
  EXPECT_NE(Console().find("s ran"), std::string::npos);
  // The document was not opened by start-up; the wrong XY data format is
  // told in German.
  EXPECT_EQ(boxes_, std::vector<std::string>{"XY-Datensatzformat falsch. Standard DOUBLE64 wird gesetzt"});
  EXPECT_FALSE(app->m_english);
  EXPECT_EQ(g_mainFrame->menuBar()->actions().at(0)->text().toStdString(), "&Datei");
  g_mainFrame->close();
  EXPECT_EQ(app->Run(), 0);
}

// Qt's own dialogs speak the interface's language: File > Open's labels,
// its Open button and its columns, in German and (after German) in English.
TEST_F(Desktop, FileOpenDialogSpeaksTheInterfacesLanguage) {
  std::string startup = Write("startup.vn", kStartup);
  const struct {
    const char* language;
    std::vector<std::string> texts;  // Look in, File name, Files of type, Open, the Size column
  } cases[] = {
      {"0", {"Suchen in:", "Datei&name:", "Dateien des Typs:", "&Öffnen", "Größe"}},
      {"1", {"Look in:", "File &name:", "Files of type:", "&Open", "Size"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const std::string ini = Write(std::string("lang") + c.language + ".ini",
                                  std::string("[Settings]\nLanguage=") + c.language + "\n");
    CZdxApp* app = MakeApp();
    ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
    std::vector<std::string> texts;
    Drive({[&] {
      if (!AtPrompt()) return false;
      QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
          if (auto* l = d->findChild<QLabel*>(name)) texts.push_back(l->text().toStdString());
        if (auto* box = d->findChild<QDialogButtonBox*>("buttonBox"); box && box->button(QDialogButtonBox::Open))
          texts.push_back(box->button(QDialogButtonBox::Open)->text().toStdString());
        if (auto* tree = d->findChild<QTreeView*>("treeView"); tree && tree->model())
          texts.push_back(tree->model()->headerData(1, Qt::Horizontal).toString().toStdString());
        d->reject();
      });
      g_mainFrame->SendMessage(WM_COMMAND, ID_FILE_OPEN, 0);
      g_mainFrame->close();
      return true;
    }});
    EXPECT_EQ(app->Run(), 0);
    EXPECT_FALSE(timed_out_);
    EXPECT_EQ(texts, c.texts);
  }
}

// The German interface speaks German in the script editor's status bar
// (the caret's line and column) and in the interpreter's errors at the
// prompt; the English one as before.
TEST_F(Desktop, TheEditorsPositionAndScriptErrorsSpeakTheInterfacesLanguage) {
  const struct {
    const char* language;
    const char* position;  // line 2, column 3
    const char* where;     // the error's line
    const char* error;
  } cases[] = {
      {"0", "Zeile 2, Spalte 3", ">>> Zeile: 1", ">>> (E0000017) *: Operatorformat falsch"},
      {"1", "Ln 2, Col 3", ">>> Line: 1", ">>> (E0000017) *: operator format incorrect"},
  };
  const std::string startup = Write("startup.vn", kStartup);
  const std::string script = Write("s.vn", "a = 1\nbcd = 2\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const std::string ini = Write(std::string("lang") + c.language + ".ini",
                                  std::string("[Settings]\nLanguage=") + c.language + "\n");
    CZdxApp* app = MakeApp();
    ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
    std::vector<std::string> panes;
    Drive({
        [&] {
          if (!AtPrompt()) return false;
          AppOpenDocumentFile(script);
          CSciDoc* doc = FindOpenScriptDocument(script, true);
          if (!doc) return true;
          doc->Editor()->Send(QsciScintillaBase::SCI_GOTOPOS, 8);  // "a = 1\n" then "bc"
          return true;
        },
        [&] {
          QApplication::processEvents();
          if (QStatusBar* bar = g_mainFrame->statusBar())
            for (QLabel* l : bar->findChildren<QLabel*>()) panes.push_back(l->text().toStdString());
          CloseAllScriptDocuments();
          return Type("x = [1, 2] * [3, 4];");
        },
        [&] {
          if (!AtPrompt() || Console().find("E0000017") == std::string::npos) return false;
          g_mainFrame->close();
          return true;
        },
    });
    EXPECT_EQ(app->Run(), 0);
    EXPECT_FALSE(timed_out_);
    EXPECT_NE(std::find(panes.begin(), panes.end(), c.position), panes.end()) << ::testing::PrintToString(panes);
    EXPECT_NE(Console().find(c.where), std::string::npos) << Console();
    EXPECT_NE(Console().find(c.error), std::string::npos) << Console();
  }
}

// File > Open takes several files at once (names typed in quotes here, as
// a selection in the dialog's list gives them), each opened as if alone;
// one name of a file that does not exist still reaches the opening, which
// says it cannot be found, as before.
TEST_F(Desktop, FileOpenOpensSeveralFilesAtOnce) {
  std::string startup = Write("startup.vn", kStartup);
  const std::string a = Write("a.vn", "a = 1\n"), b = Write("b.vn", "b = 2\n");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup}));
  std::string typed;
  SetFileDialogHook([&](QFileDialog* d) {
    d->setDirectory(QString::fromStdString(dir_));
    if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(typed));
    static_cast<QDialog*>(d)->accept();  // the dialog's own Open
    return d->result();
  });
  std::vector<size_t> counts;
  bool both = false;
  Drive({[&] {
    if (!AtPrompt()) return false;
    typed = "\"a.vn\" \"b.vn\"";
    g_mainFrame->SendMessage(WM_COMMAND, ID_FILE_OPEN, 0);
    counts.push_back(ScriptDocuments().size());
    both = FindOpenScriptDocument(a, false) && FindOpenScriptDocument(b, false);
    CloseAllScriptDocuments();
    typed = "new.vn";
    g_mainFrame->SendMessage(WM_COMMAND, ID_FILE_OPEN, 0);
    counts.push_back(ScriptDocuments().size());
    CloseAllScriptDocuments();
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  SetFileDialogHook(nullptr);
  EXPECT_FALSE(timed_out_);
  EXPECT_TRUE(both);
  EXPECT_EQ(counts, (std::vector<size_t>{2, 0}));
  // The missing name reached the opening, which names it.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find(dir_ + "/new.vn"), std::string::npos) << boxes_[0];
}

TEST_F(Desktop, RegistrationEndsStartUpWithoutWindowOrScript) {
  std::string s = Write("s.vn", "print \"never\"\n");
  CZdxApp* app = MakeApp();
  EXPECT_FALSE(app->InitInstance({"RegServer", "-ini", s}));
  EXPECT_EQ(app->m_stepLog.back(), "32 end after registration");
  ASSERT_TRUE(g_mainFrame);
  EXPECT_FALSE(g_mainFrame->isVisible());
  EXPECT_EQ(Console().find("never"), std::string::npos);
  EXPECT_EQ(app->ExitInstance(), 0);
}

TEST_F(Desktop, StartupScriptThatEndsTheProgramEndsStartUp) {
  std::string s = Write("s.vn", "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\nObjSet(app, 19);\n");
  CZdxApp* app = MakeApp();
  EXPECT_FALSE(app->InitInstance({"-ini", s}));
  EXPECT_TRUE(g_exitRequest);
  EXPECT_EQ(g_mainFrame, nullptr);
  EXPECT_EQ(app->ExitInstance(), 0);
  EXPECT_EQ(app->m_exitCount, 1);
}

TEST_F(Desktop, TimerFileWatchAndItemStateHooksCallScriptsAtThePrompt) {
  std::string startup = Write("startup.vn", std::string(kStartup) +
      "def Tick() { ObjSet(ObjGetFirst(0, \"OBJ_APPLICATION\"), 18, \"ticked\") }\n"
      "def Bad() { return no_such_variable + 1 }\n"
      "def Changed(p, v) { if (v == 7) { ObjSet(ObjGetFirst(0, \"OBJ_APPLICATION\"), 18, p) } }\n"
      "def PlotUI() { return [\"@c\", \"Plot now\"] }\n"
      "def HideUI() { return [\"@G\", \"x\", \"@h\", \"never\"] }\n"
      "def NumberUI() { return 1 }\n");
  std::string watched = Write("watched.txt", "one\n");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup}));
  bool hooks_ok = false;
  Drive({
      [&] {
        if (!AtPrompt()) return false;
        bool hidden;
        int flags;
        std::string label;
        hooks_ok = QueryMenuItemState("PlotUI", &hidden, &flags, &label) && !hidden &&
                   flags == MENU_STATE_CHECKED && label == "Plot now" &&
                   QueryMenuItemState("HideUI", &hidden, &flags, &label) && hidden && flags == MENU_STATE_GRAYED &&
                   label == "x" && !QueryMenuItemState("NumberUI", &hidden, &flags, &label) &&
                   !QueryMenuItemState("NoSuchUI", &hidden, &flags, &label);
        return Type("s15 = ObjSet(app, 15)");
      },
      [] { return Type("ObjSet(app, 14, Tick, 20)"); },
      [] { return AtPrompt() && g_mainFrame->windowTitle() == "ticked" && Type("ObjSet(app, 14, Bad, 20)"); },
      [] { return AtPrompt() && g_timerFunction.empty(); },  // a failing function is forgotten
      [&] { return Type(("w = ObjGet(app, 67, \"" + watched + "\", \"Changed\", 7)").c_str()); },
      [&] {
        if (!AtPrompt()) return false;
        std::ofstream(watched, std::ios::app) << "two\n";
        return true;
      },
      [&] {
        if (!AtPrompt() || g_mainFrame->windowTitle().toStdString() != watched) return false;
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_TRUE(hooks_ok);
}

std::vector<std::vector<int>> RowIds(Qt::ToolBarArea area) {
  std::vector<std::vector<int>> out;
  for (const auto& row : g_mainFrame->BarRows(area)) {
    out.emplace_back();
    for (QToolBar* b : row) out.back().push_back(b->property("barId").toInt());
  }
  return out;
}

TEST_F(Desktop, BarRowsFollowTheScreenWidthAndTheSavedStateComesBack) {
  std::string startup = Write("startup.vn", kStartup);
  struct Case {
    int width;
    std::vector<std::vector<int>> top;
  } cases[] = {
      {800, {{0xE800, 0xE806}, {0xE803, 0xE804, 0xE805}, {0xE802, 0xE801}, {0xE80C}}},
      {1280, {{0xE800, 0xE805, 0xE802}, {0xE803, 0xE804, 0xE801}, {0xE806, 0xE80C, 0xE807}}},
  };
  for (const Case& c : cases) {
    CMainFrame::s_layoutScreenWidth = c.width;
    std::string ini = Write("bars" + std::to_string(c.width) + ".ini", "");
    CZdxApp* app = MakeApp();
    ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
    std::vector<std::vector<int>> top, left, moved;
    bool hidden = false, bottom = false, tip = false;
    int step = 0;
    Drive({[&] {
      if (!AtPrompt()) return false;
      if (step++ == 0) {  // let the frame take its size first
        g_mainFrame->resize(c.width, c.width * 3 / 4);
        return false;
      }
      top = RowIds(Qt::TopToolBarArea);
      left = RowIds(Qt::LeftToolBarArea);
      hidden = g_mainFrame->Bar(0xE80B)->isHidden() && g_mainFrame->Bar(0xE80D)->isHidden();
      bottom = g_mainFrame->dockWidgetArea(g_mainFrame->EventWindow()) == Qt::BottomDockWidgetArea;
      for (QAction* a : g_mainFrame->Bar(0xE800)->actions())
        if (a->data().toInt() == ID_COMMAND_WINDOW)
          tip = a->toolTip() == "Command Window" && !a->icon().isNull() && a->isEnabled();
      g_mainFrame->grab().save(QString::fromStdString(bin_dir() + "../desktop-bars-" + std::to_string(c.width) + ".png"));
      // Moved and hidden bars come back at the next start.
      g_mainFrame->DockBarNextTo(g_mainFrame->Bar(0xE80C), g_mainFrame->Bar(0xE800));
      g_mainFrame->Bar(0xE805)->hide();
      return true;
    },
           [&] {
             moved = RowIds(Qt::TopToolBarArea);
             g_mainFrame->close();
             return true;
           }});
    EXPECT_EQ(app->Run(), 0);
    EXPECT_FALSE(timed_out_);
    EXPECT_EQ(top, c.top) << c.width;
    EXPECT_EQ(left, (std::vector<std::vector<int>>{{0xE808}}));
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(bottom);
    EXPECT_TRUE(tip);
    ASSERT_FALSE(moved.empty());
    ASSERT_GE(moved[0].size(), 2u);
    EXPECT_EQ(moved[0][1], 0xE80C);
    app_.reset();

    CZdxApp* again = MakeApp();
    ASSERT_TRUE(again->InitInstance({"-ini", startup, "-IniFileName", ini}));
    std::vector<std::vector<int>> restored;
    bool palette_hidden = false;
    Drive({[&] {
      if (!AtPrompt()) return false;
      restored = RowIds(Qt::TopToolBarArea);
      palette_hidden = g_mainFrame->Bar(0xE805)->isHidden();
      g_mainFrame->close();
      return true;
    }});
    EXPECT_EQ(again->Run(), 0);
    EXPECT_EQ(restored, moved) << c.width;
    EXPECT_TRUE(palette_hidden);
    app_.reset();
  }
  // A state that names a bar the frame lacks is not loaded.
  std::string ini = Write("foreign.ini", "[Settings]\nGeneral31=59392,12345;00ff\n");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  EXPECT_FALSE(g_mainFrame->LoadBarState());
  g_mainFrame->ResetBarLayout();
  EXPECT_FALSE(g_mainFrame->Bar(0xE80B)->isHidden());  // the wide reset shows Border and Text Align
  g_mainFrame->close();
  EXPECT_EQ(app->Run(), 0);
  CMainFrame::s_layoutScreenWidth = 0;
}

// Every toolbar button shows a picture of its own, at the bars' 16 x 15
// and at 24 pixels: none is empty or a filled cell, no two are alike.
TEST_F(Desktop, EveryToolbarButtonHasAPictureOfItsOwn) {
  std::string startup = Write("startup.vn", kStartup);
  std::string ini = Write("pictures.ini", "");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  int buttons = 0;
  for (QSize size : {QSize(16, 15), QSize(24, 24)}) {
    std::map<QByteArray, int> seen;  // picture bytes -> command
    for (const toolbars::Bar& def : toolbars::kBars) {
      QToolBar* bar = g_mainFrame->Bar(def.id);
      ASSERT_NE(nullptr, bar) << def.cls;
      for (QAction* a : bar->actions()) {
        const int id = a->data().toInt();
        if (a->isSeparator() || id <= 0) continue;
        SCOPED_TRACE(std::string(def.cls) + " " + std::to_string(id) + " at " + std::to_string(size.width()));
        ++buttons;
        ASSERT_FALSE(a->icon().isNull());
        QImage img = a->icon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(size, img.size());  // a picture of that size, not a scaled one
        int drawn = 0, clear = 0;
        for (int y = 0; y < img.height(); ++y)
          for (int x = 0; x < img.width(); ++x) (qAlpha(img.pixel(x, y)) < 128 ? clear : drawn)++;
        // A drawing, not a filled cell.
        EXPECT_GE(drawn, img.width() * img.height() / 16);
        EXPECT_GE(clear, img.width() * img.height() / 8);
        const QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), int(img.sizeInBytes()));
        const auto [at, fresh] = seen.emplace(bytes, id);
        EXPECT_TRUE(fresh) << "the same picture as " << at->second;
      }
    }
  }
  EXPECT_GT(buttons, 2 * 90);
  g_mainFrame->close();
  EXPECT_EQ(app->Run(), 0);
}

TEST_F(Desktop, OwnerQueryAndMaximisedPlacement) {
  std::string startup = Write("startup.vn", kStartup);
  std::string ini = Write("max.ini", "[Settings]\nWindowPos=2,3,-1,-1,-1,-1,10,20,810,620\n");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  intptr_t owner_cmd = -1, owner_other = 0, owner_nc = -1;
  bool maximised = false, owner_main = false, owner_page = false;
  Drive({[&] {
    if (!AtPrompt()) return false;
    maximised = g_mainFrame->isMaximized();
    g_mainFrame->MdiArea()->setActiveSubWindow(g_mainFrame->CommandWindow());
    owner_cmd = g_mainFrame->SendMessage(WM_USER + 7, 0, 1);  // script dialogs of the command window get no owner
    owner_nc = g_mainFrame->SendMessage(WM_USER + 7, 0, 2);   // no worksheet window
    owner_other = g_mainFrame->SendMessage(WM_USER + 7, 0, 3);
    // No page window: the safe owner, the main window. With one, its frame.
    owner_main = owner_other == reinterpret_cast<intptr_t>(static_cast<QWidget*>(g_mainFrame));
    if (CZdxDoc* doc = OpenPageDocument(1, 0)) {
      CZdFrame* frame = GetPageTemplate()->FrameOf(doc);
      frame->SyncWithDocument();
      g_mainFrame->MdiArea()->setActiveSubWindow(g_mainFrame->CommandWindow());
      g_mainFrame->MdiArea()->setActiveSubWindow(frame);
      QApplication::processEvents();
      owner_page = g_mainFrame->SendMessage(WM_USER + 7, 0, 0) ==
                   reinterpret_cast<intptr_t>(static_cast<QWidget*>(frame));
      GetPageTemplate()->CloseDocument(doc);
    }
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_TRUE(maximised);
  EXPECT_EQ(owner_cmd, 0);
  EXPECT_EQ(owner_nc, 0);
  EXPECT_NE(owner_other, 0);
  EXPECT_TRUE(owner_main);
  EXPECT_TRUE(owner_page);
  // Closing a maximised window stores the flag 2 and the maximised show command.
  char pos[128];
  util_get_profile_string("Settings", "WindowPos", "", pos, sizeof pos);
  EXPECT_EQ(std::string(pos).rfind("2,3,", 0), 0u) << pos;
  // A placement that does not parse is ignored.
  std::string bad = Write("bad.ini", "[Settings]\nWindowPos=1,2,3\n");
  CZdxApp* again = MakeApp();
  ASSERT_TRUE(again->InitInstance({"-ini", startup, "-IniFileName", bad}));
  EXPECT_FALSE(g_mainFrame->isMaximized());
  EXPECT_TRUE(g_mainFrame->isVisible());
  // Dropped files open in the order of the drop, through the same path as
  // files named on the command line.
  for (const char* name : {"a.vn", "b.vn", "c.vn"}) Write(name, "x = 1\n");
  const size_t opened = ScriptDocuments().size();
  g_mainFrame->OpenDroppedFiles({dir_ + "/a.vn", dir_ + "/b.vn", dir_ + "/c.vn"});
  ASSERT_EQ(ScriptDocuments().size(), opened + 3);
  EXPECT_EQ(ScriptDocuments()[opened]->GetPathName(), dir_ + "/a.vn");
  EXPECT_EQ(ScriptDocuments()[opened + 2]->GetPathName(), dir_ + "/c.vn");
  CloseAllScriptDocuments();
  g_mainFrame->close();
  EXPECT_EQ(again->Run(), 0);
}

TEST_F(Desktop, WindowListArrangesAndClosesTheSelectedWindows) {
  std::string startup = Write("startup.vn", kStartup);
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup}));
  bool tiled = false, closed = false, listed = false;
  Drive({[&] {
    if (!AtPrompt()) return false;
    QMdiArea* area = g_mainFrame->MdiArea();
    auto* other = area->addSubWindow(new QWidget);
    other->setWindowTitle("Other");
    other->show();
    CWindowsManagerDlg dlg(area, g_mainFrame);
    listed = dlg.List()->count() == 2 && dlg.List()->item(1)->isSelected();  // the active one
    dlg.List()->selectAll();
    dlg.Press(kWindowsTileHorizontally);  // one above the other
    QRect a = g_mainFrame->CommandWindow()->geometry(), b = other->geometry();
    tiled = a.width() == b.width() && a.height() == b.height() && a.top() != b.top();
    dlg.List()->clearSelection();
    dlg.List()->item(1)->setSelected(true);
    dlg.Press(kWindowsClose);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closed = area->subWindowList().size() == 1 && g_mainFrame->CommandWindow();
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_TRUE(listed);
  EXPECT_TRUE(tiled);
  EXPECT_TRUE(closed);
}

TEST_F(Desktop, UserListsSendTheirCommandsAndTakeTheirExtraWidth) {
  std::string startup = Write("startup.vn", std::string(kStartup) + "def Pick() { print \"picked\" }\n");
  struct Case {
    const char* extra;
    int width;
  } cases[] = {{"0", 210}, {"100", 310}, {"1000", 610}, {"-5", 610}};
  for (const Case& c : cases) {
    UsePolicy(dir_, std::string("Combo1ExtraWidth=") + c.extra + "\n");
    CZdxApp* app = MakeApp();
    ASSERT_TRUE(app->InitInstance({"-ini", startup}));
    auto* box = g_mainFrame->Bar(0xE803)->findChild<QComboBox*>(QString::number(kvcmd::ID_TOOL_IMPORT));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->width(), c.width) << c.extra;
    bool picked = false;
    Drive({[] {
             if (!AtPrompt()) return false;
             DefineUserCommand(40010, "Pick", nullptr, nullptr, nullptr, nullptr, nullptr);
             auto* list2 =
                 g_mainFrame->Bar(0xE804)->findChild<QComboBox*>(QString::number(kvcmd::ID_TOOL_DATASET_STYLE));
             list2->addItems({"a", "b"});  // the first item selects itself: one command
             list2->setCurrentIndex(1);
             return true;
           },
           [&] {
             if (!AtPrompt() || Console().find("picked") == std::string::npos) return false;
             picked = true;
             g_mainFrame->close();
             return true;
           }});
    EXPECT_EQ(app->Run(), 0);
    EXPECT_TRUE(picked);
    app_.reset();
  }
}

TEST(ShellMisc, HlsTransformMovesLightnessAndSaturation) {
  struct Case {
    uint32_t in;
    int L, S;
    uint32_t out;
  } cases[] = {
      {0x808080, 0, 0, 0x808080},   // grey stays grey
      {0x000000, 100, 0, 0xFFFFFF}, // fully lighter: white
      {0xFFFFFF, -100, 0, 0x000000},
      {0x0000FF, 0, -100, 0x808080},  // no saturation: the grey of its lightness
      {0x0000FF, 0, 0, 0x0000FF},
      {0xC0C0C0, 20, 0, 0xCDCDCD},  // 192 + (255 - 192) * 20 / 100 = 204.6 -> 204 in HLS, 205 back
  };
  for (const Case& c : cases) {
    uint32_t got = HlsTransform(c.in, c.L, c.S);
    // One step of rounding either way is the conversion's, not the transform's.
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int(got >> shift & 0xFF), int(c.out >> shift & 0xFF), 1) << std::hex << c.in << " " << c.L << " " << c.S;
  }
}

TEST(ShellMisc, DllVersionQueryAndRulerUnits) {
  DLLVERSIONINFO v{7, 7, 7, 7, 7};
  EXPECT_FALSE(QueryDllVersion("libm.so.6", &v));  // no DllGetVersion there
  EXPECT_FALSE(QueryDllVersion("no_such_library.so", &v));
  EXPECT_EQ(v.cbSize, 7u);
  EXPECT_EQ(v.dwMajorVersion, 7u);
  const CRulerUnit* u = RulerUnits();
  EXPECT_EQ(u[1].twipsPerUnit, 568);
  EXPECT_EQ(u[1].abbrevId, 7854);
  EXPECT_EQ(u[2].minMove, 100);
  EXPECT_EQ(u[6].abbrevId, 7853);
}

TEST_F(Desktop, TableBarShowsTheCurrentColoursAndNoColourAsWhite) {
  std::string startup = Write("startup.vn", kStartup);
  std::string ini = Write("colours.ini", "[Settings]\nmenucolor2=255\nmenucolor3=-1\n");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  QColor line, fill;
  for (QAction* a : g_mainFrame->Bar(0xE80C)->actions()) {
    QImage img = a->icon().pixmap(16, 15).toImage();
    if (a->data().toInt() == 33841) line = img.pixelColor(8, 13);
    if (a->data().toInt() == 33843) fill = img.pixelColor(8, 13);
  }
  EXPECT_EQ(line, QColor(255, 0, 0));    // COLORREF 0x0000FF is red
  EXPECT_EQ(fill, QColor(255, 255, 255));  // "no colour" paints white
  g_mainFrame->close();
  EXPECT_EQ(app->Run(), 0);
}

// The Application object's argument rules, through its class callback.
TEST_F(Desktop, ApplicationObjectArgumentRules) {
  std::string startup = Write("startup.vn", kStartup);
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup}));
  Datum* one = ql_build_params(nullptr, "i", 1);
  Datum* text = ql_build_params(nullptr, "s", "x");
  Datum* fn = ql_build_params(nullptr, "d", 0.0);
  fn[1].type = DT_FUNCTION_REF;  // only its type is looked at
  Datum pair[2];
  pair[1].type = DT_REAL_MATRIX;
  ASSERT_TRUE(vn_AllocRealMatrix(&pair[1].u.m, 1, 2));
  struct Case {
    int message, id;
    Datum* args;
    int nargs;
    intptr_t result;
    uint32_t error;
  } cases[] = {
      {OBJ_MSG_SET, 39, nullptr, 0, 1, 0},
      {OBJ_MSG_SET, 39, one, 1, 0, 0xE0000006},
      {OBJ_MSG_SET, 33, nullptr, 0, 0, 0xE0000006},
      {OBJ_MSG_SET, 33, text, 1, 0, 0xE0000008},
      {OBJ_MSG_SET, 33, fn, 1, 0, 0xE0000008},
      {OBJ_MSG_SET, 33, pair, 1, 0, 0xE0000009},
      {OBJ_MSG_SET, 33, one, 1, 1, 0},
      {OBJ_MSG_SET, 34, nullptr, 0, 1, 0},
      {OBJ_MSG_SET, 21, one, 1, 0, 0},  // no such id: nothing, no error
      {OBJ_MSG_SET, 57, nullptr, 0, 0, 0},
      {OBJ_MSG_GET, 5, nullptr, 0, 0, 0},
      {OBJ_MSG_GET, 26, pair, 2, 0, 0xE0000006},
      {OBJ_MSG_CREATE, 0, nullptr, 0, 0, 0},
      {OBJ_MSG_DESTROY, 0, nullptr, 0, 0, 0},
      {OBJ_MSG_SET, 55, nullptr, 0, 1, 0},
  };
  for (const Case& c : cases) {
    ObjStatus st{0, c.nargs};
    intptr_t r = ObjApplicationCallback(app, c.message, c.id, c.args, &st);
    EXPECT_EQ(r, c.result) << c.message << "/" << c.id;
    EXPECT_EQ(uint32_t(st.error), c.error) << c.message << "/" << c.id;
  }
  EXPECT_EQ(ql_is_abortable(app->m_interpreter), 1);  // set 39
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(g_mainFrame->CommandWindow(), nullptr);  // set 55 closed it
  // get 26: the XY data format (doubles by default; floats chosen here,
  // also for the datasets scripts make).
  ObjStatus st{0, 1};
  Datum* nine = ql_build_params(nullptr, "i", 9);
  Datum* r = ScriptGetProperty(26, nine, &st);
  ASSERT_TRUE(r);
  EXPECT_EQ(r[1].type == DT_REAL_SCALAR ? r[1].u.num : r[1].u.m.re[1], 10.0);
  EXPECT_EQ(app->m_xyDataFormat, 9);
  EXPECT_EQ(GetBrenvikSettings().XYDataFormat(), 9);
  GetBrenvikSettings().SetXYDataFormat(10);
  CallInfo ci{0, 0, 1, nullptr};
  ql_FreeArgs(nullptr, r, &ci);
  for (Datum* d : {one, text, nine}) {
    CallInfo c1{0, 1, 0, nullptr};
    ql_FreeArgs(d, nullptr, &c1);
  }
  fn[1].type = DT_REAL_MATRIX;
  CallInfo c1{0, 1, 0, nullptr};
  ql_FreeArgs(fn, nullptr, &c1);
  vn_FreeRealMatrix(&pair[1].u.m);
  g_mainFrame->close();
  EXPECT_EQ(app->Run(), 0);
}

TEST_F(Desktop, MessageBoxHandlerTranslatesKindsAndAnswers) {
  MakeApp();
  std::vector<unsigned> styles;
  SetMessageBoxScript([&](const std::string&, unsigned style) {
    styles.push_back(style);
    return (style & 0xF) == MB_YESNO ? IDNO : (style & 0xF) == MB_YESNOCANCEL ? IDCANCEL : IDOK;
  });
  EXPECT_EQ(MessageBoxHandler(nullptr, 4, 1 | 8, "q"), 8);   // Yes/No, No the default: No gives 8
  EXPECT_EQ(MessageBoxHandler(nullptr, 4, 2 | 16, "q"), 16);  // Yes/No/Cancel: Cancel gives 16
  EXPECT_EQ(MessageBoxHandler(nullptr, 1, 0, "i"), IDOK);
  EXPECT_EQ(MessageBoxHandler(nullptr, 3, 0, "e"), IDOK);
  ASSERT_EQ(styles.size(), 4u);
  EXPECT_EQ(styles[0], MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2);
  EXPECT_EQ(styles[1], MB_ICONQUESTION | MB_YESNOCANCEL | MB_DEFBUTTON3);
  EXPECT_EQ(styles[2], MB_ICONINFORMATION | MB_OK);
  EXPECT_EQ(styles[3], MB_ICONERROR | MB_OK);
  EXPECT_EQ(ShowMessageBoxByType(nullptr, 7, "nothing"), 0);
  EXPECT_EQ(styles.size(), 4u);
}

}  // namespace

// Help on a machine without a viewer for its pages: a box says so and
// names the page's file, whether xdg-open finds no viewer (it fails after
// it started) or there is no opener at all (Help Topics, F1 at the prompt),
// in the interface's language.
TEST_F(Desktop, HelpWithoutAViewerSaysSoAndNamesTheFile) {
  const std::string help = dir_ + "/help/";
  for (const char* d : {"", "en", "de", "bin", "empty"}) mkdir((help + d).c_str(), 0700);
  std::ofstream(help + "en/index.html") << "<p>index</p>\n";
  std::ofstream(help + "de/index.html") << "<p>Inhalt</p>\n";
  std::ofstream(help + "bin/xdg-open") << "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n";
  chmod((help + "bin/xdg-open").c_str(), 0755);
  const char* had = std::getenv("PATH");
  const std::string path = had ? had : "";
  SetHelpRoot(help);
  SetHelpOpener(OpenInDesktopViewer);
  unsetenv("BROWSER");
  unsetenv("DEFAULT_BROWSER");
  const struct {
    const char* path;  // PATH while help is asked for
    bool f1;           // F1 in the command window, else Help Topics
    bool german;
  } cases[] = {{"bin", false, false}, {"empty", true, false}, {"bin", false, true}};
  std::string startup = Write("startup.vn", kStartup);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.german ? ", German" : ""));
    const std::string ini = Write(c.german ? "help_de.ini" : "help_en.ini",
                                  std::string("[Settings]\nLanguage=") + (c.german ? "0" : "1") + "\n");
    CZdxApp* app = MakeApp();
    ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
    boxes_.clear();
    Drive({
        [&] {
          if (!AtPrompt()) return false;
          setenv("PATH", (help + c.path).c_str(), 1);
          if (c.f1) QTest::keyClick(g_mainFrame->CommandWindow()->View(), Qt::Key_F1);
          else g_mainFrame->SendMessage(WM_COMMAND, ID_HELP_CONTENTS, 0);
          setenv("PATH", path.c_str(), 1);
          return true;
        },
        [&] {
          if (boxes_.empty()) return false;
          g_mainFrame->close();
          return true;
        },
    });
    EXPECT_EQ(app->Run(), 0);
    EXPECT_FALSE(timed_out_);
    const std::string said = c.german ? "Für die Hilfedatei konnte kein Anzeigeprogramm gestartet werden:\n"
                                      : "No viewer could be started for the help file:\n";
    EXPECT_EQ(boxes_, std::vector<std::string>{said + help + (c.german ? "de" : "en") + "/index.html"});
  }
  setenv("PATH", path.c_str(), 1);
  SetHelpOpener(nullptr);
  SetHelpRoot("");
}

// Full screen, help, the prompts of user commands, the table bar's colour
// bars as painted, the recent files under Open and the table drop-downs.
TEST_F(Desktop, FullScreenHelpPromptsAndDropDowns) {
  std::string startup = Write("startup.vn", kStartup);
  std::string ini = Write("frame.ini",
                          "[Settings]\nmenucolor2=255\nmenucolor3=-1\n"
                          "[Recent File List]\nFile1=/data/last.kvd\nFile2=/data/before.kvd\n");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  CMainFrame* f = g_mainFrame;
  f->resize(1280, 900);
  f->show();

  f->SendMessage(WM_COMMAND, ID_VIEW_FULLSCREEN, 0);
  EXPECT_TRUE(f->IsFullScreen());
  EXPECT_TRUE(f->Bar(0xE800)->isHidden());
  EXPECT_TRUE(f->statusBar()->isHidden());
  f->SendMessage(WM_COMMAND, ID_VIEW_FULLSCREEN, 0);
  EXPECT_FALSE(f->IsFullScreen());
  EXPECT_FALSE(f->Bar(0xE800)->isHidden());
  EXPECT_TRUE(f->Bar(0xE80B)->isHidden());  // hidden before, hidden after
  EXPECT_FALSE(f->statusBar()->isHidden());

  HelpCalls before = HelpCallLog();
  f->SendMessage(WM_COMMAND, ID_HELP_CONTENTS, 0);
  EXPECT_EQ(HelpCallLog().contents, before.contents + 1);
  EXPECT_EQ(f->SendMessage(0x0365, 0, 0), 1);  // no plain dialog: no context help
  EXPECT_EQ(HelpCallLog().winHelp, before.winHelp);
  g_plainDialogHelpContext = 5;
  EXPECT_EQ(f->SendMessage(0x0365, 0, 0), 1);
  g_plainDialogHelpContext = 0;
  EXPECT_EQ(HelpCallLog().winHelp, before.winHelp + 1);
  EXPECT_EQ(HelpCallLog().lastData, 0x20005ul);
  EXPECT_EQ(HelpCallLog().lastCommand, unsigned(HELP_CONTEXT));

  ASSERT_TRUE(DefineUserCommand(40005, "Plot", "Plot tip", "Draws the plot\nPlot", nullptr, nullptr, nullptr));
  EXPECT_EQ(f->GetMessageString(40005), "Draws the plot");
  EXPECT_EQ(f->GetMessageString(40006), "");
  EXPECT_EQ(f->GetMessageString(ID_FILE_OPEN), "Open an existing document");

  // The table bar paints the current colours under its two colour buttons;
  // "no colour" paints white.
  QToolBar* table = f->Bar(0xE80C);
  // As while a page view handles the table commands.
  for (QAction* a : table->actions()) a->setEnabled(true);
  QImage shot = table->grab().toImage();
  shot.save(QString::fromStdString(bin_dir() + "../desktop-table-bar.png"));
  for (QAction* a : table->actions()) {
    int id = a->data().toInt();
    if (id != 33841 && id != 33843) continue;
    QWidget* w = table->widgetForAction(a);
    ASSERT_TRUE(w);
    QRect g = w->geometry();
    // Bars at bottom - 7 .. bottom - 4, from left + 2 (right of the arrow part for 33843).
    QColor c = shot.pixelColor(g.left() + 6, g.bottom() + 1 - 5);
    EXPECT_EQ(c, id == 33841 ? QColor(255, 0, 0) : QColor(Qt::white)) << id;
  }

  // The arrow of Open lists the recent files.
  QToolButton* open = nullptr;
  for (QAction* a : f->Bar(0xE800)->actions())
    if (a->data().toInt() == ID_FILE_OPEN) open = qobject_cast<QToolButton*>(f->Bar(0xE800)->widgetForAction(a));
  ASSERT_TRUE(open && open->menu());
  EXPECT_EQ(open->popupMode(), QToolButton::MenuButtonPopup);
  emit open->menu()->aboutToShow();
  QStringList names;
  for (QAction* a : open->menu()->actions()) names << a->text();
  EXPECT_EQ(names, (QStringList{"&1 /data/last.kvd", "&2 /data/before.kvd"}));

  // The table drop-downs come from menus 526 and 529.
  ResMenuItem border, align;
  ASSERT_TRUE(LoadResMenu(526, &border));
  ASSERT_TRUE(LoadResMenu(529, &align));
  std::vector<int> ids;
  CollectMenuIds(border, &ids);
  EXPECT_EQ(ids, (std::vector<int>{33826, 33820, 33821, 33822, 33823, 33827, 33828, 33825, 33824, 33829}));
  ids.clear();
  CollectMenuIds(align, &ids);
  EXPECT_EQ(ids.size(), 9u);
  EXPECT_EQ(ids.front(), 32970);
  f->close();
  EXPECT_EQ(app->Run(), 0);
}

// The folder of this file (the compiler names it relative to the build folder).
std::string source_dir() {
  std::string f = __FILE__;
  f = f.substr(0, f.rfind('/'));
  return f[0] == '/' ? f : bin_dir() + "../" + f;
}

// The Application object's ids as a script with its expected output, then
// what the script left in the frame: panes, progress bar, popups, context menu.
TEST_F(Desktop, ApplicationIdsFromAScript) {
  std::string startup = source_dir() + "/scripts/app_ids.vn";
  std::string ini = Write("ids.ini", "");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  std::string console;
  QStringList popup, shown;
  static QMenu* s_shown = nullptr;
  SetScriptMenuShowHook([](QMenu* m, int, int) { s_shown = m; });
  int progressMin = 0, progressMax = 0, progressValue = 0;
  // The start-up script's progress bar; the debugger's event 99 closes it
  // before the first statement at the prompt.
  if (QProgressBar* p = g_mainFrame->Progress()) {
    progressMin = p->minimum();
    progressMax = p->maximum();
    progressValue = p->value();
  }
  bool progressClosed = false;
  std::string pane0;
  Drive({[&] {
           if (!AtPrompt()) return false;
           console = Console();
           progressClosed = g_mainFrame->Progress() == nullptr;
           pane0 = g_mainFrame->statusBar()->findChildren<QLabel*>().value(0)->text().toStdString();
           if (QMenu* m = MenuOfHandle(ScriptPopupHandle(0)))
             for (QAction* a : m->actions()) popup << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (grayed)"));
           // The context menu of the main window: the hook builds popup 0.
           return Type("def AppWndOnShowMenu() { a = ObjGetFirst(0, \"OBJ_APPLICATION\"); ObjSet(a, 49, [\"Gray\", \"Hidden\", \"Plot\"]) }; print \"hooked\"");
         },
         [&] {
           if (!AtPrompt() || Console().find("hooked") == std::string::npos) return false;
           g_mainFrame->SendMessage(0x007B, 0, 0);
           if (s_shown)
             for (QAction* a : s_shown->actions()) shown << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (grayed)"));
           g_mainFrame->close();
           return true;
         }});
  EXPECT_EQ(app->Run(), 0);
  SetScriptMenuShowHook(nullptr);
  EXPECT_FALSE(timed_out_);
  std::string expected = slurp(source_dir() + "/scripts/app_ids.out");
  ASSERT_FALSE(expected.empty());
  if (console.find(expected) == std::string::npos) {
    std::ofstream(bin_dir() + "../app_ids.actual") << console;
    ADD_FAILURE() << "console differs; written to app_ids.actual:\n" << console;
  }
  EXPECT_EQ(pane0, "pane zero");
  EXPECT_EQ(progressMin, 10);
  EXPECT_EQ(progressMax, 21);
  EXPECT_EQ(progressValue, 12);
  EXPECT_TRUE(progressClosed);
  // "Plot" was last defined without an item text: its item has no label.
  EXPECT_EQ(popup, (QStringList{"", "-", "Titled"}));
  EXPECT_EQ(shown, (QStringList{"Gray label (grayed)", ""}));
}

// The folder and colour dialogs answered by a scripted hook.
TEST_F(Desktop, FolderAndColourDialogsForScripts) {
  std::string startup = Write("startup.vn", kStartup);
  std::string ini = Write("dialogs.ini", "");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  mkdir((dir_ + "/pick").c_str(), 0700);
  auto get = [](int id, Datum* args, int nargs) {
    ObjStatus st{0, nargs};
    Datum* r = ScriptGetProperty(id, args, &st);
    std::string out;
    if (r && r[1].type == DT_STRING_MATRIX) out = r[1].u.m.str[1] ? r[1].u.m.str[1] : "";
    if (r && r[1].type != DT_STRING_MATRIX)
      for (int k = 1; k <= (r[1].type == DT_REAL_SCALAR ? 1 : r[1].u.m.count); ++k)
        out += (k > 1 ? "," : "") + std::to_string(int(r[1].type == DT_REAL_SCALAR ? r[1].u.num : r[1].u.m.re[k]));
    if (st.error) out = "error";
    CallInfo ci{0, 0, 1, nullptr};
    if (r) ql_FreeArgs(nullptr, r, &ci);
    return out;
  };
  // get 23: a start folder with a trailing separator starts without it; the
  // chosen folder comes back with one and is remembered.
  std::string seen;
  SetScriptDialogHook([&](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    seen = fd ? fd->directory().absolutePath().toStdString() : "";
    if (fd) fd->selectFile(QString::fromStdString(dir_ + "/pick"));
    return int(QDialog::Accepted);
  });
  Datum* start = ql_build_params(nullptr, "s", (dir_ + "/").c_str());
  EXPECT_EQ(get(23, start, 1), dir_ + "/pick/");
  EXPECT_EQ(seen, dir_);
  char buf[512];
  util_get_profile_string("Settings", "LastDir", "", buf, sizeof buf);
  EXPECT_EQ(std::string(buf), dir_ + "/pick/");
  SetScriptDialogHook([](QDialog*) { return int(QDialog::Rejected); });
  EXPECT_EQ(get(23, nullptr, 0), "DLG_CANCEL");
  EXPECT_EQ(get(23, nullptr, 5), "error");

  // get 24: starts at black without argument; cancel gives 0 and writes no
  // custom colour; OK gives red, green, blue and writes them.
  QColor initial;
  SetScriptDialogHook([&](QDialog* d) {
    auto* cd = qobject_cast<QColorDialog*>(d);
    initial = cd ? cd->currentColor() : QColor();
    return int(QDialog::Rejected);
  });
  EXPECT_EQ(get(24, nullptr, 0), "0");
  EXPECT_EQ(initial, QColor(Qt::black));
  EXPECT_EQ(util_get_profile_int("Settings", "custcolor3", -7), -7);
  SetScriptDialogHook([&](QDialog* d) {
    auto* cd = qobject_cast<QColorDialog*>(d);
    if (cd) cd->setCurrentColor(QColor(10, 20, 30));
    return int(QDialog::Accepted);
  });
  EXPECT_EQ(get(24, nullptr, 0), "10,20,30");
  EXPECT_EQ(util_get_profile_int("Settings", "custcolor3", -7), 0xFFFFFF);
  SetScriptDialogHook(nullptr);
  CallInfo c1{0, 1, 0, nullptr};
  ql_FreeArgs(start, nullptr, &c1);
  g_mainFrame->close();
  EXPECT_EQ(app->Run(), 0);
}

// A get or set id called as a script would: its value as text ("none" for no
// value, "error" with an error code; numbers as integers, list elements
// joined with ",").
std::string AppCall(bool get, int id, Datum* args, int nargs) {
  ObjStatus st{0, nargs};
  if (!get) {
    int r = ScriptSetProperty(id, args, &st);
    return st.error ? "error" : std::to_string(r);
  }
  Datum* r = ScriptGetProperty(id, args, &st);
  std::string out = r ? "" : "none";
  if (r && r[1].type == DT_STRING_MATRIX)
    for (int k = 1; k <= r[1].u.m.count; ++k) out += (k > 1 ? "," : "") + std::string(r[1].u.m.str[k] ? r[1].u.m.str[k] : "");
  if (r && r[1].type != DT_STRING_MATRIX)
    for (int k = 1; k <= (r[1].type == DT_REAL_SCALAR ? 1 : r[1].u.m.count); ++k) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.10g", r[1].type == DT_REAL_SCALAR ? r[1].u.num : r[1].u.m.re[k]);
      out += (k > 1 ? "," : "") + std::string(buf);
    }
  if (st.error) out = "error";
  CallInfo ci{0, 0, 1, nullptr};
  if (r) ql_FreeArgs(nullptr, r, &ci);
  return out;
}

QStringList BarTexts() {
  QStringList t;
  for (QAction* a : g_mainFrame->menuBar()->actions()) t << a->text();
  return t;
}

// Texts that scripts give the Application object are Windows-1252 and
// reach the system as UTF-8 (panes, the event log, file names); what comes
// back to scripts (paths, the home folder, lines of a file) is Windows-1252.
TEST_F(Desktop, ApplicationTextsCrossBetweenScriptsAndTheSystem) {
  const std::string t = "\xE4 \xFC \xDF \x80 \xB7";          // "ä ü ß € ·" as scripts hold it
  const std::string u = "\u00E4 \u00FC \u00DF \u20AC \u00B7";  // and as the system does
  const std::string home = dir_ + "/home " + u;
  mkdir(home.c_str(), 0700);
  std::ofstream(dir_ + "/lines " + u + ".txt") << u << "\nplain\n";
  std::string startup = Write("startup.vn", kStartup);
  std::string ini = Write("texts.ini", "");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  auto call = [&](bool get, int id, const char* format, auto... values) {
    const int n = int(std::strlen(format));
    Datum* args = n ? ql_build_params(nullptr, format, values...) : nullptr;
    std::string r = AppCall(get, id, args, n);
    CallInfo ci{0, n, 0, nullptr};
    if (args) ql_FreeArgs(args, nullptr, &ci);
    return r;
  };
  const std::string lines = dir_ + "/lines " + t + ".txt";
  // get 23: the folder dialog's start folder and title from the script, the
  // chosen folder back to it
  mkdir((dir_ + "/pick " + u).c_str(), 0700);
  std::string seen, caption;
  SetScriptDialogHook([&](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    seen = fd ? fd->directory().absolutePath().toStdString() : "";
    caption = d->windowTitle().toStdString();
    if (fd) fd->selectFile(QString::fromStdString(dir_ + "/pick " + u));
    return int(QDialog::Accepted);
  });
  EXPECT_EQ(call(true, 23, "ss", (dir_ + "/pick " + t + "/").c_str(), t.c_str()), dir_ + "/pick " + t + "/");
  EXPECT_EQ(seen, dir_ + "/pick " + u);
  EXPECT_EQ(caption, u);
  // get 11: the file list shows the script's names and gives them back
  QStringList listed;
  SetScriptDialogHook([&](QDialog* d) {
    if (auto* list = d->findChild<QListWidget*>())
      for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
    return int(QDialog::Accepted);
  });
  EXPECT_EQ(call(true, 11, "s", lines.c_str()), lines);
  EXPECT_EQ(listed, QStringList{QString::fromStdString(dir_ + "/lines " + u + ".txt")});
  SetScriptDialogHook(nullptr);
  setenv("HOME", home.c_str(), 1);
  Drive({[&] {
    if (!AtPrompt()) return false;
    // set 5: the status panes
    EXPECT_EQ(call(false, 5, "sss", t.c_str(), "", ""), "1");
    EXPECT_EQ(g_mainFrame->statusBar()->findChildren<QLabel*>().value(0)->text().toStdString(), u);
    // set 20: an event-log entry
    EXPECT_EQ(call(false, 20, "iss", 1, t.c_str(), t.c_str()), "0");
    const EventEntry* e = event_log_count() ? event_log_at(event_log_count() - 1) : nullptr;
    EXPECT_EQ(std::string(e ? e->source : ""), u);
    EXPECT_EQ(std::string(e ? e->text : ""), u);
    // get 32: a path made absolute; get 60: the home folder
    EXPECT_EQ(call(true, 32, "s", lines.c_str()), lines);
    EXPECT_EQ(call(true, 60, ""), dir_ + "/home " + t + "/Korvane/");
    // get 51 and 52: a file read line by line, its UTF-8 lines as scripts' text
    EXPECT_EQ(call(true, 51, "s", lines.c_str()), std::to_string(u.size() + 7));
    EXPECT_EQ(call(true, 52, ""), t);
    EXPECT_EQ(call(true, 52, ""), "plain");
    // get 67 and 68: a file watched by its name, and the watch removed
    EXPECT_NE(call(true, 67, "ssi", lines.c_str(), "Changed", 0), "0");
    EXPECT_EQ(call(true, 68, "s", lines.c_str()), "1");
    EXPECT_NE(call(true, 67, "ssi", lines.c_str(), "Changed", 0), "0");  // free again
    EXPECT_EQ(call(true, 68, "s", lines.c_str()), "1");
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

// The page window's document and page (get 1, 4), the script window's
// editor (get 2), page numbers on the tabs (set 53, get 65, the profile
// flag), and the menu-bar tree of the active child window, which shows what
// scripts added to it by name.
TEST_F(Desktop, ActiveDocumentsPageTabsAndMenuTrees) {
  std::string startup = Write("startup.vn", kStartup);
  // The profile says no page numbers: get 65 and the tabs follow it.
  std::string ini = Write("docs.ini", "[Settings]\nbShowPageNumbers=0\n");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  // The checks run at the prompt, inside the program's loop.
  Drive({[&] {
    if (!AtPrompt()) return false;
    EXPECT_EQ(AppCall(true, 65, nullptr, 0), "0");
    for (int id : {1, 2, 4}) EXPECT_EQ(AppCall(true, id, nullptr, 0), "none") << id;
    Datum* one = ql_build_params(nullptr, "d", 1.0);
    EXPECT_EQ(AppCall(true, 1, one, 1), "error");
    EXPECT_EQ(ShownMenuTree(), "Command");

    // A script adds an item to "Document" before any page window is open.
    Datum* item = ql_build_params(nullptr, "sddisd", "document", -1.0, -1.0, 7, "Doc item", 0.0);
    EXPECT_EQ(AppCall(false, 2, item, 6), "1");
    EXPECT_FALSE(BarTexts().contains("Doc item"));

    CZdxDoc* doc = OpenPageDocument(2, 1);
    if (!doc) {
      ADD_FAILURE();
      g_mainFrame->close();
      return true;
    }
    CZdFrame* frame = GetPageTemplate()->FrameOf(doc);
    if (!frame) {
      ADD_FAILURE();
      g_mainFrame->close();
      return true;
    }
    frame->SyncWithDocument();
    // The window is activated again now that it shows a page.
    g_mainFrame->MdiArea()->setActiveSubWindow(g_mainFrame->CommandWindow());
    g_mainFrame->MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
    EXPECT_EQ(ShownMenuTree(), "Document");
    EXPECT_TRUE(BarTexts().contains("Doc item"));
    EXPECT_EQ(AppCall(true, 1, nullptr, 0), std::to_string(doc->GetHandle()));
    EXPECT_EQ(AppCall(true, 4, nullptr, 0), std::to_string(doc->Entry(1).page->GetHandle()));
    EXPECT_EQ(AppCall(true, 2, nullptr, 0), "none");
    EXPECT_EQ(frame->Tabs()->tabText(0).toStdString(), "Page 1");
    // Items added while the tree is shown appear at once; deleting one takes
    // it away again; the main tree never had them.
    Datum* more = ql_build_params(nullptr, "sddisd", "Document", -1.0, -1.0, 8, "Later item", 0.0);
    EXPECT_EQ(AppCall(false, 2, more, 6), "1");
    EXPECT_TRUE(BarTexts().contains("Later item"));
    const int last = int(BarTexts().size());
    Datum* del = ql_build_params(nullptr, "sdd", "Document", double(last), -1.0);
    EXPECT_EQ(AppCall(false, 4, del, 3), "1");
    EXPECT_FALSE(BarTexts().contains("Later item"));
    Datum* main = ql_build_params(nullptr, "s", "Main");
    EXPECT_EQ(AppCall(true, 20, main, 1).find("Doc item"), std::string::npos);

    // set 53: a new value relabels every open document's tabs at once; the
    // same value again changes nothing.
    EXPECT_EQ(AppCall(false, 53, one, 1), "1");
    EXPECT_EQ(frame->Tabs()->tabText(0).toStdString(), "1: Page 1");
    EXPECT_EQ(frame->Tabs()->tabText(1).toStdString(), "2: Page 2");
    EXPECT_EQ(AppCall(true, 65, nullptr, 0), "1");
    EXPECT_EQ(AppCall(false, 53, one, 1), "1");
    EXPECT_EQ(frame->Tabs()->tabText(0).toStdString(), "1: Page 1");

    // A script window: "SynEditor" and its editor handle.
    std::string script = Write("shown.vn", "x = 1;\n");
    CSciDoc* sci = OpenScriptDocument(script);
    if (!sci) {
      ADD_FAILURE();
      g_mainFrame->close();
      return true;
    }
    if (!sci->Frame()) {
      ADD_FAILURE();
      g_mainFrame->close();
      return true;
    }
    g_mainFrame->MdiArea()->setActiveSubWindow(sci->Frame());
    QApplication::processEvents();
    EXPECT_EQ(ShownMenuTree(), "SynEditor");
    EXPECT_EQ(AppCall(true, 2, nullptr, 0), std::to_string(sci->GetHandle()));
    EXPECT_EQ(objreg_get_type(sci->GetHandle()), int(OBJ_SYNEDITOR));
    EXPECT_FALSE(BarTexts().contains("Doc item"));
    // Closing both windows leaves the command window.
    CloseAllScriptDocuments();
    GetPageTemplate()->CloseDocument(doc);
    QApplication::processEvents();
    EXPECT_EQ(ShownMenuTree(), "Command");
    EXPECT_EQ(AppCall(true, 1, nullptr, 0), "none");
    EXPECT_EQ(BarTexts(), (QStringList{"&File", "&View", "&Tools", "&Window", "&Help"}));
    for (auto [d, n] : {std::pair{one, 1}, {main, 1}, {item, 6}, {more, 6}, {del, 3}}) {
      CallInfo ci{0, n, 0, nullptr};
      ql_FreeArgs(d, nullptr, &ci);
    }
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  // Exit writes the flag back as it stands.
  EXPECT_EQ(util_get_profile_int("Settings", "bShowPageNumbers", -1), 1);
}

// The program's dialogs for scripts, answered by a scripted hook: what goes
// in, what comes out after OK, the cancel signs, and the shapes that never
// open a dialog.
TEST_F(Desktop, ProgramDialogsForScripts) {
  std::string startup = Write("startup.vn", kStartup);
  std::string ini = Write("dlg.ini", "");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  // Arguments as scripts pass them: numbers, texts, vectors and text lists.
  struct Arg {
    std::vector<double> v;  // a number (one element) or a vector
    std::vector<std::string> t;  // a text (one element) or a list
    int rows = 1;
  };
  std::vector<std::pair<Datum*, int>> made;
  auto args = [&](std::vector<Arg> list) {
    const std::string format(list.size(), 'd');
    Datum* d = ql_build_params(nullptr, format.c_str(), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    for (size_t k = 0; k < list.size(); ++k) {
      const Arg& a = list[k];
      int n = int(a.t.empty() ? a.v.size() : a.t.size());
      Datum* m = a.t.empty() ? CreateRealMatrix(a.rows, n / a.rows) : CreateStringMatrix(a.rows, n / a.rows);
      for (int e = 1; e <= n; ++e) {
        if (a.t.empty()) m[1].u.m.re[e] = a.v[size_t(e - 1)];
        else m[1].u.m.str[e] = ql_StrDup(a.t[size_t(e - 1)].c_str());
      }
      std::swap(d[k + 1], m[1]);
      CallInfo ci{0, 0, 1, nullptr};
      ql_FreeArgs(nullptr, m, &ci);
    }
    made.push_back({d, int(list.size())});
    return d;
  };
  int opened = 0;
  std::function<int(QDialog*)> answer;
  SetScriptDialogHook([&](QDialog* d) {
    ++opened;
    return answer ? answer(d) : int(QDialog::Rejected);
  });
  auto accept = [](QDialog*) { return int(QDialog::Accepted); };

  // get 11: an empty list comes back empty; a deleted entry is gone.
  answer = accept;
  EXPECT_EQ(AppCall(true, 11, nullptr, 0), "");
  Datum* two = args({{{}, {"a.vn", "b.vn"}, 2}, {{1}, {}}});
  answer = [](QDialog* d) {
    auto* f = dynamic_cast<CDropFileDlg*>(d);
    if (f) delete f->List()->item(0);
    return int(QDialog::Accepted);
  };
  EXPECT_EQ(AppCall(true, 11, two, 1), "b.vn");
  answer = nullptr;
  EXPECT_EQ(AppCall(true, 11, two, 1), "DLG_CANCEL");
  EXPECT_EQ(AppCall(true, 11, two, 2), "error");

  // get 72: a format not in the list preselects the first.
  std::string seen;
  QWidget* owner = nullptr;
  answer = [&](QDialog* d) {
    auto* f = dynamic_cast<CDateTimeDlg*>(d);
    seen = f && f->Selected() >= 0 ? f->Formats()[size_t(f->Selected())] : "?";
    owner = d->parentWidget();
    return int(QDialog::Accepted);
  };
  EXPECT_EQ(AppCall(true, 72, args({{{}, {"%Q"}}}), 1), "%c");
  EXPECT_EQ(seen, "%c");
  EXPECT_EQ(AppCall(true, 72, args({{{}, {"%x"}}}), 1), "%x");
  EXPECT_EQ(seen, "%x");
  EXPECT_EQ(owner, g_mainFrame);
  // A format defined in the dialog is the answer, and stays in the list.
  CDateTimeDlg::SetDefineHook([](CDefineDateTimeDlg& d) {
    d.Field()->setText("%Y/%j");
    d.accept();
    return d.result();
  });
  answer = [](QDialog* d) {
    auto* f = dynamic_cast<CDateTimeDlg*>(d);
    if (!f) return int(QDialog::Rejected);
    f->OnNew();
    d->accept();
    return d->result();
  };
  EXPECT_EQ(AppCall(true, 72, args({{{}, {"%x"}}}), 1), "%Y/%j");
  EXPECT_EQ(GetDateFormats().GetFormat(GetDateFormats().Count() - 1), "%Y/%j");
  CDateTimeDlg::SetDefineHook(nullptr);
  answer = nullptr;
  EXPECT_EQ(AppCall(true, 72, args({{{}, {"%x"}}}), 1), "DLG_CANCEL");

  // get 19: three steps from red to blue, row by row; n 0 and 101 and a
  // two-element colour open nothing.
  answer = accept;
  opened = 0;
  EXPECT_EQ(AppCall(true, 19, args({{{255, 0, 0}}, {{0, 0, 255}}, {{3}}}), 3), "255,127,0,0,0,0,0,127,255");
  EXPECT_EQ(AppCall(true, 19, args({{{255, 0, 0}}, {{0, 0, 255}}, {{1}}}), 3), "255,0,0");
  EXPECT_EQ(AppCall(true, 19, args({{{255, 0, 0}}, {{0, 0, 255}}, {{0}}}), 3), "-1");
  EXPECT_EQ(AppCall(true, 19, args({{{255, 0, 0}}, {{0, 0, 255}}, {{101}}}), 3), "-1");
  EXPECT_EQ(AppCall(true, 19, args({{{255, 0}}, {{0, 0, 255}}, {{2}}}), 3), "-1");
  EXPECT_EQ(AppCall(true, 19, args({{{255, 0, 0}}, {{}, {"x"}}, {{2}}}), 3), "error");
  EXPECT_EQ(opened, 2);
  answer = nullptr;
  EXPECT_EQ(AppCall(true, 19, args({{{255, 0, 0}}, {{0, 0, 255}}, {{3}}}), 3), "-1");

  // get 16: the check states after OK; the selected row's texts are shown.
  std::string field;
  answer = [&](QDialog* d) {
    auto* f = dynamic_cast<CAddInDlg*>(d);
    if (!f) return int(QDialog::Rejected);
    // Nothing selected at first.
    if (f->List()->currentRow() != -1 || !f->Text(0).isEmpty()) return int(QDialog::Rejected);
    f->List()->item(1)->setCheckState(Qt::Checked);
    f->List()->setCurrentRow(1);
    field = f->Text(2).toStdString();
    return int(QDialog::Accepted);
  };
  Datum* addins = args({{{}, {"One", "Two", "a1", "a2", "b1", "b2", "c1", "c2", "d1", "d2"}, 2}, {{1, 0}}});
  EXPECT_EQ(AppCall(true, 16, addins, 2), "1,1");
  EXPECT_EQ(field, "b2");
  EXPECT_EQ(AppCall(true, 16, args({{{}, {"One", "Two", "a1", "a2"}, 2}, {{1, 0}}}), 2), "0");
  answer = nullptr;
  EXPECT_EQ(AppCall(true, 16, addins, 2), "DLG_CANCEL");

  // get 62 and 63: the values come back in the same layout; lengths are
  // rounded to hundredths of a centimetre, as the diagram keeps them.
  answer = [](QDialog* d) {
    if (auto* f = dynamic_cast<C3dAnsichtDlg*>(d)) {
      f->DistanceField()->setText("7");
      f->DistanceField()->textEdited("7");
    }
    return int(QDialog::Accepted);
  };
  EXPECT_EQ(AppCall(true, 62, args({{{1, 5, 30, 45}}}), 1), "1,7,30,45");
  EXPECT_EQ(AppCall(true, 62, args({{{1, 5, 30}}}), 1), "0");
  answer = accept;
  EXPECT_EQ(AppCall(true, 63, args({{{1, 0, 12.3456, 10, 8}}}), 1), "1,0,12.35,10,8");
  EXPECT_EQ(AppCall(true, 63, args({{{1, 0, 12.3456, 10}}}), 1), "0");
  answer = nullptr;
  EXPECT_EQ(AppCall(true, 62, args({{{1, 5, 30, 45}}}), 1), "0");
  EXPECT_EQ(AppCall(true, 63, args({{{1, 0, 12.3456, 10, 8}}}), 1), "0");

  // get 64: the 85 values come back in their layout. A colour no list entry
  // shows (colour 2), a marker beyond 20 and the exact marker size come back
  // unchanged; assignments are 1-based outside, 0-based in the dialog.
  std::vector<double> styles(85, 0);
  styles[0] = 255;                                          // colour 1 red
  styles[3] = 1, styles[4] = 2, styles[5] = 3;              // colour 2 in no list
  for (int k = 51; k < 68; ++k) styles[size_t(k)] = 3;      // markers
  styles[52] = 25;
  for (int k = 68; k < 74; ++k) styles[size_t(k)] = 2;      // line styles
  styles[74] = 7, styles[75] = 3, styles[76] = 0.123456789; // widths, size
  styles[79] = 255;                                         // edge colour blue
  styles[80] = 1, styles[81] = 0;
  styles[82] = 2, styles[83] = 3, styles[84] = 1;
  auto joined = [](const std::vector<double>& v) {
    std::string s;
    for (double x : v) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.10g", x);
      s += (s.empty() ? "" : ",") + std::string(buf);
    }
    return s;
  };
  Datum* styleArgs = args({{{}, {"Run 4"}}, {styles}, {{}, {"Test", "Channel", "Both"}}});
  std::string caption, shown;
  answer = [&](QDialog* d) {
    auto* f = dynamic_cast<CDatasetStyleDlg*>(d);
    if (!f) return int(QDialog::Rejected);
    caption = d->windowTitle().toStdString();
    owner = d->parentWidget();
    shown = std::to_string(f->ColourBox(0)->currentIndex()) + " " + std::to_string(f->ColourBox(1)->currentIndex()) +
            " " + std::to_string(f->MarkerBox(1)->currentIndex()) + " " + f->AssignBox(1)->currentText().toStdString();
    f->MarkerBox(0)->setCurrentIndex(5);
    f->NoFillBox()->setChecked(false);
    f->AssignBox(2)->setCurrentIndex(1);
    return int(QDialog::Accepted);
  };
  std::vector<double> back = styles;
  back[51] = 5, back[80] = 0, back[84] = 2;
  EXPECT_EQ(AppCall(true, 64, styleArgs, 3), joined(back));
  EXPECT_EQ(caption, "Styleorder for 1D- and 2D-datasets - Run 4");
  EXPECT_EQ(owner, GetDialogOwner());
  EXPECT_EQ(owner, g_mainFrame);
  EXPECT_EQ(shown, "9 -1 -1 Both");
  // A width outside 1 to 100 opens as given; OK is refused with the range
  // message until the field is mended.
  std::vector<double> wide = styles;
  wide[74] = 0;
  std::vector<std::string> messages;
  SetMessageBoxScript([&](const std::string& text, unsigned) {
    messages.push_back(text);
    return IDOK;
  });
  answer = [&](QDialog* d) {
    auto* f = dynamic_cast<CDatasetStyleDlg*>(d);
    if (!f) return int(QDialog::Rejected);
    shown = f->LineWidthField()->text().toStdString();
    d->accept();
    if (d->result() == QDialog::Accepted) return int(QDialog::Accepted);
    f->LineWidthField()->setText("12");
    d->accept();
    return d->result();
  };
  std::vector<double> mended = wide;
  mended[74] = 12;
  EXPECT_EQ(AppCall(true, 64, args({{{}, {""}}, {wide}, {{}, {"a", "b", "c"}}}), 3), joined(mended));
  EXPECT_EQ(shown, "0");
  EXPECT_EQ(messages, std::vector<std::string>{"Please enter an integer between 1 and 100."});
  SetMessageBoxScript(nullptr);
  opened = 0;
  styles.pop_back();
  EXPECT_EQ(AppCall(true, 64, args({{{}, {"x"}}, {styles}, {{}, {"a", "b", "c"}}}), 3), "-1");
  styles.push_back(1);
  EXPECT_EQ(AppCall(true, 64, args({{{}, {"x"}}, {styles}, {{}, {"a", "b"}}}), 3), "-1");
  EXPECT_EQ(AppCall(true, 64, args({{{}, {"x", "y"}}, {styles}, {{}, {"a", "b", "c"}}}), 3), "error");
  EXPECT_EQ(opened, 0);
  answer = nullptr;
  EXPECT_EQ(AppCall(true, 64, styleArgs, 3), "0");
  SetScriptDialogHook(nullptr);
  for (auto [d, n] : made) {
    CallInfo ci{0, n, 0, nullptr};
    ql_FreeArgs(d, nullptr, &ci);
  }
  g_mainFrame->close();
  EXPECT_EQ(app->Run(), 0);
}

// What a start-up script of a user sets up: items in "Main" and "Document",
// the page's context menu built in "PageOnShowMenu" with the flags "c",
// "g", "t", a popup digit and "@hide" and "@grayed" hooks, user commands,
// user-toolbar buttons with an image, the user lists, a progress bar and the
// panes. The context menu is opened on a page tab; with KV_SHOT_DIR set the
// screen is saved as context_menu.png while it is open.
const char* kUserScript = R"vn(app = ObjGetFirst(0, "OBJ_APPLICATION");
ObjSet(app, 39);
ObjSet(app, 33, 1);
def Plot() { print "plotted" }
def Export() { }
def Busy() { }
def BusyUI() { return ["@grayed", "Export (busy)"] }
def Secret() { }
def SecretUI() { return "@hide" }
def Zoom() { }
ObjSet(app, 1, 1, "Plot", "Plot the page", "Plots the page", "&Plot page", "", "")
ObjSet(app, 1, 2, "Export", "Export", "Exports the page", "&Export...", "", "")
ObjSet(app, 1, 3, "Zoom", "Zoom", "Zooms", "&Zoom", "", "")
ObjSet(app, 1, 4, "Busy", "Busy", "Busy", "Busy", "", "")
ObjSet(app, 2, "Main", -1, -1, 1, "&Plot", 0)
ObjSet(app, 2, "Document", 1, -1, 1, "Plot page", 0)
ObjSet(app, 2, "document", -1, -1, 2, "&Export", 0)
ObjSet(app, 50, 1, ["Zoom", "Plot"])
ObjSet(app, 31, "Plot", "Plot", "Plot the page", "Plots the page", "@BMP@")
ObjSet(app, 31, "Export", "Export", "Export", "Exports the page", "")
ObjSet(app, 9, ["alpha", "beta"], 1)
ObjSet(app, 9, ["one", "two"], 2)
ObjSet(app, 35, 0, 10, 1, 1)
ObjSet(app, 36)
ObjSet(app, 36)
ObjSet(app, 36)
ObjSet(app, 5, "Ready for plotting", "A", "B")
def PageOnShowMenu() {
  a = ObjGetFirst(0, "OBJ_APPLICATION");
  ObjSet(a, 49, ["c@Plot", "", "", "g@Export", "tExport as...@Export", "Busy", "Secret", "", "1@More", ""]);
}
)vn";

TEST_F(Desktop, PageContextMenuFromAStartUpScript) {
  // A 16 x 15 image for the user toolbar.
  QImage icon(16, 15, QImage::Format_RGB32);
  icon.fill(QColor(255, 255, 255));
  {
    QPainter p(&icon);
    p.fillRect(2, 2, 12, 11, QColor(30, 90, 200));
    p.fillRect(5, 5, 6, 5, QColor(250, 200, 30));
  }
  ASSERT_TRUE(icon.save(QString::fromStdString(dir_ + "/plot.bmp"), "BMP"));
  std::string script = kUserScript;
  script.replace(script.find("@BMP@"), 5, dir_ + "/plot.bmp");
  std::string startup = Write("startup.vn", script);
  std::string ini = Write("menus.ini", "");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  QStringList shown, document, main;
  static std::string s_shot;
  const char* shotDir = std::getenv("KV_SHOT_DIR");
  s_shot = shotDir ? std::string(shotDir) + "/context_menu.png" : "";
  Drive({[&] {
    if (!AtPrompt()) return false;
    g_mainFrame->resize(900, 640);
    CZdxDoc* doc = OpenPageDocument(2, 0);
    if (!doc) {
      ADD_FAILURE();
      g_mainFrame->close();
      return true;
    }
    CZdFrame* frame = GetPageTemplate()->FrameOf(doc);
    frame->SyncWithDocument();
    g_mainFrame->MdiArea()->setActiveSubWindow(g_mainFrame->CommandWindow());
    g_mainFrame->MdiArea()->setActiveSubWindow(frame);
    frame->showMaximized();
    QApplication::processEvents();
    for (QAction* a : g_mainFrame->menuBar()->actions()) document << a->text();
    // The menu opens for real; a timer takes the picture and closes it.
    QTimer::singleShot(400, [&shown] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* a : menu->actions())
        shown << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (grayed)") + (a->isChecked() ? " (checked)" : "") + (a->menu() ? " >" : ""));
      if (!s_shot.empty())
        if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(QString::fromStdString(s_shot));
      menu->close();
    });
    QRect tab = frame->Tabs()->tabRect(1);
    frame->OnTabRightClick(tab.center(), frame->Tabs()->mapToGlobal(tab.center()));
    GetPageTemplate()->CloseDocument(doc);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the frame goes
    QApplication::processEvents();
    for (QAction* a : g_mainFrame->menuBar()->actions()) main << a->text();
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(shown, (QStringList{"&Plot page (checked)", "-", "&Export... (grayed)", "Export as...", "Export (busy) (grayed)", "-",
                                "More >"}));
  EXPECT_TRUE(document.contains("&Export"));
  EXPECT_FALSE(document.contains("&Plot"));
  EXPECT_TRUE(main.contains("&Plot"));
  EXPECT_FALSE(main.contains("&Export"));
}

// The bar follows the active window: menu 3 over a page window with its
// template's accelerators and the page commands enabled, menu 10 for the
// command window, menu 21 for a script window; script changes of a kind's
// kept menu show while that kind is on show.
TEST_F(Desktop, MenuBarFollowsTheActiveWindowKind) {
  std::string startup = Write("startup.vn", kStartup);
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup}));
  std::vector<std::string> page, command, script, pageAfterInsert, mainAfterInsert;
  bool zoomEnabled = false, undoKeys = false, zoomDisabledOutside = false;
  auto titles = [] {
    std::vector<std::string> t;
    for (QAction* a : g_mainFrame->menuBar()->actions()) t.push_back(a->text().toStdString());
    return t;
  };
  auto find = [](QWidget* kept, int id) -> QAction* {
    for (QAction* top : kept->actions())
      if (top->menu())
        for (QAction* a : top->menu()->actions())
          if (a->data().toInt() == id) return a;
    return nullptr;
  };
  Drive({[&] {
    if (!AtPrompt()) return false;
    QMdiArea* area = g_mainFrame->MdiArea();
    CZdxDoc* doc = OpenPageDocument(1, 0);
    if (!doc) return true;
    CZdFrame* frame = GetPageTemplate()->FrameOf(doc);
    area->setActiveSubWindow(frame);
    QApplication::processEvents();
    // The page came after the window was activated: its view is active.
    frame->SyncWithDocument();
    EXPECT_EQ(frame->GetActiveView(), GetActivePageView());
    page = titles();
    EXPECT_EQ(MENU_KIND_PAGE, ShownMenuKind());
    QAction* zoom = find(KindMenu(MENU_KIND_PAGE), 32781);
    if (zoom) {
      auto* m = qobject_cast<QMenu*>(zoom->associatedObjects().first());
      emit m->aboutToShow();
      zoomEnabled = zoom->isEnabled();
    }
    QAction* undo = find(KindMenu(MENU_KIND_PAGE), 57643);
    undoKeys = undo && undo->shortcut() == QKeySequence("Ctrl+Z");
    // A script's change of the page menu shows at once; one of menu 10 waits
    // for its kind.
    MenuInsert("Main", -1, -1, 5, "Extra", 0);
    auto* more = new QAction("More", KindMenu(MENU_KIND_PAGE));
    KindMenu(MENU_KIND_PAGE)->addAction(more);
    pageAfterInsert = titles();
    area->setActiveSubWindow(g_mainFrame->CommandWindow());
    QApplication::processEvents();
    command = titles();
    if (zoom) {
      emit qobject_cast<QMenu*>(zoom->associatedObjects().first())->aboutToShow();
      zoomDisabledOutside = !zoom->isEnabled();
    }
    auto* editor = area->addSubWindow(new QWidget);
    SetWindowMenuKind(editor, MENU_KIND_SCRIPT);
    editor->show();
    area->setActiveSubWindow(editor);
    QApplication::processEvents();
    script = titles();
    GetPageTemplate()->CloseDocument(doc);
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  // "Edit" without its access key: Alt+E is the page window's own key.
  const std::vector<std::string> pageMenu = {"&File",  "Edit",  "&Insert", "&Diagram", "F&ormat",
                                             "Pa&ge", "&View", "&Tools",  "&Window",  "&Help"};
  EXPECT_EQ(pageMenu, page);
  EXPECT_TRUE(zoomEnabled);
  EXPECT_TRUE(zoomDisabledOutside);
  EXPECT_TRUE(undoKeys);
  std::vector<std::string> withMore = pageMenu;
  withMore.push_back("More");
  EXPECT_EQ(withMore, pageAfterInsert);
  const std::vector<std::string> commandMenu = {"&File", "&View", "&Tools", "&Window", "&Help", "Extra"};
  EXPECT_EQ(commandMenu, command);
  const std::vector<std::string> scriptMenu = {"&File", "&Edit", "&Debug", "&Tools", "&Window", "&Help"};
  EXPECT_EQ(scriptMenu, script);
}

// A double click on a write-protected document with a password: the script
// function "OnDocPasswordCallback" gets the document's handle and answers;
// a wrong password says so and leaves everything as it was, a cancelled
// prompt says nothing, the right one unlocks editing for the session (the
// stored protection stays for the file) and deselects.
TEST_F(Desktop, ReadOnlyDoubleClickAsksTheScriptForThePassword) {
  std::string startup = Write("startup.vn", std::string(kStartup) +
                                                "def OnDocPasswordCallback(h) { return \"wrong\" }\n");
  std::string ini = Write("pw.ini", "");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  CZdxDoc* doc = nullptr;
  CZdxViewWnd* view = nullptr;
  CLayerList* list = nullptr;
  auto dblClick = [&] {
    const QPoint at(view->viewport()->width() / 2, view->viewport()->height() / 2);
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &e);
  };
  const std::string ask = "Document is write protected.\n\nDo you want to edit this document?";
  std::vector<std::string> noPassword, wrong, cancelled, right;
  bool editableWithoutPassword = false;
  bool protectedAfterWrong = false, protectedAfterCancel = false, selectedAfterWrong = false,
       selectedAfterCancel = false, editableAfterRight = false, selectedAfterRight = true, keptFlags = false;
  Drive({[&] {
           if (!AtPrompt()) return false;
           doc = OpenPageDocument(1, 0);
           if (!doc) {
             ADD_FAILURE();
             g_mainFrame->close();
             return true;
           }
           CZdFrame* frame = GetPageTemplate()->FrameOf(doc);
           frame->SyncWithDocument();
           g_mainFrame->MdiArea()->setActiveSubWindow(frame);
           QApplication::processEvents();
           view = frame->ViewOf(doc->GetCurrentPage());
           list = doc->GetCurrentPage()->GetLayerList();
           // Something selected, to see whether the click deselects.
           list->Select(list->Layers().front(), nullptr);
           // Without a password Yes alone unlocks, and nothing is deselected.
           doc->SetWriteProtected(true);
           boxes_.clear();
           answers_ = {IDYES};
           dblClick();
           noPassword = boxes_;
           editableWithoutPassword = !doc->IsWriteProtected() && !list->GetSelection().empty();
           doc->SetPassword("secret", "the usual");
           doc->SetWriteProtected(true);
           boxes_.clear();
           answers_ = {IDYES};
           dblClick();
           wrong = boxes_;
           protectedAfterWrong = doc->IsWriteProtected();
           selectedAfterWrong = !list->GetSelection().empty();
           return true;
         },
         [&] { return Type("def OnDocPasswordCallback(h) { return \"DLG_CANCEL\" }"); },
         [&] {
           if (!AtPrompt()) return false;
           boxes_.clear();
           answers_ = {IDYES};
           dblClick();
           cancelled = boxes_;
           protectedAfterCancel = doc->IsWriteProtected();
           selectedAfterCancel = !list->GetSelection().empty();
           return true;
         },
         // The right password, given only for this document's handle.
         [&] {
           const std::string def = "def OnDocPasswordCallback(h) { if (h == " + std::to_string(doc->GetHandle()) +
                                   ") { return \"secret\" }; return \"nope\" }";
           return Type(def.c_str());
         },
         [&] {
           if (!AtPrompt()) return false;
           boxes_.clear();
           answers_ = {IDYES};
           dblClick();
           right = boxes_;
           editableAfterRight = !doc->IsWriteProtected() && !doc->GetCurrentPage()->IsReadOnly();
           selectedAfterRight = !list->GetSelection().empty();
           keptFlags = (doc->ProtectionFlags() & 1) && doc->PasswordMatches("secret");
           doc->SetModifiedFlag(0);
           GetPageTemplate()->CloseDocument(doc);
           g_mainFrame->close();
           return true;
         }});
  EXPECT_EQ(app->Run(), 0);
  ASSERT_FALSE(timed_out_);
  EXPECT_EQ(std::vector<std::string>{ask}, noPassword);
  EXPECT_TRUE(editableWithoutPassword);
  EXPECT_EQ((std::vector<std::string>{ask, "Invalid Password!"}), wrong);
  EXPECT_TRUE(protectedAfterWrong);
  EXPECT_TRUE(selectedAfterWrong);
  EXPECT_EQ(std::vector<std::string>{ask}, cancelled);
  EXPECT_TRUE(protectedAfterCancel);
  EXPECT_TRUE(selectedAfterCancel);
  EXPECT_EQ(std::vector<std::string>{ask}, right);
  EXPECT_TRUE(editableAfterRight);
  EXPECT_FALSE(selectedAfterRight);
  EXPECT_TRUE(keptFlags);
}

// A double click on a diagram's border is offered first to the script
// function the Application object holds as its object mouse callback (set
// 8): it gets [handle, 1, keys, x, y] and, answering nonzero, keeps the
// diagram settings dialog shut.
TEST_F(Desktop, DoubleClickGoesToTheScriptsObjectMouseCallback) {
  std::string startup = Write("mouse.vn", std::string(kStartup) +
                                              "def OnMouse(m) { return 1 }\n"
                                              "ObjSet(app, 8, OnMouse);\n");
  std::string ini = Write("mouse.ini", "");
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup, "-IniFileName", ini}));
  std::vector<std::pair<std::string, std::vector<double>>> calls;
  SetVectorHookForTesting([&](const std::string& name, const std::vector<double>& v) {
    calls.emplace_back(name, v);
    return 1.0;
  });
  bool dialogRan = false;
  SetEditLayersEditor([&](CLayerList*) { return dialogRan = true, 0; });
  int layerHandle = 0;
  Drive({[&] {
    if (!AtPrompt()) return false;
    CZdxDoc* doc = OpenPageDocument(1, 0);
    if (!doc) {
      ADD_FAILURE();
      g_mainFrame->close();
      return true;
    }
    CZdFrame* frame = GetPageTemplate()->FrameOf(doc);
    frame->SyncWithDocument();
    g_mainFrame->MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
    CZdxViewWnd* view = frame->ViewOf(doc->GetCurrentPage());
    CLayer* layer = doc->GetCurrentPage()->GetLayerList()->Layers().front();
    layerHandle = layer->GetHandle();
    const GdiRect r = layer->GetRect();
    GdiPoint border{r.left, (r.top + r.bottom) / 2};
    view->GetDC()->LPtoDP(&border, 1);
    const QPoint at(border.x, border.y);
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &e);
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app->Run(), 0);
  SetVectorHookForTesting(nullptr);
  SetEditLayersEditor(nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "OnMouse");
  ASSERT_EQ(calls[0].second.size(), 5u);
  EXPECT_EQ(calls[0].second[0], layerHandle);
  EXPECT_EQ(calls[0].second[1], 1);
  EXPECT_FALSE(dialogRan);
}

// F7 in the command window opens "History" over the submitted lines; the
// chosen line comes back into the input line.
TEST_F(Desktop, F7OpensTheHistoryOfTheCommandWindow) {
  std::string startup = Write("startup.vn", kStartup);
  CZdxApp* app = MakeApp();
  ASSERT_TRUE(app->InitInstance({"-ini", startup}));
  std::vector<std::string> shown;
  QString typed;
  Drive({
      [] { return Type("a = 1"); },
      [] { return Type("print a"); },
      [&] {
        if (!AtPrompt()) return false;
        QTimer::singleShot(0, [&] {
          auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
          if (!d) return;
          auto* list = d->findChild<QListWidget*>(QString::number(kHistoryList));
          // The history is the command window's whole (other runs' lines first).
          for (int k = 0; list && k < list->count(); ++k) {
            shown.push_back(list->item(k)->text().toStdString());
            if (shown.back() == "a = 1") list->setCurrentRow(k);
          }
          d->accept();
        });
        QKeyEvent f7(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
        QCoreApplication::sendEvent(g_mainFrame->CommandWindow()->InputLine(), &f7);
        // The recalled line stands behind the prompt, the buffer's last line.
        const std::string text = CConsoleBuffer::Text();
        typed = QString::fromStdString(text.substr(text.rfind('\n') + 1));
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app->Run(), 0);
  EXPECT_FALSE(timed_out_);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(shown.end() - 2, shown.end()), (std::vector<std::string>{"a = 1", "print a"}));
  EXPECT_TRUE(typed.endsWith("a = 1")) << typed.toStdString();
}
