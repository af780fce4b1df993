// Words of the language and of file formats compared without regard to case,
// and the classes of their characters.
//
// Only the ASCII letters A-Z and a-z fold (and are letters); every other
// byte stands for itself. The answers are the same in every locale: the C
// library's tolower, toupper, strcasecmp and isalpha follow LC_CTYPE, which
// a host (Qt) sets from the environment, and a Turkish one folds 'I' to a
// dotless 'ı', so "INF" would no longer be "inf". Every keyword, option, key
// of a file format and file suffix compares through these functions;
// .ci/check-casefold keeps the C library's folding and classes out of the
// tree.
#pragma once
#include <stddef.h>

#include "xlib/x_export.h"

X_BEGIN_DECLS

// The byte with an ASCII capital made small (and the other way round);
// every other value as it is.
static inline int x_ascii_lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
static inline int x_ascii_upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The classes of the "C" locale, in every locale: the C library's isalpha,
// isalnum and isspace follow LC_CTYPE as tolower does, so that 0xE4 is a
// letter under de_DE.ISO-8859-1 and none under C or UTF-8.
static inline int x_ascii_isalpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static inline int x_ascii_isdigit(int c) { return c >= '0' && c <= '9'; }
static inline int x_ascii_isalnum(int c) { return x_ascii_isalpha(c) || x_ascii_isdigit(c); }
// A blank, tab, line feed, vertical tab, form feed or carriage return.
static inline int x_ascii_isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// -1, 0 or 1 as `a` sorts before, with or after `b` once ASCII letters are
// folded to small ones (bytes compared unsigned); null sorts first.
X_API int x_ascii_casecmp(const char* a, const char* b);
// The same over at most the first `n` bytes.
X_API int x_ascii_ncasecmp(const char* a, const char* b, size_t n);

X_END_DECLS

#ifdef __cplusplus
#include <string>
#include <string_view>

// Whether the two words are one once ASCII letters are folded.
inline bool x_ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (x_ascii_lower(static_cast<unsigned char>(a[i])) != x_ascii_lower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
// Whether `whole` begins (ends) with `part` so compared.
inline bool x_ascii_istarts_with(std::string_view whole, std::string_view part) {
  return whole.size() >= part.size() && x_ascii_iequal(whole.substr(0, part.size()), part);
}
inline bool x_ascii_iends_with(std::string_view whole, std::string_view part) {
  return whole.size() >= part.size() && x_ascii_iequal(whole.substr(whole.size() - part.size()), part);
}
// The text with ASCII capitals made small (small letters made capitals).
inline std::string x_ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(x_ascii_lower(static_cast<unsigned char>(c)));
  return out;
}
inline std::string x_ascii_uppered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(x_ascii_upper(static_cast<unsigned char>(c)));
  return out;
}
#endif
