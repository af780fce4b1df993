// Helpers of label text shared with the tests: the byte to character
// conversions of texts on their way to the device, and point rotation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "gdi/gdi.h"
#include "duv2a/duv2a_export.h"

// The character of a text byte: Windows-1252, or the Symbol font's
// character when symbol is set.
DUV2A_API char32_t g_text_codepoint(unsigned char b, bool symbol);
// n text bytes as UTF-8.
DUV2A_API void g_text_to_utf8(const char* s, size_t n, bool symbol, std::string* out);

// Rotates count integer points about the origin by angle (radians), each
// coordinate truncated toward zero; count <= 0 does nothing. The page
// blocks keep a copy of their own; this one turns the heads of arrows.
DUV2A_API void RotatePoints(GdiPoint* points, int32_t count, double angle);
