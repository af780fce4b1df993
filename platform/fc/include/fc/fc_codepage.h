// The single-byte code page of the framework's strings in files written on
// Windows (Windows-1252) and UTF-8, the text of this system. Archives store
// and return strings as bytes; callers that show or edit file texts convert
// them with these.
#pragma once
#include <string>
#include "fc/fc_export.h"

namespace fc {

// Every byte has a character (the five bytes without one in the code page
// map to the control characters of the same number), so the conversion
// back is exact.
FC_API std::string Cp1252ToUtf8(const std::string& bytes);
// Characters outside the code page become 0x1A (shown as '?', never a
// file's name: xlib/x_crossing.h) and set *lossy (may be null).
// Text that is not valid UTF-8 is taken byte by byte.
FC_API std::string Utf8ToCp1252(const std::string& text, bool* lossy = nullptr);

}  // namespace fc
