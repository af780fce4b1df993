// Operator dispatch: the five per-class operator tables, the real-scalar fast
// paths and the generic handlers with their element kernels.
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "gc.h"
#include "ql_internal.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace ql {
namespace {

constexpr uint8_t OP_POP_CODE = 63;  // the pop instruction

// ---- operator identities and texts ----
enum BinOp {
  B_ADD, B_SUB, B_EMUL, B_EDIV, B_MOD, B_MUL, B_DIV, B_LDIV, B_POWER, B_EPOWER, B_EQ, B_NE,
  B_LT, B_LE, B_GT, B_GE, B_AND, B_OR, B_BAND, B_BOR, B_XOR, B_SHL, B_SHR, B_CATROW
};
// Slot-group base of each operator (collected objects map it to their slots).
const int kBinBase[] = {0, 131, 41, 36, 93, 98, 31, 73, 116, 46, 52, 103,
                        78, 68, 63, 58, 5, 110, 15, 21, 157, 121, 126, 26};
// The mod text is a plain "%": error texts are never used as a format.
const char* const kBinText[] = {"+",  "-",  ".*", "./", "%",  "*",  "/",  "\\", "^", ".^", "==", "!=",
                                "<",  "<=", ">",  ">=", "&&", "||", "&",  "|",  "@", "<<", ">>", ","};

int32_t to_int32(double x) {
  if (std::isnan(x) || x >= 9223372036854775808.0 || x < -9223372036854775808.0) return 0;
  return int32_t(uint32_t(uint64_t(int64_t(x))));
}
bool truth(double x) { return x != 0 && !std::isnan(x); }

double int_mod(double a, double b) {
  int32_t x = to_int32(a), y = to_int32(b);
  if (y == 0) raise_error(E_INTDIV0);
  if (x == INT32_MIN && y == -1) raise_error(E_INTOVF);
  return double(x % y);
}

QlComplex cx_pow(QlComplex a, QlComplex b) {
  double ar = std::fabs(a.re), ai = std::fabs(a.im);
  double m = ar > ai ? ar : ai, n = ar > ai ? ai : ar;
  double mod = (m + n != m) ? m * std::sqrt((n / m) * (n / m) + 1) : m;
  double L = std::log(mod), t = std::atan2(a.im, a.re);
  double r = std::exp(b.re * L - b.im * t), phi = b.im * L + b.re * t;
  return {r * std::cos(phi), r * std::sin(phi)};
}

// Element function of a real operator; comparisons follow IEEE (a NaN
// operand makes every comparison but != false).
double real_fn(int op, double a, double b) {
  switch (op) {
    case B_ADD: return a + b;
    case B_SUB: return a - b;
    case B_EMUL: case B_MUL: return a * b;
    case B_EDIV: case B_DIV: return a / b;
    case B_LDIV: return b / a;
    case B_MOD: return int_mod(a, b);
    case B_POWER: case B_EPOWER: return std::pow(a, b);
    case B_EQ: return a == b;
    case B_NE: return a != b;
    case B_LT: return a < b;
    case B_LE: return a <= b;
    case B_GT: return a > b;
    case B_GE: return a >= b;
    case B_AND: return truth(a) && truth(b);
    case B_OR: return truth(a) || truth(b);
    case B_BAND: return double(to_int32(a) & to_int32(b));
    case B_BOR: return double(to_int32(a) | to_int32(b));
    case B_XOR: return double(to_int32(a) ^ to_int32(b));
    case B_SHL: return double(int32_t(uint32_t(to_int32(a)) << (to_int32(b) & 31)));
    case B_SHR: return double(to_int32(a) >> (to_int32(b) & 31));
    default: return 0;
  }
}

// One-element real results that become real scalars.
bool scalarizes(int op) {
  switch (op) {
    case B_MOD: case B_EQ: case B_NE: case B_AND: case B_OR: case B_SHL: case B_EPOWER: return false;
    default: return true;
  }
}

QlComplex cx_fn(int op, QlComplex a, QlComplex b) {
  switch (op) {
    case B_ADD: return {a.re + b.re, a.im + b.im};
    case B_SUB: return {a.re - b.re, a.im - b.im};
    case B_EMUL: case B_MUL: return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
    case B_EDIV: case B_DIV: {
      double d = b.re * b.re + b.im * b.im;
      return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
    }
    case B_LDIV: return cx_fn(B_DIV, b, a);
    case B_EPOWER: case B_POWER: return cx_pow(a, b);
    default: return {0, 0};
  }
}

// ---- operand records owned by a generic handler ----
struct Operands {
  Datum l{}, r{};
  bool own_l = false, own_r = false;
  void release() {
    if (own_l) free_datum_data(&l);
    if (own_r) free_datum_data(&r);
    own_l = own_r = false;
  }
};

void push_result(ScriptContext* ctx, Datum d) {
  d.ops = ops_for_type(d.type);
  push_value(ctx, d);
}

// Real pair: the result goes into the operand with more than one element.
void elementwise_real(ScriptContext* ctx, Operands& o, int op) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  Datum* res;
  if (a.count == 1 && b.count == 1) {
    a.re[1] = real_fn(op, a.re[1], b.re[1]);
    res = &o.l;
  } else if (b.count == 1) {
    double y = b.re[1];
    for (int32_t i = 1; i <= a.count; ++i) a.re[i] = real_fn(op, a.re[i], y);
    res = &o.l;
  } else if (a.count == 1) {
    double x = a.re[1];
    for (int32_t i = 1; i <= b.count; ++i) b.re[i] = real_fn(op, x, b.re[i]);
    res = &o.r;
  } else {
    if (a.rows != b.rows || a.cols != b.cols) raise_error(E_OPFORMAT);
    for (int32_t i = 1; i <= a.count; ++i) a.re[i] = real_fn(op, a.re[i], b.re[i]);
    res = &o.l;
  }
  Datum out = *res;
  if (res == &o.l) {
    o.own_l = false;
  } else {
    o.own_r = false;
  }
  o.release();
  if (scalarizes(op)) matrix_to_scalar(&out);
  push_result(ctx, out);
}

