// Dense linear algebra on column-major matrices: products, LU, solutions,
// inverses, least squares, norms, condition, SVD, eigen-decompositions and
// matrix powers, over LAPACK and BLAS.
//
// Conventions shared by every function here:
// - A matrix is a column-major array with its row count as leading
//   dimension. A real m x n matrix is m*n doubles; a complex one is m*n
//   interleaved (real, imaginary) pairs, 2*m*n doubles. Functions whose name
//   starts with kvm_z take and give complex matrices.
// - Dimensions are size_t. Zero rows or columns are valid and give the
//   empty (or, where said, the obvious) result. A dimension above
//   KVM_MAX_DIM, or a size whose byte count overflows, gives KVM_ERR_SIZE
//   and nothing is touched: LAPACK counts in 32-bit integers and nothing is
//   ever truncated to fit.
// - Inputs are const and unchanged. "In place" arguments are overwritten as
//   each function says. Outputs are caller-allocated, of the sizes given,
//   and must not overlap the inputs.
// - Work arrays come from the base runtime (x_malloc) and are freed before
//   returning, on every path. An allocation that fails gives
//   KVM_ERR_NO_MEMORY.
// - Nothing here prints, exits or throws.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Largest row or column count LAPACK's 32-bit integers can carry.
#define KVM_MAX_DIM ((size_t)2147483647)

// Result of every operation. 0 is success. Shapes are given by the caller's
// dimensions (square operations take one order n), so that whether operands
// fit together, and whether a matrix is square, is the caller's check.
typedef enum kvm_status {
  KVM_OK = 0,
  KVM_ERR_SIZE = 1,           // a dimension too large for LAPACK, or a byte count
                              // that overflows
  KVM_ERR_SINGULAR = 2,       // an LU pivot is exactly zero (or, for powers, the
                              // eigenvector matrix is numerically singular)
  KVM_ERR_NOT_CONVERGED = 3,  // the eigenvalue or singular value iteration failed
  KVM_ERR_NO_MEMORY = 4,      // a copy or work array could not be allocated
  KVM_ERR_ARGUMENT = 5,       // a null array where data is needed, or an unknown option
  KVM_ERR_NOT_FINITE = 6,     // an iterative decomposition was given Inf or NaN
  KVM_ERR_INTERRUPTED = 7,    // the caller's stop callback asked to stop
  KVM_ERR_INTERNAL = 8        // LAPACK rejected an argument: a fault in this layer
} kvm_status;

// A short English text for a status ("matrix singular", ...); never null.
X_API const char* kvm_status_text(kvm_status status);

// Polled between the products of long operations; nonzero means stop.
typedef int (*kvm_stop_fn)(void* context);

// ---- Products -----------------------------------------------------------

// C (m x n) = A (m x k) times B (k x n). k = 0 gives a zero C.
X_API kvm_status kvm_matmul(const double* A, size_t m, size_t k, const double* B, size_t n,
                            double* C);
X_API kvm_status kvm_zmatmul(const double* A, size_t m, size_t k, const double* B, size_t n,
                             double* C);

// ---- LU factorisation ---------------------------------------------------

// A (m x n) is replaced in place by its factors L (unit lower, below the
// diagonal) and U; piv receives min(m, n) 1-based row interchanges.
// KVM_ERR_SINGULAR when a diagonal element of U is exactly zero; the
// factorisation is complete all the same.
X_API kvm_status kvm_lu(double* A, size_t m, size_t n, int32_t* piv);
X_API kvm_status kvm_zlu(double* A, size_t m, size_t n, int32_t* piv);

// ---- Linear systems -----------------------------------------------------

// Solves A X = B for square A (n x n) by LU, in place: A is replaced by its
// factors, B (n x nrhs) by the solution. KVM_ERR_SINGULAR leaves B as it was.
X_API kvm_status kvm_solve_square(double* A, size_t n, double* B, size_t nrhs);
X_API kvm_status kvm_zsolve_square(double* A, size_t n, double* B, size_t nrhs);

