// Which streams of a saved document no object of it names: a check for
// tests to run after every save. The document is opened and every page read;
// the streams the document itself keeps ("Contents", "Contents.bak", the
// summary information), the page table's "Page N", the "Data N" streams of
// every XY dataset's two point sets, the "Img N" streams of kept pictures (not of those linked to their files alone)
// and the "Map N" streams of the named maps of every object and of the
// document are named, when objects of this document name them (the check
// may run beside other documents). Every other stream at the file's top is
// reported (storages are embedded items, kept byte for byte); so is a data
// stream longer than its header and the points its datasets hold, as
// "NAME past its points (SIZE bytes, NEEDED named)".
#pragma once
#include <string>
#include <vector>

namespace named_streams {

// The unnamed streams of the document at `path`, in the file's order.
// False, with *error set, when the document does not open or a page does
// not read.
bool Unnamed(const std::string& path, std::vector<std::string>* unnamed, std::string* error);
// The same for a document opened with `password` (an empty one asks as
// opening does).
bool Unnamed(const std::string& path, const std::string& password, std::vector<std::string>* unnamed,
             std::string* error);

}  // namespace named_streams