void elementwise_complex(ScriptContext* ctx, Operands& o, int op) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  Datum* res;
  if (b.count == 1) {
    QlComplex y = b.cx[1];
    for (int32_t i = 1; i <= a.count; ++i) a.cx[i] = cx_fn(op, a.cx[i], y);
    res = &o.l;
  } else if (a.count == 1) {
    QlComplex x = a.cx[1];
    for (int32_t i = 1; i <= b.count; ++i) b.cx[i] = cx_fn(op, x, b.cx[i]);
    res = &o.r;
  } else {
    if (a.rows != b.rows || a.cols != b.cols) raise_error(E_OPFORMAT);
    for (int32_t i = 1; i <= a.count; ++i) a.cx[i] = cx_fn(op, a.cx[i], b.cx[i]);
    res = &o.l;
  }
  Datum out = *res;
  (res == &o.l ? o.own_l : o.own_r) = false;
  o.release();
  push_result(ctx, out);
}

// Index pairs of two operands by the element-wise rules; false on a shape
// mismatch. Result shape in rows/cols.
bool pair_shape(const MatrixDesc& a, const MatrixDesc& b, int32_t& rows, int32_t& cols) {
  if (a.count == 1 && b.count != 1) { rows = b.rows; cols = b.cols; return true; }
  if (b.count == 1) { rows = a.rows; cols = a.cols; return true; }
  if (a.rows != b.rows || a.cols != b.cols) return false;
  rows = a.rows;
  cols = a.cols;
  return true;
}
inline int32_t pick(const MatrixDesc& m, int32_t i) { return m.count == 1 ? 1 : i; }

void concat_strings(ScriptContext* ctx, Operands& o) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  int32_t rows, cols;
  if (!pair_shape(a, b, rows, cols)) raise_error(E_OPFORMAT);
  Datum res{};
  res.type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&res.u.m, rows, cols)) raise_error(E_NOMEM);
  for (int32_t i = 1; i <= res.u.m.count; ++i) {
    const char* s = a.str[pick(a, i)];
    const char* t = b.str[pick(b, i)];
    if (!s && !t) continue;
    size_t ls = x_str_len(s), lt = x_str_len(t);
    char* c = static_cast<char*>(x_malloc(ls + lt + 1));
    if (!c) {
      vn_FreeStringMatrix(&res.u.m);
      raise_error(E_NOMEM);
    }
    if (ls) std::memcpy(c, s, ls);
    if (lt) std::memcpy(c + ls, t, lt);
    c[ls + lt] = 0;
    res.u.m.str[i] = c;
  }
  o.release();
  push_result(ctx, res);
}

