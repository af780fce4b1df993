// Numbers read and written in the "C" locale (x_numbers.h).
#include "xlib/x_numbers.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Keeps number text the same under any user locale: parsing uses one shared C locale_t, printing
// runs with an XNumbersC in scope, and NaN gets one fixed spelling where printf could give nan or
// -nan.
void x_numeric_locale_c(void) { std::setlocale(LC_NUMERIC, "C"); }

locale_t x_c_locale(void) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

double x_strtod_c(const char* text, char** end) { return strtod_l(text, end, x_c_locale()); }

const char* x_number_said(double v, char* out, size_t size) {
  if (!out || !size) return out;
  if (std::isnan(v)) {
    std::snprintf(out, size, "%s", "NaN");
    return out;
  }
  XNumbersC c;
  std::snprintf(out, size, "%g", v);
  return out;
}
