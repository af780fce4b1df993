// Argument checks and result values of the script functions of lm_ncdf.
#include "ncdf_args.h"

#include <climits>
#include <cmath>

#include "lm_sl/ql_extension.h"
#include "xlib/x_mem.h"

namespace ncdf {

Datum* fail(CallInfo* ci, uint32_t code) {
  ci->error = int32_t(code);
  return nullptr;
}

bool count_is(CallInfo* ci, std::initializer_list<int> counts) {
  for (int c : counts)
    if (ci->nargs == c) return true;
  ci->error = int32_t(QL_E_NARGS);
  return false;
}

bool is_real(const Datum& d) { return d.type == DT_REAL_MATRIX; }
bool is_string(const Datum& d) { return d.type == DT_STRING_MATRIX; }

int to_int(double x) {
  // The test is negated so that NaN, for which both comparisons are false, also ends in INT_MIN.
  // The bounds lie one beyond the int range because the cast drops the fraction: 2147483647.9
  // still gives 2147483647, while 2147483648.0 gives INT_MIN.
  if (!(x > double(INT_MIN) - 1.0 && x < double(INT_MAX) + 1.0)) return INT_MIN;
  return int(x);
}

int64_t to_int64(double x) {
  if (std::isnan(x)) return 0;
  // The limit is 2^63 as a double. From there on the cast would be undefined, so both ends are
  // tested before it.
  if (x >= 9.2233720368547758e18) return INT64_MAX;
  if (x <= -9.2233720368547758e18) return INT64_MIN;
  return int64_t(x);
}

bool real_arg(Datum* a, int k, CallInfo* ci, double* out) {
  // The comma operator drops the null pointer fail() returns and yields false, so the code is
  // stored and the check ends in one statement.
  if (!is_real(a[k])) return fail(ci, QL_E_ARGTYPE), false;
  if (a[k].u.m.count != 1) return fail(ci, QL_E_ARGFORMAT), false;
  *out = a[k].u.m.re[1];
  return true;
}

bool number_arg(Datum* a, int k, CallInfo* ci, int* out) {
  double x = 0;
  if (!real_arg(a, k, ci, &x)) return false;
  *out = to_int(x);
  return true;
}

bool text_arg(Datum* a, int k, CallInfo* ci, const char** out) {
  if (!is_string(a[k])) return fail(ci, QL_E_ARGTYPE), false;
  // Element arrays count from 1, so the single text is str[1]. A null element passes this check
  // and is handed on as it is.
  if (a[k].u.m.count != 1) return fail(ci, QL_E_ARGFORMAT), false;
  *out = a[k].u.m.str[1];
  return true;
}

bool vector_arg(Datum* a, int k, CallInfo* ci, const MatrixDesc** out) {
  if (!is_real(a[k])) return fail(ci, QL_E_ARGTYPE), false;
  *out = &a[k].u.m;
  return true;
}

Datum* number_result(CallInfo* ci, double x) {
  Datum* r = ql_number(x);
  return r ? r : fail(ci, QL_E_NOMEM);
}

Datum* text_result(CallInfo* ci, const char* text) {
  Datum* r = CreateString(text ? text : "");
  return r ? r : fail(ci, QL_E_NOMEM);
}

Datum* new_real_matrix(int rows, int cols) { return CreateRealMatrix(rows, cols); }

}  // namespace ncdf
