// The local thin-plate spline: cells, reproduction of data, continuity,
// singular systems and their retries, cancellation, and the LINPACK kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "handles/handl.h"
#include "inter_private.h"
#include "linpack_s.h"
#include "lm_inter/interpol.h"
#include "test_util.h"
#include "xlib/x_mem.h"

namespace {

INTERPOLATOR* Record(HINTERPOL h) {
  return static_cast<INTERPOLATOR*>(handl_get(h, HANDL_INTERPOLATOR));
}

}  // namespace

TEST(InterTps, LinpackConditionEstimateAndSolve) {
  // Diagonal: the true reciprocal condition is 1e-3 / 4; the estimate never
  // lies below it and here comes within a fraction of a percent.
  float d[9] = {1, 0, 0, 0, 1e-3f, 0, 0, 0, 4};
  int ipvt[3];
  float work[3];
  float est = lp_sgeco(d, 3, 3, ipvt, work);
  EXPECT_GE(est, 1e-3f / 4);
  EXPECT_LT(est, 1.01f * 1e-3f / 4);
  float s[4] = {1, 2, 2, 4};  // singular (column-major)
  EXPECT_EQ(lp_sgeco(s, 2, 2, ipvt, work), 0.0f);
  // A small system with pivoting: A x = b with x = (1, -2, 3).
  float a[9] = {2, 4, -2, 1, -6, 7, 1, 0, 2};  // columns
  float b[3] = {2 * 1 + 1 * -2 + 1 * 3, 4 * 1 - 6 * -2 + 0 * 3, -2 * 1 + 7 * -2 + 2 * 3};
  float rc = lp_sgeco(a, 3, 3, ipvt, work);
  EXPECT_GT(rc, 0.01f);
  EXPECT_LT(rc, 1.0f);
  lp_sgesl(a, 3, 3, ipvt, b);
  EXPECT_NEAR(b[0], 1, 1e-5);
  EXPECT_NEAR(b[1], -2, 1e-5);
  EXPECT_NEAR(b[2], 3, 1e-5);
}

// The kernels built for wider vector units give the plain loops' bits:
// factors, pivots, estimate and solution, on the cells' kind of matrix at
// every size up to past five vectors, and on matrices with zero pivots,
// signed zeros, infinities and NaNs (compared as NaN, whatever the payload).
TEST(InterTps, LinpackVectorKernelsGiveThePlainBits) {
  std::mt19937 g(11);
  std::uniform_real_distribution<float> u(0, 1);
  auto same = [](float a, float b) {
    return (a != a && b != b) || std::memcmp(&a, &b, sizeof a) == 0;
  };
  for (int kind = 0; kind < 5; kind++) {
    for (int n = 1; n <= 46; n++) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", n " << n);
      std::vector<float> a((size_t)n * n);
      const int k = n > 3 ? n - 3 : n;
      std::vector<float> px(k), py(k);
      for (int i = 0; i < k; i++) px[i] = u(g), py[i] = u(g);
      for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
          float v;
          if (i < k && j < k) {
            float du = px[i] - px[j], dv = py[i] - py[j], s = du * du + dv * dv;
            v = s * std::log(s + 1e-20f);
          } else if (i >= k && j >= k) {
            v = 0;
          } else {
            int p = i < k ? i : j, q = i < k ? j - k : i - k;
            v = q == 0 ? 1.0f : q == 1 ? px[p] : py[p];
          }
          a[(size_t)j * n + i] = v;
        }
      if (kind == 1 && n > 4) {  // repeated point: singular, zero pivots
        for (int i = 0; i < n; i++) a[(size_t)1 * n + i] = a[(size_t)0 * n + i];
        for (int j = 0; j < n; j++) a[(size_t)j * n + 1] = a[(size_t)j * n];
      }
      if (kind == 2) {  // signed zeros and a zero column
        for (size_t e = 0; e < a.size(); e += 3) a[e] = -0.0f;
        for (int i = 0; i < n; i++) a[(size_t)(n / 2) * n + i] = 0.0f;
      }
      if (kind == 3) a[(size_t)(n * n) / 2] = INFINITY;
      if (kind == 4) a[(size_t)(n * n) / 3] = NAN;
      std::vector<float> b(n);
      for (int i = 0; i < n; i++) b[i] = i < k ? u(g) : 0.0f;
      float rc[2];
      std::vector<float> fa[2], fb[2];
      std::vector<int> piv[2];
      for (int v = 0; v < 2; v++) {
        bool was = lp_use_vector_kernels(v == 1);
        fa[v] = a;
        fb[v] = b;
        piv[v].assign(n, 0);
        std::vector<float> work(n);
        rc[v] = lp_sgeco(fa[v].data(), n, n, piv[v].data(), work.data());
        lp_sgesl(fa[v].data(), n, n, piv[v].data(), fb[v].data());
        lp_use_vector_kernels(was);
      }
      EXPECT_TRUE(same(rc[0], rc[1])) << rc[0] << " " << rc[1];
      EXPECT_EQ(piv[0], piv[1]);
      for (size_t e = 0; e < a.size(); e++) ASSERT_TRUE(same(fa[0][e], fa[1][e])) << e;
      for (int i = 0; i < n; i++) ASSERT_TRUE(same(fb[0][i], fb[1][i])) << i;
    }
  }
}

