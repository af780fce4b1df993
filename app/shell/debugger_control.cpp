// The script debugger in the main frame (see the header).
#include "debugger_control.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiSubWindow>

#include <cstring>
#include <memory>
#include <strings.h>

#include "editors/console_bridge.h"
#include "editors/breakpoints.h"
#include "editors/sci_doc.h"
#include "editors/sci_view.h"
#include "editors/debug_var_window.h"
#include "editors/value_format.h"
#include "lm_lib/lm_lib.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/quillet.h"
#include "main_frame.h"
#include "dialogs/shell_base.h"
#include "editors/user_home.h"
#include "util/util_profile.h"
#include "xlib/x_ascii.h"
#include "xlib/x_mem.h"
#include "zdx_app.h"

int g_debugStopped = 0;
int g_debugContinue = 0;
int g_debugMode = 5;
int g_debugDepth = 0;

std::function<std::string(const std::string& start, const std::string& prompt)> g_debugFolderPrompt;

namespace {

CDebugVarWindow* g_varWindow = nullptr;
// Set by a quit while held; the rest of the run is passed by.
bool g_quitting = false;
// The stop loop now running, woken by the commands and by a quit.
QEventLoop* g_stopLoop = nullptr;
// The step flag was set by a step command here, not by a script's
// DebugBreak(): the next statement starts without it.
bool g_hostStepping = false;

void wake_stop_loop() {
  if (g_stopLoop) g_stopLoop->wakeUp();
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
}

bool file_exists(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isFile(); }

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string extension_of(const std::string& path) {
  std::string file = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  size_t dot = file.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : file.substr(dot);
}

// The interpreter's debug flag for the way of running chosen.
void set_mode(int interpreterFlag, int mode) {
  if (ScriptContext* ctx = GetInterpreter()) ql_set_debug_flag(ctx, interpreterFlag);
  g_hostStepping = interpreterFlag == QL_DEBUG_STEP;
  g_debugMode = mode;
  if (g_debugStopped) {
    g_debugContinue = 1;
    wake_stop_loop();
  }
}

// An interrupt the user asked for (Escape, "No" in the busy box) that the
// running script takes: one that cannot be interrupted keeps its stops.
bool interrupt_pending() {
  ScriptContext* ctx = GetInterpreter();
  return ScriptAbortRequested() && ctx && ql_is_abortable(ctx);
}

void reapply_breakpoints() {
  ScriptContext* ctx = GetInterpreter();
  if (!ctx) return;
  CBreakPointList::Reapply(ctx);
  if (CSciDoc* active = GetActiveScriptDocument()) CSciView::ApplyBreakpoints(ctx, active);
}

void on_stop(CMainFrame* frame, const DebugEventData* d) {
  MarkBreakpointsInEditors();
  // An interrupt asked for (Escape, "No" in the busy box) ends the run at
  // this line: the interpreter polls it as soon as the stop returns.
  if (g_debugDepth != 0 || g_quitting || interrupt_pending()) return;
  // A stop in code typed at the prompt has no source to show: it runs on.
  if (!d || !d->source || !*d->source) return;
  CSciDoc* doc = FindScriptDocument(frame, d->source);
  if (!doc) return;
  doc->RestoreFrame();
  CSciView::ShowCurrentLine(doc, d->line);
  DialogBox_Enable();
  RefreshVariables();
  DebugStopLoop();
  if (!g_quitting) CSciView::ClearCurrentLine(doc);
}

}  // namespace

