// The script server on the session bus (see the header).
#include "qlserver.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <cstdio>

#include "auto/auto_bus.h"
#include "auto/auto_convert.h"
#include "lm_sl/quillet.h"
#include "util/program_dir.h"
#include "xlib/x_mem.h"

namespace qlserver {
namespace {

// The argument types here have to agree with the signatures handleMessage compares, "s" for Load
// and "sav" for Call and Call2. A method added in one place needs the other too.
const char* kIntrospection =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n"
    "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "    <method name=\"Introspect\"><arg name=\"xml\" type=\"s\" direction=\"out\"/></method>\n"
    "  </interface>\n"
    "  <interface name=\"org.korvane.Quillet\">\n"
    "    <method name=\"Load\">\n"
    "      <arg name=\"ssName\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"bOK\" type=\"b\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Call\">\n"
    "      <arg name=\"ssName\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"args\" type=\"av\" direction=\"in\"/>\n"
    "      <arg name=\"pRet\" type=\"av\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Call2\">\n"
    "      <arg name=\"ssName\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"args\" type=\"av\" direction=\"in\"/>\n"
    "      <arg name=\"pRet\" type=\"av\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "</node>\n";

// The abort callback gets only the context, so it reaches the thread's interrupt flag through this
// pointer. There is one pointer for the process, so only one ScriptThread may live at a time.
std::atomic<bool>* g_interrupt = nullptr;

// Script text is Windows-1252; the server's output (a terminal, the bus's
// log) speaks UTF-8.
void on_output(ScriptContext*, const char* text, int length) {
  // The converter takes a C string without a length, so the copy supplies the ending zero at
  // `length`.
  std::string piece(text, size_t(length));
  if (char* utf8 = ql_cp1252_to_utf8(piece.c_str())) {
    std::fputs(utf8, stdout);
    x_free(utf8);
  }
  std::fflush(stdout);
}

// Reading the flag also clears it, so one request answers 1 once and does not linger.
int on_abort(ScriptContext*) { return g_interrupt && g_interrupt->exchange(false) ? 1 : 0; }

}  // namespace

std::string StartupScriptPath(const std::string& programPath) {
  std::string folder = util::ProgramDirectoryOf(programPath);
  return folder.empty() ? std::string() : folder + "startup/qlserv.vn";
}

// ---------------------------------------------------------------- the script thread

ScriptThread::ScriptThread() {
  // Set before the thread starts, so the first script already finds the flag.
  g_interrupt = &m_interrupt;
  m_thread = std::thread([this] { Loop(); });
}

ScriptThread::~ScriptThread() {
  {
    // Under the lock: a job is either taken already (and sees the
    // interrupt) or never taken.
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
    m_interrupt.store(true);
  }
  m_wake.notify_all();
  m_thread.join();
  // Cleared only after the join, since a script may call on_abort until the thread has ended.
  g_interrupt = nullptr;
}

bool ScriptThread::TryPost(std::function<void(ScriptContext*)> job) {
  bool expected = false;
  // Whoever turns m_busy from false to true owns the only slot, so the queue never holds more than
  // one job. Loop gives the slot back after the job has run, not when it takes it.
  if (!m_busy.compare_exchange_strong(expected, true)) return false;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_all();
  return true;
}

// Keeps trying until the slot is free, then sleeps until the job reports back. The posted lambda
// refers to locals of this call, which stay alive because the call does not return before `done`.
// Calling it from a job would spin forever, as that job itself holds the slot.
void ScriptThread::RunAndWait(std::function<void(ScriptContext*)> job) {
  std::mutex done_lock;
  std::condition_variable done_wake;
  bool done = false;
  while (!TryPost([&](ScriptContext* ctx) {
    job(ctx);
    // Notifying under the lock keeps the waiter from returning and destroying done_wake while it
    // is still in use here.
    std::lock_guard<std::mutex> hold(done_lock);
    done = true;
    done_wake.notify_all();
  }))
    std::this_thread::yield();
  std::unique_lock<std::mutex> hold(done_lock);
  done_wake.wait(hold, [&] { return done; });
}

void ScriptThread::Loop() {
  // The context lives on this thread only, from its first job to the end.
  ScriptContext* ctx = ql_create();
  if (ctx) {
    ql_set_output_callback(ctx, on_output);
    ql_set_abort_callback(ctx, on_abort);
    ql_set_abortable(ctx, 1);
  }
  for (;;) {
    std::function<void(ScriptContext*)> job;
    {
      std::unique_lock<std::mutex> hold(m_lock);
      m_wake.wait(hold, [&] { return m_stop || !m_jobs.empty(); });
      // Checked before the queue, so a job still waiting at shutdown is dropped.
      if (m_stop) break;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
      // Drops a request meant for an earlier job. It happens under m_lock, so it cannot erase the
      // destructor's request, which comes together with m_stop.
      m_interrupt.store(false);
    }
    if (ctx) job(ctx);
    // Must come before m_onIdle: EndWhenIdle asks Busy() and would not quit if the slot were still
    // taken.
    m_busy.store(false);
    if (m_onIdle) m_onIdle();
  }
  ql_destroy(ctx);
}

// ---------------------------------------------------------------- the bus object

Server::Server(ScriptThread* scripts, int idleSeconds)
    : m_scripts(scripts), m_bus(QDBusConnection::sessionBus()), m_watcher(new QDBusServiceWatcher(this)) {
  m_watcher->setConnection(m_bus);
  m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  // The callback fires on the script thread; the queued call moves the check to the server's own
  // thread, where m_callers and m_called are used without a lock.
  m_scripts->SetOnIdle([this] { QMetaObject::invokeMethod(this, [this] { EndWhenIdle(); }, Qt::QueuedConnection); });
  connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& s) { CallerLeft(s); });
  QTimer::singleShot(idleSeconds * 1000, this, [this] {
    if (!m_called) QCoreApplication::quit();
  });
}

