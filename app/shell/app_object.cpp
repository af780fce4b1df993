// The Application script object: its class callback, the argument rules
// shared by every method id, and the general get and set ids.
#include "app_object.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenuBar>
#include <QThread>

#include <cmath>
#include <cstring>
#include <string>

#include "editors/cmd_window.h"
#include "event/event_log.h"
#include "fc/fc_codepage.h"
#include "editors/file_watch.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "main_frame.h"
#include "dialogs/shell_base.h"
#include "editors/user_home.h"
#include "zdx_app.h"
#include "xlib/x_text.h"

#include "editors/app_object_args.h"
#include "app_object_bars.h"
#include "app_object_dialogs.h"
#include "app_object_docs.h"
#include "app_object_files.h"
#include "app_object_printers.h"
#include "script_text.h"
#include "url_reader.h"
#include "model/app_services.h"
#include "model/options_file.h"

using namespace appobj;

int g_timerId = 0;

intptr_t ObjApplicationCallback(void*, int message, int method, struct Datum* args, ObjStatus* status) {
  if (message == OBJ_MSG_GET) return reinterpret_cast<intptr_t>(ScriptGetProperty(method, args, status));
  if (message == OBJ_MSG_SET) return ScriptSetProperty(method, args, status);
  return 0;
}

struct Datum* ScriptGetProperty(int id, struct Datum* a, ObjStatus* st) {
  if (Datum* r = nullptr; BarGetProperty(id, a, st, &r)) return r;
  if (Datum* r = nullptr; DialogGetProperty(id, a, st, &r)) return r;
  if (Datum* r = nullptr; FilesGetProperty(id, a, st, &r)) return r;
  if (Datum* r = nullptr; PrintersGetProperty(id, a, st, &r)) return r;
  if (Datum* r = nullptr; DocsGetProperty(id, a, st, &r)) return r;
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
      return text(app ? ScriptTextOf(app->m_commandLine) : "", st);
    case 26: {
      if (st->nargs >= 2) {
        st->error = QL_E_NARGS;
        return nullptr;
      }
      if (st->nargs == 0) return number(app ? app->m_xyDataFormat : GetBrenvikSettings().XYDataFormat(), st);
      if (!check_args("N", a, st)) return nullptr;
      int v = int_of(a[1]);
      if ((v != 9 && v != 10) || !app) return number(0, st);
      int old = app->m_xyDataFormat;
      app->m_xyDataFormat = v;
      GetBrenvikSettings().SetXYDataFormat(v);
      return number(old, st);
    }
    case 67: {  // watch a file or folder
      if (!check_args("ttn", a, st)) return nullptr;
      const char* name = text_of(a[1]);
      const char* fn = text_of(a[2]);
      if (!name || !fn) return number(0, st);
      const auto path = file_name_of("ObjGet", name);
      if (!path) return number(0, st);
      int watch = AddFileWatch(path->c_str(), fn, frame, 0);
      if (watch) SetFileWatchValue(watch, int_of(a[3]));
      return number(watch, st);
    }
    case 68:
      if (!check_args("t", a, st)) return nullptr;
      // A name that lost a character is watched by no watch: nothing to stop.
      if (const auto path = file_name_of("ObjGet", text_of(a[1])); path || !text_of(a[1]))
        RemoveFileWatchByName(path ? path->c_str() : "");
      return number(1, st);
    case 25:
      if (!check_args("", a, st)) return nullptr;
      return number(frame && frame->IsFullScreen() ? 1 : 0, st);
    case 31: {
      if (!check_args("tt", a, st)) return nullptr;
      const char *x = text_of(a[1]), *y = text_of(a[2]);
      if (!x || !y) return number(0, st);
      // Two names that lost different characters are not one file.
      const auto px = file_name_of("ObjGet", x);
      const auto py = px ? file_name_of("ObjGet", y) : std::nullopt;
      if (!px || !py) return number(0, st);
      return number(ComparePath(NormalizeScriptPath(*px), NormalizeScriptPath(*py)) ? 1 : 0, st);
    }
    case 32: {
      if (!check_args("t", a, st)) return nullptr;
      const char* x = text_of(a[1]);
      // The path of a name that lost a character would hold a real "?":
      // another file's name. Refused, answered "".
      const auto path = x ? file_name_of("ObjGet", x) : std::nullopt;
      return text(path ? ScriptTextOf(NormalizeScriptPath(*path)) : "", st);
    }
    case 51: {
      if (!check_args("t", a, st)) return nullptr;
      const char* url = text_of(a[1]);
      if (!url) return number(0, st);
      // An address that lost a character opens nothing, and the file the
      // previous address opened is closed as any new opening closes it.
      const auto address = file_name_of("ObjGet", url);
      if (!address) {
        CloseUrlFile();
        return number(0, st);
      }
      return number(double(OpenUrlFile(*address)), st);
    }
    case 52: {
      if (!check_args("", a, st)) return nullptr;
      return text(ScriptTextOfOutside(ReadUrlLine()), st);
    }
    case 66:
      if (!check_args("N", a, st)) return nullptr;
      return text(ScriptTextOf(LocaleInfo(int_of(a[1]))).substr(0, 255), st);
    case 59:
      if (!check_args("", a, st)) return nullptr;
      return text(app ? ScriptTextOf(app->m_userName) : "", st);
    case 60:
      if (!check_args("", a, st)) return nullptr;
      return text(ScriptTextOf(GetUserHomeDirectory()), st);
    case 61:
      if (!check_args("", a, st)) return nullptr;
      return text("", st);
    case 65:
      return number(app ? app->m_showPageNumbers : 1, st);
    case 73:
      // The interface's language, so that scripts (the start-up script's
      // menus and messages) speak it too: "de" or "en".
      if (!check_args("", a, st)) return nullptr;
      return text(x_get_text_get_lang() ? "de" : "en", st);
    default:
      // Ids of later services, and ids no side knows: nothing, no error.
      return nullptr;
  }
}

