// The data streams that XY datasets read, for a document that finds out
// which streams of its storage, and which bytes of them, its datasets name.
#pragma once
#include <map>
#include <string>

#include "lm_data/xy.h"

// Adds to `lengths` the "Data N" streams the XY dataset `h` reads (both
// point sets) with the bytes each needs in `storage`: its header and the
// points the set holds, at the stream's element size. A stream named
// already keeps the longer of the two lengths (point sets that share a
// stream). A stream `storage` lacks, or whose header does not read, is
// named with no length (0): nothing of it may be cut. The number of
// streams named.
X_API int32_t XY_StreamLengths(DATASETHANDLE h, stg::Storage* storage, std::map<std::string, uint64_t>* lengths);
