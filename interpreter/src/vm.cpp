// The byte-code machine: instruction table, block executor, value-stack
// instructions, variable reading and plain assignment, built-in calls,
// run-state reset and the listing.
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "borrow.h"
#include "compare_rule.h"
#include "gc.h"
#include "map.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/ql_membuf.h"
#include "opcodes.h"
#include "ql_internal.h"
#include "tokens.h"
#include "vnlib.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"

namespace ql {

const OpInfo kOpTable[OP_LAST + 1] = {
#define QL_OP_INFO(name, value, text, kind, stack, pops, pushes, ...) {text, kind, stack, pops, pushes},
    QL_OPCODES(QL_OP_INFO)
#undef QL_OP_INFO
};

namespace {

using Handler = void (*)(ScriptContext*);

[[noreturn]] void not_available(ScriptContext* ctx) {
  const char* name = kOpTable[ctx->pc[-1]].name;
  raise_error_text(QL_E_INTERNAL, (std::string(name) + ": not supported yet").c_str());
}

void op_invalid(ScriptContext*) { raise_error(QL_E_INTERNAL); }

void op_constpush(ScriptContext* ctx) {
  double x = rdf64(ctx->pc);
  ctx->pc += 8;
  push_scalar(ctx, x);
}
void op_const0(ScriptContext* ctx) { push_scalar(ctx, 0); }
void op_const1(ScriptContext* ctx) { push_scalar(ctx, 1); }
void op_const2(ScriptContext* ctx) { push_scalar(ctx, 2); }

void op_complexpush(ScriptContext* ctx) {
  double im = rdf64(ctx->pc);
  ctx->pc += 8;
  Datum d{};
  d.type = DT_COMPLEX_MATRIX;
  d.ops = &complex_ops;
  if (!vn_AllocComplexMatrix(&d.u.m, 1, 1)) raise_error(QL_E_NOMEM);
  d.u.m.cx[1] = {0, im};
  Datum* slot = ctx->top + 1;
  if (slot >= ctx->stack + kStackSlots) {
    vn_FreeComplexMatrix(&d.u.m);
    stack_overflow();
  }
  push_value(ctx, d);
}

void push_string(ScriptContext* ctx, const uint8_t* s, size_t n) {
  if (ctx->top >= ctx->stack + (kStackSlots - 1)) stack_overflow();
  Datum d{};
  d.type = DT_STRING_MATRIX;
  d.ops = &string_ops;
  if (!vn_AllocStringMatrix(&d.u.m, 1, 1)) raise_error(QL_E_NOMEM);
  char* t = static_cast<char*>(x_malloc(n + 1));
  if (!t) {
    vn_FreeStringMatrix(&d.u.m);
    raise_error(QL_E_NOMEM);
  }
  std::memcpy(t, s, n);
  t[n] = 0;
  d.u.m.str[1] = t;
  push_value(ctx, d);
}
// obj.name = number, and each name = number of an object literal: when the
// instructions after the name s (n bytes, `after` past it) are a real
// number (a resolved global with eval, or a constant) and setprop, and the
// collected object on top has a setter, the number goes to the setter at
// once and the name never becomes a string value. False (nothing done) for
// anything else.
bool set_number_member(ScriptContext* ctx, const uint8_t* s, size_t n, const uint8_t* after) {
  Datum* obj = ctx->top;
  if (n == 0 || n > 255 || obj <= ctx->frame->stack_base || obj->type != DT_GC_OBJECT || !obj->u.gc ||
      !obj->u.gc->type || !obj->u.gc->type->slots[QL_SLOT_SET_PROPERTY] || ctx->top + 2 >= ctx->stack + (kStackSlots - 1) ||
      std::memchr(s, 0, n))
    return false;
  const uint8_t* p = after;
  double x;
  switch (*p) {
    case OP_VARPUSH: {
      int l = int8_t(p[1]);
      if (l < 1 || p[2 + l] != OP_EVAL) return false;
      uint32_t idx = rd32(p + 2);
      if (idx >= ctx->symbols.size()) return false;
      const Symbol* v = ctx->symbols[idx];
      if (!v || v->d.type != DT_REAL_SCALAR) return false;
      x = v->d.u.num;
      p += 3 + l;
      break;
    }
    case OP_CONSTPUSH:
      x = rdf64(p + 1);
      p += 9;
      break;
    case OP_CONSTPUSH_0: case OP_CONSTPUSH_1: case OP_CONSTPUSH_2:
      x = double(*p - OP_CONSTPUSH_0);
      p += 1;
      break;
    default: return false;
  }
  if (*p != OP_SETPROP) return false;
  char name[256];
  std::memcpy(name, s, n);
  name[n] = 0;
  ctx->pc = p + 1;
  ++ctx->icount;  // setprop's turn for the abort poll
  setprop_number(ctx, name, x);
  return true;
}

// The end of one instruction at p that pushes a value without running any
// of the script's code and leaves nothing else on the stack (a local, a
// parameter or a global with eval, or a constant); null for anything else.
const uint8_t* simple_value_end(const uint8_t* p) {
  switch (base_op(*p)) {
    case OP_LOCAL: case OP_LOCAL1: case OP_LOCAL2: case OP_LOCAL3: case OP_LOCAL4: case OP_LOCAL5:
    case OP_LOCAL6: case OP_ARG: case OP_ARG1: case OP_ARG2: case OP_ARG3: case OP_ARG4: case OP_ARG5:
    case OP_ARG6: case OP_VARPUSH: {
      const uint8_t* q = p + instr_size(p);
      return base_op(*q) == OP_EVAL ? q + 1 : nullptr;
    }
    case OP_CONSTPUSH: case OP_CONSTPUSH_0: case OP_CONSTPUSH_1: case OP_CONSTPUSH_2: case OP_STRINGPUSH:
    case OP_STRINGPUSH_LONG:
      return p + instr_size(p);
    default: return nullptr;
  }
}

// obj.name read (swap; eval; swap; invoke 0 after the name) or assigned a
// simple value (swap; eval; swap; value; setprop): nothing but those
// instructions touches the name, so it may go as an interned text.
bool member_name_only(const uint8_t* s, size_t n, const uint8_t* after) {
  if (n == 0 || n > 255 || std::memchr(s, 0, n)) return false;
  if (after[0] != OP_SWAP || base_op(after[1]) != OP_EVAL || after[2] != OP_SWAP) return false;
  const uint8_t* p = after + 3;
  if (*p == OP_INVOKE) return p[1] == 0;
  p = simple_value_end(p);
  return p && *p == OP_SETPROP;
}

void push_name(ScriptContext* ctx, const uint8_t* s, size_t n) {
  if (!member_name_only(s, n, s + n)) return push_string(ctx, s, n);
  if (ctx->top >= ctx->stack + (kStackSlots - 1)) stack_overflow();
  Datum d{};
  d.type = DT_MEMBER_NAME;
  d.u.ptr = const_cast<char*>(intern_member_name(ctx, s, n));
  push_value(ctx, d);
}

bool plain_map_member(ScriptContext* ctx, const uint8_t* s, size_t n, const uint8_t* after);

void op_stringpush(ScriptContext* ctx) {
  size_t n = ctx->pc[0];
  const uint8_t* s = ctx->pc + 1;
  if (plain_map_member(ctx, s, n, s + n)) return;
  if (set_number_member(ctx, s, n, s + n)) return;
  ctx->pc += 1 + n;
  push_name(ctx, s, n);
}
void op_stringpush_long(ScriptContext* ctx) {
  size_t n = rd32(ctx->pc);
  const uint8_t* s = ctx->pc + 4;
  if (plain_map_member(ctx, s, n, s + n)) return;
  if (set_number_member(ctx, s, n, s + n)) return;
  ctx->pc += 4 + n;
  push_name(ctx, s, n);
}

void op_varpush(ScriptContext* ctx) {
  const uint8_t* p = ctx->pc;
  Symbol* s = resolve_name(ctx, ctx->pc);
  if (!s) {
    std::string name(reinterpret_cast<const char*>(p) + 5, size_t(ref_name_len(p)));
    s = install_global(ctx, name.c_str(), DT_REAL_SCALAR);
    if (!s) raise_error(QL_E_NOMEM);
    s->d.u.num = 0;
    s->d.ops = &real_scalar_ops;
    s->decl = T_GLOBAL;
    wr32(const_cast<uint8_t*>(p) + 1, s->index);
  }
  s->flags |= SYM_ASSIGNED;
  // varpush followed by eval of a real scalar: push the number at once
  if (*ctx->pc == OP_EVAL && s->d.type == DT_REAL_SCALAR) {
    ++ctx->pc;
    push_scalar(ctx, s->d.u.num);
    return;
  }
  Datum* r = push_slot(ctx);
  r->type = DT_REFERENCE;
  r->u.ref = &s->d;
  r->ops = &object_ops;
}

void op_funcpush(ScriptContext* ctx) {
  Symbol* s = resolve_name(ctx, ctx->pc);
  if (!s) raise_error(QL_E_UNKNOWNFN);
  if (ctx->top >= ctx->stack + (kStackSlots - 1)) stack_overflow();
  Datum d{};
  d.type = s->d.type == DT_CLEARED_FUNCTION ? DT_SCRIPT_FUNCTION : s->d.type;
  d.ops = &object_ops;
  d.u.fname = x_str_dup(s->d.name);
  if (!d.u.fname) raise_error(QL_E_NOMEM);
  push_value(ctx, d);
}

void op_eval(ScriptContext* ctx) {
  need_values(ctx, 1);
  Datum* r = ctx->top;
  if (r->type != DT_REFERENCE) return;
  Datum* v = r->u.ref;
  if (v->type == DT_REAL_SCALAR) {
    set_scalar(r, v->u.num);
    return;
  }
  v->ops->slots[OPS_EVAL](ctx);
}

void op_pop(ScriptContext* ctx) {
  need_values(ctx, 1);
  if (ctx->top->type == DT_REAL_SCALAR || ctx->top->type == DT_REFERENCE) {
    --ctx->top;
    return;
  }
  Datum v = *ctx->top--;
  free_datum_data(&v);
}

// Compiled code duplicates only a new object, which the collector owns;
// code read from a library may duplicate any value, and then each copy owns
// its storage, or the two would be freed twice.
void op_dup(ScriptContext* ctx) {
  need_values(ctx, 1);
  if (ctx->top >= ctx->stack + (kStackSlots - 1)) stack_overflow();
  Datum v = *ctx->top;
  switch (v.type) {
    case DT_REAL_MATRIX: case DT_COMPLEX_MATRIX: case DT_STRING_MATRIX: case DT_OBJECT_MATRIX:
    case DT_VARIANT_MATRIX:
      make_value_copy(&v, ctx->top);
      break;
    case DT_SCRIPT_FUNCTION: case DT_BUILTIN_FUNCTION: case DT_DLL_FUNCTION:
      if (v.u.fname && !(v.u.fname = x_str_dup(v.u.fname))) raise_error(QL_E_NOMEM);
      break;
    default: break;
  }
  push_value(ctx, v);
}
void op_swap(ScriptContext* ctx) {
  need_values(ctx, 2);
  Datum t = ctx->top[0];
  ctx->top[0] = ctx->top[-1];
  ctx->top[-1] = t;
}

void op_line(ScriptContext* ctx) {
  int16_t operand = rdi16(ctx->pc);
  ctx->pc += 2;
  debug_line(ctx, operand);
}
void op_filename(ScriptContext* ctx) { ctx->pc += 1 + ctx->pc[0]; }
void op_local_info(ScriptContext* ctx) { ctx->pc += 3 + ctx->pc[0]; }

void op_print(ScriptContext* ctx) {
  need_values(ctx, 1);
  Datum v = *ctx->top--;
  print_value(ctx, &v);
}

void op_buildin(ScriptContext* ctx) {
  const uint8_t* p = ctx->pc;
  Symbol* s = resolve_name(ctx, ctx->pc);
  int n = ctx->pc[0], m = ctx->pc[1];
  ctx->pc += 2;
  if (!s || s->d.type != DT_BUILTIN_FUNCTION) {
    std::string name(reinterpret_cast<const char*>(p) + 5, size_t(ref_name_len(p)));
    raise_error_text(QL_E_UNKNOWNFN, name.c_str());
  }
  // obj_create(): the new map goes straight onto the stack, without the
  // call's argument and result arrays (what the built-in gives when memory
  // runs out, 0, as well)
  if (n == 0 && m <= 1 && !ctx->profiler && is_obj_create(s->fn.fn)) {
    if (ctx->top >= ctx->stack + (kStackSlots - 1)) stack_overflow();
    Datum d{};
    d.type = DT_REAL_SCALAR;  // (a number 0 unless the map is made)
    d.ops = &real_scalar_ops;
    if (GcObject* o = obj_create(ctx)) {
      d.type = DT_GC_OBJECT;
      d.u.gc = o;
      d.ops = &object_ops;
    }
    push_value(ctx, d);
    return;
  }
  call_builtin(ctx, s, n, m < 1 ? 1 : m);
}

Handler g_table[256];

void op_call(ScriptContext* ctx) {
  const uint8_t* p = ctx->pc;
  Symbol* s = resolve_name(ctx, ctx->pc);
  int n = ctx->pc[0], m = ctx->pc[1];
  ctx->pc += 2;
  if (s && s->d.type == DT_SCRIPT_FUNCTION && s->fn.code) return call_script(ctx, s, n, m);
  std::string name(reinterpret_cast<const char*>(p) + 5, size_t(ref_name_len(p)));
  if (!s) {
    // a call through a parameter: the function value lies below the arguments
    need_values(ctx, long(n) + m + 1);
    Datum* fv = ctx->top - n;
    Datum f = *fv;
    if (f.type != DT_SCRIPT_FUNCTION && f.type != DT_BUILTIN_FUNCTION) {
      if (f.type == DT_REFERENCE && f.u.ref->type != DT_SCRIPT_FUNCTION) raise_error(QL_E_ARGTYPE);
      raise_error(QL_E_ARGTYPE);
    }
    std::memmove(fv, fv + 1, sizeof(Datum) * size_t(n));
    --ctx->top;
    std::string fname = f.u.fname ? f.u.fname : "";
    free_datum_data(&f);
    s = lookup_global(ctx, fname.c_str(), fname.size());
    if (!s) raise_error_text(QL_E_UNKNOWNFN, fname.c_str());
    name = fname;
  }
  if (!s || s->d.type == DT_UNDEFINED || s->d.type == DT_CLEARED_FUNCTION)
    raise_error_text(QL_E_UNKNOWNFN, name.c_str());
  if (s->d.type == DT_DLL_FUNCTION && m <= 1) return call_dll_function(ctx, s, n);
  if (s->d.type == DT_BUILTIN_FUNCTION) {
    call_builtin(ctx, s, n, m < 1 ? 1 : m);
    if (m >= 2) {  // the results go to the targets at once
      ctx->pc -= 1;
      g_table[OP_MULTI_ASSIGN](ctx);
    }
    return;
  }
  if (s->d.type != DT_SCRIPT_FUNCTION || !s->fn.code) raise_error_text(QL_E_UNKNOWNFN, name.c_str());
  call_script(ctx, s, n, m);
}

template <int Base>
void op_binary(ScriptContext* ctx) {
  Datum* r = ctx->top;
  if (r - ctx->frame->stack_base < 2) raise_error(QL_E_INTERNAL);
  if (g_loans.count) settle_loans(ctx, Base);
  r[-1].ops->slots[Base + r->ops->type_class](ctx);
}
template <int Base>
void op_unary(ScriptContext* ctx) {
  if (ctx->top <= ctx->frame->stack_base) raise_error(QL_E_INTERNAL);
  ctx->top->ops->slots[Base](ctx);
}

// object.name(arguments): collected objects and automation objects serve
// member calls; every other value is refused.
void op_invoke(ScriptContext* ctx) {
  int n = *ctx->pc++;
  need_values(ctx, n + 2);
  Datum* name = ctx->top - n;
  Datum* obj = name - 1;
  if (name->type != DT_STRING_MATRIX) raise_error_text(QL_E_INTERNAL, "method call type error");
  if (obj->type == DT_GC_OBJECT) raise_error_text(QL_E_INTERNAL, "method calls not supported by this object");
  raise_error_text(QL_E_INTERNAL, "method call type error");
}

// object.name = value
void op_setprop(ScriptContext* ctx) {
  need_values(ctx, 3);
  Datum* obj = ctx->top - 2;
  if (obj->type == DT_GC_OBJECT) raise_error(QL_E_PROPERTY);
  raise_error_text(QL_E_INTERNAL, "invalid object");
}

// assign dispatches on the variable behind the reference
void op_assign(ScriptContext* ctx) {
  need_values(ctx, 2);
  Datum* val = ctx->top;
  Datum* ref = val - 1;
  if (ref->type != DT_REFERENCE) raise_error(QL_E_ASSIGN);
  Datum* var = ref->u.ref;
  if (var->type == DT_REAL_SCALAR && val->type == DT_REAL_SCALAR) {
    var->u.num = val->u.num;
    if (*ctx->pc == OP_POP) {  // the result would be dropped at once
      ++ctx->pc;
      ctx->top -= 2;
      return;
    }
    set_scalar(ref, val->u.num);
    --ctx->top;
    return;
  }
  var->ops->slots[OPS_ASSIGN + val->ops->type_class](ctx);
}

struct TableInit {
  TableInit() {
    // the handlers the other parts of the machine install
    constexpr Handler in_flow = nullptr, in_index = nullptr, in_library = nullptr;
    for (auto& h : g_table) h = op_invalid;
#define QL_OP_HANDLER(name, value, text, kind, stack, pops, pushes, handler, label) \
  g_table[OP_##name] = Handler(handler);
    QL_OPCODES(QL_OP_HANDLER)
#undef QL_OP_HANDLER
    for (int i = 0; i <= OP_LAST; ++i)
      if (!g_table[i]) g_table[i] = not_available;
    install_flow_handlers(g_table);
    install_library_handlers(g_table);
    install_index_handlers(g_table);
    install_object_handlers(g_table);
  }
} g_table_init;

}  // namespace

// Resolves the name reference at pc (advancing pc past it) through its
// 32-bit symbol-index cache.
Symbol* resolve_name(ScriptContext* ctx, const uint8_t*& pc) {
  auto* p = const_cast<uint8_t*>(pc);
  int l = int8_t(p[0]);
  Symbol* s;
  if (l >= 1) {
    uint32_t idx = rd32(p + 1);
    s = idx < ctx->symbols.size() ? ctx->symbols[idx] : nullptr;
    pc += 1 + l;
    return s;
  }
  int n = -l - 4;
  s = lookup_global(ctx, reinterpret_cast<const char*>(p + 5), size_t(n));
  wr32(p + 1, s ? s->index : 0xFFFFFFFFu);
  p[0] = uint8_t(-l);
  pc += 1 - l;
  return s;
}

// The block executor. The commonest real-scalar instructions run inline with
// the program counter and the value-stack top in registers, dispatched
// through a table of label addresses; every other instruction (and every
// unusual case of an inline one) goes through the instruction table with the
// two written back to the context first. An inline instruction never raises:
// whatever could fail takes the table path.
//
// The abort poll counts block entries and table-path instructions. Inline
// instructions are not counted: a block holds finitely many of them, and
// every loop turn and every call enters a block, so the tick is still read
// at least once every 102 such steps of a long run.
namespace {
void poll_abort(ScriptContext* ctx) {
  ctx->icount = 0;
  uint64_t now = tick_ms();
  if (now - ctx->last_poll > 500) {
    ctx->last_poll = now;
    if (ql_abort(ctx)) raise_error(QL_E_INTERRUPT);
    busy(ctx, 1);
  }
}
}  // namespace

namespace {
// The operators the block executor applies to two real scalars itself.
constexpr auto kScalarOp = [] {
  std::array<bool, 256> t{};
  for (int op : {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_LT, OP_LE, OP_GT, OP_GE, OP_EQ, OP_NE}) t[size_t(op)] = true;
  return t;
}();
// The same operators numbered 1 to 10 (0 for any other instruction): the
// block executor's label tables take this index.
constexpr auto kScalarIndex = [] {
  std::array<uint8_t, 256> t{};
  uint8_t k = 0;
  for (int op : {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_LT, OP_LE, OP_GT, OP_GE, OP_EQ, OP_NE}) t[size_t(op)] = ++k;
  return t;
}();
// The instruction after a push of a real number that starts at p, when it
// is one the quick statement reads (a resolved name with eval, or a
// constant); null otherwise.
const uint8_t* scalar_operand_end(const uint8_t* p) {
  switch (p[0]) {
    case OP_VARPUSH: {
      int l = int8_t(p[1]);
      if (l < 1 || p[2 + l] != OP_EVAL) return nullptr;
      return p + 3 + l;
    }
    case OP_CONSTPUSH: return p + 9;
    case OP_CONSTPUSH_0: case OP_CONSTPUSH_1: case OP_CONSTPUSH_2: return p + 1;
    case OP_ARG: return p[2] == OP_EVAL ? p + 3 : nullptr;
    case OP_ARG1: case OP_ARG2: case OP_ARG3: case OP_ARG4: case OP_ARG5: case OP_ARG6:
    case OP_LOCAL1: case OP_LOCAL2: case OP_LOCAL3: case OP_LOCAL4: case OP_LOCAL5: case OP_LOCAL6:
      return p[1] == OP_EVAL ? p + 2 : nullptr;
    default: return nullptr;
  }
}
// Whether the condition block at p is A; B; op; stop (see OP_Q_IF_SCALAR).
bool scalar_cond_at(const uint8_t* p) {
  if (!(p = scalar_operand_end(p)) || !(p = scalar_operand_end(p))) return false;
  return kScalarOp[p[0]] && p[1] == OP_STOP;
}
// The most values a quick expression statement holds at once, and the most
// instructions of its expression (operands and operators).
constexpr int kQuickDepth = 4, kQuickSteps = 9;
// What the operands at p make of a statement, in one pass: 1 for A; B; op;
// assign; pop (X = A op B, see OP_Q_SCALAR_STMT), 2 for a longer expression
// of such operands and operators, then assign; pop (see OP_Q_EXPR_STMT), 0
// for anything else (found at the first instruction that does not fit, so a
// statement that never qualifies pays little each time it runs).
int quick_stmt_kind(const uint8_t* p) {
  int depth = 0;
  for (int step = 0; step < kQuickSteps; ++step) {
    if (kScalarOp[p[0]]) {
      if (depth < 2) return 0;
      --depth;
      ++p;
    } else if (p[0] == OP_ASSIGN) {
      if (depth != 1 || p[1] != OP_POP) return 0;
      return step == 3 ? 1 : 2;
    } else {
      const uint8_t* e = scalar_operand_end(p);
      if (!e || ++depth > kQuickDepth) return 0;
      p = e;
    }
  }
  return 0;
}

// Whether the resolved varpush at p starts X = [X, B] (both X the same
// global, B a number as scalar_operand_end reads it, the result dropped);
// the start of B then, null otherwise.
const uint8_t* append_stmt_at(const uint8_t* p) {
  if (p[0] != OP_VARPUSH) return nullptr;
  int l = int8_t(p[1]);
  if (l < 1) return nullptr;
  const uint8_t* q = p + 2 + l;
  if (q[0] != OP_VARPUSH || int8_t(q[1]) != l || rd32(q + 2) != rd32(p + 2) || q[2 + l] != OP_EVAL) return nullptr;
  const uint8_t* b = q + 3 + l;
  const uint8_t* e = scalar_operand_end(b);
  if (!e || e[0] != OP_CAT_ROW || e[1] != OP_ASSIGN || e[2] != OP_POP) return nullptr;
  return b;
}
// The same for the local at p (local1 to local6): X = [X, B] on it.
const uint8_t* local_append_at(const uint8_t* p) {
  if (p[1] != p[0] || p[2] != OP_EVAL) return nullptr;
  const uint8_t* b = p + 3;
  const uint8_t* e = scalar_operand_end(b);
  if (!e || e[0] != OP_CAT_ROW || e[1] != OP_ASSIGN || e[2] != OP_POP) return nullptr;
  return b;
}

// The running call's parameters and locals as quick forms read them.
struct FrameView {
  const Frame* frame;  // null at top level
  const Datum* base;   // the frame's stack base
  int nargs;
};

// One operand of a quick form read at `p` (as scalar_operand_end has
// checked it: a global, parameter or local with eval, or a constant): 1
// with the number and `p` past it, 0 when the operand holds no number (the
// form falls back), -1 when the operand is of another kind.
inline int quick_operand(const uint8_t*& p, Symbol* const* syms, size_t nsyms, const FrameView& f, double* x) {
  switch (*p) {
    case OP_LOCAL1: case OP_LOCAL2: case OP_LOCAL3: case OP_LOCAL4: case OP_LOCAL5: case OP_LOCAL6: {
      int n = *p - OP_LOCAL1;
      if (!f.frame || n >= f.frame->nlocals) return 0;
      const Datum* v = f.frame->locals[n].u.ref;
      if (v->type != DT_REAL_SCALAR) return 0;
      *x = v->u.num;
      p += 2;
      return 1;
    }
    case OP_VARPUSH: {
      const int m = int8_t(p[1]);
      const uint32_t j = rd32(p + 2);
      if (j >= nsyms || !syms[j] || syms[j]->d.type != DT_REAL_SCALAR) return 0;
      *x = syms[j]->d.u.num;
      p += 3 + m;
      return 1;
    }
    case OP_CONSTPUSH:
      *x = rdf64(p + 1);
      p += 9;
      return 1;
    case OP_CONSTPUSH_0: case OP_CONSTPUSH_1: case OP_CONSTPUSH_2:
      *x = double(*p - OP_CONSTPUSH_0);
      p += 1;
      return 1;
    case OP_ARG: case OP_ARG1: case OP_ARG2: case OP_ARG3: case OP_ARG4: case OP_ARG5: case OP_ARG6: {
      int n = *p == OP_ARG ? p[1] : *p - OP_ARG1 + 1;
      if (n > f.nargs) return 0;
      const Datum* a = &f.base[n - f.nargs];
      const Datum* v = a->type == DT_REFERENCE ? a->u.ref : a;
      if (v->type != DT_REAL_SCALAR) return 0;
      *x = v->u.num;
      p += *p == OP_ARG ? 3 : 2;
      return 1;
    }
    default:
      return -1;
  }
}

}  // namespace

// Whether the cached text is the n bytes at s (the code there may have been
// replaced since): mostly a short name, compared here without a call.
inline bool same_member_name(const char* name, const uint8_t* s, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (uint8_t(name[k]) != s[k]) return false;
  return name[n] == 0;
}

namespace {

// obj.name read (swap; eval; swap; invoke 0 after the name) or assigned a
// number (swap; eval; swap; A; setprop, A as quick_operand reads it), where
// obj (on top, or the variable a reference on top stands for) is a plain
// map and the name a plain member: the entry is read or stored at once, and
// neither the name nor a copy of the object becomes a value. The read
// leaves the value in the object's place; the assignment leaves the number
// there, or nothing when a pop follows. False (nothing done) for anything
// else, which the instructions then do one by one.
bool plain_map_member(ScriptContext* ctx, const uint8_t* s, size_t n, const uint8_t* after) {
  Datum* top = ctx->top;
  Frame* frame = ctx->frame;
  if (n == 0 || n > 255 || top <= frame->stack_base) return false;
  const Datum* v = top->type == DT_REFERENCE ? top->u.ref : top;
  MapData* m;
  if (!v || !(m = plain_map(*v))) return false;
  if (after[0] != OP_SWAP || after[1] != OP_EVAL || after[2] != OP_SWAP) return false;
  const uint8_t* p = after + 3;
  bool read = p[0] == OP_INVOKE && p[1] == 0;
  double x = 0;
  if (!read) {
    const Datum* lv;
    if (p[0] >= OP_LOCAL1 && p[0] <= OP_LOCAL6 && p[1] == OP_EVAL && frame != ctx->frames &&
        p[0] - OP_LOCAL1 < frame->nlocals && (lv = frame->locals[p[0] - OP_LOCAL1].u.ref)->type == DT_REAL_SCALAR) {
      x = lv->u.num;  // (the commonest value: a local's number)
      p += 2;
    } else {
      if (!scalar_operand_end(p)) return false;
      const FrameView fv{frame == ctx->frames ? nullptr : frame, frame->stack_base,
                         frame == ctx->frames ? 0 : frame->nargs};
      if (quick_operand(p, ctx->symbols.data(), ctx->symbols.size(), fv, &x) != 1) return false;
    }
    if (*p != OP_SETPROP) return false;
  }
  bool plain;  // (false for a name holding a zero byte as well)
  const char* name;
  const auto& slot = ctx->member_cache[(reinterpret_cast<uintptr_t>(s) >> 2) & 63];
  if (slot.at == s && same_member_name(slot.name, s, n)) {
    name = slot.name;
    plain = slot.plain;
  } else {
    name = intern_member_name(ctx, s, n, &plain);
  }
  if (!plain) return false;
  ++ctx->icount;  // invoke's or setprop's turn for the abort poll
  if (read) {
    const Datum* e = map_find_str(m, name);
    if (e && e->type == DT_REAL_SCALAR) set_scalar(top, e->u.num);
    else *top = value_for_stack(m, e);
    ctx->pc = p + 2;
    return true;
  }
  Datum d{};
  d.type = DT_REAL_SCALAR;
  d.u.num = x;
  d.ops = &real_scalar_ops;
  if (uint32_t code = map_store_str(m, name, d)) raise_error(code);
  ctx->pc = p + 1;
  if (*ctx->pc == OP_POP) {
    ++ctx->pc;
    --ctx->top;
  } else {
    set_scalar(top, x);
  }
  return true;
}

// Grows a one-row real matrix by the number x in its own storage; false
// when memory runs out (the row stays as it was).
bool append_in_place(MatrixDesc& m, double x) {
  ql_mem_forget(m.re);  // the storage may move
  auto* grown = static_cast<double*>(x_realloc(m.re, sizeof(double) * size_t(m.count + 2)));
  if (!grown) return false;
  m.re = grown;
  m.re[++m.count] = x;
  m.cols = m.count;
  return true;
}

// enter_call for the commonest call, done where the block executor runs it:
// every argument a number (each stays in its slot as the parameter's
// variable), no locals. Null, with nothing done, for any other call and for
// any call enter_call would refuse (it then opens the frame or raises).
inline Frame* enter_number_call(ScriptContext* ctx, Frame* caller, Datum* top, const Symbol* s, int n, int m) {
  const FunctionInfo& fn = s->fn;
  if (fn.nlocals || n > 32 || n > fn.max_in || m > fn.max_out || caller >= ctx->frames + (kFrameSlots - 1) ||
      top + fn.stack_need + 32 >= ctx->stack + kStackSlots || top - caller->stack_base < n + m)
    return nullptr;
  for (Datum* a = top - n + 1; a <= top; ++a) {
    if (a->type != DT_REAL_SCALAR) return nullptr;  // (enter_call clears the names it left as well)
    a->name = nullptr;  // variables without names, as records are
  }
  Frame* f = caller + 1;
  f->fn = const_cast<Symbol*>(s);
  f->nargs = n;
  f->nresults = m;
  f->ret_pc = ctx->pc;
  f->stack_base = top;
  f->locals = nullptr;
  f->argrecs = nullptr;
  f->nlocals = f->nargrecs = 0;
  f->own_slots = n == 32 ? ~0u : (1u << n) - 1;
  ctx->frame = f;
  return f;
}

inline double scalar_op(uint8_t op, double a, double b) {
  switch (op) {
    case OP_ADD: return a + b;
    case OP_SUB: return a - b;
    case OP_MUL: return a * b;
    case OP_DIV: return a / b;
    case OP_LT: return cmp_lt(a, b);
    case OP_LE: return cmp_le(a, b);
    case OP_GT: return cmp_gt(a, b);
    case OP_GE: return cmp_ge(a, b);
    case OP_EQ: return cmp_eq(a, b);
    default: return cmp_ne(a, b);  // OP_NE
  }
}

// The value of a quick statement's longer expression at p (see
// quick_stmt_kind), p then at its assign; false when an operand holds no
// number (the statement then runs by its instructions).
// quick_operand out of line, for the expression statements' rarer
// operands (kept apart so that the two-operand forms keep it inline).
__attribute__((noinline)) int quick_operand_apart(const uint8_t*& p, Symbol* const* syms, size_t nsyms,
                                                  const FrameView& fv, double* x) {
  return quick_operand(p, syms, nsyms, fv, x);
}
// One operand of an expression statement, as quick_operand reads it.
inline bool quick_value(const uint8_t*& p, Symbol* const* syms, size_t nsyms, const FrameView& fv,
                        double* x) {
  const unsigned n = unsigned(*p - OP_LOCAL1);
  if (n < 6u) {  // a local, the commonest operand in a function, read at once
    if (!fv.frame || int(n) >= fv.frame->nlocals) return false;
    const Datum* v = fv.frame->locals[n].u.ref;
    if (v->type != DT_REAL_SCALAR) return false;
    *x = v->u.num;
    p += 2;
    return true;
  }
  if (unsigned(*p - OP_CONSTPUSH_0) <= 2u) {
    *x = double(*p - OP_CONSTPUSH_0);
    p += 1;
    return true;
  }
  return quick_operand_apart(p, syms, nsyms, fv, x) > 0;
}
inline bool quick_expr(const uint8_t*& p, Symbol* const* syms, size_t nsyms, const FrameView& fv,
                       double* value) {
  // (the form begins with two operands and ends where an operator leaves
  // one value before the assign: its shape was checked when it was made)
  double st[kQuickDepth];
  if (!quick_value(p, syms, nsyms, fv, &st[0]) || !quick_value(p, syms, nsyms, fv, &st[1])) return false;
  int d = 2;
  for (;;) {
    const uint8_t c = *p;
    if (kScalarOp[c]) {
      st[d - 2] = scalar_op(c, st[d - 2], st[d - 1]);
      ++p;
      if (--d == 1 && *p == OP_ASSIGN) {
        *value = st[0];
        return true;
      }
    } else {
      if (!quick_value(p, syms, nsyms, fv, &st[d])) return false;
      ++d;
    }
  }
}
}  // namespace

namespace {
// A range loop whose body is nothing but statements X = E of numbers (X a
// local or a global, E locals, parameters, globals and constants under the
// scalar operators, as the quick forms take them, with line instructions
// between them) runs its turns in one place once every variable it names
// holds a real scalar: the body is decoded into steps on the variables'
// numbers (once: a loop entered again finds them), and each turn from the
// second on runs those steps without going back to the instructions. Such
// a body writes only real scalars into variables that hold real scalars,
// so what was checked before the first of these turns holds for all of
// them; nothing in it can raise, call, print or stop. The turns are
// counted for the abort poll as the instructions would count them, and
// after a poll (whose callbacks may run code) everything is looked at
// again. Whatever does not fit, including a debugger (line stops) or the
// profiler, leaves the loop to the instructions.
constexpr int kFusedSteps = 32, kFusedSlots = 24, kFusedConsts = 16, kFusedDepth = 8;
// a step's operation: the scalar operators (kScalarIndex) and a copy
constexpr uint8_t kFusedCopy = 11;
// places of a step's operands: variables, then constants, then temporaries
constexpr uint8_t kPlaceConst = kFusedSlots, kPlaceTemp = kPlaceConst + kFusedConsts;
constexpr int kPlaces = kPlaceTemp + kFusedDepth;

// A decoded body: its variables, constants and steps (by place).
struct FusedProgram {
  enum : uint8_t { LOCAL, ARG, GLOBAL };
  struct Slot {
    uint8_t kind;
    bool target;
    uint32_t index;  // local number, parameter number, symbol index
  };
  struct Op {
    uint8_t code, a, b, d;
  };
  int nslots = 0, nconsts = 0, nsteps = 0, ntemps = 0;
  int depth = 0;  // the most values the instructions push (room on the stack)
  // the fewest turns left for which running them here pays: setting the
  // steps up costs some 450 machine instructions, and a turn here saves
  // some 25 on a statement of one operation and 60 an operation on a
  // longer one (the quick forms run those)
  int min_left = 4;
  Slot slot[kFusedSlots];
  double konst[kFusedConsts];
  Op op[kFusedSteps];

