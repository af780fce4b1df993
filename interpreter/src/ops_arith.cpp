// Arithmetic and element-wise operators: + - .* ./ % .^, negation, string
// concatenation by +, complex arithmetic and the real-scalar fast paths of
// the arithmetic operators.
#include <cmath>
#include <cstring>

#include "ops_internal.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace ql {

QlComplex complex_pow(QlComplex a, QlComplex b) {
  double ar = std::fabs(a.re), ai = std::fabs(a.im);
  double m = ar > ai ? ar : ai, n = ar > ai ? ai : ar;
  // the modulus without overflow of the squares
  double mod = (m + n != m) ? m * std::sqrt((n / m) * (n / m) + 1) : m;
  double L = std::log(mod), t = std::atan2(a.im, a.re);
  double r = std::exp(b.re * L - b.im * t), phi = b.im * L + b.re * t;
  return {r * std::cos(phi), r * std::sin(phi)};
}

double int_mod(double a, double b) {
  int32_t x = to_int32(a), y = to_int32(b);
  if (y == 0) raise_error(QL_E_INTDIV0);
  if (x == INT32_MIN && y == -1) raise_error(QL_E_INTOVF);
  return double(x % y);
}

void promote_to_complex(Operands& o) {
  auto promote = [](Datum& d) {
    MatrixDesc c{};
    if (!vn_AllocComplexMatrix(&c, d.u.m.rows, d.u.m.cols)) raise_error(QL_E_NOMEM);
    for (int32_t i = 1; i <= c.count; ++i) c.cx[i] = {d.u.m.re[i], 0};
    vn_FreeRealMatrix(&d.u.m);
    d.u.m = c;
    d.type = DT_COMPLEX_MATRIX;
  };
  if (o.l.type == DT_REAL_MATRIX && o.r.type == DT_COMPLEX_MATRIX) promote(o.l);
  if (o.r.type == DT_REAL_MATRIX && o.l.type == DT_COMPLEX_MATRIX) promote(o.r);
}

namespace {

void concat_strings(ScriptContext* ctx, Operands& o) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  if (a.count == 1 && b.count == 1 && o.own_l) {
    // two texts, the left one a temporary: the right one is appended to it
    // in place (the commonest case, "k" + name), with no new matrix
    const char* t = b.str[1];
    if (t && *t) {
      // (a fresh block, not a realloc: small blocks come from the kept ones)
      size_t ls = x_str_len(a.str[1]), lt = std::strlen(t);
      auto* c = static_cast<char*>(x_malloc(ls + lt + 1));
      if (!c) raise_error(QL_E_NOMEM);
      if (ls) std::memcpy(c, a.str[1], ls);
      std::memcpy(c + ls, t, lt + 1);
      x_free(a.str[1]);
      a.str[1] = c;
    } else if (t && !a.str[1]) {
      // null + "": the empty text, as the general path makes it
      if (!(a.str[1] = static_cast<char*>(x_malloc(1)))) raise_error(QL_E_NOMEM);
      a.str[1][0] = 0;
    }
    push_result(ctx, o.take(&o.l));
    return;
  }
  int32_t rows, cols;
  if (!pair_shape(a, b, rows, cols)) raise_error(QL_E_OPFORMAT);
  Datum res{};
  res.type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&res.u.m, rows, cols)) raise_error(QL_E_NOMEM);
  for (int32_t i = 1; i <= res.u.m.count; ++i) {
    const char* s = a.str[pick(a, i)];
    const char* t = b.str[pick(b, i)];
    if (!s && !t) continue;  // two null elements stay null
    size_t ls = x_str_len(s), lt = x_str_len(t);
    char* c = static_cast<char*>(x_malloc(ls + lt + 1));
    if (!c) {
      vn_FreeStringMatrix(&res.u.m);
      raise_error(QL_E_NOMEM);
    }
    if (ls) std::memcpy(c, s, ls);
    if (lt) std::memcpy(c + ls, t, lt);
    c[ls + lt] = 0;
    res.u.m.str[i] = c;
  }
  o.release();
  push_result(ctx, res);
}