intptr_t OnDebugEvent(CMainFrame* frame, uintptr_t code, intptr_t data) {
  if (g_debugDepth < 0) g_debugDepth = 0;
  switch (code) {
    case 0: {  // a debug run starts (before each statement at the prompt)
      g_debugDepth = 0;
      g_debugMode = 5;
      g_debugContinue = 0;
      g_quitting = false;
      ScriptContext* ctx = GetInterpreter();
      const int before = ctx ? ql_set_debug_flag(ctx, QL_DEBUG_BREAKPOINTS) : 0;
      if (before == QL_DEBUG_STEP && !g_hostStepping && ctx) {
        // DebugBreak() asked for a stop at the next line, and this statement
        // is that line's (a prompt line, the next statement of a loaded
        // file): the request holds, into any function the line calls.
        ql_set_debug_flag(ctx, QL_DEBUG_STEP);
        g_debugMode = 11;
      }
      g_hostStepping = false;
      MarkBreakpointsInEditors();
      RefreshVariables();
      break;
    }
    case 1:  // a function is entered
      if (g_debugMode == 10) ++g_debugDepth;
      else if (g_debugMode == 11) g_debugDepth = 0;
      MarkBreakpointsInEditors();
      break;
    case 2:
      on_stop(frame, reinterpret_cast<const DebugEventData*>(data));
      break;
    case 3:  // a function is left
      g_debugContinue = 0;
      if (g_debugMode == 10) --g_debugDepth;
      else if (g_debugMode == 11) g_debugDepth = 0;
      MarkBreakpointsInEditors();
      break;
    case 5:
      reapply_breakpoints();
      break;
    case 99:
      if (frame) frame->DestroyProgress();
      break;
    case 200:
      g_debuggerContext = reinterpret_cast<void*>(data);
      break;
    default:
      break;
  }
  return 1;
}

bool IsDebugCommand(int id) {
  return id == ID_DEBUG_RUN || id == ID_DEBUG_STEP_INTO || id == ID_DEBUG_STEP_OVER || id == ID_DEBUG_VARIABLES ||
         id == ID_DEBUG_TOGGLE_BREAKPOINT;
}

bool OnDebugCommand(CMainFrame* frame, int id) {
  switch (id) {
    case ID_DEBUG_RUN:
      set_mode(QL_DEBUG_BREAKPOINTS, 5);
      return true;
    case ID_DEBUG_STEP_OVER:
      set_mode(QL_DEBUG_STEP, 10);
      return true;
    case ID_DEBUG_STEP_INTO:
      set_mode(QL_DEBUG_STEP, 11);
      return true;
    case ID_DEBUG_TOGGLE_BREAKPOINT:
      return true;  // the script editor's command
    case ID_DEBUG_VARIABLES:
      if (!g_varWindow && frame) g_varWindow = new CDebugVarWindow(frame);
      if (g_varWindow) g_varWindow->setVisible(!g_varWindow->isVisible());
      RefreshVariables();
      return true;
    default:
      return false;
  }
}

void MarkBreakpointsInEditors() {
  // The current-line marker goes; the breakpoint markers stay with their
  // documents.
  for (CSciDoc* d : ScriptDocuments()) CSciView::ClearCurrentLine(d);
}

void RefreshVariables() {
  if (!g_varWindow || !g_varWindow->isVisible()) return;
  g_varWindow->DeleteAllItems();
  ScriptContext* ctx = GetInterpreter();
  if (!ctx) return;
  for (int i = 0;; ++i) {
    char name[256];
    Datum value{};
    if (!ql_get_local(ctx, i, name, sizeof name, &value)) break;
    std::string text = FormatScriptValue(&value, name, true, 1, 160);
    char* utf8 = ql_cp1252_to_utf8(text.c_str());
    if (utf8) {
      text = utf8;
      x_free(utf8);
    }
    g_varWindow->AddVariableText(text);
  }
}

CSciDoc* FindScriptDocument(CMainFrame* frame, const char* name) {
  if (!name) return nullptr;
  // A script dialog that was open left the main window disabled.
  if (frame && !frame->isEnabled()) frame->setEnabled(true);
  CSciDoc* doc = nullptr;
  CSciDoc* active = GetActiveScriptDocument();
  if (active && x_ascii_casecmp(active->FileTitle().c_str(), name) == 0) doc = active;
  if (!doc) {
    std::string candidate;
    if (!CBreakPointList::FindFullPath(name, &candidate)) candidate = ProgramFolder() + "Script/" + name + ".vn";
    for (CSciDoc* d : ScriptDocuments())
      if (x_ascii_casecmp(d->FileTitle().c_str(), name) == 0) {
        doc = d;
        break;
      }
    if (!doc) {
      for (CSciDoc* d : ScriptDocuments()) {
        candidate = folder_of(d->GetPathName()) + name + extension_of(d->GetPathName());
        if (file_exists(candidate)) break;
      }
      if (!file_exists(candidate)) {
        std::string found;
        std::string file = std::string(name) + ".vn";
        if (FindScriptFile(file.c_str(), &found)) candidate = found;
      }
      if (!file_exists(candidate)) {
        // The file the interpreter read the code from (a start-up script
        // given with -ini, a loaded file outside the search path).
        char path[4096];
        if (ql_find_source_file(GetInterpreter(), name, path, sizeof path)) candidate = path;
      }
      if (file_exists(candidate)) doc = OpenScriptDocument(candidate);
      if (!doc) {
        std::string prompt = std::string("Find:  ") + name + ".vn";
        std::string folder = BrowseDebugFolder(nullptr, prompt.c_str());
        if (folder.empty()) {
          // Cancelled: the run goes on line by line without showing.
          if (ScriptContext* ctx = GetInterpreter()) ql_set_debug_flag(ctx, QL_DEBUG_STEP);
          g_debugMode = 10;
          MarkBreakpointsInEditors();
          return nullptr;
        }
        doc = OpenScriptDocument(folder + name + ".vn");
        if (!doc) return nullptr;
      }
    }
  }
  CSciView::ApplyBreakpoints(GetInterpreter(), doc);
  return doc;
}

