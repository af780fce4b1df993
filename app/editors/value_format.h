// The texts the debugger shows for script values: the variable window's
// rows and the script editor's data tips. Every text is cut to fixed limits
// (at most 40 elements or rows, 20 + 20 map keys, the character limits
// given), so that a huge matrix or string costs no more than a small one.
#pragma once
#include <cstdint>
#include <string>

struct Datum;
struct ScriptContext;

// "name = value" of a value, the name cut to 40 characters. One-line (the
// variable window: limits 1 line, 160 characters; map listings: 1, 80) or
// multi-line (data tips: 40 lines, 80 characters). A null value gives
// "name=".
std::string FormatScriptValue(const Datum* value, const char* name, bool oneLine, int lineLimit, int charLimit);
// The same for a variant matrix (elements each with their own type).
std::string FormatVariantMatrix(const Datum* value, const char* name, bool oneLine, int lineLimit, int charLimit);

// The data tip of a word of the script editor while the debugger holds a
// script: a text macro ("#define NAME TEXT"), a function's prototype, a
// local or global variable, or for a word with "." the map value its pieces
// reach up to the piece under the mouse. position is the mouse's character
// offset within the word. Empty when the word names nothing.
std::string GetVariableTipText(ScriptContext* ctx, const char* word, int position);
// The part of GetVariableTipText for words with ".".
std::string FormatDottedExpression(ScriptContext* ctx, const char* expression, int position);

// The identity value an automation object shows as (0 for an empty slot).
// The automation library installs its own; without one an object shows
// the low 32 bits of its address.
using AutomationIdentityFunction = uint32_t (*)(const void* object);
void SetAutomationIdentity(AutomationIdentityFunction fn);
