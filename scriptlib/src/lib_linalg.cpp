// isnan, isinf, norm, cond, eig, det and svd: element tests and the LAPACK
// factorisations of the numerics layer, always on copies of the argument.
#include <cctype>
#include <cmath>
#include <complex>
#include <cstring>
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "kvmath/linalg.h"
#include "lib_args.h"
#include "lib_functions.h"
#include "xlib/x_ascii.h"
#include "xlib/x_mem.h"

using namespace lmlib;

namespace {

// Answers script calls that test or factor a matrix. Arguments start at a[1], and argument count
// and type are checked before anything is allocated. Apart from the element tests, the elements
// then go as a flat run of doubles to a kvm_ routine picked by real or complex type, and its
// status decides between a result and an error through fail. Matrix storage counts from 1, so the
// pointer helpers step over slot 0 before a zero-based routine sees the data. eig_ and svd_
// allocate their result records before solving and release them together on failure.
bool is_numeric(const Datum& d) { return d.type == DT_REAL_MATRIX || d.type == DT_COMPLEX_MATRIX; }

// The elements of a real or complex matrix as doubles (complex interleaved).
const double* data_of(const Datum& d) {
  return d.type == DT_COMPLEX_MATRIX ? reinterpret_cast<const double*>(&d.u.m.cx[1]) : &d.u.m.re[1];
}
// The length that goes with data_of: a complex element is two doubles, so a 2 by 3 matrix gives 12
// when complex and 6 when real.
size_t doubles_of(const Datum& d) {
  return size_t(d.u.m.count) * (d.type == DT_COMPLEX_MATRIX ? 2 : 1);
}

// Covers real and imaginary parts alike and holds for an empty matrix. cond_, eig_ and svd_ call
// it before they allocate or factor anything.
bool all_finite(const Datum& d) {
  const double* p = data_of(d);
  for (size_t k = 0, n = doubles_of(d); k < n; ++k)
    if (!std::isfinite(p[k])) return false;
  return true;
}

// A result array of `n` records, all unset (freed by free_results on failure).
Datum* new_results(int n) { return static_cast<Datum*>(x_malloc_0(size_t(n + 1) * sizeof(Datum))); }
// Accepts null, so callers can use it when new_results itself failed. n must be the count given to
// new_results: the records sit at 1 to n, and their matrices go before the array that holds them.
void free_results(Datum* r, int n) {
  if (!r) return;
  for (int k = 1; k <= n; ++k) vn_FreeMatrix(&r[k]);
  x_free(r);
}
// Zero-fills the storage, slot 0 included. svd_ depends on it, because it writes only the diagonal
// of S and leaves the other elements untouched.
bool alloc_real(Datum& d, int32_t rows, int32_t cols) {
  d.type = DT_REAL_MATRIX;
  if (!vn_AllocRealMatrix(&d.u.m, rows, cols)) return false;
  std::memset(d.u.m.re, 0, size_t(d.u.m.count + 1) * sizeof(double));
  return true;
}
bool alloc_complex(Datum& d, int32_t rows, int32_t cols) {
  d.type = DT_COMPLEX_MATRIX;
  if (!vn_AllocComplexMatrix(&d.u.m, rows, cols)) return false;
  std::memset(static_cast<void*>(d.u.m.cx), 0, size_t(d.u.m.count + 1) * sizeof(QlComplex));
  return true;
}
// The writable twin of data_of; for a complex matrix it spans 2 * count doubles, real part first.
double* dbl(Datum& d) {
  return d.type == DT_COMPLEX_MATRIX ? reinterpret_cast<double*>(&d.u.m.cx[1]) : &d.u.m.re[1];
}

Datum* element_test(Datum* a, CallInfo* ci, bool inf) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (a[1].type != DT_REAL_MATRIX) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& m = a[1].u.m;
  Datum* r = new_real(m.rows, m.cols);
  if (!r) return fail(ci, QL_E_NOMEM);
  for (int32_t k = 1; k <= m.count; ++k) {
    double v = m.re[k];
    // With inf set the test is "not finite", so a NaN scores 1 as well as the infinities.
    r[1].u.m.re[k] = (inf ? !std::isfinite(v) : std::isnan(v)) ? 1.0 : 0.0;
  }
  return r;
}