// Minimum-norm least-squares solution X (n x nrhs) of A X = B with A m x n
// and B m x nrhs, by SVD; singular values below machine precision relative
// to the largest count as zero. sv (min(m, n) values, descending) and rank
// may be null. Inf or NaN in A or B gives KVM_ERR_NOT_FINITE.
X_API kvm_status kvm_lstsq(const double* A, size_t m, size_t n, const double* B, size_t nrhs,
                           double* X, double* sv, int32_t* rank);
X_API kvm_status kvm_zlstsq(const double* A, size_t m, size_t n, const double* B, size_t nrhs,
                            double* X, double* sv, int32_t* rank);

// Left division A \ B: X (n x nrhs) solves A X = B for A m x n, B m x nrhs;
// by LU when A is square (KVM_ERR_SINGULAR for an exactly singular A),
// otherwise as kvm_lstsq. After a failure X holds no solution.
X_API kvm_status kvm_solve(const double* A, size_t m, size_t n, const double* B, size_t nrhs,
                           double* X);
X_API kvm_status kvm_zsolve(const double* A, size_t m, size_t n, const double* B, size_t nrhs,
                            double* X);

// Right division A / B = A times the inverse of B: X (p x q) solves X B = A
// for A p x n and B q x n; by LU when B is square, otherwise least squares.
// Complex operands are transposed without conjugation.
X_API kvm_status kvm_rdivide(const double* A, size_t p, size_t n, const double* B, size_t q,
                             double* X);
X_API kvm_status kvm_zrdivide(const double* A, size_t p, size_t n, const double* B, size_t q,
                              double* X);

// ---- Inverse, norms, condition ------------------------------------------

// Inverts A (n x n) in place. rcond, when not null, receives LAPACK's
// estimate of the reciprocal condition number in the 1-norm (1 for a
// perfectly conditioned matrix, near machine precision or below for a
// numerically singular one, 0 when singular, infinity for 0 x 0).
// KVM_ERR_SINGULAR for an exactly zero pivot; A then holds no inverse.
X_API kvm_status kvm_inverse(double* A, size_t n, double* rcond);
X_API kvm_status kvm_zinverse(double* A, size_t n, double* rcond);

// Matrix norm of A (m x n) into *out. type, case ignored: '1' or 'O'
// (largest column sum of magnitudes), 'I' (largest row sum), 'F' or 'E'
// (Frobenius), 'M' (largest magnitude), '2' (largest singular value).
// An empty matrix has norm 0. For '2', a NaN element gives NaN and an
// infinite one infinity.
X_API kvm_status kvm_norm(const double* A, size_t m, size_t n, char type, double* out);
X_API kvm_status kvm_znorm(const double* A, size_t m, size_t n, char type, double* out);

// Reciprocal condition estimate in the 1-norm (type '1' or 'O') or the
// infinity norm ('I') from an LU factorisation of a copy of A (m x n). For
// a non-square matrix the estimate covers the leading min(m, n) square of
// the factors against the norm of the whole matrix. A singular matrix gives
// KVM_ERR_SINGULAR with *rcond = 0; an empty one 1/rcond = 0 (*rcond = inf).
X_API kvm_status kvm_rcond(const double* A, size_t m, size_t n, char type, double* rcond);
X_API kvm_status kvm_zrcond(const double* A, size_t m, size_t n, char type, double* rcond);

// ---- Singular value decomposition ---------------------------------------

// A (m x n) = U S VT. s receives the min(m, n) singular values, descending.
// U (m x m) and VT (n x n; for complex input the conjugate transpose of V)
// are each computed only when not null. KVM_ERR_NOT_CONVERGED when the
// iteration fails; KVM_ERR_NOT_FINITE for Inf or NaN in A.
X_API kvm_status kvm_svd(const double* A, size_t m, size_t n, double* s, double* U, double* VT);
// s is real; U and VT are complex.
X_API kvm_status kvm_zsvd(const double* A, size_t m, size_t n, double* s, double* U, double* VT);

