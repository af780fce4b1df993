// Shared pieces of the linear-algebra sources: LAPACK/BLAS prototypes, size
// checks and work arrays that free themselves.
#pragma once
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapack.h>

#include "kvmath/linalg.h"
#include "xlib/x_mem.h"

// BLAS is not declared by lapack.h. Fortran passes the lengths of character
// arguments as trailing hidden arguments.
extern "C" {
void dgemm_(const char* transa, const char* transb, const int32_t* m, const int32_t* n,
            const int32_t* k, const double* alpha, const double* a, const int32_t* lda,
            const double* b, const int32_t* ldb, const double* beta, double* c,
            const int32_t* ldc, size_t, size_t);
void dgemv_(const char* trans, const int32_t* m, const int32_t* n, const double* alpha, const double* a,
            const int32_t* lda, const double* x, const int32_t* incx, const double* beta, double* y,
            const int32_t* incy, size_t);
void zgemv_(const char* trans, const int32_t* m, const int32_t* n, const std::complex<double>* alpha,
            const std::complex<double>* a, const int32_t* lda, const std::complex<double>* x,
            const int32_t* incx, const std::complex<double>* beta, std::complex<double>* y,
            const int32_t* incy, size_t);
void zgemm_(const char* transa, const char* transb, const int32_t* m, const int32_t* n,
            const int32_t* k, const std::complex<double>* alpha, const std::complex<double>* a,
            const int32_t* lda, const std::complex<double>* b, const int32_t* ldb,
            const std::complex<double>* beta, std::complex<double>* c, const int32_t* ldc,
            size_t, size_t);
}

namespace kvm {

// BLAS and LAPACK are loaded with their first use (numerics_loader.cpp).
// Loads them now, if that has not happened yet; failing, the first call
// raises the error.
void load_numerics();
// The address of a routine of theirs; raises an error when they or the
// routine cannot be found.
void* numerics_symbol(const char* name);
template <class F> F numerics_fn(const char* name) { return reinterpret_cast<F>(numerics_symbol(name)); }
// Called once the libraries are in (blas_threads.cpp).
void blas_loaded();

}  // namespace kvm

