// Element reading and indexed stores: vec_eval, mat_eval, the whole-dimension
// index, vec_assign and mat_assign. Indexes are 1-based, truncated toward
// zero, checked against the current size; a store never grows a matrix.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "opcodes.h"
#include "ql_internal.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace ql {
namespace {

// One index number as a position 1..limit; NaN, values outside 32 bits and
// positions outside the limit raise the index error.
int32_t position(double x, int32_t limit) {
  // The range test runs on the double, before the cast, since converting NaN or an oversized
  // number to int32_t is undefined. With limit 3, 3.9 passes and truncates to 3, while 4.0 and 0.5
  // raise. With limit 0 no number passes, so empty matrices need no separate test.
  if (!(x >= 1.0) || x >= double(limit) + 1.0) raise_error(QL_E_INDEX);
  return int32_t(x);
}

// Holds operands already popped off the value stack, so that leaving the handler by return or by
// exception releases them. The reserve covers four adds; a fifth could move the items and break
// references such as v in the store handlers.
struct Owned {
  std::vector<Datum> items;
  Owned() { items.reserve(4); }  // references to items stay valid
  ~Owned() {
    for (Datum& d : items) free_datum_data(&d);
  }
  Datum& add(const Datum& d) {
    items.push_back(d);
    return items.back();
  }
  // Moves an item out to the caller. The slot is retyped as undefined so that the destructor does
  // not release storage the caller now owns.
  Datum take(size_t k) {
    Datum d = items[k];
    items[k].type = DT_UNDEFINED;
    return d;
  }
};

// The index list of an index value (real scalar, real matrix or the whole
// dimension of size `whole`).
std::vector<int32_t> index_list(const Datum& ix, int32_t limit, int32_t whole) {
  std::vector<int32_t> out;
  if (ix.type == DT_COLON) {
    out.resize(size_t(whole));
    for (int32_t k = 0; k < whole; ++k) out[size_t(k)] = k + 1;
    for (int32_t k : out)
      if (k > limit) raise_error(QL_E_INDEX);
    return out;
  }
  if (ix.type == DT_REAL_SCALAR) {
    out.push_back(position(ix.u.num, limit));
    return out;
  }
  if (ix.type != DT_REAL_MATRIX) raise_error(QL_E_INDEXTYPE);
  out.resize(size_t(ix.u.m.count));
  // Both the order and duplicates of the index matrix are kept, and its shape is ignored: [3, 1,
  // 3] selects elements 3, 1 and 3. Matrix elements start at 1 while the vector starts at 0, hence
  // k - 1.
  for (int32_t k = 1; k <= ix.u.m.count; ++k) out[size_t(k - 1)] = position(ix.u.m.re[k], limit);
  return out;
}

// Real scalars are absent here because readers pass them through as_matrix and stores through
// scalar_to_matrix before asking.
bool indexable(int t) {
  return t == DT_REAL_MATRIX || t == DT_STRING_MATRIX || t == DT_COMPLEX_MATRIX || t == DT_OBJECT_MATRIX ||
         t == DT_VARIANT_MATRIX;
}

// A new rows x cols value holding the source's elements at the positions.
Datum gather(const Datum& src, const std::vector<int32_t>& pos, int32_t rows, int32_t cols) {
  // The result is built as an independent copy, so the source may be released right after the
  // call. The positions must already be checked against the source, as nothing is tested here.
  Datum r{};
  r.type = src.type;
  const MatrixDesc& s = src.u.m;
  bool ok = false;
  switch (src.type) {
    case DT_REAL_MATRIX: ok = vn_AllocRealMatrix(&r.u.m, rows, cols); break;
    case DT_COMPLEX_MATRIX: ok = vn_AllocComplexMatrix(&r.u.m, rows, cols); break;
    case DT_STRING_MATRIX: ok = vn_AllocStringMatrix(&r.u.m, rows, cols); break;
    case DT_OBJECT_MATRIX: ok = vn_AllocObjectMatrix(&r.u.m, rows, cols); break;
    case DT_VARIANT_MATRIX: ok = vn_AllocVariantMatrix(&r.u.m, rows, cols); break;
    default: raise_error(QL_E_INTERNAL);
  }
  if (!ok) raise_error(QL_E_NOMEM);
  for (size_t i = 0; i < pos.size(); ++i) {
    int32_t k = pos[i], d = int32_t(i) + 1;
    switch (src.type) {
      case DT_REAL_MATRIX: r.u.m.re[d] = s.re[k]; break;
      case DT_COMPLEX_MATRIX: r.u.m.cx[d] = s.cx[k]; break;
      case DT_STRING_MATRIX:
        // A null text is not duplicated. When a duplication fails, the half-filled result is freed
        // before raising, because no Owned guard holds it yet.
        if (s.str[k] && !(r.u.m.str[d] = x_str_dup(s.str[k]))) {
          vn_FreeStringMatrix(&r.u.m);
          raise_error(QL_E_NOMEM);
        }
        break;
      case DT_OBJECT_MATRIX:
        // Object elements are shared, not cloned: the result points at the same object and counts
        // one more reference for it.
        r.u.m.obj[d] = s.obj[k];
        if (s.obj[k]) ++s.obj[k]->refs;
        break;
      default:
        // Copying a variant element can throw, so the partly filled matrix is released here and
        // the same exception goes on.
        try {
          copy_variant_element(&s.var[k], &r.u.m.var[d]);
        } catch (...) {
          vn_FreeVariantMatrix(&r.u.m);
          throw;
        }
    }
  }
  r.ops = ops_for_type(r.type);
  // A single real element leaves as a scalar, the form the fast paths produce with set_scalar.
  matrix_to_scalar(&r);
  return r;
}

// The variable behind a reference, as a matrix (a real scalar is read as a
// 1 x 1 matrix without changing the variable).
struct Source {
  // The view's element pointer leads into cell of the same struct, so a Source must stay in place
  // for as long as the pointer from as_matrix is used.
  Datum view{};
  double cell[2];
  const Datum* d = nullptr;
};
const Datum* as_matrix(const Datum* v, Source& s) {
  if (v->type != DT_REAL_SCALAR) return v;
  s.view = *v;
  s.view.type = DT_REAL_MATRIX;
  // Elements are 1-based, so the number goes into cell[1] and cell[0] is never read.
  s.cell[1] = v->u.num;
  s.view.u.m.re = s.cell;
  s.view.u.m.rows = s.view.u.m.cols = s.view.u.m.count = 1;
  return &s.view;
}

// Reads elements by one index list. The variable form finds a reference under the index and
// borrows the variable's storage; the other form finds a value there and must release it, so only
// that one is added to own.
void vec_eval(ScriptContext* ctx, bool from_variable) {
  need_values(ctx, 2);
  Owned own;
  Datum ix = own.add(*ctx->top--);
  Datum below = *ctx->top--;
  const Datum* v;
  if (from_variable) {
    if (below.type != DT_REFERENCE) raise_error(QL_E_ASSIGN);
    v = below.u.ref;
  } else {
    own.add(below);
    v = &below;
  }
  if (v->type == DT_GC_OBJECT) raise_error_text(QL_E_INTERNAL, "not supported");
  if (ix.type != DT_REAL_SCALAR && ix.type != DT_REAL_MATRIX) raise_error(QL_E_INDEXTYPE);
  Source src;
  const Datum* m = as_matrix(v, src);
  if (!indexable(m->type)) raise_error(QL_E_ASSIGN);
  std::vector<int32_t> pos = index_list(ix, m->u.m.count, m->u.m.count);
  // The result is one row whatever the shape of the index: a 3 x 1 index matrix gives a 1 x 3
  // result. The copy is finished before own releases the operands.
  push_value(ctx, gather(*m, pos, 1, int32_t(pos.size())));
}

void op_vec_eval_1(ScriptContext* ctx) {
  need_values(ctx, 2);
  Datum* ix = ctx->top;
  Datum* ref = ix - 1;
  // fast: a real-matrix variable read at one number
  if (ix->type == DT_REAL_SCALAR && ref->type == DT_REFERENCE && ref->u.ref->type == DT_REAL_MATRIX) {
    const MatrixDesc& m = ref->u.ref->u.m;
    // The index is checked while the stack is still untouched. The result then overwrites the
    // reference's slot, so two operands become one value without a push.
    int32_t k = position(ix->u.num, m.count);
    --ctx->top;
    set_scalar(ref, m.re[k]);
    return;
  }
  // fast: a text of a string-matrix variable read at one number
  if (ix->type == DT_REAL_SCALAR && ref->type == DT_REFERENCE && ref->u.ref->type == DT_STRING_MATRIX) {
    const MatrixDesc& m = ref->u.ref->u.m;
    int32_t k = position(ix->u.num, m.count);
    Datum r{};
    r.type = DT_STRING_MATRIX;
    // The text is built in a local first, so a failed allocation leaves both operands on the stack
    // as they were. The index is a plain number and needs no release.
    if (!alloc_text1(&r.u.m, m.str[k])) raise_error(QL_E_NOMEM);
    r.ops = ops_for_type(DT_STRING_MATRIX);
    --ctx->top;
    *ref = r;
    return;
  }
  vec_eval(ctx, true);
}
void op_vec_eval_2(ScriptContext* ctx) { vec_eval(ctx, false); }

// Reads elements by a row and a column index. The column index is on top of the stack, the row
// index below it and the matrix or its reference lowest, so they are popped in that order.
void mat_eval(ScriptContext* ctx, bool from_variable) {
  need_values(ctx, 3);
  Owned own;
  Datum c = own.add(*ctx->top--);
  Datum r = own.add(*ctx->top--);
  Datum below = *ctx->top--;
  const Datum* v;
  if (from_variable) {
    if (below.type != DT_REFERENCE) raise_error(QL_E_ASSIGN);
    v = below.u.ref;
  } else {
    own.add(below);
    v = &below;
  }
  for (const Datum* ix : {&r, &c})
    if (ix->type != DT_REAL_SCALAR && ix->type != DT_REAL_MATRIX && ix->type != DT_COLON)
      raise_error(QL_E_INDEXTYPE);
  if (v->type == DT_UNDEFINED) raise_undefined(ctx, v);
  Source src;
  const Datum* m = as_matrix(v, src);
  if (m->type != DT_REAL_MATRIX && m->type != DT_STRING_MATRIX && m->type != DT_COMPLEX_MATRIX &&
      m->type != DT_VARIANT_MATRIX)
    raise_error(QL_E_INTERNAL);
  const MatrixDesc& d = m->u.m;
  std::vector<int32_t> pos;
  int32_t rows, cols;
  // Two whole-dimension indexes flatten the matrix into one row in storage order: a 2 x 3 matrix
  // gives a 1 x 6 result, not a 2 x 3 copy.
  if (r.type == DT_COLON && c.type == DT_COLON) {
    pos.resize(size_t(d.count));
    for (int32_t k = 0; k < d.count; ++k) pos[size_t(k)] = k + 1;
    rows = 1;
    cols = d.count;
  } else {
    std::vector<int32_t> rl = index_list(r, d.rows, d.rows), cl = index_list(c, d.cols, d.cols);
    rows = int32_t(rl.size());
    cols = int32_t(cl.size());
    pos.reserve(rl.size() * cl.size());
    // Storage runs down the columns, so rows form the inner loop and the result is filled in its
    // own storage order. With 3 rows, row 2 of column 3 is position 2 + (3 - 1) * 3 = 8.
    for (int32_t cj : cl)
      for (int32_t ri : rl) pos.push_back(ri + (cj - 1) * d.rows);
  }
  push_value(ctx, gather(*m, pos, rows, cols));
}

void op_mat_eval_1(ScriptContext* ctx) {
  need_values(ctx, 3);
  Datum* c = ctx->top;
  Datum* r = c - 1;
  Datum* ref = c - 2;
  if (c->type == DT_REAL_SCALAR && r->type == DT_REAL_SCALAR && ref->type == DT_REFERENCE &&
      ref->u.ref->type == DT_REAL_MATRIX) {
    const MatrixDesc& m = ref->u.ref->u.m;
    // Each index is checked against its own dimension. Checking only the combined position would
    // let a row number past the end slip into the next column.
    int32_t i = position(r->u.num, m.rows), j = position(c->u.num, m.cols);
    ctx->top -= 2;
    set_scalar(ref, m.re[i + (j - 1) * m.rows]);
    return;
  }
  mat_eval(ctx, true);
}
void op_mat_eval_2(ScriptContext* ctx) { mat_eval(ctx, false); }

// The marker for a whole dimension. It carries no size; index_list expands it once the matrix is
// known.
Datum colon() {
  Datum d{};
  d.type = DT_COLON;
  d.ops = &object_ops;
  return d;
}
// Slips a whole-dimension marker in under the index on top. The matrix handlers pop the column
// first, so the existing index becomes the column and the marker the row.
void op_ref_mat2(ScriptContext* ctx) {
  need_values(ctx, 1);
  Datum ix = *ctx->top;
  *ctx->top = colon();
  push_value(ctx, ix);
}
// Pushes the marker above an index already on the stack, so that index selects the row and the
// marker stands for the columns.
void op_ref_mat3(ScriptContext* ctx) { push_value(ctx, colon()); }
void op_ref_mat4(ScriptContext* ctx) {
  push_value(ctx, colon());
  push_value(ctx, colon());
}

// ---- stores ----

// Writes value element vi (or its only element) to target position k.
void store_one(Datum* t, int32_t k, const Datum& v, int32_t vi) {
  // Relies on check_store_types having accepted the pair of types, since most cases read the
  // value's elements without looking at its type.
  MatrixDesc& m = t->u.m;
  const MatrixDesc& s = v.u.m;
  switch (t->type) {
    case DT_REAL_MATRIX: m.re[k] = s.re[vi]; break;
    case DT_COMPLEX_MATRIX: m.cx[k] = v.type == DT_COMPLEX_MATRIX ? s.cx[vi] : QlComplex{s.re[vi], 0}; break;
    case DT_STRING_MATRIX: {
      char* copy = nullptr;
      // The copy is made before the old text is freed, so running out of memory leaves the target
      // element intact.
      if (s.str[vi] && !(copy = x_str_dup(s.str[vi]))) raise_error(QL_E_NOMEM);
      x_free(m.str[k]);
      m.str[k] = copy;
      break;
    }
    case DT_OBJECT_MATRIX:
      // The new reference is counted before the old one is dropped; when both are the same object,
      // its count cannot touch zero in between.
      if (s.obj[vi]) ++s.obj[vi]->refs;
      auto_ref_drop(m.obj[k]);
      m.obj[k] = s.obj[vi];
      break;
    case DT_VARIANT_MATRIX: {
      // The new element is completed in a local before the old one is released, so a copy that
      // throws leaves the target element unchanged.
      VariantElement e{};
      switch (v.type) {
        case DT_REAL_MATRIX: e.type = DT_REAL_MATRIX; e.v.re = s.re[vi]; break;
        case DT_COMPLEX_MATRIX: e.type = DT_COMPLEX_MATRIX; e.v.cx = s.cx[vi]; break;
        case DT_STRING_MATRIX: {
          VariantElement from{};
          from.type = DT_STRING_MATRIX;
          from.v.str = s.str[vi];
          copy_variant_element(&from, &e);
          break;
        }
        case DT_OBJECT_MATRIX:
          e.type = DT_OBJECT_MATRIX;
          e.v.obj = s.obj[vi];
          if (e.v.obj) ++e.v.obj->refs;
          break;
        case DT_VARIANT_MATRIX: copy_variant_element(&s.var[vi], &e); break;
        // The value itself is the single element, so vi plays no part. No count is taken: the
        // collector finds the object by walking the variant matrix.
        case DT_GC_OBJECT: e.type = DT_GC_OBJECT; e.v.gc = v.u.gc; break;
        default: raise_error(QL_E_ASSIGN);
      }
      release_variant_element(&m.var[k]);
      m.var[k] = e;
      break;
    }
    default: raise_error(QL_E_ASSIGN);
  }
}

// Checks that the value may be stored into the target's type.
void check_store_types(const Datum& t, const Datum& v, bool one_index, size_t n) {
  int tt = t.type, vt = v.type;
  bool ok = false;
  switch (tt) {
    case DT_REAL_MATRIX: ok = vt == DT_REAL_MATRIX; break;
    case DT_COMPLEX_MATRIX:
      ok = vt == DT_COMPLEX_MATRIX || vt == DT_REAL_MATRIX;
      if (vt == DT_REAL_MATRIX && one_index) {  // a real value must match one for one
        // With one index, a single real value is refused by a complex matrix: one position gives
        // the assignment error, several give the index error. Two real values into two positions
        // pass.
        if (v.u.m.count == 1) raise_error(n == 1 ? QL_E_ASSIGN : QL_E_INDEX);
        if (v.u.m.count != int32_t(n)) raise_error(QL_E_INDEX);
      }
      break;
    case DT_STRING_MATRIX: ok = vt == DT_STRING_MATRIX; break;
    case DT_OBJECT_MATRIX:
      ok = vt == DT_OBJECT_MATRIX;
      // Object matrices do not fill: one object stored to two positions raises the index error,
      // where a real matrix would repeat the number.
      if (ok && v.u.m.count != int32_t(n)) raise_error(QL_E_INDEX);
      break;
    case DT_VARIANT_MATRIX: ok = true; break;
    default: break;
  }
  if (!ok) raise_error(QL_E_ASSIGN);
}

// Stores the value at the positions in order, repeating a one-element value. With duplicate
// positions the last store wins: 5 and 6 stored at positions 2 and 2 leave 6.
void scatter(Datum* t, const std::vector<int32_t>& pos, const Datum& v) {
  int32_t vc = v.type == DT_GC_OBJECT ? 1 : v.u.m.count;
  if (vc != 1 && vc != int32_t(pos.size())) raise_error(QL_E_INDEX);
  for (size_t i = 0; i < pos.size(); ++i) store_one(t, pos[i], v, vc == 1 ? 1 : int32_t(i) + 1);
}

// The target variable of an indexed store, a real scalar turned into a
// 1 x 1 matrix for the store and back afterwards.
Datum* store_target(const Datum& ref) {
  if (ref.type != DT_REFERENCE) raise_error(QL_E_ASSIGN);
  Datum* t = ref.u.ref;
  if (t->type == DT_UNDEFINED) raise_error_text(QL_E_UNDEFINED, t->name ? t->name : "");
  return t;
}

void op_vec_assign(ScriptContext* ctx) {
  need_values(ctx, 3);
  Datum* val = ctx->top;
  Datum* ix = val - 1;
  Datum* ref = val - 2;
  if (val->type == DT_REAL_SCALAR && ix->type == DT_REAL_SCALAR && ref->type == DT_REFERENCE) {
    Datum* t = ref->u.ref;
    if (t->type == DT_REAL_MATRIX) {
      // The position is checked before the write and before the stack changes. The stored number
      // then replaces the reference, because an assignment leaves its value as the result.
      t->u.m.re[position(ix->u.num, t->u.m.count)] = val->u.num;
      *ref = *val;
      ctx->top -= 2;
      return;
    }
    if (t->type == DT_REAL_SCALAR) {
      // Called only for its check: a scalar variable accepts indexes that truncate to 1.
      position(ix->u.num, 1);
      t->u.num = val->u.num;
      *ref = *val;
      ctx->top -= 2;
      return;
    }
  }
  // The value takes matrix form while still on the stack, so the store code below can read a plain
  // number as element 1.
  scalar_to_matrix(ctx->top);
  Owned own;
  Datum& v = own.add(*ctx->top--);
  Datum index = own.add(*ctx->top--);
  Datum r = *ctx->top--;
  Datum* t = store_target(r);
  if (t->type == DT_GC_OBJECT) raise_error_text(QL_E_INTERNAL, "not supported");
  if (index.type != DT_REAL_SCALAR && index.type != DT_REAL_MATRIX) raise_error(QL_E_INDEXTYPE);
  bool was_scalar = t->type == DT_REAL_SCALAR;
  // The variable itself changes form for the store, so each way out must change it back; the catch
  // block does so when a check or a copy raises.
  if (was_scalar) scalar_to_matrix(t);
  try {
    if (!indexable(t->type)) raise_error(QL_E_ASSIGN);
    std::vector<int32_t> pos = index_list(index, t->u.m.count, t->u.m.count);
    check_store_types(*t, v, true, pos.size());
    scatter(t, pos, v);
  } catch (...) {
    if (was_scalar) matrix_to_scalar(t);
    throw;
  }
  if (t->type == DT_REAL_MATRIX) matrix_to_scalar(t);
  // The value is moved out of own rather than copied, and becomes the result of the assignment.
  // The reference v must not be used after this.
  Datum result = own.take(0);
  matrix_to_scalar(&result);
  result.ops = ops_for_type(result.type);
  push_value(ctx, result);
}

void op_mat_assign(ScriptContext* ctx) {
  need_values(ctx, 4);
  scalar_to_matrix(ctx->top);
  Owned own;
  Datum& v = own.add(*ctx->top--);
  Datum c = own.add(*ctx->top--);
  Datum r = own.add(*ctx->top--);
  Datum ref = *ctx->top--;
  Datum* t = store_target(ref);
  for (const Datum* ix : {&r, &c})
    if (ix->type != DT_REAL_SCALAR && ix->type != DT_REAL_MATRIX && ix->type != DT_COLON)
      raise_error(QL_E_INDEXTYPE);
  bool was_scalar = t->type == DT_REAL_SCALAR;
  if (was_scalar) scalar_to_matrix(t);
  try {
    if (!indexable(t->type)) raise_error(QL_E_ASSIGN);
    if (t->type == DT_OBJECT_MATRIX && r.type == DT_COLON && c.type == DT_COLON) raise_error(QL_E_INTERNAL);
    MatrixDesc& d = t->u.m;
    std::vector<int32_t> pos;
    // With both dimensions whole, only the element count is compared, in scatter, not the shape: a
    // 1 x 6 value can fill a 2 x 3 matrix, going down the columns.
    if (r.type == DT_COLON && c.type == DT_COLON) {
      pos.resize(size_t(d.count));
      for (int32_t k = 0; k < d.count; ++k) pos[size_t(k)] = k + 1;
    } else {
      std::vector<int32_t> rl = index_list(r, d.rows, d.rows), cl = index_list(c, d.cols, d.cols);
      // Two number indexes address one element of a complex matrix: that
      // store takes a complex value only, as z[1] = 1 refuses a real one
      // (z[[1, 2]; 2] = 3 goes by the index lists and fills).
      if (r.type == DT_REAL_SCALAR && c.type == DT_REAL_SCALAR && t->type == DT_COMPLEX_MATRIX &&
          v.type != DT_COMPLEX_MATRIX)
        raise_error(QL_E_ASSIGN);
      // a value of more than one element must have the shape of the index lists
      if (v.type != DT_GC_OBJECT && v.u.m.count != 1 &&
          (v.u.m.rows != int32_t(rl.size()) || v.u.m.cols != int32_t(cl.size())))
        raise_error(QL_E_INDEX);
      // Positions follow the column order in which scatter reads the value. With 3 rows, rows 1
      // and 3 of column 2 become positions 4 and 6.
      for (int32_t cj : cl)
        for (int32_t ri : rl) pos.push_back(ri + (cj - 1) * d.rows);
    }
    // Passing false for one_index lets a single real number fill several elements of a complex
    // matrix, which the one-index store refuses.
    check_store_types(*t, v, false, pos.size());
    scatter(t, pos, v);
  } catch (...) {
    if (was_scalar) matrix_to_scalar(t);
    throw;
  }
  if (t->type == DT_REAL_MATRIX) matrix_to_scalar(t);
  Datum result = own.take(0);
  matrix_to_scalar(&result);
  result.ops = ops_for_type(result.type);
  push_value(ctx, result);
}

void op_vec_assign2(ScriptContext* ctx) {
  need_values(ctx, 3);
  Owned own;
  own.add(*ctx->top--);
  own.add(*ctx->top--);
  Datum obj = own.add(*ctx->top--);
  if (obj.type != DT_GC_OBJECT) raise_error(QL_E_ASSIGN);
  raise_error_text(QL_E_INTERNAL, "not supported");
}

}  // namespace

// The two evaluation entries of each kind differ in what lies under the indexes: the first reads
// through a reference to a variable, the second consumes a value from the stack.
void install_index_handlers(OpHandler* table) {
  table[OP_VEC_EVAL_1] = op_vec_eval_1;
  table[OP_VEC_EVAL_2] = op_vec_eval_2;
  table[OP_MAT_EVAL_1] = op_mat_eval_1;
  table[OP_MAT_EVAL_2] = op_mat_eval_2;
  table[OP_REF_MAT2] = op_ref_mat2;
  table[OP_REF_MAT3] = op_ref_mat3;
  table[OP_REF_MAT4] = op_ref_mat4;
  table[OP_VEC_ASSIGN] = op_vec_assign;
  table[OP_MAT_ASSIGN] = op_mat_assign;
  table[OP_VEC_ASSIGN2] = op_vec_assign2;
}

}  // namespace ql
