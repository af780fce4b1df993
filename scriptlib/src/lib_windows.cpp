// The window-number table, owner queries, the screen text rule and the
// window functions of scripts.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

#include "lib_args.h"
#include "lib_functions.h"
#include "lib_text.h"
#include "lm_lib/lm_lib.h"
#include "lm_lib/lm_windows.h"
#include "xlib/x_ascii.h"
#include "xlib/x_numbers.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_utf8.h"
#include "xlib/x_util.h"

namespace lmlib {
namespace {

const char kNumberProperty[] = "kvWindowNumber";
const char kScriptDialogProperty[] = "kvScriptDialog";

struct Table {
  std::unordered_map<uint32_t, QPointer<QWidget>> windows;
  uint32_t next = 0x10000;  // looks like a handle, and is never 0
};

Table& table() {
  static Table t;
  return t;
}

QPointer<QWidget>& owner_window() {
  static QPointer<QWidget> w;  // null at load
  return w;
}

bool is_window_kind(QWidget* w) {
  switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
      return false;
    default:
      return true;
  }
}

bool path_exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

bool wayland_reachable() {
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if (!wl || !*wl) return false;
  if (wl[0] == '/') return path_exists(wl);
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  return rt && path_exists(std::string(rt) + "/" + wl);
}

bool x_display_reachable() {
  const char* x = std::getenv("DISPLAY");
  if (!x || !*x) return false;
  if (x[0] != ':') return true;  // a remote display: Qt finds out
  std::string n(x + 1);
  n = n.substr(0, n.find('.'));
  return path_exists("/tmp/.X11-unix/X" + n);
}

// Whether one of Qt's platforms, named as QT_QPA_PLATFORM names it (options
// after a colon, in any case), can start here; the name goes to `name`.
// Qt ends the whole program when its platform does not start, so a platform
// that needs a display it cannot reach must never be tried: the script's
// work would be lost on a box that would have answered on the terminal.
bool platform_reachable(std::string entry, std::string& name) {
  entry = entry.substr(0, entry.find(':'));
  const size_t first = entry.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  name = entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
  name = x_ascii_lowered(name);
  if (name == "xcb") return x_display_reachable();
  if (name.rfind("wayland", 0) == 0) return wayland_reachable();
  return true;  // drawing into memory, or a device: Qt finds out
}

// The platform Qt starts on where QT_QPA_PLATFORM names one or a list of
// them (tried in turn): the first that can start here; empty when none
// can, or when it names none.
std::string starting_platform() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || !*qpa) return std::string();
  const std::string list(qpa);
  for (size_t at = 0;;) {
    const size_t end = list.find(';', at);
    std::string name;
    if (platform_reachable(list.substr(at, end == std::string::npos ? std::string::npos : end - at), name))
      return name;
    if (end == std::string::npos) return std::string();
    at = end + 1;
  }
}

bool display_reachable() {
  if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); qpa && *qpa) return !starting_platform().empty();
  return wayland_reachable() || x_display_reachable();
}

}  // namespace

uint32_t window_number(QWidget* w) {
  if (!w) return 0;
  Table& t = table();
  bool ok = false;
  uint32_t n = w->property(kNumberProperty).toUInt(&ok);
  if (ok && n) {
    auto it = t.windows.find(n);
    if (it != t.windows.end() && it->second == w) return n;
  }
  do {
    n = t.next++;
  } while (n == 0 || t.windows.count(n));
  t.windows[n] = w;
  w->setProperty(kNumberProperty, n);
  return n;
}

QWidget* window_from_number(uint32_t number) {
  if (!number) return nullptr;
  Table& t = table();
  auto it = t.windows.find(number);
  if (it == t.windows.end()) return nullptr;
  if (!it->second) {
    t.windows.erase(it);  // the window is gone: the number stays stale
    return nullptr;
  }
  return it->second;
}

void forget_window(QWidget* w) {
  if (!w) return;
  Table& t = table();
  for (auto it = t.windows.begin(); it != t.windows.end();) {
    if (it->second == w || !it->second) it = t.windows.erase(it);
    else ++it;
  }
  w->setProperty(kNumberProperty, QVariant());
}

