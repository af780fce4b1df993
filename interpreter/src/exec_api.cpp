// The C calling interface: values and argument arrays for C code, and calls
// of script functions and built-ins by name from hosts and extensions.
#include <cstdarg>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "opcodes.h"
#include "services.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"

using namespace ql;

namespace {

bool valid(ScriptContext* ctx) { return ctx && ctx->magic == kMagic; }

// The innermost context running in ctx: an evaluation child holds the
// symbols while it runs.
ScriptContext* innermost(ScriptContext* ctx) {
  while (ctx && ctx->child) ctx = ctx->child;
  return ctx;
}

bool takes_over(int type) {
  return type == DT_REAL_MATRIX || type == DT_STRING_MATRIX || type == DT_COMPLEX_MATRIX ||
         type == DT_OBJECT_MATRIX || type == DT_VARIANT_MATRIX || type == DT_GC_OBJECT;
}

Datum* new_array(int n) {
  return static_cast<Datum*>(x_malloc_0(sizeof(Datum) * size_t(n + 1)));
}

// A record from ql_number and friends as C code expects it: a real scalar
// becomes a 1 x 1 real matrix.
bool normalise(Datum* d) {
  if (d->type != DT_REAL_SCALAR) return true;
  double x = d->u.num;
  MatrixDesc m{};
  if (!vn_AllocRealMatrix(&m, 1, 1)) return false;
  m.re[1] = x;
  d->type = DT_REAL_MATRIX;
  d->u.m = m;
  d->ops = nullptr;
  return true;
}

// Runs the script function s on copies of args[1..n] in the state the
// context is in, and takes its one result into *result. Raises on failure;
// the caller restores the state.
void run_script_call(ScriptContext* ctx, Symbol* s, Datum* args, int n, Datum* result) {
  if (ctx->top + n + s->fn.stack_need + 34 >= ctx->stack + kStackSlots) raise_error_text(QL_E_STACKOVF, s->d.name);
  for (int k = 1; k <= n; ++k) {
    int t = args[k].type;
    if (t < DT_REAL_MATRIX || t > DT_REAL_SCALAR || t == DT_FUNCTION_REF) raise_error_text(QL_E_ARGTYPE, s->d.name);
    Datum copy;
    make_value_copy(&copy, &args[k]);
    push_value(ctx, copy);
  }
  // call name n 0, stop: a block of its own, so that the running code and
  // the return positions of active frames stay where they are
  size_t len = std::strlen(s->d.name);
  if (len > 80) len = 80;
  std::vector<uint8_t> code;
  code.push_back(OP_CALL);
  code.push_back(uint8_t(-int(len + 4)));
  code.insert(code.end(), 4, 0);
  code.insert(code.end(), s->d.name, s->d.name + len);
  code.push_back(uint8_t(n));
  code.push_back(0);
  code.push_back(OP_STOP);
  Datum* base = ctx->top - n;
  run_block(ctx, code.data());
  if (ctx->top != base + 1) raise_error_text(QL_E_INTERNAL, s->d.name);
  Datum* r = ctx->top;
  if (r->type == DT_REAL_SCALAR) scalar_to_matrix(r);
  if (!takes_over(r->type)) {
    x_debug_trace("type error (%d) in %s\n", r->type, s->d.name);
    raise_error(QL_E_INTERNAL);
  }
  *result = *r;
  result->ops = nullptr;
  result->name = nullptr;
  --ctx->top;
}

// The running state a call from C must leave as it found it.
struct SavedState {
  Datum* top;
  Frame* frame;
  const uint8_t* pc;
  const uint8_t* code_base;
  int stop, brk, cont;
  explicit SavedState(ScriptContext* c)
      : top(c->top), frame(c->frame), pc(c->pc), code_base(c->code_base), stop(c->stop_flag),
        brk(c->break_flag), cont(c->continue_flag) {}
  void restore(ScriptContext* c, bool report_unwinding) const {
    int abortable = c->abortable;
    if (!report_unwinding) c->abortable = 0;  // unwinding reports only through output
    try {
      unwind_frames(c, frame);
    } catch (...) {
      // The caller reports the error that led here; an interrupt raised while the frames are
      // unwound must not stop the restoring.
    }
    c->abortable = abortable;
    while (c->top > top) {
      Datum v = *c->top--;
      free_datum_data(&v);
    }
    c->pc = pc;
    c->code_base = code_base;
    c->stop_flag = stop;
    c->break_flag = brk;
    c->continue_flag = cont;
  }
};

// Error of a call from C: recorded in the context, and reported when no
// script is running (the host is the caller and nobody else would say it).
void note_error(ScriptContext* ctx, uint32_t code, const char* message, bool idle, CallInfo* ci,
                std::string* raised) {
  ci->error = int32_t(code);
  record_exception(ctx, code, message);
  if (raised) *raised = message ? message : "";
  if (idle) run_failed(ctx, code, report_last_exception(ctx));
}

int call_builtin_from_c(ScriptContext* ctx, Symbol* s, Datum* args, Datum** results, CallInfo* ci,
                        std::string* raised) {
  if (ci->nargs > s->fn.max_in) return ci->error = int32_t(QL_E_NARGS), 0;
  if (ci->nresults > s->fn.max_out && !(ci->nresults == 1 && s->fn.max_out == 0))
    return ci->error = int32_t(QL_E_NRESULTS), 0;
  bool idle = ctx->pc == nullptr;
  // Called while no script runs: a run of its own.
  std::optional<RunScope> run;
  if (idle) run.emplace(ctx);
  SavedState saved(ctx);
  Datum* res = nullptr;
  try {
    res = s->fn.fn(args, ci);
  } catch (const x_exception& e) {
    note_error(ctx, e.code, e.message, idle, ci, raised);
    saved.restore(ctx, idle);
    return 0;
  } catch (const std::bad_alloc&) {
    note_error(ctx, QL_E_NOMEM, error_message(QL_E_NOMEM), idle, ci, raised);
    saved.restore(ctx, idle);
    return 0;
  }
  if (ci->error || !res) {
    if (!ci->error) ci->error = int32_t(QL_E_INTERNAL);
    if (res) {  // a failed call's result is not trusted beyond its first record
      free_datum_data(&res[1]);
      x_free(res);
    }
    return 0;
  }
  for (int k = 1; k <= ci->nresults; ++k) {
    if (normalise(&res[k])) continue;
    for (int j = 1; j <= ci->nresults; ++j) free_datum_data(&res[j]);
    x_free(res);
    return ci->error = int32_t(QL_E_NOMEM), 0;
  }
  *results = res;
  return 1;
}

int call_script_from_c(ScriptContext* ctx, Symbol* s, Datum* args, Datum** results, CallInfo* ci,
                       std::string* raised) {
  if (!s->fn.code) return ci->error = int32_t(QL_E_UNKNOWNFN), 0;
  if (ci->nargs > s->fn.max_in) return ci->error = int32_t(QL_E_NARGS), 0;
  // the call yields one result; there are no output slots for more
  if (ci->nresults > 1) return ci->error = int32_t(QL_E_NRESULTS), 0;
  Datum* res = new_array(1);
  if (!res) return ci->error = int32_t(QL_E_NOMEM), 0;
  bool idle = ctx->pc == nullptr;
  std::optional<RunScope> run;
  if (idle) run.emplace(ctx);
  SavedState saved(ctx);
  try {
    run_script_call(ctx, s, args, ci->nargs, &res[1]);
  } catch (const x_exception& e) {
    // recorded where it happened, then the frames go
    note_error(ctx, e.code, e.message, idle, ci, raised);
    saved.restore(ctx, idle);
    x_free(res);
    return 0;
  } catch (const std::bad_alloc&) {
    note_error(ctx, QL_E_NOMEM, error_message(QL_E_NOMEM), idle, ci, raised);
    saved.restore(ctx, idle);
    x_free(res);
    return 0;
  }
  saved.restore(ctx, false);
  *results = res;
  return 1;
}

}  // namespace

