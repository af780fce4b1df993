// Reading stored values of a point set, with the bytes of small reads kept
// between calls. A data cursor asks each dataset for a point or two at every
// mouse move; without the kept bytes every such read opened both streams of
// the set, read their headers and went to the file. Private to the library.
//
// What is kept stays right without being told of changes: every piece is
// filed under the storage object's id() and checked against its stamp(),
// which the compound file renews at every change anywhere in the file
// (written or resized streams, created, destroyed or renamed elements,
// commits). So writes through this library (appends, a point set, new
// streams), through other code (undo records, copies, paste, a script
// writing a stream), a document closed and another opened in its place, or a
// dataset bound to another storage (save as) never show old bytes.
#pragma once
#include <cstdint>

#include "xy_dataset.h"
#include "lm_data/data_export.h"

// Reads count points of the set from value index `first` (0-based) into
// x[0..count-1] and y[0..count-1] in stored units; x generated from the set's
// start and step without an x stream. The y stream's header names the
// element type of both streams. False, as for an uncached read, when a
// stream cannot be opened, has a short header or fewer values.
bool xy_read_stored(stg::Storage* storage, const XYPOINTSET& set, int64_t first, int count, double* x,
                    double* y);

// What the kept bytes have answered since the process started (for tests and
// measurements), and dropping them all.
struct XYCacheCounts {
  uint64_t hits = 0, misses = 0;
  uint64_t bytes = 0;  // held now
};
DATA_API XYCacheCounts xy_cache_counts();
void xy_cache_clear();