// String and complex comparisons produce a new real 0/1 matrix.
template <typename F>
void compare_into_real(ScriptContext* ctx, Operands& o, int op, F elem) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  int32_t rows, cols;
  if (!pair_shape(a, b, rows, cols)) raise_error(E_OPFORMAT);
  Datum res{};
  res.type = DT_REAL_MATRIX;
  alloc_real_matrix_or_raise(&res.u.m, rows, cols);
  for (int32_t i = 1; i <= res.u.m.count; ++i) res.u.m.re[i] = elem(pick(a, i), pick(b, i));
  o.release();
  (void)op;
  push_result(ctx, res);
}

int str_cmp(const char* s, const char* t) {
  return std::strcmp(s ? s : "", t ? t : "");
}

void compare_strings(ScriptContext* ctx, Operands& o, int op) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  compare_into_real(ctx, o, op, [&](int32_t i, int32_t j) -> double {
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

void promote_to_complex(Operands& o) {
  auto promote = [](Datum& d) {
    MatrixDesc c{};
    if (!vn_AllocComplexMatrix(&c, d.u.m.rows, d.u.m.cols)) raise_error(E_NOMEM);
    for (int32_t i = 1; i <= c.count; ++i) c.cx[i] = {d.u.m.re[i], 0};
    vn_FreeRealMatrix(&d.u.m);
    d.u.m = c;
    d.type = DT_COMPLEX_MATRIX;
  };
  if (o.l.type == DT_REAL_MATRIX) promote(o.l);
  if (o.r.type == DT_REAL_MATRIX) promote(o.r);
}

void matmul_real(ScriptContext* ctx, Operands& o) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  if (a.cols != b.rows) raise_error(E_OPFORMAT);
  Datum res{};
  res.type = DT_REAL_MATRIX;
  alloc_real_matrix_or_raise(&res.u.m, a.rows, b.cols);
  for (int32_t j = 1; j <= b.cols; ++j)
    for (int32_t i = 1; i <= a.rows; ++i) {
      double s = 0;
      for (int32_t k = 1; k <= a.cols; ++k) s += a.re[i + (k - 1) * a.rows] * b.re[k + (j - 1) * b.rows];
      res.u.m.re[i + (j - 1) * a.rows] = s;
    }
  o.release();
  matrix_to_scalar(&res);
  push_result(ctx, res);
}

void matmul_complex(ScriptContext* ctx, Operands& o) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  if (a.cols != b.rows) raise_error(E_OPFORMAT);
  Datum res{};
  res.type = DT_COMPLEX_MATRIX;
  if (!vn_AllocComplexMatrix(&res.u.m, a.rows, b.cols)) raise_error(E_NOMEM);
  for (int32_t j = 1; j <= b.cols; ++j)
    for (int32_t i = 1; i <= a.rows; ++i) {
      QlComplex s{0, 0};
      for (int32_t k = 1; k <= a.cols; ++k) {
        QlComplex p = cx_fn(B_MUL, a.cx[i + (k - 1) * a.rows], b.cx[k + (j - 1) * b.rows]);
        s.re += p.re;
        s.im += p.im;
      }
      res.u.m.cx[i + (j - 1) * a.rows] = s;
    }
  o.release();
  push_result(ctx, res);
}

// Element-wise real power: complex when a negative base meets a
// non-integer exponent.
void power_real(ScriptContext* ctx, Operands& o, int op) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  int32_t rows, cols;
  if (!pair_shape(a, b, rows, cols)) raise_error(E_OPFORMAT);
  int32_t n = rows * cols;
  bool complex = false;
  for (int32_t i = 1; i <= n && !complex; ++i) {
    double x = a.re[pick(a, i)], e = b.re[pick(b, i)];
    complex = !(x >= 0) && e != double(to_int32(e));
  }
  if (!complex) return elementwise_real(ctx, o, op);
  Datum res{};
  res.type = DT_COMPLEX_MATRIX;
  if (!vn_AllocComplexMatrix(&res.u.m, rows, cols)) raise_error(E_NOMEM);
  for (int32_t i = 1; i <= n; ++i) {
    double x = a.re[pick(a, i)], e = b.re[pick(b, i)];
    if (!(x >= 0) && e != double(to_int32(e))) res.u.m.cx[i] = cx_pow({x, 0}, {e, 0});
    else res.u.m.cx[i] = {std::pow(x, e), 0};
  }
  o.release();
  push_result(ctx, res);
}

void cat_real_or_string(ScriptContext* ctx, Operands& o, bool rowwise);

