// The automation server over a private session bus (the test runs under
// dbus-run-session, offscreen): calls of script functions with their value
// conversion both ways, the properties, refused arguments, calls nested in a
// running script, Busy while the debugger holds one, Quit while a script
// runs, the caller's user check, and the service file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "auto/auto_convert.h"
#include "shell/automation.h"
#include "editors/cmd_window.h"
#include "editors/console_bridge.h"
#include "editors/console_buffer.h"
#include "editors/breakpoints.h"
#include "editors/sci_doc.h"
#include "editors/sci_view.h"
#include "shell/debugger_control.h"
#include "shell/main_frame.h"
#include "dialogs/shell_base.h"
#include "shell/user_commands.h"
#include "util/util_profile.h"
#include "shell/zdx_app.h"

namespace {

using RealRows = QList<QList<double>>;
using Cube = QList<QList<QList<double>>>;
using VariantRows = QList<QVariantList>;

// Both results end in a slash. Without KV_BIN_DIR the path is relative, so the tests then have to
// start in the folder of the programs.
std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

const char* kStartup =
    "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
    "ObjSet(app, 39);\n"
    "ObjSet(app, 33, 1);\n"
    "def NoArgs() { return \"no arguments\" }\n"
    "def Echo(x) { return x }\n"
    "def Pick(m, i, j) { return m[i; j] }\n"
    "def Sum(m) { return m[1; 1] + m[1; 2] + m[1; 3] + m[2; 1] + m[2; 2] + m[2; 3] }\n"
    "def Row4() { return [1, 2, 3, 4] }\n"
    "def Col3() { return [\"a\"; \"b\"; \"c\"] }\n"
    "def Cx() { return 1 + 2i }\n"
    "def Fails() { return no_such_variable + 1 }\n"
    "looping = 0;\n"
    "def Loop() { global looping; looping = 1; while (1) {} }\n"
    "def Looping() { global looping; return looping }\n";

// A value as the client received it: its D-Bus type and contents.
std::string fmt(const QVariant& v) {
  int t = v.metaType().id();
  if (t == qMetaTypeId<QDBusVariant>()) return fmt(v.value<QDBusVariant>().variant());
  if (t == QMetaType::Double) return QString::number(v.toDouble()).toStdString();
  if (t == QMetaType::QString) return v.toString().toStdString();
  if (t == QMetaType::QStringList) return "[" + v.toStringList().join(",").toStdString() + "]";
  if (t == qMetaTypeId<QDBusArgument>()) {
    // Qt leaves nested arrays undecoded. asVariant() takes one element and moves on to the next,
    // and an element that is itself an array comes back as another QDBusArgument, so the recursion
    // prints two rows as [[1,2,3],[4,5,6]].
    const QDBusArgument a = v.value<QDBusArgument>();
    std::string out = "[";
    a.beginArray();
    bool first = true;
    while (!a.atEnd()) {
      out += (first ? "" : ",") + fmt(a.asVariant());
      first = false;
    }
    a.endArray();
    return out + "]";
  }
  // An unexpected type shows up by name in the compared text, so a failure says what arrived.
  return std::string("?") + v.metaType().name();
}

// Qt turns numbers, texts and text lists into its own types, whose signatures are spelled out
// here. Other arrays stay a QDBusArgument, which reports its own, such as "aad".
std::string signature_of(const QVariant& v) {
  int t = v.metaType().id();
  if (t == QMetaType::Double) return "d";
  if (t == QMetaType::QString) return "s";
  if (t == QMetaType::QStringList) return "as";
  if (t == qMetaTypeId<QDBusArgument>()) return v.value<QDBusArgument>().currentSignature().toStdString();
  return "?";
}

// The reply of a call as one line: "sig:value", "(none)", or "error name: text".
std::string describe(const QDBusMessage& reply) {
  if (reply.type() == QDBusMessage::ErrorMessage)
    return reply.errorName().toStdString() + ": " + reply.errorMessage().toStdString();
  if (reply.arguments().isEmpty()) return "(empty reply)";
  QVariant av = reply.arguments().front();
  // Replies that are not an array, like the introspection text, are printed without a signature.
  if (av.metaType().id() != qMetaTypeId<QDBusArgument>()) return fmt(av);
  const QDBusArgument a = av.value<QDBusArgument>();
  std::vector<std::string> parts;
  a.beginArray();
  while (!a.atEnd()) {
    // Two layers come off here: asVariant() gives the array's element, a D-Bus variant, and
    // variant() gives the value inside it.
    QVariant inner = a.asVariant().value<QDBusVariant>().variant();
    // The signature belongs to the current read position, so it is taken before fmt() reads the
    // contents.
    std::string sig = signature_of(inner);
    parts.push_back(sig + ":" + fmt(inner));
  }
  a.endArray();
  if (parts.empty()) return "(none)";
  return parts.size() == 1 ? parts[0] : "(several)";
}

// A client on its own connection, for a thread of its own: the program's
// thread must stay free to answer.
class Client {
 public:
  // A connection is known by its name, and connecting twice under one name gives the same
  // connection. Clients alive at the same time therefore need different names.
  explicit Client(const char* name)
      : m_conn(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(name))) {}
  ~Client() { QDBusConnection::disconnectFromBus(m_conn.name()); }

