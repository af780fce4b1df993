// The class callbacks of the script objects OBJ_DOCUMENT (type 2) and
// OBJ_PAGE (type 19).
#pragma once
#include <cstdint>

#include "obj/objreg.h"

intptr_t ObjDocumentCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
intptr_t ObjPageCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
