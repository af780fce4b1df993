// Conversion between Windows-1252 (the interpreter's strings) and UTF-8 (the
// terminal and the host's file names).
#include <cstdio>
#include <cstring>
#include <string>

#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"

#include "ql_internal.h"

namespace ql {

// Both directions go through the base runtime's one table: the five bytes
// Windows-1252 leaves unassigned are the C1 controls of the same number.
std::string cp1252_to_utf8(const char* s, size_t n) {
  std::string out;
  out.reserve(n);
  char buf[4];
  for (size_t i = 0; i < n; ++i)
    out.append(buf, x_utf8_encode(x_cp1252_to_unicode(static_cast<unsigned char>(s[i])), buf));
  return out;
}

// Characters that Windows-1252 cannot hold become '?'; malformed bytes are
// taken as Windows-1252 already.
std::string utf8_to_cp1252(const char* s, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    uint32_t cp;
    size_t len = x_utf8_decode(s + i, n - i, &cp);
    if (len == 0) {
      out += s[i++];
      continue;
    }
    i += len;
    int b = x_unicode_to_cp1252(cp);
    out += b < 0 ? '?' : char(b);
  }
  return out;
}

std::string script_file_text(const char* bytes, size_t n) {
  if (n >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) return utf8_to_cp1252(bytes + 3, n - 3);
  bool high = false;
  for (size_t i = 0; i < n && !high; ++i) high = static_cast<unsigned char>(bytes[i]) >= 0x80;
  if (high && x_utf8_valid(bytes, n)) return utf8_to_cp1252(bytes, n);
  return std::string(bytes, n);
}

bool read_script_file(const char* path, std::string& text) {
  text.clear();
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return false;
  std::string bytes;
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) text = script_file_text(bytes.data(), bytes.size());
  return ok;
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
