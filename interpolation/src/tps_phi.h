// The thin-plate kernel over a column of squared distances (see
// tps_phi_avx2.cpp).
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TPS_HAVE_PHI_SIMD 1
namespace tps_avx2 {
// a[i] = log(a[i]), i < n.
void LogColumn(float* a, int n);
// s[i] = s[i] * log(s[i] + 1e-20f), i < n.
void PhiColumn(float* s, int n);
}  // namespace tps_avx2
#else
#define TPS_HAVE_PHI_SIMD 0
#endif