int ScriptSetProperty(int id, struct Datum* a, ObjStatus* st) {
  if (int r = 0; BarSetProperty(id, a, st, &r)) return r;
  if (int r = 0; FilesSetProperty(id, a, st, &r)) return r;
  if (int r = 0; PrintersSetProperty(id, a, st, &r)) return r;
  if (int r = 0; DocsSetProperty(id, a, st, &r)) return r;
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
    case 8:  // the object mouse callback
      if (!check_args("f", a, st)) return 0;
      zdxapp::ObjectMouseCallback() = a[1].u.fname ? a[1].u.fname : "";
      return 1;
    case 12:  // redraw the menu bar
      if (!check_args("", a, st)) return 0;
      if (frame) frame->menuBar()->update();
      return 1;
    case 22:  // full screen on or off
      if (!check_args("n", a, st)) return 0;
      if (frame && (int_of(a[1]) != 0) != frame->IsFullScreen()) frame->OnViewFullScreen();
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
      if (frame) frame->SetTitleText(fc::Cp1252ToUtf8(t));  // the window shows UTF-8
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
      event_log_add(int_of(a[1]), SystemTextOf(source).c_str(), SystemTextOf(t).c_str());  // the log is UTF-8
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

std::string NormalizeScriptPath(const std::string& path) {
  // Either separator; surrounding double quotes go; then an absolute path.
  std::string p = path.substr(0, 259);
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.size() > 1 && p.front() == '"' && p.back() == '"') p = p.substr(1, p.size() - 2);
  QString full = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(p)));
  return full.toStdString();
}

bool ComparePath(const std::string& a, const std::string& b) {
  // Paths on this system are case-sensitive; the same file by another
  // spelling (a link) counts as the same.
  if (a == b) return true;
  QFileInfo x(QString::fromStdString(a)), y(QString::fromStdString(b));
  return x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath();
}

std::string LocaleInfo(int type) {
  QLocale l = QLocale::system();
  auto s = [](const QString& q) { return q.toStdString(); };
  switch (type & 0xFFFF) {
    case 0x0002: return s(QLocale::languageToString(l.language()));      // LOCALE_SLANGUAGE
    case 0x0006: return s(QLocale::territoryToString(l.territory()));    // LOCALE_SCOUNTRY
    case 0x0059: return s(l.name().section('_', 0, 0));                   // LOCALE_SISO639LANGNAME
    case 0x005A: return s(l.name().section('_', 1, 1));                   // LOCALE_SISO3166CTRYNAME
    case 0x000C: return s(QString(l.groupSeparator()) == "," ? ";" : ","); // LOCALE_SLIST
    case 0x000E: return s(l.decimalPoint());                              // LOCALE_SDECIMAL
    case 0x000F: return s(l.groupSeparator());                            // LOCALE_STHOUSAND
    case 0x0014: return s(l.currencySymbol());                            // LOCALE_SCURRENCY
    case 0x001D: return "/";                                              // LOCALE_SDATE
    case 0x001E: return ":";                                              // LOCALE_STIME
    case 0x001F: return s(l.dateFormat(QLocale::ShortFormat));            // LOCALE_SSHORTDATE
    case 0x0020: return s(l.dateFormat(QLocale::LongFormat));             // LOCALE_SLONGDATE
    case 0x1003: return s(l.timeFormat(QLocale::LongFormat));             // LOCALE_STIMEFORMAT
    default:
      break;
  }
  int t = type & 0xFFFF;
  if (t >= 0x2A && t <= 0x30) return s(l.dayName(t - 0x2A + 1));                      // LOCALE_SDAYNAME1..7
  if (t >= 0x31 && t <= 0x37) return s(l.dayName(t - 0x31 + 1, QLocale::ShortFormat));  // LOCALE_SABBREVDAYNAME1..7
  if (t >= 0x38 && t <= 0x43) return s(l.monthName(t - 0x38 + 1));                    // LOCALE_SMONTHNAME1..12
  if (t >= 0x44 && t <= 0x4F) return s(l.monthName(t - 0x44 + 1, QLocale::ShortFormat));
  return "";
}