// ---- Eigen-decompositions ----------------------------------------------

// General real A (n x n): w receives the n eigenvalues as complex numbers
// (2n doubles), conjugate pairs adjacent with the positive imaginary part
// first. V, when not null, receives the complex right eigenvectors (n x n
// complex) with A V = V diag(w), each column of Euclidean length 1 with its
// largest component real. KVM_ERR_NOT_CONVERGED or KVM_ERR_NOT_FINITE.
X_API kvm_status kvm_eig(const double* A, size_t n, double* w, double* V);

// The same as LAPACK gives it: real and imaginary parts of the eigenvalues
// in wr and wi, and VR (n x n real, may be null) with each conjugate pair's
// vectors packed as column j (real part) and column j + 1 (imaginary part).
X_API kvm_status kvm_eig_packed(const double* A, size_t n, double* wr, double* wi, double* VR);

// Expands the packed real eigenvectors VR of kvm_eig_packed into the complex
// n x n matrix V: for a pair j, j + 1 the vectors are VR(:, j) + i VR(:, j+1)
// and VR(:, j) - i VR(:, j+1).
X_API void kvm_eig_unpack(size_t n, const double* wi, const double* VR, double* V);

// General complex A (n x n): eigenvalues w (complex n) and, when V is not
// null, right eigenvectors (complex n x n) normalised as for kvm_eig.
X_API kvm_status kvm_zeig(const double* A, size_t n, double* w, double* V);

// Symmetric real A (only the lower triangle is read): real eigenvalues w
// (n doubles, ascending) and, when V is not null, orthonormal eigenvectors
// (real n x n). kvm_zeigh is the same for Hermitian complex A, with real w
// and complex V.
X_API kvm_status kvm_eigh(const double* A, size_t n, double* w, double* V);
X_API kvm_status kvm_zeigh(const double* A, size_t n, double* w, double* V);

// ---- Matrix powers -----------------------------------------------------

// R = A^p for square real A (n x n) and an integer p, by repeated squaring
// (about 2 log2|p| products). p = 0 gives the identity; p < 0 the power of
// the inverse (KVM_ERR_SINGULAR for an exactly singular A). stop (may be
// null) is polled before every product. R is real n x n.
X_API kvm_status kvm_power_int(const double* A, size_t n, int64_t p, double* R,
                               kvm_stop_fn stop, void* context);
// The same for complex A and R.
X_API kvm_status kvm_zpower_int(const double* A, size_t n, int64_t p, double* R,
                                kvm_stop_fn stop, void* context);

// R = A^p for square real A and any real p. R is complex n x n (2 n^2
// doubles); *is_complex (may be null) is set to 0 when every imaginary part
// is zero, so that the caller may keep the real parts only.
// - p NaN: every element NaN. p integral (|p| < 2^53): as kvm_power_int.
// - Otherwise R = V diag(lambda^p) V^-1 from the eigen-decomposition, with
//   the principal complex power. When A has no negative real eigenvalue the
//   exact result is real, and R's imaginary parts are set to zero. A with
//   Inf or NaN elements gives NaN elements. A defective (not
//   diagonalisable) A, whose eigenvector matrix is numerically singular,
//   gives KVM_ERR_SINGULAR rather than a wrong result.
X_API kvm_status kvm_power(const double* A, size_t n, double p, double* R, int* is_complex,
                           kvm_stop_fn stop, void* context);
// R = A^w for square complex A and complex w = (w_re, w_im), R complex.
// NaN in w gives NaN elements; w = 0 the identity; a real integral w the
// integer power; otherwise the eigen-decomposition as above.
X_API kvm_status kvm_zpower(const double* A, size_t n, double w_re, double w_im, double* R,
                            kvm_stop_fn stop, void* context);

X_END_DECLS
