// The date/time format list, its profile storage and the date formatting.
#include "model/date_formats.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <ctime>
#include <QDate>
#include <QLocale>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "util/util_profile.h"
#include "xlib/x_crossing.h"
#include "xlib/x_reason.h"
#include "xlib/x_text.h"

CDateStringArray::CDateStringArray() : m_formats{"%c", "%#c", "%x", "%X"} {}

std::string CDateStringArray::GetFormat(int index) const {
  if (m_formats.empty()) return "%c";
  if (index < 0) index = 0;
  if (index >= int(m_formats.size())) index = int(m_formats.size()) - 1;
  return m_formats[size_t(index)];
}

int CDateStringArray::AddFormat(const std::string& format) {
  for (size_t i = 0; i < m_formats.size(); ++i)
    if (m_formats[i] == format) return int(i);
  m_formats.push_back(format);
  return int(m_formats.size()) - 1;
}

namespace {
const char kSection[] = "DateTimeFormat";
std::string FormatKey(int i) {
  char key[24];
  std::snprintf(key, sizeof key, "Format%d", i);
  return key;
}

// The count of the user's formats the profile stands for: "nStrings", but
// never more than the section's other keys, since each format is a key of
// its own. A larger count (a damaged or hand-made profile: 2000000000 would
// read and append formats for ever) is refused and said, and the formats
// its keys hold are read.
int StoredCount() {
  const int n = util_get_profile_int(kSection, "nStrings", 0);
  if (n <= 0) return 0;
  const int held = std::max(util_count_profile_keys(kSection) - 1, 0);
  if (n <= held) return n;
  x_log_warning(x_said("Profile section \"%s\": \"nStrings\" = %d is refused: the section holds %d other %s; %d %s read"),
                kSection, n, held, held == 1 ? x_said("key") : x_said("keys"), held,
                held == 1 ? x_said("format is") : x_said("formats are"));
  return held;
}
}  // namespace

void CDateStringArray::Load() {
  m_formats = {"%c", "%#c", "%x", "%X"};
  const int n = StoredCount();
  for (int i = 0; i < n; ++i) {
    char buf[256];
    util_get_profile_string(kSection, FormatKey(i).c_str(), "", buf, sizeof buf);
    m_formats.push_back(buf);
  }
}

void CDateStringArray::Save() const {
  const int stored = StoredCount();
  for (int i = 0; i < stored; ++i) util_write_profile_string(kSection, FormatKey(i).c_str(), nullptr);
  const int n = m_formats.size() > 4 ? int(m_formats.size()) - 4 : 0;
  util_write_profile_int(kSection, "nStrings", n);
  for (int i = 0; i < n; ++i) util_write_profile_string(kSection, FormatKey(i).c_str(), m_formats[size_t(i) + 4].c_str());
}

CSetLocale::CSetLocale(int category, const char* locale) : m_category(category) {
  if (const char* now = std::setlocale(category, nullptr)) m_previous = now;
  std::setlocale(category, locale);
}

CSetLocale::~CSetLocale() {
  if (!m_previous.empty()) std::setlocale(m_category, m_previous.c_str());
}

CDateStringArray& GetDateFormats() {
  static CDateStringArray list;
  return list;
}

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's rule).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (long long)doe - 719468;
}
void CivilFromDays(long long z, int* y, int* m, int* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = (long long)yoe + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = int(doy - (153 * mp + 2) / 5 + 1);
  *m = int(mp < 10 ? mp + 3 : mp - 9);
  *y = int(yy + (*m <= 2));
}
const long long kOleEpoch = DaysFromCivil(1899, 12, 30);

// The time locale the environment names (LC_ALL, else LC_TIME, else LANG),
// with the character set of the same name: the names of months and days come
// in that character set, and a locale made for LC_TIME alone answers the C
// locale's ("ANSI_X3.4-1968") when asked for it.
locale_t TimeLocale() {
  static locale_t loc = [] {
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
      const char* v = std::getenv(var);
      if (v && *v) {
        name = v;
        break;
      }
    }
    locale_t l = name ? newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name, locale_t(0)) : locale_t(0);
    return l ? l : newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", locale_t(0));
  }();
  return loc;
}