  int place_of(uint8_t kind, uint32_t index) {
    for (int k = 0; k < nslots; ++k)
      if (slot[k].kind == kind && slot[k].index == index) return k;
    if (nslots == kFusedSlots) return -1;
    slot[nslots] = {kind, false, index};
    return nslots++;
  }
  int place_of_const(double x) {
    for (int k = 0; k < nconsts; ++k)
      if (std::memcmp(&konst[k], &x, sizeof x) == 0) return kPlaceConst + k;
    if (nconsts == kFusedConsts) return -1;
    konst[nconsts] = x;
    return kPlaceConst + nconsts++;
  }
  bool add_step(uint8_t code, int a, int b, int d) {
    if (nsteps == kFusedSteps || a < 0 || b < 0 || d < 0) return false;
    op[nsteps++] = {code, uint8_t(a), uint8_t(b), uint8_t(d)};
    return true;
  }

  // The place of the operand at p (p moved past it and its eval), -1 when
  // the instruction is not one.
  int operand(const uint8_t*& p) {
    const uint8_t o = base_op(*p);
    int place;
    int len;
    if (o >= OP_LOCAL1 && o <= OP_LOCAL6) {
      place = place_of(LOCAL, uint32_t(o - OP_LOCAL1)), len = 1;
    } else if (o == OP_LOCAL) {
      place = place_of(LOCAL, p[1]), len = 2;
    } else if (o >= OP_ARG1 && o <= OP_ARG6) {
      place = place_of(ARG, uint32_t(o - OP_ARG1 + 1)), len = 1;
    } else if (o == OP_ARG) {
      if (p[1] < 1) return -1;
      place = place_of(ARG, p[1]), len = 2;
    } else if (o == OP_VARPUSH) {
      int l = int8_t(p[1]);
      if (l < 1) return -1;  // (not resolved yet)
      place = place_of(GLOBAL, rd32(p + 2)), len = 2 + l;
    } else if (o == OP_CONSTPUSH) {
      p += 9;
      return place_of_const(rdf64(p - 8));
    } else if (o >= OP_CONSTPUSH_0 && o <= OP_CONSTPUSH_2) {
      p += 1;
      return place_of_const(double(o - OP_CONSTPUSH_0));
    } else {
      return -1;
    }
    if (base_op(p[len]) != OP_EVAL) return -1;
    p += len + 1;
    return place;
  }

