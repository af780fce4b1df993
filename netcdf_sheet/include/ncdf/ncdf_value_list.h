// Typed value lists: a text of delimited values split into records and
// fields, each field classified as empty, integer, real or text. The dialog
// and the worksheet read the comma-separated values a user types for an
// attribute with it.
#pragma once
#include <string>

#include "ncdf/ncdf_names.h"  // NCDF_API

namespace ncdf {

enum ValueType { kValueEmpty = 1, kValueInteger = 2, kValueReal = 3, kValueText = 4, kValueRecordEnd = 6 };

// One field or record end, in input order.
struct ValueToken {
  int type = 0;
  std::string text;  // "\n" for a record end; numbers keep "." as decimal point
  ValueToken* next = nullptr;
};

// Separator modes besides a separator character.
inline constexpr int kSepBlanks = 32;  // runs of blanks and tabs
inline constexpr int kSepBlank = 8;    // one blank

// Splits `text` (a copy is read, the caller's text is left alone) into
// records and fields. `separator` is kSepBlanks, kSepBlank or the separator
// character; `decimal` the decimal character; `record_end` the record end
// character (0: the whole text is one record). Writes the number of record
// ends and the largest number of fields of one record (either may be null).
// Returns the head of the token list, null for none; free it with
// FreeValueList. Never fails on any input: a parse error returns the tokens
// found before it. Parses may nest (the state is per call).
NCDF_API ValueToken* ParseValueList(const char* text, int separator, char decimal, char record_end, int* records,
                           int* max_fields);
NCDF_API void FreeValueList(ValueToken* head);

// The type a field's text gets (the same rule ParseValueList uses); `text`
// is rewritten with "." for the decimal character when it is a number.
NCDF_API int ClassifyValue(std::string* text, char decimal);
// The value of a number field's text (blanks around it allowed); false for
// any text that is not a decimal number.
NCDF_API bool ValueAsDouble(const std::string& text, double* value);

}  // namespace ncdf
