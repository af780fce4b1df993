// Linear-algebra operators: matrix product, right and left division, matrix
// power and the two transpositions. The numerical work is done by the
// numerics layer (kvmath/linalg.h over LAPACK and BLAS); this file checks the
// shapes, owns the operand and result storage and turns the layer's status
// into the interpreter's errors.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "kvmath/linalg.h"
#include "ops_internal.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"

namespace ql {
namespace {


// The layer's status as an interpreter error. `failed` is the code for a
// decomposition that did not succeed (least squares: "error occured";
// eigen-decomposition: "can't calulate eigenvalues").
[[noreturn]] void raise_status(kvm_status st, uint32_t failed) {
  switch (st) {
    case KVM_ERR_SIZE:
    case KVM_ERR_NO_MEMORY: raise_error(QL_E_NOMEM);
    case KVM_ERR_SINGULAR: raise_error(QL_E_SINGULAR);
    case KVM_ERR_NOT_CONVERGED:
    case KVM_ERR_NOT_FINITE: raise_error(failed);
    case KVM_ERR_INTERRUPTED: raise_error(QL_E_INTERRUPT);
    default: raise_error(QL_E_INTERNAL);
  }
}

int stop_requested(void* c) { return ql_abort(static_cast<ScriptContext*>(c)); }

// First element of a matrix as the layer's array (elements are 1-based).
double* data(MatrixDesc& m) { return m.re + 1; }
double* cdata(MatrixDesc& m) { return reinterpret_cast<double*>(m.cx + 1); }
double* data(MatrixDesc& m, bool cx) { return cx ? cdata(m) : data(m); }

// A work or result matrix that is released unless it is handed on.
struct Temp {
  Datum d{};
  Temp() = default;
  Temp(const Temp&) = delete;
  Temp& operator=(const Temp&) = delete;
  ~Temp() {
    if (d.u.m.elems) free_datum_data(&d);
  }
  MatrixDesc& m() { return d.u.m; }
  void alloc(int64_t rows, int64_t cols, bool cx) {
    if (rows > INT32_MAX || cols > INT32_MAX) raise_error(QL_E_NOMEM);
    d.type = cx ? DT_COMPLEX_MATRIX : DT_REAL_MATRIX;
    bool ok = cx ? vn_AllocComplexMatrix(&d.u.m, int32_t(rows), int32_t(cols))
                 : vn_AllocRealMatrix(&d.u.m, int32_t(rows), int32_t(cols));
    if (!ok) raise_error(QL_E_NOMEM);
  }
  Datum hand_over() {
    Datum out = d;
    d.u.m.elems = nullptr;
    return out;
  }
};

template <class T>
void transpose_into(const T* src, int32_t rows, int32_t cols, T* dst) {
  for (int32_t j = 0; j < cols; ++j)
    for (int32_t i = 0; i < rows; ++i) dst[j + size_t(i) * cols] = src[i + size_t(j) * rows];
}

// Plain transpose (no conjugation) of a matrix into a new work matrix.
void transposed_copy(MatrixDesc& src, bool cx, Temp& out) {
  out.alloc(src.cols, src.rows, cx);
  if (cx) transpose_into(src.cx + 1, src.rows, src.cols, out.m().cx + 1);
  else transpose_into(src.re + 1, src.rows, src.cols, out.m().re + 1);
}

// ---- product ----
void product(ScriptContext* ctx, Operands& o, bool cx) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  if (a.cols != b.rows) raise_error(QL_E_OPFORMAT);
  Temp res;
  res.alloc(a.rows, b.cols, cx);
  kvm_status st = cx ? kvm_zmatmul(cdata(a), size_t(a.rows), size_t(a.cols), cdata(b),
                                   size_t(b.cols), cdata(res.m()))
                     : kvm_matmul(data(a), size_t(a.rows), size_t(a.cols), data(b),
                                  size_t(b.cols), data(res.m()));
  if (st) raise_status(st, QL_E_ERROR);
  o.release();
  push_result(ctx, res.hand_over());  // a 1-by-1 product stays a matrix
}

// ---- least squares ----
// X (n x nrhs) = minimum-norm least-squares solution of A X = B, A m x n.
// The ratio of the largest to the smallest singular value goes to the debug
// trace.
void least_squares(double* A, int32_t m, int32_t n, double* B, int32_t nrhs, bool cx, Temp& X) {
  X.alloc(n, nrhs, cx);
  const int32_t k = m < n ? m : n;
  double* sv = static_cast<double*>(x_malloc(size_t(k + 1) * sizeof(double)));
  if (!sv) raise_error(QL_E_NOMEM);
  kvm_status st = cx ? kvm_zlstsq(A, size_t(m), size_t(n), B, size_t(nrhs), data(X.m(), true), sv,
                                  nullptr)
                     : kvm_lstsq(A, size_t(m), size_t(n), B, size_t(nrhs), data(X.m()), sv, nullptr);
  if (st == KVM_OK && k > 0) x_debug_trace("Condition: %10.4lf\n", sv[0] / sv[k - 1]);
  x_free(sv);
  if (st) raise_status(st, QL_E_ERROR);
}

// ---- left division A \ B ----
void left_divide(ScriptContext* ctx, Operands& o, bool cx) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  if (a.count == 1 && b.count == 1) {
    if (cx) b.cx[1] = cx_div(b.cx[1], a.cx[1]);
    else b.re[1] = b.re[1] / a.re[1];
    push_result(ctx, o.take(&o.r));
    return;
  }
  if (a.rows != b.rows) raise_error(QL_E_OPFORMAT);
  if (a.rows == a.cols) {
    // LU in place: A's copy takes the factors, B's the solution
    kvm_status st = cx ? kvm_zsolve_square(cdata(a), size_t(a.rows), cdata(b), size_t(b.cols))
                       : kvm_solve_square(data(a), size_t(a.rows), data(b), size_t(b.cols));
    if (st) raise_status(st, QL_E_ERROR);
    push_result(ctx, o.take(&o.r));
    return;
  }
  Temp x;
  least_squares(data(a, cx), a.rows, a.cols, data(b, cx), b.cols, cx, x);
  o.release();
  push_result(ctx, x.hand_over());
}

