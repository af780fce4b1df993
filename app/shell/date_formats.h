// Stand-in of the application's list of date/time formats (the shell keeps
// it in the profile): "%c", "%#c", "%x", "%X", then formats added by
// documents; and the formatting of OLE dates with these Windows-style codes
// in the user's LC_TIME locale.
#pragma once
#include <string>
#include <vector>

class CDateStringArray {
 public:
  CDateStringArray();
  // The format at index; beyond the list the last one; "%c" for an empty list.
  std::string GetFormat(int index) const;
  // The index of the format, appending it first when it is not there.
  int AddFormat(const std::string& format);
  int Count() const { return int(m_formats.size()); }

 private:
  std::vector<std::string> m_formats;
};

CDateStringArray& GetDateFormats();

// Broken-down date of an OLE automation date (days since 30 December 1899;
// before it the fraction counts forward from the day), to the second.
struct OleDateParts {
  int year, month, day, hour, minute, second;
};
OleDateParts OleDateSplit(double date);
// The OLE date of the parts (day may exceed nothing: the caller keeps it valid).
double OleDateMake(int year, int month, int day, int hour, int minute, int second);
int DaysInMonth(int year, int month);
// The date as text with the format's codes ("%c", "%#c", "%x", "%#x", "%X",
// the strftime field codes, the "#" flag dropping leading zeros); empty for
// years outside 100..9999.
std::string FormatOleDate(double date, const std::string& format);
