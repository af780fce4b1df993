// qlserver: runs Quillet scripts for other programs. Started by the session
// bus it serves the object "/Quillet" under the name "org.korvane.Quillet"
// (interface "org.korvane.Quillet"):
//   Load(s path) -> b   loads and runs a script file; false when the file
//                       cannot be loaded or its run ends in an uncaught error
//   Call(s name, av arguments) -> av
//   Call2(s name, av arguments) -> av
//                       call a script function with the desktop program's
//                       value conversion (Call2 gives a matrix of one row or
//                       column as a one-dimensional array)
// Every client works in one interpreter context. Scripts run on a thread of
// their own; a call arriving while one runs answers
// "org.korvane.Quillet.Error.Busy". Only callers of the user running the
// server are served (org.freedesktop.DBus.Error.AccessDenied otherwise).
#pragma once
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct ScriptContext;
class QDBusServiceWatcher;

namespace qlserver {

inline constexpr const char* kService = "org.korvane.Quillet";
inline constexpr const char* kPath = "/Quillet";
inline constexpr const char* kInterface = "org.korvane.Quillet";
inline constexpr const char* kBusyError = "org.korvane.Quillet.Error.Busy";

// The start-up script for a program path: the folder above the program's
// folder + "startup/qlserv.vn" (/opt/kv/bin/qlserver: /opt/kv/startup/qlserv.vn);
// empty when the path has no such folder.
std::string StartupScriptPath(const std::string& programPath);

// The interpreter context and the thread that runs everything in it.
class ScriptThread {
 public:
  ScriptThread();
  ~ScriptThread();  // interrupts a running script and ends the thread
  // Runs `job` on the script thread; false (and nothing runs) while another
  // job runs or waits.
  bool TryPost(std::function<void(ScriptContext*)> job);
  // Runs `job` on the script thread and waits for it.
  void RunAndWait(std::function<void(ScriptContext*)> job);
  bool Busy() const { return m_busy.load(); }
  // Asks a running script to stop at its next statement.
  void Interrupt() { m_interrupt.store(true); }
  // Called on the script thread each time a job has ended and the thread
  // takes new ones again. Set it before the first job.
  void SetOnIdle(std::function<void()> fn) { m_onIdle = std::move(fn); }

 private:
  void Loop();
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::function<void(ScriptContext*)>> m_jobs;
  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_interrupt{false};
  bool m_stop = false;
  std::function<void()> m_onIdle;
  std::thread m_thread;
};

// The object on the bus.
class Server : public QDBusVirtualObject {
 public:
  // `idleSeconds`: the server ends when no call came that long after the
  // start, or when the last caller left the bus.
  // The script thread must end before the server goes (it reports to it).
  Server(ScriptThread* scripts, int idleSeconds);
  ~Server() override;
  // Puts the object and the name on the session bus; false with *why.
  bool Register(std::string* why);

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& msg, const QDBusConnection& bus) override;

 private:
  void CallerSeen(const QString& sender);
  void CallerLeft(const QString& sender);
  void EndWhenIdle();
  ScriptThread* m_scripts;
  QDBusConnection m_bus;
  QDBusServiceWatcher* m_watcher;
  QSet<QString> m_callers;
  bool m_called = false;
};

}  // namespace qlserver
