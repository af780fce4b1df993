// Reading script arguments and building get results for the class
// callbacks of page objects, over the interpreter's exported value API.
#pragma once
#include <cstdint>

#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"
#include "kvstore/kvstore_export.h"

// A real value (real matrix or real scalar record).
KVSTORE_API bool SvIsReal(const Datum& d);
KVSTORE_API bool SvIsString(const Datum& d);
// Element count (1 for a scalar record).
KVSTORE_API int SvCount(const Datum& d);
// Element k (1-based) of a real value.
KVSTORE_API double SvElem(const Datum& d, int k);
// Element 1 truncated toward zero to a 32-bit integer (saturating; NaN 0).
KVSTORE_API int32_t SvInt(const Datum& d);
// A number a script gives where an integer belongs (flags, an index, a
// count, a position): truncated toward zero when it lies within int32.
// NaN, the infinities and numbers beyond are refused (false, *out 0): the
// conversion of such a double is undefined, and no saturated value would be
// what the script meant.
KVSTORE_API bool SvToInt(double x, int32_t* out);
// Element k (1-based) of a real value as an object handle: truncated toward
// zero, and 0 (no object) for anything that is no number within 1..2^31-1.
KVSTORE_API int SvHandle(const Datum& d, int k);
// Checks a real argument with exactly `count` elements: sets the status
// error (type, then size) and returns false when it is not.
KVSTORE_API bool SvCheckReal(const Datum& d, int count, int32_t* error);
// A new 1-based result holding a number (null and *error 0xE0000002 when
// out of memory).
KVSTORE_API Datum* SvNumber(double x, int32_t* error);
// A new 1-based rows x cols real matrix; its elements are at
// result[1].u.m.re[1..]. Null and *error 0xE0000002 when out of memory.
KVSTORE_API Datum* SvMatrix(int rows, int cols, int32_t* error);
// A 1 x 3 matrix of the red, green and blue bytes of a COLORREF.
KVSTORE_API Datum* SvColor(uint32_t color, int32_t* error);
// A COLORREF from a 1 x 3 real argument with components 0..255 (after
// truncation); false when the count or a component is out of range.
KVSTORE_API bool SvReadColor(const Datum& d, uint32_t* color);
