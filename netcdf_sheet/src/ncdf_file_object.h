// OBJ_FILE: a script's open binary file as a script object (type name
// "OBJ_FILE"). lm_ncdf registers the type when it is loaded unless another
// component already has. The native record's first field is the C stream.
//
// Script side:
//   h = ObjCreate("OBJ_FILE", path)  opens the file read-only; 0 when it cannot
//   ObjGet(h, 1, n)   the next n bytes (fewer at the end) as a 1 x n row of 0..255
//   ObjGet(h, 2)      the position;  ObjSet(h, 2, pos) moves there (1, or 0)
//   ObjGet(h, 3)      the size of the file in bytes
//   ObjGet(h, 4, n)   the next n bytes as a text (up to the first zero byte)
//   ObjDestroy(h)     closes the file
#pragma once
#include <cstdio>

namespace ncdf {

struct FileObject {
  std::FILE* stream;  // first field: what the record import reads from
};

// Registers the type (once); true when it is registered afterwards.
bool RegisterFileObjectType();
// The stream behind a handle of type OBJ_FILE, or null.
std::FILE* FileObjectStream(int handle);

}  // namespace ncdf
