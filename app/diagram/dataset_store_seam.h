// Test seam of the dataset list's storage: when set, the function is asked
// before each storage step ("open", "read", "create", "write", "copy",
// "commit") and a nonzero answer makes that step fail.
#pragma once

#include <cstddef>

namespace diagram {
extern int (*g_dataStreamFault)(const char* step);
// The most datasets a layer stores (the count has 16 bits); tests lower it.
extern size_t g_maxStoredDataSets;
}
