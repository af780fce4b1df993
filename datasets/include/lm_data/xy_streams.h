// The data streams that XY datasets read, for a document that finds out
// which streams of its storage, and which bytes of them, its datasets name.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "lm_data/xy.h"

// Adds to `lengths` the "Data N" streams the XY dataset `h` reads (both
// point sets) with the bytes each needs in `storage`: its header and the
// points the set holds, at the stream's element size. A stream named
// already keeps the longer of the two lengths (point sets that share a
// stream). A stream `storage` lacks, or whose header does not read, is
// named with no length (0): nothing of it may be cut. The number of
// streams named.
X_API int32_t XY_StreamLengths(DATASETHANDLE h, stg::Storage* storage, std::map<std::string, uint64_t>* lengths);

// A point set whose streams do not hold what its record says: a stream the
// storage lacks, or streams that end before the set's points do.
struct XYStreamDamage {
  std::string stream;   // the stream missing or ending early
  bool missing = false;
  int32_t points = 0;   // what the record says the set holds
  int32_t held = 0;     // the whole points its streams hold (0 when one is missing)
};

// Adds to `found` each point set of the XY dataset `h` (both sets) whose
// streams in `storage` are missing or short. A short set keeps the points
// its streams hold: its count becomes `held`, so that reading it gives them
// rather than failing (the streams themselves are not touched). A set whose
// stream is missing holds no points (its count is 0, as every read and
// drawing agrees), while a save writes its record back as it was read as
// long as the set is left so. The number of sets found.
X_API int32_t XY_CheckStreams(DATASETHANDLE h, stg::Storage* storage, std::vector<XYStreamDamage>* found);
