// Script values: matrix allocation, constructors, copies and the value stack.
#include "lm_sl/ql_membuf.h"
#include <cstring>

#include "borrow.h"
#include "ql_internal.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

using namespace ql;

namespace {
// Builds, copies, converts and releases the values a script works with, and moves them on and off
// the context's value stack. The constructors hand out a block of two Datum records with the value
// in the second, and matrix elements likewise start at index 1. A value owns its element block, so
// popping one hands that duty to the receiver, and free_datum_data is where it ends. Automation
// objects are shared by count instead, and the last drop calls the hook held here, set by
// ql_set_auto_release.
void (*g_auto_release)(void*) = nullptr;

// One spare element in front keeps elems + k (k = 1..count) inside the block.
bool alloc_elems(MatrixDesc* d, int32_t rows, int32_t cols, size_t elem_size) {
  // On failure only elems is set to null; rows, cols and count keep what they held, so the result
  // has to be tested before they are used.
  if (rows < 0 || cols < 0) {
    d->elems = nullptr;
    return false;
  }
  // The product is taken in 64 bits because two valid int32 sizes can overflow: 65536 x 65536
  // gives 4294967296, which the next test refuses instead of wrapping to 0.
  int64_t count = int64_t(rows) * cols;
  if (count > INT32_MAX) {
    d->elems = nullptr;
    return false;
  }
  // A 2 x 3 matrix of doubles takes 7 elements, and an empty one still gets one, so success means
  // a non-null block even when count is 0. The contents are not initialised here.
  void* p = x_malloc(size_t(count + 1) * elem_size);
  if (!p) {
    d->elems = nullptr;
    return false;
  }
  d->elems = p;
  d->rows = rows;
  d->cols = cols;
  d->count = int32_t(count);
  return true;
}

// The value lives in r[1] and r itself is the block to free. The zeroed memory leaves ops null and
// the matrix pointer null until a constructor fills them.
Datum* new_record(int type) {
  auto* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (r) r[1].type = type;
  return r;
}
}  // namespace

int vn_AllocRealMatrix(MatrixDesc* d, int32_t rows, int32_t cols) {
  return alloc_elems(d, rows, cols, sizeof(double));
}
int vn_AllocComplexMatrix(MatrixDesc* d, int32_t rows, int32_t cols) {
  return alloc_elems(d, rows, cols, sizeof(QlComplex));
}
int vn_AllocStringMatrix(MatrixDesc* d, int32_t rows, int32_t cols) {
  // A single text needs no size checks, so it skips alloc_elems but gives the same layout: slot 0
  // spare, slot 1 the text, both null.
  if (rows == 1 && cols == 1) {  // (one text: the commonest string value)
    auto** cells = static_cast<char**>(x_malloc(2 * sizeof(char*)));
    d->str = cells;
    if (!cells) return 0;
    cells[0] = cells[1] = nullptr;
    d->rows = d->cols = d->count = 1;
    return 1;
  }
  if (!alloc_elems(d, rows, cols, sizeof(char*))) return 0;
  // Null cells let vn_FreeStringMatrix walk a matrix that was filled only part-way.
  for (int32_t k = 0; k <= d->count; ++k) d->str[k] = nullptr;
  return 1;
}
// Every slot starts empty: the free walks them all, and a caller that fills
// fewer (an empty reference, a failure part-way) must not leave one unset.
int vn_AllocObjectMatrix(MatrixDesc* d, int32_t rows, int32_t cols) {
  if (!alloc_elems(d, rows, cols, sizeof(AutoObjectRef*))) return 0;
  for (int32_t k = 0; k <= d->count; ++k) d->obj[k] = nullptr;
  return 1;
}
int vn_AllocVariantMatrix(MatrixDesc* d, int32_t rows, int32_t cols) {
  if (!alloc_elems(d, rows, cols, sizeof(VariantElement))) return 0;
  std::memset(d->var, 0, size_t(d->count + 1) * sizeof(VariantElement));
  // Zeroed bytes with this type make every element the number 0, which owns nothing and can be
  // released at any time.
  for (int32_t k = 0; k <= d->count; ++k) d->var[k].type = DT_REAL_MATRIX;
  return 1;
}

