// Import of dBASE-style record files into an open netCDF file, and the
// missing values the import stores for blank numbers and dates.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ncdf/ncdf_names.h"

namespace ncdf {

inline constexpr int kXBaseMaxFields = 2000;
inline constexpr int kXBaseMaxFieldLength = 255;
// Name of the byte variable that marks deleted records (1) and valid ones (0).
inline constexpr const char* kXBaseMarkerName = "___Delete_NumberOfSamples___";

// What the import reports to its caller.
struct XBaseHooks {
  std::function<void()> record_done;   // after every valid record (a progress step)
  std::function<void(bool)> busy;      // wait cursor on (true) and off around define mode
};

// Copies `records` records from the stream's current position into file
// `id`: field k (0-based) goes to variable k, by the first letter of its
// type: "C" char (records x length), "D" date YYYYMMDD as days since
// 1899-12-30, "N" number (float and double variables only); other fields
// are read and not used. A "C" followed by a code page number ("C850")
// names the code page of the field's bytes: each byte is stored as the
// Windows-1252 byte of its character, "?" where Windows-1252 has none. A blank or unparsable number and an invalid date
// store the variable's missing value. Deleted records ("*") are skipped and
// marked in the marker variable when the file has one. 1 when every record
// was transferred; 0 for a bad id, vectors that disagree with the count,
// more than kXBaseMaxFields fields, a length of 0 or above
// kXBaseMaxFieldLength, a field without type text, a variable that cannot be
// inquired (all before reading), a short read or a failed write. After a
// failure the records before the failing one are written; the stream stays
// where reading stopped. The file's float missing value is settled first,
// also when the stream is null or the vectors disagree with `fields`.
NCDF_API int XBaseReadRecords(int id, std::FILE* stream, long records, long fields, const std::vector<int>& lengths,
                     const std::vector<const char*>& types, const XBaseHooks& hooks);

// The missing value of a variable (-1: of the file): its own
// "missing_value" of that type with one value, else (when it has none) the
// file's, else a new one of the largest finite value, written to the
// variable or to the global attributes.
NCDF_API float GetFloatMissingValue(int id, int var, const XBaseHooks* hooks = nullptr);
NCDF_API double GetDoubleMissingValue(int id, int var, const XBaseHooks* hooks = nullptr);

// The day number of a date (days from 30 December 1899); false for a date
// that does not exist.
NCDF_API bool XBaseDayNumber(int year, int month, int day, double* days);

}  // namespace ncdf
