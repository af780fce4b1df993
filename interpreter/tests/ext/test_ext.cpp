// A test extension library written as a third party would write one: it
// includes only the interpreter's public headers and registers functions
// of every argument kind from its ql_autoload.
#include <cmath>
#include <cstring>
#include <string>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"

namespace {

const char* const kLib = "lm_testext";
int g_autoloads = 0;
int g_loads = 0;
int g_calls = 0;

__attribute__((constructor)) void on_load() { ++g_loads; }

Datum* fail(CallInfo* ci, int32_t code) {
  ci->error = code;
  return nullptr;
}

}  // namespace

// The registered functions: exports with C names, as a loader finds them.
#define EXT_EXPORT extern "C" __attribute__((visibility("default")))

// ext_add(a, b): two real numbers.
EXT_EXPORT Datum* ext_add(Datum* args, CallInfo* ci) {
  ++g_calls;
  if (ci->nargs != 2) return fail(ci, int32_t(0xE0000006));
  double a = 0, b = 0;
  if (ql_GetVar(args, ci, "dd", &a, &b) != 0) return nullptr;
  return ql_number(a + b);
}

// ext_kind(x): the type code the function received (registered so that
// real scalars arrive as they are).
EXT_EXPORT Datum* ext_kind(Datum* args, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, int32_t(0xE0000006));
  return ql_number(args[1].type);
}

// ext_sum(M): the sum of a real matrix and its shape as a 1 x 3 matrix.
EXT_EXPORT Datum* ext_sum(Datum* args, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, int32_t(0xE0000006));
  MatrixDesc m{};
  if (ql_GetVar(args, ci, "D", &m) != 0) return nullptr;
  double sum = 0;
  for (int k = 1; k <= m.count; ++k) sum += m.re[k];
  Datum* r = ql_build_params(nullptr, "d", 0.0);
  if (!r) return fail(ci, int32_t(0xE0000002));
  vn_FreeRealMatrix(&r[1].u.m);
  if (!vn_AllocRealMatrix(&r[1].u.m, 1, 3)) {
    ql_FreeArgs(nullptr, r, nullptr);
    return fail(ci, int32_t(0xE0000002));
  }
  r[1].u.m.re[1] = sum;
  r[1].u.m.re[2] = m.rows;
  r[1].u.m.re[3] = m.cols;
  return r;
}

// ext_upper(s): the text in capitals.
EXT_EXPORT Datum* ext_upper(Datum* args, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, int32_t(0xE0000006));
  const char* s = nullptr;
  if (ql_GetVar(args, ci, "s", &s) != 0) return nullptr;
  std::string t = s;
  // ASCII letters only, as the language folds its words: the C library's
  // toupper follows the host's locale and leaves 'i' alone in a Turkish one.
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return CreateString(t.c_str());
}

// ext_cabs(z): the modulus of the first element of a complex matrix.
EXT_EXPORT Datum* ext_cabs(Datum* args, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, int32_t(0xE0000006));
  if (args[1].type != DT_COMPLEX_MATRIX) return fail(ci, int32_t(0xE0000008));
  if (args[1].u.m.count < 1) return fail(ci, int32_t(0xE0000009));
  QlComplex z = args[1].u.m.cx[1];
  return ql_number(std::hypot(z.re, z.im));
}

// ext_nargs(...): how many arguments arrived (up to 40).
EXT_EXPORT Datum* ext_nargs(Datum*, CallInfo* ci) { return ql_number(ci->nargs); }

// ext_is_object(x): 1 for a collected object.
EXT_EXPORT Datum* ext_is_object(Datum* args, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, int32_t(0xE0000006));
  GcObject* o = nullptr;
  int rc = ql_GetVar(args, ci, "o", &o);
  ci->error = 0;  // a wrong type is the answer 0 here
  return ql_number(rc == 0 && o ? 1 : 0);
}

// ext_pair(x): two results, x and 2x.
EXT_EXPORT Datum* ext_pair(Datum* args, CallInfo* ci) {
  double x = 0;
  if (ci->nargs != 1) return fail(ci, int32_t(0xE0000006));
  if (ql_GetVar(args, ci, "d", &x) != 0) return nullptr;
  return ql_build_params(nullptr, "dd", x, 2 * x);
}

// ext_fail(code): fails with that code through the call record.
EXT_EXPORT Datum* ext_fail(Datum* args, CallInfo* ci) {
  double code = 0;
  if (ql_GetVar(args, ci, "d", &code) != 0) return nullptr;
  return fail(ci, int32_t(uint32_t(code)));
}

// ext_raise(text): raises a script error with the text.
EXT_EXPORT Datum* ext_raise(Datum* args, CallInfo* ci) {
  const char* s = "";
  if (ql_GetVar(args, ci, "s", &s) != 0) return nullptr;
  vn_Error(ci->ctx, s);
}

// ext_callback(name, x): calls the script function name with x from C and
// returns its result, or -1 with the failure code in the exception text.
EXT_EXPORT Datum* ext_callback(Datum* args, CallInfo* ci) {
  const char* name = nullptr;
  double x = 0;
  if (ci->nargs != 2) return fail(ci, int32_t(0xE0000006));
  if (ql_GetVar(args, ci, "sd", &name, &x) != 0) return nullptr;
  Datum* in = ql_build_params(nullptr, "d", x);
  CallInfo inner{0, 1, 1, nullptr};
  Datum* out = nullptr;
  int ok = vn_ExecuteFunction_2(ci->ctx, name, in, &out, &inner);
  ql_FreeArgs(in, nullptr, &inner);
  if (!ok) return ql_number(-double(uint32_t(inner.error)));
  Datum* r = ql_CopyDatum(&out[1]);
  ql_FreeArgs(nullptr, out, &inner);
  return r;
}

// ext_counts(): loads of the library, ql_autoload calls and ext_add calls,
// as many of them as the caller wants.
EXT_EXPORT Datum* ext_counts(Datum*, CallInfo* ci) {
  int n = ci->nresults < 1 ? 1 : ci->nresults > 3 ? 3 : ci->nresults;
  return ql_build_params(nullptr, std::string("iii", size_t(n)).c_str(), g_loads, g_autoloads, g_calls);
}

EXT_EXPORT int ql_autoload(ScriptContext* ctx) {
  ++g_autoloads;
  struct {
    const char* exp;
    const char* name;
    int in, out, flags;
  } rows[] = {
      {"ext_add", "ext_add", 2, 1, 0},         {"ext_kind", "ext_kind", 1, 1, 1},
      {"ext_sum", "ext_sum", 1, 1, 0},         {"ext_upper", "ext_upper", 1, 1, 0},
      {"ext_cabs", "ext_cabs", 1, 1, 0},       {"ext_nargs", "ext_nargs", 40, 1, 0},
      {"ext_is_object", "ext_is_object", 1, 1, 0}, {"ext_pair", "ext_pair", 1, 2, 0},
      {"ext_fail", "ext_fail", 1, 1, 0},       {"ext_raise", "ext_raise", 1, 1, 0},
      {"ext_callback", "ext_callback", 2, 1, 0}, {"ext_counts", "ext_counts", 0, 3, 0},
  };
  int n = 0;
  for (const auto& r : rows) n += ql_register_function_ex(ctx, kLib, r.exp, r.name, r.in, r.out, r.flags);
  // an export that does not exist and an ordinal are refused
  n -= ql_register_function(ctx, kLib, "no_such_export", "ext_missing", 1, 1);
  n -= ql_register_function(ctx, kLib, "#3", "ext_ordinal", 1, 1);
  return n;
}