// Element-wise power of two real matrices: complex as soon as one pair has a
// negative (or NaN) base and a non-integer exponent.
void epower_real(ScriptContext* ctx, Operands& o) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  int32_t rows, cols;
  if (!pair_shape(a, b, rows, cols)) raise_error(QL_E_OPFORMAT);
  const int32_t n = int32_t(int64_t(rows) * cols);
  bool complex = false;
  for (int32_t i = 1; i <= n && !complex; ++i)
    complex = complex_power_needed(a.re[pick(a, i)], b.re[pick(b, i)]);
  if (!complex)
    return elementwise_real(ctx, o, [](double x, double e) { return std::pow(x, e); }, false);
  Datum res{};
  res.type = DT_COMPLEX_MATRIX;
  if (!vn_AllocComplexMatrix(&res.u.m, rows, cols)) raise_error(QL_E_NOMEM);
  for (int32_t i = 1; i <= n; ++i) {
    double x = a.re[pick(a, i)], e = b.re[pick(b, i)];
    res.u.m.cx[i] = complex_power_needed(x, e) ? complex_pow({x, 0}, {e, 0})
                                               : QlComplex{std::pow(x, e), 0};
  }
  o.release();
  push_result(ctx, res);
}

// Element-wise power of two complex matrices. The base matrix keeps its
// shape: a longer exponent matrix needs a base of the same shape.
void epower_complex(ScriptContext* ctx, Operands& o) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  if (b.count == 1) {
    for (int32_t i = 1; i <= a.count; ++i) a.cx[i] = complex_pow(a.cx[i], b.cx[1]);
  } else {
    if (a.rows != b.rows || a.cols != b.cols) raise_error(QL_E_OPFORMAT);
    for (int32_t i = 1; i <= a.count; ++i) a.cx[i] = complex_pow(a.cx[i], b.cx[i]);
  }
  push_result(ctx, o.take(&o.l));
}

// ---- real-scalar fast paths: in place on the left record ----
template <int Op>
void fast_ss(ScriptContext* ctx) {
  Datum* r = ctx->top--;
  Datum* l = ctx->top;
  const double a = l->u.num, b = r->u.num;
  switch (Op) {
    case B_ADD: l->u.num = a + b; break;
    case B_SUB: l->u.num = a - b; break;
    case B_MUL: l->u.num = a * b; break;
    case B_DIV: l->u.num = a / b; break;
    case B_MOD: l->u.num = int_mod(a, b); break;
    case B_POWER:
      if (complex_power_needed(a, b)) {
        Datum c{};
        c.type = DT_COMPLEX_MATRIX;
        c.ops = &complex_ops;
        if (!vn_AllocComplexMatrix(&c.u.m, 1, 1)) raise_error(QL_E_NOMEM);
        c.u.m.cx[1] = complex_pow({a, 0}, {b, 0});
        *l = c;
      } else {
        l->u.num = std::pow(a, b);
      }
      break;
    default: break;
  }
}

// add with real matrices, in place on the matrix operand; no error guard
// The matrix of a matrix-scalar sum when it is a variable's, lent: the sum
// goes into fresh storage, which replaces the record in result_slot. The
// loan has ended, so on failure that record must no longer name the
// variable's storage.
void add_lent(Datum* result_slot, const MatrixDesc& m, double x) {
  Datum fresh{};
  fresh.type = DT_REAL_MATRIX;
  if (!vn_AllocRealMatrix(&fresh.u.m, m.rows, m.cols)) {
    set_scalar(result_slot, 0);
    raise_error(QL_E_NOMEM);
  }
  for (int32_t i = 1; i <= m.count; ++i) fresh.u.m.re[i] = m.re[i] + x;
  fresh.ops = &real_matrix_ops;
  *result_slot = fresh;
}

void add_sm(ScriptContext* ctx) {
  Datum* r = ctx->top--;
  Datum* l = ctx->top;
  const double x = l->u.num;
  if (lent(*r)) return add_lent(l, r->u.m, x);
  double* __restrict m = r->u.m.re;
  const int32_t n = r->u.m.count;
  for (int32_t i = 1; i <= n; ++i) m[i] += x;
  *l = *r;
}
void add_ms(ScriptContext* ctx) {
  Datum* r = ctx->top--;
  Datum* l = ctx->top;
  const double x = r->u.num;
  if (lent(*l)) return add_lent(l, l->u.m, x);
  double* __restrict m = l->u.m.re;
  const int32_t n = l->u.m.count;
  for (int32_t i = 1; i <= n; ++i) m[i] += x;
}
void add_mm(ScriptContext* ctx) {
  Operands o;
  o.r = *ctx->top--;
  o.l = *ctx->top--;
  o.own_l = !lent(o.l);
  o.own_r = !lent(o.r);
  int32_t rows, cols;
  if (!pair_shape(o.l.u.m, o.r.u.m, rows, cols)) {
    o.release();
    raise_error(QL_E_OPFORMAT);
  }
  elementwise_real(ctx, o, [](double a, double b) { return a + b; }, false);
}

