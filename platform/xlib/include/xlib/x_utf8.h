// Conversion between UTF-8 and the system's 8-bit code page, Windows-1252,
// in which script texts, script files and document texts are kept. Hosts
// convert at their edges (terminal, file names, XML).
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS

// A new Windows-1252 text from UTF-8. Characters that Windows-1252 lacks
// become '?'; a byte that does not start a well-formed UTF-8 sequence is
// taken over as it is (it is most likely 8-bit text already). Null for null
// or when memory runs out.
X_API char* x_utf8_to_locale(const char* utf8);
// A new UTF-8 text from Windows-1252. Every byte has a character, so the
// round trip through x_utf8_to_locale gives back the same bytes (the five
// bytes Windows-1252 leaves unassigned map to the C1 controls U+0081,
// U+008D, U+008F, U+0090 and U+009D). Null for null or when memory runs out.
X_API char* x_locale_to_utf8(const char* text);

X_END_DECLS
