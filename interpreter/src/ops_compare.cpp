// Comparison, logical, bitwise and shift operators: truth values 1 and 0 and
// 32-bit integer bit patterns, with their real-scalar fast paths and the
// unary ! and ~.
#include <cmath>
#include <cstring>

#include "compare_rule.h"
#include "ops_internal.h"

namespace ql {
namespace {

// Comparisons by the rule of compare_rule.h: a NaN operand makes ==, <=
// and < true, !=, > and >= false.
template <int Op>
inline double real_fn(double a, double b) {
  switch (Op) {
    case B_EQ: return cmp_eq(a, b);
    case B_NE: return cmp_ne(a, b);
    case B_LT: return cmp_lt(a, b);
    case B_LE: return cmp_le(a, b);
    case B_GT: return cmp_gt(a, b);
    case B_GE: return cmp_ge(a, b);
    case B_AND: return truth(a) && truth(b);
    case B_OR: return truth(a) || truth(b);
    case B_BAND: return double(to_int32(a) & to_int32(b));
    case B_BOR: return double(to_int32(a) | to_int32(b));
    case B_XOR: return double(to_int32(a) ^ to_int32(b));
    // the count is taken modulo 32; the pattern is a signed 32-bit result
    case B_SHL: return double(int32_t(uint32_t(to_int32(a)) << (to_int32(b) & 31)));
    case B_SHR: return double(to_int32(a) >> (to_int32(b) & 31));
    default: return 0;
  }
}

// One-element real-matrix results that become real scalars.
constexpr bool scalarizes(int op) {
  return op == B_LT || op == B_LE || op == B_GT || op == B_GE || op == B_BAND || op == B_BOR ||
         op == B_XOR || op == B_SHR;
}

// String and complex comparisons build a new real 0/1 matrix.
template <typename F>
void compare_into_real(ScriptContext* ctx, Operands& o, F elem) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  int32_t rows, cols;
  if (!pair_shape(a, b, rows, cols)) raise_error(QL_E_OPFORMAT);
  Datum res{};
  res.type = DT_REAL_MATRIX;
  alloc_real_matrix_or_raise(&res.u.m, rows, cols);
  for (int32_t i = 1; i <= res.u.m.count; ++i) res.u.m.re[i] = elem(pick(a, i), pick(b, i));
  o.release();
  push_result(ctx, res);
}

// Null strings count as empty; bytes compare unsigned, as strcmp does.
int str_cmp(const char* s, const char* t) { return std::strcmp(s ? s : "", t ? t : ""); }

void compare_strings(ScriptContext* ctx, Operands& o, int op) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  compare_into_real(ctx, o, [&](int32_t i, int32_t j) -> double {
    int c = str_cmp(a.str[i], b.str[j]);
    switch (op) {
      case B_LT: return c < 0;
      case B_LE: return c <= 0;
      case B_EQ: return c == 0;
      case B_NE: return c != 0;
      case B_GT: return c > 0;
      default: return c >= 0;
    }
  });
}

// Complex equality part by part, by the rule for real values: a part that
// is NaN on either side counts as equal.
void compare_complex(ScriptContext* ctx, Operands& o, int op) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  compare_into_real(ctx, o, [&](int32_t i, int32_t j) -> double {
    bool eq = cmp_eq(a.cx[i].re, b.cx[j].re) != 0 && cmp_eq(a.cx[i].im, b.cx[j].im) != 0;
    return op == B_EQ ? eq : !eq;
  });
}

// Identity of an automation object, as the automation library reports it
// (the referenced object pointer; null for a null reference).
const void* auto_identity(const AutoObjectRef* r) { return r ? r->object : nullptr; }

// eq and ne of automation-object matrices with each other or with numbers.
// Elements pair by index; operands of different element counts are refused.
bool compare_objects(ScriptContext* ctx, Operands& o, int op) {
  const int lt = o.l.type, rt = o.r.type;
  const bool lo = lt == DT_OBJECT_MATRIX, ro = rt == DT_OBJECT_MATRIX;
  if (!(lo && ro) && !(lo && rt == DT_REAL_MATRIX) && !(ro && lt == DT_REAL_MATRIX)) return false;
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  if (a.count != b.count) raise_error(QL_E_OPFORMAT);
  Datum res{};
  res.type = DT_REAL_MATRIX;
  alloc_real_matrix_or_raise(&res.u.m, a.rows, a.cols);
  for (int32_t i = 1; i <= a.count; ++i) {
    bool eq;
    if (lo && ro) {
      eq = auto_identity(a.obj[i]) == auto_identity(b.obj[i]);
    } else {
      double x = lo ? b.re[i] : a.re[i];
      const void* p = auto_identity(lo ? a.obj[i] : b.obj[i]);
      // the whole pointer is compared: its low 32 bits alone could match an
      // unrelated number on a 64-bit system
      eq = p ? double(reinterpret_cast<uintptr_t>(p)) == x : !truth(x);
    }
    res.u.m.re[i] = (op == B_EQ) == eq;
  }
  o.release();
  push_result(ctx, res);
  return true;
}

template <int Op>
void real_pair(ScriptContext* ctx, Operands& o) {
  elementwise_real(ctx, o, real_fn<Op>, scalarizes(Op));
}

