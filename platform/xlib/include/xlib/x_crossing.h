// The crossing between a script's text (Windows-1252, one byte a character)
// and the system's text (UTF-8): two types, so that handing one where the
// other belongs does not compile, and the only conversions between them.
// C++ only; the C functions of xlib/x_utf8.h stay for C callers.
//
// A character Windows-1252 lacks becomes the byte 0x1A (SUB, the substitute
// character) on the way in. It is shown as '?' wherever a script text is
// shown (the one table gives 0x1A the character '?'), and a name holding it
// never reaches the file system: two names that lost different characters
// stay two failures instead of one file, and a real '?' still works.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "xlib/x_export.h"

namespace xtext {

// The byte a character Windows-1252 lacks becomes in a script's text.
inline constexpr char kLacking = '\x1A';

// A script's text: Windows-1252 bytes, as the interpreter and the script
// libraries hold them.
class ScriptText {
 public:
  ScriptText() = default;
  // The caller vouches that the bytes are a script's text already.
  static ScriptText of_bytes(std::string bytes) { return ScriptText(std::move(bytes)); }
  static ScriptText of_bytes(const char* bytes) { return ScriptText(bytes ? bytes : ""); }
  const std::string& bytes() const { return bytes_; }
  const char* c_str() const { return bytes_.c_str(); }
  bool empty() const { return bytes_.empty(); }
  // True when a character was lost on the way in (the text holds 0x1A).
  bool lost_a_character() const { return bytes_.find(kLacking) != std::string::npos; }
  bool operator==(const ScriptText&) const = default;

 private:
  explicit ScriptText(std::string b) : bytes_(std::move(b)) {}
  std::string bytes_;
};

// The system's text: UTF-8 (file names, the environment, the terminal, Qt).
class SystemText {
 public:
  SystemText() = default;
  // The caller vouches that the bytes are the system's text (UTF-8, or a
  // name the file system holds as it is).
  static SystemText of_utf8(std::string utf8) { return SystemText(std::move(utf8)); }
  static SystemText of_utf8(const char* utf8) { return SystemText(utf8 ? utf8 : ""); }
  const std::string& utf8() const { return utf8_; }
  const char* c_str() const { return utf8_.c_str(); }
  bool empty() const { return utf8_.empty(); }
  bool operator==(const SystemText&) const = default;

 private:
  explicit SystemText(std::string u) : utf8_(std::move(u)) {}
  std::string utf8_;
};

// A script's text leaving for people or other programs in the script's own
// bytes (an XML file, a netCDF text, a workbook cell, a map file, a
// Windows-1252 ini line, the summary information): a lost character leaves
// as the '?' it is shown as, never as the control byte 0x1A, which other
// readers take for the end of a text or refuse. A byte 26 a script writes
// on purpose cannot be told from a lost character and leaves the same way.
// Texts that leave as UTF-8 (to_system, the one table) follow this rule.
constexpr char leaving_byte(char b) { return b == kLacking ? '?' : b; }
X_API std::string leaving_script(std::string_view bytes);

// The first character a conversion into a script's text could not hold:
// the character (UTF-8) and its line in the text (1 for the first; lines end
// at '\n').
struct Lost {
  std::string character;
  int line = 1;
};

// A system text as a script text. A character Windows-1252 lacks becomes
// 0x1A and the first is told in *lost (may be null; left empty when none
// was lost); a byte that starts no well-formed UTF-8 sequence is kept as it
// is (it is 8-bit text already).
X_API ScriptText to_script(const SystemText& text, std::optional<Lost>* lost = nullptr);
// A script text for the screen and the system: every byte its character
// (0x1A shows as '?'). Never fails; a text with a lost character is right
// for showing, wrong for naming a file: see SystemName.
X_API SystemText to_system(const ScriptText& text);

// A name that reaches the file system (a path, a folder, a library, a
// program): UTF-8 as the system names it. Only the doors below make one, so
// a route that hands a script's text to the file system without passing a
// door does not compile.
class SystemName {
 public:
  const std::string& utf8() const { return utf8_; }
  const char* c_str() const { return utf8_.c_str(); }
  bool empty() const { return utf8_.empty(); }
  SystemText text() const { return SystemText::of_utf8(utf8_); }
  bool operator==(const SystemName&) const = default;