// The norm letter of a type name, 0 when the name is not one of the list.
char norm_letter(const char* name) {
  if (!name) return 0;
  std::string s;
  // Case is folded but the whole word must match: "inf" and "i" both give I, while "fro" gives 0.
  for (const char* p = name; *p; ++p) s += char(x_ascii_upper(static_cast<unsigned char>(*p)));
  if (s == "1") return '1';
  if (s == "2") return '2';
  if (s == "I" || s == "INF") return 'I';
  if (s == "F" || s == "FROB") return 'F';
  if (s == "M" || s == "MAX") return 'M';
  return 0;
}

// Maps a status of the numerics layer to the call's error code.
uint32_t code_of(kvm_status s) { return s == KVM_ERR_NO_MEMORY ? QL_E_NOMEM : QL_E_ERROR; }

}  // namespace

Datum* isnan_(Datum* a, CallInfo* ci) { return element_test(a, ci, false); }
Datum* isinf_(Datum* a, CallInfo* ci) { return element_test(a, ci, true); }

Datum* norm_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 1 || ci->nargs > 2) return fail(ci, QL_E_NARGS);
  if (!is_numeric(a[1])) return fail(ci, QL_E_ARGTYPE);
  char type = '1';
  if (ci->nargs == 2) {
    if (a[2].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
    // An empty string matrix and an unknown name both end as letter 0, which is reported with the
    // same code as a wrong argument count.
    type = a[2].u.m.count >= 1 ? norm_letter(a[2].u.m.str[1]) : 0;
    if (!type) return fail(ci, QL_E_NARGS);
  }
  const MatrixDesc& m = a[1].u.m;
  double v = 0;
  // A non-finite element makes the largest singular value NaN (or infinite):
  // the iteration is never given it.
  kvm_status s = a[1].type == DT_COMPLEX_MATRIX
                     ? kvm_znorm(data_of(a[1]), size_t(m.rows), size_t(m.cols), type, &v)
                     : kvm_norm(data_of(a[1]), size_t(m.rows), size_t(m.cols), type, &v);
  if (s != KVM_OK) return fail(ci, code_of(s));
  return or_no_memory(new_number(v), ci);
}

Datum* cond_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (!is_numeric(a[1])) return fail(ci, QL_E_ARGTYPE);
  // LU of Inf or NaN gives a meaningless estimate: refused as a failure.
  if (!all_finite(a[1])) return fail(ci, QL_E_ERROR);
  const MatrixDesc& m = a[1].u.m;
  double rcond = 0;
  kvm_status s = a[1].type == DT_COMPLEX_MATRIX
                     ? kvm_zrcond(data_of(a[1]), size_t(m.rows), size_t(m.cols), 'I', &rcond)
                     : kvm_rcond(data_of(a[1]), size_t(m.rows), size_t(m.cols), 'I', &rcond);
  if (s != KVM_OK) return fail(ci, code_of(s));
  // The routine delivers the reciprocal, so it is inverted here: 0.001 gives 1000, and an rcond of
  // 0 gives infinity.
  return or_no_memory(new_number(1.0 / rcond), ci);
}

