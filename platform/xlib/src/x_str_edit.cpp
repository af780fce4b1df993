// Texts made from other texts: search and replace, XML escaping, arrays of texts.
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

#include <cstring>
#include <string_view>

char* x_str_find_replace(const char* s, const char* find, const char* replace) {
  if (!s) return nullptr;
  std::string_view src(s);
  std::string_view what(find ? find : "");
  std::string_view with(replace ? replace : "");
  // An empty search text would match everywhere without moving forward, so the answer is a plain
  // copy.
  if (what.empty()) return x_str_dup(s);

  // Measure first so that the result is one allocation.
  size_t hits = 0;
  // Matches are counted from the left without overlap: "aa" occurs once in "aaa". The writing loop
  // below must step the same way, or the block would have the wrong size.
  for (size_t at = src.find(what); at != std::string_view::npos; at = src.find(what, at + what.size()))
    ++hits;
  size_t n = src.size() - hits * what.size();
  // Dividing instead of multiplying keeps the test itself from overflowing, and checking hits
  // first avoids a division by zero.
  if (hits && with.size() > (size_t(-1) - n) / hits) return nullptr;
  // For "a-b-c" with "-" replaced by "::", n is 5 - 2 = 3, then 3 + 2 * 2 = 7.
  n += hits * with.size();

  auto* out = static_cast<char*>(x_malloc(n + 1));
  if (!out) return nullptr;
  char* w = out;
  size_t from = 0;
  for (size_t at = src.find(what); at != std::string_view::npos; at = src.find(what, from)) {
    std::memcpy(w, src.data() + from, at - from);
    w += at - from;
    std::memcpy(w, with.data(), with.size());
    w += with.size();
    from = at + what.size();
  }
  // Copies what follows the last match; without a match, from is still 0 and this is the whole
  // text.
  std::memcpy(w, src.data() + from, src.size() - from);
  w += src.size() - from;
  *w = '\0';
  return out;
}

static const char* xml_entity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return nullptr;
  }
}

// The first pass adds up sizes, the second writes: "a<b" needs 1 + 4 + 1 = 6 bytes. Entities
// already in the text are not recognised, so "&lt;" becomes "&amp;lt;".
char* x_str_xml_escape(const char* s) {
  if (!s) return nullptr;
  size_t n = 0;
  for (const char* p = s; *p; ++p) {
    const char* e = xml_entity(*p);
    n += e ? std::strlen(e) : 1;
  }
  auto* out = static_cast<char*>(x_malloc(n + 1));
  if (!out) return nullptr;
  char* w = out;
  for (const char* p = s; *p; ++p) {
    const char* e = xml_entity(*p);
    if (!e) {
      *w++ = *p;
      continue;
    }
    size_t k = std::strlen(e);
    std::memcpy(w, e, k);
    w += k;
  }
  *w = '\0';
  return out;
}

char* x_str_escape(const char* s) {
  if (!s) return nullptr;
  // Used for both measuring (into tmp) and writing, so the two passes cannot disagree about sizes.
  auto escape = [](unsigned char c, char* out) -> size_t {  // bytes written to out (up to 4)
    const char* named = nullptr;
    switch (c) {
      case '\n': named = "\\n"; break;
      case '\t': named = "\\t"; break;
      case '\r': named = "\\r"; break;
      case '\b': named = "\\b"; break;
      case '\f': named = "\\f"; break;
      case '\v': named = "\\v"; break;
      case '\\': named = "\\\\"; break;
      case '"': named = "\\\""; break;
      default: break;
    }
    if (named) {
      std::memcpy(out, named, 2);
      return 2;
    }
    // Other control bytes become three octal digits: 0x1B gives 0, 3, 3. The fixed width keeps a
    // digit that follows from joining the escape. Bytes from 0x80 up pass unchanged.
    if (c < 0x20 || c == 0x7F) {
      out[0] = '\\';
      out[1] = char('0' + (c >> 6));
      out[2] = char('0' + ((c >> 3) & 7));
      out[3] = char('0' + (c & 7));
      return 4;
    }
    out[0] = char(c);
    return 1;
  };
  char tmp[4];
  size_t n = 0;
  for (const char* p = s; *p; ++p) n += escape(static_cast<unsigned char>(*p), tmp);
  auto* out = static_cast<char*>(x_malloc(n + 1));
  if (!out) return nullptr;
  char* w = out;
  for (const char* p = s; *p; ++p) w += escape(static_cast<unsigned char>(*p), w);
  *w = '\0';
  return out;
}

// Null and empty texts count as blank, since no other character is found in them.
int x_str_isspace(const char* s) {
  if (!s) return 1;
  for (; *s; ++s)
    if (!std::strchr(" \t\n\r\v\f", *s)) return 0;
  return 1;
}

// The array must end with a null pointer, which stops the loop; the texts and the array itself are
// all released.
void x_str_free_a(char** array) {
  if (!array) return;
  for (char** p = array; *p; ++p) x_free(*p);
  x_free(array);
}
