// Windows-1252 and UTF-8.
#include "fc/fc_codepage.h"

#include <cstdint>

namespace fc {

namespace {

// Characters of 0x80..0x9F; the rest of the upper half is Latin-1.
const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void put_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

int to_cp1252(uint32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

}  // namespace

std::string Cp1252ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    uint8_t b = uint8_t(ch);
    put_utf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b);
  }
  return out;
}

std::string Utf8ToCp1252(const std::string& text, bool* lossy) {
  if (lossy) *lossy = false;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint8_t b = uint8_t(text[i]);
    uint32_t c = b;
    size_t len = 1;
    if (b >= 0xC0 && b < 0xE0) len = 2, c = b & 0x1F;
    else if (b >= 0xE0 && b < 0xF0) len = 3, c = b & 0x0F;
    else if (b >= 0xF0 && b < 0xF8) len = 4, c = b & 0x07;
    bool valid = b < 0x80 || (len > 1 && i + len <= text.size());
    for (size_t k = 1; valid && k < len; ++k) {
      uint8_t d = uint8_t(text[i + k]);
      if ((d & 0xC0) != 0x80) valid = false;
      c = c << 6 | (d & 0x3F);
    }
    if (!valid) {
      // Not UTF-8: keep the byte as it is.
      out += char(b);
      ++i;
      continue;
    }
    i += len;
    int m = to_cp1252(c);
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
