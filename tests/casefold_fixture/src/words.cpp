// A small tree for check-casefold: three folds and two classes by the
// locale, and lines that only look like them.
#include <cctype>
#include <cwctype>
#include <fnmatch.h>
#include <strings.h>

#include "xlib/x_ascii.h"

bool same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
char big(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }
bool fits(const char* p, const char* n) { return fnmatch(p, n, FNM_CASEFOLD) == 0; }
bool word(const char* a) { return x_ascii_casecmp(a, "inf") == 0; }  // not tolower
const char* said = "strcasecmp and tolower in a text";
/* a comment naming toupper(c)
   and strncasecmp over two lines */
char small(char c) { return char(x_ascii_lower(static_cast<unsigned char>(c))); }
bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)); }
bool blank(wint_t c) { return iswspace (c); }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) || x_ascii_isalnum(c); }  // not isalnum(c)
