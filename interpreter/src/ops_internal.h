// Shared pieces of the operators: operator identities and texts, the operand
// records of a generic handler, the element-wise kernels and the entry points
// of the arithmetic, comparison and matrix operator files.
#pragma once
#include <cmath>
#include <cstdint>

#include "borrow.h"
#include "ql_internal.h"

namespace ql {

// ---- operator identities and texts ----
enum BinOp {
  B_ADD, B_SUB, B_EMUL, B_EDIV, B_MOD, B_MUL, B_DIV, B_LDIV, B_POWER, B_EPOWER, B_EQ, B_NE,
  B_LT, B_LE, B_GT, B_GE, B_AND, B_OR, B_BAND, B_BOR, B_XOR, B_SHL, B_SHR, B_CATROW
};
// The mod text is a plain "%": error texts are never used as a format.
inline constexpr const char* kBinText[] = {"+",  "-",  ".*", "./", "%",  "*",  "/",  "\\",
                                           "^",  ".^", "==", "!=", "<",  "<=", ">",  ">=",
                                           "&&", "||", "&",  "|",  "@",  "<<", ">>", ","};

// Truncation toward zero to 64 bits, then the low 32 bits as a signed
// integer; NaN and values outside the 64-bit range give 0.
inline int32_t to_int32(double x) {
  if (std::isnan(x) || x >= 9223372036854775808.0 || x < -9223372036854775808.0) return 0;
  return int32_t(uint32_t(uint64_t(int64_t(x))));
}
// A value is true when it is neither 0 nor NaN.
inline bool truth(double x) { return x != 0 && !std::isnan(x); }
// True when a power of this base and exponent leaves the real numbers.
inline bool complex_power_needed(double base, double e) {
  return !(base >= 0) && e != double(to_int32(e));
}

QlComplex complex_pow(QlComplex a, QlComplex b);
// Remainder of the 32-bit integers of a and b, truncated division; raises
// the integer division and overflow errors.
double int_mod(double a, double b);

// ---- operand records owned by a generic handler ----
// True when the operand record shares a variable's storage (see borrow.h);
// the loan ends here, and the operator must not free or overwrite it.
inline bool lent(const Datum& d) { return d.type == DT_REAL_MATRIX && end_loan(d.u.m.elems); }

struct Operands {
  Datum l{}, r{};
  bool own_l = false, own_r = false;
  void release() {
    if (own_l) free_datum_data(&l);
    if (own_r) free_datum_data(&r);
    own_l = own_r = false;
  }
  // Hands one operand record over as the result; the other is released.
  Datum take(Datum* which) {
    Datum out = *which;
    (which == &l ? own_l : own_r) = false;
    release();
    return out;
  }
};

inline void push_result(ScriptContext* ctx, Datum d) {
  d.ops = ops_for_type(d.type);
  push_value(ctx, d);
}

// Result shape of an element-wise pair (a one-element operand expands);
// false on a shape mismatch.
inline bool pair_shape(const MatrixDesc& a, const MatrixDesc& b, int32_t& rows, int32_t& cols) {
  if (a.count == 1 && b.count != 1) { rows = b.rows; cols = b.cols; return true; }
  if (b.count == 1) { rows = a.rows; cols = a.cols; return true; }
  if (a.rows != b.rows || a.cols != b.cols) return false;
  rows = a.rows;
  cols = a.cols;
  return true;
}
inline int32_t pick(const MatrixDesc& m, int32_t i) { return m.count == 1 ? 1 : i; }

// Of a real and a complex matrix, the real one becomes complex.
void promote_to_complex(Operands& o);

// Element-wise real kernel: the result goes into the storage of the operand
// with more than one element (the left one when both have one or neither),
// the other is released. A one-element result becomes a real scalar when
// to_scalar is set.
template <class F>
void elementwise_real(ScriptContext* ctx, Operands& o, F f, bool to_scalar) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  // the result goes into the full-size operand when this operator owns it,
  // else into fresh storage (the operand is a variable's, lent)
  const bool right = b.count != 1 && a.count == 1;
  if (!right && b.count != 1 && (a.rows != b.rows || a.cols != b.cols)) raise_error(QL_E_OPFORMAT);
  Datum* res = right ? &o.r : &o.l;
  Datum fresh{};
  double* z = res->u.m.re;
  if (!(right ? o.own_r : o.own_l)) {
    fresh.type = DT_REAL_MATRIX;
    if (!vn_AllocRealMatrix(&fresh.u.m, res->u.m.rows, res->u.m.cols)) raise_error(QL_E_NOMEM);
    z = fresh.u.m.re;
  }
  const double* x = a.re;  // z may be x or y: no restrict
  const double* y = b.re;
  if (b.count == 1) {
    const double v = y[1];
    const int32_t n = a.count;
    for (int32_t i = 1; i <= n; ++i) z[i] = f(x[i], v);
  } else if (right) {
    const double v = x[1];
    const int32_t n = b.count;
    for (int32_t i = 1; i <= n; ++i) z[i] = f(v, y[i]);
  } else {
    const int32_t n = a.count;
    for (int32_t i = 1; i <= n; ++i) z[i] = f(x[i], y[i]);
  }
  Datum out;
  if (fresh.type == DT_REAL_MATRIX) {
    o.release();
    out = fresh;
  } else {
    out = o.take(res);
  }
  if (to_scalar) matrix_to_scalar(&out);
  push_result(ctx, out);
}

