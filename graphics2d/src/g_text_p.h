// Helpers of label text shared with the tests: the byte to character
// conversions of texts on their way to the device.
#pragma once
#include <cstddef>
#include <string>

// The character of a text byte: Windows-1252, or the Symbol font's
// character when symbol is set.
char32_t g_text_codepoint(unsigned char b, bool symbol);
// n text bytes as UTF-8.
void g_text_to_utf8(const char* s, size_t n, bool symbol, std::string* out);