// The text strftime made in the time locale `loc` as UTF-8: as it is in a
// UTF-8 locale (and in C), converted from the locale's own character set
// otherwise (tr_TR.ISO-8859-9, ru_RU.KOI8-R); a byte the character set does
// not know becomes '?'.
std::string ToUtf8(const std::string& text, locale_t loc) {
  const char* codeset = loc ? nl_langinfo_l(CODESET, loc) : nullptr;
  if (!codeset || !*codeset || !std::strcmp(codeset, "UTF-8") || !std::strcmp(codeset, "ANSI_X3.4-1968")) return text;
  iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == iconv_t(-1)) return text;
  std::string out;
  char* in = const_cast<char*>(text.data());
  size_t left = text.size();
  char chunk[256];
  while (left > 0) {
    char* at = chunk;
    size_t room = sizeof chunk;
    const size_t done = iconv(cd, &in, &left, &at, &room);
    out.append(chunk, size_t(at - chunk));
    if (done == size_t(-1) && errno != E2BIG) {
      // A byte of no character, or a sequence cut short: shown as lost.
      out += '?';
      ++in;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

// One conversion of a format ("%B", "%-d", "%X") in the time locale, as UTF-8.
std::string Convert(const std::string& conversion, const std::tm& tm) {
  locale_t loc = TimeLocale();
  char buf[256];
  const size_t n =
      loc ? strftime_l(buf, sizeof buf, conversion.c_str(), &tm, loc) : std::strftime(buf, sizeof buf, conversion.c_str(), &tm);
  return ToUtf8(std::string(buf, n), loc);
}
}  // namespace

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[(month - 1 + 12) % 12];
}

OleDateParts OleDateSplit(double date) {
  OleDateParts p{0, 0, 0, 0, 0, 0};
  if (!std::isfinite(date) || std::fabs(date) > 3e6) return p;
  double day = date >= 0 ? std::floor(date) : std::ceil(date);
  double frac = std::fabs(date - day);
  long long secs = std::llround(frac * 86400.0);
  long long days = (long long)day;
  if (secs >= 86400) {
    secs -= 86400;
    days += date >= 0 ? 1 : -1;
  }
  CivilFromDays(kOleEpoch + days, &p.year, &p.month, &p.day);
  p.hour = int(secs / 3600);
  p.minute = int(secs / 60 % 60);
  p.second = int(secs % 60);
  return p;
}

double OleDateMake(int year, int month, int day, int hour, int minute, int second) {
  double days = double(DaysFromCivil(year, unsigned(month), unsigned(day)) - kOleEpoch);
  double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  return days >= 0 ? days + frac : days - frac;
}

std::string FormatOleDate(double date, const std::string& given) {
  // The list holds formats of dialogs (UTF-8) beside those of scripts and
  // documents (Windows-1252): read by the rule for texts of no recorded
  // code page.
  const std::string format = xtext::outside_to_system(given).utf8();
  OleDateParts p = OleDateSplit(date);
  if (p.year < 100 || p.year > 9999) return {};
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  long long z = DaysFromCivil(p.year, unsigned(p.month), unsigned(p.day));
  tm.tm_wday = int(((z % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  tm.tm_yday = int(z - DaysFromCivil(p.year, 1, 1));
  // The Windows codes in glibc's words: "#" drops leading zeros ("%-d") or
  // asks for the long form of %c and %x. Each conversion is made on its own
  // and converted from the time locale's character set; the format's own
  // text between them is UTF-8 already and stays as it is.
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    char n = format[++i];
    if (n == '%') {
      out += '%';
      continue;
    }
    if (n == '#' && i + 1 < format.size()) {
      char k = format[++i];
      if (k == 'c' || k == 'x') {
        // The long date of the user's time locale, then for %#c the time.
        out += QLocale::system().toString(QDate(p.year, p.month, p.day), QLocale::LongFormat).toStdString();
        if (k == 'c') out += " " + Convert("%X", tm);
      }
      else if (k == '%') out += '%';
      else out += Convert(std::string("%-") + k, tm);
      continue;
    }
    // glibc's own flags and widths ("%-d", "%_H", "%10B", "%Ey") belong to
    // the conversion they stand before.
    std::string conversion = "%";
    conversion += n;
    while (i + 1 < format.size() && std::strchr("-_0^#EO123456789", conversion.back()) && conversion.size() < 8)
      conversion += format[++i];
    out += Convert(conversion, tm);
  }
  return out;
}

std::string FormatTimeConversion(const std::string& conversion, const std::tm& tm) { return Convert(conversion, tm); }

std::string FormatOleDateOnPage(double date, const std::string& format) {
  return xtext::to_script(xtext::SystemText::of_utf8(FormatOleDate(date, format))).bytes();
}