// The same for two complex matrices; the result stays complex.
template <class F>
void elementwise_complex(ScriptContext* ctx, Operands& o, F f) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  Datum* res = &o.l;
  if (b.count == 1) {
    const QlComplex v = b.cx[1];
    for (int32_t i = 1; i <= a.count; ++i) a.cx[i] = f(a.cx[i], v);
  } else if (a.count == 1) {
    const QlComplex v = a.cx[1];
    for (int32_t i = 1; i <= b.count; ++i) b.cx[i] = f(v, b.cx[i]);
    res = &o.r;
  } else {
    if (a.rows != b.rows || a.cols != b.cols) raise_error(QL_E_OPFORMAT);
    for (int32_t i = 1; i <= a.count; ++i) a.cx[i] = f(a.cx[i], b.cx[i]);
  }
  push_result(ctx, o.take(res));
}

inline QlComplex cx_mul(QlComplex a, QlComplex b) {
  return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}
// Direct formula, no scaling: a zero divisor gives IEEE infinities and NaNs.
inline QlComplex cx_div(QlComplex a, QlComplex b) {
  double d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

// ---- type-pair cases of the generic binary handlers ----
// Each handles the operator's pairs (after real scalars became 1-by-1
// matrices), pushes the result and returns true, or returns false when the
// pair is not its own.
bool arith_cases(ScriptContext* ctx, Operands& o, int op);    // ops_arith.cpp
bool compare_cases(ScriptContext* ctx, Operands& o, int op);  // ops_compare.cpp
bool matrix_cases(ScriptContext* ctx, Operands& o, int op);   // ops_matrix.cpp

inline bool operator_cases(ScriptContext* ctx, Operands& o, int op) {
  switch (op) {
    case B_MUL: case B_DIV: case B_LDIV: case B_POWER: return matrix_cases(ctx, o, op);
    case B_EQ: case B_NE: case B_LT: case B_LE: case B_GT: case B_GE: case B_AND: case B_OR:
    case B_BAND: case B_BOR: case B_XOR: case B_SHL: case B_SHR:
      return compare_cases(ctx, o, op);
    default: return arith_cases(ctx, o, op);
  }
}

// The operator slot of a collected object on top of the stack for the unary
// operator whose slot group starts at group_base: true when the object's type
// has the slot and it replaced the operand by its result (object_dispatch.cpp).
bool object_unary(ScriptContext* ctx, int group_base);

// Fast paths and unary handlers of each file go into the five tables.
void install_arith_slots(TypeOps t[5]);
void install_compare_slots(TypeOps t[5]);
void install_matrix_slots(TypeOps t[5]);

}  // namespace ql