  // The body at p, up to its stop; false when it is not one of such
  // statements or too long.
  bool decode(const uint8_t* p) {
    int saved = 0;  // what a turn saves (see min_left)
    for (;;) {
      const uint8_t o = base_op(*p);
      if (o == OP_STOP) {
        min_left = saved ? std::min(32, std::max(4, (450 + saved - 1) / saved)) : 32;
        return true;
      }
      if (o == OP_LINE) {  // (a line moves on outside the debugger)
        p += 3;
        continue;
      }
      int target;
      if (o >= OP_LOCAL1 && o <= OP_LOCAL6) {
        target = place_of(LOCAL, uint32_t(o - OP_LOCAL1));
        p += 1;
      } else if (o == OP_LOCAL) {
        target = place_of(LOCAL, p[1]);
        p += 2;
      } else if (o == OP_VARPUSH) {
        int l = int8_t(p[1]);
        if (l < 1) return false;
        target = place_of(GLOBAL, rd32(p + 2));
        p += 2 + l;
      } else {
        return false;
      }
      if (target < 0) return false;
      slot[target].target = true;
      const int first = nsteps;
      uint8_t st[kFusedDepth];
      int sp = 0;
      for (;;) {
        const uint8_t c = base_op(*p);
        if (c == OP_ASSIGN) {
          if (sp != 1 || base_op(p[1]) != OP_POP) return false;
          p += 2;
          break;
        }
        if (kScalarIndex[c]) {
          if (sp < 2) return false;
          const int t = kPlaceTemp + sp - 2;
          if (!add_step(kScalarIndex[c], st[sp - 2], st[sp - 1], t)) return false;
          if (sp - 1 > ntemps) ntemps = sp - 1;
          st[sp - 2] = uint8_t(t);
          --sp;
          ++p;
          continue;
        }
        if (sp == kFusedDepth) return false;
        const int place = operand(p);
        if (place < 0) return false;
        st[sp++] = uint8_t(place);
        if (sp + 1 > depth) depth = sp + 1;  // (the target's reference below)
      }
      // the value goes to X: the last step writes it there, or a copy does
      if (st[0] >= kPlaceTemp) op[nsteps - 1].d = uint8_t(target);
      else if (!add_step(kFusedCopy, st[0], st[0], target)) return false;
      saved += nsteps - first == 1 ? 25 : 60 * (nsteps - first);
    }
  }
};

// The bodies decoded so far, by where they lie, in a small table of each
// thread (the code is shared by the contexts a thread runs): a loop entered
// again, an inner loop at every turn of the outer, finds its program here
// while its bytes are still those decoded (a function defined again has new
// code), or that it is no such body.
constexpr size_t kFusedBytes = 256;
constexpr int kFusedCached = 16;
struct FusedCache {
  struct Entry {
    const uint8_t* at = nullptr;
    size_t len = 0;
    bool ok = false;
    uint8_t bytes[kFusedBytes];
    FusedProgram program;
  } entry[kFusedCached];
  // the body whose turns last could not run at once, and the turns left
  // they would need (INT32_MAX: never): an inner loop entered again need
  // not look its body up at every turn of the outer one
  const uint8_t* declined = nullptr;
  int32_t declined_needs = 0;
};
thread_local std::unique_ptr<FusedCache> t_fused_cache;

// The program of the body [body, end) (its stop the last byte), or null
// when it is no such body; `scratch` holds one decoded outside the table.
const FusedProgram* fused_program(FusedCache* cache, const uint8_t* body, const uint8_t* end,
                                  FusedProgram& scratch) {
  const size_t len = size_t(end - body);
  if (!cache || end <= body || len > kFusedBytes) return scratch.decode(body) ? &scratch : nullptr;
  FusedCache::Entry& e = cache->entry[(uintptr_t(body) * 0x9E3779B97F4A7C15ull) >> 60];
  if (e.at != body || e.len != len || std::memcmp(e.bytes, body, len) != 0) {
    e.program = FusedProgram();
    e.ok = e.program.decode(body);
    e.at = body;
    e.len = len;
    std::memcpy(e.bytes, body, len);
  }
  return e.ok ? &e.program : nullptr;
}
static_assert(kFusedCached == 16, "the table's index is the top four bits of a hash");

struct FusedStep {
  const double* a;
  const double* b;
  double* d;
  uint8_t code, ia, ib, id;  // operation and the places of a, b and d
};

// A program as one run of the turns holds it: its own copy (a poll's
// callbacks may run other loops, which may take its place in the table),
// its steps pointed at the variables of the running frame.
struct FusedRun {
  int nslots, nconsts, nsteps, ntemps, depth;
  FusedProgram::Slot slot[kFusedSlots];
  double konst[kFusedConsts];
  double temp[kFusedDepth];
  FusedStep step[kFusedSteps];