namespace ql {

int execute_function(ScriptContext* ctx, const char* name, Datum* args, Datum** results,
                     CallInfo* ci, std::string* raised) {
  if (results) *results = nullptr;
  ctx = innermost(ctx);
  ci->ctx = ctx;
  if (!valid(ctx) || !name || !results) return ci->error = int32_t(QL_E_UNKNOWNFN), 0;
  if (ci->nargs < 0) ci->nargs = 0;
  if (ci->nresults < 1) ci->nresults = 1;  // every call yields at least one result
  Symbol* s = lookup_global(ctx, name, std::strlen(name));
  if (!s) return ci->error = int32_t(QL_E_UNKNOWNFN), 0;
  ci->error = 0;
  if (s->d.type == DT_BUILTIN_FUNCTION) return call_builtin_from_c(ctx, s, args, results, ci, raised);
  if (s->d.type == DT_SCRIPT_FUNCTION) return call_script_from_c(ctx, s, args, results, ci, raised);
  // variables, keywords and functions with a C signature cannot be called by name
  return ci->error = int32_t(QL_E_UNKNOWNFN), 0;
}

}  // namespace ql

int vn_ExecuteFunction_2(ScriptContext* ctx, const char* name, Datum* args, Datum** results, CallInfo* ci) {
  if (!ci) return 0;
  try {  // nothing of C++ crosses the C interface
    return execute_function(ctx, name, args, results, ci, nullptr);
  } catch (...) {
    // The call's own errors come back in ci->error; only memory can fail out here.
    ci->error = int32_t(QL_E_NOMEM);
    return 0;
  }
}

