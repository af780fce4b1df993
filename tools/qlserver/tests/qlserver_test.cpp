// qlserver on a private session bus (run_under_bus.sh): the start-up
// script's place, command-line runs and their statuses, script files in
// UTF-8, the service file
// and start by the bus, Load and Call and Call2 with their conversions and
// errors, Busy, a failed call dropping only the netCDF file it made, the
// end after the last caller or without any, callers of another user
// refused, and the start-up script the build ships.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "auto/auto_bus.h"
#include "qlserver.h"

namespace {

const std::string kServer = QLSERVER_PATH;
const std::string kBinDir = kServer.substr(0, kServer.rfind('/'));

const char* kStartup =
    "print \"start-up script ran\"\n"
    "def NoArgs() { return \"no arguments\" }\n"
    "def Count(a, b, c) { return 3 }\n"
    "def Sum(m) { return m[1; 1] + m[1; 2] + m[1; 3] }\n"
    "def Row3() { return [1, 2, 3] }\n"
    "def Fails(x) { return x + 1 }\n"
    "def Loop() { while (1) {} }\n"
    "def MakeNc(path) { loadlib(\"lm_ncdf\"); id = nc_create(path, 0); nc_dimdef(id, \"x\", 3); return id }\n"
    "def MakeNcAndFail(path) { id = MakeNc(path); return id + \"a\" }\n";

std::string read_file(const std::string& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// An installation a/bin/qlserver with a/startup/qlserv.vn, and scripts.
class QlServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char arg0[] = "qlserver_tests";
      static char* argv[] = {arg0, nullptr};
      new QCoreApplication(argc, argv);
    }
    kvauto::RegisterAutomationTypes();
  }
  void SetUp() override {
    char tmpl[] = "/tmp/qlservXXXXXX";
    dir_ = mkdtemp(tmpl);
    mkdir((dir_ + "/a").c_str(), 0700);
    mkdir((dir_ + "/a/bin").c_str(), 0700);
    mkdir((dir_ + "/a/startup").c_str(), 0700);
    program_ = dir_ + "/a/bin/qlserver";
    ASSERT_EQ(std::system(("cp '" + kServer + "' '" + program_ + "'").c_str()), 0);
    std::ofstream(dir_ + "/a/startup/qlserv.vn") << kStartup;
    std::ofstream(dir_ + "/good.vn") << "print \"good ran\"\nx = 1\n";
    std::ofstream(dir_ + "/fails.vn") << "print \"before\"\na = 1\nb = \"text\" + a\n";
    setenv("LD_LIBRARY_PATH", kBinDir.c_str(), 1);  // the libraries stay beside the built program
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Runs the program with shell words; its status, and its output in *out.
  int Run(const std::string& args, std::string* out = nullptr) {
    std::string o = dir_ + "/.out";
    int st = std::system(("cd '" + dir_ + "' && '" + program_ + "' " + args + " >'" + o + "' 2>&1").c_str());
    if (out) *out = read_file(o);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  // Starts the server as the bus would and waits for its name.
  void Serve(const char* idleSeconds = "60") {
    child_ = fork();
    if (child_ == 0) {
      setenv("KV_QLSERVER_IDLE_SECONDS", idleSeconds, 1);
      execl(program_.c_str(), program_.c_str(), "-Automation", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 400 && !NameOwned(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(NameOwned());
  }
  static bool NameOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QLatin1String(qlserver::kService)).value();
  }
  // Waits up to `seconds` for the served program to end; its status or -1.
  int WaitEnd(double seconds) {
    for (int i = 0; i < int(seconds * 40); ++i) {
      int st = 0;
      if (waitpid(child_, &st, WNOHANG) == child_) {
        child_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return -1;
  }

  std::string dir_, program_;
  pid_t child_ = -1;
};

// A client on a connection of its own, calling from a thread of its own so
// that this thread's event loop stays free (for the server in this process).
class Client {
 public:
  explicit Client(const std::string& name)
      : m_name(QString::fromStdString(name)),
        m_conn(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name)) {}
  ~Client() { Leave(); }
  void Leave() { QDBusConnection::disconnectFromBus(m_name); }
  QDBusMessage Send(const char* member, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(qlserver::kService, qlserver::kPath, qlserver::kInterface, member);
    m.setArguments(args);
    QDBusMessage reply;
    std::atomic<bool> done{false};
    std::thread t([&] {
      reply = m_conn.call(m, QDBus::Block, 20000);
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    t.join();
    return reply;
  }
  QDBusPendingCall SendAsync(const char* member, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(qlserver::kService, qlserver::kPath, qlserver::kInterface, member);
    m.setArguments(args);
    return m_conn.asyncCall(m, 60000);
  }
  QDBusConnection& conn() { return m_conn; }

 private:
  QString m_name;
  QDBusConnection m_conn;
};

// A reply as one line: "sig:value", "(none)", "true"/"false", or "error name: text".
std::string fmt(const QVariant& v);
std::string fmt_arg(const QDBusArgument& a) {
  std::string out = "[";
  bool first = true;
  a.beginArray();
  while (!a.atEnd()) {
    out += (first ? "" : ",") + fmt(a.asVariant());
    first = false;
  }
  a.endArray();
  return out + "]";
}
std::string fmt(const QVariant& v) {
  int t = v.metaType().id();
  if (t == qMetaTypeId<QDBusVariant>()) return fmt(v.value<QDBusVariant>().variant());
  if (t == QMetaType::Double) return QString::number(v.toDouble()).toStdString();
  if (t == QMetaType::Bool) return v.toBool() ? "true" : "false";
  if (t == QMetaType::QString) return "\"" + v.toString().toStdString() + "\"";
  if (t == qMetaTypeId<QDBusArgument>()) {
    return fmt_arg(v.value<QDBusArgument>());
  }
  if (t == qMetaTypeId<QList<double>>()) {
    std::string out = "[";
    bool first = true;
    for (double d : v.value<QList<double>>()) {
      out += (first ? "" : ",") + QString::number(d).toStdString();
      first = false;
    }
    return out + "]";
  }
  return std::string("?") + v.metaType().name();
}
std::string describe(const QDBusMessage& reply) {
  if (reply.type() == QDBusMessage::ErrorMessage)
    return reply.errorName().toStdString() + ": " + reply.errorMessage().toStdString();
  if (reply.arguments().isEmpty()) return "(empty reply)";
  QVariant v = reply.arguments().front();
  if (v.metaType().id() != qMetaTypeId<QDBusArgument>()) return fmt(v);
  // "av": its elements one by one
  const QDBusArgument a = v.value<QDBusArgument>();
  std::string out;
  a.beginArray();
  while (!a.atEnd()) out += (out.empty() ? "" : " ") + fmt(a.asVariant());
  a.endArray();
  return out.empty() ? "(none)" : out;
}

QVariant av(std::initializer_list<QVariant> items) { return QVariant::fromValue(QVariantList(items)); }
QVariant call(const char* fn) { return QString::fromLatin1(fn); }

TEST(QlServerPaths, StartupScriptBesideTheProgramFolder) {
  EXPECT_EQ(qlserver::StartupScriptPath("/x/a/bin/qlserver"), "/x/a/startup/qlserv.vn");
  EXPECT_EQ(qlserver::StartupScriptPath("/bin/qlserver"), "/startup/qlserv.vn");
  EXPECT_EQ(qlserver::StartupScriptPath("qlserver"), "");
}

TEST_F(QlServer, CommandLineRunsAndStatuses) {
  struct Case {
    const char* args;
    int status;
    const char* output;  // the whole of stdout and stderr
  };
  const Case cases[] = {
      {"good.vn", 0, "start-up script ran\ngood ran\n"},
      {"fails.vn", 1, nullptr},  // the error report follows "before"
      {"missing.vn", 1, "start-up script ran\nqlserver: cannot open missing.vn\n"},
      {"", 2, "usage: qlserver FILE.vn\n       qlserver -RegServer | -UnregServer | -Automation\n"},
      {"good.vn fails.vn", 2, "usage: qlserver FILE.vn\n       qlserver -RegServer | -UnregServer | -Automation\n"},
      {"/UNREGSERVER", 0, ""},  // removes nothing there is, runs no script
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run(c.args, &out), c.status) << c.args << "\n" << out;
    if (c.output) EXPECT_EQ(out, c.output) << c.args;
    else EXPECT_EQ(out.rfind("start-up script ran\nbefore\n", 0), 0u) << out;
  }
}

// Script files as editors on Linux save them, UTF-8 and UTF-8 with a
// byte-order mark, read as the characters they hold: the start-up script's
// and the command line's.
TEST_F(QlServer, ScriptFilesInUtf8) {
  std::ofstream(dir_ + "/a/startup/qlserv.vn") << "print \"start-up \xC2\xB0" "C\"\n";
  std::ofstream(dir_ + "/bom.vn") << "\xEF\xBB\xBFu = \"\xC2\xB5s \xE2\x82\xAC\";\n"
                                     "if (u == \"\\xB5s \\x80\") { print u; }\n";
  std::string out;
  EXPECT_EQ(Run("bom.vn", &out), 0) << out;
  EXPECT_EQ(out, "start-up \xC2\xB0" "C\n\xC2\xB5s \xE2\x82\xAC\n");
}

TEST_F(QlServer, ServiceFileAndStartByTheBus) {
  const std::string file = std::string(std::getenv("XDG_DATA_HOME")) + "/dbus-1/services/org.korvane.Quillet.service";
  ASSERT_EQ(Run("-RegServer"), 0);
  EXPECT_EQ(read_file(file), "[D-BUS Service]\nName=org.korvane.Quillet\nExec='" + program_ + "' -Automation\n");
  // The bus starts the server for the first call.
  QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
      "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig"));
  {
    Client c("starter");
    EXPECT_EQ(describe(c.Send("Call", {call("Sum"), av({QVariant::fromValue(QList<double>{1, 2, 3})})})), "6");
  }
  // It ends when its last caller has left.
  for (int i = 0; i < 200 && NameOwned(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_FALSE(NameOwned());
  ASSERT_EQ(Run("-unregserver"), 0);
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  EXPECT_EQ(Run("--UnRegServer"), 0);  // nothing left to remove: no error
}

TEST_F(QlServer, LoadCallAndCall2) {
  Serve();
  Client c("caller");
  struct Case {
    const char* method;
    QVariantList args;
    std::string reply;
  };
  const QString good = QString::fromStdString(dir_ + "/good.vn");
  const QString fails = QString::fromStdString(dir_ + "/fails.vn");
  const Case cases[] = {
      {"Load", {good}, "true"},
      {"Load", {QString::fromStdString(dir_ + "/missing.vn")}, "false"},
      {"Load", {fails}, "false"},
      {"Call", {call("NoArgs"), av({})}, "\"no arguments\""},
      {"Call", {call("Count"), av({1.0, 2.0, 3.0})}, "3"},
      {"Call", {call("Sum"), av({QVariant::fromValue(QList<double>{1, 2, 3})})}, "6"},
      {"Call", {call("Row3"), av({})}, "[[1,2,3]]"},
      {"Call2", {call("Row3"), av({})}, "[1,2,3]"},
      {"Call", {call("Fails"), av({QString::fromLatin1("a")})}, "org.korvane.Quillet.Exception: Quillet Exception Number"},
      {"Call", {call("Sum"), av({QVariant::fromValue(QDBusObjectPath("/x"))})}, "org.freedesktop.DBus.Error.InvalidArgs"},
      {"Load", {1}, "org.freedesktop.DBus.Error.UnknownMethod"},
  };
  for (const Case& k : cases) {
    std::string r = describe(c.Send(k.method, k.args));
    EXPECT_EQ(r.substr(0, k.reply.size()), k.reply) << k.method << " " << fmt(k.args.value(0)) << ": " << r;
  }
  EXPECT_EQ(describe(c.conn().call(QDBusMessage::createMethodCall(qlserver::kService, qlserver::kPath,
      "org.freedesktop.DBus.Introspectable", "Introspect"))).find("<method name=\"Call2\">") != std::string::npos,
            true);
}

// The start-up script the build puts where the built server looks for it
// (startup/ beside bin/) answers the call of the tool's page, made as printed.
TEST_F(QlServer, ShippedStartupAnswersThePrintedCall) {
  if (std::system("command -v gdbus >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdbus is not installed";
  program_ = kServer;
  Serve();
  const std::string o = dir_ + "/.gdbus";
  const int st = std::system(("gdbus call --session --dest org.korvane.Quillet --object-path /Quillet "
                              "--method org.korvane.Quillet.Call Sum \"[<[[1.0, 2.0, 3.0]]>]\" >'" +
                              o + "' 2>&1")
                                 .c_str());
  EXPECT_EQ(st, 0);
  EXPECT_EQ(read_file(o), "([<6.0>],)\n");
}

TEST_F(QlServer, BusyWhileAScriptRunsAndEndOnTerm) {
  Serve();
  Client c("looper");
  QDBusPendingCall loop = c.SendAsync("Call", {call("Loop"), av({})});
  std::string r;
  for (int i = 0; i < 200; ++i) {
    r = describe(c.Send("Call", {call("NoArgs"), av({})}));
    if (r.rfind("org.korvane.Quillet.Error.Busy", 0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(r.rfind("org.korvane.Quillet.Error.Busy", 0), 0u) << r;
  kill(child_, SIGTERM);  // interrupts the script and ends
  EXPECT_EQ(WaitEnd(10), 0);
}

// A netCDF file belongs to the call that made it: client A's call makes one
// and returns (left open); client B's calls fail, one of them after making
// a file of its own. When the server ends, A's file is put in place and
// B's file keeps what it held.
TEST_F(QlServer, AFailedCallDropsOnlyItsOwnFile) {
  setenv("QUILLET_LIBPATH", kBinDir.c_str(), 1);
  const std::string a_nc = dir_ + "/a.nc", b_nc = dir_ + "/b.nc";
  std::ofstream(a_nc) << "old";
  std::ofstream(b_nc) << "old";
  Serve();
  {
    Client a("maker"), b("failer");
    EXPECT_EQ(describe(a.Send("Call", {call("MakeNc"), av({QString::fromStdString(a_nc)})})).rfind("org.", 0),
              std::string::npos);
    EXPECT_EQ(describe(b.Send("Call", {call("Fails"), av({QString::fromLatin1("a")})})).rfind("org.korvane", 0), 0u);
    EXPECT_EQ(describe(b.Send("Call", {call("MakeNcAndFail"), av({QString::fromStdString(b_nc)})})).rfind("org.korvane", 0),
              0u);
    EXPECT_EQ(read_file(b_nc), "old");  // dropped when the call failed
  }
  EXPECT_EQ(WaitEnd(10), 0);
  EXPECT_EQ(read_file(a_nc).substr(0, 3), "CDF");
  EXPECT_EQ(read_file(b_nc), "old");
}

TEST_F(QlServer, EndsAfterTheLastCallerOrWithoutAny) {
  Serve();
  {
    Client a("first"), b("second");
    EXPECT_EQ(describe(a.Send("Call", {call("NoArgs"), av({})})), "\"no arguments\"");
    EXPECT_EQ(describe(b.Send("Call", {call("NoArgs"), av({})})), "\"no arguments\"");
    a.Leave();
    EXPECT_EQ(WaitEnd(0.5), -1);  // one caller remains
  }
  EXPECT_EQ(WaitEnd(10), 0);
  Serve("1");
  EXPECT_EQ(WaitEnd(10), 0);  // nobody called within a second
}

TEST_F(QlServer, CallersOfAnotherUserAreRefused) {
  // The server in this process, the bus's answer faked.
  kvauto::SetCallerUidLookup([](const QString&) { return std::optional<uint32_t>(getuid() + 1); });
  auto scripts = std::make_unique<qlserver::ScriptThread>();
  auto server = std::make_unique<qlserver::Server>(scripts.get(), 60);
  std::string why;
  ASSERT_TRUE(server->Register(&why)) << why;
  {
    Client c("stranger");
    for (const char* m : {"Load", "Call"}) {
      QVariantList args = {call("/tmp/x.vn")};
      if (std::string(m) == "Call") args << av({});
      EXPECT_EQ(describe(c.Send(m, args)).rfind("org.freedesktop.DBus.Error.AccessDenied", 0), 0u) << m;
    }
  }
  kvauto::SetCallerUidLookup(nullptr);
  scripts.reset();
  server.reset();
}

}  // namespace
