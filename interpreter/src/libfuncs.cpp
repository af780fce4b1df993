// Built-ins for compiled libraries and DLL functions,
// and the instruction that calls a DLL function.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lm_sl/ql_debug.h"
#include "opcodes.h"
#include "vnlib.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace ql {

namespace {

// Sets the error code and returns null, so that a built-in can report and leave in one statement.
Datum* fail(CallInfo* ci, uint32_t code) {
  ci->error = int32_t(code);
  return nullptr;
}
Datum* number(CallInfo* ci, double x) {
  Datum* r = ql_number(x);
  return r ? r : fail(ci, QL_E_NOMEM);
}
// count, then type, then shape
bool want_string(Datum* a, int k, CallInfo* ci) {
  // Arguments count from 1, so a[1] is the first. The comma form records the error and still
  // returns false.
  if (a[k].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE), false;
  if (a[k].u.m.count != 1) return fail(ci, QL_E_ARGFORMAT), false;
  return true;
}
// Elements of a string matrix count from 1 too, and an empty one may be a null pointer.
const char* string1(const Datum& d) { return d.u.m.str[1] ? d.u.m.str[1] : ""; }
// A file name of a script (Windows-1252) through the door of file names:
// none, said once, for a name that lost a character.
std::optional<xtext::SystemName> system_name(const char* function, const Datum& d) {
  return system_file_name(function, string1(d));
}

Datum* bi_loadvnlib(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (!want_string(a, 1, ci)) return nullptr;
  const auto path = system_name("loadvnlib", a[1]);
  // A refused file name is no script error: the result is 0 and the library is not read.
  return number(ci, path ? read_vnlib(ci->ctx, path->c_str()) : 0);
}

Datum* bi_savevnlib(Datum* a, CallInfo* ci) {
  if (ci->nargs < 1 || ci->nargs > 2) return fail(ci, QL_E_NARGS);
  if (!want_string(a, 1, ci)) return nullptr;
  if (ci->nargs == 2 && a[2].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  const auto path = system_name("savevnlib", a[1]);
  if (!path) return number(ci, 0);  // refused and said: nothing more to say
  // Without a second argument a null matrix is passed on.
  int ok = write_vnlib(ci->ctx, path->c_str(), ci->nargs == 2 ? &a[2].u.m : nullptr);
  ql_call_hook(ci->ctx, QL_EVENT_CODE_CHANGED, nullptr);
  return number(ci, ok);
}

Datum* bi_register_function(Datum* a, CallInfo* ci) {
  if (ci->nargs != 5) return fail(ci, QL_E_NARGS);
  for (int k = 1; k <= 4; ++k)
    if (!want_string(a, k, ci)) return nullptr;
  // Only the type is checked here, as the fifth argument may hold any number of strings.
  if (a[5].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  std::optional<xtext::SystemName> dll_name;
  // A null name skips the conversion and is passed on as null; only a name that was given and
  // refused ends the call with 0.
  if (a[1].u.m.str[1]) {
    dll_name = system_name("RegisterFunction", a[1]);
    if (!dll_name) return number(ci, 0);
  }
  const char* dll = dll_name ? dll_name->c_str() : nullptr;
  const char* exp = a[2].u.m.str[1];
  const char* rtype = a[3].u.m.str[1];
  const char* name = a[4].u.m.str[1];
  return number(ci, register_dll_function(ci->ctx, dll, exp, rtype, name, &a[5].u.m));
}

void op_extern_call(ScriptContext* ctx) {
  // Keeps the start of the name reference for the error text below, since by then pc has moved
  // past it and the argument count. The name begins 5 bytes in.
  const uint8_t* p = ctx->pc;
  Symbol* s = resolve_name(ctx, ctx->pc);
  int n = *ctx->pc++;
  need_values(ctx, n);
  if (!s || s->d.type != DT_DLL_FUNCTION) {
    // names in the code are at most 80 characters; cut anyway
    int len = std::min(ref_name_len(p), 80);
    std::string name(reinterpret_cast<const char*>(p) + 5, size_t(len > 0 ? len : 0));
    raise_error_text(QL_E_UNKNOWNFN, name.c_str());
  }
  call_dll_function(ctx, s, n);
}

}  // namespace

// The table gives only the highest argument counts; the functions check the exact number
// themselves. A failed registration is raised as out of memory.
void install_library_builtins(ScriptContext* ctx) {
  static const struct {
    const char* name;
    BuiltinFunction fn;
    int max_in, max_out;
  } rows[] = {
      {"loadvnlib", bi_loadvnlib, 1, 1},
      {"RegisterFunction", bi_register_function, 5, 1},
      {"savevnlib", bi_savevnlib, 2, 1},
  };
  for (const auto& r : rows)
    if (!ql_register_builtin(ctx, r.name, r.fn, r.max_in, r.max_out, 0)) raise_error(QL_E_NOMEM);
  install_objxml_builtins(ctx);
}

void install_library_handlers(void (**table)(ScriptContext*)) { table[OP_EXTERN_CALL] = op_extern_call; }

}  // namespace ql
