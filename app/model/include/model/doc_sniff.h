// Telling a file's document version before opening it as a document.
#pragma once
#include <cstdint>
#include <string>
#include "model/model_export.h"

// The document version of the file at `path`, from its first bytes:
//   0    empty path, no document, unreadable, or a compound file without
//        "Contents" (or one that cannot be opened)
//   13   a plain file starting with the predecessor's tag "Brenvik-Daten"
//   202  a plain file starting with 02 78 44 5A
//   203  a compound file whose "Contents" starts with 03 78 44 5A
//   N    a compound file whose "Contents" starts with FF 31 23 02 and then N
//   -1   a compound file with an empty "Contents" (corrupt)
// For a compound file *major (may be null) receives the header's 16-bit
// major version (3: 512-byte sectors, 4: 4096-byte sectors); both open here,
// so the code -2 of older systems never comes.
MODEL_API int SniffDocumentVersion(const std::string& path, uint16_t* major);
