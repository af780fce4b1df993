// Whether a page read and written again is the same bytes: a check for tests
// that leave documents. The document is opened, every page read, and saved
// under a new name (the second file), that file opened, read and saved
// under another (the third);
// the two are compared stream by stream, byte for byte, storages included.
// Whatever a reader drops or defaults shows as a difference here, since the
// second file holds what a first reading made of the document and the third
// what a reading of that made of it.
//
// Two streams change with every save by their nature and are left out: the
// summary information (the save's time, the editing time, the revision
// count) and "Contents.bak" (the document stream of the file each save
// came from, which the second file takes from the original).
#pragma once
#include <string>
#include <vector>

namespace resave_check {

// The differences between the second and the third file of `path`, one
// sentence each ("Page 0: 12 bytes differ, the first at 0x1a4 (03, now
// 02)", "Data 10004: only in the second file"). The two files are written
// into `dir` and removed again. False, with *error set, when the document
// does not open or a save fails.
bool Differences(const std::string& path, const std::string& dir, std::vector<std::string>* differences,
                 std::string* error);

}  // namespace resave_check
