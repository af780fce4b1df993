// Error objects: a collected object that carries an error (domain, code,
// message) as a value, with its three properties and its print form.
#include <cmath>
#include <cstring>

#include "error_object.h"
#include "map_slots.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace ql {
namespace {


// Gives scripts an error value they can create, read, change and print. b_error_create checks the
// arguments and new_error_object builds the object, whose data words hold a domain text, a 32-bit
// code and a message text. The object owns both texts: every store takes a fresh copy, and
// replacing or destroying frees the old one. The slot table made by make_error_type leads to the
// handlers, and its address is what identifies an error object.
char* domain_of(const GcObject* o) { return reinterpret_cast<char*>(o->data[1]); }
char* message_of(const GcObject* o) { return reinterpret_cast<char*>(o->data[3]); }
void set_domain(GcObject* o, char* s) { o->data[1] = reinterpret_cast<uintptr_t>(s); }
void set_message(GcObject* o, char* s) { o->data[3] = reinterpret_cast<uintptr_t>(s); }
// Only the low 32 bits count, so the sign survives the unsigned store: -1 is kept as 0xFFFFFFFF
// and read back as -1.
int32_t code_of(const GcObject* o) { return int32_t(uint32_t(o->data[2])); }
void set_code(GcObject* o, int32_t c) { o->data[2] = uintptr_t(uint32_t(c)); }

// Truncation toward zero into 32 bits; values outside saturate, NaN is 0.
int32_t truncate_code(double x) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(x)) return 0;
  // Bounds come before the cast for the same reason: 3e9 gives 2147483647, while -2.9 passes both
  // and becomes -2.
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return int32_t(x);
}

// Marks just the object itself, as its data words refer to no other collected object.
int error_mark(GcObject* o) {
  o->mark = 1;
  return 1;
}

void error_destroy(ScriptContext*, GcObject* o, int phase) {
  if (phase != 1) return;
  x_free(domain_of(o));
  x_free(message_of(o));
  // Cleared pointers make a repeated destroy harmless and let readers see null, which they show as
  // an empty text.
  set_domain(o, nullptr);
  set_message(o, nullptr);
}

Datum* error_print(Datum* a, CallInfo* ci) {
  // The count is tested first, so a[1] is read only when there is an argument.
  if (ci->nargs != 1 || a[1].type != DT_GC_OBJECT || !is_error_object(a[1].u.gc)) {
    ci->error = int32_t(ci->nargs != 1 ? QL_E_NARGS : QL_E_ARGTYPE);
    return nullptr;
  }
  GcObject* o = a[1].u.gc;
  char line[256];
  std::snprintf(line, sizeof line, "Error: (domain=%s, code=%d) %s\n", domain_of(o) ? domain_of(o) : "",
                code_of(o), message_of(o) ? message_of(o) : "");
  vn_OutString(line);
  Datum* r = ql_number(0);
  if (!r) ci->error = int32_t(QL_E_NOMEM);
  return r;
}

// Property read (a member call with arguments has no meaning here).
int error_method_call(ScriptContext*, Datum* obj, const char* name, int n) {
  if (n != 1) return int(QL_E_MEMBER);
  GcObject* o = obj->u.gc;
  if (std::strcmp(name, "code") == 0) {
    *obj = real_scalar(code_of(o));
    return 0;
  }
  const char* text;
  if (std::strcmp(name, "domain") == 0) text = domain_of(o);
  else if (std::strcmp(name, "message") == 0) text = message_of(o);
  else return int(QL_E_PROPERTY);
  // Built in a local and stored in *obj only when complete, so a failure leaves the object operand
  // in place.
  Datum v{};
  v.type = DT_STRING_MATRIX;
  v.ops = &string_ops;
  if (!vn_AllocStringMatrix(&v.u.m, 1, 1)) return int(QL_E_NOMEM);
  // The matrix gets its own copy, since it is freed independently of the error object.
  v.u.m.str[1] = x_str_dup(text ? text : "");
  if (!v.u.m.str[1]) {
    vn_FreeStringMatrix(&v.u.m);
    return int(QL_E_NOMEM);
  }
  *obj = v;
  return 0;
}