  QDBusMessage Send(const char* iface, const char* member, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(automation::kService, automation::kPath, iface, member);
    m.setArguments(args);
    // Blocks the calling thread for up to 20 s without serving its events. Called on the program's
    // thread it would wait for an answer that this thread could not give. The limit is below the
    // 40 s of the watchdog, so a single lost reply ends first, as an error message.
    return m_conn.call(m, QDBus::Block, 20000);
  }
  std::string Call(const char* method, const char* fn, const QVariantList& args) {
    // The list is wrapped as one QVariant, so the arguments travel as a single array of variants
    // next to the function name.
    return describe(Send(automation::kInterface, method, {QString::fromLatin1(fn), QVariant::fromValue(args)}));
  }
  // A refused read comes back as the error's name in place of the value, so a test can compare it
  // directly. The answer of Get is a variant, which is unwrapped here.
  QVariant Get(const char* prop) {
    QDBusMessage r = Send("org.freedesktop.DBus.Properties", "Get", {automation::kInterface, prop});
    if (r.type() == QDBusMessage::ErrorMessage) return QVariant(r.errorName());
    return r.arguments().value(0).value<QDBusVariant>().variant();
  }
  std::string Set(const char* prop, const QVariant& v) {
    QDBusMessage r = Send("org.freedesktop.DBus.Properties", "Set",
                          {automation::kInterface, prop, QVariant::fromValue(QDBusVariant(v))});
    return r.type() == QDBusMessage::ErrorMessage ? r.errorName().toStdString() : "ok";
  }

 private:
  QDBusConnection m_conn;
};

// A structure of two integers, an argument that has no counterpart in the script and must be
// refused.
QVariant struct_arg() {
  QDBusArgument a;
  a.beginStructure();
  a << 1 << 2;
  a.endStructure();
  return QVariant::fromValue(a);
}

