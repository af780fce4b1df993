// The automation servers' shared bus code (see the header).
#include "auto/auto_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QSet>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "xlib/x_atomic.h"
#include "xlib/x_error.h"
#include "xlib/x_reason.h"

namespace kvauto {
namespace {

CallerUidLookup g_uidLookup;

// Unique connection names the bus confirmed as our user's. The bus never
// gives a unique name (":1.42") to a second connection, so a confirmed
// caller needs no second round trip to the bus on each call; a small set,
// emptied when full, since callers come and go.
std::mutex g_ownCallersLock;
QSet<QString> g_ownCallers;
constexpr qsizetype kMaxOwnCallers = 256;

bool KnownOwnCaller(const QString& sender) {
  std::lock_guard<std::mutex> hold(g_ownCallersLock);
  return g_ownCallers.contains(sender);
}

void RememberOwnCaller(const QString& sender) {
  if (!sender.startsWith(QLatin1Char(':'))) return;  // well-known names change hands
  std::lock_guard<std::mutex> hold(g_ownCallersLock);
  if (g_ownCallers.size() >= kMaxOwnCallers) g_ownCallers.clear();
  g_ownCallers.insert(sender);
}

}  // namespace

void SetCallerUidLookup(CallerUidLookup lookup) {
  g_uidLookup = std::move(lookup);
  std::lock_guard<std::mutex> hold(g_ownCallersLock);
  g_ownCallers.clear();  // answers of the previous lookup no longer hold
}

bool CallerIsOwnUser(const QDBusConnection& bus, const QString& sender) {
  if (KnownOwnCaller(sender)) return true;
  std::optional<uint32_t> uid;
  if (g_uidLookup) {
    uid = g_uidLookup(sender);
  } else if (bus.interface()) {
    QDBusReply<uint> r = bus.interface()->serviceUid(sender);
    if (r.isValid()) uid = uint32_t(r.value());
  }
  if (!uid || *uid != uint32_t(getuid())) return false;
  RememberOwnCaller(sender);
  return true;
}

QDBusMessage AccessDeniedReply(const QDBusMessage& msg) {
  return msg.createErrorReply(QDBusError::AccessDenied, QStringLiteral("only the user running the program may call it"));
}

QDBusMessage AnswerCall(const QDBusMessage& msg, ScriptContext* ctx, VectorRule rule) {
  const QList<QVariant> args = msg.arguments();
  int count = 0;
  std::string why;
  Datum* values = ArgumentsToValues(args.value(1), &count, &why);
  if (!values && !why.empty()) return msg.createErrorReply(QDBusError::InvalidArgs, QString::fromStdString(why));
  CallOutcome out = CallScriptForAutomation(ctx, args.value(0).toString(), values, count, rule);
  if (!out.ok)
    return msg.createErrorReply(QLatin1String(kScriptErrorName),
                                QString::fromStdString(ScriptErrorText(uint32_t(out.error))));
  QVariantList result;
  if (out.result.isValid()) result << out.result;
  return msg.createReply(QVariant::fromValue(result));
}

std::string ServiceFilePath(const std::string& service) {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : QDir::homePath().toStdString().c_str()) + "/.local/share";
  }
  return base + "/dbus-1/services/" + service + ".service";
}

bool WriteServiceFile(const std::string& service, const std::string& program, const std::string& option,
                      std::string* why) {
  std::string path = ServiceFilePath(service);
  std::string folder = path.substr(0, path.rfind('/'));
  if (!QDir().mkpath(QString::fromStdString(folder))) {
    *why = "cannot create " + folder;
    return false;
  }
  // The bus splits Exec like a shell: the program's path goes in single
  // quotes, a quote inside it closed and escaped.
  std::string quoted = "'";
  for (char c : program) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::string text = "[D-BUS Service]\nName=" + service + "\nExec=" + quoted + " " + option + "\n";
  x_error* err = nullptr;
  if (!x_file_write_atomic(path.c_str(), text.data(), text.size(), &err)) {
    *why = x_error_get_message(err);
    x_error_free(err);
    return false;
  }
  return true;
}

bool RemoveServiceFile(const std::string& service, std::string* why) {
  std::string path = ServiceFilePath(service);
  if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
    *why = "cannot remove " + path + ": " + x_reason(errno);
    return false;
  }
  return true;
}

}  // namespace kvauto
