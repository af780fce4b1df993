// The desktop's wait for a data file a script reads.
#include "read_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include "dialogs/shell_base.h"
#include "editors/console_bridge.h"
#include "lm_lib/lm_lib.h"
#include "lm_sl/quillet.h"
#include "main_frame.h"
#include "xlib/x_interrupt.h"
#include "zdx_app.h"

namespace {

// Escape while the file reads: the user's request to stop the running
// script, as the application's own filter makes it between statements; a
// dialog or list the script shows keeps its Escape. Only a script that lets
// the user interrupt it is stopped.
class EscapeWatch : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        !QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
      ScriptContext* ctx = GetInterpreter();
      if (ctx && ql_is_abortable(ctx)) RequestScriptAbort();
    }
    return QObject::eventFilter(watched, event);
  }
};

// The status bar says what reads once the reading has taken this long: a
// short file's plot shows no flash of text.
constexpr int kSayAfterMs = 300;
constexpr int kTickMs = 100;

void WaitForRead(void (*work)(void*), unsigned long long (*lines)(void*), void* arg, const char* path) {
  // Without windows, or off the windows' thread, there is nothing to keep
  // alive: the reading is the caller's.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
      QThread::currentThread() != QCoreApplication::instance()->thread()) {
    work(arg);
    return;
  }
  std::atomic<bool> done{false};
  QEventLoop loop;
  std::thread reader([&] {
    work(arg);
    done.store(true);
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  EscapeWatch escape;
  qApp->installEventFilter(&escape);
  QElapsedTimer clock;
  clock.start();
  bool said = false;
  bool stopAsked = false;
  QString before;
  auto tick = [&] {
    if (done.load()) {
      loop.quit();
      return;
    }
    // Escape, "No" in the busy box, a signal: the reading stops at once,
    // and the interpreter then asks whether the script is interrupted.
    if (!stopAsked && ScriptAbortRequested()) {
      stopAsked = true;
      x_interrupt_request();
    }
    if (g_mainFrame && clock.elapsed() >= kSayAfterMs) {
      if (!said) before = g_mainFrame->StatusText();
      said = true;
      g_mainFrame->SetStatusTexts(ReadingStatusText(path, lines(arg)).c_str(), nullptr, nullptr);
    }
  };
  QTimer timer;
  timer.setInterval(kTickMs);
  QObject::connect(&timer, &QTimer::timeout, &loop, tick);
  timer.start();
  // The key that came before the wait began counts as well.
  tick();
  if (!done.load()) loop.exec();
  timer.stop();
  reader.join();
  qApp->removeEventFilter(&escape);
  if (said && g_mainFrame) g_mainFrame->SetStatusTexts(before.toUtf8().constData(), nullptr, nullptr);
}

}  // namespace

std::string ReadingStatusText(const char* path, unsigned long long lines) {
  std::string text = lines == 1 ? Tr("Reading %1: 1 line read") : Tr("Reading %1: %2 lines read");
  auto fill = [&text](const char* mark, const std::string& value) {
    if (size_t at = text.find(mark); at != std::string::npos) text.replace(at, 2, value);
  };
  fill("%1", path ? path : "");
  fill("%2", std::to_string(lines));
  return text;
}

void InstallReadWait() { SetLongReadHandler(WaitForRead); }
void RemoveReadWait() { SetLongReadHandler(nullptr); }