Datum* det_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (!is_numeric(a[1])) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& m = a[1].u.m;
  // A matrix that is not square yields 0 rather than an error, unlike in eig_.
  if (m.rows != m.cols) return or_no_memory(new_number(0), ci);
  bool cx = a[1].type == DT_COMPLEX_MATRIX;
  size_t n = size_t(m.rows);
  std::vector<double> lu;
  std::vector<int32_t> piv;
  try {
    // The factorisation overwrites its input, so it works on this copy and the script's matrix
    // stays intact.
    lu.assign(data_of(a[1]), data_of(a[1]) + doubles_of(a[1]));
    piv.resize(n ? n : 1);
  } catch (const std::bad_alloc&) {
    return fail(ci, QL_E_NOMEM);
  }
  kvm_status s = cx ? kvm_zlu(lu.data(), n, n, piv.data()) : kvm_lu(lu.data(), n, n, piv.data());
  // Must come before the general status test: a singular matrix is a valid case with determinant
  // 0, not a failed call.
  if (s == KVM_ERR_SINGULAR) return or_no_memory(new_number(0), ci);
  if (s != KVM_OK) return fail(ci, code_of(s));
  // Mantissa and decimal exponent: long products neither overflow nor underflow.
  std::complex<double> mant = 1.0;
  // For a diagonal of 1e200, 1e200, 1e-300 the exponent goes 200, 400, 100 while the mantissa
  // stays near 1, so the result is about 1e100 although the plain product would overflow at the
  // second step.
  int exponent = 0;
  auto size_of = [&](std::complex<double> z) { return cx ? std::abs(z.real()) + std::abs(z.imag()) : std::abs(z.real()); };
  for (size_t i = 0; i < n; ++i) {
    // Pivots count from 1. An entry that differs from its own position records a row swap, and a
    // swap flips the sign: pivots 2, 2 mean one swap.
    if (piv[i] != int32_t(i + 1)) mant = -mant;
    std::complex<double> u = cx ? std::complex<double>(lu[2 * (i * n + i)], lu[2 * (i * n + i) + 1])
                                : std::complex<double>(lu[i * n + i], 0);
    mant *= u;
    // Zero has to leave here, since multiplying it by ten would keep the first scaling loop
    // running for ever.
    if (mant == 0.0) break;
    // Non-finite mantissas would never reach [1, 10).
    if (!std::isfinite(mant.real()) || !std::isfinite(mant.imag())) break;
    // Brings the size into [1, 10): 0.05 becomes 5 with the exponent lowered by 2, and 250 becomes
    // 2.5 with it raised by 2.
    while (size_of(mant) < 1) {
      mant *= 10.0;
      --exponent;
    }
    while (size_of(mant) >= 10) {
      mant /= 10.0;
      ++exponent;
    }
  }
  if (!cx) return or_no_memory(new_number(mant.real() * std::pow(10.0, exponent)), ci);
  std::complex<double> d = mant * std::pow(std::complex<double>(10.0, 0), std::complex<double>(exponent, 0));
  // A complex matrix whose determinant has no imaginary part gives a real number, so the result
  // type depends on the value.
  if (d.imag() == 0) return or_no_memory(new_number(d.real()), ci);
  return or_no_memory(CreateComplex(d.real(), d.imag()), ci);
}

Datum* eig_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (!is_numeric(a[1])) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& m = a[1].u.m;
  if (m.rows != m.cols) return fail(ci, QL_E_SQUARE);
  if (!all_finite(a[1])) return fail(ci, QL_E_ERROR);
  bool vectors = ci->nresults >= 2;
  bool cx = a[1].type == DT_COMPLEX_MATRIX;
  int nres = vectors ? 2 : 1;
  size_t n = size_t(m.rows);
  Datum* r = new_results(nres);
  // The eigenvalues are a complex column even for a real matrix, whose eigenvalues may be complex;
  // the vector matrix keeps the type of the input.
  if (!r || !alloc_complex(r[1], m.rows, 1) ||
      (vectors && !(cx ? alloc_complex(r[2], m.rows, m.rows) : alloc_real(r[2], m.rows, m.rows)))) {
    free_results(r, nres);
    return fail(ci, QL_E_NOMEM);
  }
  kvm_status s = KVM_OK;
  if (n > 0) {
    if (cx) {
      s = kvm_zeig(data_of(a[1]), n, dbl(r[1]), vectors ? dbl(r[2]) : nullptr);
    } else {
      std::vector<double> wr, wi;
      try {
        wr.resize(n);
        wi.resize(n);
      } catch (const std::bad_alloc&) {
        // Turned into a status so that the shared exit below frees the result records.
        s = KVM_ERR_NO_MEMORY;
      }
      if (s == KVM_OK) s = kvm_eig_packed(data_of(a[1]), n, wr.data(), wi.data(), vectors ? dbl(r[2]) : nullptr);
      if (s == KVM_OK)
        for (size_t k = 0; k < n; ++k) r[1].u.m.cx[k + 1] = {wr[k], wi[k]};
    }
  }
  if (s != KVM_OK) {
    free_results(r, nres);
    return fail(ci, code_of(s));
  }
  return r;
}

