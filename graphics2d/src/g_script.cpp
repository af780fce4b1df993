// The graphics library as an extension library of the scripting language:
// loadlib("lm_duv2a") registers G_ConfigureLine (redefine the dash pattern
// of pen styles 1 to 4) and FF_ParseText (split a label text into plain
// pieces and field references).
#include "g_script_p.h"

#include <cmath>
#include <new>
#include <vector>

#include "duv2a/duv2a.h"
#include "g_markup_p.h"
#include "lm_sl/ql_extension.h"
#include "xlib/x_mem.h"

namespace {


Datum* fail(CallInfo* ci, int32_t code) {
  ci->error = code;
  return nullptr;
}


// A script number truncated toward zero into lo..hi; false when it is no
// number or lies outside (so that no conversion ever overflows).
bool whole(double v, int32_t lo, int32_t hi, int32_t* out) {
  if (!std::isfinite(v)) return false;
  double t = std::trunc(v);
  if (t < lo || t > hi) return false;
  *out = int32_t(t);
  return true;
}

// Both results of FF_ParseText: a 1 x n string matrix of the pieces and a
// 1 x n real matrix of their kinds; null when memory runs out (nothing
// left allocated).
Datum* pieces_result(const std::vector<G_TEXTPIECE>& pieces) {
  auto* r = static_cast<Datum*>(x_malloc_0(3 * sizeof(Datum)));
  if (!r) return nullptr;
  r[1].type = DT_STRING_MATRIX;
  r[2].type = DT_REAL_MATRIX;
  int32_t n = pieces.empty() ? 1 : int32_t(pieces.size());
  if (!vn_AllocStringMatrix(&r[1].u.m, 1, n)) {
    x_free(r);
    return nullptr;
  }
  bool ok = true;
  if (pieces.empty()) {
    r[1].u.m.str[1] = ql_StrDup("");
    ok = r[1].u.m.str[1] != nullptr;
  }
  for (int32_t k = 1; ok && k <= int32_t(pieces.size()); ++k) {
    r[1].u.m.str[k] = ql_StrDup(pieces[size_t(k - 1)].text.c_str());
    ok = r[1].u.m.str[k] != nullptr;
  }
  if (ok && vn_AllocRealMatrix(&r[2].u.m, 1, n)) {
    r[2].u.m.re[1] = 0;
    for (int32_t k = 1; k <= int32_t(pieces.size()); ++k) r[2].u.m.re[k] = pieces[size_t(k - 1)].kind;
    return r;
  }
  vn_FreeStringMatrix(&r[1].u.m);
  x_free(r);
  return nullptr;
}

}  // namespace

Datum* G_ConfigureLine_(Datum* args, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  if (args[1].type != DT_REAL_MATRIX) return fail(ci, QL_E_ARGTYPE);
  if (args[1].u.m.count != 1) return fail(ci, QL_E_ARGFORMAT);
  if (args[2].type != DT_REAL_MATRIX) return fail(ci, QL_E_ARGTYPE);
  // The result first: a call that runs out of memory changes nothing.
  Datum* r = ql_number(0);
  if (!r) return fail(ci, QL_E_NOMEM);
  const MatrixDesc& m = args[2].u.m;
  int32_t style, lengths[16];
  if (m.count < 2 || m.count > 16) return r;
  if (!whole(args[1].u.m.re[1], INT32_MIN, INT32_MAX, &style)) return r;
  for (int32_t k = 1; k <= m.count; ++k) {
    // Dashes 0..500 at odd positions, gaps -250..-1 at even ones; the table
    // checks the positions, this keeps the conversion in range.
    if (!whole(m.re[k], -250, 500, &lengths[k - 1])) return r;
  }
  r[1].u.num = G__SetDashPattern(style, lengths, m.count);
  return r;
}

Datum* FF_ParseText_(Datum* args, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (args[1].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  if (args[1].u.m.count != 1) return fail(ci, QL_E_ARGFORMAT);
  if (ci->nresults != 2) return fail(ci, QL_E_NRESULTS);
  const char* text = args[1].u.m.str[1];
  std::vector<G_TEXTPIECE> pieces;
  try {
    // The lexer refuses a text only when its buffers cannot be had.
    if (text && !g_parse_fields(text, &pieces)) return fail(ci, QL_E_NOMEM);
  } catch (const std::bad_alloc&) {
    return fail(ci, QL_E_NOMEM);
  }
  Datum* r = pieces_result(pieces);
  return r ? r : fail(ci, QL_E_NOMEM);
}

int ql_autoload(ScriptContext* ctx) {
  // The library answers loadlib with 1 only when both functions are there.
  int ok = ql_register_function(ctx, "lm_duv2a.dll", "G_ConfigureLine_", "G_ConfigureLine", 2, 1);
  ok &= ql_register_function(ctx, "lm_duv2a.dll", "FF_ParseText_", "FF_ParseText", 1, 2);
  return ok;
}
