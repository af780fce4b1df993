// The Application script object: its class callback, the argument rules
// shared by every method id, and the general get and set ids.
#include "app_object.h"

#include <QThread>

#include <cmath>
#include <cstring>
#include <string>

#include "cmd_window.h"
#include "event/event_log.h"
#include "file_watch.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "main_frame.h"
#include "shell_base.h"
#include "user_home.h"
#include "zdx_app.h"

namespace {

enum : int32_t { E_NOMEM = int32_t(0xE0000002), E_NARGS = int32_t(0xE0000006), E_ARGTYPE = int32_t(0xE0000008),
                 E_ARGSIZE = int32_t(0xE0000009) };

// Argument letters: n number, N number of any size (first element read),
// t text, T text of any size (first element), f function reference.
// A row's spec "*" takes any arguments unread.
bool check_args(const char* spec, Datum* a, ObjStatus* st) {
  if (std::strcmp(spec, "*") == 0) return true;
  int want = int(std::strlen(spec));
  if (st->nargs != want) {
    st->error = E_NARGS;
    return false;
  }
  for (int k = 1; k <= want; ++k) {
    const Datum& d = a[k];
    char c = spec[k - 1];
    bool number = c == 'n' || c == 'N', text = c == 't' || c == 'T';
    // The interpreter keeps a lone number as a real scalar: it is a real
    // matrix of one element to this object.
    if (number && d.type == DT_REAL_SCALAR) continue;
    int32_t type = number ? DT_REAL_MATRIX : text ? DT_STRING_MATRIX : DT_FUNCTION_REF;
    if (d.type != type) {
      st->error = E_ARGTYPE;
      return false;
    }
    if ((c == 'n' || c == 't') && d.u.m.count != 1) {
      st->error = E_ARGSIZE;
      return false;
    }
    if ((c == 'N' || c == 'T') && d.u.m.count < 1) {
      st->error = E_ARGSIZE;
      return false;
    }
  }
  return true;
}

// Numbers become integers by truncation toward zero.
int int_of(const Datum& d) {
  double x = d.type == DT_REAL_SCALAR ? d.u.num : d.u.m.re[1];
  if (!(std::fabs(x) < 2147483648.0)) return 0;
  return int(std::trunc(x));
}

// The element of a text, or null for a null element.
const char* text_of(const Datum& d) { return d.u.m.str[1]; }

Datum* number(double x, ObjStatus* st) {
  Datum* r = ql_number(x);
  if (!r) st->error = E_NOMEM;
  return r;
}

Datum* text(const std::string& s, ObjStatus* st) {
  Datum* r = CreateString(s.c_str());
  if (!r) st->error = E_NOMEM;
  return r;
}

}  // namespace

int g_timerId = 0;

intptr_t ObjApplicationCallback(void*, int message, int method, struct Datum* args, ObjStatus* status) {
  if (message == OBJ_MSG_GET) return reinterpret_cast<intptr_t>(ScriptGetProperty(method, args, status));
  if (message == OBJ_MSG_SET) return ScriptSetProperty(method, args, status);
  return 0;
}

struct Datum* ScriptGetProperty(int id, struct Datum* a, ObjStatus* st) {
  CZdxApp* app = GetApp();
  CMainFrame* frame = g_mainFrame;
  switch (id) {
    case 13:
      if (!check_args("", a, st)) return nullptr;
      return number(frame && frame->MdiArea() ? double(frame->MdiArea()->winId()) : 0, st);
    case 14:
      if (!check_args("", a, st)) return nullptr;
      return number(frame ? double(frame->winId()) : 0, st);
    case 15:
      if (!check_args("", a, st)) return nullptr;
      return text(app ? app->m_commandLine : "", st);
    case 26: {
      if (st->nargs >= 2) {
        st->error = E_NARGS;
        return nullptr;
      }
      if (st->nargs == 0) return number(app ? app->m_xyDataFormat : 9, st);
      if (!check_args("N", a, st)) return nullptr;
      int v = int_of(a[1]);
      if ((v != 9 && v != 10) || !app) return number(0, st);
      int old = app->m_xyDataFormat;
      app->m_xyDataFormat = v;
      return number(old, st);
    }
    case 67: {  // watch a file or folder
      if (!check_args("ttn", a, st)) return nullptr;
      const char* name = text_of(a[1]);
      const char* fn = text_of(a[2]);
      if (!name || !fn) return number(0, st);
      int watch = AddFileWatch(name, fn, frame, 0);
      if (watch) SetFileWatchValue(watch, int_of(a[3]));
      return number(watch, st);
    }
    case 68:
      if (!check_args("t", a, st)) return nullptr;
      RemoveFileWatchByName(text_of(a[1]));
      return number(1, st);
    case 59:
      if (!check_args("", a, st)) return nullptr;
      return text(app ? app->m_userName : "", st);
    case 60:
      if (!check_args("", a, st)) return nullptr;
      return text(GetUserHomeDirectory(), st);
    case 61:
      if (!check_args("", a, st)) return nullptr;
      return text("", st);
    case 65:
      return number(app ? app->m_showPageNumbers : 1, st);
    default:
      // Ids of later services, and ids no side knows: nothing, no error.
      return nullptr;
  }
}

