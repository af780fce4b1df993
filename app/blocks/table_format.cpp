// Number and date formats of table cells. A document's number format is
// outside input: only literal text (with "%%") around one floating-point
// conversion is applied, through the script library's format engine; any
// other format leaves the raw text. Dates are formatted here with a fixed
// set of strftime conversions, independent of the C library's locale.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/date_formats.h"
#include "lm_lib/lib_format.h"
#include "table_block.h"
#include "xlib/x_ascii.h"

namespace {

// The format's one conversion is "%[-+ #0]*[0-9]{0,2}(.[0-9]{1,2})?[eEfgG]".
bool SafeNumberFormat(const std::string& f) {
  // Counts the conversions while walking the string; "%%" is skipped as a pair. "%.2f" passes,
  // while "100%%" has no conversion and "%f %f" has two, so both are refused at the end.
  int conversions = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    if (i + 1 < f.size() && f[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t k = i + 1;
    while (k < f.size() && std::strchr("-+ #0", f[k]) && f[k]) ++k;
    int digits = 0;
    while (k < f.size() && std::isdigit(static_cast<unsigned char>(f[k]))) ++k, ++digits;
    // Leading zeros are taken as flags by the loop above, so only the remaining width digits
    // count: "%005f" passes and "%100f" does not.
    if (digits > 2) return false;
    if (k < f.size() && f[k] == '.') {
      ++k;
      int prec = 0;
      while (k < f.size() && std::isdigit(static_cast<unsigned char>(f[k]))) ++k, ++prec;
      // A dot needs one or two digits after it, so "%.f" is refused.
      if (prec < 1 || prec > 2) return false;
    }
    // strchr also finds the NUL that ends its set, so the extra test of f[k] refuses a NUL
    // embedded in the string.
    if (k >= f.size() || !std::strchr("eEfgG", f[k]) || !f[k]) return false;
    ++conversions;
    i = k;
  }
  return conversions == 1;
}

// Indexed by weekday with Sunday as 0; the months below are indexed by month number minus 1.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Days from 1970-01-01 to a Gregorian date, negative before it. Years are counted from March,
// which puts the leap day last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe
// 135080, and 584388 + 135080 - 719468 gives 0.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

// Wraps the value in a 1 x 1 matrix for the format engine. False leaves *out untouched.
bool FormatTableNumber(const std::string& format, double value, std::string* out) {
  if (!SafeNumberFormat(format)) return false;
  Datum v{};
  v.type = DT_REAL_MATRIX;
  if (!vn_AllocRealMatrix(&v.u.m, 1, 1)) return false;
  // Matrix elements count from 1.
  v.u.m.re[1] = value;
  std::string text;
  const uint32_t rc = lmlib::format_values(format.c_str(), &v, 1, &text);
  // Freed before the result is judged, so that the failure return releases the matrix too.
  vn_FreeRealMatrix(&v.u.m);
  if (rc != 0 || text.size() >= 255) return false;
  *out = text;
  return true;
}

bool FormatTableDate(const std::string& format, double date, std::string* out) {
  // NaN, the infinities and far-off dates are turned away before the date is split.
  if (!std::isfinite(date) || std::fabs(date) > 3e6) return false;
  const OleDateParts p = OleDateSplit(date);
  if (p.year < 100 || p.year > 9999) return false;
  const long long z = DaysFromCivil(p.year, unsigned(p.month), unsigned(p.day));
  // Day 0 was a Thursday, and 11 % 7 is 4. Since z % 7 can be as low as -6, adding 11 rather than
  // 4 keeps the sum positive: z = -1 gives 10 % 7 = 3, Wednesday.
  const int wday = int(((z % 7) + 11) % 7);
  // Counts from 0 on January 1; %j adds 1.
  const int yday = int(z - DaysFromCivil(p.year, 1, 1));
  auto two = [](int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v % 100);
    return std::string(b);
  };
  // Hours 0 and 12 both show as 12, and 15 shows as 3.
  const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  // Week numbers: the first Sunday (%U) or Monday (%W) starts week 1.
  const int weekU = (yday + 7 - wday) / 7, weekW = (yday + 7 - (wday + 6) % 7) / 7;
  std::string s;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      s += format[i];
      continue;
    }
    // Steps onto the conversion letter; a lone "%" at the end fails the whole format.
    if (++i >= format.size()) return false;
    switch (format[i]) {
      case 'a': s += std::string(kDays[wday], 3); break;
      case 'A': s += kDays[wday]; break;
      case 'b': s += std::string(kMonths[p.month - 1], 3); break;
      case 'B': s += kMonths[p.month - 1]; break;
      case 'c': s += two(p.month) + "/" + two(p.day) + "/" + two(p.year % 100) + " " + two(p.hour) + ":" +
                     two(p.minute) + ":" + two(p.second); break;
      case 'd': s += two(p.day); break;
      case 'H': s += two(p.hour); break;
      case 'I': s += two(h12); break;
      case 'j': {
        char b[16];
        std::snprintf(b, sizeof b, "%03d", (yday + 1) % 1000);
        s += b;
        break;
      }
      case 'm': s += two(p.month); break;
      case 'M': s += two(p.minute); break;
      case 'p': s += p.hour < 12 ? "AM" : "PM"; break;
      case 'S': s += two(p.second); break;
      // Days before the year's first Sunday fall in week 0: a January 1 on a Wednesday gives (0 +
      // 7 - 3) / 7 = 0, on a Sunday 7 / 7 = 1.
      case 'U': s += two(weekU); break;
      case 'w': s += char('0' + wday); break;
      case 'W': s += two(weekW); break;
      case 'x': s += two(p.month) + "/" + two(p.day) + "/" + two(p.year % 100); break;
      case 'X': s += two(p.hour) + ":" + two(p.minute) + ":" + two(p.second); break;
      case 'y': s += two(p.year % 100); break;
      case 'Y': s += std::to_string(p.year); break;
      case '%': s += '%'; break;
      default: return false;
    }
    if (s.size() >= 255) return false;
  }
  *out = s;
  return true;
}