int vn_ExecuteFunction(const char* name, Datum* args, Datum** results, CallInfo* ci) {
  return vn_ExecuteFunction_2(current_context(), name, args, results, ci);
}

int ql_CallQuillet(const char* name, Datum* args, Datum** results, CallInfo* ci) {
  return vn_ExecuteFunction(name, args, results, ci);
}

Datum* ql_execute_2(ScriptContext* ctx, const char* name, Datum* args, CallInfo* ci) {
  Datum* res = nullptr;
  return vn_ExecuteFunction_2(ctx, name, args, &res, ci) ? res : nullptr;
}

void ql_execute_method(ScriptContext* ctx, const char* name, int n) {
  Symbol* s = name ? lookup_global(ctx, name, std::strlen(name)) : nullptr;
  if (!s || s->d.type != DT_SCRIPT_FUNCTION || !s->fn.code) raise_error_text(QL_E_MEMBER, name ? name : "");
  call_script(ctx, s, n, 0);
}

// ---- values

int ql_Number(Datum* out, double x) {
  if (!out) return 0;
  MatrixDesc m{};
  if (!vn_AllocRealMatrix(&m, 1, 1)) return 0;
  m.re[1] = x;
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  out->type = DT_REAL_MATRIX;
  out->u.m = m;
  return 1;
}

int ql_StringN(Datum* out, const char* text, int n) {
  if (!out) return 0;
  if (!text) text = "";
  // With a count, the text need not be terminated (parser buffers are not):
  // read no further than n bytes.
  size_t len = n >= 0 ? strnlen(text, size_t(n)) : std::strlen(text);
  MatrixDesc m{};
  if (!vn_AllocStringMatrix(&m, 1, 1)) return 0;
  char* t = static_cast<char*>(x_malloc(len + 1));
  if (!t) {
    vn_FreeStringMatrix(&m);
    return 0;
  }
  std::memcpy(t, text, len);
  t[len] = 0;
  m.str[1] = t;
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  out->type = DT_STRING_MATRIX;
  out->u.m = m;
  return 1;
}

int ql_String(Datum* out, const char* text) { return ql_StringN(out, text, -1); }

Datum* ql_CopyDatum(const Datum* value) {
  if (!value) return nullptr;
  int t = value->type;
  if (!takes_over(t) && t != DT_REAL_SCALAR) return nullptr;
  Datum* r = new_array(1);
  if (!r) return nullptr;
  try {
    make_value_copy(&r[1], value);
  } catch (...) {
    // Out of memory: null, as the C interface promises.
    x_free(r);
    return nullptr;
  }
  r[1].ops = nullptr;
  if (!normalise(&r[1])) {
    x_free(r);
    return nullptr;
  }
  return r;
}

// ---- argument arrays

int ql_CreateArgs(Datum** args, int inputs, int, int outputs, CallInfo* ci) {
  if (!args || !ci) return 0;
  *args = new_array(inputs > 0 ? inputs : 0);
  if (!*args) return 0;
  ci->error = 0;
  ci->nargs = inputs;
  ci->nresults = outputs;
  ci->ctx = current_context();
  return 1;
}

int ql_FreeArgs(Datum* args, Datum* results, CallInfo* ci) {
  int n = ci ? ci->nargs : 0, m = ci ? ci->nresults : 0;
  if (args) {
    for (int k = 1; k <= n; ++k) free_datum_data(&args[k]);
    x_free(args);
  }
  if (results) {
    for (int k = 1; k <= m; ++k) free_datum_data(&results[k]);
    x_free(results);
  }
  return 1;
}

