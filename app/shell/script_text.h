// Texts that scripts hand to the program's windows (menu items, tool bar
// buttons, the main window's title) are Windows-1252; Qt shows Unicode.
#pragma once
#include <QString>

#include <string>

#include "fc/fc_codepage.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"

inline QString ScriptQText(const std::string& text) { return QString::fromStdString(fc::Cp1252ToUtf8(text)); }
inline QString ScriptQText(const char* text) { return ScriptQText(std::string(text ? text : "")); }
// A shown text back as a script text ("?" for a character 1252 lacks).
inline std::string ScriptTextOf(const QString& text) { return fc::Utf8ToCp1252(text.toStdString()); }
// A file name or text of the system (UTF-8) as scripts see it, and back.
inline std::string ScriptTextOf(const std::string& utf8) { return fc::Utf8ToCp1252(utf8); }
inline std::string SystemTextOf(const char* script) { return fc::Cp1252ToUtf8(script ? script : ""); }
// A text of unknown code page (a file's line): UTF-8 when it is well-formed
// UTF-8 as a whole, else Windows-1252 already.
inline std::string ScriptTextOfOutside(const std::string& text) {
  char* l = x_outside_to_locale(text.c_str());
  std::string r = l ? l : text;
  x_free(l);
  return r;
}