// The type-pair cases of a binary operator; false when none applies.
bool binary_cases(ScriptContext* ctx, Operands& o, int op) {
  int lt = o.l.type, rt = o.r.type;
  if (op == B_CATROW) {
    cat_real_or_string(ctx, o, true);
    return true;
  }
  if (lt == DT_REAL_MATRIX && rt == DT_REAL_MATRIX) {
    MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
    switch (op) {
      case B_MUL:
        if (a.count == 1 || b.count == 1) return elementwise_real(ctx, o, B_MUL), true;
        return matmul_real(ctx, o), true;
      case B_DIV:
        if (b.count == 1) return elementwise_real(ctx, o, B_DIV), true;
        raise_error_text(E_INTERNAL, "matrix division not supported yet");
      case B_LDIV:
        if (a.count == 1) return elementwise_real(ctx, o, B_LDIV), true;
        raise_error_text(E_INTERNAL, "matrix division not supported yet");
      case B_POWER:
        if (a.count == 1 && b.count == 1) return power_real(ctx, o, op), true;
        raise_error_text(E_INTERNAL, "matrix power not supported yet");
      case B_EPOWER: return power_real(ctx, o, op), true;
      default: return elementwise_real(ctx, o, op), true;
    }
  }
  if (lt == DT_STRING_MATRIX && rt == DT_STRING_MATRIX) {
    if (op == B_ADD) return concat_strings(ctx, o), true;
    if (op >= B_EQ && op <= B_GE) return compare_strings(ctx, o, op), true;
    return false;
  }
  bool lc = lt == DT_COMPLEX_MATRIX, rc = rt == DT_COMPLEX_MATRIX;
  if ((lc || lt == DT_REAL_MATRIX) && (rc || rt == DT_REAL_MATRIX) && (lc || rc)) {
    switch (op) {
      case B_ADD: case B_SUB: case B_EMUL: case B_EDIV: case B_EPOWER:
        promote_to_complex(o);
        return elementwise_complex(ctx, o, op), true;
      case B_MUL:
        promote_to_complex(o);
        if (o.l.u.m.count == 1 || o.r.u.m.count == 1) return elementwise_complex(ctx, o, B_MUL), true;
        return matmul_complex(ctx, o), true;
      case B_DIV:
        promote_to_complex(o);
        if (o.r.u.m.count == 1) return elementwise_complex(ctx, o, B_DIV), true;
        raise_error_text(E_INTERNAL, "matrix division not supported yet");
      case B_POWER:
        promote_to_complex(o);
        if (o.l.u.m.count == 1 && o.r.u.m.count == 1) return elementwise_complex(ctx, o, B_POWER), true;
        raise_error_text(E_INTERNAL, "matrix power not supported yet");
      case B_EQ: case B_NE: {
        promote_to_complex(o);
        MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
        auto same = [](double x, double y) { return x == y || std::isnan(x) || std::isnan(y); };
        compare_into_real(ctx, o, op, [&](int32_t i, int32_t j) -> double {
          bool eq = same(a.cx[i].re, b.cx[j].re) && same(a.cx[i].im, b.cx[j].im);
          return op == B_EQ ? eq : !eq;
        });
        return true;
      }
      default: return false;
    }
  }
  return false;
}

template <int Op>
void generic_binary(ScriptContext* ctx) {
  scalar_to_matrix(ctx->top);
  scalar_to_matrix(ctx->top - 1);
  Operands o;
  o.r = *ctx->top--;
  o.l = *ctx->top--;
  o.own_l = o.own_r = true;
  try {
    if (o.l.type == DT_GC_OBJECT || o.r.type == DT_GC_OBJECT) {
      if (object_binary(ctx, o.l, o.r, o.own_l, o.own_r, kBinBase[Op])) return;
      raise_error(Op == B_CATROW ? 0xE0000015 : E_OPTYPE);
    }
    if (binary_cases(ctx, o, Op)) return;
    // collected objects reach their own operator slots once the object
    // system exists; until then the pair is refused
    raise_error(Op == B_CATROW ? 0xE0000015 : E_OPTYPE);
  } catch (const x_exception& e) {
    o.release();
    if (Op == B_CATROW) throw;  // concatenation errors carry no operator text
    raise_error_text(e.code, kBinText[Op]);
  }
}

