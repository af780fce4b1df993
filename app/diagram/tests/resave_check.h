// Whether a page read and written again is the same bytes: a check for tests
// that leave documents. The document (the first file) is opened, every page
// read, and saved under a new name (the second file); that file is opened,
// read and saved under another (the third). Each is compared with the one
// before, stream by stream, byte for byte, storages included. Whatever a
// reader drops or defaults shows as a difference: the first file holds what
// its writer had, the second what a reading made of it, the third what a
// reading of that made of it. (Every page is read, since a save under a new
// name copies the pages it never read.)
//
// A document of an earlier version (Contents of another form, or no
// compound file at all) is converted by the first save: for it only the
// second and the third file are compared.
//
// Two streams change with every save by their nature and are left out: the
// summary information (the save's time, the editing time, the revision
// count) and "Contents.bak" (the document stream of the file each save
// came from).
#pragma once
#include <string>
#include <vector>

namespace resave_check {

// The differences between the first and the second file of `path` and
// between the second and the third, one sentence each ("Page 0: 12 bytes
// differ, the first at 0x158c (03, now 02) (the first file against the
// second)", "Data 10004: only in the second file"). The second and third
// files are written into `dir` and removed again. False, with *error set,
// when a file does not open or a save fails.
bool Differences(const std::string& path, const std::string& dir, std::vector<std::string>* differences,
                 std::string* error);
// The same for a document opened with `password` (each of the three files
// keeps its protection; an empty password asks as opening does).
bool Differences(const std::string& path, const std::string& password, const std::string& dir,
                 std::vector<std::string>* differences, std::string* error);

}  // namespace resave_check
