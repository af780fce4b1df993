// The script functions of the graphics library and its loadlib entry. The
// two functions follow the interpreter's built-in calling convention: a
// 1-based argument array and the call record in, a new 1-based result array
// out (or null with the error code in the call record).
#pragma once
#include "lm_sl/ql_value.h"
#include "xlib/x_export.h"

X_BEGIN_DECLS

// G_ConfigureLine(style, lengths): the dash pattern of pen style 1..4 from
// 2..16 lengths (dashes 0..500, gaps -250..-1); 1, or 0 for values it
// refuses (the table is then unchanged).
X_API Datum* G_ConfigureLine_(Datum* args, CallInfo* ci);
// [pieces, kinds] = FF_ParseText(text): the label text split into pieces,
// kind 1 plain text, 2 a field reference ("name#:->#{args}").
X_API Datum* FF_ParseText_(Datum* args, CallInfo* ci);
// Registers both with the interpreter; 1 when both are there.
X_API int ql_autoload(ScriptContext* ctx);

X_END_DECLS
