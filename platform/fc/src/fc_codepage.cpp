// Windows-1252 and UTF-8.
#include "fc/fc_codepage.h"

#include <cstdint>

#include "xlib/x_utf8.h"

namespace fc {

// Both directions go through the base runtime's one Windows-1252 table.
std::string Cp1252ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  char buf[4];
  for (char ch : bytes) out.append(buf, x_utf8_encode(x_cp1252_to_unicode(uint8_t(ch)), buf));
  return out;
}

std::string Utf8ToCp1252(const std::string& text, bool* lossy) {
  if (lossy) *lossy = false;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t c;
    size_t len = x_utf8_decode(text.data() + i, text.size() - i, &c);
    if (len == 0) {  // not UTF-8: keep the byte as it is
      out += text[i++];
      continue;
    }
    i += len;
    int m = x_unicode_to_cp1252(c);
    if (m < 0) {
      out += '?';
      if (lossy) *lossy = true;
    } else {
      out += char(m);
    }
  }
  return out;
}

}  // namespace fc
