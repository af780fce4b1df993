// Operator dispatch: the five per-class operator tables and the generic
// binary handler; the operators themselves live in ops_arith.cpp,
// ops_compare.cpp and ops_matrix.cpp.
#include "lm_sl/ql_membuf.h"
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "borrow.h"
#include "gc.h"
#include "ops_internal.h"
#include "ql_internal.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace ql {
namespace {

constexpr uint8_t OP_POP_CODE = 63;  // the pop instruction
constexpr uint8_t OP_RETURN_CODE = 69;  // the return instruction

void cat_real_or_string(ScriptContext* ctx, Operands& o, bool rowwise);

// Slot-group base of each operator (collected objects map it to their slots).
const int kBinBase[] = {0, 131, 41, 36, 93, 98, 31, 73, 116, 46, 52, 103,
                        78, 68, 63, 58, 5, 110, 15, 21, 157, 121, 126, 26};

// The type-pair cases of a binary operator; false when none applies.
bool binary_cases(ScriptContext* ctx, Operands& o, int op) {
  if (op == B_CATROW) {
    cat_real_or_string(ctx, o, true);
    return true;
  }
  return operator_cases(ctx, o, op);
}

template <int Op>
void generic_binary(ScriptContext* ctx) {
  scalar_to_matrix(ctx->top);
  scalar_to_matrix(ctx->top - 1);
  Operands o;
  o.r = *ctx->top--;
  o.l = *ctx->top--;
  o.own_l = !lent(o.l);
  o.own_r = !lent(o.r);
  try {
    // collected objects take their own operator slots
    if (o.l.type == DT_GC_OBJECT || o.r.type == DT_GC_OBJECT) {
      if (object_binary(ctx, o.l, o.r, o.own_l, o.own_r, kBinBase[Op])) return;
      raise_error(Op == B_CATROW ? QL_E_CONCAT : QL_E_OPTYPE);
    }
    if (binary_cases(ctx, o, Op)) return;
    raise_error(Op == B_CATROW ? QL_E_CONCAT : QL_E_OPTYPE);
  } catch (const x_exception& e) {
    o.release();
    if (Op == B_CATROW) throw;  // concatenation errors carry no operator text
    raise_error_text(e.code, kBinText[Op]);
  }
}

// ---- eval, assign, pop ----
// Whether v is the record of one of the frame's locals.
bool frame_local(const Frame* f, const Datum* v) {
  for (int32_t k = 0; k < f->nlocals; ++k)
    if (f->locals[k].u.ref == v) return true;
  return false;
}

// `return x` of a local matrix: the frame and its locals end with the
// return, so the value moves out instead of being copied and then freed
// (the local is left an empty number; the debugger, which may look at the
// locals as the call ends, gets the copy as before).
bool move_local_to_return(ScriptContext* ctx, Datum* r, Datum* v) {
  Frame* f = ctx->frame;
  if (!ctx->pc || *ctx->pc != OP_RETURN_CODE || ctx->debug_flag || f == ctx->frames || r - 1 != f->stack_base)
    return false;
  switch (v->type) {
    case DT_REAL_MATRIX: case DT_COMPLEX_MATRIX: case DT_STRING_MATRIX: case DT_VARIANT_MATRIX: break;
    default: return false;
  }
  if (!frame_local(f, v)) return false;
  Datum moved{};
  moved.type = v->type;
  moved.u = v->u;
  moved.ops = ops_for_type(v->type);
  v->type = DT_REAL_SCALAR;
  v->u.num = 0;
  v->ops = &real_scalar_ops;
  *r = moved;
  return true;
}

void eval_general(ScriptContext* ctx) {
  Datum* r = ctx->top;
  Datum* v = r->u.ref;
  matrix_to_scalar(v);
  // The one report of a read without a value names the variable.
  if (v->type == DT_UNDEFINED) raise_undefined(ctx, v);
  if (lend_for_operator(ctx, r, v)) return;
  if (move_local_to_return(ctx, r, v)) return;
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
      raise_error(QL_E_ASSIGN);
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

[[noreturn]] void not_yet(ScriptContext*) { raise_error_text(QL_E_INTERNAL, "indexing not supported yet"); }

// ---- concatenation ----
bool indexable_matrix(int t) {
  return t == DT_REAL_MATRIX || t == DT_STRING_MATRIX || t == DT_COMPLEX_MATRIX || t == DT_OBJECT_MATRIX ||
         t == DT_VARIANT_MATRIX;
}

// Result shape of joining a and b side by side (rowwise) or one below the
// other; an operand without elements gives way to the other.
bool cat_shape(const MatrixDesc& a, const MatrixDesc& b, bool rowwise, int32_t& rows, int32_t& cols) {
  if (rowwise ? a.rows != b.rows : a.cols != b.cols) return false;
  rows = rowwise ? a.rows : a.rows + b.rows;
  cols = rowwise ? a.cols + b.cols : a.cols;
  return true;
}

// Element position of result element (i, j) in its source: sets from_a.
int32_t cat_source(const MatrixDesc& a, const MatrixDesc& b, bool rowwise, int32_t i, int32_t j, bool& from_a) {
  from_a = rowwise ? j <= a.cols : i <= a.rows;
  const MatrixDesc& s = from_a ? a : b;
  int32_t si = from_a ? i : (rowwise ? i : i - a.rows);
  int32_t sj = from_a ? j : (rowwise ? j - a.cols : j);
  return si + (sj - 1) * s.rows;
}

// A variant matrix of both operands' elements, each converted (strings
// copied, object references counted); both operands are released after.
void cat_variant(ScriptContext* ctx, Operands& o, bool rowwise) {
  const MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  int32_t rows, cols;
  if (!cat_shape(a, b, rowwise, rows, cols)) raise_error(QL_E_CONCAT);
  Datum res{};
  res.type = DT_VARIANT_MATRIX;
  if (!vn_AllocVariantMatrix(&res.u.m, rows, cols)) raise_error(QL_E_NOMEM);
  try {
    for (int32_t j = 1; j <= cols; ++j)
      for (int32_t i = 1; i <= rows; ++i) {
        bool from_a;
        int32_t k = cat_source(a, b, rowwise, i, j, from_a);
        element_as_variant(from_a ? &o.l : &o.r, k, &res.u.m.var[i + (j - 1) * rows]);
      }
  } catch (...) {
    vn_FreeVariantMatrix(&res.u.m);
    throw;
  }
  o.release();
  push_result(ctx, res);
}

// Two automation-object matrices: a new matrix whose references are counted.
void cat_objects(ScriptContext* ctx, Operands& o, bool rowwise) {
  const MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  int32_t rows, cols;
  if (!cat_shape(a, b, rowwise, rows, cols)) raise_error(QL_E_CONCAT);
  Datum res{};
  res.type = DT_OBJECT_MATRIX;
  if (!vn_AllocObjectMatrix(&res.u.m, rows, cols)) raise_error(QL_E_NOMEM);
  for (int32_t j = 1; j <= cols; ++j)
    for (int32_t i = 1; i <= rows; ++i) {
      bool from_a;
      int32_t k = cat_source(a, b, rowwise, i, j, from_a);
      AutoObjectRef* r = (from_a ? a : b).obj[k];
      if (r) ++r->refs;
      res.u.m.obj[i + (j - 1) * rows] = r;
    }
  o.release();
  push_result(ctx, res);
}

// Real, complex and string matrices join in their own type (a real operand
// beside a complex one becomes complex); other pairs go to the routines above.
void cat_real_or_string(ScriptContext* ctx, Operands& o, bool rowwise) {
  int lt = o.l.type, rt = o.r.type;
  bool numeric = (lt == DT_REAL_MATRIX || lt == DT_COMPLEX_MATRIX) && (rt == DT_REAL_MATRIX || rt == DT_COMPLEX_MATRIX);
  if (numeric && lt != rt) {  // a real operand joins a complex one as complex
    promote_to_complex(o);
    lt = rt = DT_COMPLEX_MATRIX;
  }
  if (lt == DT_GC_OBJECT || rt == DT_GC_OBJECT) raise_error(QL_E_CONCATOBJ);  // no concatenation of its own
  bool same = lt == rt && (lt == DT_REAL_MATRIX || lt == DT_STRING_MATRIX || lt == DT_COMPLEX_MATRIX ||
                           lt == DT_OBJECT_MATRIX);
  if (!same) {
    // any other mix (a string and a number, a variant and anything) joins as
    // a variant matrix of converted elements
    if (!indexable_matrix(lt) || !indexable_matrix(rt)) raise_error(QL_E_CONCAT);
    return cat_variant(ctx, o, rowwise);
  }
  if (lt == DT_OBJECT_MATRIX) return cat_objects(ctx, o, rowwise);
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
  if (rowwise ? a.rows != b.rows : a.cols != b.cols) raise_error(QL_E_CONCAT);
  int32_t rows = rowwise ? a.rows : a.rows + b.rows;
  int32_t cols = rowwise ? a.cols + b.cols : a.cols;
  Datum res{};
  res.type = lt;
  bool ok = lt == DT_REAL_MATRIX      ? vn_AllocRealMatrix(&res.u.m, rows, cols)
            : lt == DT_COMPLEX_MATRIX ? vn_AllocComplexMatrix(&res.u.m, rows, cols)
                                      : vn_AllocStringMatrix(&res.u.m, rows, cols);
  if (!ok) raise_error(QL_E_NOMEM);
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
    raise_error(QL_E_CONCAT);
  }
  ql_mem_forget(m.re);  // the storage may move
  auto* grown = static_cast<double*>(x_realloc(m.re, sizeof(double) * size_t(m.count + 2)));
  if (!grown) {
    ctx->top -= 2;
    vn_FreeRealMatrix(&m);
    raise_error(QL_E_NOMEM);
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
  ql_mem_forget(m.re);  // the storage may move
  auto* grown = static_cast<double*>(x_realloc(m.re, sizeof(double) * size_t(m.count + n.count + 1)));
  if (!grown) {
    ctx->top -= 2;
    vn_FreeRealMatrix(&m);
    vn_FreeRealMatrix(&n);
    raise_error(QL_E_NOMEM);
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
    group(OPS_ADD, generic_binary<B_ADD>);
    group(OPS_AND, generic_binary<B_AND>);
    group(OPS_ASSIGN, assign_general);
    group(OPS_BIT_AND, generic_binary<B_BAND>);
    group(OPS_BIT_OR, generic_binary<B_BOR>);
    group(OPS_CAT_ROW, generic_binary<B_CATROW>);
    group(OPS_DIV, generic_binary<B_DIV>);
    group(OPS_ELEMENT_DIV, generic_binary<B_EDIV>);
    group(OPS_EMUL, generic_binary<B_EMUL>);
    group(OPS_EPOWER, generic_binary<B_EPOWER>);
    group(OPS_EQ, generic_binary<B_EQ>);
    group(OPS_GE, generic_binary<B_GE>);
    group(OPS_GT, generic_binary<B_GT>);
    group(OPS_LE, generic_binary<B_LE>);
    group(OPS_LEFT_DIV, generic_binary<B_LDIV>);
    group(OPS_LT, generic_binary<B_LT>);
    group(OPS_RESERVED_83, not_yet);
    group(OPS_RESERVED_88, not_yet);
    group(OPS_MOD, generic_binary<B_MOD>);
    group(OPS_MUL, generic_binary<B_MUL>);
    group(OPS_NE, generic_binary<B_NE>);
    group(OPS_OR, generic_binary<B_OR>);
    group(OPS_POWER, generic_binary<B_POWER>);
    group(OPS_SHL, generic_binary<B_SHL>);
    group(OPS_SHR, generic_binary<B_SHR>);
    group(OPS_SUB, generic_binary<B_SUB>);
    group(OPS_RESERVED_137, not_yet);
    group(OPS_RESERVED_142, not_yet);
    group(OPS_RESERVED_147, not_yet);
    group(OPS_RESERVED_152, not_yet);
    group(OPS_XOR, generic_binary<B_XOR>);
    // scalar fast paths and unary operators
    install_arith_slots(t);
    install_compare_slots(t);
    install_matrix_slots(t);
    t[1].slots[OPS_CAT_ROW + 0] = cat_row_ms;
    t[1].slots[OPS_CAT_ROW + 1] = cat_row_mm;
    for (int c = 0; c < 5; ++c) {
      t[c].slots[OPS_EVAL] = eval_general;
      t[c].slots[OPS_POP] = pop_value;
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
