// The automation server on the session bus (see the header).
#include "automation.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "auto/auto_bus.h"
#include "auto/auto_convert.h"
#include "editors/console_bridge.h"
#include "debugger_control.h"
#include "lm_sl/quillet.h"
#include "main_frame.h"
#include "dialogs/shell_base.h"
#include "xlib/x_atomic.h"
#include "xlib/x_error.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
#include "zdx_app.h"

namespace automation {
namespace {

// Puts the running program on the D-Bus session bus as one object whose properties act on the main
// window and whose methods run interpreter functions. Registration connects first, then publishes
// the object, then claims the service name, undoing the earlier steps if a later one fails. Each
// method call then enters through handleMessage, which checks the caller's user before looking at
// the request and passes it to the property functions or to Call. The state lives outside the
// object, in the main frame and the global prompt, debugger and exit flags, so a quit request
// changes what later calls are answered.
const char* kProperties = "org.freedesktop.DBus.Properties";

// The types here must agree with the code: handleMessage accepts Call and Call2 only with the
// signature "sav", and SetProperty takes exactly int32 or string.
const char* kIntrospection =
    "  <interface name=\"org.korvane.Application\">\n"
    "    <property name=\"Visible\" type=\"i\" access=\"readwrite\"/>\n"
    "    <property name=\"Left\" type=\"i\" access=\"readwrite\"/>\n"
    "    <property name=\"Height\" type=\"i\" access=\"readwrite\"/>\n"
    "    <property name=\"Top\" type=\"i\" access=\"readwrite\"/>\n"
    "    <property name=\"Width\" type=\"i\" access=\"readwrite\"/>\n"
    "    <property name=\"Caption\" type=\"s\" access=\"readwrite\"/>\n"
    "    <method name=\"Quit\"/>\n"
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
    "  </interface>\n";

// GetAll reads its values through this list and ignores the known flag, so a name added here also
// needs a branch in GetProperty; otherwise an invalid value lands in the reply.
const char* kPropertyNames[] = {"Visible", "Left", "Height", "Top", "Width", "Caption"};

// The Application object: no state of its own; it acts on the one main
// frame and the one interpreter.
class CAutoApplication : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return QString::fromLatin1(kIntrospection); }
  bool handleMessage(const QDBusMessage& msg, const QDBusConnection& bus) override;

 private:
  // Clears known for an unhandled name. Without a main frame the numbers read 0 and the caption is
  // empty, still as known properties.
  QVariant GetProperty(const QString& name, bool* known) const;
  // Fills why only when it returns false.
  bool SetProperty(const QString& name, const QVariant& value, QString* why);
  // Sends the reply itself, on success and on refusal, so handleMessage must not answer again.
  void Call(const QDBusMessage& msg, const QDBusConnection& bus, kvauto::VectorRule rule);
};

// The bus connection keeps a plain pointer to this object, so it is unregistered before it is
// destroyed.
std::unique_ptr<CAutoApplication> g_object;
// True only while both the object path and the service name are held.
bool g_registered = false;

