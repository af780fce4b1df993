// The format engine of the formatted message boxes: a printf-like format
// applied to script values row by row (widget-free).
#pragma once
#include <cstdint>
#include <string>

#include "lm_sl/ql_value.h"
#include "lm_lib/format_export.h"

namespace lmlib {

// The longest text the engine makes; a longer one is "out of memory".
constexpr size_t kMaxFormattedText = size_t(256) << 20;

// Applies `format` (null gives the empty text) to the n values (values[0]
// to values[n-1]): for each row of the values the whole format, each
// conversion printing every column of that row of its value. 0 with the
// text in *out; 0xE0000001 for values of a wrong type or differing row
// counts, a missing or mistyped argument or an unknown conversion;
// 0xE0000002 for a text beyond `limit` (huge widths included).
FORMAT_API uint32_t format_values(const char* format, const Datum* values, int n, std::string* out,
                       size_t limit = kMaxFormattedText);

}  // namespace lmlib
