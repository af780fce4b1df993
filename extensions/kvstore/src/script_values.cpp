// Script argument reading and get results of the page objects' callbacks.
#include "kvstore/script_values.h"

#include <cmath>

#include "xlib/x_mem.h"

bool SvIsReal(const Datum& d) { return d.type == DT_REAL_MATRIX || d.type == DT_REAL_SCALAR; }
bool SvIsString(const Datum& d) { return d.type == DT_STRING_MATRIX; }
int SvCount(const Datum& d) { return d.type == DT_REAL_SCALAR ? 1 : d.u.m.count; }

// Elements count from 1 and k is not checked here; callers compare it with SvCount first.
double SvElem(const Datum& d, int k) { return d.type == DT_REAL_SCALAR ? d.u.num : d.u.m.re[k]; }

int32_t SvInt(const Datum& d) {
  double x = SvElem(d, 1);
  if (std::isnan(x)) return 0;
  // Out-of-range numbers are clamped, since casting them would be undefined: 1e10 gives INT32_MAX.
  // SvToInt refuses such numbers instead.
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return int32_t(x);
}

// The bounds lie one beyond the int range because the fraction is cut off afterwards:
// -2147483648.5 is accepted and gives INT32_MIN.
bool SvToInt(double x, int32_t* out) {
  *out = 0;
  // Compared before any conversion: a NaN fails both tests.
  if (!(x > -2147483649.0 && x < 2147483648.0)) return false;
  *out = int32_t(std::trunc(x));
  return true;
}

int SvHandle(const Datum& d, int k) {
  if (!SvIsReal(d) || k < 1 || k > SvCount(d)) return 0;
  int32_t h = 0;
  // 0 stands for no handle, whether the number is out of range, NaN or below 1; 2.9 gives handle
  // 2.
  return SvToInt(SvElem(d, k), &h) && h >= 1 ? h : 0;
}

bool SvCheckReal(const Datum& d, int count, int32_t* error) {
  if (!SvIsReal(d)) return *error = int32_t(QL_E_ARGTYPE), false;
  if (SvCount(d) != count) return *error = int32_t(QL_E_ARGFORMAT), false;
  return true;
}

Datum* SvNumber(double x, int32_t* error) {
  Datum* r = ql_number(x);
  if (!r) *error = int32_t(QL_E_NOMEM);
  return r;
}

Datum* SvMatrix(int rows, int cols, int32_t* error) {
  Datum* r = CreateRealMatrix(rows, cols);
  if (!r) {
    *error = int32_t(QL_E_NOMEM);
    return nullptr;
  }
  return r;
}

Datum* SvColor(uint32_t color, int32_t* error) {
  Datum* r = SvMatrix(1, 3, error);
  if (!r) return nullptr;
  // The lowest byte comes first: 0x0A141E gives 30, 20, 10.
  for (int i = 0; i < 3; ++i) r[1].u.m.re[i + 1] = double((color >> (8 * i)) & 0xFF);
  return r;
}

bool SvReadColor(const Datum& d, uint32_t* color) {
  if (!SvIsReal(d) || SvCount(d) != 3) return false;
  uint32_t c = 0;
  for (int i = 0; i < 3; ++i) {
    // Cut off before the range test, so 255.9 passes as 255 and -0.5 as 0, while NaN is refused.
    double v = std::trunc(SvElem(d, i + 1));
    if (!(v >= 0 && v <= 255)) return false;
    c |= uint32_t(v) << (8 * i);
  }
  *color = c;
  return true;
}
