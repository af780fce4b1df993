// The debugger's desktop suites: each case starts with no breakpoints, no
// script windows and the debugger control at rest, and ends the same way;
// the program starts with a script of the case as its start-up file.
#pragma once

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "desktop_fixture.h"
#include "editors/breakpoints.h"
#include "editors/sci_doc.h"
#include "shell/debugger_control.h"

class DebuggerCase : public DesktopCase {
 protected:
  explicit DebuggerCase(const char* prefix) : prefix_(prefix) {}

  void SetUp() override {
    StartCase(prefix_);
    ResetDebuggerControl();
    CBreakPointList::Clear();
    CloseAllScriptDocuments();
  }
  void TearDown() override {
    app_.reset();
    ResetDebuggerControl();
    CloseAllScriptDocuments();
    CBreakPointList::Clear();
    g_debugFolderPrompt = nullptr;
    EndCase();
  }

  // Writes `text` as the case's start-up script and starts the program with
  // it; whether the program started.
  bool StartWith(const std::string& name, const char* text) {
    script_ = dir_ + "/" + name + ".vn";
    std::ofstream(script_) << text;
    app_ = std::make_unique<CZdxApp>();
    const char* bin = std::getenv("KV_BIN_DIR");
    app_->m_programFolder = bin ? std::string(bin) + "/" : "./";
    app_->m_userLanguageIsGerman = [] { return false; };
    return app_->InitInstance({"-ini", script_});
  }

  static int HeldAt() {
    CSciDoc* d = GetActiveScriptDocument();
    return g_debugStopped && d ? d->CurrentLine() : 0;
  }

  std::string script_;

 private:
  const char* prefix_;
};
