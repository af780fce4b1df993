// The byte-code machine: instruction table, block executor, value-stack
// instructions, variable reading and plain assignment, built-in calls,
// run-state reset and the listing.
#include <cstring>
#include <string>

#include "gc.h"
#include "opcodes.h"
#include "ql_internal.h"
#include "vnlib.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"

namespace ql {

// name, operands, stack effect (the compiler's estimate and the listing)
const OpInfo kOpTable[OP_LAST + 1] = {
    {"stop", K_NONE, SE_RESET},          {"add", K_NONE, -1},
    {"and", K_NONE, -1},                 {"arg", K_U8, 1},
    {"arg", K_NONE, 1},                  {"arg", K_NONE, 1},
    {"arg", K_NONE, 1},                  {"arg", K_NONE, 1},
    {"arg", K_NONE, 1},                  {"arg", K_NONE, 1},
    {"assign", K_NONE, -1},              {"bit_and", K_NONE, -1},
    {"bit_cmpl", K_NONE, 0},             {"bit_or", K_NONE, -1},
    {"buildin", K_REF_U8U8, SE_BUILDIN}, {"break", K_NONE, 0},
    {"call", K_REF_U8U8, SE_CALL},       {"cat_col", K_NONE, -1},
    {"cat_row", K_NONE, -1},             {"complexpush", K_F64, 1},
    {"constpush", K_F64, 1},             {"constpush_0", K_NONE, 1},
    {"constpush_1", K_NONE, 1},          {"constpush_2", K_NONE, 1},
    {"continue", K_NONE, 0},             {"create_vector", K_NONE, -1},
    {"create_vector", K_NONE, -2},       {"default_return", K_NONE, 0},
    {"div", K_NONE, -1},                 {"element_div", K_NONE, -1},
    {"emul", K_NONE, -1},                {"epower", K_NONE, -1},
    {"eq", K_NONE, -1},                  {"etranspose", K_NONE, 0},
    {"eval", K_NONE, 0},                 {"filename", K_STR8, 0},
    {"for", K_P16x3, 0},                 {"for_assign", K_NONE, 0},
    {"funcpush", K_REF, 1},              {"ge", K_NONE, -1},
    {"gt", K_NONE, -1},                  {"if", K_P16x4, 0},
    {"le", K_NONE, -1},                  {"left_div", K_NONE, -1},
    {"line", K_I16, 0},                  {"local", K_U8, 1},
    {"local", K_NONE, 1},                {"local", K_NONE, 1},
    {"local", K_NONE, 1},                {"local", K_NONE, 1},
    {"local", K_NONE, 1},                {"local", K_NONE, 1},
    {"lt", K_NONE, -1},                  {"mat_assign", K_NONE, -3},
    {"mat_eval_1", K_NONE, -2},          {"mat_eval_2", K_NONE, -2},
    {"mod", K_NONE, -1},                 {"mul", K_NONE, -1},
    {"multi_assign", K_U8, 0},           {"ne", K_NONE, -1},
    {"negate", K_NONE, 0},               {"not", K_NONE, 0},
    {"or", K_NONE, -1},                  {"pop", K_NONE, -1},
    {"power", K_NONE, -1},               {"print", K_NONE, -1},
    {"ref_mat2", K_NONE, 1},             {"ref_mat3", K_NONE, 1},
    {"ref_mat4", K_NONE, 2},             {"return", K_NONE, 0},
    {"shl", K_NONE, -1},                 {"shr", K_NONE, -1},
    {"stringpush", K_STR8, 1},           {"sub", K_NONE, -1},
    {"transpose", K_NONE, 0},            {"try", K_P16x4, 0},
    {"vararg", K_U8, 1},                 {"varpush", K_REF, 1},
    {"vec_assign", K_NONE, -2},          {"vec_eval_1", K_NONE, -1},
    {"vec_eval_2", K_NONE, -1},          {"while", K_P16x3, 0},
    {"xor", K_NONE, -1},                 {"extern_call", K_REF_U8, SE_EXTERN},
    {"invoke", K_U8, -2},                {"setprop", K_NONE, -2},
    {"local_info", K_LOCALINFO, 0},      {"stringpush_long", K_STR32, 1},
    {"while_long", K_P32x3, 0},          {"for_long", K_P32x3, 0},
    {"try_long", K_P32x4, 0},            {"if_long", K_P32x4, 0},
    {"vec_assign2", K_NONE, -2},         {"dup", K_NONE, 1},
    {"swap", K_NONE, 0},
};

namespace {

using Handler = void (*)(ScriptContext*);

[[noreturn]] void not_available(ScriptContext* ctx) {
  const char* name = kOpTable[ctx->pc[-1]].name;
  raise_error_text(E_INTERNAL, (std::string(name) + ": not supported yet").c_str());
}

void op_invalid(ScriptContext*) { raise_error(E_INTERNAL); }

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
  if (!vn_AllocComplexMatrix(&d.u.m, 1, 1)) raise_error(E_NOMEM);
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
  if (!vn_AllocStringMatrix(&d.u.m, 1, 1)) raise_error(E_NOMEM);
  char* t = static_cast<char*>(x_malloc(n + 1));
  if (!t) {
    vn_FreeStringMatrix(&d.u.m);
    raise_error(E_NOMEM);
  }
  std::memcpy(t, s, n);
  t[n] = 0;
  d.u.m.str[1] = t;
  push_value(ctx, d);
}
void op_stringpush(ScriptContext* ctx) {
  size_t n = ctx->pc[0];
  const uint8_t* s = ctx->pc + 1;
  ctx->pc += 1 + n;
  push_string(ctx, s, n);
}
void op_stringpush_long(ScriptContext* ctx) {
  size_t n = rd32(ctx->pc);
  const uint8_t* s = ctx->pc + 4;
  ctx->pc += 4 + n;
  push_string(ctx, s, n);
}

void op_varpush(ScriptContext* ctx) {
  const uint8_t* p = ctx->pc;
  Symbol* s = resolve_name(ctx, ctx->pc);
  if (!s) {
    std::string name(reinterpret_cast<const char*>(p) + 5, size_t(ref_name_len(p)));
    s = install_global(ctx, name.c_str(), DT_REAL_SCALAR);
    if (!s) raise_error(E_NOMEM);
    s->d.u.num = 0;
    s->d.ops = &real_scalar_ops;
    s->decl = 277;
    wr32(const_cast<uint8_t*>(p) + 1, s->index);
  }
  s->flags |= 1;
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
  if (!s) raise_error(E_UNKNOWNFN);
  if (ctx->top >= ctx->stack + (kStackSlots - 1)) stack_overflow();
  Datum d{};
  d.type = s->d.type == DT_CLEARED_FUNCTION ? DT_SCRIPT_FUNCTION : s->d.type;
  d.ops = &object_ops;
  d.u.fname = x_str_dup(s->d.name);
  if (!d.u.fname) raise_error(E_NOMEM);
  push_value(ctx, d);
}

void op_eval(ScriptContext* ctx) {
  Datum* r = ctx->top;
  if (r->type != DT_REFERENCE) return;
  Datum* v = r->u.ref;
  if (v->type == DT_REAL_SCALAR) {
    set_scalar(r, v->u.num);
    return;
  }
  v->ops->slots[57](ctx);
}

void op_pop(ScriptContext* ctx) {
  if (ctx->top == ctx->stack) raise_error(E_INTERNAL);
  if (ctx->top->type == DT_REAL_SCALAR || ctx->top->type == DT_REFERENCE) {
    --ctx->top;
    return;
  }
  Datum v = *ctx->top--;
  free_datum_data(&v);
}

void op_dup(ScriptContext* ctx) {
  Datum v = *ctx->top;
  push_value(ctx, v);
}
void op_swap(ScriptContext* ctx) {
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
    raise_error_text(E_UNKNOWNFN, name.c_str());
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
    if (ctx->top - ctx->stack <= n) raise_error(E_INTERNAL);
    Datum* fv = ctx->top - n;
    Datum f = *fv;
    if (f.type != DT_SCRIPT_FUNCTION && f.type != DT_BUILTIN_FUNCTION) {
      if (f.type == DT_REFERENCE && f.u.ref->type != DT_SCRIPT_FUNCTION) raise_error(E_ARGTYPE);
      raise_error(E_ARGTYPE);
    }
    std::memmove(fv, fv + 1, sizeof(Datum) * size_t(n));
    --ctx->top;
    std::string fname = f.u.fname ? f.u.fname : "";
    free_datum_data(&f);
    s = lookup_global(ctx, fname.c_str(), fname.size());
    if (!s) raise_error_text(E_UNKNOWNFN, fname.c_str());
    name = fname;
  }
  if (!s || s->d.type == DT_UNDEFINED || s->d.type == DT_CLEARED_FUNCTION)
    raise_error_text(E_UNKNOWNFN, name.c_str());
  if (s->d.type == DT_DLL_FUNCTION && m <= 1) return call_dll_function(ctx, s, n);
  if (s->d.type == DT_BUILTIN_FUNCTION) {
    call_builtin(ctx, s, n, m < 1 ? 1 : m);
    if (m >= 2) {  // the results go to the targets at once
      ctx->pc -= 1;
      g_table[OP_MULTI_ASSIGN](ctx);
    }
    return;
  }
  if (s->d.type != DT_SCRIPT_FUNCTION || !s->fn.code) raise_error_text(E_UNKNOWNFN, name.c_str());
  call_script(ctx, s, n, m);
}

