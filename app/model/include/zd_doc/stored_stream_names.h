// The streams of the document that a page's stored form names, read from
// the bytes of its "Page N" stream (or from "Contents") without loading the
// page: a save learns from them which of the streams that objects keep
// bytes in ("Data N" points, "Img N" pictures, "Map N" named maps) are still
// named by a page it does not load.
//
// The fields that name such streams sit at fixed places after record
// headers of their own, which are found by their bytes:
//   record 311 (an XY dataset's two point sets; 310 in older files): two
//     u32 words, then per point set its image, whose first two u32 words
//     are the item ids of the "Data N" streams of x and y (0: none);
//   record 295 (a picture block): kind (u16), extents (two i32), mode (u16),
//     inline flag (i32), then the number of its "Img N" stream (i32;
//     negative: none); so does the older record 141 of an embedded item
//     (one-byte tag, size 28), whose page does not load;
//   record 281 of size 4 (a 32-bit value; a named map's stream number is
//     one): "Map N".
// Bytes that only look like such a header name a stream too many, which the
// save then keeps: the scan never misses a name, it may find one more.
// Older records of XY datasets (304, 270, 264) hold the item ids after a
// list of variable length; a page holding one is not read this way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "model/model_export.h"

// Whether a stream is one that page objects keep bytes in ("Data N",
// "Img N", "Map N" with N in decimal digits).
MODEL_API bool IsObjectStreamName(const std::string& name);

// Adds the object streams the stored bytes name to `names`. False when the
// bytes hold records whose names this scan does not read (the page must be
// loaded to know them); the names found are added all the same.
MODEL_API bool ListStoredStreamNames(const uint8_t* bytes, size_t size, std::set<std::string>* names);

// Whether the bytes are whole records of the current header form one after
// another, ending with an end mark (record 26) at their very end. A page
// stream cut short, or one whose header bytes changed after it was written,
// fails: only reading the page tells then whether it reads. Older header
// forms fail too, which costs a reading and nothing else.
MODEL_API bool StoredRecordsEndWhole(const uint8_t* bytes, size_t size);