class Automation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      // QApplication keeps references to argc and argv for its whole life, so both are static. The
      // object itself serves all tests of the process and is not deleted.
      static int argc = 1;
      static char arg0[] = "automation_tests";
      static char* argv[] = {arg0, nullptr};
      new QApplication(argc, argv);
    }
    kvauto::RegisterAutomationTypes();
    // Qt cannot send a nested list whose type is not registered, so this has to come before the
    // first client call.
    qDBusRegisterMetaType<RealRows>();
    qDBusRegisterMetaType<Cube>();
    qDBusRegisterMetaType<VariantRows>();
  }

  void SetUp() override {
    char tmpl[] = "/tmp/kvautoXXXXXX";
    dir_ = mkdtemp(tmpl);
    // The home, configuration and data folders all point into a temporary folder, so neither the
    // settings nor the service file of the user running the tests is touched.
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    setenv("HOME", (dir_ + "/home").c_str(), 1);
    mkdir((dir_ + "/home").c_str(), 0700);
    std::ofstream(dir_ + "/policy.ini") << "[Settings]\nStartUp=0\n";
    util_set_policy_file_for_testing((dir_ + "/policy.ini").c_str(), 0);
    util_set_profile_location(nullptr, nullptr);
    // The tests share one process, so state left by an earlier one is reset before the next
    // program starts.
    ResetUserCommands();
    ResetConsoleBridge();
    CConsoleBuffer::Free();
    ResetDebuggerControl();
    // Each message box is answered with OK; a real one would wait for a user and hold up the run.
    SetMessageBoxScript([](const std::string&, unsigned) { return int(IDOK); });
    ready_ = running_ = done_ = false;
  }

  void TearDown() override {
    // The program goes first, while its scripted message boxes, caller lookup and policy file are
    // still in place. The folder is deleted last.
    app_.reset();
    automation::SetCallerUidLookup(nullptr);
    SetMessageBoxScript(nullptr);
    util_set_policy_file_for_testing(nullptr, 1);
    util_set_profile_location(nullptr, nullptr);
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  CZdxApp* Start(std::vector<std::string> extra = {}) {
    std::string script = dir_ + "/startup.vn";
    // The stream is a temporary, closed at the end of this statement, so the script is completely
    // on disk before InitInstance() reads it.
    std::ofstream(script) << kStartup;
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = bin_dir();
    // Fixed to English, since the tests compare message texts.
    app_->m_userLanguageIsGerman = [] { return false; };
    std::vector<std::string> args = {"-ini", script};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_TRUE(app_->InitInstance(args));
    // app_ keeps ownership; the pointer is valid until app_ is reset.
    return app_.get();
  }

  // Runs the program's loop on this thread while `client` runs on another;
  // `ready_` is set at the prompt. A watchdog ends everything after 40 s.
  void RunWith(const std::function<void()>& client, const std::function<void()>& onTick = nullptr) {
    // The timer ticks on the program's thread, also while a script lets messages through. onTick
    // may therefore touch the frame and its windows, which the client thread must not do.
    auto* timer = new QTimer(app_.get());
    timer->setInterval(10);
    int64_t start = TickCount();
    QObject::connect(timer, &QTimer::timeout, [this, timer, start, onTick] {
      // A script could still be running at this point, so it is aborted first; then the window is
      // closed and the loop told to end, which lets Run() return.
      if (TickCount() - start > 40000) {
        timed_out_ = true;
        timer->stop();
        RequestScriptAbort();
        if (g_mainFrame) g_mainFrame->close();
        PostQuitMessage();
        return;
      }
      // Set once and not cleared again: it says that the prompt has been reached, not that the
      // program is there now.
      if (g_atPrompt && g_mainFrame && g_mainFrame->CommandWindow()) ready_ = true;
      if (onTick) onTick();
    });
    timer->start();
    // The thread uses locals of this method by reference, which holds because it is joined before
    // the method returns. After a timeout the wait ends too, and the client still runs, so its
    // calls fail instead of the join hanging.
    std::thread t([&] {
      while (!ready_ && !timed_out_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      client();
      done_ = true;
    });
    // Returns when the program ends, so each test has to see to that: the client sends Quit, or
    // onTick closes the window.
    EXPECT_EQ(app_->Run(), 0);
    t.join();
  }

  std::string dir_;
  std::unique_ptr<CZdxApp> app_;
  // Shared by both threads, hence atomic. running_ lets onTick tell the client that a script is
  // under way, and done_ tells onTick that the client has finished.
  std::atomic<bool> ready_{false}, running_{false}, done_{false}, timed_out_{false};
};

TEST_F(Automation, CallsConvertValuesBothWays) {
  CZdxApp* app = Start();
  ASSERT_TRUE(automation::AutomationServerRegistered());
  const RealRows m23 = {{1, 2, 3}, {4, 5, 6}};
  struct Case {
    const char* method;
    const char* fn;
    QVariantList args;
    // Compared as a prefix of the answer, so an expected text may stop before an error number or a
    // message that can vary.
    std::string want;
  };
  const std::string invalid = "org.freedesktop.DBus.Error.InvalidArgs: ";
  // One of the refused cases: a call with seventeen arguments is turned down before the function
  // is looked at.
  QVariantList seventeen;
  for (int i = 0; i < 17; ++i) seventeen << double(i);
  // Call answers an array as rows, while Call2 flattens a single row or column: Row4 gives
  // [[1,2,3,4]] with the first and [1,2,3,4] with the second. A 2 by 3 matrix stays nested in
  // both. Integers, bytes and booleans arrive in the script as doubles, so true comes back as 1.
  std::vector<Case> cases = {
      {"Call", "NoArgs", {}, "s:no arguments"},
      {"Call", "Nope", {}, "org.korvane.Quillet.Exception: Quillet Exception Number E0000011\n\nunknown function"},
      {"Call", "Fails", {}, "org.korvane.Quillet.Exception: Quillet Exception Number E"},
      {"Call", "Echo", {1.0, 2.0}, "org.korvane.Quillet.Exception: Quillet Exception Number E0000006"},
      // Element (i, j) of an array of rows is M(i, j), both ways.
      {"Call", "Sum", {QVariant::fromValue(m23)}, "d:21"},
      {"Call", "Pick", {QVariant::fromValue(m23), 1, 3}, "d:3"},
      {"Call", "Pick", {QVariant::fromValue(m23), 2, 1}, "d:4"},
      {"Call", "Echo", {QVariant::fromValue(m23)}, "aad:[[1,2,3],[4,5,6]]"},
      {"Call2", "Echo", {QVariant::fromValue(m23)}, "aad:[[1,2,3],[4,5,6]]"},
      {"Call", "Row4", {}, "aad:[[1,2,3,4]]"},
      {"Call2", "Row4", {}, "ad:[1,2,3,4]"},
      {"Call", "Col3", {}, "aas:[[a],[b],[c]]"},
      {"Call2", "Col3", {}, "as:[a,b,c]"},
      {"Call2", "Echo", {QString::fromUtf8("\xc3\xa4x")}, "s:\xc3\xa4x"},
      {"Call", "Echo", {true}, "d:1"},
      {"Call", "Echo", {false}, "d:0"},
      {"Call", "Echo", {QVariant::fromValue(uchar(200))}, "d:200"},
      {"Call", "Echo", {QVariant::fromValue(qlonglong(-7))}, "d:-7"},
      {"Call", "Echo", {QVariant::fromValue(RealRows{})}, "aad:[]"},
      {"Call", "Echo", {QVariant::fromValue(QList<double>{5, 6})}, "aad:[[5,6]]"},
      {"Call", "Echo", {QStringList{"p", "q"}}, "aas:[[p,q]]"},
      {"Call", "Cx", {}, "(none)"},
      // Variants become doubles: texts as numbers, 0 where none.
      {"Call2", "Echo", {QVariant::fromValue(QVariantList{1.0, "2.5", "abc", true})}, "ad:[1,2.5,0,1]"},
      {"Call", "Echo",
       {QVariant::fromValue(VariantRows{{1.0, "2"}, {3.0, QVariant::fromValue(QDBusObjectPath("/x"))}})},
       "aad:[[1,2],[3,0]]"},
      // Refused: nothing is called.
      {"Call", "Echo", {QVariant::fromValue(Cube{{{1}}})}, invalid},
      {"Call", "Echo", {QVariant::fromValue(QVariantList{QVariant::fromValue(QVariantList{1.0})})}, invalid},
      {"Call", "Echo", {QVariant::fromValue(RealRows{{1, 2}, {3}})}, invalid},
      {"Call", "Echo", {QVariant::fromValue(QDBusObjectPath("/x"))}, invalid},
      {"Call", "Echo", {struct_arg()}, invalid},
      {"Call", "Echo", {QVariantMap{{"k", 1}}}, invalid},
      {"Call", "Echo", seventeen, invalid},
  };
  std::vector<std::string> got;
  std::string introspection;
  QVariant left0, width0, left1, width1, width2, caption0, caption1, visible0;
  std::string badSet;
  // The client just collects its answers; they are compared after RunWith() has joined the thread.
  RunWith([&] {
    Client c("client");
    for (const Case& k : cases) got.push_back(c.Call(k.method, k.fn, k.args));
    introspection = describe(c.Send("org.freedesktop.DBus.Introspectable", "Introspect", {}));
    c.Set("Top", 120);
    c.Set("Left", 300);
    left0 = c.Get("Left");
    // Read before Left moves, so the effect of the move on the width can be worked out later: 100
    // to the left makes the window 100 wider.
    width0 = c.Get("Width");
    c.Set("Left", left0.toInt() - 100);  // the right edge stays
    left1 = c.Get("Left");
    width1 = c.Get("Width");
    c.Set("Width", width1.toInt() + 20);  // the left edge stays
    width2 = c.Get("Width");
    c.Set("Caption", QString("Remote"));
    caption1 = c.Get("Caption");
    c.Set("Caption", QString(""));
    // An empty caption brings back the product title, as compared below.
    caption0 = c.Get("Caption");
    // A text where a number belongs: the property refuses it with an error instead of converting
    // it.
    badSet = c.Set("Left", QString("ten"));
    c.Set("Visible", 0);
    visible0 = c.Get("Visible");
    c.Set("Visible", 1);
    // Ends the program's loop; without it Run() would go on until the watchdog steps in.
    c.Send(automation::kInterface, "Quit", {});
  });
  EXPECT_FALSE(timed_out_);
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(got[i].substr(0, cases[i].want.size()), cases[i].want) << i << " " << cases[i].fn << ": " << got[i];
  EXPECT_NE(introspection.find("Call2"), std::string::npos);
  EXPECT_EQ(left1.toInt(), left0.toInt() - 100);
  EXPECT_EQ(width1.toInt(), width0.toInt() + 100);
  EXPECT_EQ(width2.toInt(), width1.toInt() + 20);
  EXPECT_EQ(caption1.toString().toStdString(), "Remote");
  EXPECT_EQ(caption0.toString().toStdString(), CMainFrame::ProductTitle());
  EXPECT_EQ(badSet, "org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(visible0.toInt(), 0);
  // Counts how often the program was shut down: Quit must lead there exactly once.
  EXPECT_EQ(app->m_exitCount, 1);
}

// A call while a script typed at the prompt runs is not refused: it runs
// nested inside the script when the script lets the program's messages
// through, and answers its result.
TEST_F(Automation, ACallWhileAScriptRunsRunsNestedAndQuitInterruptsIt) {
  CZdxApp* app = Start();
  std::string nested, quit;
  bool typed = false;
  RunWith(
      [&] {
        while (!running_ && !timed_out_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Client c("nested");
        // The endless script does not end by itself, so an answer here can come just from a call
        // nested inside it.
        nested = c.Call("Call", "NoArgs", {});
        QDBusMessage r = c.Send(automation::kInterface, "Quit", {});
        quit = r.type() == QDBusMessage::ErrorMessage ? r.errorName().toStdString() : "ok";
      },
      [&] {
        // The line is submitted again on each tick until the command window takes it. SubmitLine()
        // returns before the script ends, or the next line could not see it running.
        if (!typed && ready_) typed = g_mainFrame->CommandWindow()->SubmitLine("while (1) {}");
        // Checked from the tick, which still fires during the script: the prompt is gone and a
        // script is active, so the client may start.
        if (typed && !g_atPrompt && ScriptRunning()) running_ = true;
      });
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(nested, "s:no arguments");
  EXPECT_EQ(quit, "ok");
  EXPECT_EQ(app->m_exitCount, 1);
  EXPECT_FALSE(app->m_exitInsideRun);
}

// Another client's call that runs a script does not hold the second client
// until it ends: the second call runs nested inside it.
TEST_F(Automation, QuitDuringACallInterruptsTheCalledFunction) {
  CZdxApp* app = Start();
  std::string looped, second, quit;
  RunWith([&] {
    // The first call blocks until Loop is interrupted, so it needs a thread and a connection of
    // its own.
    std::thread caller([&] {
      Client c("caller");
      looped = c.Call("Call", "Loop", {});
    });
    // Asked until the called function runs: then the answer comes from
    // inside it, while the first caller still waits.
    Client c("quitter");
    // Asked again and again because the two clients are not in step: Looping answers 0 until Loop
    // has started and 1 from inside it. The bound of 2000 keeps a Loop that never starts from
    // hanging the test.
    for (int i = 0; i < 2000 && second != "d:1"; ++i) second = c.Call("Call", "Looping", {});
    const std::string echoed = c.Call("Call", "Echo", {QStringLiteral("inside")});
    EXPECT_EQ(echoed, "s:inside");
    // Still empty means that the first caller has no answer yet, so the calls above really ran
    // while Loop was active.
    EXPECT_TRUE(looped.empty()) << looped;
    QDBusMessage r = c.Send(automation::kInterface, "Quit", {});
    quit = r.type() == QDBusMessage::ErrorMessage ? r.errorName().toStdString() : "ok";
    // The caller writes to a local of the test and is itself a local thread object, so it has to
    // end before this function returns.
    caller.join();
  });
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(second, "d:1");
  // The interrupted function does not go silent: its caller gets a script exception. rfind() with
  // position 0 tests for a prefix.
  EXPECT_EQ(looped.rfind("org.korvane.Quillet.Exception: Quillet Exception Number E", 0), 0u) << looped;
  EXPECT_EQ(quit, "ok");
  EXPECT_EQ(app->m_exitCount, 1);
  EXPECT_FALSE(app->m_exitInsideRun);
}

TEST_F(Automation, QuitWhileTheDebuggerHoldsAScriptEndsOnce) {
  CZdxApp* app = Start();
  // A breakpoint on Echo's line of the start-up script.
  CBreakPointList::Add(dir_ + "/startup.vn", 5);
  OnDebugEvent(g_mainFrame, 5, 0);
  // Set before the loop runs, so the first call of Echo already stops there.
  ASSERT_EQ(CBreakPointList::Entries().size(), 1u);
  std::string busy, quit;
  bool typed = false;
  RunWith(
      [&] {
        while (!running_ && !timed_out_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Client c("debugged");
        busy = c.Call("Call", "NoArgs", {});  // held: no call runs nested
        QDBusMessage r = c.Send(automation::kInterface, "Quit", {});
        quit = r.type() == QDBusMessage::ErrorMessage ? r.errorName().toStdString() : "ok";
      },
      [&] {
        // Echo is called over and over, so the breakpoint is sure to be met once the script runs.
        if (!typed && ready_) typed = g_mainFrame->CommandWindow()->SubmitLine("while (1) { Echo(1) }");
        // The client waits for the stop itself and not just for a running script, since a script
        // that is merely running would answer the call instead of reporting Busy.
        if (typed && g_debugStopped) running_ = true;
      });
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(busy.rfind("org.korvane.Application.Error.Busy", 0), 0u) << busy;
  EXPECT_EQ(quit, "ok");
  EXPECT_EQ(app->m_exitCount, 1);
  EXPECT_FALSE(app->m_exitInsideRun);
  // Open script documents and breakpoints belong to the whole process. SetUp() calls neither of
  // these two, so the test cleans up after itself.
  CloseAllScriptDocuments();
  CBreakPointList::Clear();
}

TEST_F(Automation, CallersOfAnotherUserAreRefused) {
  // The bus's answer for the caller: another user.
  automation::SetCallerUidLookup([](const QString&) { return std::optional<uint32_t>(getuid() + 1); });
  // The lookup is replaced before the program starts, so it applies from the first call on;
  // TearDown() puts the real one back.
  CZdxApp* app = Start();
  std::string call, get, quit;
  RunWith(
      [&] {
        Client c("stranger");
        call = c.Call("Call", "NoArgs", {});
        // Get() hands over the error's name as the value, so this holds the refusal and not a
        // caption.
        get = c.Get("Caption").toString().toStdString();
        QDBusMessage r = c.Send(automation::kInterface, "Quit", {});
        quit = r.errorName().toStdString();
      },
      [&] {
        // Quit is refused to this caller, so the window has to be closed from the program's own
        // thread once the client is done. The test for a destroyed frame keeps later ticks from
        // closing it again.
        if (done_ && g_mainFrame && !g_mainFrame->IsDestroyed()) g_mainFrame->close();
      });
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(call.rfind("org.freedesktop.DBus.Error.AccessDenied", 0), 0u) << call;
  EXPECT_EQ(get, "org.freedesktop.DBus.Error.AccessDenied");
  EXPECT_EQ(quit, "org.freedesktop.DBus.Error.AccessDenied");
  EXPECT_EQ(app->m_exitCount, 1);
}

TEST_F(Automation, AutomatedStartStaysHiddenAndRegistrationWritesTheServiceFile) {
  CZdxApp* app = Start({"-Automation"});
  ASSERT_TRUE(g_mainFrame);
  EXPECT_FALSE(g_mainFrame->isVisible());
  // Closed before the loop starts; Run() must then return 0 by itself and not wait for events.
  g_mainFrame->close();
  EXPECT_EQ(app->Run(), 0);
  app_.reset();

  // The path follows XDG_DATA_HOME, which SetUp() points into the temporary folder.
  std::string file = dir_ + "/data/dbus-1/services/org.korvane.Application.service";
  EXPECT_EQ(automation::ServiceFilePath(), file);
  std::string why;
  // A path with a blank and an apostrophe, to exercise the quoting of the Exec line.
  ASSERT_TRUE(automation::WriteServiceFile("/opt/it's here/korvane", &why)) << why;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // The path stands in single quotes, and its own apostrophe becomes '\'': close the quotes, add
  // an escaped one, open them again. -Automation stays outside the quotes as a separate argument
  // and makes a start by the bus a hidden one.
  EXPECT_EQ(text.str(),
            "[D-BUS Service]\nName=org.korvane.Application\nExec='/opt/it'\\''s here/korvane' -Automation\n");
  EXPECT_TRUE(automation::RemoveServiceFile(&why));
  struct stat st;
  // stat() fails once the file is gone, so a result other than 0 is the proof of removal.
  EXPECT_NE(stat(file.c_str(), &st), 0);
  EXPECT_TRUE(automation::RemoveServiceFile(&why));  // already gone: fine
}

}  // namespace
