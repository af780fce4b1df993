// Stand-in class callback of the object types not built yet.
#include "objtypes_standin.h"

intptr_t ObjStandInCallback(void*, int, int, struct Datum*, ObjStatus*) { return 0; }
