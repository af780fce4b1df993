// Test seam of the dataset list's storage: when set, the function is asked
// before each storage step ("open", "read", "create", "write", "copy",
// "commit") and a nonzero answer makes that step fail.
#pragma once

#include <cstddef>
#include "diagram/diagram_export.h"

namespace diagram {
DIAGRAM_API extern int (*g_dataStreamFault)(const char* step);
// The most datasets a layer stores (the count has 16 bits); tests lower it.
DIAGRAM_API extern size_t g_maxStoredDataSets;
}
