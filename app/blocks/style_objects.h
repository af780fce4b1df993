// Stand-in of the style script objects: OBJ_PEN (a G_LINESTYLE held by a
// handle) with create, destroy, get and set of style, width and colour. No
// dialog forms; the other style types come with the page blocks subsystem.
#pragma once
#include <cstdint>

#include "obj/objreg.h"

intptr_t ObjPenCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