  explicit FusedRun(const FusedProgram& p)
      : nslots(p.nslots), nconsts(p.nconsts), nsteps(p.nsteps), ntemps(p.ntemps), depth(p.depth) {
    std::memcpy(slot, p.slot, sizeof(slot[0]) * size_t(nslots));
    std::memcpy(konst, p.konst, sizeof(konst[0]) * size_t(nconsts));
    for (int k = 0; k < nsteps; ++k) step[k] = {nullptr, nullptr, nullptr, p.op[k].code, p.op[k].a, p.op[k].b, p.op[k].d};
  }

  // Points the steps at the variables of the running frame; false when one
  // of them holds no real scalar (or is no variable there). A target global
  // counts as assigned, as its push would mark it.
  bool bind(ScriptContext* ctx, Frame* frame) {
    double* place[kPlaces];
    const bool top_level = frame == ctx->frames;
    const int nargs = top_level ? 0 : frame->nargs;
    for (int k = 0; k < nslots; ++k) {
      const FusedProgram::Slot& s = slot[k];
      Datum* v;
      switch (s.kind) {
        case FusedProgram::LOCAL:
          if (top_level || int(s.index) >= frame->nlocals) return false;
          v = frame->locals[s.index].u.ref;
          break;
        case FusedProgram::ARG: {
          if (int(s.index) > nargs) return false;
          Datum* a = &frame->stack_base[int(s.index) - nargs];
          v = a->type == DT_REFERENCE ? a->u.ref : a;
          break;
        }
        default: {
          Symbol* sym = s.index < ctx->symbols.size() ? ctx->symbols[s.index] : nullptr;
          if (!sym) return false;
          v = &sym->d;
        }
      }
      if (!v || v->type != DT_REAL_SCALAR) return false;
      place[k] = &v->u.num;
    }
    for (int k = 0; k < nslots; ++k)
      if (slot[k].kind == FusedProgram::GLOBAL && slot[k].target) ctx->symbols[slot[k].index]->flags |= SYM_ASSIGNED;
    for (int k = 0; k < nconsts; ++k) place[kPlaceConst + k] = &konst[k];
    for (int k = 0; k < ntemps; ++k) place[kPlaceTemp + k] = &temp[k];
    for (int k = 0; k < nsteps; ++k) {
      FusedStep& s = step[k];
      s.a = place[s.ia];
      s.b = place[s.ib];
      s.d = place[s.id];
    }
    return true;
  }

  // Whether the turns may run here now (see above): outside the debugger
  // and the profiler, with room on the stack for what the instructions
  // would push, every variable holding a real scalar.
  static bool plain_run(const ScriptContext* ctx) {
    return !(ctx->profiler | ctx->debug_flag | ctx->stop_flag | ctx->break_flag | ctx->continue_flag) &&
           !ctx->parent;
  }
  bool may_run(ScriptContext* ctx, Frame* frame, const Datum* top, const Datum* var) {
    if (!plain_run(ctx) || top + depth >= ctx->stack + (kStackSlots - 1)) return false;
    return var->type == DT_REAL_SCALAR && bind(ctx, frame);
  }