// ---- real-scalar fast paths: in place on the left record ----
template <int Op>
void fast_ss(ScriptContext* ctx) {
  Datum* r = ctx->top--;
  Datum* l = ctx->top;
  double a = l->u.num, b = r->u.num;
  switch (Op) {
    case B_ADD: l->u.num = a + b; break;
    case B_SUB: l->u.num = a - b; break;
    case B_MUL: l->u.num = a * b; break;
    case B_DIV: l->u.num = a / b; break;
    case B_LDIV: l->u.num = b / a; break;
    case B_MOD: l->u.num = int_mod(a, b); break;
    case B_POWER:
      if (!(a >= 0) && b != double(to_int32(b))) {
        Datum c{};
        c.type = DT_COMPLEX_MATRIX;
        c.ops = &complex_ops;
        if (!vn_AllocComplexMatrix(&c.u.m, 1, 1)) raise_error(E_NOMEM);
        c.u.m.cx[1] = cx_pow({a, 0}, {b, 0});
        *l = c;
      } else {
        l->u.num = std::pow(a, b);
      }
      break;
    default: l->u.num = real_fn(Op, a, b); break;
  }
}

// add with real matrices, in place on the matrix operand
void add_sm(ScriptContext* ctx) {
  Datum* r = ctx->top--;
  Datum* l = ctx->top;
  double x = l->u.num;
  for (int32_t i = 1; i <= r->u.m.count; ++i) r->u.m.re[i] += x;
  *l = *r;
}
void add_ms(ScriptContext* ctx) {
  Datum* r = ctx->top--;
  Datum* l = ctx->top;
  double x = r->u.num;
  for (int32_t i = 1; i <= l->u.m.count; ++i) l->u.m.re[i] += x;
}
void add_mm(ScriptContext* ctx) {
  Operands o;
  o.r = *ctx->top--;
  o.l = *ctx->top--;
  o.own_l = o.own_r = true;
  int32_t rows, cols;
  if (!pair_shape(o.l.u.m, o.r.u.m, rows, cols)) {
    o.release();
    raise_error(E_OPFORMAT);
  }
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  Datum* res;
  if (b.count == 1) {
    for (int32_t i = 1; i <= a.count; ++i) a.re[i] += b.re[1];
    res = &o.l;
  } else if (a.count == 1) {
    for (int32_t i = 1; i <= b.count; ++i) b.re[i] += a.re[1];
    res = &o.r;
  } else {
    for (int32_t i = 1; i <= a.count; ++i) a.re[i] += b.re[i];
    res = &o.l;
  }
  Datum out = *res;
  (res == &o.l ? o.own_l : o.own_r) = false;
  o.release();
  push_value(ctx, out);
}

// ---- unary operators ----
[[noreturn]] void unary_type_error(const char* text) { raise_error_text(E_OPTYPE1, text); }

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
  if (!object_unary(ctx, 108)) unary_type_error("-");
}

void not_s(ScriptContext* ctx) { ctx->top->u.num = truth(ctx->top->u.num) ? 0 : 1; }
void not_m(ScriptContext* ctx) {
  MatrixDesc& m = ctx->top->u.m;
  for (int32_t i = 1; i <= m.count; ++i) m.re[i] = truth(m.re[i]) ? 0 : 1;
}
void not_other(ScriptContext* ctx) {
  if (object_unary(ctx, 109)) return;
  if (ctx->top->type == DT_GC_OBJECT) {
    *ctx->top = real_scalar(0);
    return;
  }
  unary_type_error("!");
}

void cmpl_s(ScriptContext* ctx) { ctx->top->u.num = double(~to_int32(ctx->top->u.num)); }
void cmpl_m(ScriptContext* ctx) {
  MatrixDesc& m = ctx->top->u.m;
  for (int32_t i = 1; i <= m.count; ++i) m.re[i] = double(~to_int32(m.re[i]));
}
void cmpl_other(ScriptContext* ctx) {
  if (!object_unary(ctx, 20)) unary_type_error("~");
}

void nothing(ScriptContext*) {}

