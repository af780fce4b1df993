// The text rule of lm_lib without Qt: how a script text (bytes) becomes
// UTF-8 for the screen and the system.
#pragma once
#include <locale.h>

#include <string>
#include <string_view>
#include "lm_lib/format_export.h"

namespace lmlib {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or code points above U+10FFFF).
bool valid_utf8(std::string_view s);
// A script text for the screen and the system: behind a UTF-8 byte-order
// mark (texts longer than 3 bytes), which a script puts there to hand over
// UTF-8 on purpose, the bytes as they are; any other text converted from
// Windows-1252, also one whose bytes happen to form UTF-8 ("\xC3\xA4" is
// the two characters "Ã¤"). Null gives "".
FORMAT_API std::string script_text_to_utf8(const char* text);

// The "C" locale, for number conversions that must not follow the user's
// LC_NUMERIC (Qt sets the locale from the environment).
FORMAT_API locale_t c_locale();

}  // namespace lmlib