// Returns true once a reply has been sent or queued for sending, errors included; false leaves the
// message to Qt. The signature tests come before any args[i] is read, and they are what keeps
// those indexes in range.
bool CAutoApplication::handleMessage(const QDBusMessage& msg, const QDBusConnection& bus) {
  if (msg.type() != QDBusMessage::MethodCallMessage) return false;
  QDBusConnection conn = bus;
  // Only our own user drives the program.
  if (!kvauto::CallerIsOwnUser(conn, msg.service())) {
    conn.send(kvauto::AccessDeniedReply(msg));
    return true;
  }
  const QString iface = msg.interface(), member = msg.member();
  const QList<QVariant> args = msg.arguments();
  if (iface == QLatin1String("org.freedesktop.DBus.Introspectable") && member == QLatin1String("Introspect")) {
    QString xml = QStringLiteral(
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n"
        "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
        "    <method name=\"Introspect\"><arg name=\"xml\" type=\"s\" direction=\"out\"/></method>\n"
        "  </interface>\n"
        "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
        "    <method name=\"Get\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
        "<arg name=\"name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" direction=\"out\"/></method>\n"
        "    <method name=\"Set\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
        "<arg name=\"name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" direction=\"in\"/></method>\n"
        "    <method name=\"GetAll\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
        "<arg name=\"values\" type=\"a{sv}\" direction=\"out\"/></method>\n"
        "  </interface>\n");
    conn.send(msg.createReply(xml + introspect(msg.path()) + QStringLiteral("</node>\n")));
    return true;
  }
  if (iface == QLatin1String(kProperties)) {
    if (member == QLatin1String("Get") && msg.signature() == QLatin1String("ss")) {
      if (args[0].toString() != QLatin1String(kInterface)) {
        conn.send(msg.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no such interface")));
        return true;
      }
      bool known = false;
      QVariant v = GetProperty(args[1].toString(), &known);
      // The QDBusVariant wrapper gives the reply the signature "v" that Properties.Get promises;
      // without it an int would go out as a bare "i".
      conn.send(known ? msg.createReply(QVariant::fromValue(QDBusVariant(v)))
                      : msg.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property")));
      return true;
    }
    if (member == QLatin1String("GetAll") && msg.signature() == QLatin1String("s")) {
      QVariantMap all;
      // An empty interface name means all interfaces. A foreign one gets an empty map here,
      // whereas Get and Set answer it with an error.
      if (args[0].toString() == QLatin1String(kInterface) || args[0].toString().isEmpty()) {
        bool known = false;
        for (const char* n : kPropertyNames) all.insert(QString::fromLatin1(n), GetProperty(QString::fromLatin1(n), &known));
      }
      conn.send(msg.createReply(QVariant::fromValue(all)));
      return true;
    }
    if (member == QLatin1String("Set") && msg.signature() == QLatin1String("ssv")) {
      if (args[0].toString() != QLatin1String(kInterface)) {
        conn.send(msg.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no such interface")));
        return true;
      }
      QString why;
      // A "v" argument arrives wrapped in QDBusVariant; one layer is taken off so that SetProperty
      // tests the type of the value inside.
      bool ok = SetProperty(args[1].toString(), args[2].value<QDBusVariant>().variant(), &why);
      conn.send(ok ? msg.createReply() : msg.createErrorReply(QDBusError::InvalidArgs, why));
      return true;
    }
    conn.send(msg.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
    return true;
  }
  // D-Bus lets a caller omit the interface, in which case the member name alone decides: Quit
  // works without one, while a Properties or Introspect call without one ends in the last error
  // below.
  if (!iface.isEmpty() && iface != QLatin1String(kInterface)) {
    conn.send(msg.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no such interface")));
    return true;
  }
  if (member == QLatin1String("Quit") && msg.signature().isEmpty()) {
    // The caller hears back before the program goes.
    conn.send(msg.createReply());
    // Queued, so AutomationQuit starts from the event loop after this handler has returned, not in
    // the middle of dispatching the message.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { AutomationQuit(); }, Qt::QueuedConnection);
    return true;
  }
  if ((member == QLatin1String("Call") || member == QLatin1String("Call2")) && msg.signature() == QLatin1String("sav")) {
    Call(msg, conn, member == QLatin1String("Call") ? kvauto::VectorRule::Call : kvauto::VectorRule::Call2);
    return true;
  }
  conn.send(msg.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method or wrong arguments")));
  return true;
}

QVariant CAutoApplication::GetProperty(const QString& name, bool* known) const {
  *known = true;
  CMainFrame* f = g_mainFrame;
  // The frame rectangle includes the window manager's borders and title bar; SetProperty measures
  // against the same rectangle.
  QRect r = f ? f->frameGeometry() : QRect();
  // The int32_t casts fix the D-Bus type at "i"; a plain bool would be sent as "b".
  if (name == QLatin1String("Visible")) return int32_t(f && f->isVisible() ? 1 : 0);
  if (name == QLatin1String("Left")) return int32_t(r.left());
  if (name == QLatin1String("Top")) return int32_t(r.top());
  if (name == QLatin1String("Width")) return int32_t(r.width());
  if (name == QLatin1String("Height")) return int32_t(r.height());
  if (name == QLatin1String("Caption")) {
    char buf[255] = {0};
    if (f) f->GetTitleText(buf, sizeof buf);
    return QString::fromUtf8(buf);
  }
  *known = false;
  return QVariant();
}

bool CAutoApplication::SetProperty(const QString& name, const QVariant& value, QString* why) {
  CMainFrame* f = g_mainFrame;
  if (name == QLatin1String("Caption")) {
    // The type must match exactly and nothing is converted: the number 5 is refused, not turned
    // into "5".
    if (value.metaType().id() != QMetaType::QString) {
      *why = QStringLiteral("Caption takes a string");
      return false;
    }
    if (f) f->SetTitleText(value.toString().toStdString());
    return true;
  }
  bool geometry = name == QLatin1String("Left") || name == QLatin1String("Top") || name == QLatin1String("Width") ||
                  name == QLatin1String("Height");
  // The name is tested before the value's type, so an unknown property is reported as such
  // whatever was sent with it.
  if (!geometry && name != QLatin1String("Visible")) {
    *why = QStringLiteral("no such property");
    return false;
  }
  if (value.metaType().id() != QMetaType::Int) {
    *why = name + QStringLiteral(" takes an int32");
    return false;
  }
  int v = value.toInt();
  // With no main frame a well-formed value is accepted and has no effect.
  if (!f) return true;
  if (name == QLatin1String("Visible")) {
    f->setVisible(v != 0);
    return true;
  }
  // The window rectangle moves edge by edge: Left and Top keep the right
  // and bottom edges, Width and Height keep the left and top.
  QRect outer = f->frameGeometry();
  // setGeometry takes the area inside the frame, but v speaks of the outer rectangle, so the inner
  // one is shifted by the difference.
  QRect inner = f->geometry();
  // With outer left 100, inner left 104 and v 150, the inner left becomes 154. QRect::setLeft
  // leaves the right edge alone, so the window also gets 50 narrower.
  if (name == QLatin1String("Left")) inner.setLeft(inner.left() + (v - outer.left()));
  else if (name == QLatin1String("Top")) inner.setTop(inner.top() + (v - outer.top()));
  else if (name == QLatin1String("Width")) inner.setWidth(inner.width() + (v - outer.width()));
  else inner.setHeight(inner.height() + (v - outer.height()));
  f->setGeometry(inner);
  f->update();
  return true;
}

void CAutoApplication::Call(const QDBusMessage& msg, const QDBusConnection& bus, kvauto::VectorRule rule) {
  QDBusConnection conn = bus;
  ScriptContext* ctx = GetInterpreter();
  // A call runs when the program takes its message: at the prompt at once,
  // or nested inside a running script (another client's call among them) the
  // next time that script lets the program's messages through; the caller
  // waits for the function's result either way. A script the debugger holds
  // waits for the user, and an ending program runs nothing more: those two
  // refuse the call.
  const bool atPrompt = g_atPrompt != 0 && !g_exitRequest;
  if (!ctx || g_exitRequest || (g_debugStopped && !g_debuggerContext)) {
    conn.send(msg.createErrorReply(QLatin1String(kBusyError),
                                   g_exitRequest ? QStringLiteral("Korvane is ending")
                                                 : QStringLiteral("Korvane is busy: the debugger holds a script")));
    return;
  }
  // Saved before it is changed, so the prompt gets its former setting back; a nested call leaves
  // the setting as the running script has it.
  int abortable = ql_is_abortable(ctx);
  if (atPrompt) {
    // Zero marks the interpreter as occupied: a further call arriving while this function runs
    // sees atPrompt false and leaves both flags to this outer call.
    g_atPrompt = 0;
    ql_set_abortable(ctx, 1);  // Escape and Quit interrupt the function
  }
  QDBusMessage reply = kvauto::AnswerCall(msg, ctx, rule);
  // Tests the value captured at entry, since g_atPrompt itself was set to 0 above.
  if (atPrompt) {
    ql_set_abortable(ctx, abortable);
    g_atPrompt = 1;
  }
  conn.send(reply);
}

}  // namespace

// Calling it again after success changes nothing; after a failure everything is undone, so it can
// be tried again. The object goes up before the name is claimed, so a client that finds the name
// also finds the object.
bool RegisterAutomationServer() {
  if (g_registered) return true;
  kvauto::RegisterAutomationTypes();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    // The Event Viewer speaks the interface's language.
    x_log_entry(X_REPORT_INFO, "Automation", "%s", Tr("no session bus: the program cannot be automated").c_str());
    return false;
  }
  g_object = std::make_unique<CAutoApplication>();
  // SingleNode limits the object to this exact path; paths below it are not handled.
  if (!bus.registerVirtualObject(QLatin1String(kPath), g_object.get(), QDBusConnection::SingleNode)) {
    g_object.reset();
    x_log_entry(X_REPORT_WARNING, "Automation", "%s",
                Tr("the Application object could not be put on the session bus").c_str());
    return false;
  }
  // Fails when another process already owns the name, for instance a second running copy of the
  // program.
  if (!bus.registerService(QLatin1String(kService))) {
    bus.unregisterObject(QLatin1String(kPath));
    g_object.reset();
    std::string text = Tr("%1 is held by another program: this one cannot be automated");
    // A translation lacking "%1" is logged as it stands.
    if (size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, kService);
    x_log_entry(X_REPORT_WARNING, "Automation", "%s", text.c_str());
    return false;
  }
  g_registered = true;
  return true;
}

// Gives up the name first, then the path, and destroys the object last, when the connection no
// longer points to it.
void RevokeAutomationServer() {
  if (!g_registered) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(QLatin1String(kService));
  bus.unregisterObject(QLatin1String(kPath));
  g_object.reset();
  g_registered = false;
}

bool AutomationServerRegistered() { return g_registered; }

std::string ServiceFilePath() { return kvauto::ServiceFilePath(kService); }

// The service name and the "-Automation" argument are fixed here; the path and removal functions
// use the same name and so refer to the same service.
bool WriteServiceFile(const std::string& program, std::string* why) {
  return kvauto::WriteServiceFile(kService, program, "-Automation", why);
}

bool RemoveServiceFile(std::string* why) { return kvauto::RemoveServiceFile(kService, why); }

// Stops a script first, through the debugger if it is held there and by an abort request if it is
// running, and only then closes the window.
void AutomationQuit() {
  if (g_debugStopped) DebugRequestQuit();
  else if (ScriptRunning()) RequestScriptAbort();
  // From here on Call refuses new requests with the "is ending" text.
  g_exitRequest = 1;
  g_atPrompt = 1;  // the close asks nothing
  if (g_mainFrame) g_mainFrame->close();
  // Posted even when there is no main frame to close.
  PostQuitMessage();
}

void SetCallerUidLookup(CallerUidLookup lookup) { kvauto::SetCallerUidLookup(std::move(lookup)); }

}  // namespace automation
