// What the suites that run the whole desktop program share: the program
// object, and steps driven from a timer inside its message loop.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QTimer>

#include <sys/stat.h>

#include <cstdlib>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/console_bridge.h"
#include "editors/console_buffer.h"
#include "event/event_log.h"
#include "fc/fc_resource.h"
#include "gui_test_app.h"
#include "shell/doc_templates.h"
#include "shell/main_frame.h"
#include "shell/page_frame.h"
#include "shell/user_commands.h"
#include "zd_doc/zd_doc.h"
#include "editors/cmd_window.h"
#include "dialogs/shell_base.h"
#include "shell/zdx_app.h"
#include "util/util_profile.h"
#include "xlib/x_text.h"

class DesktopFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiTestApp(); }

  // A scratch folder (under /tmp, named from `prefix`) with a home and a
  // configuration folder of its own, so no case reads the user's settings
  // or another case's.
  static std::string MakeScratchHome(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
    std::string dir = mkdtemp(tmpl.data());
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("HOME", (dir + "/home").c_str(), 1);
    mkdir((dir + "/home").c_str(), 0700);
    return dir;
  }

  // A policy file in `dir` that keeps the splash away (with any further
  // settings in `more`), made the program's policy.
  static void UsePolicy(const std::string& dir, const std::string& more = "") {
    const std::string path = dir + "/policy.ini";
    std::ofstream(path) << "[Settings]\nStartUp=0\n" << more;
    chmod(path.c_str(), 0644);
    util_set_policy_file_for_testing(path.c_str(), 0);
  }

  // A new page document with one page in its window, active.
  static CZdxDoc* NewDocument() {
    CreateDocTemplates(g_mainFrame->MdiArea());
    auto* doc = static_cast<CZdxDoc*>(GetPageTemplate()->OpenDocumentFile(nullptr, true));
    if (!doc) return nullptr;
    doc->ShowPage(doc->AddPage(doc->NewPageEntry(), true));
    CZdFrame* frame = GetPageTemplate()->FrameOf(doc);
    frame->SyncWithDocument();
    g_mainFrame->MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
    return doc;
  }

  // Runs the steps one after the other from a timer (so inside the loop, or
  // inside the interpreter's abort poll while a script runs): a step is
  // retried until it returns true. Gives up after 30 s, closing the program.
  void Drive(std::vector<std::function<bool()>> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    auto* timer = new QTimer(app_.get());
    timer->setInterval(10);
    int64_t start = TickCount();
    QObject::connect(timer, &QTimer::timeout, [this, timer, start] {
      if (TickCount() - start > 30000) {
        timed_out_ = true;
        timer->stop();
        if (g_mainFrame) g_mainFrame->close();
        RequestScriptAbort();
        PostQuitMessage();
        return;
      }
      if (next_ < steps_.size() && steps_[next_]()) ++next_;
      if (next_ >= steps_.size()) timer->stop();
    });
    timer->start();
  }

  static std::string Console() { return CConsoleBuffer::Text(); }
  static bool AtPrompt() { return g_atPrompt && g_mainFrame && g_mainFrame->CommandWindow(); }
  static bool Type(const char* line) { return AtPrompt() && g_mainFrame->CommandWindow()->SubmitLine(line); }

  std::unique_ptr<CZdxApp> app_;
  std::vector<std::function<bool()>> steps_;
  size_t next_ = 0;
  bool timed_out_ = false;
};

// A desktop case in a scratch home of its own, with what the suites that
// start the program each time set up and clear away alike.
class DesktopCase : public DesktopFixture {
 protected:
  // The case's start (`prefix` names its scratch folder): no start-up file or
  // user name from the environment, the splash-free policy, the profile at
  // its default place, no user commands, an empty console, an empty event
  // log (the event window shows every entry of the process, as a fresh
  // program's shows only its own), the interface English and new page
  // windows not maximized. Message boxes answer OK; their texts gather in
  // boxes_.
  void StartCase(const char* prefix) {
    dir_ = MakeScratchHome(prefix);
    unsetenv("KORVANE_INI");
    unsetenv("KORVANE_USER_NAME");
    UsePolicy(dir_);
    util_set_profile_location(nullptr, nullptr);
    ResetUserCommands();
    ResetConsoleBridge();
    CConsoleBuffer::Free();
    event_log_clear();
    ForgetInterfaceLanguage();
    // Page windows open as the last one was shown: a fresh program's not
    // maximized.
    CZdFrame::SetLastShowState(1);
    boxes_.clear();
    SetMessageBoxScript([this](const std::string& text, unsigned) {
      boxes_.push_back(text);
      return int(IDOK);
    });
  }

  // The interface's language is the process's (the texts, Qt's translations
  // and the resource module stay when the program that chose German ends):
  // back to a new program's, English until one chooses, so that no case
  // reads the texts of another's language.
  static void ForgetInterfaceLanguage() {
    x_get_text_set_lang(nullptr);
    InstallInterfaceTranslator();
    fc::AfxResetResourceLibraries();
  }

  // The case's end: the program gone with its language, message boxes and
  // file dialogs asking people again, the policy and profile as they were,
  // the scratch folder removed.
  void EndCase() {
    app_.reset();
    ForgetInterfaceLanguage();
    SetMessageBoxScript(nullptr);
    SetFileDialogHook(nullptr);
    util_set_policy_file_for_testing(nullptr, 1);
    util_set_profile_location(nullptr, nullptr);
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // A file of the scratch folder holding `text` as it stands; its path.
  std::string Write(const std::string& name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  std::string dir_;
  std::vector<std::string> boxes_;
};