template <typename T>
void transpose_elems(MatrixDesc& m, bool conj) {
  auto* fresh = static_cast<T*>(x_malloc(size_t(m.count + 1) * sizeof(T)));
  if (!fresh) raise_error(E_NOMEM);
  T* old = static_cast<T*>(m.elems);
  for (int32_t j = 1; j <= m.cols; ++j)
    for (int32_t i = 1; i <= m.rows; ++i) fresh[j + (i - 1) * m.cols] = old[i + (j - 1) * m.rows];
  if constexpr (std::is_same_v<T, QlComplex>)
    if (conj)
      for (int32_t k = 1; k <= m.count; ++k) fresh[k].im = -fresh[k].im;
  x_free(old);
  m.elems = fresh;
  std::swap(m.rows, m.cols);
}
void transpose_real(ScriptContext* ctx) { transpose_elems<double>(ctx->top->u.m, false); }
void transpose_cx(ScriptContext* ctx) { transpose_elems<QlComplex>(ctx->top->u.m, true); }
void etranspose_cx(ScriptContext* ctx) { transpose_elems<QlComplex>(ctx->top->u.m, false); }
void transpose_str(ScriptContext* ctx) { transpose_elems<char*>(ctx->top->u.m, false); }
void transpose_any(ScriptContext* ctx, int base) {
  Datum* t = ctx->top;
  if (t->type == DT_GC_OBJECT) {
    object_unary(ctx, base);  // an object without the slot stays as it is
    return;
  }
  if (t->type == DT_OBJECT_MATRIX) transpose_elems<AutoObjectRef*>(t->u.m, false);
  else if (t->type == DT_VARIANT_MATRIX) transpose_elems<VariantElement>(t->u.m, false);
}
void transpose_obj(ScriptContext* ctx) { transpose_any(ctx, 136); }
void etranspose_obj(ScriptContext* ctx) { transpose_any(ctx, 51); }

// ---- eval, assign, pop ----
void eval_general(ScriptContext* ctx) {
  Datum* r = ctx->top;
  Datum* v = r->u.ref;
  matrix_to_scalar(v);
  if (v->type == DT_UNDEFINED) raise_error(E_UNDEFINED);
  Datum copy;
  make_value_copy(&copy, v);
  matrix_to_scalar(&copy);
  *r = copy;
}

// Stores a copy of the value into the variable and leaves the value as the
// result. When the next instruction would only drop that result, the value's
// storage moves into the variable instead of being copied.
void assign_general(ScriptContext* ctx) {
  scalar_to_matrix(ctx->top);
  scalar_to_matrix(ctx->top - 1);
  Datum val = *ctx->top--;
  Datum ref = *ctx->top--;
  Datum* var = ref.u.ref;
  switch (val.type) {
    case DT_REAL_MATRIX: case DT_STRING_MATRIX: case DT_COMPLEX_MATRIX: case DT_OBJECT_MATRIX:
    case DT_VARIANT_MATRIX: case DT_GC_OBJECT: break;
    default:
      free_datum_data(&val);
      raise_error(E_ASSIGN);
  }
  bool dropped = ctx->pc && *ctx->pc == OP_POP_CODE;
  Datum copy;
  if (dropped) {
    copy = val;
    if (var->type != DT_GC_OBJECT) free_datum_data(var);
  } else {
    try {
      // same-size real storage is reused
      if (var->type == DT_REAL_MATRIX && val.type == DT_REAL_MATRIX && var->u.m.count == val.u.m.count) {
        copy = *var;
        copy.u.m.rows = val.u.m.rows;
        copy.u.m.cols = val.u.m.cols;
        if (val.u.m.count)
          std::memcpy(copy.u.m.re + 1, val.u.m.re + 1, size_t(val.u.m.count) * sizeof(double));
      } else {
        make_value_copy(&copy, &val);
        if (var->type != DT_GC_OBJECT) free_datum_data(var);
      }
    } catch (...) {
      free_datum_data(&val);
      throw;
    }
  }
  char* name = var->name;
  int32_t reserved = var->reserved;
  *var = copy;
  var->name = name;
  var->reserved = reserved;
  var->ops = ops_for_type(copy.type);
  matrix_to_scalar(var);
  if (dropped) {
    ++ctx->pc;  // the pop is done
    return;
  }
  matrix_to_scalar(&val);
  val.ops = ops_for_type(val.type);
  push_value(ctx, val);
}

void pop_value(ScriptContext* ctx) {
  Datum v = *ctx->top--;
  free_datum_data(&v);
}

[[noreturn]] void not_yet(ScriptContext*) { raise_error_text(E_INTERNAL, "indexing not supported yet"); }

