// Range-indexed vectors and matrices. Instead of shifting a pointer before
// the start of its block (which C++ does not allow), every block holds
// indices 0 .. upper, so v[k] for k in the range is always inside it.
#include "xlib/x_vector.h"
#include "xlib/x_mem.h"

#include <cstddef>

namespace {
// Elements 0 .. nh, or null for a bad range or when memory runs out.
template <class T>
T* range_block(long nl, long nh) {
  if (nl < 0 || nh < nl) return nullptr;
  size_t n = size_t(nh) + 1;
  if (n > (size_t(-1) >> 2) / sizeof(T)) return nullptr;
  return static_cast<T*>(x_malloc_0(n * sizeof(T)));
}

// Row pointers 0 .. nrh, each row holding columns 0 .. nch of one data block.
template <class T>
T** range_matrix(long nrl, long nrh, long ncl, long nch) {
  if (ncl < 0 || nch < ncl) return nullptr;
  T** rows = range_block<T*>(nrl, nrh);
  if (!rows) return nullptr;
  size_t nrows = size_t(nrh - nrl) + 1, ncols = size_t(nch) + 1;
  if (ncols > (size_t(-1) >> 2) / sizeof(T) / nrows) {
    x_free(rows);
    return nullptr;
  }
  auto* data = static_cast<T*>(x_malloc_0(nrows * ncols * sizeof(T)));
  if (!data) {
    x_free(rows);
    return nullptr;
  }
  for (size_t r = 0; r < nrows; ++r) rows[size_t(nrl) + r] = data + r * ncols;
  return rows;
}

template <class T>
void free_range_matrix(T** m, long nrl) {
  if (!m) return;
  x_free(m[nrl]);  // the data block starts at the first row
  x_free(m);
}
}  // namespace

double* x_vector(long nl, long nh) { return range_block<double>(nl, nh); }
void x_free_vector(double* v, long, long) { x_free(v); }
int* ivector(long nl, long nh) { return range_block<int>(nl, nh); }
void free_ivector(int* v, long, long) { x_free(v); }
double** matrix(long nrl, long nrh, long ncl, long nch) { return range_matrix<double>(nrl, nrh, ncl, nch); }
void free_matrix(double** m, long nrl, long, long, long) { free_range_matrix(m, nrl); }
int** imatrix(long nrl, long nrh, long ncl, long nch) { return range_matrix<int>(nrl, nrh, ncl, nch); }
void free_imatrix(int** m, long nrl, long, long, long) { free_range_matrix(m, nrl); }