std::vector<QWidget*> top_level_windows() {
  std::vector<QWidget*> out;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (is_window_kind(w)) out.push_back(w);
  for (QWidget* w : out) window_number(w);
  std::sort(out.begin(), out.end(),
            [](QWidget* a, QWidget* b) { return window_number(a) < window_number(b); });
  return out;
}

void mark_script_dialog(QWidget* w) {
  if (w) w->setProperty(kScriptDialogProperty, true);
}

QString window_class_name(QWidget* w) {
  if (!w) return QString();
  if (w->property(kScriptDialogProperty).toBool()) return QStringLiteral("#32770");
  return QString::fromLatin1(w->metaObject()->className());
}

QWidget* owner_query_window() { return owner_window(); }
void set_owner_query_window(QWidget* w) { owner_window() = w; }

QWidget* query_owner(int selector) {
  QWidget* w = owner_window();
  if (!w) return nullptr;
  OwnerQueryEvent ev(selector);
  QCoreApplication::sendEvent(w, &ev);
  return ev.answer;
}

QString text_to_screen(const char* text) { return QString::fromStdString(script_text_to_utf8(text)); }

std::string text_from_screen(const QString& text) {
  QByteArray u = text.toUtf8();
  char* cp = x_utf8_to_locale(u.constData());
  if (!cp) return std::string();
  std::string out(cp);
  x_free(cp);
  return out;
}

bool ensure_gui() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app) return qobject_cast<QApplication*>(app) != nullptr;
  // Qt wants its application on the main thread, and a display it can open.
  if (long(syscall(SYS_gettid)) != long(getpid()) || !display_reachable()) return false;
  static int argc = 1;
  static char name[] = "korvane";
  static char* argv[] = {name, nullptr};
  x_ensure_runtime_dir();
  static QApplication* made = new QApplication(argc, argv);
  x_numeric_locale_c();
  return made != nullptr;
}

namespace {

// Qt's platforms that draw into memory only: a window there is seen by no one.
bool unseen_platform(const QString& name) {
  return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

// The platform Qt runs on, or would start on.
bool on_unseen_platform() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return unseen_platform(QGuiApplication::platformName());
  return unseen_platform(QString::fromStdString(starting_platform()));
}

}  // namespace

bool can_ask() {
  // A console host's script on a screen no one looks at would wait for ever
  // on a window nobody can answer.
  if (x_console_host() && on_unseen_platform()) return false;
  return ensure_gui();
}

int exec_modal(QDialog* dialog) {
  // Nothing waits on a window no one can see: it answers as Escape would.
  if (x_console_host() && on_unseen_platform()) return QDialog::Rejected;
  const int fd = x_interrupt_fd();
  std::unique_ptr<QSocketNotifier> wake;
  if (fd >= 0) {
    wake = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(wake.get(), &QSocketNotifier::activated, dialog, [dialog, &wake] {
      // The request stays marked for the interpreter, which asks the host
      // whether it is taken; the notifier has done its part.
      wake->setEnabled(false);
      dialog->reject();
    });
  }
  // A request made before the dialog opened closes it as it opens.
  if (x_interrupt_pending()) QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
  return dialog->exec();
}

}  // namespace lmlib

using namespace lmlib;

void* SetMainFrameWnd(void* window) {
  set_owner_query_window(static_cast<QWidget*>(window));
  return window;
}

namespace {

// Checks the arguments: the first `numbers` are numbers, the rest texts.
uint32_t check_window_args(Datum* a, CallInfo* ci, int count, int numbers) {
  if (ci->nargs != count) return QL_E_NARGS;
  for (int k = 1; k <= count; ++k)
    if (uint32_t e = k <= numbers ? check_number(a[k]) : check_text(a[k])) return e;
  return 0;
}

QWidget* window_arg(const Datum& d) { return window_from_number(low32(number_of(d))); }

}  // namespace