// ---- concatenation of real and string matrices ----
void cat_real_or_string(ScriptContext* ctx, Operands& o, bool rowwise) {
  int lt = o.l.type, rt = o.r.type;
  bool numeric = (lt == DT_REAL_MATRIX || lt == DT_COMPLEX_MATRIX) && (rt == DT_REAL_MATRIX || rt == DT_COMPLEX_MATRIX);
  if (numeric && lt != rt) {  // a real operand joins a complex one as complex
    promote_to_complex(o);
    lt = rt = DT_COMPLEX_MATRIX;
  }
  if (lt != rt || (lt != DT_REAL_MATRIX && lt != DT_STRING_MATRIX && lt != DT_COMPLEX_MATRIX))
    raise_error(0xE0000015);
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  if (a.count == 0) {
    o.own_r = false;
    o.release();
    return push_result(ctx, o.r);
  }
  if (b.count == 0) {
    o.own_l = false;
    o.release();
    return push_result(ctx, o.l);
  }
  if (rowwise ? a.rows != b.rows : a.cols != b.cols) raise_error(0xE0000016);
  int32_t rows = rowwise ? a.rows : a.rows + b.rows;
  int32_t cols = rowwise ? a.cols + b.cols : a.cols;
  Datum res{};
  res.type = lt;
  bool ok = lt == DT_REAL_MATRIX      ? vn_AllocRealMatrix(&res.u.m, rows, cols)
            : lt == DT_COMPLEX_MATRIX ? vn_AllocComplexMatrix(&res.u.m, rows, cols)
                                      : vn_AllocStringMatrix(&res.u.m, rows, cols);
  if (!ok) raise_error(E_NOMEM);
  for (int32_t j = 1; j <= cols; ++j)
    for (int32_t i = 1; i <= rows; ++i) {
      bool from_a = rowwise ? j <= a.cols : i <= a.rows;
      const MatrixDesc& s = from_a ? a : b;
      int32_t si = from_a ? i : (rowwise ? i : i - a.rows);
      int32_t sj = from_a ? j : (rowwise ? j - a.cols : j);
      int32_t k = si + (sj - 1) * s.rows, d = i + (j - 1) * rows;
      if (lt == DT_REAL_MATRIX) {
        res.u.m.re[d] = s.re[k];
      } else if (lt == DT_COMPLEX_MATRIX) {
        res.u.m.cx[d] = s.cx[k];
      } else {
        res.u.m.str[d] = s.str[k];  // strings move to the result
        s.str[k] = nullptr;
      }
    }
  o.release();
  matrix_to_scalar(&res);
  push_result(ctx, res);
}

// cat_row fast routines: a one-row real matrix grows in place by a scalar;
// two real matrices of equal row counts append in storage order.
void cat_row_ms(ScriptContext* ctx) {
  Datum* b = ctx->top;
  Datum* a = b - 1;
  MatrixDesc& m = a->u.m;
  if (m.rows != 1) {
    --ctx->top;
    vn_FreeRealMatrix(&a->u.m);
    --ctx->top;
    raise_error(0xE0000015);
  }
  auto* grown = static_cast<double*>(x_realloc(m.re, sizeof(double) * size_t(m.count + 2)));
  if (!grown) {
    ctx->top -= 2;
    vn_FreeRealMatrix(&m);
    raise_error(E_NOMEM);
  }
  m.re = grown;
  m.re[++m.count] = b->u.num;
  m.cols = m.count;
  --ctx->top;
}
void cat_row_mm(ScriptContext* ctx) {
  Datum* b = ctx->top;
  Datum* a = b - 1;
  MatrixDesc &m = a->u.m, &n = b->u.m;
  if (m.count == 0 || n.count == 0 || m.rows != n.rows) return generic_binary<B_CATROW>(ctx);
  auto* grown = static_cast<double*>(x_realloc(m.re, sizeof(double) * size_t(m.count + n.count + 1)));
  if (!grown) {
    ctx->top -= 2;
    vn_FreeRealMatrix(&m);
    vn_FreeRealMatrix(&n);
    raise_error(E_NOMEM);
  }
  m.re = grown;
  std::memcpy(m.re + m.count + 1, n.re + 1, sizeof(double) * size_t(n.count));
  m.count += n.count;
  m.cols += n.cols;
  vn_FreeRealMatrix(&n);
  --ctx->top;
}