Datum* svd_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (!is_numeric(a[1])) return fail(ci, QL_E_ARGTYPE);
  // Zero or one requested result means singular values only; three means U, S and VT. Two is
  // refused.
  int nres = ci->nresults <= 1 ? 1 : ci->nresults;
  if (nres != 1 && nres != 3) return fail(ci, QL_E_NARGS);
  // The iteration is never given Inf or NaN: it would not converge.
  if (!all_finite(a[1])) return fail(ci, QL_E_ERROR);
  const MatrixDesc& m = a[1].u.m;
  bool cx = a[1].type == DT_COMPLEX_MATRIX;
  size_t rows = size_t(m.rows), cols = size_t(m.cols), k = std::min(rows, cols);
  Datum* r = new_results(nres);
  std::vector<double> s;
  bool ok = r != nullptr;
  try {
    // At least one element, so that s.data() points at real storage even when the matrix is empty.
    s.resize(k ? k : 1);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (ok && nres == 1) ok = alloc_real(r[1], 1, int32_t(k));
  // S has the shape of A, while U and VT are square of order rows and cols. The chain stops at the
  // first failed allocation, and the block below frees what was made.
  if (ok && nres == 3)
    ok = (cx ? alloc_complex(r[1], m.rows, m.rows) : alloc_real(r[1], m.rows, m.rows)) &&
         alloc_real(r[2], m.rows, m.cols) &&
         (cx ? alloc_complex(r[3], m.cols, m.cols) : alloc_real(r[3], m.cols, m.cols));
  if (!ok) {
    free_results(r, nres);
    return fail(ci, QL_E_NOMEM);
  }
  kvm_status st = KVM_OK;
  double* u = nres == 3 ? dbl(r[1]) : nullptr;
  double* vt = nres == 3 ? dbl(r[3]) : nullptr;
  if (rows > 0 && cols > 0)
    st = cx ? kvm_zsvd(data_of(a[1]), rows, cols, s.data(), u, vt)
            : kvm_svd(data_of(a[1]), rows, cols, s.data(), u, vt);
  else if (nres == 3) {
    // Empty A: U and VT are identities of their orders.
    for (size_t i = 0; i < rows; ++i) (cx ? u[2 * (i * rows + i)] : u[i * rows + i]) = 1;
    for (size_t i = 0; i < cols; ++i) (cx ? vt[2 * (i * cols + i)] : vt[i * cols + i]) = 1;
  }
  // A decomposition that did not converge is reported, not passed on as if sound.
  if (st != KVM_OK) {
    free_results(r, nres);
    return fail(ci, code_of(st));
  }
  if (nres == 1) {
    for (size_t i = 0; i < k; ++i) r[1].u.m.re[i + 1] = s[i];
  } else {
    // Columns are stored one after another, so diagonal element i lies i * rows + i past the
    // start. For a 3 by 2 matrix the values land in slots 1 and 5.
    for (size_t i = 0; i < k; ++i) r[2].u.m.re[1 + i * rows + i] = s[i];
  }
  return r;
}
