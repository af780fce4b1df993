// Speed of point preparation: 1e6 scattered points, a quarter of them
// repeating an earlier point, sorted by y then x and thinned to distinct
// coordinates.
//   prepare_bench [--n N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lm_data/scatter.h"

int main(int argc, char** argv) {
  int n = 1000000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--n")) n = std::atoi(argv[i + 1]);
  // The same points as the peer: a linear congruential generator on a
  // 2000 x 2000 lattice gives many duplicates.
  std::vector<double> x0(size_t(n) + 1), y0(size_t(n) + 1), z0(size_t(n) + 1);
  uint64_t seed = 12345;
  for (int i = 1; i <= n; ++i) {
    seed = (seed * 6364136223846793005ull + 1442695040888963407ull);
    x0[size_t(i)] = double((seed >> 20) % 2000) * 0.5;
    y0[size_t(i)] = double((seed >> 40) % 2000) * 0.25;
    z0[size_t(i)] = i;
  }
  double best = 1e300;
  int32_t kept = 0;
  for (int rep = 0; rep < 5; ++rep) {
    std::vector<double> x = x0, y = y0, z = z0;
    std::vector<int32_t> num(size_t(n) + 1), code(size_t(n) + 1, '0');
    for (int i = 1; i <= n; ++i) num[size_t(i)] = i;
    int32_t m = n;
    const auto t0 = std::chrono::steady_clock::now();
    lmdata::PreparePoints(x.data(), y.data(), z.data(), num.data(), code.data(), &m);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, ms);
    kept = m;
  }
  std::printf("korvane PreparePoints %d points:                     %8.1f ms (%d kept)\n", n, best, kept);
  return 0;
}