template <int Base>
void op_binary(ScriptContext* ctx) {
  Datum* r = ctx->top;
  if (r - ctx->stack < 2) raise_error(E_INTERNAL);
  r[-1].ops->slots[Base + r->ops->type_class](ctx);
}
template <int Base>
void op_unary(ScriptContext* ctx) {
  if (ctx->top == ctx->stack) raise_error(E_INTERNAL);
  ctx->top->ops->slots[Base](ctx);
}

// object.name(arguments): collected objects and automation objects serve
// member calls; every other value is refused.
void op_invoke(ScriptContext* ctx) {
  int n = *ctx->pc++;
  if (ctx->top - ctx->stack < n + 2) raise_error(E_INTERNAL);
  Datum* name = ctx->top - n;
  Datum* obj = name - 1;
  if (name->type != DT_STRING_MATRIX) raise_error_text(E_INTERNAL, "method call type error");
  if (obj->type == DT_GC_OBJECT) raise_error_text(E_INTERNAL, "method calls not supported by this object");
  raise_error_text(E_INTERNAL, "method call type error");
}

// object.name = value
void op_setprop(ScriptContext* ctx) {
  if (ctx->top - ctx->stack < 3) raise_error(E_INTERNAL);
  Datum* obj = ctx->top - 2;
  if (obj->type == DT_GC_OBJECT) raise_error(0xE0000121);
  raise_error_text(E_INTERNAL, "invalid object");
}

