// The two text types of the crossing and their conversions.
#include "xlib/x_crossing.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "xlib/x_mem.h"
#include "xlib/x_reason.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"

namespace xtext {

namespace {

// A sentence of the runtime in the interface's language (x_said) with its
// one "%s" filled in.
std::string said_with(const char* sentence, const std::string& text) {
  // The text is put in by replacement, not by formatting, so a percent sign in it has no effect. A
  // sentence without "%s" comes back unchanged.
  std::string out = sentence;
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, text);
  return out;
}

bool has_high_byte(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// UTF-8 (malformed bytes kept as they are) as Windows-1252, lacking
// characters as 0x1A; the first one told with its line.
std::string utf8_to_cp1252(std::string_view s, std::optional<Lost>* lost) {
  if (lost) lost->reset();
  std::string out;
  out.reserve(s.size());
  int line = 1;
  for (size_t i = 0; i < s.size();) {
    // Counted before decoding, so the line reported for a lost character starts from 1.
    if (s[i] == '\n') ++line;
    uint32_t cp = 0;
    const size_t n = x_utf8_decode(s.data() + i, s.size() - i, &cp);
    if (n == 0) {
      out += s[i++];
      continue;
    }
    const int b = x_unicode_to_cp1252(cp);
    // Only the first loss is recorded, because later ones find the value already set. A caller
    // that passes null still gets the replacement bytes.
    if (b < 0 && lost && !*lost) *lost = Lost{std::string(s.substr(i, n)), line};
    out += b < 0 ? kLacking : char(b);
    i += n;
  }
  return out;
}

std::string cp1252_to_utf8(std::string_view s) {
  std::string out;
  // A guess for mostly ASCII text; the string grows if more bytes need two or three.
  out.reserve(s.size() + s.size() / 8);
  char u[4];
  // The encoder fills the buffer and returns its length while the arguments are evaluated, so the
  // bytes are in place when append reads them.
  for (char c : s) out.append(u, x_utf8_encode(x_cp1252_to_unicode(static_cast<unsigned char>(c)), u));
  return out;
}

// Takes over a block that x_free must release. A null block is reported as bad_alloc, so a failed
// conversion cannot pass for an empty text.
std::string taken(char* block) {
  if (!block) throw std::bad_alloc();
  std::string out(block);
  x_free(block);
  return out;
}

}  // namespace

std::string leaving_script(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = leaving_byte(c);
  return out;
}

ScriptText to_script(const SystemText& text, std::optional<Lost>* lost) {
  return ScriptText::of_bytes(utf8_to_cp1252(text.utf8(), lost));
}

SystemText to_system(const ScriptText& text) { return SystemText::of_utf8(cp1252_to_utf8(text.bytes())); }

// Both to_system_name and system_name build their result through this function.
struct NameDoor {
  static SystemName make(std::string utf8) { return SystemName(std::move(utf8)); }
};

std::optional<SystemName> to_system_name(const ScriptText& text) {
  // The character that was replaced cannot be recovered, so no name is given rather than a
  // different one.
  if (text.lost_a_character()) return std::nullopt;
  const std::string& b = text.bytes();
  // Bytes that start with the UTF-8 mark and go on after it are read as outside bytes, which drops
  // the mark. The mark alone is converted as three ordinary characters.
  if (b.size() > 3 && b.compare(0, 3, "\xEF\xBB\xBF") == 0) return NameDoor::make(outside_to_system(b).utf8());
  return NameDoor::make(to_system(text).utf8());
}

// When this returns nothing, the error is already logged, so the caller need not report it again.
std::optional<SystemName> name_for(const char* function, const ScriptText& text) {
  std::optional<SystemName> name = to_system_name(text);
  if (!name) x_log_error("%s", lost_name_message(function, text).c_str());
  return name;
}

std::string lost_name_message(const char* function, const ScriptText& name) {
  std::string m = function && *function ? std::string(function) + ": " : std::string();
  return m + said_with(x_said("%s: the name holds a character a script cannot hold"), to_system(name).utf8());
}

SystemName system_name(const SystemText& given) { return NameDoor::make(given.utf8()); }

// Decides the encoding from the bytes alone: after the mark, UTF-8 needs at least one high byte
// and a valid whole. C3 A9 counts as UTF-8, a lone E9 as Windows-1252. Plain ASCII leaves utf8
// false, which changes nothing because both encodings write it alike.
Outside read_outside(std::string_view bytes) {
  Outside o;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) o.mark = 3;
  const std::string_view rest = bytes.substr(o.mark);
  o.utf8 = has_high_byte(rest) && x_utf8_valid(rest.data(), rest.size());
  return o;
}

ScriptText outside_to_script(std::string_view bytes, std::optional<Lost>* lost) {
  const Outside o = read_outside(bytes);
  const std::string_view rest = bytes.substr(o.mark);
  if (o.utf8) return ScriptText::of_bytes(utf8_to_cp1252(rest, lost));
  // The conversion above resets this itself; here nothing is converted, and an earlier loss must
  // not stay in the caller's variable.
  if (lost) lost->reset();
  return ScriptText::of_bytes(std::string(rest));
}

SystemText outside_to_system(std::string_view bytes) {
  const Outside o = read_outside(bytes);
  const std::string_view rest = bytes.substr(o.mark);
  return SystemText::of_utf8(o.utf8 ? std::string(rest) : cp1252_to_utf8(rest));
}

std::string lost_message(const Lost& lost, bool with_line) {
  std::string m = with_line ? said_with(x_said("line %s: "), std::to_string(lost.line)) : std::string();
  return m + said_with(x_said("'%s' cannot be held in a script's text; it is read as '?'"), lost.character);
}

// Logs a message once per pair of text and message for the life of the process. Each new pair
// stays in the set, so its memory grows with the number of different texts.
void warn_once(std::string_view text, const std::string& message) {
  static std::mutex guard;
  static std::unordered_set<std::string> said;
  std::string key(text);
  // Marks where the text ends, so that "ab" with "c" and "a" with "bc" are different keys.
  key.push_back('\0');
  key += message;
  {
    std::lock_guard<std::mutex> hold(guard);
    if (!said.insert(std::move(key)).second) return;
  }
  // Logged after the lock is released, so other threads do not wait for the log.
  x_log_warning("%s", message.c_str());
}

namespace {
void say_lost(const std::optional<Lost>& lost, std::string_view text, const char* where) {
  if (!lost) return;
  // The line number is given only if something follows the first newline: "a\nb" gets one, "a\n"
  // does not.
  const bool lines = text.find('\n') != std::string_view::npos && text.find('\n') + 1 < text.size();
  warn_once(text, std::string(where ? where : "") + ": " + lost_message(*lost, lines));
}
}  // namespace

ScriptText entering_script(const SystemText& text, const char* where) {
  std::optional<Lost> lost;
  ScriptText out = to_script(text, &lost);
  say_lost(lost, text.utf8(), where);
  return out;
}

ScriptText entering_script_outside(std::string_view bytes, const char* where) {
  std::optional<Lost> lost;
  ScriptText out = outside_to_script(bytes, &lost);
  say_lost(lost, bytes, where);
  return out;
}

// A null text gives an empty string, while a conversion that returns null throws bad_alloc through
// taken.
std::string locale_to_utf8(const char* text) { return text ? taken(x_locale_to_utf8(text)) : std::string(); }
std::string utf8_to_locale(const char* text) { return text ? taken(x_utf8_to_locale(text)) : std::string(); }

}  // namespace xtext