void vn_FreeRealMatrix(MatrixDesc* d) {
  ql_mem_forget(d->elems);  // addresses of scripts into it are stale now
  x_free(d->elems);
  // Only the pointer is cleared and count stays, which is why the typed frees test the pointer
  // before they walk the elements.
  d->elems = nullptr;
}
void vn_FreeComplexMatrix(MatrixDesc* d) { vn_FreeRealMatrix(d); }
// A null t succeeds and leaves the cell null. When the copy fails the cell block is released here,
// so the caller has nothing to undo.
bool ql::alloc_text1(MatrixDesc* m, const char* t) {
  if (!vn_AllocStringMatrix(m, 1, 1)) return false;
  if (!t) return true;
  size_t len = std::strlen(t);
  char* copy = static_cast<char*>(x_malloc(len + 1));
  if (!copy) {
    vn_FreeStringMatrix(m);
    return false;
  }
  std::memcpy(copy, t, len + 1);
  m->str[1] = copy;
  return true;
}

void vn_FreeStringMatrix(MatrixDesc* d) {
  if (d->str)
    for (int32_t k = 1; k <= d->count; ++k) x_free(d->str[k]);
  vn_FreeRealMatrix(d);
}
void vn_FreeObjectMatrix(MatrixDesc* d) {
  if (d->obj)
    for (int32_t k = 1; k <= d->count; ++k) auto_ref_drop(d->obj[k]);
  vn_FreeRealMatrix(d);
}
void vn_FreeVariantMatrix(MatrixDesc* d) {
  if (d->var)
    for (int32_t k = 1; k <= d->count; ++k) release_variant_element(&d->var[k]);
  vn_FreeRealMatrix(d);
}
// Takes the value itself, not the two-record block, and releases only its storage. The type is
// left as it was, and types without a matrix are ignored.
void vn_FreeMatrix(Datum* v) {
  if (!v) return;
  switch (v->type) {
    case DT_REAL_MATRIX: vn_FreeRealMatrix(&v->u.m); break;
    case DT_COMPLEX_MATRIX: vn_FreeComplexMatrix(&v->u.m); break;
    case DT_STRING_MATRIX: vn_FreeStringMatrix(&v->u.m); break;
    case DT_OBJECT_MATRIX: vn_FreeObjectMatrix(&v->u.m); break;
    case DT_VARIANT_MATRIX: vn_FreeVariantMatrix(&v->u.m); break;
    default: break;
  }
}

// Unlike CreateNumber this fills in ops as well, so the value can be dispatched on without passing
// through ql_push.
Datum* ql_number(double x) {
  Datum* r = new_record(DT_REAL_SCALAR);
  if (!r) return nullptr;
  r[1].u.num = x;
  r[1].ops = &real_scalar_ops;
  return r;
}
Datum* CreateNumber(double x) {
  Datum* r = new_record(DT_REAL_SCALAR);
  if (r) r[1].u.num = x;
  return r;
}
Datum* CreateNumber2(double a, double b) {
  Datum* r = new_record(DT_REAL_MATRIX);
  if (!r) return nullptr;
  if (!vn_AllocRealMatrix(&r[1].u.m, 1, 2)) {
    x_free(r);
    return nullptr;
  }
  r[1].u.m.re[1] = a;
  r[1].u.m.re[2] = b;
  return r;
}
Datum* CreateComplex(double re, double im) {
  Datum* r = new_record(DT_COMPLEX_MATRIX);
  if (!r) return nullptr;
  if (!vn_AllocComplexMatrix(&r[1].u.m, 1, 1)) {
    x_free(r);
    return nullptr;
  }
  r[1].u.m.cx[1] = {re, im};
  return r;
}
Datum* CreateComplexRI(double re, double im) { return CreateComplex(re, im); }
Datum* CreateRealMatrix(int32_t rows, int32_t cols) {
  Datum* r = new_record(DT_REAL_MATRIX);
  // A null record skips the allocation and is returned as it is, so both failures reach the caller
  // as null.
  if (r && !vn_AllocRealMatrix(&r[1].u.m, rows, cols)) {
    x_free(r);
    return nullptr;
  }
  return r;
}

