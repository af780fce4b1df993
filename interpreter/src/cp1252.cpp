// Conversion between Windows-1252 (the interpreter's strings) and UTF-8 (the
// terminal and the host's file names).
#include <cstring>
#include <string>

#include "xlib/x_mem.h"

#include "ql_internal.h"

namespace ql {
namespace {
// Code points of 0x80..0x9F; 0 marks the five unassigned bytes.
const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}
}  // namespace

std::string cp1252_to_utf8(const char* s, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    if (c >= 0x80 && c < 0xA0) cp = kHigh[c - 0x80] ? kHigh[c - 0x80] : c;
    put_utf8(out, cp);
  }
  return out;
}

// Characters that Windows-1252 cannot hold become '?'; malformed bytes are
// taken as Windows-1252 already.
std::string utf8_to_cp1252(const char* s, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += char(c);
      ++i;
      continue;
    }
    int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    uint32_t cp = len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    bool ok = len > 0 && i + size_t(len) <= n;
    for (int k = 1; ok && k < len; ++k) {
      auto d = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out += char(c);
      ++i;
      continue;
    }
    i += size_t(len);
    if (cp >= 0xA0 && cp <= 0xFF) {
      out += char(cp);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k)
      if (kHigh[k] && kHigh[k] == cp) mapped = char(0x80 + k);
    out += mapped;
  }
  return out;
}

}  // namespace ql

namespace {
char* to_block(const std::string& s) {
  auto* p = static_cast<char*>(x_malloc(s.size() + 1));
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}
}  // namespace

char* ql_utf8_to_cp1252(const char* text) {
  if (!text) return nullptr;
  return to_block(ql::utf8_to_cp1252(text, std::strlen(text)));
}
char* ql_cp1252_to_utf8(const char* text) {
  if (!text) return nullptr;
  return to_block(ql::cp1252_to_utf8(text, std::strlen(text)));
}
