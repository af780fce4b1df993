// The console bridge: interpreter hooks and the hand-over of lines and output.
#include "console_bridge.h"

#include <QApplication>
#include <QCursor>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <string>

#include "lm_sl/quillet.h"
#include "user_home.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"

namespace {

CMessageTarget* g_host = nullptr;
CMessageTarget* g_debugTarget = nullptr;
CMessageTarget* g_output = nullptr;
int g_outputCommand = 0;
std::string g_line;
bool g_lineReady = false;
std::string g_outputText;  // the last output piece (UTF-8)
bool g_outputPending = false;
bool g_abortRequest = false;
bool g_waitCursor = false;

intptr_t send_host(unsigned msg, uintptr_t w, intptr_t l) { return g_host ? g_host->SendMessage(msg, w, l) : 0; }

}  // namespace

void SetHostWindow(CMessageTarget* window) { g_host = window; }
void SetDebugWindow(CMessageTarget* window) { g_debugTarget = window; }
CMessageTarget* GetHostWindow() { return g_host; }

void SetOutputWindow(CMessageTarget* window, int command) {
  g_output = window;
  g_outputCommand = command;
}
CMessageTarget* GetOutputWindow() { return g_output; }

int InputHook(ScriptContext* ctx, char* buffer, int size) {
  buffer[0] = 0;
  send_host(WM_USER + 1, 1, 0);
  ql_set_abortable(ctx, 0);  // at the prompt nothing runs that could be interrupted
  while (!g_lineReady) {
    // Without a host window nobody can ever hand a line over.
    if (!g_host || send_host(WM_USER + 2, 0, 0) == 0) {
      ql_request_stop(ctx);  // the program is ending: the input ends
      return 0;
    }
  }
  g_lineReady = false;
  ql_set_abortable(ctx, 1);
  g_abortRequest = false;  // an Escape at the prompt does not stop the next statement
  // A line longer than the buffer is flagged, so that the interpreter
  // refuses it whole rather than compiling its beginning.
  // A character the line cannot hold is said once (the command window types
  // none; a line handed over by the host may hold one).
  std::string line = xtext::entering_script(xtext::SystemText::of_utf8(g_line), "command window").bytes();
  size_t room = size_t(size) - 1;
  int result = line.size() > room ? QL_INPUT_TOO_LONG : 1;
  if (line.size() < room) line += '\n';
  line.copy(buffer, room);
  buffer[std::min(line.size(), room)] = 0;
  return result;
}

void OutputHook(ScriptContext*, const char* text, int length) {
  if (!text || length <= 0) return;
  std::string piece(text, strnlen(text, size_t(length)));
  char* utf8 = ql_cp1252_to_utf8(piece.c_str());
  if (!utf8) return;
  std::string all = utf8;
  x_free(utf8);
  // Pieces the output window's buffer takes whole, never a character cut in two.
  for (size_t at = 0; at < all.size();) {
    size_t n = std::min(all.size() - at, size_t(kConsoleOutputPiece));
    if (at + n < all.size())
      while (n > 1 && (static_cast<unsigned char>(all[at + n]) & 0xC0) == 0x80) --n;
    g_outputText.assign(all, at, n);
    g_outputPending = true;
    at += n;
    if (g_output) g_output->SendMessage(WM_COMMAND, uintptr_t(g_outputCommand), 0);
  }
}

int AbortHook(ScriptContext*) {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  bool abort = g_abortRequest;
  g_abortRequest = false;
  return abort ? 1 : 0;
}

int DebugHook(ScriptContext*, int event, void* data) {
  if (g_host) return int(send_host(WM_USER + 4, uintptr_t(event), intptr_t(data)));
  // Before the host window is known only the debugger's own events go to
  // the debug window: the per-statement events (0, 99) stay the host's.
  if (!g_debugTarget || event == 0 || event == 99) return 0;
  return int(g_debugTarget->SendMessage(WM_USER + 4, uintptr_t(event), intptr_t(data)));
}

int FileNameHook(ScriptContext*, const char* name, char* out) {
  std::string path;
  if (!FindScriptFile(name, &path) || path.size() >= QL_PATH_MAX) return 0;
  std::strcpy(out, path.c_str());
  return 1;
}

namespace {

// The wait cursor lasts while the program is busy: it goes again as soon as
// the event loop runs (the next mouse move, a nested dialog, the end of a
// hook that ran without reaching the prompt); a running script shows it
// again at its next poll while the forced-wait flag is set.
void ShowWaitCursor() {
  if (g_waitCursor || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  g_waitCursor = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QTimer::singleShot(0, qApp, [] {
    if (!g_waitCursor) return;
    g_waitCursor = false;
    QApplication::restoreOverrideCursor();
  });
}

void ShowArrowCursor() {
  if (!g_waitCursor) return;
  g_waitCursor = false;
  QApplication::restoreOverrideCursor();
}

bool g_forcedWait = false;

}  // namespace

void BusyHook(ScriptContext*, int state) {
  switch (state) {
    case 1:  // a poll while running
      if (g_forcedWait) ShowWaitCursor();
      break;
    case 2:  // waiting for a line at the prompt
      g_forcedWait = false;
      ShowArrowCursor();
      break;
    case 3:  // a statement starts
      g_forcedWait = true;
      ShowWaitCursor();
      break;
    default: break;
  }
}

bool BusyWaitCursorShown() { return g_waitCursor; }

int ConsoleSupplyInputLine(const char* text) {
  g_line = text ? text : "";
  send_host(WM_USER + 1, 0, 0);
  g_lineReady = true;
  return int(g_line.size());
}

int ConsoleFetchOutput(char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!g_outputPending) return 0;
  g_outputPending = false;
  size_t n = std::min(g_outputText.size(), size_t(size - 1));
  if (n < g_outputText.size())
    while (n > 0 && (static_cast<unsigned char>(g_outputText[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, g_outputText.data(), n);
  buffer[n] = 0;
  return int(n);
}

void RequestScriptAbort() { g_abortRequest = true; }
bool ScriptAbortRequested() { return g_abortRequest; }

void ResetConsoleBridge() {
  g_debugTarget = nullptr;
  g_forcedWait = false;
  ShowArrowCursor();
  g_line.clear();
  g_lineReady = false;
  g_outputText.clear();
  g_outputPending = false;
  g_abortRequest = false;
}