// ---- right division A / B = A times the inverse of B ----
void right_divide(ScriptContext* ctx, Operands& o, bool cx) {
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  if (b.cols != a.cols) raise_error(QL_E_OPFORMAT);
  Temp res;
  if (b.rows == b.cols) {
    res.alloc(a.rows, b.rows, cx);
    kvm_status st = cx ? kvm_zrdivide(cdata(a), size_t(a.rows), size_t(a.cols), cdata(b),
                                      size_t(b.rows), cdata(res.m()))
                       : kvm_rdivide(data(a), size_t(a.rows), size_t(a.cols), data(b),
                                     size_t(b.rows), data(res.m()));
    if (st) raise_status(st, QL_E_ERROR);
  } else {
    // X B = A is B^T X^T = A^T (plain transposes, no conjugation)
    Temp at, bt, xt;
    transposed_copy(a, cx, at);
    transposed_copy(b, cx, bt);
    least_squares(data(bt.m(), cx), b.cols, b.rows, data(at.m(), cx), a.rows, cx, xt);
    transposed_copy(xt.m(), cx, res);
  }
  o.release();
  push_result(ctx, res.hand_over());
}

// ---- matrix power ----
void set_identity(MatrixDesc& m) {
  for (int32_t i = 1; i <= m.count; ++i) m.re[i] = 0;
  for (int32_t i = 0; i < m.rows; ++i) m.re[1 + i + size_t(i) * m.rows] = 1;
}

void power_checks(const MatrixDesc& a, const MatrixDesc& p) {
  if (a.rows != a.cols) raise_error(QL_E_SQUARE);
  if (p.count != 1) raise_error(QL_E_OPFORMAT);
}