Server::~Server() {
  m_bus.unregisterService(QLatin1String(kService));
  m_bus.unregisterObject(QLatin1String(kPath));
}

bool Server::Register(std::string* why) {
  kvauto::RegisterAutomationTypes();
  if (!m_bus.isConnected()) {
    *why = "no session bus";
    return false;
  }
  // The object goes up before the name is claimed, so a client that sees the name finds the object
  // behind it.
  if (!m_bus.registerVirtualObject(QLatin1String(kPath), this, QDBusConnection::SingleNode)) {
    *why = "the object could not be put on the session bus";
    return false;
  }
  if (!m_bus.registerService(QLatin1String(kService))) {
    m_bus.unregisterObject(QLatin1String(kPath));
    *why = std::string(kService) + " is held by another program";
    return false;
  }
  return true;
}

QString Server::introspect(const QString&) const { return QString::fromLatin1(kIntrospection); }

bool Server::handleMessage(const QDBusMessage& msg, const QDBusConnection& bus) {
  if (msg.type() != QDBusMessage::MethodCallMessage) return false;
  QDBusConnection conn = bus;
  // Comes ahead of every other answer, so another user cannot even introspect, and does not count
  // as a caller.
  if (!kvauto::CallerIsOwnUser(conn, msg.service())) {
    conn.send(kvauto::AccessDeniedReply(msg));
    return true;
  }
  const QString iface = msg.interface(), member = msg.member();
  if (iface == QLatin1String("org.freedesktop.DBus.Introspectable") && member == QLatin1String("Introspect")) {
    conn.send(msg.createReply(introspect(msg.path())));
    return true;
  }
  // D-Bus lets a call leave out its interface, so an empty one is accepted.
  if (!iface.isEmpty() && iface != QLatin1String(kInterface)) {
    conn.send(msg.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no such interface")));
    return true;
  }
  const bool load = member == QLatin1String("Load") && msg.signature() == QLatin1String("s");
  const bool call = (member == QLatin1String("Call") || member == QLatin1String("Call2")) &&
                    msg.signature() == QLatin1String("sav");
  if (!load && !call) {
    conn.send(msg.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method or wrong arguments")));
    return true;
  }
  // Done before posting, so a caller answered with Busy still keeps the server alive until it
  // leaves the bus.
  CallerSeen(msg.service());
  auto rule = member == QLatin1String("Call") ? kvauto::VectorRule::Call : kvauto::VectorRule::Call2;
  // The answer goes out from the script thread when the script is done;
  // the server may end only after that.
  bool posted = m_scripts->TryPost([msg, conn, load, rule](ScriptContext* ctx) mutable {
    QDBusMessage reply;
    if (load) {
      // The context is shared by all calls, so only the change in the count tells about this run:
      // 2 before and 2 after gives true, 2 and then 3 gives false.
      int errors = ql_error_count(ctx);
      QByteArray path = msg.arguments().value(0).toString().toLocal8Bit();
      bool ok = ql_load(ctx, path.constData()) != 0;
      if (ok) {
        ql_run(ctx);
        ok = ql_error_count(ctx) == errors;
      }
      reply = msg.createReply(ok);
    } else {
      reply = kvauto::AnswerCall(msg, ctx, rule);
    }
    conn.send(reply);
  });
  // A refused job never runs, so the reply has to be sent from here. The lambda took copies, which
  // leaves msg and conn usable.
  if (!posted)
    conn.send(msg.createErrorReply(QLatin1String(kBusyError), QStringLiteral("a script runs: try again later")));
  return true;
}

void Server::CallerSeen(const QString& sender) {
  m_called = true;
  if (m_callers.contains(sender)) return;
  m_callers.insert(sender);
  m_watcher->addWatchedService(sender);
  // A caller that left before it was watched is gone already.
  if (m_bus.interface() && !m_bus.interface()->isServiceRegistered(sender).value()) CallerLeft(sender);
}

void Server::CallerLeft(const QString& sender) {
  // The watcher and the check in CallerSeen can both report the same departure; only the first
  // finds the name in the set.
  if (!m_callers.remove(sender)) return;
  m_watcher->removeWatchedService(sender);
  EndWhenIdle();
}

// Reached both when a caller leaves and when a job ends, because either can come last. If the only
// caller leaves during a script, Busy() holds the server up, and the call queued after the job
// then quits.
void Server::EndWhenIdle() {
  if (m_callers.isEmpty() && m_called && !m_scripts->Busy()) QCoreApplication::quit();
}

}  // namespace qlserver
