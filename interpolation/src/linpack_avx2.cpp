// The LINPACK routines with eight-lane AVX2 loops (this file alone is built
// with -mavx2, and is called only where the processor has it). Products and
// sums are separate instructions, as in the plain build: no fused
// multiply-add, which would round differently.
#include "linpack_simd.h"

#if LP_HAVE_SIMD
#include <immintrin.h>

namespace lp_avx2 {
namespace {

using V = __m256;
constexpr int W = 8;
// Lanes 0..c-1 (c from 1 to 8).
inline __m256i Mask(int c) {
  alignas(32) static const int kOnes[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kOnes + 8 - c));
}
inline V Load(const float* p, int c) {
  return c == W ? _mm256_loadu_ps(p) : _mm256_maskload_ps(p, Mask(c));
}
inline void Store(float* p, V v, int c) {
  if (c == W)
    _mm256_storeu_ps(p, v);
  else
    _mm256_maskstore_ps(p, Mask(c), v);
}
using Lanes = __m256i;
inline Lanes LanesOf(int c) { return Mask(c); }
inline Lanes OneLane(int i) {
  return _mm256_cmpeq_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
inline V LoadAll(const float* p) { return _mm256_loadu_ps(p); }
inline V LoadSome(const float* p, Lanes m) { return _mm256_maskload_ps(p, m); }
inline void StoreAll(float* p, V v) { _mm256_storeu_ps(p, v); }
inline void StoreSome(float* p, V v, Lanes m) { _mm256_maskstore_ps(p, m, v); }
inline V Blend(V v, Lanes m, V s) { return _mm256_blendv_ps(v, s, _mm256_castsi256_ps(m)); }
inline V Splat(float s) { return _mm256_set1_ps(s); }
inline V Add(V a, V b) { return _mm256_add_ps(a, b); }
inline V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
inline V Put(V v, int lane, float s) {
  const __m256i which = _mm256_cmpeq_epi32(_mm256_set1_epi32(lane),
                                           _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  return _mm256_blendv_ps(v, _mm256_set1_ps(s), _mm256_castsi256_ps(which));
}
// Lanes past c of a partial load are 0, which never exceeds m (at least 0).
inline V Max(V m, V x) {
  const V a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
  return _mm256_max_ps(a, m);  // m where a is a NaN
}
inline float Largest(V m) {
  __m128 h = _mm_max_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
  h = _mm_max_ps(h, _mm_movehl_ps(h, h));
  h = _mm_max_ss(h, _mm_shuffle_ps(h, h, 1));
  return _mm_cvtss_f32(h);
}

}  // namespace

#include "linpack_body.inc"

}  // namespace lp_avx2
#endif
