// Attribute values as the netCDF dialog shows and edits them: the text of
// a value, the value of a typed text, the dialog's caption of a path.
#pragma once
#include <string>
#include <vector>

#include "ncdf/ncdf_names.h"  // NCDF_API

namespace ncdf {

// Lines of the attribute list are cut to this many characters.
inline constexpr size_t kAttrLineMax = 779;

// The value of attribute `name` of variable `var` (-1: global) as text:
// bytes "%u", shorts and longs "%d", floats and doubles "%.4g" (long form:
// "%.20g" for an attribute named "missing_value"), joined by ", "; char
// values with "\" written "\\", a tab "\t" and a newline "\n". The short form
// (list lines) is cut to kAttrLineMax characters; the long form (the value
// field) is whole. Empty when the attribute cannot be read. *type_name gets
// "byte" ... "double" (may be null).
NCDF_API std::string FormatAttributeValue(int ncid, int var, const char* name, bool long_form,
                                          std::string* type_name);

// The bytes to write for a typed text into an attribute of `type` and
// current `length`: char values undo the escapes of FormatAttributeValue;
// numbers are a comma-separated list of exactly `length` values, each of
// the attribute's kind and range (bytes 0..255, shorts, longs as integers;
// floats and doubles any number). False, with nothing in *out, when the
// text does not fit.
NCDF_API bool AttributeBytes(int type, int length, const std::string& text, std::vector<unsigned char>* out);

// The caption of a path: the whole path when it fits `max` characters,
// else shortened with "/..." (the end of the path) or "/.../" (the name).
NCDF_API std::string CaptionOfPath(const std::string& path, int max);

}  // namespace ncdf
