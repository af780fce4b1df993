// The Application script object: type 1 "OBJ_APPLICATION", whose methods
// scripts reach by number through ObjGet (message 5) and ObjSet (message 6).
#pragma once
#include <cstdint>

#include "obj/objreg.h"

struct Datum;

intptr_t ObjApplicationCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
// The get dispatcher: a new value (1-based array of one record) or null.
struct Datum* ScriptGetProperty(int id, struct Datum* args, ObjStatus* status);
// The set dispatcher: 1 when the operation ran, 0 when not.
int ScriptSetProperty(int id, struct Datum* args, ObjStatus* status);

#include <string>

// get 32: either separator, surrounding quotes dropped, made absolute.
std::string NormalizeScriptPath(const std::string& path);
// get 31: the same file.
bool ComparePath(const std::string& a, const std::string& b);
// get 66: the user's locale information for a Windows LCTYPE number; "" for
// types without a counterpart.
std::string LocaleInfo(int type);

// The id of the main frame's script timer, 0 until a script started it.
extern int g_timerId;
