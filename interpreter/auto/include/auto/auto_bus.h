// What every automation server of the system does the same way on the
// session bus: the check of the caller's user, the answer to Call and Call2,
// and the bus's service file that starts a server on demand.
#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "auto/auto_convert.h"

namespace kvauto {

// The error a script error of Call and Call2 answers, with the text of
// ScriptErrorText.
inline constexpr const char* kScriptErrorName = "org.korvane.Quillet.Exception";

// The Unix user that owns a caller's connection, as the bus answers
// GetConnectionUnixUser; tests put a fake answer here (null: the bus).
using CallerUidLookup = std::function<std::optional<uint32_t>(const QString& sender)>;
void SetCallerUidLookup(CallerUidLookup lookup);

// True when the connection `sender` belongs to the user running this
// program; false when it belongs to another or the bus cannot tell.
bool CallerIsOwnUser(const QDBusConnection& bus, const QString& sender);

// The refusal for a caller of another user (org.freedesktop.DBus.Error.AccessDenied).
QDBusMessage AccessDeniedReply(const QDBusMessage& msg);

// The answer to a Call or Call2 message (signature "sav"): the function
// named by its first argument runs in ctx with the converted arguments.
// InvalidArgs when an argument has no conversion; kScriptErrorName with the
// script's error text; otherwise the result as "av" (no element when the
// function returned no convertible value).
QDBusMessage AnswerCall(const QDBusMessage& msg, ScriptContext* ctx, VectorRule rule);

// $XDG_DATA_HOME/dbus-1/services/SERVICE.service (~/.local/share without
// XDG_DATA_HOME).
std::string ServiceFilePath(const std::string& service);
// Writes the service file that starts `program` with `option` when a
// client asks for the service, atomically; false with *why.
bool WriteServiceFile(const std::string& service, const std::string& program, const std::string& option,
                      std::string* why);
// Removes it; a missing file is no error. False with *why.
bool RemoveServiceFile(const std::string& service, std::string* why);

}  // namespace kvauto
