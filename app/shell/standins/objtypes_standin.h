// Stand-in class callback for the script object types whose owners (page
// model, diagram layers, blocks, editors) do not register their own yet: it
// answers every message with nothing, so scripts see no such objects.
#pragma once
#include <cstdint>

#include "obj/objreg.h"

intptr_t ObjStandInCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