// ---- negation ----
void negate_s(ScriptContext* ctx) { ctx->top->u.num = -ctx->top->u.num; }
void negate_m(ScriptContext* ctx) {
  MatrixDesc& m = ctx->top->u.m;
  for (int32_t i = 1; i <= m.count; ++i) m.re[i] = -m.re[i];
}
void negate_c(ScriptContext* ctx) {
  MatrixDesc& m = ctx->top->u.m;
  for (int32_t i = 1; i <= m.count; ++i) m.cx[i] = {-m.cx[i].re, -m.cx[i].im};
}
void negate_other(ScriptContext* ctx) {
  if (!object_unary(ctx, 108)) raise_error_text(QL_E_OPTYPE1, "-");
}

}  // namespace

bool arith_cases(ScriptContext* ctx, Operands& o, int op) {
  const int lt = o.l.type, rt = o.r.type;
  if (lt == DT_REAL_MATRIX && rt == DT_REAL_MATRIX) {
    switch (op) {
      case B_ADD: elementwise_real(ctx, o, [](double a, double b) { return a + b; }, true); return true;
      case B_SUB: elementwise_real(ctx, o, [](double a, double b) { return a - b; }, true); return true;
      case B_EMUL: elementwise_real(ctx, o, [](double a, double b) { return a * b; }, true); return true;
      case B_EDIV: elementwise_real(ctx, o, [](double a, double b) { return a / b; }, true); return true;
      case B_MOD: elementwise_real(ctx, o, int_mod, false); return true;
      case B_EPOWER: epower_real(ctx, o); return true;
      default: return false;
    }
  }
  if (lt == DT_STRING_MATRIX && rt == DT_STRING_MATRIX) {
    if (op != B_ADD) return false;
    concat_strings(ctx, o);
    return true;
  }
  const bool lc = lt == DT_COMPLEX_MATRIX, rc = rt == DT_COMPLEX_MATRIX;
  if (!((lc || lt == DT_REAL_MATRIX) && (rc || rt == DT_REAL_MATRIX) && (lc || rc))) return false;
  switch (op) {
    case B_ADD:
      promote_to_complex(o);
      elementwise_complex(ctx, o, [](QlComplex a, QlComplex b) {
        return QlComplex{a.re + b.re, a.im + b.im};
      });
      return true;
    case B_SUB:
      promote_to_complex(o);
      elementwise_complex(ctx, o, [](QlComplex a, QlComplex b) {
        return QlComplex{a.re - b.re, a.im - b.im};
      });
      return true;
    case B_EMUL:
      promote_to_complex(o);
      elementwise_complex(ctx, o, cx_mul);
      return true;
    case B_EDIV:
      promote_to_complex(o);
      elementwise_complex(ctx, o, cx_div);
      return true;
    case B_EPOWER:
      promote_to_complex(o);
      epower_complex(ctx, o);
      return true;
    default: return false;  // no remainder of complex values
  }
}

void install_arith_slots(TypeOps t[5]) {
  TypeOps& s = t[0];
  s.slots[OPS_ADD] = fast_ss<B_ADD>;
  s.slots[OPS_SUB] = fast_ss<B_SUB>;
  s.slots[OPS_EMUL] = s.slots[OPS_MUL] = fast_ss<B_MUL>;
  s.slots[OPS_ELEMENT_DIV] = s.slots[OPS_DIV] = fast_ss<B_DIV>;
  s.slots[OPS_EPOWER] = s.slots[OPS_POWER] = fast_ss<B_POWER>;
  s.slots[OPS_MOD] = fast_ss<B_MOD>;
  s.slots[OPS_ADD + 1] = add_sm;
  t[1].slots[OPS_ADD + 0] = add_ms;
  t[1].slots[OPS_ADD + 1] = add_mm;
  OperatorHandler neg[5] = {negate_s, negate_m, negate_c, negate_other, negate_other};
  for (int c = 0; c < 5; ++c) t[c].slots[OPS_NEGATE] = neg[c];
}

}  // namespace ql