// Every LAPACK_xxx and KV_BLAS(xxx) call goes through the routine's address,
// found once per call site. The prototypes above stay those of the
// libraries, so the calls are checked as before.
#undef LAPACK_GLOBAL
#define LAPACK_GLOBAL(lcname, UCNAME)                                                     \
  ([] {                                                                                   \
    static const auto f = kvm::numerics_fn<decltype(&lcname##_)>(#lcname "_");            \
    return f;                                                                             \
  }())
#define KV_BLAS(lcname) LAPACK_GLOBAL(lcname, lcname)

namespace kvm {

// Work (floating-point operations, roughly) from which an operation runs on
// every BLAS thread; smaller ones run on one (blas_threads.cpp). About a
// product of two 130 x 130 matrices, a millisecond on one core.
constexpr double kBlasThreadedFlops = 4.0e6;
// The same for the factorisations (LU, Cholesky, QR, least squares and what
// is built on them): their panels run on one thread between the shared
// updates, so sharing pays later, from about n = 300.
constexpr double kFactorThreadedFlops = 2.0e7;

// What an operation is, for its thread count:
// - a product takes the cores that are free when it starts, and beyond them
//   one thread for every kBusyThreadFlops of its work: on a busy machine its
//   threads share the cores with the other processes' by turns, which pays
//   for a large product (more turns) and costs a small one many times its
//   work (each part waits for a turn of its own);
// - a factorisation takes no more than the free cores, since its threads
//   wait on each other after every panel and a thread without a core holds
//   up all the others;
// - a product that streams its large operand through memory (a matrix
//   times a vector, or times a few columns) is as fast as memory on one
//   thread, and more threads only add their hand-offs: it keeps one.
enum class BlasWork { product, factor, stream };

// Work a product's thread must have before it pays beyond the free cores:
// some 50 ms of one core, several turns of a busy machine's scheduler.
constexpr double kBusyThreadFlops = 1.0e8;

// A product of m x k by k x n with a side shorter than this reads each
// element of its large operand only a few times: it streams.
constexpr size_t kStreamSide = 8;

inline BlasWork product_work(size_t m, size_t k, size_t n) {
  return m < kStreamSide || k < kStreamSide || n < kStreamSide ? BlasWork::stream
                                                                 : BlasWork::product;
}

// For its lifetime lets OpenBLAS use more than one thread when `flops`
// reaches the threshold of its kind of work; nests and is safe across
// threads. The operation counts as a long computation of the base runtime
// (x_long_call_begin: a signal may end the process meanwhile) unless it
// is `stoppable`: one that asks a stop function between its steps ends at
// the next of them instead.
class BlasThreads {
 public:
  explicit BlasThreads(double flops, BlasWork work = BlasWork::product, bool stoppable = false);
  ~BlasThreads();
  BlasThreads(const BlasThreads&) = delete;
  BlasThreads& operator=(const BlasThreads&) = delete;

 private:
  bool engaged_ = false;
  bool marked_ = false;
};

// Cores this process may run on that no other thread of the machine is
// running on now (at least 1): the affinity mask less the runnable threads
// of other processes, read from the kernel's count at the moment of the call.
int free_cores();

// Work of the cubic decompositions of an m x n matrix.
inline double cubic(size_t m, size_t n) {
  double a = double(m), b = double(n);
  return 2.0 * a * b * (a < b ? a : b);
}

using cplx = std::complex<double>;
static_assert(sizeof(cplx) == 2 * sizeof(double), "complex must be a pair of doubles");

inline cplx* as_c(double* p) { return reinterpret_cast<cplx*>(p); }
inline const cplx* as_c(const double* p) { return reinterpret_cast<const cplx*>(p); }

// Real and complex elements share one code path through this trait.
template <class T> struct is_cplx : std::false_type {};
template <> struct is_cplx<cplx> : std::true_type {};

// A dimension LAPACK can take.
inline bool dim_ok(size_t d) { return d <= KVM_MAX_DIM; }

// a * b without overflow of size_t; false when it would overflow.
inline bool mul_ok(size_t a, size_t b, size_t* out) {
  return !__builtin_mul_overflow(a, b, out);
}

// Element count of an m x n matrix whose byte size also fits; false otherwise.
template <class T> inline bool count_ok(size_t m, size_t n, size_t* out) {
  size_t c, bytes;
  if (!mul_ok(m, n, &c) || !mul_ok(c, sizeof(T), &bytes)) return false;
  *out = c;
  return true;
}

// Leading dimension as LAPACK wants it: at least 1 even for empty matrices.
inline int32_t ld(size_t rows) { return rows ? int32_t(rows) : 1; }

// Workspace length from a LAPACK size query, rounded up; -1 when it does not
// fit a 32-bit integer.
inline int32_t query_len(double q, int32_t least) {
  if (!(q < 2147483647.0)) return -1;
  int32_t v = int32_t(q);
  if (double(v) < q) ++v;
  return v < least ? least : v;
}

// An array from the base runtime that frees itself.
template <class T> class Buf {
 public:
  Buf() = default;
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  ~Buf() { x_free(p_); }
  // Allocates count elements (at least one); false when out of memory or
  // when the byte count overflows.
  bool alloc(size_t count) {
    size_t bytes;
    if (!mul_ok(count ? count : 1, sizeof(T), &bytes)) return false;
    x_free(p_);
    p_ = static_cast<T*>(x_malloc(bytes));
    return p_ != nullptr;
  }
  // A matrix of rows x cols with one spare column and a little more behind
  // it. The complex matrix-vector kernel of the OpenBLAS that Debian 12
  // ships (0.3.21, Haswell and later) reads up to about one column beyond
  // the end of the matrices that the complex SVD and least-squares routines
  // hand it, which faults when the matrix ends at the end of a mapped page.
  // Matrices given to those routines are therefore always ours, allocated
  // with this slack, never the caller's.
  bool alloc_matrix(size_t rows, size_t cols) {
    size_t count;
    if (!mul_ok(rows, cols + 1, &count) || count > SIZE_MAX - 8) return false;
    return alloc(count + 8);
  }
  // Allocates and copies count elements from src.
  bool copy_of(const T* src, size_t count) {
    if (!alloc(count)) return false;
    if (count) std::memcpy(p_, src, count * sizeof(T));
    return true;
  }
  T* get() const { return p_; }
  T& operator[](size_t i) const { return p_[i]; }

 private:
  T* p_ = nullptr;
};

// Maps LAPACK's info of a routine whose positive values mean a failed
// iteration.
inline kvm_status iter_status(int32_t info) {
  if (info < 0) return KVM_ERR_INTERNAL;
  return info > 0 ? KVM_ERR_NOT_CONVERGED : KVM_OK;
}

template <class T> inline bool all_finite(const T* a, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if constexpr (is_cplx<T>::value) {
      if (!std::isfinite(a[i].real()) || !std::isfinite(a[i].imag())) return false;
    } else {
      if (!std::isfinite(a[i])) return false;
    }
  }
  return true;
}

// Column-major transpose of src (rows x cols) into dst (cols x rows), without
// conjugation.
template <class T> inline void transpose(const T* src, size_t rows, size_t cols, T* dst) {
  for (size_t j = 0; j < cols; ++j)
    for (size_t i = 0; i < rows; ++i) dst[j + i * cols] = src[i + j * rows];
}

template <class T> inline void set_identity(T* a, size_t n) {
  for (size_t j = 0; j < n; ++j)
    for (size_t i = 0; i < n; ++i) a[i + j * n] = T(i == j ? 1.0 : 0.0);
}

// Overloads that pick the real or complex LAPACK routine by element type.
// Integer arguments by value; pointers as LAPACK takes them.
namespace lp {
inline void getrf(int32_t m, int32_t n, double* a, int32_t lda, int32_t* piv, int32_t* info) {
  LAPACK_dgetrf(&m, &n, a, &lda, piv, info);
}
inline void getrf(int32_t m, int32_t n, cplx* a, int32_t lda, int32_t* piv, int32_t* info) {
  LAPACK_zgetrf(&m, &n, a, &lda, piv, info);
}
inline void getrs(char t, int32_t n, int32_t nrhs, const double* a, int32_t lda,
                  const int32_t* piv, double* b, int32_t ldb, int32_t* info) {
  LAPACK_dgetrs(&t, &n, &nrhs, a, &lda, piv, b, &ldb, info);
}
inline void getrs(char t, int32_t n, int32_t nrhs, const cplx* a, int32_t lda,
                  const int32_t* piv, cplx* b, int32_t ldb, int32_t* info) {
  LAPACK_zgetrs(&t, &n, &nrhs, a, &lda, piv, b, &ldb, info);
}
inline void getri(int32_t n, double* a, int32_t lda, const int32_t* piv, double* w,
                  int32_t lw, int32_t* info) {
  LAPACK_dgetri(&n, a, &lda, piv, w, &lw, info);
}
inline void getri(int32_t n, cplx* a, int32_t lda, const int32_t* piv, cplx* w, int32_t lw,
                  int32_t* info) {
  LAPACK_zgetri(&n, a, &lda, piv, w, &lw, info);
}
inline double lange(char t, int32_t m, int32_t n, const double* a, int32_t lda, double* w) {
  return LAPACK_dlange(&t, &m, &n, a, &lda, w);
}
inline double lange(char t, int32_t m, int32_t n, const cplx* a, int32_t lda, double* w) {
  return LAPACK_zlange(&t, &m, &n, a, &lda, w);
}
inline void gemm(char ta, char tb, int32_t m, int32_t n, int32_t k, const double* a,
                 int32_t lda, const double* b, int32_t ldb, double* c, int32_t ldc) {
  const double one = 1.0, zero = 0.0;
  KV_BLAS(dgemm)(&ta, &tb, &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &ldc, 1, 1);
}
// y = op(A) x for an m x n matrix A (op: 'N' as it is, 'T' transposed).
inline void gemv(char t, int32_t m, int32_t n, const double* a, int32_t lda, const double* x, double* y) {
  const double one = 1.0, zero = 0.0;
  const int32_t inc = 1;
  KV_BLAS(dgemv)(&t, &m, &n, &one, a, &lda, x, &inc, &zero, y, &inc, 1);
}
inline void gemv(char t, int32_t m, int32_t n, const cplx* a, int32_t lda, const cplx* x, cplx* y) {
  const cplx one = 1.0, zero = 0.0;
  const int32_t inc = 1;
  KV_BLAS(zgemv)(&t, &m, &n, &one, a, &lda, x, &inc, &zero, y, &inc, 1);
}
inline void gemm(char ta, char tb, int32_t m, int32_t n, int32_t k, const cplx* a, int32_t lda,
                 const cplx* b, int32_t ldb, cplx* c, int32_t ldc) {
  const cplx one(1.0, 0.0), zero(0.0, 0.0);
  KV_BLAS(zgemm)(&ta, &tb, &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &ldc, 1, 1);
}
}  // namespace lp

// Typed kernels shared by the real and complex entry points.
template <class T> kvm_status matmul(const T* A, size_t m, size_t k, const T* B, size_t n, T* C);
template <class T> kvm_status inverse(T* A, size_t n, double* rcond);
template <class T> kvm_status lu_solve_inplace(T* A, size_t n, T* B, size_t nrhs);

}  // namespace kvm