// The separator decides the field order: year-month-day, day.month.year or month/day/year, with an
// optional time after it. *date is written only on success.
bool ParseTableDate(const std::string& text, double* date) {
  int a = 0, b = 0, c = 0, H = 0, M = 0, S = 0, n = 0;
  const char* t = text.c_str();
  while (x_ascii_isspace(static_cast<unsigned char>(*t))) ++t;
  int y, mo, d;
  int used = 0;
  // %n stores the characters read so far and is not counted in sscanf's result, so 3 means all
  // three numbers were found.
  if (std::sscanf(t, "%d-%d-%d%n", &a, &b, &c, &used) == 3 && a >= 100) {
    y = a, mo = b, d = c;
  } else if (std::sscanf(t, "%d.%d.%d%n", &a, &b, &c, &used) == 3) {
    d = a, mo = b, y = c;
  } else if (std::sscanf(t, "%d/%d/%d%n", &a, &b, &c, &used) == 3) {
    mo = a, d = b, y = c;
  } else {
    return false;
  }
  const char* rest = t + used;
  while (x_ascii_isspace(static_cast<unsigned char>(*rest))) ++rest;
  // Without a time the hour, minute and second stay 0, midnight.
  if (*rest) {
    n = 0;
    // n is set after the minutes and again after the seconds if present: 5 for "12:30", 8 for
    // "12:30:45". Whatever follows, other than spaces, fails the parse.
    int k = std::sscanf(rest, "%d:%d%n:%d%n", &H, &M, &n, &S, &n);
    if (k < 2) return false;
    if (k == 2) S = 0;
    rest += n;
    while (x_ascii_isspace(static_cast<unsigned char>(*rest))) ++rest;
    if (*rest) return false;
  }
  // The month is checked before DaysInMonth is called with it. Two-digit years are refused, not
  // completed.
  if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || H < 0 || H > 23 || M < 0 ||
      M > 59 || S < 0 || S > 59)
    return false;
  *date = OleDateMake(y, mo, d, H, M, S);
  return true;
}