 private:
  friend struct NameDoor;
  explicit SystemName(std::string u) : utf8_(std::move(u)) {}
  std::string utf8_;
};

// The door from a script's text to a name of the file system: none when the
// text holds a character lost on the way in, so that "Messung_\u03A9.nc"
// and "Messung_\u4E2D.nc" never both become one file. A text longer than a
// UTF-8 byte-order mark that starts with one is read behind the mark by the
// rule for texts of unrecorded code page (read_outside below): UTF-8 when
// it is well-formed UTF-8, which is how a script hands over UTF-8 on
// purpose, else Windows-1252. So "\xEF\xBB\xBFW_\xC3\xA4.ini" and
// "\xEF\xBB\xBFW_\xE4.ini" both name W_\u00E4.ini, on every route alike,
// and never a name of raw 8-bit bytes or one that begins with the mark.
X_API std::optional<SystemName> to_system_name(const ScriptText& text);
// The door as every built-in and tool uses it: the name, or none and the
// refusal said once on the event log as an error, naming the function:
// "FUNCTION: NAME: the name holds a character a script cannot hold".
X_API std::optional<SystemName> name_for(const char* function, const ScriptText& text);
// What a refused name is told with: "FUNCTION: NAME: the name holds a
// character a script cannot hold" (the name as the screen shows it).
X_API std::string lost_name_message(const char* function, const ScriptText& name);
// A name the system gave (a folder listing, a file dialog, the program's
// own folders, the environment's UTF-8): it reaches the file system as it
// came. Never for a script's text, which takes the door above.
X_API SystemName system_name(const SystemText& given);

// How a text whose code page is not recorded (a script file, a plain text
// file, an ini line, another library's answer) is read. The one rule: a
// UTF-8 byte-order mark at the start is skipped and decides nothing; the
// rest is UTF-8 when it is well-formed UTF-8 with a non-ASCII byte, else
// Windows-1252 bytes. So a mark before malformed bytes reads as
// Windows-1252 without the mark, in the interpreter and the editors alike.
struct Outside {
  bool utf8 = false;     // read as UTF-8
  std::size_t mark = 0;  // bytes of the byte-order mark to skip (0 or 3)
};
X_API Outside read_outside(std::string_view bytes);
// The text read by that rule as a script text (the mark dropped), the first
// lost character told in *lost (may be null).
X_API ScriptText outside_to_script(std::string_view bytes, std::optional<Lost>* lost = nullptr);
// The text read by that rule as a system text (the mark dropped).
X_API SystemText outside_to_system(std::string_view bytes);

// The sentence said once when a text entering a script lost a character:
// "line 3: 'Ω' cannot be held in a script's text; it is read as '?'" (UTF-8;
// without "line N: " when with_line is false).
X_API std::string lost_message(const Lost& lost, bool with_line = true);

// A warning on the event log (standard error without a host) said once in a
// run for each text and message: a loop that reads one variable or one file
// again and again says its lost character once, while another text at the
// same place, or the same text at another place, is said again.
X_API void warn_once(std::string_view text, const std::string& message);

// Where a text enters a script (a typed line, `-e`, the command line, the
// environment, a text file): to_script, and when a character was lost it is
// said once for that text at that place in a run (warn_once), as a
// warning on the event log (standard error without a host):
// "WHERE: 'Ω' cannot be held in a script's text; it is read as '?'", with
// "line N: " before it when the text has more than one line.
X_API ScriptText entering_script(const SystemText& text, const char* where);
X_API ScriptText entering_script_outside(std::string_view bytes, const char* where);

// The C functions of xlib/x_utf8.h as std::string, for callers that keep
// plain strings inside: x_locale_to_utf8 and x_utf8_to_locale. A failed
// allocation throws std::bad_alloc (never a silently unconverted text).
X_API std::string locale_to_utf8(const char* text);
X_API std::string utf8_to_locale(const char* text);

}  // namespace xtext
