// Small helpers shared by the layer and dataset script objects: argument
// reading with range checks on the double before any conversion, and the
// result values.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "diagram_script.h"
#include "duv2a/duv2a.h"
#include "duv2a/duv2a_fill.h"
#include "lm_sl/ql_value.h"
#include "kvstore/script_values.h"

namespace diagram {

inline intptr_t AsResult(Datum* d) { return reinterpret_cast<intptr_t>(d); }

inline intptr_t Fail(ObjStatus* st, uint32_t code) {
  st->error = int32_t(code);
  return 0;
}

// The first element of a real argument (NaN for anything else).
inline double Arg(const ScriptCall& c, int k) {
  const Datum& d = c.args[k];
  if (!SvIsReal(d) || SvCount(d) < 1) return NAN;
  return SvElem(d, 1);
}

// A value truncated toward zero when it lies, as a double, within lo..hi;
// NaN and values outside are refused.
inline bool TruncIn(double v, double lo, double hi, int64_t* out) {
  if (!(v >= lo && v <= hi)) return false;
  *out = int64_t(std::trunc(v));
  return true;
}

// A length in cm as 0.1 mm, truncated, within lo..hi (0.1 mm).
inline bool CmIn(double cm, double lo, double hi, int64_t* out) {
  if (!std::isfinite(cm)) return false;
  const double v = std::trunc(cm * 100);
  if (!(v >= lo && v <= hi)) return false;
  *out = int64_t(v);
  return true;
}

// The first text of a string argument ("" for an empty element).
inline std::string Text(const ScriptCall& c, int k) {
  const Datum& d = c.args[k];
  if (!SvIsString(d) || d.u.m.count < 1 || !d.u.m.str[1]) return {};
  return d.u.m.str[1];
}

inline intptr_t Num(ScriptCall& c, double v) { return AsResult(SvNumber(v, &c.status->error)); }

inline intptr_t Row(ScriptCall& c, const std::vector<double>& v) {
  Datum* r = SvMatrix(1, int(v.size()), &c.status->error);
  if (r)
    for (size_t k = 0; k < v.size(); ++k) r[1].u.m.re[k + 1] = v[k];
  return AsResult(r);
}

// rows x cols filled column by column from v.
inline intptr_t Matrix(ScriptCall& c, int rows, int cols, const std::vector<double>& v) {
  Datum* r = SvMatrix(rows, cols, &c.status->error);
  if (r)
    for (size_t k = 0; k < v.size() && k < size_t(rows * cols); ++k) r[1].u.m.re[k + 1] = v[k];
  return AsResult(r);
}

inline intptr_t Str(ScriptCall& c, const std::string& s) {
  Datum* r = CreateString(s.c_str());
  if (!r) return Fail(c.status, QL_E_NOMEM);
  return AsResult(r);
}

// A 1 x n string matrix; nothing for an empty list.
inline intptr_t Strings(ScriptCall& c, const std::vector<std::string>& items) {
  if (items.empty()) return 0;
  Datum* r = CreateStringMatrix(1, int32_t(items.size()));
  if (!r) return Fail(c.status, QL_E_NOMEM);
  for (size_t k = 0; k < items.size(); ++k) r[1].u.m.str[k + 1] = ql_StrDup(items[k].c_str());
  return AsResult(r);
}

// A handle result that could not be made is an allocation failure.
inline intptr_t HandleResult(ScriptCall& c, int h) {
  if (!h) return Fail(c.status, QL_E_NOMEM);
  return Num(c, h);
}

}  // namespace diagram
