// Stand-in of the OBJ_FONT script object (type 14): a text style held by a
// script handle, with create (none, a copy, nine values), destroy, get and
// set of ids 1 to 9. The dialog forms answer 0 (no dialog here); the page
// blocks subsystem replaces this with its style objects.
#pragma once
#include <cstdint>

#include "duv2a/duv2a.h"
#include "obj/objreg.h"

// The default font of scripts: Arial, 3.2 mm, upright, black, pitch and
// family 49.
G_TEXTSTYLE DefaultScriptFont();
intptr_t ObjFontCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
