// Argument checks and result records shared by every script function of
// lm_lib (private to the library).
#pragma once
#include <cmath>
#include <cstdint>

#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"

namespace lmlib {


inline Datum* fail(CallInfo* ci, uint32_t code) {
  ci->error = int32_t(code);
  return nullptr;
}

// 0 when the argument is a text (a string matrix of one element), else the
// code to fail with.
inline uint32_t check_text(const Datum& d) {
  if (d.type != DT_STRING_MATRIX) return QL_E_ARGTYPE;
  return d.u.m.count == 1 ? 0 : uint32_t(QL_E_ARGFORMAT);
}
// 0 when the argument is a number (a real matrix of one element).
inline uint32_t check_number(const Datum& d) {
  if (d.type != DT_REAL_MATRIX) return QL_E_ARGTYPE;
  return d.u.m.count == 1 ? 0 : uint32_t(QL_E_ARGFORMAT);
}
// The element of a text (may be null) and the value of a number.
inline const char* text_of(const Datum& d) { return d.u.m.str[1]; }
inline double number_of(const Datum& d) { return d.u.m.re[1]; }

// A double truncated toward zero into an int; NaN gives 0, values beyond the
// range the nearest bound.
inline int32_t to_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}
// The low 32 bits of a double truncated toward zero (window numbers, the
// integer conversions of the format engine); NaN and infinities give 0.
inline uint32_t low32(double v) {
  if (!std::isfinite(v)) return 0;
  double t = std::trunc(v);
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return uint32_t(m);
}

// New result records (1-based, the value at [1]) for the interpreter; null
// when memory runs out.
Datum* new_real(int32_t rows, int32_t cols);
Datum* new_strings(int32_t rows, int32_t cols);
// A text result; null text gives the null element, as CreateString does.
Datum* new_text(const char* text);
Datum* new_number(double v);
// Fails the call with QL_E_NOMEM when r is null.
inline Datum* or_no_memory(Datum* r, CallInfo* ci) { return r ? r : fail(ci, QL_E_NOMEM); }

}  // namespace lmlib
