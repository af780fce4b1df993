// The data streams that XY datasets read, for a document that finds out
// which streams of its storage no dataset names any more.
#pragma once
#include <set>
#include <string>

#include "lm_data/xy.h"

// Adds to `names` the "Data N" streams of both point sets of every XY
// dataset alive that reads `storage` (on a page, held by a script, by an
// undo step or the clipboard). The number of datasets found.
X_API int32_t XY_BoundStreamNames(stg::Storage* storage, std::set<std::string>* names);
