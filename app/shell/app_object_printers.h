// The Application object's printer and help ids: get 28 (the printers, or
// the default printer's name), set 26 (choose the application's printer),
// set 28 (PostScript pass-through: always 0 here) and set 54 (help on a
// keyword, optionally in another help folder).
#pragma once
#include "obj/objreg.h"

struct Datum;

bool PrintersGetProperty(int id, Datum* args, ObjStatus* status, Datum** result);
bool PrintersSetProperty(int id, Datum* args, ObjStatus* status, int* result);
