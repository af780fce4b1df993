// Control flow, ranges and script-function calls: the structured
// instructions, the call frames with their arguments and locals, return, and
// the unwinding of frames after an error.
#include <cmath>
#include <cstring>
#include <string>

#include "opcodes.h"
#include "ql_internal.h"
#include "vnlib.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"

namespace ql {
namespace {
void unwind_silently(ScriptContext* ctx, Frame* to);


bool any_flag(ScriptContext* ctx) { return ctx->stop_flag || ctx->break_flag || ctx->continue_flag; }

// Pops the value a condition block left, normalised.
Datum pop_condition(ScriptContext* ctx) {
  need_values(ctx, 1);
  if (ctx->top->type != DT_REAL_SCALAR) matrix_to_scalar(ctx->top);
  return *ctx->top--;
}

// The number a condition left, when it is a real scalar (the common case).
inline bool pop_scalar_condition(ScriptContext* ctx, double& x) {
  Datum* t = ctx->top;
  if (t <= ctx->frame->stack_base || t->type != DT_REAL_SCALAR) return false;
  x = t->u.num;
  ctx->top = t - 1;
  return true;
}

}  // namespace

// Pops the value of an if condition and gives its truth: a number is
// truncated toward zero (0.5 and -0.9 are false; NaN is false; a number
// beyond the integers is true, and no out-of-range number is ever converted);
// a collected object is true when it refers to an object.
bool pop_if_truth(ScriptContext* ctx) {
  double x;
  if (pop_scalar_condition(ctx, x)) return std::fabs(x) >= 1.0;
  Datum c = pop_condition(ctx);
  if (c.type == DT_REAL_SCALAR) return std::fabs(c.u.num) >= 1.0;
  if (c.type == DT_GC_OBJECT) return c.u.gc != nullptr;
  free_datum_data(&c);
  raise_error(QL_E_IFSCALAR);
}

// Pops the value of a while condition: it must be a real scalar, true when
// neither 0 nor NaN (no truncation: 0.5 is true).
bool pop_while_truth(ScriptContext* ctx) {
  double x;
  if (pop_scalar_condition(ctx, x)) return x != 0 && !std::isnan(x);
  Datum c = pop_condition(ctx);
  if (c.type != DT_REAL_SCALAR) {
    free_datum_data(&c);
    raise_error(QL_E_WHILESCALAR);
  }
  return c.u.num != 0 && !std::isnan(c.u.num);
}

namespace {

// The instruction's own position P comes first; position X lies at A + X - P.
struct Positions {
  const uint8_t* at;  // the opcode
  uint32_t p;
  const uint8_t* to(uint32_t x) const { return at + (int64_t(x) - int64_t(p)); }
};

void op_if_long(ScriptContext* ctx) {
  Positions ps{ctx->pc - 1, rd32(ctx->pc)};
  uint32_t t = rd32(ctx->pc + 4), e = rd32(ctx->pc + 8), n = rd32(ctx->pc + 12);
  run_block(ctx, ps.at + 17);
  if (pop_if_truth(ctx)) run_block(ctx, ps.to(t));
  else if (e) run_block(ctx, ps.to(e));
  if (any_flag(ctx)) return;
  ctx->pc = ps.to(n);
}

void op_if(ScriptContext* ctx) {
  Positions ps{ctx->pc - 1, rd16(ctx->pc)};
  uint32_t t = rd16(ctx->pc + 2), e = rd16(ctx->pc + 4), n = rd16(ctx->pc + 6);
  run_block(ctx, ps.at + 9);
  if (pop_if_truth(ctx)) run_block(ctx, ps.to(t));
  else if (e) run_block(ctx, ps.to(e));
  if (any_flag(ctx)) return;
  ctx->pc = ps.to(n);
}

bool while_condition(ScriptContext* ctx, const uint8_t* cond) {
  run_block(ctx, cond);
  return pop_while_truth(ctx);
}

void run_while(ScriptContext* ctx, const Positions& ps, const uint8_t* cond, uint32_t b, uint32_t n) {
  while (while_condition(ctx, cond)) {
    run_block(ctx, ps.to(b));
    if (ctx->stop_flag) return;
    if (ctx->break_flag) {
      ctx->break_flag = 0;
      break;
    }
    ctx->continue_flag = 0;
  }
  ctx->pc = ps.to(n);
}

void op_while_long(ScriptContext* ctx) {
  Positions ps{ctx->pc - 1, rd32(ctx->pc)};
  run_while(ctx, ps, ps.at + 13, rd32(ctx->pc + 4), rd32(ctx->pc + 8));
}
void op_while(ScriptContext* ctx) {
  Positions ps{ctx->pc - 1, rd16(ctx->pc)};
  run_while(ctx, ps, ps.at + 7, rd16(ctx->pc + 2), rd16(ctx->pc + 4));
}

void op_break(ScriptContext* ctx) { ctx->break_flag = 1; }
void op_continue(ScriptContext* ctx) { ctx->continue_flag = 1; }

// Stores element i of the iterated value into the loop variable, preparing
// the variable again when the body gave it another type.
void store_element(Datum* var, const Datum& m, int32_t i) {
  if (m.type == DT_REAL_MATRIX && var->type == DT_REAL_SCALAR) {
    var->u.num = m.u.m.re[i];
    return;
  }
  if (var->type != DT_GC_OBJECT) free_datum_data(var);
  char* name = var->name;
  Datum d{};
  switch (m.type) {
    case DT_REAL_MATRIX:
      d = real_scalar(m.u.m.re[i]);
      break;
    case DT_STRING_MATRIX:
      d.type = DT_STRING_MATRIX;
      if (!vn_AllocStringMatrix(&d.u.m, 1, 1)) raise_error(QL_E_NOMEM);
      if (m.u.m.str[i] && !(d.u.m.str[1] = x_str_dup(m.u.m.str[i]))) {
        vn_FreeStringMatrix(&d.u.m);
        raise_error(QL_E_NOMEM);
      }
      break;
    case DT_COMPLEX_MATRIX:
      d.type = DT_COMPLEX_MATRIX;
      if (!vn_AllocComplexMatrix(&d.u.m, 1, 1)) raise_error(QL_E_NOMEM);
      d.u.m.cx[1] = m.u.m.cx[i];
      break;
    case DT_OBJECT_MATRIX:
      d.type = DT_OBJECT_MATRIX;
      if (!vn_AllocObjectMatrix(&d.u.m, 1, 1)) raise_error(QL_E_NOMEM);
      d.u.m.obj[1] = m.u.m.obj[i];
      if (d.u.m.obj[1]) ++d.u.m.obj[1]->refs;  // the loop variable holds its own count
      break;
    default: raise_error_text(QL_E_INTERNAL, "for2");
  }
  d.ops = ops_for_type(d.type);
  *var = d;
  var->name = name;
}

void run_for(ScriptContext* ctx, const Positions& ps, const uint8_t* header, uint32_t b, uint32_t n) {
  run_block(ctx, header);
  run_for_turns(ctx, ps.at, ps.p, b, n);
}
}  // namespace

// The turns of a for loop whose header left the matrix and the reference on
// the stack.
void run_for_turns(ScriptContext* ctx, const uint8_t* at, uint32_t p, uint32_t b, uint32_t n) {
  Positions ps{at, p};
  need_values(ctx, 2);
  Datum ref = *ctx->top--;
  Datum m = *ctx->top--;
  Datum* var = ref.u.ref;
  int32_t count = m.type == DT_RANGE ? 0 : m.u.m.count;
  RangeInfo r{};
  if (m.type == DT_RANGE) {
    std::memcpy(&r, &m.u, sizeof r);
    count = r.n;
  }
  const uint8_t* body = ps.to(b);
  try {
    if (m.type == DT_RANGE) {
      // the lazy range: x runs by repeated addition, as the built row would
      // hold it (subtracting the step is adding its negation)
      double x = r.start, step = r.down ? -r.step : r.step;
      for (int32_t i = 1; i <= count; ++i) {
        if (var->type != DT_REAL_SCALAR) prepare_loop_scalar(var);
        var->u.num = x;
        x += step;
        run_block(ctx, body);
        if (ctx->stop_flag | ctx->break_flag | ctx->continue_flag) {
          if (ctx->stop_flag) break;
          if (ctx->break_flag) {
            ctx->break_flag = 0;
            break;
          }
          ctx->continue_flag = 0;
        }
      }
    } else {
      for (int32_t i = 1; i <= count; ++i) {
        if (var->type == DT_UNDEFINED) raise_error_text(QL_E_UNDEFINED, var->name ? var->name : "");
        store_element(var, m, i);
        run_block(ctx, body);
        if (ctx->stop_flag) break;
        if (ctx->break_flag) {
          ctx->break_flag = 0;
          break;
        }
        ctx->continue_flag = 0;
      }
    }
  } catch (...) {
    if (m.type != DT_RANGE) free_datum_data(&m);
    throw;
  }
  if (m.type != DT_RANGE) free_datum_data(&m);
  if (!ctx->stop_flag) ctx->pc = ps.to(n);
}

// A loop variable that the body gave another type becomes a real scalar
// again before the next number of a range is stored.
void prepare_loop_scalar(Datum* var) {
  if (var->type == DT_REAL_SCALAR) return;
  if (var->type == DT_UNDEFINED) raise_error_text(QL_E_UNDEFINED, var->name ? var->name : "");
  if (var->type != DT_GC_OBJECT) free_datum_data(var);
  var->type = DT_REAL_SCALAR;
  var->ops = &real_scalar_ops;
}

namespace {

void op_for_long(ScriptContext* ctx) {
  Positions ps{ctx->pc - 1, rd32(ctx->pc)};
  run_for(ctx, ps, ps.at + 13, rd32(ctx->pc + 4), rd32(ctx->pc + 8));
}
void op_for(ScriptContext* ctx) {
  Positions ps{ctx->pc - 1, rd16(ctx->pc)};
  run_for(ctx, ps, ps.at + 7, rd16(ctx->pc + 2), rd16(ctx->pc + 4));
}

// reference, matrix -> matrix, reference; the loop variable is prepared.
void op_for_assign(ScriptContext* ctx) {
  need_values(ctx, 2);
  if (ctx->top->type == DT_REAL_SCALAR) scalar_to_matrix(ctx->top);
  Datum m = ctx->top[0];
  Datum ref = ctx->top[-1];
  // the matrix goes below the reference
  ctx->top[0] = ref;
  ctx->top[-1] = m;
  if (ref.type != DT_REFERENCE) raise_error_text(QL_E_INTERNAL, "for_assign");
  Datum* var = ref.u.ref;
  int t = m.type;
  if (t != DT_REAL_MATRIX && t != DT_STRING_MATRIX && t != DT_COMPLEX_MATRIX && t != DT_OBJECT_MATRIX &&
      t != DT_RANGE)
    raise_error_text(QL_E_INTERNAL, "for1");
  if (var->type != DT_GC_OBJECT) free_datum_data(var);
  char* name = var->name;
  Datum d = real_scalar(0);
  if (t == DT_STRING_MATRIX) {
    d = Datum{};
    d.type = DT_STRING_MATRIX;
    if (!vn_AllocStringMatrix(&d.u.m, 1, 1)) raise_error(QL_E_NOMEM);
  } else if (t == DT_COMPLEX_MATRIX) {
    d = Datum{};
    d.type = DT_COMPLEX_MATRIX;
    if (!vn_AllocComplexMatrix(&d.u.m, 1, 1)) raise_error(QL_E_NOMEM);
    d.u.m.cx[1] = {0, 0};
  } else if (t == DT_OBJECT_MATRIX) {
    d = Datum{};
    d.type = DT_OBJECT_MATRIX;
    if (!vn_AllocObjectMatrix(&d.u.m, 1, 1)) raise_error(QL_E_NOMEM);
    d.u.m.obj[1] = nullptr;
  }
  d.ops = ops_for_type(d.type);
  *var = d;
  var->name = name;
}

// ---- ranges ----
void make_range(ScriptContext* ctx, int parts) {
  need_values(ctx, parts);
  Datum v[3];
  for (int k = parts - 1; k >= 0; --k) {
    matrix_to_scalar(ctx->top);
    v[k] = *ctx->top--;
  }
  for (int k = 0; k < parts; ++k)
    if (v[k].type != DT_REAL_SCALAR) {
      for (int j = 0; j < parts; ++j) free_datum_data(&v[j]);
      raise_error_text(QL_E_OPTYPE, "\":\"");
    }
  double start = v[0].u.num, end = v[parts - 1].u.num, step = parts == 3 ? v[1].u.num : 1;
  if (parts == 3 && (step == 0 || std::isnan(step))) raise_error(QL_E_INCREMENT);
  if (end == start) return push_value(ctx, real_scalar(start));
  double t = step * 1e-12;
  double n = end > start ? (end + t - start) / step + 1 : (start - (end - t)) / step + 1;
  if (!(n * 8 <= 2147483647.0) || !(std::trunc(n) > 0)) raise_error(QL_E_INCREMENT);
  int32_t count = int32_t(n);
  bool down = end < start;
  if (*ctx->pc == OP_FOR_ASSIGN) {  // consumed by a loop at once: keep it lazy
    Datum d{};
    d.type = DT_RANGE;
    d.ops = &object_ops;
    RangeInfo r{start, step, count, down};
    std::memcpy(&d.u, &r, sizeof r);
    return push_value(ctx, d);
  }
  Datum d{};
  d.type = DT_REAL_MATRIX;
  d.ops = &real_matrix_ops;
  alloc_real_matrix_or_raise(&d.u.m, 1, count);
  double x = start;
  for (int32_t i = 1; i <= count; ++i) {
    d.u.m.re[i] = x;
    x = down ? x - step : x + step;
  }
  push_value(ctx, d);
}
void op_create_vector_2(ScriptContext* ctx) { make_range(ctx, 2); }
void op_create_vector_3(ScriptContext* ctx) { make_range(ctx, 3); }

// ---- frames ----
inline void release_record(Datum* r) {
  if (r->type != DT_GC_OBJECT && r->type != DT_REAL_SCALAR) free_datum_data(r);
}

void release_frame(Frame* f) {
  for (int32_t k = 0; k < f->nlocals; ++k) release_record(f->locals[k].u.ref);
  for (int32_t k = 0; k < f->nargrecs; ++k) release_record(&f->argrecs[k]);
  f->locals = nullptr;
  f->argrecs = nullptr;
  f->nlocals = f->nargrecs = 0;
}

// Frees what the function left above its base besides the returned value:
// compiled code leaves nothing there, code from outside may.
inline void drop_working_values(ScriptContext* ctx, Frame* f) {
  while (ctx->top > f->stack_base) {
    Datum v = *ctx->top--;
    free_datum_data(&v);
  }
}

// Removes the frame's outputs and arguments from the value stack. A
// parameter that took a number is its own slot, and the body may have given
// it any value since; function values among the arguments own their names.
void drop_call_values(ScriptContext* ctx, Frame* f) {
  Datum* first = f->stack_base - f->nargs - f->nresults;
  Datum* d = f->stack_base - f->nargs + 1;
  for (int32_t k = 0; k < f->nargs; ++k, ++d)
    if ((k < 32 && (f->own_slots >> k & 1u)) || (d->type >= DT_SCRIPT_FUNCTION && d->type <= DT_DLL_FUNCTION))
      free_datum_data(d);
  f->own_slots = 0;
  ctx->top = first;
}

void op_arg_n(ScriptContext* ctx, int n) {
  Frame* f = ctx->frame;
  if (f == ctx->frames || n > f->nargs) {
    ctx->pc -= (n <= 6 && ctx->pc[-1] >= OP_ARG1) ? 1 : 2;
    raise_error_text(QL_E_NARGS, f->fn ? f->fn->d.name : "");
  }
  Datum& a = f->stack_base[n - f->nargs];
  Datum* d = push_slot(ctx);
  if (n >= 1 && n <= 32 && (f->own_slots >> (n - 1) & 1u)) {  // a parameter kept in its slot: the slot is its variable
    d->type = DT_REFERENCE;
    d->u.ref = &a;
    d->ops = &object_ops;
    return;
  }
  d->type = a.type;
  d->u = a.u;
  d->ops = a.ops;
  if (a.type >= DT_SCRIPT_FUNCTION && a.type <= DT_DLL_FUNCTION) {
    d->u.fname = x_str_dup(a.u.fname);  // a function value: the copy owns its name
    if (!d->u.fname) {
      --ctx->top;
      raise_error(QL_E_NOMEM);
    }
  }
}
void op_arg(ScriptContext* ctx) {
  int n = *ctx->pc++;
  op_arg_n(ctx, n);
}
template <int N>
void op_argk(ScriptContext* ctx) { op_arg_n(ctx, N); }

void op_local_n(ScriptContext* ctx, int n) {
  Frame* f = ctx->frame;
  if (f == ctx->frames || n >= f->nlocals) raise_error(QL_E_INTERNAL);
  push_value(ctx, f->locals[n]);
}
void op_local(ScriptContext* ctx) {
  int n = *ctx->pc++;
  op_local_n(ctx, n);
}
template <int N>
void op_localk(ScriptContext* ctx) { op_local_n(ctx, N); }

void op_vararg(ScriptContext* ctx) {
  int n = *ctx->pc++;
  Frame* f = ctx->frame;
  if (f == ctx->frames || n > f->nresults || n < 1) raise_error_text(QL_E_NRESULTS, f->fn ? f->fn->d.name : "");
  push_value(ctx, f->stack_base[-f->nargs - f->nresults + n]);
}

// Every enclosing block of the function ends on this byte: the return flag
// keeps the structured instructions from moving on.
const uint8_t kReturnStop = OP_STOP;

void finish_return(ScriptContext* ctx, const Datum& value_in) {
  Datum value = value_in;
  Frame* f = ctx->frame;
  drop_working_values(ctx, f);
  debug_leave(ctx, true);
  if (f->nlocals || f->nargrecs) release_frame(f);
  drop_call_values(ctx, f);
  if (value.type == DT_REAL_SCALAR) {
    push_scalar(ctx, value.u.num);
  } else {
    value.ops = ops_for_type(value.type);
    if (value.type == DT_REAL_MATRIX) matrix_to_scalar(&value);
    push_value(ctx, value);
  }
  ctx->pc = &kReturnStop;
  --ctx->frame;
  ctx->stop_flag = 1;
}

}  // namespace

void return_number(ScriptContext* ctx, double x) {
  Frame* f = ctx->frame;
  if (ctx->debug_flag) debug_leave(ctx, true);  // events need the flag
  if (f->nlocals || f->nargrecs) release_frame(f);
  drop_call_values(ctx, f);
  push_scalar(ctx, x);
  ctx->pc = &kReturnStop;
  --ctx->frame;
  ctx->stop_flag = 1;
}

namespace {

void op_return(ScriptContext* ctx) {
  Frame* f = ctx->frame;
  if (f == ctx->frames) raise_error(QL_E_RETURN);
  Datum* t = ctx->top;
  // The common case: a number, the only value above the frame's base.
  if (t - 1 == f->stack_base && t->type == DT_REAL_SCALAR) return return_number(ctx, t->u.num);
  if (t <= f->stack_base) raise_error(QL_E_INTERNAL);  // the value must be the frame's own
  Datum v = *ctx->top--;
  if (v.type == DT_REFERENCE) {  // never hand out a reference into the frame
    Datum copy;
    make_value_copy(&copy, v.u.ref);
    v = copy;
  }
  finish_return(ctx, v);
}
void op_default_return(ScriptContext* ctx) {
  if (ctx->frame == ctx->frames) raise_error(QL_E_RETURN);
  finish_return(ctx, real_scalar(0));
}

// try: the protected block runs under a handler that takes every error.
void run_try(ScriptContext* ctx, const Positions& ps, const uint8_t* body, uint32_t f, uint32_t x,
             uint32_t n) {
  ctx->pending_exc[0] = 0;
  Datum* saved_top = ctx->top;
  Frame* saved_frame = ctx->frame;
  try {
    run_block(ctx, body);
  } catch (const x_exception& e) {
    uint32_t code = e.code;
    std::string message = e.message;
    record_exception(ctx, code, message.c_str());
    unwind_silently(ctx, saved_frame);
    while (ctx->top > saved_top) {
      Datum v = *ctx->top--;
      free_datum_data(&v);
    }
    ctx->stop_flag = 0;
    long filter = 1;
    try {
      run_block(ctx, ps.to(f));
      need_values(ctx, 1);
      scalar_to_matrix(ctx->top);
      Datum v = *ctx->top--;
      if (v.type == DT_REAL_MATRIX && v.u.m.count == 1) {
        double d = v.u.m.re[1];
        filter = std::isnan(d) ? 0 : (std::fabs(d) >= 1.0 ? 1 : 0);
      }
      free_datum_data(&v);
    } catch (const x_exception&) {
      filter = 1;
      while (ctx->top > saved_top) {
        Datum v = *ctx->top--;
        free_datum_data(&v);
      }
    }
    if (!filter) throw x_exception(code, message.c_str());
    run_block(ctx, ps.to(x));
  }
  if (any_flag(ctx)) return;
  ctx->pc = ps.to(n) + 1;
}
void op_try_long(ScriptContext* ctx) {
  Positions ps{ctx->pc - 1, rd32(ctx->pc)};
  run_try(ctx, ps, ps.at + 17, rd32(ctx->pc + 4), rd32(ctx->pc + 8), rd32(ctx->pc + 12));
}
void op_try(ScriptContext* ctx) {
  Positions ps{ctx->pc - 1, rd16(ctx->pc)};
  run_try(ctx, ps, ps.at + 9, rd16(ctx->pc + 2), rd16(ctx->pc + 4), rd16(ctx->pc + 6));
}

void op_multi_assign(ScriptContext* ctx) {
  int n = *ctx->pc++;
  if (n >= 32) raise_error_text(QL_E_INTERNAL, "multi_assign: count");
  need_values(ctx, 2 * n);
  Datum* vals = ctx->top - n + 1;
  Datum* refs = vals - n;
  for (int k = 0; k < n; ++k) {
    Datum* var = refs[k].type == DT_REFERENCE ? refs[k].u.ref : nullptr;
    Datum v = vals[k];
    vals[k].type = DT_UNDEFINED;
    if (!var) {
      free_datum_data(&v);
      continue;
    }
    // every kind of result is stored as a plain assignment stores it
    if (var->type != DT_GC_OBJECT) free_datum_data(var);
    char* name = var->name;
    *var = v;
    var->name = name;
    var->ops = ops_for_type(v.type);
    matrix_to_scalar(var);
  }
  ctx->top = refs - 1;
  push_value(ctx, real_scalar(n));
}

}  // namespace

// Opens the frame of a call of the script function s with the n values on
// top of the stack as its arguments and the m values below them as its
// output slots; the body is the caller's to run (ctx->pc, where the call
// continues, is kept as the frame's return address).
Frame* enter_call(ScriptContext* ctx, Symbol* s, int n, int m) {
  Frame* const caller = ctx->frame;
  if (caller >= ctx->frames + (kFrameSlots - 1)) raise_error_text(QL_E_NESTING, s->d.name);
  if (n > s->fn.max_in || m > s->fn.max_out) raise_error_text(QL_E_TOOMANYARGS, s->d.name);
  if (ctx->top + s->fn.stack_need + 32 >= ctx->stack + kStackSlots) raise_error_text(QL_E_STACKOVF, s->d.name);
  if (ctx->top - caller->stack_base < n + m) raise_error(QL_E_INTERNAL);  // arguments, output slots
  Frame* f = caller + 1;
  f->fn = s;
  f->nargs = n;
  f->nresults = m;
  f->ret_pc = ctx->pc;
  f->stack_base = ctx->top;
  f->locals = nullptr;
  f->argrecs = nullptr;
  f->nlocals = f->nargrecs = 0;
  // arguments: a number stays in its slot, which becomes the parameter's
  // variable (arg hands out a reference to it); other values move into
  // records of the frame; references stay. The pool has room for a record
  // per argument, so binding cannot fail.
  int nl = s->fn.nlocals;
  int need = 2 * nl + n;
  if (need > f->pool_cap) {
    int cap = need < 8 ? 8 : need;
    auto* pool = static_cast<Datum*>(x_malloc(sizeof(Datum) * size_t(cap)));
    if (!pool) raise_error(QL_E_NOMEM);
    x_free(f->pool);
    f->pool = pool;
    f->pool_cap = cap;
  }
  ctx->frame = f;
  Datum* recs = f->pool + 2 * nl;
  int nrec = 0;
  uint32_t own = 0;
  Datum* slot = f->stack_base - n + 1;
  for (int k = 0; k < n; ++k, ++slot) {
    int t = slot->type;
    if (t == DT_REAL_SCALAR && k < 32) {
      slot->name = nullptr;  // a variable without a name, as a record is
      own |= 1u << k;
      continue;
    }
    if (!(t >= DT_REAL_MATRIX && t <= DT_REAL_SCALAR && t != DT_FUNCTION_REF)) continue;
    Datum* r = &recs[nrec++];
    *r = *slot;
    r->ops = t == DT_REAL_SCALAR ? &real_scalar_ops : ops_for_type(t);
    r->name = nullptr;
    slot->type = DT_REFERENCE;
    slot->u.ref = r;
    slot->ops = &object_ops;
    slot->reserved = 0;
    slot->name = nullptr;
  }
  f->own_slots = own;
  if (nrec) {
    f->argrecs = recs;
    f->nargrecs = nrec;
  }
  if (nl) {
    Datum* block = f->pool;
    for (int k = 0; k < nl; ++k) {
      block[nl + k] = Datum{};
      block[nl + k].type = DT_UNDEFINED;
      block[nl + k].ops = &object_ops;
      block[k] = Datum{};
      block[k].type = DT_REFERENCE;
      block[k].u.ref = &block[nl + k];
      block[k].ops = &object_ops;
    }
    f->locals = block;
    f->nlocals = nl;
  }
  return f;
}

void call_script(ScriptContext* ctx, Symbol* s, int n, int m) {
  enter_call(ctx, s, n, m);
  uint64_t started = 0;
  if (ctx->profiler) {
    ++s->fn.calls;
    started = tick_us();
  }
  if (ctx->debug_flag) debug_enter(ctx, s);  // events need the flag
  const uint8_t* ret = ctx->pc;
  run_block(ctx, s->fn.code + s->fn.body_offset);  // the filename and local_info records only describe
  // Only a return ends a call (it drops the frame, leaves the result and
  // sets the stop flag); code that runs off its end without one is refused,
  // frame and all.
  if (__builtin_expect(!ctx->stop_flag, 0)) raise_error_text(QL_E_INTERNAL, "function ends without return");
  ctx->stop_flag = 0;
  ctx->pc = ret;
  if (started) s->fn.total_time += double(tick_us() - started) * 1e-6;
}

namespace {
void unwind(ScriptContext* ctx, Frame* to, bool report) {
  if (ctx->frame <= to) return;
  // values above the current frame's base go first
  while (ctx->top > ctx->frame->stack_base) {
    Datum v = *ctx->top--;
    free_datum_data(&v);
  }
  while (ctx->frame > to) {
    Frame* f = ctx->frame;
    char file[QL_PATH_MAX];
    bool has_file = current_source_file(ctx, file);
    if (report && has_file)
      output_formatted(ctx, x_get_text("lm_sl", "unwinding stack-frame of function: %s, file: %s, line: %0d\n"),
                       f->fn->d.name, script_file_name(file).c_str(), current_line(ctx));
    else if (report)  // typed at the prompt or given as text: no file to name
      output_formatted(ctx, x_get_text("lm_sl", "unwinding stack-frame of function: %s, line: %0d\n"),
                       f->fn->d.name, current_line(ctx));
    debug_leave(ctx, false);
    release_frame(f);
    // the callee's working values, then its arguments and outputs
    while (ctx->top > f->stack_base) {
      Datum v = *ctx->top--;
      free_datum_data(&v);
    }
    drop_call_values(ctx, f);
    ctx->pc = f->ret_pc;
    --ctx->frame;
  }
}
void unwind_silently(ScriptContext* ctx, Frame* to) { unwind(ctx, to, false); }
}  // namespace

void unwind_frames(ScriptContext* ctx, Frame* to) { unwind(ctx, to, true); }

// Line of the last line instruction before the program counter in the
// running function (or the statement's line at top level).
int current_line(ScriptContext* ctx) {
  if (ctx->frame == ctx->frames) return ctx->stmt_line;
  Symbol* s = ctx->frame->fn;
  const uint8_t* code = s->fn.code;
  if (!code || ctx->pc < code || ctx->pc > code + s->fn.code_len) return 0;
  int line = 0;
  for (const uint8_t* p = code; p < ctx->pc;) {
    if (base_op(*p) > OP_LAST) {
      x_debug_trace("%d\n", *p);
      return -1;
    }
    if (*p == OP_LINE) line = std::abs(int(rdi16(p + 1)));
    int size = instr_size(p);
    if (size <= 0) break;
    p += size;
  }
  return line;
}

bool current_source_file(ScriptContext* ctx, char* out) {
  out[0] = 0;
  if (ctx->frame == ctx->frames) return false;
  const uint8_t* code = ctx->frame->fn->fn.code;
  if (!code || code[0] != OP_FILENAME || code[1] == 0) return false;
  std::string name(reinterpret_cast<const char*>(code + 2), code[1]);
  name += ".vn";
  if (!resolve_source_path(ctx, name.c_str(), out)) x_str_ncpy(out, name.c_str(), QL_PATH_MAX);
  return true;
}

void free_frame_pools(ScriptContext* ctx) {
  for (Frame& f : ctx->frames) {
    x_free(f.pool);
    f.pool = nullptr;
    f.pool_cap = 0;
  }
}

void install_flow_handlers(OpHandler* table) {
  table[OP_IF] = op_if;
  table[OP_IF_LONG] = op_if_long;
  table[OP_WHILE] = op_while;
  table[OP_WHILE_LONG] = op_while_long;
  table[OP_FOR] = op_for;
  table[OP_FOR_LONG] = op_for_long;
  table[OP_FOR_ASSIGN] = op_for_assign;
  table[OP_BREAK] = op_break;
  table[OP_CONTINUE] = op_continue;
  table[OP_CREATE_VECTOR_2] = op_create_vector_2;
  table[OP_CREATE_VECTOR_3] = op_create_vector_3;
  table[OP_ARG] = op_arg;
  table[OP_ARG1] = op_argk<1>;
  table[OP_ARG2] = op_argk<2>;
  table[OP_ARG3] = op_argk<3>;
  table[OP_ARG4] = op_argk<4>;
  table[OP_ARG5] = op_argk<5>;
  table[OP_ARG6] = op_argk<6>;
  table[OP_LOCAL] = op_local;
  table[OP_LOCAL1] = op_localk<0>;
  table[OP_LOCAL2] = op_localk<1>;
  table[OP_LOCAL3] = op_localk<2>;
  table[OP_LOCAL4] = op_localk<3>;
  table[OP_LOCAL5] = op_localk<4>;
  table[OP_LOCAL6] = op_localk<5>;
  table[OP_VARARG] = op_vararg;
  table[OP_RETURN] = op_return;
  table[OP_DEFAULT_RETURN] = op_default_return;
  table[OP_MULTI_ASSIGN] = op_multi_assign;
  table[OP_TRY] = op_try;
  table[OP_TRY_LONG] = op_try_long;
}

}  // namespace ql
