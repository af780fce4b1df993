// AutoScaleLin, AutoScaleLog, Round, RoundUp, RoundDown: argument checks
// around the scaling and rounding of lm_util.
#include "lib_args.h"
#include "lib_functions.h"
#include "util/util_round.h"
#include "util/util_scale.h"

using namespace lmlib;

namespace {

// Script entry points that check the argument count and types, hand the plain numbers to the util
// scaling and rounding functions, and return a newly allocated result. Both scaling entries pack
// their result here as one row in the order low, high, step, count. The three rounding entries
// differ only in the function pointer they give to round_with. Matrix elements are indexed from 1,
// and bad arguments or a failed allocation leave through fail with an error code.
Datum* scale_result(double lo, double hi, double step, int count, CallInfo* ci) {
  Datum* r = new_real(1, 4);
  if (!r) return fail(ci, QL_E_NOMEM);
  double* e = r[1].u.m.re;
  e[1] = lo;
  e[2] = hi;
  e[3] = step;
  e[4] = count;
  return r;
}

// Checks the first n arguments as numbers, in order.
uint32_t check_numbers(Datum* a, int n) {
  for (int k = 1; k <= n; ++k)
    if (uint32_t e = check_number(a[k])) return e;
  return 0;
}

Datum* round_with(Datum* a, CallInfo* ci, double (*fn)(double, int)) {
  if (ci->nargs < 1 || ci->nargs > 2) return fail(ci, QL_E_NARGS);
  if (a[1].type != DT_REAL_MATRIX) return fail(ci, QL_E_ARGTYPE);
  int digits = 3;
  if (ci->nargs == 2) {
    if (uint32_t e = check_number(a[2])) return fail(ci, e);
    int32_t d = to_int(number_of(a[2]));
    // A digit count outside 0 to 79 raises no error: 80 or -1 leaves the default of 3 in force.
    if (d >= 0 && d <= 79) digits = d;
  }
  const MatrixDesc& m = a[1].u.m;
  Datum* r = new_real(m.rows, m.cols);
  if (!r) return fail(ci, QL_E_NOMEM);
  for (int32_t k = 1; k <= m.count; ++k) r[1].u.m.re[k] = fn(m.re[k], digits);
  return r;
}

}  // namespace

Datum* AutoScaleLin_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 2 || ci->nargs > 3) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_numbers(a, ci->nargs)) return fail(ci, e);
  double lo = number_of(a[1]), hi = number_of(a[2]), step = 0;
  int digits = 0;
  // The limits go in by address, so the result carries whatever the scaling left in them; digits
  // is filled but not returned.
  int count = ci->nargs == 3 ? util_auto_scale_n(&lo, &hi, &step, &digits, to_int(number_of(a[3])))
                             : util_auto_scale(&lo, &hi, &step, &digits, UTIL_SCALE_LINEAR);
  return scale_result(lo, hi, step, count, ci);
}

Datum* AutoScaleLog_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_numbers(a, 2)) return fail(ci, e);
  double lo = number_of(a[1]), hi = number_of(a[2]), step = 0;
  int digits = 0;
  int count = util_auto_scale(&lo, &hi, &step, &digits, UTIL_SCALE_LOG);
  return scale_result(lo, hi, step, count, ci);
}

Datum* Round_(Datum* a, CallInfo* ci) { return round_with(a, ci, util_round); }
Datum* RoundUp_(Datum* a, CallInfo* ci) { return round_with(a, ci, util_round_up); }
Datum* RoundDown_(Datum* a, CallInfo* ci) { return round_with(a, ci, util_round_down); }