Datum* FindWindow_(Datum* a, CallInfo* ci) {
  if (uint32_t e = check_window_args(a, ci, 2, 0)) return fail(ci, e);
  const char* cls = text_of(a[1]);
  const char* title = text_of(a[2]);
  QString want_cls = text_to_screen(cls), want_title = text_to_screen(title);
  uint32_t found = 0;
  for (QWidget* w : top_level_windows()) {
    if (cls && window_class_name(w).compare(want_cls, Qt::CaseInsensitive) != 0) continue;
    if (title && w->windowTitle() != want_title) continue;
    found = window_number(w);
    break;
  }
  return or_no_memory(new_number(found), ci);
}

Datum* SetWindowText_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_number(a[1])) return fail(ci, e);
  if (uint32_t e = check_text(a[2])) return fail(ci, e);
  QWidget* w = window_arg(a[1]);
  if (w) w->setWindowTitle(text_to_screen(text_of(a[2])));
  return or_no_memory(new_number(w ? 1 : 0), ci);
}

Datum* GetWindowText_(Datum* a, CallInfo* ci) {
  if (uint32_t e = check_window_args(a, ci, 1, 1)) return fail(ci, e);
  QWidget* w = window_arg(a[1]);
  return or_no_memory(new_text(w ? text_from_screen(w->windowTitle()).c_str() : ""), ci);
}

Datum* GetClassName_(Datum* a, CallInfo* ci) {
  if (uint32_t e = check_window_args(a, ci, 1, 1)) return fail(ci, e);
  std::string name = text_from_screen(window_class_name(window_arg(a[1])));
  if (name.size() > 259) name.resize(259);
  return or_no_memory(new_text(name.c_str()), ci);
}

Datum* BringWindowToTop_(Datum* a, CallInfo* ci) {
  if (uint32_t e = check_window_args(a, ci, 1, 1)) return fail(ci, e);
  QWidget* w = window_arg(a[1]);
  if (w) {
    w->raise();
    w->activateWindow();
  }
  return or_no_memory(new_number(w ? 1 : 0), ci);
}

Datum* DestroyWindow_(Datum* a, CallInfo* ci) {
  if (uint32_t e = check_window_args(a, ci, 1, 1)) return fail(ci, e);
  QWidget* w = window_arg(a[1]);
  bool ok = w && w->thread() == QThread::currentThread();
  if (ok) {
    // The number is stale at once; the widget goes when control returns to
    // its event loop, so that no caller up the stack is left holding it.
    forget_window(w);
    w->hide();
    w->deleteLater();
  }
  return or_no_memory(new_number(ok ? 1 : 0), ci);
}

Datum* ShowWindow_(Datum* a, CallInfo* ci) {
  if (uint32_t e = check_window_args(a, ci, 2, 2)) return fail(ci, e);
  QWidget* w = window_arg(a[1]);
  if (!w) return or_no_memory(new_number(0), ci);
  bool was_visible = w->isVisible();
  switch (to_int(number_of(a[2]))) {
    case 0: w->hide(); break;  // SW_HIDE
    case 1: case 9: w->showNormal(); break;  // SW_SHOWNORMAL, SW_RESTORE
    case 2: case 6: case 7: case 11: w->showMinimized(); break;  // the minimising codes
    case 3: w->showMaximized(); break;  // SW_SHOWMAXIMIZED
    case 4: case 8:  // shown without activation
      w->setAttribute(Qt::WA_ShowWithoutActivating, true);
      w->show();
      w->setAttribute(Qt::WA_ShowWithoutActivating, false);
      break;
    default: w->show(); break;  // SW_SHOW, SW_SHOWDEFAULT and the rest
  }
  return or_no_memory(new_number(was_visible ? 1 : 0), ci);
}

Datum* GetWindowHandles_(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  std::vector<QWidget*> all = top_level_windows();
  if (all.empty()) return or_no_memory(new_number(0), ci);
  Datum* r = new_real(1, int32_t(all.size()));
  if (!r) return fail(ci, QL_E_NOMEM);
  for (size_t i = 0; i < all.size(); ++i) r[1].u.m.re[i + 1] = window_number(all[i]);
  return r;
}
