// The automation server of the desktop program: the Application object on
// the session bus (service "org.korvane.Application", object
// "/Application", interface "org.korvane.Application") with the int32
// properties Visible, Left, Top, Width, Height, the string Caption, and the
// methods Quit(), Call(s, av) -> av and Call2(s, av) -> av. Introspection
// stands in for the type library. Only callers of our own Unix user are
// served; others get org.freedesktop.DBus.Error.AccessDenied.
#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace automation {

inline constexpr const char* kService = "org.korvane.Application";
inline constexpr const char* kPath = "/Application";
inline constexpr const char* kInterface = "org.korvane.Application";
inline constexpr const char* kBusyError = "org.korvane.Application.Error.Busy";
inline constexpr const char* kScriptError = "org.korvane.Quillet.Exception";  // kvauto::kScriptErrorName

// Puts the Application object and the service name on the session bus
// (after the main window exists). False, with an event-log entry, when
// there is no session bus or another program holds the name.
bool RegisterAutomationServer();
// Takes both off the bus again (exit).
void RevokeAutomationServer();
bool AutomationServerRegistered();

// -RegServer and -UnregServer: the bus's service file
// $XDG_DATA_HOME/dbus-1/services/org.korvane.Application.service that
// starts `program` with -Automation on demand, written atomically; and its
// removal (a missing file is no error). False with *why.
std::string ServiceFilePath();
bool WriteServiceFile(const std::string& program, std::string* why);
bool RemoveServiceFile(std::string* why);

// What Quit does: a held or running script is interrupted, and the program
// ends after it unwound, without the busy question.
void AutomationQuit();

// The Unix user that owns a caller's connection, as the bus answers
// GetConnectionUnixUser; tests put a fake answer here (null: the bus).
using CallerUidLookup = std::function<std::optional<uint32_t>(const QString& sender)>;
void SetCallerUidLookup(CallerUidLookup lookup);

}  // namespace automation