template <int Op>
void fast_ss(ScriptContext* ctx) {
  Datum* r = ctx->top--;
  ctx->top->u.num = real_fn<Op>(ctx->top->u.num, r->u.num);
}

// ---- unary ! and ~ ----
void not_s(ScriptContext* ctx) { ctx->top->u.num = truth(ctx->top->u.num) ? 0 : 1; }
void not_m(ScriptContext* ctx) {
  MatrixDesc& m = ctx->top->u.m;
  for (int32_t i = 1; i <= m.count; ++i) m.re[i] = truth(m.re[i]) ? 0 : 1;
}
void not_other(ScriptContext* ctx) {
  if (object_unary(ctx, 109)) return;
  Datum* t = ctx->top;
  if (t->type == DT_GC_OBJECT) {
    // an object without its own negation is never false
    *t = real_scalar(0);
    return;
  }
  if (t->type == DT_OBJECT_MATRIX) {
    Datum res{};
    res.type = DT_REAL_MATRIX;
    alloc_real_matrix_or_raise(&res.u.m, t->u.m.rows, t->u.m.cols);
    for (int32_t i = 1; i <= t->u.m.count; ++i) res.u.m.re[i] = auto_identity(t->u.m.obj[i]) ? 0 : 1;
    vn_FreeObjectMatrix(&t->u.m);
    res.ops = &real_matrix_ops;
    *t = res;
    return;
  }
  raise_error_text(QL_E_OPTYPE1, "!");
}

void cmpl_s(ScriptContext* ctx) { ctx->top->u.num = double(~to_int32(ctx->top->u.num)); }
void cmpl_m(ScriptContext* ctx) {
  MatrixDesc& m = ctx->top->u.m;
  for (int32_t i = 1; i <= m.count; ++i) m.re[i] = double(~to_int32(m.re[i]));
}
void cmpl_other(ScriptContext* ctx) {
  if (!object_unary(ctx, 20)) raise_error_text(QL_E_OPTYPE1, "~");
}

}  // namespace

bool compare_cases(ScriptContext* ctx, Operands& o, int op) {
  const int lt = o.l.type, rt = o.r.type;
  if (lt == DT_REAL_MATRIX && rt == DT_REAL_MATRIX) {
    switch (op) {
      case B_EQ: real_pair<B_EQ>(ctx, o); break;
      case B_NE: real_pair<B_NE>(ctx, o); break;
      case B_LT: real_pair<B_LT>(ctx, o); break;
      case B_LE: real_pair<B_LE>(ctx, o); break;
      case B_GT: real_pair<B_GT>(ctx, o); break;
      case B_GE: real_pair<B_GE>(ctx, o); break;
      case B_AND: real_pair<B_AND>(ctx, o); break;
      case B_OR: real_pair<B_OR>(ctx, o); break;
      case B_BAND: real_pair<B_BAND>(ctx, o); break;
      case B_BOR: real_pair<B_BOR>(ctx, o); break;
      case B_XOR: real_pair<B_XOR>(ctx, o); break;
      case B_SHL: real_pair<B_SHL>(ctx, o); break;
      case B_SHR: real_pair<B_SHR>(ctx, o); break;
      default: return false;
    }
    return true;
  }
  const bool ordering = op == B_LT || op == B_LE || op == B_GT || op == B_GE;
  if (op != B_EQ && op != B_NE && !ordering) return false;
  if (lt == DT_STRING_MATRIX && rt == DT_STRING_MATRIX) {
    compare_strings(ctx, o, op);
    return true;
  }
  if (ordering) return false;
  if (compare_objects(ctx, o, op)) return true;
  const bool lc = lt == DT_COMPLEX_MATRIX, rc = rt == DT_COMPLEX_MATRIX;
  if ((lc || lt == DT_REAL_MATRIX) && (rc || rt == DT_REAL_MATRIX) && (lc || rc)) {
    promote_to_complex(o);
    compare_complex(ctx, o, op);
    return true;
  }
  return false;
}

void install_compare_slots(TypeOps t[5]) {
  TypeOps& s = t[0];
  s.slots[OPS_EQ] = fast_ss<B_EQ>;
  s.slots[OPS_NE] = fast_ss<B_NE>;
  s.slots[OPS_LT] = fast_ss<B_LT>;
  s.slots[OPS_LE] = fast_ss<B_LE>;
  s.slots[OPS_GT] = fast_ss<B_GT>;
  s.slots[OPS_GE] = fast_ss<B_GE>;
  s.slots[OPS_AND] = fast_ss<B_AND>;
  s.slots[OPS_OR] = fast_ss<B_OR>;
  s.slots[OPS_BIT_AND] = fast_ss<B_BAND>;
  s.slots[OPS_BIT_OR] = fast_ss<B_BOR>;
  s.slots[OPS_XOR] = fast_ss<B_XOR>;
  s.slots[OPS_SHL] = fast_ss<B_SHL>;
  s.slots[OPS_SHR] = fast_ss<B_SHR>;
  OperatorHandler cmpl[5] = {cmpl_s, cmpl_m, cmpl_other, cmpl_other, cmpl_other};
  OperatorHandler nt[5] = {not_s, not_m, not_other, not_other, not_other};
  for (int c = 0; c < 5; ++c) {
    t[c].slots[OPS_BIT_CMPL] = cmpl[c];
    t[c].slots[OPS_NOT] = nt[c];
  }
}

}  // namespace ql