void matrix_power_real(ScriptContext* ctx, Operands& o) {
  MatrixDesc &a = o.l.u.m, &pm = o.r.u.m;
  power_checks(a, pm);
  const double p = pm.re[1];
  const size_t n = size_t(a.rows);
  if (std::isnan(p)) {
    for (int32_t i = 1; i <= a.count; ++i) a.re[i] = std::numeric_limits<double>::quiet_NaN();
    push_result(ctx, o.take(&o.l));
    return;
  }
  if (p == 0) {
    set_identity(a);
    push_result(ctx, o.take(&o.l));
    return;
  }
  if (p == double(to_int32(p))) {
    const int32_t k = to_int32(p);
    if (k == -1) {
      if (kvm_status st = kvm_inverse(data(a), n, nullptr)) raise_status(st, QL_E_ERROR);
    } else if (k != 1) {
      Temp r;
      r.alloc(a.rows, a.cols, false);
      if (kvm_status st = kvm_power_int(data(a), n, k, data(r.m()), stop_requested, ctx))
        raise_status(st, QL_E_ERROR);
      std::memcpy(data(a), data(r.m()), n * n * sizeof(double));
    }
    push_result(ctx, o.take(&o.l));
    return;
  }
  // Non-integer power through the eigen-decomposition; the result is real
  // unless an imaginary part is non-zero.
  Temp r;
  r.alloc(a.rows, a.cols, true);
  int is_complex = 0;
  if (kvm_status st = kvm_power(data(a), n, p, cdata(r.m()), &is_complex, stop_requested, ctx))
    raise_status(st, QL_E_EIGEN);
  for (int32_t i = 1; i <= r.m().count && !is_complex; ++i) is_complex = r.m().cx[i].im != 0;
  if (is_complex) {
    o.release();
    push_result(ctx, r.hand_over());
    return;
  }
  for (int32_t i = 1; i <= a.count; ++i) a.re[i] = r.m().cx[i].re;
  push_result(ctx, o.take(&o.l));
}

void matrix_power_complex(ScriptContext* ctx, Operands& o) {
  MatrixDesc &a = o.l.u.m, &wm = o.r.u.m;
  power_checks(a, wm);
  const QlComplex w = wm.cx[1];
  if (w.re == 0 && w.im == 0) {
    Temp id;
    id.alloc(a.rows, a.cols, false);
    set_identity(id.m());
    o.release();
    push_result(ctx, id.hand_over());
    return;
  }
  Temp r;
  r.alloc(a.rows, a.cols, true);
  if (kvm_status st = kvm_zpower(cdata(a), size_t(a.rows), w.re, w.im, cdata(r.m()),
                                 stop_requested, ctx))
    raise_status(st, QL_E_EIGEN);
  o.release();
  push_result(ctx, r.hand_over());
}

// ---- scalar fast path of left division ----
void ldiv_ss(ScriptContext* ctx) {
  Datum* r = ctx->top--;
  ctx->top->u.num = r->u.num / ctx->top->u.num;
}

// ---- transpositions, in place on the top value ----
template <class T>
void transpose_matrix(MatrixDesc& m, bool conj) {
  auto c = [conj](T& x) {
    if constexpr (std::is_same_v<T, QlComplex>)
      if (conj) x.im = -x.im;
    (void)x;
    (void)conj;  // only complex elements read it
  };
  if (m.rows == 1 || m.cols == 1) {
    // a vector keeps its storage order
    T* e = static_cast<T*>(m.elems);
    for (int32_t k = 1; k <= m.count; ++k) c(e[k]);
  } else if (m.rows == m.cols) {
    T* e = static_cast<T*>(m.elems) + 1;
    const size_t n = size_t(m.rows);
    for (size_t j = 0; j < n; ++j) {
      c(e[j + j * n]);
      for (size_t i = j + 1; i < n; ++i) {
        std::swap(e[i + j * n], e[j + i * n]);
        c(e[i + j * n]);
        c(e[j + i * n]);
      }
    }
  } else {
    auto* fresh = static_cast<T*>(x_malloc((size_t(m.count) + 1) * sizeof(T)));
    if (!fresh) raise_error(QL_E_NOMEM);
    T* old = static_cast<T*>(m.elems);
    transpose_into(old + 1, m.rows, m.cols, fresh + 1);
    for (int32_t k = 1; k <= m.count; ++k) c(fresh[k]);
    // elements (strings, object references) move with their slots
    x_free(old);
    m.elems = fresh;
  }
  std::swap(m.rows, m.cols);
}