Datum* CreateComplexMatrix(int32_t rows, int32_t cols) {
  Datum* r = new_record(DT_COMPLEX_MATRIX);
  if (r && !vn_AllocComplexMatrix(&r[1].u.m, rows, cols)) {
    x_free(r);
    return nullptr;
  }
  return r;
}

Datum* CreateStringMatrix(int32_t rows, int32_t cols) {
  Datum* r = new_record(DT_STRING_MATRIX);
  if (r && !vn_AllocStringMatrix(&r[1].u.m, rows, cols)) {
    x_free(r);
    return nullptr;
  }
  return r;
}

Datum* CreateString(const char* text) {
  Datum* r = new_record(DT_STRING_MATRIX);
  if (!r) return nullptr;
  if (!vn_AllocStringMatrix(&r[1].u.m, 1, 1)) {
    x_free(r);
    return nullptr;
  }
  // A null text is not an error: the result is a 1 x 1 string matrix whose cell is null.
  if (text) {
    r[1].u.m.str[1] = x_str_dup(text);
    if (!r[1].u.m.str[1]) {
      vn_FreeStringMatrix(&r[1].u.m);
      x_free(r);
      return nullptr;
    }
  }
  return r;
}
char* ql_StrDup(const char* text) { return x_str_dup(text); }

void ql_set_auto_release(void (*release)(void*)) { g_auto_release = release; }

// Fills in ops from the type, so values made without them can be pushed. Types that have no table,
// such as references, are dropped without notice, as are the colon and anything pushed onto a full
// stack.
void ql_push(ScriptContext* ctx, Datum v) {
  const TypeOps* ops = ops_for_type(v.type);
  if (!ops || v.type == DT_COLON) return;
  // top points at the last value in use and equals stack when empty, so slot 0 never holds a value
  // and at most kStackSlots - 1 fit.
  if (ctx->top >= ctx->stack + (kStackSlots - 1)) return;
  v.ops = ops;
  *++ctx->top = v;
}
// Stores the record as given, so ops must already be set. Null means the stack was full and
// nothing was stored.
Datum* push(ScriptContext* ctx, Datum v) {
  if (ctx->top >= ctx->stack + (kStackSlots - 1)) return nullptr;
  *++ctx->top = v;
  return ctx->top;
}
Datum* ql_pop(Datum* out, ScriptContext* ctx) {
  // An empty stack yields a zeroed value of type DT_UNDEFINED rather than an error.
  if (ctx->top == ctx->stack) {
    std::memset(out, 0, sizeof *out);
    out->type = DT_UNDEFINED;
    return out;
  }
  *out = *ctx->top--;
  return out;
}
// Removes the value under the top one: with a below b, b moves into a's slot and the stack is one
// shorter. With fewer than two values nothing happens.
void ql_pop_special(ScriptContext* ctx) {
  if (ctx->top - ctx->stack < 2) return;
  ctx->top[-1] = ctx->top[0];
  --ctx->top;
}
void ql_pop_clean(ScriptContext* ctx) {
  if (ctx->top == ctx->stack) return;
  // The slot is given up before the release, because dropping an object can call the host's hook
  // and the stack is then already consistent.
  Datum v = *ctx->top--;
  free_datum_data(&v);
}