  void run_steps() const {
    for (const FusedStep *s = step, *e = step + nsteps; s != e; ++s) {
      const double a = *s->a, b = *s->b;
      double r;
      switch (s->code) {
        case 1: r = a + b; break;
        case 2: r = a - b; break;
        case 3: r = a * b; break;
        case 4: r = a / b; break;
        case 5: r = cmp_lt(a, b); break;
        case 6: r = cmp_le(a, b); break;
        case 7: r = cmp_gt(a, b); break;
        case 8: r = cmp_ge(a, b); break;
        case 9: r = cmp_eq(a, b); break;
        case 10: r = cmp_ne(a, b); break;
        default: r = a; break;  // kFusedCopy
      }
      *s->d = r;
    }
  }
};
static_assert(kScalarIndex[OP_ADD] == 1 && kScalarIndex[OP_SUB] == 2 && kScalarIndex[OP_MUL] == 3 &&
                  kScalarIndex[OP_DIV] == 4 && kScalarIndex[OP_LT] == 5 && kScalarIndex[OP_LE] == 6 &&
                  kScalarIndex[OP_GT] == 7 && kScalarIndex[OP_GE] == 8 && kScalarIndex[OP_EQ] == 9 &&
                  kScalarIndex[OP_NE] == 10,
              "the steps' operations are numbered as kScalarIndex numbers the operators");

// What run_fused_turns leaves to the block executor.
enum FusedEnd : uint8_t {
  FUSED_NO,      // not now (not such a body, a variable without a number, the debugger):
                 // this turn by the instructions
  FUSED_DONE,    // every turn has run: the loop ends
  FUSED_POLLED,  // a turn has begun and the abort poll ran, after which the rest may not
                 // run here: its body by the instructions, from the body's start
};

// The turns of the range loop over [body, end) whose loop variable is var,
// next number x, step and turns left (each left as the instructions would
// leave it), run as described above, from the beginning of a turn.
__attribute__((noinline)) FusedEnd run_fused_turns_of(FusedCache* cache, ScriptContext* ctx, Frame* frame, Datum* top,
                                                      const uint8_t* body, const uint8_t* end, Datum* var, double& x,
                                                      double step, int32_t& left) {
  FusedProgram scratch;
  const FusedProgram* program = fused_program(cache, body, end, scratch);
  if (!program || left < program->min_left) {
    if (cache) {
      cache->declined = body;
      cache->declined_needs = program ? program->min_left : INT32_MAX;
    }
    return FUSED_NO;
  }
  FusedRun run(*program);
  if (!run.may_run(ctx, frame, top, var)) return FUSED_NO;
  double next = x;
  int32_t n = left;
  while (n > 0) {
    var->u.num = next;
    next += step;  // repeated addition, as range_turn adds
    --n;
    if (__builtin_expect(++ctx->icount > 101, 0)) {
      x = next;
      left = n;
      ctx->pc = body;
      ctx->top = top;
      poll_abort(ctx);  // the host's callbacks may run code
      if (!run.may_run(ctx, frame, top, var)) return FUSED_POLLED;
    }
    run.run_steps();
  }
  x = next;
  left = 0;
  return FUSED_DONE;
}
// (the cheap refusals first, apart from the frame the turns need)
__attribute__((noinline)) FusedEnd run_fused_turns(ScriptContext* ctx, Frame* frame, Datum* top, const uint8_t* body,
                                                   const uint8_t* end, Datum* var, double& x, double step,
                                                   int32_t& left) {
  if (!FusedRun::plain_run(ctx)) return FUSED_NO;
  std::unique_ptr<FusedCache>& table = t_fused_cache;  // (one look at the thread's storage)
  if (!table) table.reset(new (std::nothrow) FusedCache);
  FusedCache* cache = table.get();
  if (cache && cache->declined == body && left < cache->declined_needs) return FUSED_NO;
  return run_fused_turns_of(cache, ctx, frame, top, body, end, var, x, step, left);
}
}  // namespace

namespace {
// The labels of the inline instructions in run_block, and for each byte the
// label its row names (slow: the table).
#define QL_DISPATCH_LABELS(X, i)                                                                        \
  X(op_stop, i) X(op_add, i) X(op_arg, i) X(op_argk, i) X(op_assign, i) X(op_call, i) X(op_constpush, i) \
  X(op_const, i) X(op_div, i) X(op_mul, i) X(op_eq, i) X(op_eval, i) X(op_ge, i) X(op_gt, i) X(op_le, i) \
  X(op_line, i) X(op_localk, i) X(op_lt, i) X(op_ne, i) X(op_pop, i) X(op_return, i) X(op_sub, i)        \
  X(op_varpush, i) X(op_while_long, i) X(op_for_long, i) X(op_if_long, i) X(op_dup, i)                   \
  X(op_q_scalar_stmt, i) X(op_q_if_scalar, i) X(op_q_local_stmt, i) X(op_q_expr_stmt, i)              \
  X(op_q_local_expr, i)
enum DispatchLabel : uint8_t {
  L_slow,
#define QL_LABEL_ENUM(label, i) L_##label,
  QL_DISPATCH_LABELS(QL_LABEL_ENUM, 0)
#undef QL_LABEL_ENUM
};
constexpr std::array<uint8_t, 256> kDispatch = [] {
  std::array<uint8_t, 256> d{};  // L_slow
#define QL_OP_LABEL(name, value, text, kind, stack, pops, pushes, handler, label) d[value] = L_##label;
  QL_OPCODES(QL_OP_LABEL)
#undef QL_OP_LABEL
#define QL_QUICK_LABEL(name, value, label) d[value] = L_##label;
  QL_QUICK_OPCODES(QL_QUICK_LABEL)
#undef QL_QUICK_LABEL
  return d;
}();
}  // namespace

void run_block(ScriptContext* ctx, const uint8_t* pc) {
  // label of each opcode: the inline instructions, all others take the table.
  // The entry of each byte is picked at compile time from the label its row
  // names, so the table stays a constant array.
  static_assert(OP_ADD == 1 && OP_ARG == 3 && OP_ARG6 == 9 && OP_ASSIGN == 10 && OP_CALL == 16 &&
                OP_CONSTPUSH == 20 && OP_CONSTPUSH_2 == 23 && OP_DIV == 28 && OP_EMUL == 30 && OP_EQ == 32 &&
                OP_EVAL == 34 && OP_GE == 39 && OP_GT == 40 && OP_LE == 42 && OP_LINE == 44 &&
                OP_LOCAL1 == 46 && OP_LOCAL6 == 51 && OP_LT == 52 && OP_MUL == 57 && OP_NE == 59 &&
                OP_POP == 63 && OP_RETURN == 69 && OP_SUB == 73 && OP_VARPUSH == 77 && OP_WHILE_LONG == 88 &&
                OP_FOR_LONG == 89 && OP_IF_LONG == 91 && OP_DUP == 93 && OP_Q_SCALAR_STMT == 192 && OP_Q_IF_SCALAR == 193 &&
                OP_Q_LOCAL_STMT1 == 194 && OP_Q_LOCAL_STMT6 == 199 && OP_Q_EXPR_STMT == 200 &&
                OP_Q_LOCAL_EXPR6 == 206);
#define QL_J(i) (QL_DISPATCH_LABELS(QL_J_TRY, i) &&slow)
#define QL_J_TRY(label, i) kDispatch[i] == L_##label ? &&label:
#define QL_J4(i) QL_J(i), QL_J(i + 1), QL_J(i + 2), QL_J(i + 3)
#define QL_J16(i) QL_J4(i), QL_J4(i + 4), QL_J4(i + 8), QL_J4(i + 12)
#define QL_J64(i) QL_J16(i), QL_J16(i + 16), QL_J16(i + 32), QL_J16(i + 48)
  static const void* const jump[256] = {QL_J64(0), QL_J64(64), QL_J64(128), QL_J64(192)};
#undef QL_J
#undef QL_J_TRY
#undef QL_J4
#undef QL_J16
#undef QL_J64

  if (__builtin_expect(++ctx->icount > 101, 0)) {
    ctx->pc = pc;
    poll_abort(ctx);
  }
  Datum* const last = ctx->stack + (kStackSlots - 1);
  Datum* top = ctx->top;
  // The frame the block runs in. A call of a script function (without the
  // profiler) runs here too, in this loop rather than in a nested block run:
  // its frame becomes the running one, and its return (or the stop of its
  // body) leads back to the caller. `home` is the frame of the block itself;
  // after its return only stop bytes run.
  Frame* const home = ctx->frame;
  Frame* frame = home;
  // the running frame's base: no instruction takes a value from below it
  // (one compare, where the stack's bottom was compared before)
  Datum* base = frame->stack_base;
  // the parameters of the running frame (none outside a call)
  int nargs = frame == ctx->frames ? 0 : frame->nargs;
  // the symbol list as the name caches index it; it only grows, and only
  // table-path instructions and calls can make it grow
  Symbol* const* syms = ctx->symbols.data();
  size_t nsyms = ctx->symbols.size();
  // line instructions only move on unless a debugger may stop there; the
  // flag changes only in table-path instructions, calls and host callbacks
  bool plain_lines = !ctx->debug_flag && !ctx->parent;
  // in breakpoint mode only a marked line (a negative operand) may stop
  bool marked_lines = ctx->debug_flag == QL_DEBUG_BREAKPOINTS && !ctx->parent;
#define QL_RELOAD_STATE()                                                   \
  do {                                                                      \
    top = ctx->top;                                                         \
    syms = ctx->symbols.data();                                             \
    nsyms = ctx->symbols.size();                                            \
    plain_lines = !ctx->debug_flag && !ctx->parent;                         \
    marked_lines = ctx->debug_flag == QL_DEBUG_BREAKPOINTS && !ctx->parent; \
  } while (0)
#define QL_RELOAD()                                      \
  do {                                                   \
    pc = ctx->pc;                                        \
    QL_RELOAD_STATE();                                   \
  } while (0)
  // The long forms of if, while and for over a range run their parts here
  // instead of in nested block runs: entering a part pushes a record, and a
  // stop byte reached while records are open ends the part of the newest
  // one. They own nothing, so an error needs no clean-up of them.
  // A range loop's first turn (N_RANGE_FIRST) resolves the names of its
  // body and gives its variables their values; at its end the further
  // turns may run as one (run_fused_turns), and are N_RANGE turns anyway.
  // A loop of fewer than five turns is N_RANGE from the start (running the
  // rest at once would not pay, see FusedProgram).
  enum : uint8_t { N_IF_COND, N_IF_PART, N_WHILE_COND, N_WHILE_BODY, N_RANGE, N_RANGE_FIRST };
  struct Nest {
    uint8_t kind;
    const uint8_t* a;     // if: then part; while: condition; range: body
    const uint8_t* b;     // if: else part (null without one); while: body
    const uint8_t* next;  // where the instruction continues
    Datum* var;           // range: the loop variable, next number, step, turns left
    double x, step;
    int32_t left;
  };
  // (the records of calls running in this loop stack up above their
  // callers'; `floor` is where the running frame's own begin)
  constexpr int kNests = 48;
  Nest nest[kNests];
  int nn = 0, floor = 0;
  uint8_t op;
  double num = 0, lhs = 0;  // a scalar operator's operands
  bool truth = false;
  // a scalar operator applied to lhs and num, by kScalarIndex: its result
  // into num, or the truth of a quick if's condition
  static const void* const bin_jump[11] = {&&slow,    &&bin_add, &&bin_sub, &&bin_mul, &&bin_div, &&bin_lt,
                                           &&bin_le,  &&bin_gt,  &&bin_ge,  &&bin_eq,  &&bin_ne};
  static const void* const cond_jump[11] = {&&qif_fallback, &&cond_add, &&cond_sub, &&cond_mul,
                                            &&cond_div,     &&cond_lt,  &&cond_le,  &&cond_gt,
                                            &&cond_ge,      &&cond_eq,  &&cond_ne};
#define QL_NEXT()   \
  do {              \
    op = *pc;       \
    goto* jump[op]; \
  } while (0)
  QL_NEXT();

op_stop:  // a return also leaves the counter on a stop byte
  if (nn > floor) {
    Nest& t = nest[nn - 1];
    // the commonest stop: the end of a turn of a range loop with turns left
    // and no break, continue or stop pending
    if (t.kind == N_RANGE && t.left > 0 &&
        !(ctx->stop_flag | ctx->break_flag | ctx->continue_flag))
      goto range_turn;
    int flags = ctx->stop_flag | ctx->break_flag | ctx->continue_flag;
    switch (t.kind) {
      case N_IF_COND: {
        bool truth;
        if (top > base && top->type == DT_REAL_SCALAR) {
          truth = std::fabs(top->u.num) >= 1.0;  // truncation toward zero; NaN is false
          --top;
        } else {
          ctx->pc = pc;
          ctx->top = top;
          truth = pop_if_truth(ctx);
          top = ctx->top;
        }
        const uint8_t* part = truth ? t.a : t.b;
        if (part) {
          t.kind = N_IF_PART;
          pc = part;
        } else {
          pc = t.next;
          --nn;
        }
        QL_NEXT();
      }
      case N_IF_PART:
        --nn;
        if (flags) goto op_stop;  // the stop ends the enclosing part as well
        pc = t.next;
        QL_NEXT();
      case N_WHILE_COND: {
        bool truth;
        if (top > base && top->type == DT_REAL_SCALAR) {
          truth = top->u.num != 0 && !std::isnan(top->u.num);  // no truncation
          --top;
        } else {
          ctx->pc = pc;
          ctx->top = top;
          truth = pop_while_truth(ctx);
          top = ctx->top;
        }
        if (truth) {
          t.kind = N_WHILE_BODY;
          pc = t.b;
        } else {
          pc = t.next;
          --nn;
        }
        QL_NEXT();
      }
      case N_WHILE_BODY:
        if (flags) {
          if (ctx->stop_flag) {
            --nn;
            goto op_stop;
          }
          if (ctx->break_flag) {
            ctx->break_flag = 0;
            pc = t.next;
            --nn;
            QL_NEXT();
          }
          ctx->continue_flag = 0;
        }
        t.kind = N_WHILE_COND;
        pc = t.a;
        goto turn;
      case N_RANGE_FIRST:
        t.kind = N_RANGE;
        if (!flags && t.left >= 4) {  // (fewer turns never pay, see FusedProgram)
          ctx->pc = t.a;
          ctx->top = top;
          FusedEnd end = run_fused_turns(ctx, frame, top, t.a, t.next, t.var, t.x, t.step, t.left);
          if (end == FUSED_NO) goto range_turn;
          QL_RELOAD();  // (a poll's callbacks may have added symbols)
          if (end == FUSED_DONE) {
            pc = t.next;
            --nn;
          }
          QL_NEXT();
        }
        [[fallthrough]];
      default:  // N_RANGE
        if (flags) {
          if (ctx->stop_flag) {
            --nn;
            goto op_stop;
          }
          if (ctx->break_flag) {
            ctx->break_flag = 0;
            pc = t.next;
            --nn;
            QL_NEXT();
          }
          ctx->continue_flag = 0;
        }
        if (t.left > 0) goto range_turn;
        pc = t.next;
        --nn;
        QL_NEXT();
    }
  }
  if (frame != home) {
    // the end of the body of a call running in this loop: after its return
    // (which left the frame) the caller goes on; without one the call is
    // refused, frame and all, as a nested block run's would be
    if (ctx->stop_flag && ctx->frame == frame - 1) goto call_done;
    ctx->pc = pc;
    ctx->top = top;
    raise_error_text(QL_E_INTERNAL, "function ends without return");
  }
  ctx->pc = pc;
  ctx->top = top;
  return;

call_done:  // the running call has returned: its caller's frame goes on
  ctx->stop_flag = 0;
  nn = frame->nest_base;
  pc = frame->ret_pc;
  frame = ctx->frame;
  base = frame->stack_base;
  nargs = frame == ctx->frames ? 0 : frame->nargs;
  floor = frame == home ? 0 : frame->nest_base;
  top = ctx->top;
  QL_NEXT();

range_turn : {
  Nest& t = nest[nn - 1];
  Datum* var = t.var;
  if (var->type != DT_REAL_SCALAR) {
    ctx->pc = t.a;
    ctx->top = top;
    prepare_loop_scalar(var);
  }
  var->u.num = t.x;
  t.x += t.step;  // repeated addition, as the built row would hold the numbers
  --t.left;
  pc = t.a;
}
turn:  // every loop turn counts for the abort poll, as a block run would
  if (__builtin_expect(++ctx->icount > 101, 0)) {
    ctx->pc = pc;
    ctx->top = top;
    poll_abort(ctx);  // the host's callbacks may run code
    QL_RELOAD();
  }
  QL_NEXT();

op_if_long:
  if (nn == kNests) goto slow;
  if (*pc == OP_IF_LONG && scalar_cond_at(pc + 17)) *const_cast<uint8_t*>(pc) = OP_Q_IF_SCALAR;
  {
    Nest& t = nest[nn++];
    uint32_t p = rd32(pc + 1), a = rd32(pc + 5), b = rd32(pc + 9), n = rd32(pc + 13);
    t.kind = N_IF_COND;
    t.a = pc + (int64_t(a) - int64_t(p));
    t.b = b ? pc + (int64_t(b) - int64_t(p)) : nullptr;
    t.next = pc + (int64_t(n) - int64_t(p));
    pc += 17;  // the condition
    QL_NEXT();
  }

op_q_if_scalar : {
  // if (A op B): the condition's numbers at once, straight into the part it
  // chooses (room checked as the instructions would need it)
  if (nn == kNests || top + 2 > last) goto qif_fallback;
  const uint8_t* p = pc + 17;
  double ab[2];
  const FrameView fv{frame, base, nargs};  // (the top level's frame has no locals)
  for (double& x : ab)
    if (quick_operand(p, syms, nsyms, fv, &x) <= 0) goto qif_fallback;
  lhs = ab[0];
  num = ab[1];
  goto* cond_jump[kScalarIndex[*p]];
}
  // the truth of the quick if's condition: truncation toward zero, as for
  // any condition (a comparison gives 0 or 1); NaN is false
cond_add: truth = std::fabs(lhs + num) >= 1.0; goto qif_have;
cond_sub: truth = std::fabs(lhs - num) >= 1.0; goto qif_have;
cond_mul: truth = std::fabs(lhs * num) >= 1.0; goto qif_have;
cond_div: truth = std::fabs(lhs / num) >= 1.0; goto qif_have;
cond_lt: truth = cmp_lt(lhs, num) != 0; goto qif_have;
cond_le: truth = cmp_le(lhs, num) != 0; goto qif_have;
cond_gt: truth = cmp_gt(lhs, num) != 0; goto qif_have;
cond_ge: truth = cmp_ge(lhs, num) != 0; goto qif_have;
cond_eq: truth = cmp_eq(lhs, num) != 0; goto qif_have;
cond_ne: truth = cmp_ne(lhs, num) != 0; goto qif_have;
qif_have : {
  uint32_t at = rd32(pc + 1), a = rd32(pc + 5), b = rd32(pc + 9), n = rd32(pc + 13);
  const uint8_t* part = truth ? pc + (int64_t(a) - int64_t(at)) : b ? pc + (int64_t(b) - int64_t(at)) : nullptr;
  const uint8_t* next = pc + (int64_t(n) - int64_t(at));
  if (part) {
    Nest& t = nest[nn++];
    t.kind = N_IF_PART;
    t.next = next;
    pc = part;
  } else {
    pc = next;
  }
  QL_NEXT();
}
qif_fallback:
  op = OP_IF_LONG;
  goto op_if_long;

op_while_long:
  if (nn == kNests) goto slow;
  {
    Nest& t = nest[nn++];
    uint32_t p = rd32(pc + 1), b = rd32(pc + 5), n = rd32(pc + 9);
    t.kind = N_WHILE_COND;
    t.a = pc + 13;
    t.b = pc + (int64_t(b) - int64_t(p));
    t.next = pc + (int64_t(n) - int64_t(p));
    pc += 13;
    goto turn;
  }

op_for_long : {
  if (nn == kNests) goto slow;
  const uint8_t* at = pc;
  uint32_t p = rd32(pc + 1), b = rd32(pc + 5), n = rd32(pc + 9);
  ctx->pc = pc + 1;
  ctx->top = top;
  run_block(ctx, at + 13);  // the header: reference, matrix or range, for_assign
  top = ctx->top;
  syms = ctx->symbols.data();
  nsyms = ctx->symbols.size();
  plain_lines = !ctx->debug_flag && !ctx->parent;
  marked_lines = ctx->debug_flag == QL_DEBUG_BREAKPOINTS && !ctx->parent;
  if (top - base < 2 || top->type != DT_REFERENCE || top[-1].type != DT_RANGE) {
    ctx->pc = pc + 1;  // a matrix: the loop owns it and runs its turns in blocks
    run_for_turns(ctx, at, p, b, n);
    QL_RELOAD();
    QL_NEXT();
  }
  RangeInfo r;
  std::memcpy(&r, &top[-1].u, sizeof r);
  Nest& t = nest[nn];
  t.kind = r.n > 4 ? N_RANGE_FIRST : N_RANGE;  // (see N_RANGE_FIRST)
  t.var = top->u.ref;
  top -= 2;
  t.x = r.start;
  t.step = r.down ? -r.step : r.step;  // subtracting is adding the negation
  t.left = r.n;
  t.a = at + (int64_t(b) - int64_t(p));
  t.next = at + (int64_t(n) - int64_t(p));
  if (t.left <= 0) {
    pc = t.next;
    QL_NEXT();
  }
  ++nn;
  goto range_turn;
}

slow:
  ctx->pc = pc + 1;
  ctx->top = top;
  if (__builtin_expect(++ctx->icount > 101, 0)) poll_abort(ctx);
  g_table[op](ctx);
  QL_RELOAD();
  QL_NEXT();

op_line:
  if (!plain_lines && !(marked_lines && rdi16(pc + 1) > 0)) goto slow;  // the debugger may stop here
  pc += 3;
  if (*pc == OP_STOP) goto op_stop;  // the end of a loop body, mostly
  QL_NEXT();

op_const:
  if (top >= last) goto slow;
  num = double(op - OP_CONSTPUSH_0);
  pc += 1;
  goto push_num;

op_constpush:
  if (top >= last) goto slow;
  num = rdf64(pc + 1);
  pc += 9;
  goto push_num;

  // A real number to push, pc past the instruction that gives it (room for
  // it is checked). When a scalar operator on a real scalar below follows,
  // the number goes straight into it instead.
push_num:
  if (kScalarIndex[*pc] && top > base && top->type == DT_REAL_SCALAR) {
    lhs = top->u.num;
    goto* bin_jump[kScalarIndex[*pc++]];
  }
  ++top;
  set_scalar(top, num);
  // A op constant (n - 1, 2 * x, x / 0.5): the constant's push and the
  // operator at once, the number pushed being the left operand
  if (unsigned(*pc - OP_CONSTPUSH_0) <= 2u && kScalarIndex[pc[1]]) {
    lhs = num;
    num = double(*pc - OP_CONSTPUSH_0);
    pc += 2;
    goto* bin_jump[kScalarIndex[pc[-1]]];
  }
  if (*pc == OP_CONSTPUSH && kScalarIndex[pc[9]]) {
    lhs = num;
    num = rdf64(pc + 1);
    pc += 10;
    goto* bin_jump[kScalarIndex[pc[-1]]];
  }
  QL_NEXT();
bin_add: num = lhs + num; goto have_result;
bin_sub: num = lhs - num; goto have_result;
bin_mul: num = lhs * num; goto have_result;
bin_div: num = lhs / num; goto have_result;
bin_lt: num = cmp_lt(lhs, num); goto have_result;
bin_le: num = cmp_le(lhs, num); goto have_result;
bin_gt: num = cmp_gt(lhs, num); goto have_result;
bin_ge: num = cmp_ge(lhs, num); goto have_result;
bin_eq: num = cmp_eq(lhs, num); goto have_result;
bin_ne: num = cmp_ne(lhs, num); goto have_result;

  // The real scalar `num` is the new value of the top slot (already a real
  // scalar), pc at the next instruction. A plain assignment of it to a real
  // scalar variable (and the pop that usually follows) is done at once.
have_result:
  if (*pc == OP_ASSIGN && top - 1 > base && top[-1].type == DT_REFERENCE &&
      top[-1].u.ref->type == DT_REAL_SCALAR) {
    top[-1].u.ref->u.num = num;
    if (pc[1] == OP_POP) {
      top -= 2;
      pc += 2;
      QL_NEXT();
    }
    --top;
    set_scalar(top, num);
    pc += 1;
    QL_NEXT();
  }
  top->u.num = num;
  QL_NEXT();

op_varpush : {
  // a resolved global: its reference, or at once its number when eval
  // follows and it holds a real scalar
  int l = int8_t(pc[1]);
  if (l < 1 || top >= last) goto slow;
  uint32_t idx = rd32(pc + 2);
  if (idx >= nsyms) goto slow;
  Symbol* sym = syms[idx];
  Datum& v = sym->d;
  if (pc[2 + l] == OP_EVAL && v.type == DT_REAL_SCALAR) {
    num = v.u.num;
    pc += 3 + l;
    goto push_num;
  }
  sym->flags |= SYM_ASSIGNED;
  if (v.type == DT_REAL_MATRIX && v.u.m.rows == 1 && *pc == OP_VARPUSH) {
    // X = [X, B] on a row of real numbers and a number: the row grows in
    // its own storage, instead of being copied onto the stack, grown there
    // and moved back (the result is the same row; anything else runs the
    // instructions one by one)
    const uint8_t* p = append_stmt_at(pc);
    double x;
    const FrameView fv{frame == ctx->frames ? nullptr : frame, base, nargs};
    if (p && v.u.m.count >= 1 && v.u.m.count < INT32_MAX - 2 && quick_operand(p, syms, nsyms, fv, &x) == 1) {
      if (!append_in_place(v.u.m, x)) {
        ctx->pc = pc;
        ctx->top = top;
        raise_error(QL_E_NOMEM);  // the row stays as it was
      }
      pc = p + 3;  // past cat_row, assign and pop
      QL_NEXT();
    }
  }
  if (*pc == OP_VARPUSH) {
    if (int kind = quick_stmt_kind(pc + 2 + l))
      *const_cast<uint8_t*>(pc) = kind == 1 ? OP_Q_SCALAR_STMT : OP_Q_EXPR_STMT;
  }
  ++top;
  top->type = DT_REFERENCE;
  top->u.ref = &v;
  top->ops = &object_ops;
  pc += 2 + l;
  QL_NEXT();
}

// The statement X = A op B just run (pc at it, its operands from `first`,
// p at its operator, x the value of X, ab and fv as it read them) is the
// whole body of a range loop (only a line instruction after it, which moves
// on): the loop's further turns run here, each as range_turn and turn would
// run it. A turn whose operands or target hold no numbers any more, or
// whose abort poll is due, goes back to the instructions.
#define QL_RANGE_BODY_TURNS(first)                                                                  \
  do {                                                                                             \
    const uint8_t* end = p + 3;                                                                    \
    if (*end == OP_LINE && plain_lines) end += 3;                                                  \
    if (*end == OP_STOP && nn > floor && nest[nn - 1].kind >= N_RANGE && nest[nn - 1].a == pc &&   \
        !(ctx->stop_flag | ctx->break_flag | ctx->continue_flag)) {                                \
      Nest& t = nest[nn - 1];                                                                      \
      const uint8_t* const operands = (first);                                                     \
      const uint8_t op2 = *p;                                                                      \
      while (t.left > 0 && t.var->type == DT_REAL_SCALAR && ctx->icount < 101) {                  \
        t.var->u.num = t.x;                                                                        \
        t.x += t.step;                                                                             \
        --t.left;                                                                                  \
        ++ctx->icount;                                                                             \
        const uint8_t* q = operands;                                                               \
        if (quick_operand(q, syms, nsyms, fv, &ab[0]) <= 0 || quick_operand(q, syms, nsyms, fv, &ab[1]) <= 0 || \
            x->type != DT_REAL_SCALAR)                                                             \
          QL_NEXT(); /* this turn's statement by the instructions (pc is at it) */                 \
        x->u.num = scalar_op(op2, ab[0], ab[1]);                                                   \
      }                                                                                            \
      pc = end; /* the stop: the loop ends, or range_turn takes the next turn */                   \
      QL_NEXT();                                                                                   \
    }                                                                                              \
  } while (0)

op_q_scalar_stmt : {
  // X = A op B at once: X a real scalar, A and B real numbers, room for
  // the values the instructions would push (else they run one by one)
  int l = int8_t(pc[1]);
  uint32_t idx = rd32(pc + 2);
  if (idx >= nsyms || top + 3 > last) goto q_fallback;
  Symbol* sx = syms[idx];
  const uint8_t* p = pc + 2 + l;
  double ab[2];
  const FrameView fv{frame == ctx->frames ? nullptr : frame, base, nargs};
  for (double& v : ab)
    if (quick_operand(p, syms, nsyms, fv, &v) <= 0) goto q_fallback;
  if (!sx || sx->d.type != DT_REAL_SCALAR) goto q_fallback;
  sx->flags |= SYM_ASSIGNED;
  Datum* x = &sx->d;
  x->u.num = scalar_op(*p, ab[0], ab[1]);
  QL_RANGE_BODY_TURNS(pc + 2 + l);
  pc = p + 3;  // past the operator, assign and pop
  QL_NEXT();
}
q_fallback:
  op = OP_VARPUSH;
  goto op_varpush;

op_q_local_stmt : {
  // X = A op B at once for a local X holding a real scalar (else as
  // op_q_scalar_stmt, the instructions one by one)
  int k = op - OP_Q_LOCAL_STMT1;
  if (frame == ctx->frames || k >= frame->nlocals || top + 3 > last) goto ql_fallback;
  Datum* x = frame->locals[k].u.ref;
  const uint8_t* p = pc + 1;
  double ab[2];
  const FrameView fv{frame, base, nargs};
  for (double& v : ab)
    if (quick_operand(p, syms, nsyms, fv, &v) <= 0) goto ql_fallback;
  if (x->type != DT_REAL_SCALAR) goto ql_fallback;
  x->u.num = scalar_op(*p, ab[0], ab[1]);
  QL_RANGE_BODY_TURNS(pc + 1);
  pc = p + 3;  // past the operator, assign and pop
  QL_NEXT();
}
ql_fallback:
  op = uint8_t(OP_LOCAL1 + (op - OP_Q_LOCAL_STMT1));
  goto op_localk;

op_q_expr_stmt : {
  // X = E at once for a longer expression E of real numbers (else as
  // op_q_scalar_stmt, the instructions one by one)
  int l = int8_t(pc[1]);
  uint32_t idx = rd32(pc + 2);
  if (idx >= nsyms || top + kQuickDepth + 2 > last) goto qe_fallback;
  Symbol* sx = syms[idx];
  const uint8_t* p = pc + 2 + l;
  double value;
  const FrameView fv{frame == ctx->frames ? nullptr : frame, base, nargs};
  if (!quick_expr(p, syms, nsyms, fv, &value) || !sx || sx->d.type != DT_REAL_SCALAR) goto qe_fallback;
  sx->flags |= 1;
  sx->d.u.num = value;
  pc = p + 2;  // past assign and pop
  QL_NEXT();
}
qe_fallback:
  op = OP_VARPUSH;
  goto op_varpush;

op_q_local_expr : {
  // X = E at once for a local X holding a real scalar
  int k = op - OP_Q_LOCAL_EXPR1;
  if (frame == ctx->frames || k >= frame->nlocals || top + kQuickDepth + 2 > last) goto qle_fallback;
  Datum* x = frame->locals[k].u.ref;
  const uint8_t* p = pc + 1;
  double value;
  const FrameView fv{frame, base, nargs};
  if (!quick_expr(p, syms, nsyms, fv, &value) || x->type != DT_REAL_SCALAR) goto qle_fallback;
  x->u.num = value;
  pc = p + 2;  // past assign and pop
  QL_NEXT();
}
qle_fallback:
  op = uint8_t(OP_LOCAL1 + (op - OP_Q_LOCAL_EXPR1));
  goto op_localk;

op_eval:
  if (top <= base || top->type != DT_REFERENCE || top->u.ref->type != DT_REAL_SCALAR) goto slow;
  set_scalar(top, top->u.ref->u.num);
  pc += 1;
  QL_NEXT();

op_pop:  // values that own nothing (a collected object is the collector's)
  if (top <= base || (top->type != DT_REAL_SCALAR && top->type != DT_REFERENCE && top->type != DT_GC_OBJECT))
    goto slow;
  --top;
  pc += 1;
  QL_NEXT();

op_dup:  // values that own nothing; the table routine copies the others
  if (top <= base || top >= last ||
      (top->type != DT_REAL_SCALAR && top->type != DT_REFERENCE && top->type != DT_GC_OBJECT))
    goto slow;
  top[1] = top[0];
  ++top;
  pc += 1;
  QL_NEXT();

op_assign : {
  if (top <= base + 1 || top[-1].type != DT_REFERENCE) goto slow;
  Datum* var = top[-1].u.ref;
  if (top->type == DT_GC_OBJECT && pc[1] == OP_POP &&
      ((var->type == DT_REAL_SCALAR && var->ops == &real_scalar_ops) ||
       (var->type == DT_GC_OBJECT && var->ops == &object_ops))) {
    // a collected object into a variable that holds a number or one, the
    // result dropped: the record is all there is to copy
    var->type = DT_GC_OBJECT;
    var->u.gc = top->u.gc;
    var->ops = &object_ops;
    top -= 2;
    pc += 2;
    QL_NEXT();
  }
  if (top->type != DT_REAL_SCALAR || var->type != DT_REAL_SCALAR) goto slow;
  var->u.num = top->u.num;
  if (pc[1] == OP_POP) {  // the result would be dropped at once
    top -= 2;
    pc += 2;
    QL_NEXT();
  }
  --top;
  set_scalar(top, top[1].u.num);
  pc += 1;
  QL_NEXT();
}

  // arg n and local n: a parameter or local that holds a real scalar and is
  // read at once (eval follows) is pushed as its number; otherwise the slot's
  // record is copied as the table routine does.
  {
    int n;
    const Datum* a;
  op_arg:
    n = pc[1];
    goto arg_common;
  op_argk:
    n = op - OP_ARG1 + 1;
    if (n <= nargs && pc[1] == OP_EVAL && top < last && base[n - nargs].type == DT_REAL_SCALAR) {
      num = base[n - nargs].u.num;  // the commonest: a number kept in its slot, read
      pc += 2;
      goto push_num;
    }
  arg_common : {
    if (n > nargs || top >= last) goto slow;
    a = &base[n - nargs];
    if (a->type >= DT_SCRIPT_FUNCTION && a->type <= DT_DLL_FUNCTION) goto slow;  // owns a name
    int len = op == OP_ARG ? 2 : 1;
    const Datum* v = a->type == DT_REFERENCE ? a->u.ref : a;
    if (pc[len] == OP_EVAL && v->type == DT_REAL_SCALAR) {
      num = v->u.num;
      pc += len + 1;
      goto push_num;
    }
    ++top;
    if (n >= 1 && n <= 32 && (frame->own_slots >> (n - 1) & 1u)) {  // the slot is the parameter's variable
      top->type = DT_REFERENCE;
      top->u.ref = const_cast<Datum*>(a);
      top->ops = &object_ops;
    } else {
      top->type = a->type;
      top->u = a->u;
      top->ops = a->ops;
    }
    pc += len;
    QL_NEXT();
  }
  op_localk : {
    n = op - OP_LOCAL1;
    if (frame == ctx->frames || n >= frame->nlocals || top >= last) goto slow;
    a = &frame->locals[n];
    Datum* v = a->u.ref;
    if (pc[1] == OP_EVAL) {
      if (v->type == DT_REAL_SCALAR) {
        num = v->u.num;
        pc += 2;
        goto push_num;
      }
    } else if (v->type == DT_REAL_MATRIX && v->u.m.rows == 1) {
      // X = [X, B] on a local row of real numbers, as for a global
      const uint8_t* p = local_append_at(pc);
      double x;
      const FrameView fv{frame, base, nargs};
      if (p && v->u.m.count >= 1 && v->u.m.count < INT32_MAX - 2 && quick_operand(p, syms, nsyms, fv, &x) == 1) {
        if (!append_in_place(v->u.m, x)) {
          ctx->pc = pc;
          ctx->top = top;
          raise_error(QL_E_NOMEM);  // the row stays as it was
        }
        pc = p + 3;  // past cat_row, assign and pop
        QL_NEXT();
      }
    } else if (v->type == DT_REAL_SCALAR && *pc == op) {
      if (int kind = quick_stmt_kind(pc + 1))
        *const_cast<uint8_t*>(pc) = uint8_t((kind == 1 ? OP_Q_LOCAL_STMT1 : OP_Q_LOCAL_EXPR1) + n);
    }
    ++top;
    *top = *a;
    pc += 1;
    QL_NEXT();
  }
  }

op_return : {
  // a number, the only value above the frame's base: the frame ends here
  // (the table routine's common case); the block is left at once, as its
  // enclosing parts would all end on the stop flag
  Frame* f = ctx->frame;
  if (f == ctx->frames || top - 1 != f->stack_base || top->type != DT_REAL_SCALAR) goto slow;
  if (frame != home && !ctx->debug_flag && f->nlocals == 0 && f->nargrecs == 0) {
    // a call running here whose parameters all hold numbers in their slots
    // (nothing to free, no argument owns a name): return_number's work at
    // once, straight on to the caller
    bool numbers = true;
    for (const Datum* a = f->stack_base - f->nargs + 1; a <= f->stack_base; ++a)
      numbers &= a->type == DT_REAL_SCALAR;
    if (numbers) {
      double x = top->u.num;
      f->own_slots = 0;
      top = f->stack_base - f->nargs - f->nresults + 1;  // in place of the outputs and arguments
      set_scalar(top, x);
      ctx->top = top;
      ctx->frame = f - 1;
      nn = f->nest_base;
      pc = f->ret_pc;
      frame = f - 1;
      base = frame->stack_base;
      nargs = frame->nargs;  // (none at top level)
      floor = frame == home ? 0 : frame->nest_base;
      QL_NEXT();
    }
  }
  ctx->top = top;
  return_number(ctx, top->u.num);
  if (frame == home) return;
  goto call_done;
}

op_call : {
  // a resolved script function goes straight to the call
  int l = int8_t(pc[1]);
  if (l < 1) goto slow;
  uint32_t idx = rd32(pc + 2);
  if (idx >= nsyms) goto slow;
  Symbol* s = syms[idx];
  if (!s || s->d.type != DT_SCRIPT_FUNCTION || !s->fn.code) goto slow;
  int n = pc[2 + l], m = pc[3 + l];
  ctx->pc = pc + 4 + l;
  ctx->top = top;
  if (ctx->profiler || nn == kNests) {  // timed calls run nested
    call_script(ctx, s, n, m);
    QL_RELOAD();
    QL_NEXT();
  }
  Frame* callee = enter_number_call(ctx, ctx->frame, top, s, n, m);
  frame = callee ? callee : enter_call(ctx, s, n, m);
  frame->nest_base = nn;
  floor = nn;
  base = frame->stack_base;
  nargs = n;
  pc = s->fn.code + s->fn.body_offset;  // the filename and local_info records only describe
  if (ctx->debug_flag) {
    debug_enter(ctx, s);  // events need the flag; the host's callbacks may run code
    QL_RELOAD_STATE();
  }
  goto turn;  // a call counts for the abort poll as a block run does
}

#define QL_SCALAR_BINARY(LABEL, EXPR)                                                          \
  LABEL : {                                                                                    \
    if (top <= base + 1 || top->type != DT_REAL_SCALAR || top[-1].type != DT_REAL_SCALAR)       \
      goto slow;                                                                               \
    double a = top[-1].u.num, b = top->u.num;                                                  \
    --top;                                                                                     \
    num = (EXPR);                                                                              \
    pc += 1;                                                                                   \
    goto have_result;                                                                          \
  }
  QL_SCALAR_BINARY(op_add, a + b)
  QL_SCALAR_BINARY(op_sub, a - b)
  QL_SCALAR_BINARY(op_mul, a * b)
  QL_SCALAR_BINARY(op_div, a / b)
  QL_SCALAR_BINARY(op_lt, cmp_lt(a, b))
  QL_SCALAR_BINARY(op_le, cmp_le(a, b))
  QL_SCALAR_BINARY(op_gt, cmp_gt(a, b))
  QL_SCALAR_BINARY(op_ge, cmp_ge(a, b))
  QL_SCALAR_BINARY(op_eq, cmp_eq(a, b))
  QL_SCALAR_BINARY(op_ne, cmp_ne(a, b))
#undef QL_SCALAR_BINARY
#undef QL_RANGE_BODY_TURNS
#undef QL_NEXT
#undef QL_RELOAD
#undef QL_RELOAD_STATE
}

void reset_run_state(ScriptContext* ctx) {
  if (ctx->frame > ctx->frames) unwind_frames(ctx, ctx->frames);
  ctx->frame = ctx->frames;
  while (ctx->top > ctx->stack) {
    Datum v = *ctx->top--;
    free_datum_data(&v);
  }
  ctx->code.clear();
  ctx->pc = nullptr;
  ctx->stop_flag = ctx->break_flag = ctx->continue_flag = 0;
  ctx->stop_request = 0;
}

void write_listing(ScriptContext*, const uint8_t* code, size_t len, const char* name, bool quiet) {
  int depth = 0, maxd = 0;
  size_t i = 0;
  char line[600];
  while (i < len) {
    const uint8_t* p = code + i;
    uint8_t op = base_op(p[0]);
    if (op > OP_LAST) {
      std::snprintf(line, sizeof line, "*** bad opcode (%d) ***\n", op);
      vn_OutString(line);
      return;
    }
    int size = instr_size(p);
    if (size <= 0 || i + size_t(size) > len) break;
    const OpInfo& info = kOpTable[op];
    int se = info.stack;
    int r = se == SE_BUILDIN || se == SE_CALL || se == SE_EXTERN ? ref_len(p + 1) : 0;
    switch (se) {
      case SE_RESET: se = -depth; break;
      case SE_BUILDIN: se = 2 - (p[1 + r] + p[2 + r]); break;
      case SE_CALL: se = 1 - (p[1 + r] + p[2 + r]); break;
      case SE_EXTERN: se = 1 - p[1 + r]; break;
      default: break;
    }
    depth += se;
    if (depth > maxd) maxd = depth;
    int off = int(i);
    if (!quiet) {
      std::string nm;
      switch (op) {
        case OP_ARG: case OP_VARARG:
          std::snprintf(line, sizeof line, "%4d sp%+d->%+d (%2d) %s(%d)\n", off, se, depth, op, info.name, p[1]);
          break;
        case OP_LOCAL:
          std::snprintf(line, sizeof line, "%4d sp%+d->%+d (%2d) %s(%d)\n", off, se, depth, op, info.name, p[1] + 1);
          break;
        case OP_ARG1: case OP_ARG2: case OP_ARG3: case OP_ARG4: case OP_ARG5: case OP_ARG6:
          std::snprintf(line, sizeof line, "%4d sp%+d->%+d (%2d) %s(%d)\n", off, se, depth, op, info.name, op - OP_ARG1 + 1);
          break;
        case OP_LOCAL1: case OP_LOCAL2: case OP_LOCAL3: case OP_LOCAL4: case OP_LOCAL5: case OP_LOCAL6:
          std::snprintf(line, sizeof line, "%4d sp%+d->%+d (%2d) %s(%d)\n", off, se, depth, op, info.name, op - OP_LOCAL1 + 1);
          break;
        case OP_CREATE_VECTOR_2: case OP_CREATE_VECTOR_3:
          std::snprintf(line, sizeof line, "%4d sp%+d->%+d (%2d) %s(%d)\n", off, se, depth, op, info.name, op == OP_CREATE_VECTOR_2 ? 2 : 3);
          break;
        case OP_CONSTPUSH:
          std::snprintf(line, sizeof line, "%4d sp%+d->%+d (%2d) %-10s(%-10.4e)\n", off, se, depth, op, info.name, rdf64(p + 1));
          break;
        case OP_FILENAME:
          nm.assign(reinterpret_cast<const char*>(p + 2), p[1]);
          std::snprintf(line, sizeof line, "%4d sp%+d->%+d (%2d) %s(%s)\n", off, se, depth, op, info.name, nm.c_str());
          break;
        case OP_LOCAL_INFO: {
          nm.assign(reinterpret_cast<const char*>(p + 2), p[1]);
          int idx = p[2 + p[1]], kind = p[3 + p[1]];
          char text[400];
          if (kind == 1)
            std::snprintf(text, sizeof text, "name=\"%s\" n=%d type=%d", nm.c_str(), idx, kind);
          else
            std::snprintf(text, sizeof text, "name=\"%s\" n=%d type=%s", nm.c_str(), idx + 1, kind == 2 ? "arg" : "local");
          std::snprintf(line, sizeof line, "%4d sp%+d->%+d (%2d) %-10s(%s)\n", off, se, depth, op, info.name, text);
          break;
        }
        case OP_BUILDIN: case OP_CALL: case OP_FUNCPUSH: case OP_VARPUSH: case OP_EXTERN_CALL:
          nm.assign(reinterpret_cast<const char*>(p + 6), size_t(ref_name_len(p + 1)));
          std::snprintf(line, sizeof line, "%4d sp%+d->%+d (%2d) %s(%s)\n", off, se, depth, op, info.name, nm.c_str());
          break;
        case OP_LINE:
          std::snprintf(line, sizeof line, "%4d sp%+d->%+d (%2d) %s(%d)\n", off, se, depth, op, info.name, rdi16(p + 1));
          break;
        default:
          std::snprintf(line, sizeof line, "%4d sp%+d->%+d (%2d) %s\n", off, se, depth, op, info.name);
          break;
      }
      vn_OutString(line);
    }
    i += size_t(size);
  }
  if (name) {
    std::snprintf(line, sizeof line, "\n*** MaxStackUsed in (%s) is (%d) ***\n", name, maxd);
    vn_OutString(line);
  }
}

const char* intern_member_name(ScriptContext* ctx, const uint8_t* s, size_t n, bool* plain) {
  auto& slot = ctx->member_cache[(reinterpret_cast<uintptr_t>(s) >> 2) & 63];
  if (slot.at != s || !same_member_name(slot.name, s, n)) {
    const char* name = ctx->member_names.emplace(reinterpret_cast<const char*>(s), n).first->c_str();
    slot = {s, name, !std::memchr(s, 0, n) && plain_member_name(name)};
  }
  *plain = slot.plain;
  return slot.name;
}
const char* intern_member_name(ScriptContext* ctx, const uint8_t* s, size_t n) {
  bool plain;
  return intern_member_name(ctx, s, n, &plain);
}

}  // namespace ql
