// The Application object's menu, toolbar, status-bar and user-command ids.
#pragma once
#include "obj/objreg.h"

struct Datum;

// True when the id is one of these; *result as the get or set side answers.
bool BarGetProperty(int id, Datum* args, ObjStatus* status, Datum** result);
bool BarSetProperty(int id, Datum* args, ObjStatus* status, int* result);
