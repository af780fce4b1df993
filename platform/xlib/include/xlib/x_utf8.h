// Conversion between UTF-8 and the system's 8-bit code page, Windows-1252,
// in which script texts, script files and document texts are kept. Hosts
// convert at their edges (terminal, file names, XML).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// The byte a character Windows-1252 lacks becomes (SUB, the substitute
// character). It shows as '?' and never names a file (xlib/x_crossing.h).
#define X_CP1252_LACKING 0x1A

// A new Windows-1252 text from UTF-8. Characters that Windows-1252 lacks
// become X_CP1252_LACKING; a byte that does not start a well-formed UTF-8 sequence is
// taken over as it is (it is most likely 8-bit text already). Null for null
// or when memory runs out.
X_API char* x_utf8_to_locale(const char* utf8);
// A new UTF-8 text from Windows-1252. Every byte has a character, so the
// round trip through x_utf8_to_locale gives back the same bytes (but for
// X_CP1252_LACKING, which shows as '?') (the five
// bytes Windows-1252 leaves unassigned map to the C1 controls U+0081,
// U+008D, U+008F, U+0090 and U+009D). Null for null or when memory runs out.
X_API char* x_locale_to_utf8(const char* text);

// A text from outside whose code page is not recorded (a file written here
// or on Windows, another library), by the one rule of xtext::read_outside:
// a leading UTF-8 byte-order mark is dropped; the rest, when well-formed
// UTF-8 holding a non-ASCII character, is converted as by x_utf8_to_locale;
// otherwise its bytes are Windows-1252 already and come back unchanged.
// Null for null or when memory runs out.
X_API char* x_outside_to_locale(const char* text);
// Nonzero when the n bytes at text are well-formed UTF-8.
X_API int x_utf8_valid(const char* text, size_t n);

// The one Windows-1252 table of the system, one character at a time: the
// code point of a byte (the five unassigned bytes 0x81, 0x8D, 0x8F, 0x90 and
// 0x9D give the C1 controls of the same number, so every byte has one and
// every text round-trips; X_CP1252_LACKING gives '?', how a lost character
// is shown), and the byte of a code point, or -1 when the code
// page has none.
X_API uint32_t x_cp1252_to_unicode(unsigned char byte);
X_API int x_unicode_to_cp1252(uint32_t code_point);

// Writes the UTF-8 form of a code point (below 0x110000) to out; returns its
// length, 1 to 4.
X_API size_t x_utf8_encode(uint32_t code_point, char out[4]);
// Reads one well-formed UTF-8 sequence from the n bytes at p (overlong
// forms, surrogates and code points past U+10FFFF are not well-formed);
// returns its length and sets *code_point, or 0 when it is malformed or cut
// short.
X_API size_t x_utf8_decode(const char* p, size_t n, uint32_t* code_point);

X_END_DECLS