TEST(InterTps, FourPointsMakeOneGlobalSplineThroughThem) {
  Points p = {{0, 0, 1}, {2, 0, 3}, {0, 1, -1}, {2, 1, 4}};
  HINTERPOL h = p.Create(I_TPS);
  ASSERT_EQ(I_SetGridMinMax(h, 3, 0, 2, 2, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  const INTERPOLATOR* ip = Record(h);
  EXPECT_EQ(ip->tps_iwork[1], 1);  // l = m = 1
  EXPECT_EQ(ip->tps_iwork[2], 1);
  auto g = Grid(h);
  EXPECT_NEAR(g[1][1], 1, 1e-5);
  EXPECT_NEAR(g[3][1], 3, 1e-5);
  EXPECT_NEAR(g[1][2], -1, 1e-5);
  EXPECT_NEAR(g[3][2], 4, 1e-5);
  I_Destroy(h);
}

TEST(InterTps, LatticeOfAHundredPointsUsesThreeByThreeCellsAndStaysContinuous) {
  Points p = Points::Lattice(10, 10, [](double x, double y) { return Franke(x, y); });
  HINTERPOL h = p.Create(I_TPS);
  ASSERT_EQ(I_SetGridMinMax(h, 201, 0, 1, 201, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  const INTERPOLATOR* ip = Record(h);
  EXPECT_EQ(ip->tps_iwork[1], 3);
  EXPECT_EQ(ip->tps_iwork[2], 3);
  auto g = Grid(h);
  // Neighbouring nodes 1/200 apart never jump: the cubic blend is C1.
  double jump = 0;
  for (int i = 1; i <= 201; i++)
    for (int j = 1; j < 201; j++) {
      jump = std::max(jump, std::fabs(g[i][j + 1] - g[i][j]));
      jump = std::max(jump, std::fabs(g[j + 1][i] - g[j][i]));
    }
  EXPECT_LT(jump, 0.03);
  // Data points in the corner, where only one cell applies, are reproduced.
  double z;
  ASSERT_EQ(I_GetSingleZValue(h, 0, 0, &z), 1);
  EXPECT_NEAR(z, Franke(0, 0), 1e-5);
  ASSERT_EQ(I_GetSingleZValue(h, 1.0 / 9, 1.0 / 9, &z), 1);
  EXPECT_NEAR(z, Franke(1.0 / 9, 1.0 / 9), 1e-5);
  // A single query at a node gives the grid's value.
  ASSERT_EQ(I_GetSingleZValue(h, I_GetXi(h, 77), I_GetYi(h, 150), &z), 1);
  EXPECT_NEAR(z, g[77][150], 1e-6);
  I_Destroy(h);
}

TEST(InterTps, FrankeErrorIsSmall) {
  Points p = Points::Franke(1000, 41);
  HINTERPOL h = p.Create(I_TPS);
  ASSERT_EQ(I_SetGridMinMax(h, 51, 0, 1, 51, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  auto g = Grid(h);
  double worst = 0;
  for (int i = 3; i <= 49; i++)
    for (int j = 3; j <= 49; j++)
      worst = std::max(worst, std::fabs(g[i][j] - Franke(I_GetXi(h, i), I_GetYi(h, j))));
  std::printf("thin-plate spline max error inside (1000 points): %.2e\n", worst);
  EXPECT_LT(worst, 0.03);
  I_Destroy(h);
}

TEST(InterTps, ASingleValueNeedsTheSetUpButNoGrid) {
  // Single values before any update on a grid of a million nodes: the
  // set-up is made, the grid is not (it keeps its zeros); every value is the
  // one a handle that made the grid first gives, bit for bit.
  Points p = Points::Franke(300, 45);
  HINTERPOL first = p.Create(I_TPS), gridded = p.Create(I_TPS);
  ASSERT_EQ(I_SetGridMinMax(first, 1000, 0, 1, 1000, 0, 1), 1);
  ASSERT_EQ(I_SetGridMinMax(gridded, 5, 0, 1, 5, 0, 1), 1);
  ASSERT_EQ(I_Update(gridded), 1);
  for (double q : {0.0, 0.25, 0.5, 0.93, 1.2}) {
    double a = 0, b = 0;
    ASSERT_EQ(I_GetSingleZValue(first, q, 1 - q, &a), 1);
    ASSERT_EQ(I_GetSingleZValue(gridded, q, 1 - q, &b), 1);
    EXPECT_EQ(a, b) << q;
  }
  EXPECT_EQ(Record(first)->have_tps, 1);
  EXPECT_EQ(Record(first)->zm[500][500], 0.0);
  EXPECT_EQ(Record(first)->zm[1000][1], 0.0);
  I_Destroy(first);
  I_Destroy(gridded);
}

TEST(InterTps, RepeatedPointsRetryWithCoarserCellsThenReportDegenerate) {
  Points p = Points::Franke(40, 42);
  p.x[7] = p.x[3];
  p.y[7] = p.y[3];
  p.z[7] = p.z[3] + 1;
  HINTERPOL h = p.Create(I_TPS);
  ASSERT_EQ(I_SetGridMinMax(h, 5, 0, 1, 5, 0, 1), 1);
  EXPECT_EQ(I_Update(h), -1);
  EXPECT_EQ(Record(h)->L, 2560);
  EXPECT_EQ(Record(h)->have_tps, 0);
  // The set-up status belongs to that interpolator: another one still answers.
  Points good = Points::Franke(40, 43);
  HINTERPOL g = good.Create(I_TPS);
  ASSERT_EQ(I_SetGridMinMax(g, 5, 0, 1, 5, 0, 1), 1);
  ASSERT_EQ(I_Update(g), 1);
  I_Update(h);  // fails again; must not spoil g's saved set-up
  double z;
  EXPECT_EQ(I_GetSingleZValue(g, 0.5, 0.5, &z), 1);
  EXPECT_NEAR(z, Franke(0.5, 0.5), 0.1);
  EXPECT_EQ(I_GetSingleZValue(h, 0.5, 0.5, &z), -1);  // its own set-up stays singular
  EXPECT_EQ(Record(h)->L, 1000);
  I_Destroy(h);
  I_Destroy(g);
}

TEST(InterTps, CancellingCellsOrFittingKeepsThePreviousGrid) {
  // 500 points make 81 cells, fitted one after the other; 6000 make 1156,
  // fitted by several threads.
  for (int n : {500, 6000}) {
    SCOPED_TRACE(n);
    Points p = Points::Franke(n, 44);
    HINTERPOL h = p.Create(I_LINEAR);
    ASSERT_EQ(I_SetGridMinMax(h, 8, 0, 1, 8, 0, 1), 1);
    ASSERT_EQ(I_Update(h), 1);
    auto before = Grid(h);
    I_SetInterpolationType(h, I_TPS);
    for (int stage : {7, 8}) {
      ProgressLog::Reset(stage, 30);
      SetProgressProc(ProgressLog::Proc);
      EXPECT_EQ(I_Update(h), -2);
      EXPECT_EQ(I_IsReady(h), 0);
      EXPECT_EQ(Grid(h), before);
      EXPECT_EQ(ProgressLog::Count(stage, -1), 1);
    }
    SetProgressProc(nullptr);
    I_Destroy(h);
  }
}

TEST(InterTps, ASingularCellAmongManyFittedByThreadsRetriesWithCoarserCells) {
  // 1200 points and 4 points a cell: the first set-up's 1156 cells are
  // fitted by several threads; the repeated point with another value makes
  // its cells singular at every size, so every retry (8, 16, ... 512 points
  // a cell) fails and the update reports it. Few points keep the last,
  // coarsest systems small enough for a sanitizer build.
  Points p = Points::Franke(1200, 46);
  p.x[70] = p.x[30];
  p.y[70] = p.y[30];
  p.z[70] = p.z[30] + 1;
  HINTERPOL h = p.Create(I_TPS);
  Record(h)->L = 4;
  ASSERT_EQ(I_SetGridMinMax(h, 5, 0, 1, 5, 0, 1), 1);
  EXPECT_EQ(I_Update(h), -1);
  EXPECT_EQ(Record(h)->L, 512);
  EXPECT_EQ(Record(h)->have_tps, 0);
  I_Destroy(h);
}

// From 50,000 points on the first thin-plate update makes the triangles on
// a thread of its own beside the spline's set-up: the grid, the triangles
// and the hull are those of the same update made one after the other (here
// the triangles made first by a linear update).
TEST(InterTps, TrianglesMadeBesideTheSplineAreThoseMadeBeforeIt) {
  Points p = Points::Franke(50000, 47);
  HINTERPOL beside = p.Create(I_TPS);
  HINTERPOL before = p.Create(I_LINEAR);
  for (HINTERPOL h : {beside, before}) ASSERT_EQ(I_SetGridMinMax(h, 12, 0, 1, 9, 0, 1), 1);
  ASSERT_EQ(I_Update(before), 1);
  ASSERT_EQ(I_SetInterpolationType(before, I_TPS), 1);
  ASSERT_EQ(I_Update(before), 1);
  ASSERT_EQ(I_Update(beside), 1);
  EXPECT_EQ(Grid(beside), Grid(before));
  EXPECT_EQ(Record(beside)->L, Record(before)->L);
  auto indexes = [](HINTERPOL h, int32_t count, int (*get)(HINTERPOL, int32_t*)) {
    std::vector<int32_t> v((size_t)count + 1);
    EXPECT_EQ(get(h, v.data()), 1);
    return v;
  };
  const int32_t nt = I_GetNumberOfTriangleIndexes(before);
  ASSERT_GT(nt, 3 * 50000);
  EXPECT_EQ(I_GetNumberOfTriangleIndexes(beside), nt);
  EXPECT_EQ(indexes(beside, nt, I_GetTriangleIndexes), indexes(before, nt, I_GetTriangleIndexes));
  const int32_t nh = I_GetNumberOfConvexHullIndexes(before);
  EXPECT_EQ(I_GetNumberOfConvexHullIndexes(beside), nh);
  EXPECT_EQ(indexes(beside, nh, I_GetHullIndexes), indexes(before, nh, I_GetHullIndexes));
  // A single value afterwards uses the set-up and the triangles made.
  double a = 0, b = 0;
  EXPECT_EQ(I_GetSingleZValue(beside, 0.3, 0.6, &a), 1);
  EXPECT_EQ(I_GetSingleZValue(before, 0.3, 0.6, &b), 1);
  EXPECT_EQ(a, b);
  I_Destroy(beside);
  I_Destroy(before);
}

// The triangulation of a large set starts beside the hull: when the hull
// fails (points on a line) the update fails as it did with the hull made
// first, the triangulation joined and dropped, and a later update of the
// same set fails alike.
TEST(InterTps, AHullFailingBesideTheTrianglesEndsTheUpdate) {
  Points p;
  for (int i = 0; i < 50000; i++) p.add(i / 49999.0, 2 * (i / 49999.0), i % 7);
  HINTERPOL h = p.Create(I_TPS);
  ASSERT_NE(h, 0);
  ASSERT_EQ(I_SetGridMinMax(h, 6, 0, 1, 6, 0, 2), 1);
  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(I_Update(h), 0);
    EXPECT_EQ(I_IsReady(h), 0);
    EXPECT_EQ(I_GetNumberOfTriangleIndexes(h), 0);
    EXPECT_EQ(Record(h)->have_tps, 0);
  }
  I_Destroy(h);
}

// A fault raised by the progress procedure while other threads choose cell
// points or fit cells (6000 points: 1156 cells) ends the update with -5;
// the threads are joined, not left running.
int ThrowAtPercent(int stage, int value) {
  if ((stage == 7 || stage == 8) && value == 40) throw std::runtime_error("fault in progress");
  return 1;
}

TEST(InterTps, AFaultInTheProgressWhileThreadsWorkEndsTheUpdate) {
  Points p = Points::Franke(6000, 48);
  HINTERPOL h = p.Create(I_TPS, ThrowAtPercent);
  ASSERT_EQ(I_SetGridMinMax(h, 8, 0, 1, 8, 0, 1), 1);
  EXPECT_EQ(I_Update(h), -5);
  EXPECT_EQ(I_IsReady(h), 0);
  SetProgressProc(nullptr);
  EXPECT_EQ(I_Update(h), 1);
  I_Destroy(h);
}

TEST(InterTps, OutOfMemoryInTheSplineGivesZero) {
  Points p = Points::Franke(50, 45);
  HINTERPOL h = p.Create(I_TPS);
  ASSERT_EQ(I_SetGridMinMax(h, 5, 0, 1, 5, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);  // hull and triangles exist now
  x_malloc_fail_after(1);
  EXPECT_EQ(I_Update(h), 0);
  x_malloc_fail_after(-1);
  EXPECT_EQ(I_Update(h), 1);
  I_Destroy(h);
}

TEST(InterTps, WorkspacesTooSmallForTheFirstGuessAreEnlargedOnce) {
  // Points on two vertical lines: the x knots coincide, so every cell holds
  // a large share of the points and the first workspace guess is too small.
  Points p;
  std::mt19937 g(46);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 400; i++) {
    double x = i % 2, y = u(g);
    p.add(x, y, std::sin(3 * y) + x);
  }
  HINTERPOL h = p.Create(I_TPS);
  ASSERT_EQ(I_SetGridMinMax(h, 5, 0, 1, 9, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  const INTERPOLATOR* ip = Record(h);
  EXPECT_GT(ip->tps_fsize, (12 * 20 + 44) * 20 + 28 * 400);
  auto grid = Grid(h);
  EXPECT_NEAR(grid[1][5], std::sin(1.5), 0.05);
  EXPECT_NEAR(grid[5][5], std::sin(1.5) + 1, 0.05);
  I_Destroy(h);
}

TEST(InterTps, ASingularCellWhoseConditionEstimateIsNotANumberCountsAsSingular) {
  // Repeated points with different z on a small lattice: one cell's matrix
  // is exactly singular in a way that drives the condition estimator to a
  // NaN, which must not pass for a regular system (that gave NaN grids
  // reported as success).
  Points p = {{0, 0, 4.3}, {1, 1, 4},   {0, 3, 3.1}, {0, 4, 6.7}, {2, 3, 3.5}, {0, 0, 3.4},
              {2, 4, 0.5}, {0, 4, 5.3}, {3, 1, 7.7}, {0, 4, 8.5}, {0, 1, 4.8}, {0, 0, 2},
              {3, 3, 1.4}, {2, 0, 0.9}, {1, 3, 5},   {2, 2, 8.6}, {1, 0, 2.3}, {0, 4, 9.5},
              {3, 3, 3},   {3, 3, 8.8}, {2, 3, 8.5}, {0, 3, 1.2}, {2, 1, 0.4}, {3, 1, 0.9},
              {0, 4, 0.6}, {2, 0, 1.6}, {2, 3, 9},   {0, 2, 4},   {0, 1, 3},   {3, 1, 5.6},
              {1, 4, 5.8}, {2, 4, 2.9}, {2, 0, 5.2}, {2, 0, 3.1}, {0, 0, 3.2}, {2, 4, 1.7},
              {0, 0, 3.8}, {2, 3, 8.9}, {2, 1, 3.8}, {2, 4, 7.2}};
  HINTERPOL h = p.Create(I_TPS);
  ASSERT_EQ(I_SetGridMinMax(h, 8, -1, 4, 7, -1, 5), 1);
  int r = I_Update(h);
  EXPECT_EQ(r, -1);
  auto g = Grid(h);
  for (int i = 1; i <= 8; i++)
    for (int j = 1; j <= 7; j++) EXPECT_TRUE(std::isfinite(g[i][j]));
  I_Destroy(h);
}

// The knots' sort gives std::sort's array to the bit: large sets of random,
// repeated, negative, tiny and infinite values (sorted by their bits), and
// sets with a NaN or a negative zero (left to std::sort).
TEST(InterTps, TheKnotsSortGivesTheArrayOfStdSort) {
  std::mt19937 g(12);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int kind = 0; kind < 5; kind++) {
    SCOPED_TRACE(kind);
    std::vector<float> v(kind == 4 ? 100 : 20000);
    for (float& f : v) f = u(g);
    if (kind == 1)
      for (float& f : v) f = std::round(f * 8) + 0.0f;  // many equal values, zeros (+0) among them
    if (kind == 2) {
      v[5] = INFINITY;
      v[6] = -INFINITY;
      v[7] = 1e-40f;
      v[8] = -1e-40f;
      v[9] = 0.0f;
      v[10] = std::numeric_limits<float>::max();
    }
    if (kind == 3) v[17] = NAN;
    if (kind == 4) v[3] = -0.0f;
    std::vector<float> want = v, got = v;
    std::sort(want.begin(), want.end());
    TpsSortAscending(got);
    ASSERT_EQ(want.size(), got.size());
    EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size() * sizeof(float)), 0);
  }
}

// The cells' points found through the point index are those the scan of
// every point finds, in the same order (and so the same fitted surfaces, bit
// for bit): uniform, clustered, on a line (most cells empty, filled with
// their nearest points), on a lattice (equal distances, coinciding knots),
// far from the origin (rounding of the distances), and very few points.
TEST(InterTps, CellPointsThroughTheIndexAreThoseOfTheScan) {
  struct Case {
    const char* name;
    int n, cells;
    int shape;  // 0 uniform, 1 clusters, 2 line, 3 lattice, 4 far offset
  };
  const Case cases[] = {
      {"uniform", 3000, 12, 0}, {"uniform, one cell", 40, 1, 0},  {"clusters", 4000, 14, 1},
      {"line", 1500, 17, 2},    {"lattice", 900, 13, 3},          {"far offset", 2500, 11, 4},
      {"three points", 3, 2, 0}, {"two points", 2, 3, 0},          {"lattice, one cell", 16, 1, 3},
      // 1600 cells and more: chosen by several threads
      {"uniform, threads", 8000, 40, 0}, {"line, threads", 3000, 41, 2},
  };
  std::mt19937_64 g(7);
  std::uniform_real_distribution<float> u(0, 1);
  std::normal_distribution<float> nd(0, 0.02f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> x(c.n + 1), y(c.n + 1);
    for (int p = 1; p <= c.n; p++) {
      switch (c.shape) {
        case 0: x[p] = u(g); y[p] = u(g); break;
        case 1: {
          int k = p % 5;
          x[p] = 0.2f * k + nd(g);
          y[p] = 0.9f - 0.15f * k + nd(g);
          break;
        }
        case 2: x[p] = u(g); y[p] = 2 * x[p] + 1; break;
        case 3: x[p] = float((p - 1) % 30); y[p] = float((p - 1) / 30); break;
        default: x[p] = 4096.0f + u(g); y[p] = -8192.0f + 2 * u(g); break;
      }
    }
    // Knots at quantiles of each coordinate, as the set-up places them.
    auto knots = [&](const std::vector<float>& v) {
      std::vector<float> s(v.begin() + 1, v.end());
      std::sort(s.begin(), s.end());
      std::vector<float> k(c.cells + 2);
      for (int i = 0; i <= c.cells + 1; i++) k[i] = s[(size_t)i * (s.size() - 1) / (c.cells + 1)];
      return k;
    };
    std::vector<float> kx = knots(x), ky = knots(y);
    std::vector<int32_t> s1, l1, s2, l2;
    int b1 = -1, b2 = -2;
    ASSERT_EQ(TpsCellPoints(x.data(), y.data(), c.n, c.cells, c.cells, kx.data(), ky.data(), s1,
                            l1, &b1, true),
              0);
    ASSERT_EQ(TpsCellPoints(x.data(), y.data(), c.n, c.cells, c.cells, kx.data(), ky.data(), s2,
                            l2, &b2),
              0);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(b1, b2);
    EXPECT_GE(b2, std::min(c.n, 3));
  }
}
