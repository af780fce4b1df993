// Windows-1252 and UTF-8.
#include "fc/fc_codepage.h"

#include <cstdint>
#include <optional>

#include "xlib/x_crossing.h"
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
  std::optional<xtext::Lost> lost;
  std::string out = xtext::to_script(xtext::SystemText::of_utf8(text), &lost).bytes();
  if (lossy) *lossy = lost.has_value();
  return out;
}

}  // namespace fc
