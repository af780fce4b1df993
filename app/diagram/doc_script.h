// The class callbacks of the script objects OBJ_DOCUMENT (type 2) and
// OBJ_PAGE (type 19).
#pragma once
#include <cstdint>

#include "obj/objreg.h"
#include "diagram/diagram_export.h"

intptr_t ObjDocumentCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
DIAGRAM_API intptr_t ObjPageCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