void nothing(ScriptContext*) {}
void transpose_real(ScriptContext* ctx) { transpose_matrix<double>(ctx->top->u.m, false); }
void transpose_cx(ScriptContext* ctx) { transpose_matrix<QlComplex>(ctx->top->u.m, true); }
void etranspose_cx(ScriptContext* ctx) { transpose_matrix<QlComplex>(ctx->top->u.m, false); }
void transpose_str(ScriptContext* ctx) { transpose_matrix<char*>(ctx->top->u.m, false); }

void transpose_other(ScriptContext* ctx, int group_base, const char* text) {
  Datum* t = ctx->top;
  switch (t->type) {
    case DT_OBJECT_MATRIX: transpose_matrix<AutoObjectRef*>(t->u.m, false); return;
    case DT_VARIANT_MATRIX: transpose_matrix<VariantElement>(t->u.m, false); return;
    case DT_GC_OBJECT:
      object_unary(ctx, group_base);  // an object without the slot stays as it is
      return;
    default: raise_error_text(QL_E_OPTYPE1, text);
  }
}
void transpose_obj(ScriptContext* ctx) { transpose_other(ctx, 136, "'"); }
void etranspose_obj(ScriptContext* ctx) { transpose_other(ctx, 51, ".'"); }

}  // namespace

bool matrix_cases(ScriptContext* ctx, Operands& o, int op) {
  const int lt = o.l.type, rt = o.r.type;
  if (lt == DT_REAL_MATRIX && rt == DT_REAL_MATRIX) {
    MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
    switch (op) {
      case B_MUL:
        // a one-element factor scales; the result is not made a scalar
        if (a.count == 1 || b.count == 1)
          elementwise_real(ctx, o, [](double x, double y) { return x * y; }, false);
        else
          product(ctx, o, false);
        return true;
      case B_DIV:
        if (a.count == 1 || b.count == 1)
          elementwise_real(ctx, o, [](double x, double y) { return x / y; }, false);
        else
          right_divide(ctx, o, false);
        return true;
      case B_LDIV: left_divide(ctx, o, false); return true;
      case B_POWER: matrix_power_real(ctx, o); return true;
      default: return false;
    }
  }
  const bool lc = lt == DT_COMPLEX_MATRIX, rc = rt == DT_COMPLEX_MATRIX;
  if (!((lc || lt == DT_REAL_MATRIX) && (rc || rt == DT_REAL_MATRIX) && (lc || rc))) return false;
  promote_to_complex(o);
  MatrixDesc &a = o.l.u.m, &b = o.r.u.m;
  switch (op) {
    case B_MUL:
      if (a.count == 1 || b.count == 1) elementwise_complex(ctx, o, cx_mul);
      else product(ctx, o, true);
      return true;
    case B_DIV:
      // only two one-element operands divide element by element; a complex
      // matrix divided by one value takes the matrix way
      if (a.count == 1 && b.count == 1) elementwise_complex(ctx, o, cx_div);
      else right_divide(ctx, o, true);
      return true;
    case B_LDIV: left_divide(ctx, o, true); return true;
    case B_POWER: matrix_power_complex(ctx, o); return true;
    default: return false;
  }
}

void install_matrix_slots(TypeOps t[5]) {
  t[0].slots[OPS_LEFT_DIV] = ldiv_ss;
  OperatorHandler tr[5] = {nothing, transpose_real, transpose_cx, transpose_str, transpose_obj};
  OperatorHandler etr[5] = {nothing, transpose_real, etranspose_cx, transpose_str, etranspose_obj};
  for (int c = 0; c < 5; ++c) {
    t[c].slots[OPS_TRANSPOSE] = tr[c];
    t[c].slots[OPS_ETRANSPOSE] = etr[c];
  }
}

}  // namespace ql