namespace ql {

const TypeOps* ops_for_type(int type) {
  switch (type) {
    case DT_REAL_SCALAR: return &real_scalar_ops;
    case DT_REAL_MATRIX: return &real_matrix_ops;
    case DT_COMPLEX_MATRIX: return &complex_ops;
    case DT_STRING_MATRIX: return &string_ops;
    case DT_OBJECT_MATRIX:
    case DT_VARIANT_MATRIX:
    case DT_GC_OBJECT:
    // The colon has a table here, so ql_push needs its own test to refuse it.
    case DT_COLON: return &object_ops;
    default: return nullptr;
  }
}

Datum real_scalar(double x) {
  Datum d{};
  d.type = DT_REAL_SCALAR;
  d.u.num = x;
  d.ops = &real_scalar_ops;
  return d;
}

void* alloc_or_raise(size_t n) {
  void* p = x_malloc(n);
  if (!p) raise_error(QL_E_NOMEM);
  return p;
}

void alloc_real_matrix_or_raise(MatrixDesc* d, int32_t rows, int32_t cols) {
  // Any refusal is reported as out of memory, including a negative or too large size.
  if (!vn_AllocRealMatrix(d, rows, cols)) raise_error(QL_E_NOMEM);
}

void auto_ref_drop(AutoObjectRef* r) {
  if (!r) return;
  // With two holders the first drop leaves 1 and returns; the second reaches 0, releases the
  // object if a hook is set, and frees the counter record.
  if (--r->refs > 0) return;
  if (g_auto_release && r->object) g_auto_release(r->object);
  x_free(r);
}

void scalar_to_matrix(Datum* v) {
  Datum* t = v->type == DT_REFERENCE ? v->u.ref : v;
  if (t->type != DT_REAL_SCALAR) return;
  double x = t->u.num;
  MatrixDesc m{};
  // The matrix is built aside before the variable is touched, so a raise here leaves the number
  // intact. Only type, storage and ops change afterwards, and the variable keeps its name.
  alloc_real_matrix_or_raise(&m, 1, 1);
  m.re[1] = x;
  t->type = DT_REAL_MATRIX;
  t->u.m = m;
  t->ops = &real_matrix_ops;
}

void matrix_to_scalar(Datum* v) {
  Datum* t = v->type == DT_REFERENCE ? v->u.ref : v;
  // One row and one element together mean 1 x 1; any other shape, an empty one included, stays a
  // matrix.
  if (t->type != DT_REAL_MATRIX || t->u.m.count != 1 || t->u.m.rows != 1) return;
  double x = t->u.m.re[1];
  vn_FreeRealMatrix(&t->u.m);
  // The name and the reserved field belong to the variable, not the value, so they are carried
  // across the clearing of the record.
  char* name = t->name;
  int32_t reserved = t->reserved;
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->type = DT_REAL_SCALAR;
  t->reserved = reserved;
  t->u.num = x;
  t->ops = &real_scalar_ops;
  t->name = name;
}

void free_datum_data(Datum* v) {
  switch (v->type) {
    case DT_REAL_MATRIX:
      // This has to be asked before anything is freed: borrowed elements still belong to another
      // value, and freeing them would leave it pointing at released memory.
      if (end_loan(v->u.m.elems)) {  // the lender keeps its storage
        v->u.m.elems = nullptr;
        break;
      }
      vn_FreeMatrix(v);
      break;
    case DT_STRING_MATRIX:
      // Does what vn_FreeStringMatrix would do for one cell, in the same order: the text, then the
      // script addresses into the block, then the block.
      if (v->u.m.count == 1 && v->u.m.str) {  // (one text: the commonest string value)
        x_free(v->u.m.str[1]);
        ql_mem_forget(v->u.m.elems);
        x_free(v->u.m.elems);
        v->u.m.elems = nullptr;
        break;
      }
      vn_FreeMatrix(v);
      break;
    case DT_COMPLEX_MATRIX:
    case DT_OBJECT_MATRIX:
    case DT_VARIANT_MATRIX: vn_FreeMatrix(v); break;
    case DT_SCRIPT_FUNCTION:
    case DT_BUILTIN_FUNCTION:
    case DT_DLL_FUNCTION:
      // function values pushed by funcpush own a copy of the name (symbol
      // entries of these types never come here)
      x_free(v->u.fname);
      v->u.fname = nullptr;
      break;
    default: break;
  }
}

// The target is overwritten without being released, so it must not own anything beforehand.
// Strings are duplicated, objects gain a count, and the rest is copied plainly.
void copy_variant_element(const VariantElement* from, VariantElement* to) {
  to->type = from->type;
  to->reserved = 0;
  switch (from->type) {
    case DT_STRING_MATRIX:
      to->v.str = nullptr;
      if (from->v.str) {
        to->v.str = x_str_dup(from->v.str);
        if (!to->v.str) {
          // The target becomes the number 0 before the raise, so a caller cleaning up a
          // half-filled matrix can release this element too.
          to->type = DT_REAL_MATRIX;
          to->v.re = 0;
          raise_error(QL_E_NOMEM);
        }
      }
      break;
    case DT_OBJECT_MATRIX:
      to->v.obj = from->v.obj;
      if (to->v.obj) ++to->v.obj->refs;
      break;
    default: to->v = from->v; break;
  }
}

void release_variant_element(VariantElement* e) {
  if (e->type == DT_STRING_MATRIX) x_free(e->v.str);
  else if (e->type == DT_OBJECT_MATRIX) auto_ref_drop(e->v.obj);
  // Turning the element into the number 0 makes a second release harmless.
  e->type = DT_REAL_MATRIX;
  e->v.re = 0;
}

// A new value with copied elements; a collected object is shared. Raises on
// out of memory (nothing half-built is left) and for types without a copy.
void make_value_copy(Datum* out, const Datum* src) {
  // The copy is assembled in r and stored in out only at the end, so a raise leaves out unchanged.
  // The source's name is not carried over.
  Datum r{};
  r.type = src->type;
  r.ops = ops_for_type(src->type);
  const MatrixDesc& s = src->u.m;
  switch (src->type) {
    case DT_REAL_SCALAR: r.u.num = src->u.num; break;
    case DT_GC_OBJECT: r.u.gc = src->u.gc; break;
    case DT_REAL_MATRIX:
      alloc_real_matrix_or_raise(&r.u.m, s.rows, s.cols);
      if (s.count) std::memcpy(r.u.m.re + 1, s.re + 1, size_t(s.count) * sizeof(double));
      break;
    case DT_COMPLEX_MATRIX:
      if (!vn_AllocComplexMatrix(&r.u.m, s.rows, s.cols)) raise_error(QL_E_NOMEM);
      if (s.count) std::memcpy(r.u.m.cx + 1, s.cx + 1, size_t(s.count) * sizeof(QlComplex));
      break;
    case DT_STRING_MATRIX:
      if (s.count == 1 && s.rows == 1) {  // (one text: the commonest string value)
        if (!alloc_text1(&r.u.m, s.str[1])) raise_error(QL_E_NOMEM);
        break;
      }
      if (!vn_AllocStringMatrix(&r.u.m, s.rows, s.cols)) raise_error(QL_E_NOMEM);
      for (int32_t k = 1; k <= s.count; ++k) {
        if (!s.str[k]) continue;
        r.u.m.str[k] = x_str_dup(s.str[k]);
        if (!r.u.m.str[k]) {
          // Cells not reached yet are null from the allocation, so this frees exactly the texts
          // duplicated so far.
          vn_FreeStringMatrix(&r.u.m);
          raise_error(QL_E_NOMEM);
        }
      }
      break;
    case DT_OBJECT_MATRIX:
      if (!vn_AllocObjectMatrix(&r.u.m, s.rows, s.cols)) raise_error(QL_E_NOMEM);
      for (int32_t k = 1; k <= s.count; ++k) {
        r.u.m.obj[k] = s.obj[k];
        if (s.obj[k]) ++s.obj[k]->refs;
      }
      break;
    case DT_VARIANT_MATRIX:
      if (!vn_AllocVariantMatrix(&r.u.m, s.rows, s.cols)) raise_error(QL_E_NOMEM);
      for (int32_t k = 1; k <= s.count; ++k) {
        try {
          copy_variant_element(&s.var[k], &r.u.m.var[k]);
        } catch (...) {
          // Releases the finished elements; the one that failed was already reset to a number, and
          // the later ones still are numbers.
          vn_FreeVariantMatrix(&r.u.m);
          throw;
        }
      }
      break;
    // References and function values end here, which is why op_dup duplicates function names
    // itself.
    default: raise_error(QL_E_INTERNAL);
  }
  *out = r;
}

// A new 1-based record holding a deep copy of the value (a one-element real
// matrix becomes a real scalar); null when memory runs out.
Datum* copy_datum(const Datum* value) {
  auto* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r) return nullptr;
  // The catch takes every exception, so a type that make_value_copy refuses also gives null.
  try {
    make_value_copy(&r[1], value);
  } catch (...) {
    // Out of memory: null, as the comment above says.
    x_free(r);
    return nullptr;
  }
  matrix_to_scalar(&r[1]);
  return r;
}

