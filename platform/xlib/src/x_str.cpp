/*
 * Helpers for zero-terminated texts: copying, measuring, comparing, reversing, trimming and
 * formatting. Those that make a new text measure it first, take one block from x_malloc and return
 * null when that fails. Reversing and trimming work in the caller's buffer and return the same
 * pointer. Comparing without case ends up in x_ascii_ncasecmp, and x_str_printf leaves its work to
 * x_str_vprintf.
 */
#include "xlib/x_str.h"
#include "xlib/x_ascii.h"
#include "xlib/x_mem.h"
#include "xlib/x_numbers.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

char* x_str_dup(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s);
  auto* p = static_cast<char*>(x_malloc(n + 1));
  if (p) std::memcpy(p, s, n + 1);
  return p;
}

size_t x_str_len(const char* s) { return s ? std::strlen(s) : 0; }

char* x_str_ncpy(char* dst, const char* src, size_t size) {
  if (!dst || size == 0) return dst;
  size_t n = src ? std::strlen(src) : 0;
  // Leaves room for the terminator: "hello" into size 4 gives n = 3 and "hel".
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
  return dst;
}

int x_str_cmp(const char* a, const char* b) {
  // Null sorts before any text and equals null: null against "a" gives 0 - 1 = -1.
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  int c = std::strcmp(a, b);
  return (c > 0) - (c < 0);
}

int x_ascii_ncasecmp(const char* a, const char* b, size_t n) {
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  for (size_t i = 0; i < n; ++i) {
    const int ca = x_ascii_lower(static_cast<unsigned char>(a[i]));
    const int cb = x_ascii_lower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    // Both texts end here, which lets x_ascii_casecmp pass SIZE_MAX as its limit.
    if (!ca) return 0;
  }
  return 0;
}

int x_ascii_casecmp(const char* a, const char* b) { return x_ascii_ncasecmp(a, b, SIZE_MAX); }

int x_str_cmp_nocase(const char* a, const char* b) { return x_ascii_casecmp(a, b); }

char* x_str_reverse(char* s) {
  if (!s) return s;
  size_t n = std::strlen(s);
  for (size_t i = 0; i < n / 2; ++i) {
    char t = s[i];
    s[i] = s[n - 1 - i];
    s[n - 1 - i] = t;
  }
  return s;
}

char* x_str_vprintf(const char* fmt, va_list ap) {
  XNumbersC numbers;  // the texts made here land in files and scripts
  va_list copy;
  // Measuring uses up a va_list, so it gets the copy and ap stays unread for the writing pass.
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) return nullptr;
  auto* p = static_cast<char*>(x_malloc(size_t(n) + 1));
  if (p) std::vsnprintf(p, size_t(n) + 1, fmt, ap);
  return p;
}

char* x_str_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char* p = x_str_vprintf(fmt, ap);
  va_end(ap);
  return p;
}

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char* x_str_trim_front(char* s) {
  if (!s) return s;
  size_t i = 0;
  while (is_blank(s[i])) ++i;
  if (i) std::memmove(s, s + i, std::strlen(s + i) + 1);
  return s;
}

char* x_str_trim_all(char* s) {
  if (!s) return s;
  x_str_trim_front(s);
  size_t n = std::strlen(s);
  while (n > 0 && is_blank(s[n - 1])) s[--n] = '\0';
  return s;
}
