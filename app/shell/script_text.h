// Texts that scripts hand to the program's windows (menu items, tool bar
// buttons, the main window's title) are Windows-1252; Qt shows Unicode.
#pragma once
#include <QString>

#include <string>

#include "fc/fc_codepage.h"

inline QString ScriptQText(const std::string& text) { return QString::fromStdString(fc::Cp1252ToUtf8(text)); }
inline QString ScriptQText(const char* text) { return ScriptQText(std::string(text ? text : "")); }
// A shown text back as a script text ("?" for a character 1252 lacks).
inline std::string ScriptTextOf(const QString& text) { return fc::Utf8ToCp1252(text.toStdString()); }