// Frees a record made by copy_datum with its storage.
void free_datum(Datum* record) {
  if (!record) return;
  // Expects the start of the block, as copy_datum returns it: the value is one record in, but the
  // block has to be freed from its beginning.
  free_datum_data(&record[1]);
  x_free(record);
}

// A new complex matrix with the given real parts and zero imaginary parts.
int complex_from_reals(Datum* out, const double* re, int32_t rows, int32_t cols) {
  Datum d{};
  d.type = DT_COMPLEX_MATRIX;
  d.ops = &complex_ops;
  if (!vn_AllocComplexMatrix(&d.u.m, rows, cols)) return 0;
  // re is 1-based like the matrix, so re[0] is not read. On failure above, out is untouched.
  for (int32_t k = 1; k <= d.u.m.count; ++k) d.u.m.cx[k] = {re[k], 0};
  *out = d;
  return 1;
}

// Element k of a value as a variant element (copied; strings duplicated,
// object counts taken).
void element_as_variant(const Datum* value, int32_t k, VariantElement* out) {
  // e only borrows the string or object pointer and must not be released; copy_variant_element at
  // the end makes the copy that out owns. k is not checked and must lie in 1..count, except for a
  // scalar or a collected object, which ignore it.
  VariantElement e{};
  const MatrixDesc& m = value->u.m;
  switch (value->type) {
    case DT_REAL_SCALAR: e.type = DT_REAL_MATRIX; e.v.re = value->u.num; break;
    case DT_REAL_MATRIX: e.type = DT_REAL_MATRIX; e.v.re = m.re[k]; break;
    case DT_COMPLEX_MATRIX: e.type = DT_COMPLEX_MATRIX; e.v.cx = m.cx[k]; break;
    case DT_STRING_MATRIX: e.type = DT_STRING_MATRIX; e.v.str = m.str[k]; break;
    case DT_OBJECT_MATRIX: e.type = DT_OBJECT_MATRIX; e.v.obj = m.obj[k]; break;
    case DT_VARIANT_MATRIX: e = m.var[k]; break;
    case DT_GC_OBJECT: e.type = DT_GC_OBJECT; e.v.gc = value->u.gc; break;
    default: raise_error(QL_E_INTERNAL);
  }
  copy_variant_element(&e, out);
}

}  // namespace ql

// The diary of the current context is closed when the library is unloaded.
__attribute__((destructor)) static void close_current_diary() {
  if (ScriptContext* ctx = ql::current_context()) ql_set_diary_file(ctx, nullptr);
}