void DebugStopLoop() {
  if (g_debugContinue) {
    g_debugContinue = 0;
    return;
  }
  g_debugStopped = 1;
  QEventLoop loop;
  QEventLoop* outer = g_stopLoop;
  g_stopLoop = &loop;
  CZdxApp* app = GetApp();
  while (!g_debugContinue) {
    if (g_quitPosted || g_exitRequest) {
      // The quit goes on to the loops outside once the script has unwound.
      DebugRequestQuit();
      break;
    }
    if (interrupt_pending()) {
      // Interrupted while held: the stop is left, and the interpreter takes
      // the interrupt before the held line runs.
      break;
    }
    if (app) app->OnIdle(0);
    loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
  g_stopLoop = outer;
  g_debugContinue = 0;
  g_debugStopped = 0;
}

void DebugRequestQuit() {
  if (g_quitting) return;
  g_quitting = true;
  if (ScriptContext* ctx = GetInterpreter()) ql_set_debug_flag(ctx, 0);
  RequestScriptAbort();
  if (g_debugStopped) {
    g_debugContinue = 1;
    wake_stop_loop();
  }
}

bool DebugQuitting() { return g_quitting; }

bool GetDataTipText(const char* word, std::string* text, int position) {
  ScriptContext* ctx = GetInterpreter();
  if (!g_debugStopped || !ctx || !word || !*word) return false;
  std::string tip = GetVariableTipText(ctx, word, position);
  if (tip.empty()) return false;
  // Script texts are Windows-1252 inside.
  char* utf8 = ql_cp1252_to_utf8(tip.c_str());
  *text = utf8 ? utf8 : tip;
  x_free(utf8);
  return true;
}

std::string BrowseDebugFolder(const char* start, const char* prompt) {
  std::string from = start ? start : "";
  if (from.empty()) {
    char buf[1024];
    util_get_profile_string("VNDebug", "LastDebugDir", "", buf, sizeof buf);
    from = buf[0] ? buf : QDir::currentPath().toStdString();
  }
  if (from.back() != '/' && from.back() != '\\') from += '/';
  std::string chosen;
  if (g_debugFolderPrompt) {
    chosen = g_debugFolderPrompt(from, prompt ? prompt : "");
  } else {
    QFileDialog dlg(nullptr, QString::fromStdString(ResString(61231)), QString::fromStdString(from));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (prompt && *prompt) dlg.setLabelText(QFileDialog::LookIn, QString::fromStdString(prompt));
    dlg.setLabelText(QFileDialog::FileName, QString::fromStdString(ResString(61232)));
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) chosen = dlg.selectedFiles().front().toStdString();
  }
  if (chosen.empty()) return "";
  QFileInfo info(QString::fromStdString(chosen));
  std::string result = info.isDir() ? chosen : info.absolutePath().toStdString();
  if (result.back() != '/') result += '/';
  util_write_profile_string("VNDebug", "LastDebugDir", result.c_str());
  return result;
}

CDebugVarWindow* DebugVariableWindow() { return g_varWindow; }

void ResetDebuggerControl() {
  g_debugStopped = g_debugContinue = g_debugDepth = 0;
  g_debugMode = 5;
  g_quitting = false;
  g_hostStepping = false;
  g_stopLoop = nullptr;
  g_varWindow = nullptr;  // a child of the frame: it goes with it
  g_debuggerContext = nullptr;
}