int ScriptSetProperty(int id, struct Datum* a, ObjStatus* st) {
  CZdxApp* app = GetApp();
  CMainFrame* frame = g_mainFrame;
  switch (id) {
    case 7:  // post a command to the main frame
      if (!check_args("n", a, st)) return 0;
      if (!frame) return 0;
      QMetaObject::invokeMethod(
          frame, [cmd = int_of(a[1])] { if (g_mainFrame) g_mainFrame->SendMessage(WM_COMMAND, uintptr_t(cmd), 0); },
          Qt::QueuedConnection);
      return 1;
    case 13:  // send a command to the main window
      if (!check_args("n", a, st)) return 0;
      return frame ? int(frame->SendMessage(WM_COMMAND, uintptr_t(int_of(a[1])), 0)) : 0;
    case 14: {  // the timer's function and interval
      if (!check_args("fn", a, st)) return 0;
      g_timerFunction = a[1].u.fname ? a[1].u.fname : "";
      if (!frame || !frame->StartScriptTimer(int_of(a[2]))) return 0;
      g_timerId = 1234;
      return 1;
    }
    case 15:  // stop the timer
      if (!g_timerId || !frame) return 0;
      return frame->StopScriptTimer() ? 1 : 0;
    case 18: {  // the main window's title
      if (!check_args("t", a, st)) return 0;
      const char* t = text_of(a[1]);
      if (!t) return 0;
      if (frame) frame->SetTitleText(t);
      return 1;
    }
    case 19:  // end the program
      if (!check_args("", a, st)) return 0;
      g_atPrompt = 1;
      g_exitRequest = 1;
      if (frame) frame->close();
      return 1;
    case 20: {  // an event-log entry
      if (!check_args("ntt", a, st)) return 0;
      const char* source = text_of(a[2]);
      const char* t = text_of(a[3]);
      event_log_add(int_of(a[1]), source ? source : "", t ? t : "");
      return 0;
    }
    case 33: {  // open and show the command window
      if (!check_args("n", a, st)) return 0;
      if (!frame) return 0;
      frame->SendMessage(WM_COMMAND, ID_COMMAND_WINDOW, 0);
      CCmd* cmd = frame->CommandWindow();
      if (!cmd) return 0;
      int show = int_of(a[1]);
      if (show == SW_HIDE) cmd->hide();
      else if (show == SW_SHOWMINIMIZED || show == SW_MINIMIZE) cmd->showMinimized();
      else if (show == SW_SHOWMAXIMIZED) cmd->showMaximized();
      else cmd->showNormal();
      return 1;
    }
    case 34:  // empty the command window
      if (!check_args("", a, st)) return 0;
      if (frame && frame->CommandWindow()) frame->CommandWindow()->ClearWindow();
      return 1;
    case 38:  // wait on the user-interface thread
      if (!check_args("n", a, st)) return 0;
      if (int ms = int_of(a[1]); ms > 0) QThread::msleep(ulong(ms));
      return 1;
    case 39:  // the running script may be interrupted
      if (!check_args("", a, st)) return 0;
      if (GetInterpreter()) ql_set_abortable(GetInterpreter(), 1);
      return 1;
    case 51: {  // command logging
      if (!check_args("n", a, st)) return 0;
      int old = g_logCommands;
      g_logCommands = int_of(a[1]);
      return old;
    }
    case 55:  // close the command window
      if (!check_args("", a, st)) return 0;
      if (frame && frame->CommandWindow()) frame->CommandWindow()->CloseWindow();
      return 1;
    default:
      (void)app;
      return 0;
  }
}
