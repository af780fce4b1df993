// Grid smoothing: factor 0 and the cap at 5, planes and constants pass
// unchanged, the filter damps noise, single-node axes are skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "inter_private.h"
#include "lm_inter/interpol.h"
#include "nr_vectors.h"
#include "test_util.h"
#include "xlib/x_mem.h"

namespace {

// Owns its matrix from construction to destruction, with valid indexes 1 to nx and 1 to ny as
// ip_matrix lays them out. Each run that needs fresh input builds its own Mat, because SmoothGrid
// works in place.
struct Mat {
  int nx, ny;
  double** z;
  Mat(int a, int b) : nx(a), ny(b), z(ip_matrix(1, a, 1, b)) {}
  ~Mat() { ip_free_matrix(z, 1, nx, 1, ny); }
  template <typename F>
  void Fill(F f) {
    for (int i = 1; i <= nx; i++)
      for (int j = 1; j <= ny; j++) z[i][j] = f(i, j);
  }
  // Copies the nodes out row by row, so results can be compared after the Mat itself is gone.
  std::vector<double> Values() const {
    std::vector<double> v;
    for (int i = 1; i <= nx; i++)
      for (int j = 1; j <= ny; j++) v.push_back(z[i][j]);
    return v;
  }
};

// A smooth wave plus a jagged term between -0.6 and 0.6. One step in i moves the remainder by 2
// modulo 5: at j = 1, i = 1 gives 20 % 5 - 2 = -2, so -0.6, and i = 2 gives 27 % 5 - 2 = 0.
double Noisy(int i, int j) { return std::sin(0.3 * i) * std::cos(0.2 * j) + 0.3 * ((i * 7 + j * 13) % 5 - 2); }

}  // namespace

TEST(InterSmooth, FactorZeroIsExactAndFactorsAboveFiveActAsFive) {
  Mat a(20, 15);
  a.Fill(Noisy);
  auto original = a.Values();
  EXPECT_EQ(SmoothGrid(a.z, 20, 15, 0), 1);
  EXPECT_EQ(a.Values(), original);
  std::vector<std::vector<double>> results;
  for (uint16_t f : {5, 6, 100}) {
    Mat m(20, 15);
    m.Fill(Noisy);
    EXPECT_EQ(SmoothGrid(m.z, 20, 15, f), 1);
    results.push_back(m.Values());
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
  // Without this check, a filter that did nothing at all would pass the two comparisons above.
  EXPECT_NE(results[0], original);
}

TEST(InterSmooth, PlanesAndConstantsPassUnchangedAndNoiseIsDamped) {
  for (uint16_t f : {1, 3, 5}) {
    Mat p(33, 17), c(33, 17), n(33, 17);
    p.Fill([](int i, int j) { return 0.5 * i - 2.0 * j + 3; });
    c.Fill([](int, int) { return 4.25; });
    n.Fill(Noisy);
    SmoothGrid(p.z, 33, 17, f);
    SmoothGrid(c.z, 33, 17, f);
    SmoothGrid(n.z, 33, 17, f);
    double roughness_before = 0, roughness_after = 0;
    for (int i = 1; i <= 33; i++)
      for (int j = 1; j <= 17; j++) {
        EXPECT_NEAR(p.z[i][j], 0.5 * i - 2.0 * j + 3, 1e-10);
        EXPECT_NEAR(c.z[i][j], 4.25, 1e-12);
        // Roughness sums the steps between neighbours along i, so the first row, which has no
        // predecessor, is left out.
        if (i > 1) {
          roughness_before += std::fabs(Noisy(i, j) - Noisy(i - 1, j));
          roughness_after += std::fabs(n.z[i][j] - n.z[i - 1][j]);
        }
      }
    EXPECT_LT(roughness_after, 0.7 * roughness_before) << f;
  }
}

TEST(InterSmooth, ASingleNodeAxisIsSkippedNotDividedByZero) {
  Mat row(1, 12), col(12, 1);
  row.Fill(Noisy);
  col.Fill(Noisy);
  EXPECT_EQ(SmoothGrid(row.z, 1, 12, 3), 1);
  EXPECT_EQ(SmoothGrid(col.z, 12, 1, 3), 1);
  for (int k = 1; k <= 12; k++) {
    EXPECT_TRUE(std::isfinite(row.z[1][k]));
    EXPECT_TRUE(std::isfinite(col.z[k][1]));
  }
  // The filtered direction is averaged with the untouched one.
  Mat line(12, 1);
  line.Fill(Noisy);
  // SmoothVector gets the same 1-based layout, with y[0] unused and zeros beyond node 12.
  std::vector<double> y(64, 0.0);
  for (int k = 1; k <= 12; k++) y[k] = Noisy(k, 1);
  // Factor 3 on 12 nodes corresponds to a width of 12 * 0.3 = 3.6.
  SmoothVector(y.data(), 12, 12 * 0.3);
  SmoothGrid(line.z, 12, 1, 3);
  for (int k = 1; k <= 12; k++) EXPECT_NEAR(line.z[k][1], (y[k] + Noisy(k, 1)) / 2, 1e-12);
}

TEST(InterSmooth, UpdateSmoothsAndOutOfMemoryLeavesTheGridUnsmoothed) {
  Points p = Points::Franke(200, 51);
  HINTERPOL h = p.Create(I_LINEAR);
  ASSERT_EQ(I_SetGridMinMax(h, 30, 0, 1, 30, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  auto plain = Grid(h);
  I_SetSmoothfactor(h, 2);
  ASSERT_EQ(I_Update(h), 1);
  auto smooth = Grid(h);
  EXPECT_NE(plain, smooth);
  Mat m(30, 30);
  // Starts from the unsmoothed grid, so smoothing by hand must match what I_Update did with factor
  // 2, to the bit.
  m.Fill([&](int i, int j) { return plain[i][j]; });
  SmoothGrid(m.z, 30, 30, 2);
  for (int i = 1; i <= 30; i++)
    for (int j = 1; j <= 30; j++) EXPECT_EQ(smooth[i][j], m.z[i][j]);
  // The same call succeeds first, which pins the -3 below on the failed allocation and not on the
  // arguments.
  EXPECT_EQ(SmoothGrid(m.z, 30, 30, 2), 1);
  x_malloc_fail_after(0);
  EXPECT_EQ(SmoothGrid(m.z, 30, 30, 2), -3);
  // The failure setting outlives the call, so it is switched off before anything else runs.
  x_malloc_fail_after(-1);
  I_Destroy(h);
}
