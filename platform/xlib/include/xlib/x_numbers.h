// Numbers in texts have one form on every machine: the point separates the
// decimals and nothing groups the digits, whatever LANG, LC_ALL or
// LC_NUMERIC say. Script source, printed values, files and exports read
// and write them so; only the interface may show numbers the user's way.
#pragma once
#include <locale.h>
#include <stddef.h>

#include "xlib/x_export.h"

X_BEGIN_DECLS

// Sets the C library's numeric locale back to "C". Making a Qt application
// object sets every category from the environment: each place that makes
// one calls this right after (the device layer also does it from Qt's
// start-up routines, for application objects made elsewhere).
X_API void x_numeric_locale_c(void);

// The "C" locale, for uselocale and the *_l functions; made once, never freed.
X_API locale_t x_c_locale(void);

// strtod as the "C" locale reads: the point, never a comma.
X_API double x_strtod_c(const char* text, char** end);

// A number a message names (a refused index, a value out of range) as "%g"
// writes it in the "C" locale, but every NaN as "NaN": printf writes "nan"
// or "-nan" by a sign bit that means nothing to a reader. The infinities
// stay "inf" and "-inf", as the interpreter prints them. Into `out` of
// `size` bytes (32 hold every such text); returns `out`.
X_API const char* x_number_said(double v, char* out, size_t size);

X_END_DECLS

#ifdef __cplusplus
// While it lives, the calling thread formats and reads numbers (printf,
// strtod, sscanf) as the "C" locale does, and its previous locale comes
// back when it ends. For short stretches of number formatting only.
class XNumbersC {
 public:
  XNumbersC() : m_previous(uselocale(x_c_locale())) {}
  ~XNumbersC() { uselocale(m_previous); }
  XNumbersC(const XNumbersC&) = delete;
  XNumbersC& operator=(const XNumbersC&) = delete;

 private:
  locale_t m_previous;
};
#endif
