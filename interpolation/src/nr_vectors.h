// 1-based vectors and matrices of the interpolation library, on the base
// runtime's allocator so that out-of-memory paths can be exercised.
// A vector v(nl, nh) has nh + 1 elements from the allocation's start, so
// v[nl..nh] is valid for nl >= 0 and no pointer ever points before a block.
// A matrix m(nrl, nrh, ncl, nch) is an array of nrh + 1 row pointers whose
// rows nrl..nrh are consecutive in one block of nch + 1 elements each.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "xlib/x_mem.h"

inline double* ip_vector(long nl, long nh) {
  if (nl < 0 || nh < nl) return nullptr;
  return static_cast<double*>(x_malloc(sizeof(double) * (size_t)(nh + 1)));
}
inline void ip_free_vector(double* v, long, long) { x_free(v); }

inline int32_t* ip_ivector(long nl, long nh) {
  if (nl < 0 || nh < nl) return nullptr;
  return static_cast<int32_t*>(x_malloc(sizeof(int32_t) * (size_t)(nh + 1)));
}
inline void ip_free_ivector(int32_t* v, long, long) { x_free(v); }

inline float* ip_fvector(long nl, long nh) {
  if (nl < 0 || nh < nl) return nullptr;
  return static_cast<float*>(x_malloc(sizeof(float) * (size_t)(nh + 1)));
}
inline void ip_free_fvector(float* v, long, long) { x_free(v); }

inline double** ip_matrix(long nrl, long nrh, long ncl, long nch) {
  if (nrl < 0 || nrh < nrl || ncl < 0 || nch < ncl) return nullptr;
  auto** m = static_cast<double**>(x_malloc(sizeof(double*) * (size_t)(nrh + 1)));
  if (!m) return nullptr;
  size_t row = (size_t)(nch + 1);
  auto* data = static_cast<double*>(x_malloc(sizeof(double) * row * (size_t)(nrh - nrl + 1)));
  if (!data) {
    x_free(m);
    return nullptr;
  }
  for (long i = 0; i < nrl; i++) m[i] = nullptr;
  for (long i = nrl; i <= nrh; i++) m[i] = data + (size_t)(i - nrl) * row;
  return m;
}
inline void ip_free_matrix(double** m, long nrl, long, long, long) {
  if (!m) return;
  x_free(m[nrl]);
  x_free(m);
}
