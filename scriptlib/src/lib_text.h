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
// A script text naming a file or folder through the door of file names
// (with script_text_to_utf8's byte-order mark). Empty, and said once on the
// event log ("FUNCTION: NAME: the name holds a character a script cannot
// hold"), when a character was lost on the way into the text (0x1A): such
// a name is never handed to the file system, where two names that lost
// different characters would be one.
FORMAT_API std::string system_file_name(const char* function, const char* text);

// A text of the system as a message shows it: bytes that are no UTF-8 (a
// Latin-1 name from old media or environment) as \xNN, so that the message
// stays UTF-8.
FORMAT_API std::string shown_system_text(std::string_view text);
// A text of the system that is not all well-formed UTF-8 (Latin-1 bytes in
// the environment) as a script text: each byte that starts no well-formed
// sequence becomes a lost character (0x1A, shown as '?'), so that the text
// never names a file: read as Windows-1252 it would name another one.
FORMAT_API std::string malformed_system_to_script_text(std::string_view text);

// The "C" locale, for number conversions that must not follow the user's
// LC_NUMERIC (Qt sets the locale from the environment).
FORMAT_API locale_t c_locale();

// A text of the system (UTF-8: the environment, file names, settings) as a
// script text: Windows-1252, 0x1A (shown as '?') for a character it lacks;
// a byte that starts no well-formed UTF-8 sequence is kept as it is.
FORMAT_API std::string system_to_script_text(std::string_view utf8);
// A script text (Windows-1252) as a text of the system (UTF-8).
FORMAT_API std::string script_to_system_text(std::string_view text);
// True when the text reads as UTF-8 by the rule for texts whose code page
// is not recorded (xtext::read_outside): behind a byte-order mark, if any,
// well-formed UTF-8 with a non-ASCII byte.
FORMAT_API bool reads_as_utf8(std::string_view text);

}  // namespace lmlib
