// The thin-plate kernel s * log(s + 1e-20) over a column of squared
// distances, eight at a time: the natural logarithm of a float computed the
// way the C library's logf computes it on a processor with fused
// multiply-adds (a table of 16 intervals, each with 1/c and log(c), and a
// cubic in double precision, rounded to float once at the end), so that
// every value has the bits of the library's. The caller checks that at run
// time and uses this only when it holds. Built with AVX2 and FMA.
#include <immintrin.h>
#include <stdint.h>

#include <cmath>

#include "tps_phi.h"

namespace {

// {1/c, log(c)} of the 16 intervals of [0x3f330000, 2 * 0x3f330000) and
// the constants, as bit patterns of doubles.
constexpr uint64_t kTable[32] = {
    0x3ff661ec79f8f3beull, 0xbfd57bf7808caadeull, 0x3ff571ed4aaf883dull, 0xbfd2bef0a7c06ddbull,
    0x3ff49539f0f010b0ull, 0xbfd01eae7f513a67ull, 0x3ff3c995b0b80385ull, 0xbfcb31d8a68224e9ull,
    0x3ff30d190c8864a5ull, 0xbfc6574f0ac07758ull, 0x3ff25e227b0b8ea0ull, 0xbfc1aa2bc79c8100ull,
    0x3ff1bb4a4a1a343full, 0xbfba4e76ce8c0e5eull, 0x3ff12358f08ae5baull, 0xbfb1973c5a611cccull,
    0x3ff0953f419900a7ull, 0xbfa252f438e10c1eull, 0x3ff0000000000000ull, 0x0000000000000000ull,
    0x3fee608cfd9a47acull, 0x3faaa5aa5df25984ull, 0x3feca4b31f026aa0ull, 0x3fbc5e53aa362eb4ull,
    0x3feb2036576afce6ull, 0x3fc526e57720db08ull, 0x3fe9c2d163a1aa2dull, 0x3fcbc2860d224770ull,
    0x3fe886e6037841edull, 0x3fd1058bc8a07ee1ull, 0x3fe767dcf5534862ull, 0x3fd4043057b6ee09ull};
constexpr uint64_t kLn2 = 0x3fe62e42fefa39efull;
constexpr uint64_t kA0 = 0xbfd00ea348b88334ull, kA1 = 0x3fd5575b0be00b6aull,
                   kA2 = 0xbfdffffef20a4123ull;

inline __m256d D(uint64_t b) { return _mm256_castsi256_pd(_mm256_set1_epi64x((long long)b)); }

// Four lanes of the logarithm, from the lanes' table index i, exponent k
// and reduced argument z.
inline __m128 Log4(__m128i i, __m128i k, __m128 zf) {
  const double* t = reinterpret_cast<const double*>(kTable);
  const __m128i twice = _mm_slli_epi32(i, 1);
  // (the masked form: the plain one starts from an undefined vector, which
  // the compiler takes for an uninitialised read)
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d invc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), t, twice, all, 8);
  const __m256d logc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), t + 1, twice, all, 8);
  const __m256d z = _mm256_cvtps_pd(zf);
  const __m256d kd = _mm256_cvtepi32_pd(k);
  const __m256d y0 = _mm256_fmadd_pd(kd, D(kLn2), logc);
  const __m256d r = _mm256_fmadd_pd(z, invc, _mm256_set1_pd(-1.0));
  __m256d y = _mm256_fmadd_pd(r, D(kA1), D(kA2));
  const __m256d r2 = _mm256_mul_pd(r, r);
  const __m256d t0 = _mm256_add_pd(r, y0);
  y = _mm256_fmadd_pd(r2, D(kA0), y);
  return _mm256_cvtpd_ps(_mm256_fmadd_pd(r2, y, t0));
}

// The logarithm of eight arguments a into *out; false (nothing written)
// when one of them is not a positive normal float other than 1.
inline bool Log8(__m256 a, __m256* out) {
  const __m256i ix = _mm256_castps_si256(a);
  const __m256i off = _mm256_sub_epi32(ix, _mm256_set1_epi32(0x00800000));
  const __m256i special =
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(off, _mm256_set1_epi32(0x7effffff)),
                                      _mm256_cmpgt_epi32(_mm256_setzero_si256(), off)),
                      _mm256_cmpeq_epi32(ix, _mm256_set1_epi32(0x3f800000)));
  if (!_mm256_testz_si256(special, special)) return false;
  const __m256i tmp = _mm256_sub_epi32(ix, _mm256_set1_epi32(0x3f330000));
  const __m256i i = _mm256_and_si256(_mm256_srli_epi32(tmp, 19), _mm256_set1_epi32(15));
  const __m256i k = _mm256_srai_epi32(tmp, 23);
  const __m256i iz =
      _mm256_sub_epi32(ix, _mm256_and_si256(tmp, _mm256_set1_epi32((int)0xff800000u)));
  const __m256 z = _mm256_castsi256_ps(iz);
  const __m128 lo = Log4(_mm256_castsi256_si128(i), _mm256_castsi256_si128(k),
                         _mm256_castps256_ps128(z));
  const __m128 hi = Log4(_mm256_extracti128_si256(i, 1), _mm256_extracti128_si256(k, 1),
                         _mm256_extractf128_ps(z, 1));
  *out = _mm256_set_m128(hi, lo);
  return true;
}

}  // namespace

namespace tps_avx2 {

void LogColumn(float* a, int n) {
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    __m256 lg;
    if (Log8(_mm256_loadu_ps(a + j), &lg))
      _mm256_storeu_ps(a + j, lg);
    else
      for (int q = 0; q < 8; q++) a[j + q] = std::log(a[j + q]);
  }
  for (; j < n; j++) a[j] = std::log(a[j]);
}

void PhiColumn(float* s, int n) {
  const __m256 tiny = _mm256_set1_ps(1e-20f);
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256 v = _mm256_loadu_ps(s + j);
    __m256 lg;
    if (Log8(_mm256_add_ps(v, tiny), &lg))
      _mm256_storeu_ps(s + j, _mm256_mul_ps(v, lg));
    else
      for (int q = 0; q < 8; q++) s[j + q] = s[j + q] * std::log(s[j + q] + 1e-20f);
  }
  for (; j < n; j++) s[j] = s[j] * std::log(s[j] + 1e-20f);
}

}  // namespace tps_avx2
