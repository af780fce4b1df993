// Speed of an XYZ dataset's update with rebuild: scattered points of
// Franke's function, linear interpolation on a 100 x 100 grid, 20 levels,
// north-line hull; then the dataset stored into its block and loaded again
// (which grids the points once more).
//   xyz_bench [--n N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lm_data/xyz.h"
#include "xlib/x_mem.h"

namespace {

// Franke's test surface, smooth on the unit square with values from about 0 to 1.2. At (0, 0) the
// first two terms give 0.102 + 0.665 = 0.766 and the others hardly count.
double Franke(double x, double y) {
  return 0.75 * std::exp(-((9 * x - 2) * (9 * x - 2) + (9 * y - 2) * (9 * y - 2)) / 4) +
         0.75 * std::exp(-(9 * x + 1) * (9 * x + 1) / 49 - (9 * y + 1) / 10) +
         0.5 * std::exp(-((9 * x - 7) * (9 * x - 7) + (9 * y - 3) * (9 * y - 3)) / 4) -
         0.2 * std::exp(-(9 * x - 4) * (9 * x - 4) - (9 * y - 7) * (9 * y - 7));
}

double Ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int n = 10000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--n")) n = std::atoi(argv[i + 1]);
  // The same points as the peers: a 64-bit linear congruential generator.
  std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1), z(size_t(n) + 1);
  uint64_t seed = 12345;
  auto next = [&] {
    // Unsigned arithmetic wraps modulo 2^64, which the generator relies on.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the upper 53 bits, as many as a double holds exactly, and divides by 2^53, so the
    // result is at least 0 and below 1. The low bits of such a generator repeat soonest and are
    // dropped.
    return double(seed >> 11) / 9007199254740992.0;
  };
  for (int i = 1; i <= n; ++i) {
    x[size_t(i)] = next();
    y[size_t(i)] = next();
    z[size_t(i)] = Franke(x[size_t(i)], y[size_t(i)]);
  }
  double bestUpdate = 1e300, bestSave = 1e300, bestLoad = 1e300;
  int32_t lines = 0;
  for (int rep = 0; rep < 3; ++rep) {
    // Fresh copies for each repetition, so every one starts from the same points whatever the
    // library does with the arrays it is handed.
    std::vector<double> xs = x, ys = y, zs = z;
    DATASETHANDLE h = XYZ_Create(xs.data(), ys.data(), zs.data(), n, nullptr);
    if (!h) return 1;
    INTERPOLCONFIG c;
    // Each configuration is read, changed and written back, so the fields not named here keep
    // their values.
    XYZ_GetINTERPOLCONFIG(h, &c);
    c.type = 1;
    c.columns = c.rows = 100;
    c.xmin = c.ymin = 0;
    c.xmax = c.ymax = 1;
    XYZ_SetINTERPOLCONFIG(h, &c);
    ISOCONFIG iso;
    XYZ_DefaultISOCONFIG(&iso);
    iso.n = 20;
    // Levels at the middles of 20 equal strips between -0.1 and 1.2, 0.065 apart: the first is
    // -0.0675 and the last 1.1675.
    for (int k = 0; k < 20; ++k) iso.levels[k].value = -0.1 + 1.3 * (k + 0.5) / 20;
    XYZ_SetISOCONFIG(h, &iso);
    HULLCONFIG hc;
    XYZ_GetHULLCONFIG(h, &hc);
    hc.hullType = 1;
    XYZ_SetHULLCONFIG(h, &hc);
    // The configuration calls come before the clock starts; only the rebuild is timed.
    auto t0 = std::chrono::steady_clock::now();
    if (XYZ_Update(h, 0, 1) != 1) return 1;
    bestUpdate = std::min(bestUpdate, Ms(t0));
    void* block = nullptr;
    uint32_t size = 0;
    t0 = std::chrono::steady_clock::now();
    // One function works both ways: with a dataset and an empty block it stores, and below, with a
    // null handle and a filled block, it loads. A store succeeds with a result above 0, a load
    // with 1.
    if (XYZ_NewSerialize(&h, &block, &size) <= 0) return 1;
    bestSave = std::min(bestSave, Ms(t0));
    DATASETHANDLE back = 0;
    t0 = std::chrono::steady_clock::now();
    if (XYZ_NewSerialize(&back, &block, &size) != 1) return 1;
    bestLoad = std::min(bestLoad, Ms(t0));
    // Starts again in each repetition, so the printed number belongs to one dataset and isn't a
    // sum over three.
    lines = 0;
    double* px = nullptr;
    double* py = nullptr;
    int32_t count = 0;
    // Levels and lines count from 1, and a level ends at the first line number that isn't found.
    // Each line found comes with two arrays that the caller must free. Asking the loaded dataset
    // shows that it was gridded again.
    for (int32_t level = 1; level <= 20; ++level)
      for (int32_t line = 1; XYZ_GetIsoline(back, level, line, &px, &py, &count); ++line) {
        x_free(px);
        x_free(py);
        ++lines;
      }
    // The block has to live until the load has read it, and it belongs to the caller.
    x_free(block);
    XYZ_Destroy(h);
    XYZ_Destroy(back);
  }
  std::printf("korvane XYZ_Update (rebuild) %d points:         %8.1f ms\n", n, bestUpdate);
  std::printf("korvane store into its block:                    %8.1f ms\n", bestSave);
  std::printf("korvane load from its block (grids again):       %8.1f ms (%d isolines)\n", bestLoad, lines);
  return 0;
}