// assign dispatches on the variable behind the reference
void op_assign(ScriptContext* ctx) {
  Datum* val = ctx->top;
  Datum* ref = val - 1;
  if (ref->type != DT_REFERENCE) raise_error(E_ASSIGN);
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
  var->ops->slots[10 + val->ops->type_class](ctx);
}

struct TableInit {
  TableInit() {
    for (auto& h : g_table) h = op_invalid;
    for (int i = 0; i <= OP_LAST; ++i) g_table[i] = not_available;
    g_table[OP_ADD] = op_binary<0>;
    g_table[OP_AND] = op_binary<5>;
    g_table[OP_ASSIGN] = op_assign;
    g_table[OP_BIT_AND] = op_binary<15>;
    g_table[OP_BIT_CMPL] = op_unary<20>;
    g_table[OP_BIT_OR] = op_binary<21>;
    g_table[OP_BUILDIN] = op_buildin;
    g_table[OP_CALL] = op_call;
    g_table[OP_CAT_ROW] = op_binary<26>;
    g_table[OP_CAT_COL] = cat_col;
    g_table[OP_COMPLEXPUSH] = op_complexpush;
    g_table[OP_CONSTPUSH] = op_constpush;
    g_table[OP_CONSTPUSH_0] = op_const0;
    g_table[OP_CONSTPUSH_1] = op_const1;
    g_table[OP_CONSTPUSH_2] = op_const2;
    g_table[OP_DIV] = op_binary<31>;
    g_table[OP_ELEMENT_DIV] = op_binary<36>;
    g_table[OP_EMUL] = op_binary<41>;
    g_table[OP_EPOWER] = op_binary<46>;
    g_table[OP_EQ] = op_binary<52>;
    g_table[OP_ETRANSPOSE] = op_unary<51>;
    g_table[OP_EVAL] = op_eval;
    g_table[OP_FILENAME] = op_filename;
    g_table[OP_FUNCPUSH] = op_funcpush;
    g_table[OP_GE] = op_binary<58>;
    g_table[OP_GT] = op_binary<63>;
    g_table[OP_LE] = op_binary<68>;
    g_table[OP_LEFT_DIV] = op_binary<73>;
    g_table[OP_LINE] = op_line;
    g_table[OP_LT] = op_binary<78>;
    g_table[OP_MOD] = op_binary<93>;
    g_table[OP_MUL] = op_binary<98>;
    g_table[OP_NE] = op_binary<103>;
    g_table[OP_NEGATE] = op_unary<108>;
    g_table[OP_NOT] = op_unary<109>;
    g_table[OP_OR] = op_binary<110>;
    g_table[OP_POP] = op_pop;
    g_table[OP_POWER] = op_binary<116>;
    g_table[OP_PRINT] = op_print;
    g_table[OP_SHL] = op_binary<121>;
    g_table[OP_SHR] = op_binary<126>;
    g_table[OP_STRINGPUSH] = op_stringpush;
    g_table[OP_SUB] = op_binary<131>;
    g_table[OP_TRANSPOSE] = op_unary<136>;
    g_table[OP_VARPUSH] = op_varpush;
    g_table[OP_XOR] = op_binary<157>;
    g_table[OP_LOCAL_INFO] = op_local_info;
    g_table[OP_STRINGPUSH_LONG] = op_stringpush_long;
    g_table[OP_DUP] = op_dup;
    g_table[OP_INVOKE] = op_invoke;
    g_table[OP_SETPROP] = op_setprop;
    g_table[OP_SWAP] = op_swap;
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

// The block executor. The commonest real-scalar instructions run inline
// with the program counter in a register; every other instruction goes
// through the instruction table with the counter in the context.
void run_block(ScriptContext* ctx, const uint8_t* pc) {
  Datum* const last = ctx->stack + (kStackSlots - 1);
  for (;;) {
    uint8_t op = *pc;
    if (op == OP_STOP) {  // a return also leaves the counter on a stop byte
      ctx->pc = pc;
      return;
    }
    if (++ctx->icount > 101) {
      ctx->icount = 0;
      uint64_t now = tick_ms();
      if (now - ctx->last_poll > 500) {
        ctx->last_poll = now;
        ctx->pc = pc;
        if (ql_abort(ctx)) raise_error(E_INTERRUPT);
        busy(ctx, 1);
      }
    }
    Datum* top = ctx->top;
    switch (op) {
      case OP_LINE:
        if (ctx->debug_flag || ctx->parent) break;  // the debugger may stop here
        pc += 3;
        continue;
      case OP_CONSTPUSH_0:
      case OP_CONSTPUSH_1:
      case OP_CONSTPUSH_2:
        if (top >= last) break;
        set_scalar(top + 1, double(op - OP_CONSTPUSH_0));
        ctx->top = top + 1;
        pc += 1;
        continue;
      case OP_CONSTPUSH:
        if (top >= last) break;
        set_scalar(top + 1, rdf64(pc + 1));
        ctx->top = top + 1;
        pc += 9;
        continue;
      case OP_VARPUSH: {
        // a resolved global: its reference, or at once its number when eval
        // follows and it holds a real scalar
        int l = int8_t(pc[1]);
        if (l < 1 || top >= last) break;
        uint32_t idx = rd32(pc + 2);
        if (idx >= ctx->symbols.size()) break;
        Symbol* sym = ctx->symbols[idx];
        Datum& v = sym->d;
        if (pc[2 + l] == OP_EVAL && v.type == DT_REAL_SCALAR) {
          set_scalar(top + 1, v.u.num);
          ctx->top = top + 1;
          pc += 3 + l;
          continue;
        }
        sym->flags |= 1;
        top[1].type = DT_REFERENCE;
        top[1].u.ref = &v;
        top[1].ops = &object_ops;
        ctx->top = top + 1;
        pc += 2 + l;
        continue;
      }
      case OP_POP:
        if (top == ctx->stack || (top->type != DT_REAL_SCALAR && top->type != DT_REFERENCE)) break;
        ctx->top = top - 1;
        pc += 1;
        continue;
      case OP_ASSIGN: {
        if (top - ctx->stack < 2 || top->type != DT_REAL_SCALAR || top[-1].type != DT_REFERENCE) break;
        Datum* var = top[-1].u.ref;
        if (var->type != DT_REAL_SCALAR) break;
        var->u.num = top->u.num;
        if (pc[1] == OP_POP) {  // the result would be dropped at once
          ctx->top = top - 2;
          pc += 2;
          continue;
        }
        set_scalar(top - 1, top->u.num);
        ctx->top = top - 1;
        pc += 1;
        continue;
      }
#define QL_SCALAR_BINARY(OPC, EXPR)                                                               \
  case OPC: {                                                                                     \
    if (top - ctx->stack < 2 || top->type != DT_REAL_SCALAR || top[-1].type != DT_REAL_SCALAR) \
      break;                                                                                      \
    double a = top[-1].u.num, b = top->u.num;                                                     \
    top[-1].u.num = (EXPR);                                                                       \
    ctx->top = top - 1;                                                                           \
    pc += 1;                                                                                      \
    continue;                                                                                     \
  }
        QL_SCALAR_BINARY(OP_ADD, a + b)
        QL_SCALAR_BINARY(OP_SUB, a - b)
        QL_SCALAR_BINARY(OP_MUL, a * b)
        QL_SCALAR_BINARY(OP_EMUL, a * b)
        QL_SCALAR_BINARY(OP_DIV, a / b)
        QL_SCALAR_BINARY(OP_ELEMENT_DIV, a / b)
        QL_SCALAR_BINARY(OP_LT, a < b)
        QL_SCALAR_BINARY(OP_LE, a <= b)
        QL_SCALAR_BINARY(OP_GT, a > b)
        QL_SCALAR_BINARY(OP_GE, a >= b)
        QL_SCALAR_BINARY(OP_EQ, a == b)
        QL_SCALAR_BINARY(OP_NE, a != b)
#undef QL_SCALAR_BINARY
      default:
        break;
    }
    ctx->pc = pc + 1;
    g_table[op](ctx);
    pc = ctx->pc;
  }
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
    uint8_t op = p[0];
    if (op > OP_LAST) {
      std::snprintf(line, sizeof line, "*** bad opcode (%d) ***\n", op);
      vn_OutString(line);
      return;
    }
    int size = instr_size(p);
    if (size <= 0 || i + size_t(size) > len) break;
    const OpInfo& info = kOpTable[op];
    int r = ref_len(p + 1);
    int se = info.stack;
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

}  // namespace ql
