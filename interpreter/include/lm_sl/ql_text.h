// The host's doors for script strings, typed (C++ only): a script's text
// (Windows-1252) and the system's text (UTF-8) are two types here, so that
// handing one where the other belongs does not compile. The C functions
// they wrap stay for C hosts and for texts the host already keeps as
// script text.
#pragma once
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "xlib/x_crossing.h"

// A text result of a built-in or extension function.
inline int ql_String(Datum* out, const xtext::ScriptText& text) { return ql_String(out, text.c_str()); }
int ql_String(Datum* out, const xtext::SystemText& text) = delete;

// The first element of a string matrix (a script's text argument); empty for
// none.
inline xtext::ScriptText ql_TextOf(const Datum& d) {
  const bool one = d.type == DT_STRING_MATRIX && d.u.m.count >= 1 && d.u.m.str;
  return xtext::ScriptText::of_bytes(one ? d.u.m.str[1] : nullptr);
}

// Statements to run (a typed line, `-e`).
inline int ql_load_text(ScriptContext* ctx, const xtext::ScriptText& text) { return ql_load_text(ctx, text.c_str()); }
int ql_load_text(ScriptContext* ctx, const xtext::SystemText& text) = delete;

// The command line scripts read with GetCommandLine.
inline void ql_set_command_line(ScriptContext* ctx, const xtext::ScriptText& text) {
  ql_set_command_line(ctx, text.c_str());
}
void ql_set_command_line(ScriptContext* ctx, const xtext::SystemText& text) = delete;
