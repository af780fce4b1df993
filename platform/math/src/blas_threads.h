// How many threads the BLAS may use for one operation: one for small work,
// all of them only where the size pays for starting and waking them.
#pragma once
#include <cstddef>

namespace kvm {

// Raises the BLAS thread count for the lifetime of the scope when the
// operation needs at least kParallelFlops floating-point operations, and
// drops it back to one afterwards. Does nothing when the user set the
// thread count himself or the BLAS is not OpenBLAS.
class BlasThreadScope {
 public:
  explicit BlasThreadScope(double flops);
  ~BlasThreadScope();
  BlasThreadScope(const BlasThreadScope&) = delete;
  BlasThreadScope& operator=(const BlasThreadScope&) = delete;

 private:
  bool raised_ = false;
};

// About 215^3 (a few milliseconds on one core): below this, waking the other
// threads costs more than they save, and far more on a loaded machine.
constexpr double kParallelFlops = 1.0e7;

inline double mnk(size_t m, size_t n, size_t k) { return double(m) * double(n) * double(k); }
inline double cube(size_t n) { return mnk(n, n, n); }
// An m x n factorisation (LU, QR, SVD) costs about m * n * min(m, n).
inline double factor_work(size_t m, size_t n) { return mnk(m, n, m < n ? m : n); }

}  // namespace kvm