// ---- table construction ----
struct Tables {
  TypeOps t[5];
  Tables() {
    for (int c = 0; c < 5; ++c) {
      std::memset(&t[c], 0, sizeof t[c]);
      t[c].type_class = c;
      for (auto& s : t[c].slots) s = nullptr;
    }
    auto group = [&](int base, OperatorHandler h) {
      for (int c = 0; c < 5; ++c)
        for (int k = 0; k < 5; ++k) t[c].slots[base + k] = h;
    };
    group(0, generic_binary<B_ADD>);
    group(5, generic_binary<B_AND>);
    group(10, assign_general);
    group(15, generic_binary<B_BAND>);
    group(21, generic_binary<B_BOR>);
    group(26, generic_binary<B_CATROW>);
    group(31, generic_binary<B_DIV>);
    group(36, generic_binary<B_EDIV>);
    group(41, generic_binary<B_EMUL>);
    group(46, generic_binary<B_EPOWER>);
    group(52, generic_binary<B_EQ>);
    group(58, generic_binary<B_GE>);
    group(63, generic_binary<B_GT>);
    group(68, generic_binary<B_LE>);
    group(73, generic_binary<B_LDIV>);
    group(78, generic_binary<B_LT>);
    group(83, not_yet);
    group(88, not_yet);
    group(93, generic_binary<B_MOD>);
    group(98, generic_binary<B_MUL>);
    group(103, generic_binary<B_NE>);
    group(110, generic_binary<B_OR>);
    group(116, generic_binary<B_POWER>);
    group(121, generic_binary<B_SHL>);
    group(126, generic_binary<B_SHR>);
    group(131, generic_binary<B_SUB>);
    group(137, not_yet);
    group(142, not_yet);
    group(147, not_yet);
    group(152, not_yet);
    group(157, generic_binary<B_XOR>);
    // scalar fast paths: real scalar with real scalar
    TypeOps& s = t[0];
    s.slots[0] = fast_ss<B_ADD>;
    s.slots[5] = fast_ss<B_AND>;
    s.slots[15] = fast_ss<B_BAND>;
    s.slots[21] = fast_ss<B_BOR>;
    s.slots[31] = s.slots[36] = fast_ss<B_DIV>;
    s.slots[41] = s.slots[98] = fast_ss<B_MUL>;
    s.slots[46] = s.slots[116] = fast_ss<B_POWER>;
    s.slots[52] = fast_ss<B_EQ>;
    s.slots[58] = fast_ss<B_GE>;
    s.slots[63] = fast_ss<B_GT>;
    s.slots[68] = fast_ss<B_LE>;
    s.slots[73] = fast_ss<B_LDIV>;
    s.slots[78] = fast_ss<B_LT>;
    s.slots[93] = fast_ss<B_MOD>;
    s.slots[103] = fast_ss<B_NE>;
    s.slots[110] = fast_ss<B_OR>;
    s.slots[121] = fast_ss<B_SHL>;
    s.slots[126] = fast_ss<B_SHR>;
    s.slots[131] = fast_ss<B_SUB>;
    s.slots[157] = fast_ss<B_XOR>;
    s.slots[0 + 1] = add_sm;
    t[1].slots[0 + 0] = add_ms;
    t[1].slots[0 + 1] = add_mm;
    t[1].slots[26 + 0] = cat_row_ms;
    t[1].slots[26 + 1] = cat_row_mm;
    // unary slots, by class
    OperatorHandler cmpl[5] = {cmpl_s, cmpl_m, cmpl_other, cmpl_other, cmpl_other};
    OperatorHandler neg[5] = {negate_s, negate_m, negate_c, negate_other, negate_other};
    OperatorHandler nt[5] = {not_s, not_m, not_other, not_other, not_other};
    OperatorHandler tr[5] = {nothing, transpose_real, transpose_cx, transpose_str, transpose_obj};
    OperatorHandler etr[5] = {nothing, transpose_real, etranspose_cx, transpose_str, etranspose_obj};
    for (int c = 0; c < 5; ++c) {
      t[c].slots[20] = cmpl[c];
      t[c].slots[108] = neg[c];
      t[c].slots[109] = nt[c];
      t[c].slots[136] = tr[c];
      t[c].slots[51] = etr[c];
      t[c].slots[57] = eval_general;
      t[c].slots[115] = pop_value;
    }
  }
};
}  // namespace

// Column concatenation has no slot group: one routine for every pair.
void cat_col(ScriptContext* ctx) {
  scalar_to_matrix(ctx->top);
  scalar_to_matrix(ctx->top - 1);
  Operands o;
  o.r = *ctx->top--;
  o.l = *ctx->top--;
  o.own_l = o.own_r = true;
  try {
    if ((o.l.type == DT_GC_OBJECT || o.r.type == DT_GC_OBJECT) &&
        object_binary(ctx, o.l, o.r, o.own_l, o.own_r, -1))
      return;
    cat_real_or_string(ctx, o, false);
  } catch (...) {
    o.release();
    throw;
  }
}

namespace {
TypeOps make_table(int c) {
  static const Tables tb;
  return tb.t[c];
}

}  // namespace

const TypeOps real_scalar_ops = make_table(0);
const TypeOps real_matrix_ops = make_table(1);
const TypeOps complex_ops = make_table(2);
const TypeOps string_ops = make_table(3);
const TypeOps object_ops = make_table(4);
}  // namespace ql