Datum* ql_build_params_va(void*, void*, const char* format, va_list values) {
  int n = format ? int(std::strlen(format)) : 0;
  Datum* a = new_array(n);
  if (!a) return nullptr;
  for (int k = 1; k <= n; ++k) {
    int ok = 1;
    switch (format[k - 1]) {
      case 'd': ok = ql_Number(&a[k], va_arg(values, double)); break;
      case 'i': ok = ql_Number(&a[k], double(va_arg(values, int))); break;
      case 's': ok = ql_String(&a[k], va_arg(values, const char*)); break;
      default: break;
    }
    if (!ok) {
      for (int j = 1; j < k; ++j) free_datum_data(&a[j]);
      x_free(a);
      return nullptr;
    }
  }
  return a;
}

Datum* ql_build_params(void* unused, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  Datum* a = ql_build_params_va(unused, nullptr, format, ap);
  va_end(ap);
  return a;
}

namespace {
// Truncation toward zero that wraps like a 32-bit register instead of
// being undefined for large values; NaN and huge values give 0.
int to_int(double x) {
  if (!(x > -9.2e18 && x < 9.2e18)) return 0;
  return int(int32_t(uint32_t(uint64_t(int64_t(x)))));
}

bool read_real(const Datum& d, double* out) {
  if (d.type == DT_REAL_SCALAR) return *out = d.u.num, true;
  if (d.type == DT_REAL_MATRIX && d.u.m.count >= 1) return *out = d.u.m.re[1], true;
  return false;
}

// The words of a collected object's record that name its kind: the mark,
// the collector's flags, the mark function and the operation table.
struct GcObjectHead {
  int32_t mark;
  int32_t flags;
  void* mark_fn;
  const void* type;
};
}  // namespace

int ql_get_values(void*, Datum* results, int* error, const char* format, ...) {
  if (!results || !format) return 0;
  int n = int(std::strlen(format));
  // check every letter first, so that a failure hands out nothing
  for (int k = 1; k <= n; ++k) {
    const Datum& d = results[k];
    char c = format[k - 1];
    double x;
    bool ok = c == 's' ? d.type == DT_STRING_MATRIX && d.u.m.count >= 1
              : (c == 'd' || c == 'i') ? read_real(d, &x)
                                       : true;
    if (!ok) {
      if (error) *error = int32_t(QL_E_ARGTYPE);
      return ~(k - 1);
    }
  }
  va_list ap;
  va_start(ap, format);
  for (int k = 1; k <= n; ++k) {
    const Datum& d = results[k];
    double x = 0;
    switch (format[k - 1]) {
      case 'd': read_real(d, &x); *va_arg(ap, double*) = x; break;
      case 'i': read_real(d, &x); *va_arg(ap, int*) = to_int(x); break;
      case 's': *va_arg(ap, char**) = x_str_dup(d.u.m.str[1] ? d.u.m.str[1] : ""); break;
      default: break;
    }
  }
  va_end(ap);
  for (int k = 1; k <= n; ++k) free_datum_data(&results[k]);
  x_free(results);
  if (error) *error = 0;
  return 0;
}

int ql_GetVar(Datum* args, CallInfo* ci, const char* format, ...) {
  if (!args || !ci || !format) return 0;
  va_list ap;
  va_start(ap, format);
  int rc = 0;
  for (int k = 1; format[k - 1] && k <= ci->nargs; ++k) {
    const Datum& d = args[k];
    double x = 0;
    bool ok = true;
    switch (format[k - 1]) {
      case 'D':
        ok = d.type == DT_REAL_MATRIX;
        if (ok) *va_arg(ap, MatrixDesc*) = d.u.m;
        break;
      case 'd':
        ok = read_real(d, &x);
        if (ok) *va_arg(ap, double*) = x;
        break;
      case 'i':
        ok = read_real(d, &x);
        if (ok) *va_arg(ap, int*) = to_int(x);
        break;
      case 's':
        ok = d.type == DT_STRING_MATRIX && d.u.m.count >= 1;
        if (ok) *va_arg(ap, const char**) = d.u.m.str[1] ? d.u.m.str[1] : "";
        break;
      case 'o':
        ok = d.type == DT_GC_OBJECT && d.u.gc;
        if (ok) *va_arg(ap, GcObject**) = d.u.gc;
        break;
      case 'O': {
        GcObject** out = va_arg(ap, GcObject**);
        const void* type = va_arg(ap, const void*);
        ok = d.type == DT_GC_OBJECT && d.u.gc &&
             reinterpret_cast<const GcObjectHead*>(d.u.gc)->type == type;
        if (ok) *out = d.u.gc;
        break;
      }
      default: break;
    }
    if (!ok) {
      ci->error = int32_t(QL_E_ARGTYPE);
      rc = ~(k - 1);
      break;
    }
  }
  va_end(ap);
  return rc;
}
