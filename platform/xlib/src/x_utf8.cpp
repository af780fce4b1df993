// UTF-8 <-> Windows-1252.
#include "xlib/x_utf8.h"
#include "xlib/x_mem.h"
#include "xlib/x_crossing.h"

#include <string_view>

#include <cstdint>
#include <cstring>

namespace {
// Code points of the bytes 0x80..0x9F; the rest of Windows-1252 is Latin-1.
// Unassigned bytes keep their own value (the C1 control of that number).
const uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// 0x1A stands for a character that was lost on the way in (the substitute
// character); it shows and leaves as '?'.
uint32_t x_cp1252_to_unicode(unsigned char b) {
  // The cast back to unsigned matters: as a negative char, a byte from 0x80 up would fail the
  // range test below.
  b = static_cast<unsigned char>(xtext::leaving_byte(static_cast<char>(b)));
  return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : b;
}

// Returns the byte, or -1 where the code page has none. Code points 0x80 to 0x9F have to go
// through the table: 0x81 is found there as itself, 0x80 is not, and 0x20AC gives 0x80.
int x_unicode_to_cp1252(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

size_t x_utf8_encode(uint32_t cp, char out[4]) {
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  // 0x20AC becomes E2 82 AC: the top four bits, then twice six bits.
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (cp >> 18));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

// Returns the length of the sequence at text, or 0 when it is empty, cut off or malformed; *cp is
// written only on success.
size_t x_utf8_decode(const char* text, size_t avail, uint32_t* cp) {
  auto* p = reinterpret_cast<const unsigned char*>(text);
  if (avail == 0) return 0;
  unsigned char b = p[0];
  size_t n;
  uint32_t c, min;
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  if ((b & 0xE0) == 0xC0) { n = 2; c = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { n = 3; c = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { n = 4; c = b & 0x07; min = 0x10000; }
  else return 0;
  // Tested before the loop, so no byte past avail is read.
  if (n > avail) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  // min refuses forms longer than needed: C0 80 decodes to 0, below the 0x80 that two bytes must
  // reach.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *cp = c;
  return n;
}

char* x_utf8_to_locale(const char* utf8) {
  if (!utf8) return nullptr;
  // Never longer than the input: every sequence gives at most one byte.
  const size_t len = std::strlen(utf8);
  auto* out = static_cast<char*>(x_malloc(len + 1));
  if (!out) return nullptr;
  char* w = out;
  for (size_t i = 0; i < len;) {
    uint32_t cp;
    size_t n = x_utf8_decode(utf8 + i, len - i, &cp);
    // A byte that starts no valid sequence is copied as it is, and decoding resumes at the next
    // one, so a lone E4 stays E4.
    if (n == 0) {
      *w++ = utf8[i++];
      continue;
    }
    int b = x_unicode_to_cp1252(cp);
    *w++ = b < 0 ? char(X_CP1252_LACKING) : char(b);
    i += n;
  }
  *w = '\0';
  return out;
}

char* x_locale_to_utf8(const char* text) {
  if (!text) return nullptr;
  auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t n = 0;
  char buf[4];
  // This pass only measures. It makes the same conversions as the writing pass, so the block fits
  // exactly.
  for (const unsigned char* q = p; *q; ++q) n += x_utf8_encode(x_cp1252_to_unicode(*q), buf);
  auto* out = static_cast<char*>(x_malloc(n + 1));
  if (!out) return nullptr;
  char* w = out;
  for (; *p; ++p) w += x_utf8_encode(x_cp1252_to_unicode(*p), w);
  *w = '\0';
  return out;
}

// Empty input is valid, and so are zero bytes within n, as the length alone ends the loop.
int x_utf8_valid(const char* text, size_t n) {
  if (!text) return 0;
  for (size_t i = 0; i < n;) {
    uint32_t cp;
    const size_t len = x_utf8_decode(text + i, n - i, &cp);
    if (len == 0) return 0;
    i += len;
  }
  return 1;
}

char* x_outside_to_locale(const char* text) {
  if (!text) return nullptr;
  const std::string_view bytes(text);
  const xtext::Outside o = xtext::read_outside(bytes);
  if (o.utf8) return x_utf8_to_locale(text + o.mark);
  // Text not taken as UTF-8 is copied unchanged after its first o.mark bytes; the + 1 covers the
  // terminator. Either way the caller gets a new block of its own.
  auto* out = static_cast<char*>(x_malloc(bytes.size() - o.mark + 1));
  if (out) std::memcpy(out, text + o.mark, bytes.size() - o.mark + 1);
  return out;
}
