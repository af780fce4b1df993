// srand and rand: the numerics layer's generator seeded from a text phrase.
#include <cmath>
#include <cstdio>
#include <string>

#include "kvmath/math_random.h"
#include "lib_args.h"
#include "lib_functions.h"
#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"

using namespace lmlib;

namespace {

void seed_phrase(const char* phrase) {
  int32_t s1 = 0, s2 = 0;
  math_seed(phrase, &s1, &s2);
  math_seed2(&s1, &s2);
}

std::string number_phrase(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%40.30lf", v);
  return buf;
}

}  // namespace

Datum* srand_(Datum* a, CallInfo* ci) {
  if (ci->nargs > 1) return fail(ci, QL_E_NARGS);
  if (ci->nargs == 0) {
    seed_phrase("0");
    return or_no_memory(new_number(1), ci);
  }
  const Datum& d = a[1];
  if (d.type != DT_REAL_MATRIX && d.type != DT_STRING_MATRIX && d.type != DT_COMPLEX_MATRIX)
    return fail(ci, QL_E_ARGTYPE);
  if (d.u.m.count != 1) return fail(ci, QL_E_ARGFORMAT);
  if (d.type == DT_STRING_MATRIX)
    seed_phrase(d.u.m.str[1] ? d.u.m.str[1] : "");
  else if (d.type == DT_REAL_MATRIX)
    seed_phrase(number_phrase(d.u.m.re[1]).c_str());
  else
    seed_phrase(number_phrase(d.u.m.cx[1].re + d.u.m.cx[1].im).c_str());
  return or_no_memory(new_number(1), ci);
}

Datum* rand_(Datum* a, CallInfo* ci) {
  if (ci->nargs > 2) return fail(ci, QL_E_NARGS);
  if (ci->nargs == 0) return or_no_memory(new_number(math_random()), ci);
  double rows = 0, cols = 0;
  if (ci->nargs == 1) {
    if (a[1].type != DT_REAL_MATRIX) return fail(ci, QL_E_ARGTYPE);
    if (a[1].u.m.count != 2) return fail(ci, QL_E_ARGFORMAT);
    rows = a[1].u.m.re[1];
    cols = a[1].u.m.re[2];
  } else {
    if (a[1].type != DT_REAL_MATRIX || a[2].type != DT_REAL_MATRIX) return fail(ci, QL_E_ARGTYPE);
    if (a[1].u.m.count != 1 || a[2].u.m.count != 1) return fail(ci, QL_E_ARGFORMAT);
    rows = a[1].u.m.re[1];
    cols = a[2].u.m.re[1];
  }
  // NaN truncates to 0 and fails with the other sizes of nothing.
  int32_t r = to_int(rows), c = to_int(cols);
  if (r <= 0 || c <= 0) return fail(ci, QL_E_ERROR);
  // A size beyond what a matrix can count is refused as it is asked, never
  // cut down to the largest one and filled.
  if (std::trunc(rows) * std::trunc(cols) > double(INT32_MAX)) return fail(ci, QL_E_NOMEM);
  Datum* res = new_real(r, c);
  if (!res) return fail(ci, QL_E_NOMEM);
  // Filling gigabytes takes a while: the user may stop it between pieces.
  constexpr int32_t kPiece = 1 << 20;
  double* v = res[1].u.m.re;
  for (int32_t k = 1, n = res[1].u.m.count; k <= n; ++k) {
    if (k % kPiece == 0 && ci->ctx && ql_abort(ci->ctx)) {
      vn_FreeMatrix(&res[1]);
      x_free(res);
      return fail(ci, QL_E_INTERRUPT);
    }
    v[k] = math_random();
  }
  return res;
}