int error_set_prop(ScriptContext* ctx, Datum* obj, const char* name) {
  GcObject* o = obj->u.gc;
  // Refers to the stack slot itself, so the value is popped only after its last use; error returns
  // leave it on the stack.
  const Datum& v = *ctx->top;
  if (std::strcmp(name, "code") == 0) {
    if (v.type == DT_REAL_SCALAR) set_code(o, truncate_code(v.u.num));
    else if (v.type != DT_REAL_MATRIX) return int(QL_E_ARGTYPE);
    else if (v.u.m.count != 1) return int(QL_E_ARGFORMAT);
    else set_code(o, truncate_code(v.u.m.re[1]));
  } else if (std::strcmp(name, "domain") == 0 || std::strcmp(name, "message") == 0) {
    if (v.type != DT_STRING_MATRIX) return int(QL_E_ARGTYPE);
    if (v.u.m.count != 1) return int(QL_E_ARGFORMAT);
    // Copied before the old text is freed, so running out of memory leaves the property unchanged.
    char* copy = x_str_dup(v.u.m.str[1] ? v.u.m.str[1] : "");
    if (!copy) return int(QL_E_NOMEM);
    // Only "domain" and "message" reach this point, so the first letter tells them apart.
    if (name[0] == 'd') {
      x_free(domain_of(o));
      set_domain(o, copy);
    } else {
      x_free(message_of(o));
      set_message(o, copy);
    }
  } else {
    return int(QL_E_PROPERTY);
  }
  ql_pop_special(ctx);
  return 0;
}

// Slots are untyped pointers: the compiler does not check that a handler's signature fits its
// slot.
ObjectType make_error_type() {
  ObjectType t{};
  t.name = "error";
  t.number = 28;
  t.slots[QL_SLOT_DESTROY] = reinterpret_cast<void*>(&error_destroy);
  t.slots[QL_SLOT_PRINT] = reinterpret_cast<void*>(&error_print);
  t.slots[QL_SLOT_SET_PROPERTY] = reinterpret_cast<void*>(&error_set_prop);
  t.slots[QL_SLOT_METHOD_CALL] = reinterpret_cast<void*>(&error_method_call);
  return t;
}

const ObjectType error_type = make_error_type();

Datum* b_error_create(Datum* a, CallInfo* ci) {
  auto fail = [&](uint32_t code) -> Datum* {
    ci->error = int32_t(code);
    return nullptr;
  };
  if (ci->nargs != 3) return fail(QL_E_NARGS);
  // Domain and message must each be a single string, which makes reading str[1] below valid.
  for (int k : {1, 3}) {
    if (a[k].type != DT_STRING_MATRIX) return fail(QL_E_ARGTYPE);
    if (a[k].u.m.count != 1) return fail(QL_E_ARGFORMAT);
  }
  if (a[2].type != DT_REAL_SCALAR && a[2].type != DT_REAL_MATRIX) return fail(QL_E_ARGTYPE);
  if (a[2].type == DT_REAL_MATRIX && a[2].u.m.count != 1) return fail(QL_E_ARGFORMAT);
  double code = a[2].type == DT_REAL_SCALAR ? a[2].u.num : a[2].u.m.re[1];
  ScriptContext* ctx = ci->ctx ? ci->ctx : current_context();
  GcObject* o = new_error_object(ctx, a[1].u.m.str[1], truncate_code(code), a[3].u.m.str[1]);
  if (!o) return nullptr;  // no value and no code: the call reports it
  Datum* r = ql_create_object(o);
  return r;
}

}  // namespace

// Compares the table's address, not its name; null gives false.
bool is_error_object(const GcObject* o) { return o && o->type == &error_type; }

// Both texts are copied before the object is allocated, so no half-filled object is left behind on
// failure. From set_domain and set_message on, the object owns them.
GcObject* new_error_object(ScriptContext* ctx, const char* domain, int32_t code, const char* message) {
  char* d = x_str_dup(domain ? domain : "");
  char* m = x_str_dup(message ? message : "");
  if (!d || !m) {
    x_free(d);
    x_free(m);
    return nullptr;
  }
  GcObject* o = ql_malloc_obj(ctx);
  if (!o) {
    x_free(d);
    x_free(m);
    return nullptr;
  }
  o->mark_fn = error_mark;
  o->type = &error_type;
  o->data[0] = 0;
  set_domain(o, d);
  set_code(o, code);
  set_message(o, m);
  return o;
}

void install_error_builtins(ScriptContext* ctx) {
  if (!ql_register_builtin(ctx, "error_create", b_error_create, 32, 1, 0)) raise_error(QL_E_NOMEM);
}

}  // namespace ql
