// The application's list of date/time formats, kept in the profile: "%c",
// "%#c", "%x", "%X", then the user's own formats; the formatting of OLE
// dates with these Windows-style codes in the user's LC_TIME locale; and the
// guard that sets one locale category for the program's lifetime.
#pragma once
#include <ctime>
#include <string>
#include <vector>
#include "model/model_export.h"

class MODEL_API CDateStringArray {
 public:
  CDateStringArray();
  // The format at index; beyond the list the last one; "%c" for an empty list.
  std::string GetFormat(int index) const;
  // The index of the format, appending it first when it is not there.
  int AddFormat(const std::string& format);
  int Count() const { return int(m_formats.size()); }
  // Replaces the whole list (the date/time format dialog's edited copy).
  void Assign(std::vector<std::string> formats) { m_formats = std::move(formats); }
  // Empties the list, puts back the four fixed formats and appends the
  // user's: section "DateTimeFormat", "nStrings" of them under "Format0",
  // "Format1", ... (a missing key gives an empty format).
  void Load();
  // Deletes the "Format%d" keys of the count stored before, then writes
  // "nStrings" and the formats from the fifth on.
  void Save() const;

 private:
  std::vector<std::string> m_formats;
};

MODEL_API CDateStringArray& GetDateFormats();

// Sets one category of the C library's locale (LC_TIME, ...) to `locale`
// ("" the user's own, from the environment) and puts the previous setting
// back when it goes. A locale the system does not have leaves the category
// as it was.
class MODEL_API CSetLocale {
 public:
  CSetLocale(int category, const char* locale);
  ~CSetLocale();
  CSetLocale(const CSetLocale&) = delete;
  CSetLocale& operator=(const CSetLocale&) = delete;

 private:
  int m_category;
  std::string m_previous;
};

// Broken-down date of an OLE automation date (days since 30 December 1899;
// before it the fraction counts forward from the day), to the second.
struct OleDateParts {
  int year, month, day, hour, minute, second;
};
MODEL_API OleDateParts OleDateSplit(double date);
// The OLE date of the parts (day may exceed nothing: the caller keeps it valid).
MODEL_API double OleDateMake(int year, int month, int day, int hour, int minute, int second);
MODEL_API int DaysInMonth(int year, int month);
// The date as text with the format's codes ("%c", "%#c", "%x", "%#x", "%X",
// the strftime field codes, the "#" flag dropping leading zeros); empty for
// years outside 100..9999. The text is the system's (UTF-8): the names of
// months and days come in the user's LC_TIME locale, converted to UTF-8
// from that locale's own character set. The format is read by the rule for
// texts of no recorded code page (xtext::read_outside): UTF-8 from a
// dialog, Windows-1252 from a script or a document.
MODEL_API std::string FormatOleDate(double date, const std::string& format);
// The same as a page's text (a script's text, Windows-1252), through the one
// conversion: "März" stays "März", and a month name Windows-1252 cannot
// hold shows its lost characters as '?', as every other page text.
MODEL_API std::string FormatOleDateOnPage(double date, const std::string& format);
// One strftime conversion ("%B", "%X", "%-d") of `tm` in the user's LC_TIME
// locale, as UTF-8: converted from that locale's own character set as the
// names of FormatOleDate are.
MODEL_API std::string FormatTimeConversion(const std::string& conversion, const std::tm& tm);
