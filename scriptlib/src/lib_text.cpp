// The text rule: behind a byte-order mark UTF-8, else Windows-1252.
#include "lib_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"

namespace lmlib {

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
    else return false;
    if (i + size_t(n) >= s.size()) return false;  // the sequence runs past the end
    for (int k = 1; k <= n; ++k) {
      auto t = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += size_t(n) + 1;
  }
  return true;
}

std::string script_text_to_utf8(const char* text) {
  if (!text) return {};
  size_t len = std::strlen(text);
  if (len > 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
    return xtext::leaving_script(std::string_view(text + 3, len - 3));
  char* u = x_locale_to_utf8(text);
  if (!u) return std::string(text, len);
  std::string out(u);
  x_free(u);
  return out;
}

locale_t c_locale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

std::string system_to_script_text(std::string_view s) {
  return xtext::to_script(xtext::SystemText::of_utf8(std::string(s))).bytes();
}

std::string script_to_system_text(std::string_view s) {
  return xtext::to_system(xtext::ScriptText::of_bytes(std::string(s))).utf8();
}

bool reads_as_utf8(std::string_view s) { return xtext::read_outside(s).utf8; }

std::string shown_system_text(std::string_view name) {
  // Control bytes (0x1A among them, which a terminal would act on or a
  // reader take for the end of the text) always, and in a text that is no
  // UTF-8 the bytes beyond ASCII too, as \xNN: the message stays readable.
  const bool utf8 = valid_utf8(name);
  std::string out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 0x20 && c < 0x7F) || (c >= 0x80 && utf8)) {
      out += ch;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string malformed_system_to_script_text(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t n = x_utf8_decode(text.data() + i, text.size() - i, &cp);
    if (n == 0) {
      utf8 += "\xEF\xBF\xBD";  // U+FFFD, which Windows-1252 lacks: 0x1A
      ++i;
      continue;
    }
    utf8.append(text.substr(i, n));
    i += n;
  }
  return xtext::to_script(xtext::SystemText::of_utf8(utf8)).bytes();
}

std::string system_file_name(const char* function, const char* text) {
  const auto name = xtext::name_for(function, xtext::ScriptText::of_bytes(text));
  return name ? name->utf8() : std::string();
}

}  // namespace lmlib
