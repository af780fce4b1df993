// LINPACK's single-precision LU factorisation, condition estimate and solve.
// The routines are compiled for plain x86-64 and again for AVX2
// (linpack_avx2.cpp), where the element-wise loops run eight lanes at a time
// with the same rounding; AVX2 is taken where the processor has it.
#include "linpack_s.h"

#include "linpack_simd.h"

namespace lp_plain {

// One lane: the plain loops.
using V = float;
constexpr int W = 1;
inline V Load(const float* p, int) { return *p; }
inline void Store(float* p, V v, int) { *p = v; }
inline V Splat(float s) { return s; }
inline V Add(V a, V b) { return a + b; }
inline V Mul(V a, V b) { return a * b; }
inline V Put(V, int, float s) { return s; }
using Lanes = bool;
inline Lanes LanesOf(int) { return true; }
inline Lanes OneLane(int) { return true; }
inline V LoadAll(const float* p) { return *p; }
inline V LoadSome(const float* p, Lanes) { return *p; }
inline void StoreAll(float* p, V v) { *p = v; }
inline void StoreSome(float* p, V v, Lanes) { *p = v; }
inline V Blend(V, Lanes, V s) { return s; }
inline V Max(V m, V) { return m; }  // (not used with one lane)
inline float Largest(V m) { return m; }

#include "linpack_body.inc"

}  // namespace lp_plain

namespace {

struct Kernels {
  int (*gefa)(float*, int, int, int*);
  float (*geco)(float*, int, int, int*, float*);
  void (*gesl)(const float*, int, int, const int*, float*);
};

constexpr Kernels kPlain = {lp_plain::Sgefa, lp_plain::Sgeco, lp_plain::Sgesl};

Kernels Widest() {
#if LP_HAVE_SIMD
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return {lp_avx2::Sgefa, lp_avx2::Sgeco, lp_avx2::Sgesl};
#endif
  return kPlain;
}

Kernels& Current() {
  static Kernels k = Widest();
  return k;
}

}  // namespace

int lp_sgefa(float* a, int lda, int n, int* ipvt) { return Current().gefa(a, lda, n, ipvt); }

float lp_sgeco(float* a, int lda, int n, int* ipvt, float* z) {
  return Current().geco(a, lda, n, ipvt, z);
}

void lp_sgesl(const float* a, int lda, int n, const int* ipvt, float* b) {
  Current().gesl(a, lda, n, ipvt, b);
}

bool lp_use_vector_kernels(bool on) {
  bool was = Current().gefa != kPlain.gefa;
  Current() = on ? Widest() : kPlain;
  return was;
}
