// The LINPACK routines built for AVX2 (see linpack_s.cpp).
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LP_HAVE_SIMD 1
namespace lp_avx2 {
int Sgefa(float* a, int lda, int n, int* ipvt);
float Sgeco(float* a, int lda, int n, int* ipvt, float* z);
void Sgesl(const float* a, int lda, int n, const int* ipvt, float* b);
}  // namespace lp_avx2
#else
#define LP_HAVE_SIMD 0
#endif
