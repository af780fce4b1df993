// The update pipeline with the linear method: agreement with scipy's linear
// griddata, planes of the containing triangles, extrapolation outside the
// hull, hull and triangle lists, progress and cancellation.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "inter_private.h"
#include "lm_inter/interpol.h"
#include "test_util.h"
#include "handles/handl.h"
#include "xlib/x_mem.h"

namespace {

struct Fixture {
  Points pts;
  std::vector<double> gx, gy, gv;
};

Fixture LoadFranke() {
  Fixture f;
  std::ifstream in(INTER_TEST_DATA "/franke_linear.txt");
  std::string comment;
  std::getline(in, comment);
  int n, m;
  in >> n;
  for (int i = 0; i < n; i++) {
    double a, b, c;
    in >> a >> b >> c;
    f.pts.add(a, b, c);
  }
  in >> m;
  for (int i = 0; i < m; i++) {
    std::string a, b, c;
    in >> a >> b >> c;
    f.gx.push_back(std::stod(a));
    f.gy.push_back(std::stod(b));
    f.gv.push_back(c == "nan" ? NAN : std::stod(c));
  }
  return f;
}

// Values of the planes of all triangles that contain (x, y).
std::vector<double> PlaneValues(HINTERPOL h, const Points& p, double x, double y) {
  std::vector<int32_t> t(I_GetNumberOfTriangleIndexes(h) + 1);
  I_GetTriangleIndexes(h, t.data());
  std::vector<double> out;
  for (size_t k = 1; k + 2 < t.size(); k += 3) {
    int a = t[k], b = t[k + 1], c = t[k + 2];
    double d = (p.x[b] - p.x[a]) * (p.y[c] - p.y[a]) - (p.x[c] - p.x[a]) * (p.y[b] - p.y[a]);
    double l1 = ((p.x[b] - x) * (p.y[c] - y) - (p.x[c] - x) * (p.y[b] - y)) / d;
    double l2 = ((p.x[c] - x) * (p.y[a] - y) - (p.x[a] - x) * (p.y[c] - y)) / d;
    double l3 = 1 - l1 - l2;
    if (l1 < -1e-12 || l2 < -1e-12 || l3 < -1e-12) continue;
    out.push_back(l1 * p.z[a] + l2 * p.z[b] + l3 * p.z[c]);
  }
  return out;
}

}  // namespace

TEST(InterLinear, MatchesScipyLinearGriddataInsideTheHull) {
  Fixture f = LoadFranke();
  ASSERT_EQ(f.pts.n(), 200);
  HINTERPOL h = f.pts.Create(I_LINEAR);
  ASSERT_NE(h, 0);
  int compared = 0;
  for (size_t k = 0; k < f.gv.size(); k++) {
    if (std::isnan(f.gv[k])) continue;
    double z = 0;
    ASSERT_EQ(I_GetSingleZValue(h, f.gx[k], f.gy[k], &z), 1);
    EXPECT_NEAR(z, f.gv[k], 1e-12) << f.gx[k] << " " << f.gy[k];
    compared++;
  }
  EXPECT_GT(compared, 600);
  // The grid computed by I_Update agrees too (its nodes are accumulated, so
  // compare each node with a direct query at the same place).
  ASSERT_EQ(I_SetGridMinMax(h, 31, -0.05, 1.05, 31, -0.05, 1.05), 1);
  ASSERT_EQ(I_Update(h), 1);
  auto g = Grid(h);
  for (int i = 1; i <= 31; i++)
    for (int j = 1; j <= 31; j++) {
      size_t k = (size_t)(i - 1) * 31 + (j - 1);  // fixture order: x outer
      if (std::isnan(f.gv[k])) {
        EXPECT_LT(std::fabs(g[i][j]), 10) << "extrapolated, never a marker";
        continue;
      }
      EXPECT_NEAR(g[i][j], f.gv[k], 1e-9);
    }
  I_Destroy(h);
}

TEST(InterLinear, GriddedSamplesFollowThePlaneOfAContainingTriangle) {
  Points p = Points::Lattice(9, 7, [](double x, double y) { return Franke(x, y); });
  HINTERPOL h = p.Create(I_LINEAR);
  ASSERT_EQ(I_SetGridMinMax(h, 23, 0, 1, 19, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  EXPECT_EQ(I_GetNumberOfTriangleIndexes(h), 3 * 2 * 8 * 6);
  auto g = Grid(h);
  for (int i = 1; i <= 23; i++)
    for (int j = 1; j <= 19; j++) {
      double x = I_GetXi(h, i), y = I_GetYi(h, j);
      auto planes = PlaneValues(h, p, x, y);
      ASSERT_FALSE(planes.empty()) << x << " " << y;
      bool match = false;
      for (double v : planes) match = match || std::fabs(v - g[i][j]) < 1e-12;
      EXPECT_TRUE(match) << x << " " << y << " " << g[i][j];
    }
  I_Destroy(h);
}

TEST(InterLinear, SquareCornersReproduceTheTwoPlanesAndTheEdgesCountAsInside) {
  Points p = {{0, 0, 0}, {1, 0, 1}, {1, 1, 3}, {0, 1, 2}};
  HINTERPOL h = p.Create(I_LINEAR);
  ASSERT_EQ(I_SetGridMinMax(h, 5, 0, 1, 5, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  auto g = Grid(h);
  for (int i = 1; i <= 5; i++)
    for (int j = 1; j <= 5; j++) {
      double x = (i - 1) / 4.0, y = (j - 1) / 4.0;
      auto planes = PlaneValues(h, p, x, y);
      ASSERT_FALSE(planes.empty());
      bool match = false;
      for (double v : planes) match = match || std::fabs(v - g[i][j]) < 1e-12;
      EXPECT_TRUE(match) << i << "," << j;
    }
  EXPECT_EQ(g[1][1], 0);
  EXPECT_EQ(g[5][5], 3);
  EXPECT_NEAR(g[3][1], 0.5, 1e-15);  // on the lower hull edge
  // Hull: four corners, closed; two triangles.
  ASSERT_EQ(I_GetNumberOfConvexHullIndexes(h), 5);
  int32_t hull[6] = {0};
  ASSERT_EQ(I_GetHullIndexes(h, hull), 1);
  EXPECT_EQ(hull[5], hull[1]);
  EXPECT_EQ(I_GetNumberOfTriangleIndexes(h), 6);
  I_Destroy(h);
}

TEST(InterLinear, NodesOutsideTheHullGetTheMeanOfBothExtrapolationsOrZero) {
  // A plane sampled on [0.25, 0.75]^2: the extrapolation continues the plane
  // exactly wherever a row or a column meets defined nodes; nodes whose row
  // and column both miss them end at 0. Nodes on the hull edges (columns and
  // rows 3 and 7) are inside, whatever node came before them.
  auto plane = [](double x, double y) { return 2 * x - 3 * y + 1; };
  Points p = {{0.25, 0.25, 0}, {0.75, 0.25, 0}, {0.75, 0.75, 0}, {0.25, 0.75, 0}, {0.5, 0.5, 0}};
  for (int i = 1; i <= p.n(); i++) p.z[i] = plane(p.x[i], p.y[i]);
  HINTERPOL h = p.Create(I_LINEAR);
  ASSERT_EQ(I_SetGridMinMax(h, 9, 0, 1, 9, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  auto g = Grid(h);
  for (int i = 1; i <= 9; i++)
    for (int j = 1; j <= 9; j++) {
      bool xin = i >= 3 && i <= 7, yin = j >= 3 && j <= 7;
      if (xin || yin)
        EXPECT_NEAR(g[i][j], plane((i - 1) / 8.0, (j - 1) / 8.0), 1e-12) << i << "," << j;
      else
        EXPECT_EQ(g[i][j], 0.0) << i << "," << j;
    }
  I_Destroy(h);
}

TEST(InterLinear, NodesOnTheHullAreInsideInEveryOrder) {
  // The lattice (i, j, i*i), i, j = 0..10: grid nodes fall on data points,
  // triangle edges and hull edges. A grid wider than the data reaches the
  // hull from outside, a grid over the data from inside, single queries in
  // reverse order from the other side: every way gives the same values.
  Points p;
  for (int j = 0; j <= 10; j++)
    for (int i = 0; i <= 10; i++) p.add(i, j, i * i);
  for (int type : {I_LINEAR, I_AKIMA}) {
    HINTERPOL wide = p.Create(type), tight = p.Create(type), single = p.Create(type);
    ASSERT_EQ(I_SetGridMinMax(wide, 21, -5, 15, 21, -5, 15), 1);
    ASSERT_EQ(I_SetGridMinMax(tight, 11, 0, 10, 11, 0, 10), 1);
    ASSERT_EQ(I_Update(wide), 1);
    ASSERT_EQ(I_Update(tight), 1);
    auto gw = Grid(wide), gt = Grid(tight);
    for (int j = 11; j >= 1; j--)
      for (int i = 11; i >= 1; i--) {
        double z = -1;
        ASSERT_EQ(I_GetSingleZValue(single, i - 1, j - 1, &z), 1);
        EXPECT_EQ(gw[i + 5][j + 5], gt[i][j]) << type << " " << i << "," << j;
        EXPECT_EQ(z, gt[i][j]) << type << " " << i << "," << j;
        EXPECT_NEAR(gt[i][j], (i - 1) * (i - 1), 1e-9) << type << " " << i << "," << j;
      }
    I_Destroy(wide);
    I_Destroy(tight);
    I_Destroy(single);
  }
}

TEST(InterLinear, FarAndInfiniteQueriesAreLocatedWithoutOverflow) {
  // The bucket of a point far outside (or at infinity, or NaN) is clamped
  // before it becomes an int. Finite queries give finite values or a fault,
  // never a non-finite success.
  Points p = Points::Franke(30, 5);
  const double far[][2] = {{1e100, 0.5}, {-1e100, 0.5}, {0.5, 1e100}, {0.5, -1e100},
                           {1e300, -1e300}, {2.5, -3.5}};
  for (int type : {I_LINEAR, I_AKIMA}) {
    HINTERPOL h = p.Create(type);
    for (auto& q : far) {
      double z = 0;
      int r = I_GetSingleZValue(h, q[0], q[1], &z);
      EXPECT_TRUE(r == I_FAULT || (r == I_OK && std::isfinite(z))) << type << " " << q[0];
    }
    const double inf = INFINITY;
    double z;
    I_GetSingleZValue(h, -inf, 0.5, &z);  // any result; no undefined conversion
    I_GetSingleZValue(h, 0.5, NAN, &z);
    EXPECT_EQ(I_SetGridMinMax(h, 5, -1e100, 1e100, 5, 0, 1), 1);
    int r = I_Update(h);
    EXPECT_TRUE(r == I_OK || r == I_FAULT) << r;
    if (r == I_OK) {
      for (auto& col : Grid(h))
        for (double v : col) EXPECT_TRUE(std::isfinite(v));
    }
    I_Destroy(h);
  }
}

TEST(InterLinear, NearlyCollinearPointsAreRefusedLikeCollinearOnes) {
  // On y = 2x + 1 with x = 0.037 + 0.1 i the normalised points are no longer
  // exactly on one line; their slivers would give values like 1e30.
  for (int type : {I_LINEAR, I_AKIMA, I_TPS}) {
    Points p;
    for (int i = 0; i <= 20; i++) {
      double x = 0.1 * i + 0.037;
      p.add(x, 2 * x + 1, std::sin(x));
    }
    HINTERPOL h = p.Create(type);
    ASSERT_NE(h, 0);
    EXPECT_EQ(I_Update(h), I_FAILED) << type;
    I_Destroy(h);
  }
  // A thin but real surface stays: width 1e-3 of its length.
  Points q;
  for (int i = 0; i <= 20; i++) {
    q.add(0.1 * i, 0.2 * i + 1, i);
    q.add(0.1 * i + 1e-3, 0.2 * i + 1, i + 1);
  }
  HINTERPOL h = q.Create(I_LINEAR);
  EXPECT_EQ(I_Update(h), I_OK);
  I_Destroy(h);
}

TEST(InterLinear, ExtrapolationOfASingleLineAveragesWithTheOtherDirection) {
  // Values 1, 2, 4 defined in the middle of 5 nodes along x: the first pair
  // extends to the left with its slope, the last pair to the right with its.
  double data[6][4];
  double* z[6];
  for (int i = 0; i < 6; i++) z[i] = data[i];
  const double in[6] = {0, kOutside, 1, 2, 4, kOutside};
  for (int i = 1; i <= 5; i++)
    for (int j = 1; j <= 3; j++) z[i][j] = in[i];
  ExtrapolateOutside(z, 5, 3);
  // The y direction has no pair in columns 1 and 5, so the x result stands.
  EXPECT_EQ(z[1][2], 0);
  EXPECT_EQ(z[5][2], 6);
  EXPECT_EQ(z[2][1], 1);
  EXPECT_EQ(z[4][3], 4);
}

TEST(InterLinear, ADegenerateTriangleGivesTheValueOfItsFirstVertex) {
  double x[4] = {0, 0, 0.5, 1}, y[4] = {0, 0, 0.5, 1}, zv[4] = {0, 7, 8, 9};
  int32_t tri[4] = {0, 1, 2, 3};
  INTERPOLATOR ip{};
  ip.x = x;
  ip.y = y;
  ip.z = zv;
  ip.nt = 1;
  ip.triangles = tri;
  EXPECT_EQ(LinearInTriangle(&ip, 1, 0.3, 0.9), 7);
  EXPECT_EQ(LinearInTriangle(&ip, 5, 0.3, 0.9), kOutside);  // an outside code
}

TEST(InterLinear, SingleValuesReproduceDataPointsAndExtrapolateOutside) {
  Points p = Points::Franke(50, 12);
  for (int type : {I_LINEAR, I_AKIMA}) {
    HINTERPOL h = p.Create(type);
    for (int i = 1; i <= p.n(); i++) {
      double z = -1;
      ASSERT_EQ(I_GetSingleZValue(h, p.x[i], p.y[i], &z), 1);
      EXPECT_NEAR(z, p.z[i], 1e-12) << type << " " << i;
    }
    double z = 1e300;
    ASSERT_EQ(I_GetSingleZValue(h, 1.3, -0.2, &z), 1);  // outside: Akima's extrapolation
    EXPECT_LT(std::fabs(z), 100);
    I_Destroy(h);
  }
}

TEST(InterLinear, PointsOnOneLineCannotBeTriangulated) {
  Points p;
  for (int i = 0; i < 6; i++) p.add(i, 2 * i + 1, i * i);
  ProgressLog::Reset();
  HINTERPOL h = p.Create(I_LINEAR, ProgressLog::Proc);
  ASSERT_NE(h, 0);  // both ranges are nonzero
  EXPECT_EQ(I_Update(h), 0);
  EXPECT_EQ(ProgressLog::Count(0, -3), 0);  // no end call for this failure
  double z;
  EXPECT_EQ(I_GetSingleZValue(h, 1, 3, &z), 0);
  EXPECT_EQ(I_IsReady(h), 0);
  I_Destroy(h);
  SetProgressProc(nullptr);
}

TEST(InterLinear, ProgressReportsEachPercentOnceAndCancelStopsTheGrid) {
  Points p = Points::Franke(30, 5);
  ProgressLog::Reset();
  HINTERPOL h = p.Create(I_LINEAR, ProgressLog::Proc);
  ASSERT_EQ(I_SetGridMinMax(h, 5, 0, 1, 2, 0, 1), 1);  // 10 nodes
  ASSERT_EQ(I_Update(h), 1);
  EXPECT_EQ(ProgressLog::Values(6), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(ProgressLog::Count(6, -1), 1);
  EXPECT_EQ(ProgressLog::Count(0, -2), 1);
  EXPECT_EQ(ProgressLog::Count(0, -3), 1);
  EXPECT_EQ(I_IsReady(h), 1);
  // Cancel at the first percentage call: the node that caused it stays
  // uncomputed, the update reports -2 and the end call comes twice.
  ASSERT_EQ(I_SetGridMinMax(h, 20, 0, 1, 20, 0, 1), 1);
  ProgressLog::Reset(6, 1);
  EXPECT_EQ(I_Update(h), -2);
  EXPECT_EQ(I_IsReady(h), 0);
  EXPECT_EQ(ProgressLog::Values(6), (std::vector<int>{1}));
  EXPECT_EQ(ProgressLog::Count(0, -3), 2);
  auto g = Grid(h);
  EXPECT_NE(g[1][1], 0.0);  // computed before the call
  EXPECT_EQ(g[5][1], 0.0);  // the node of the call was not computed
  // The default procedure never stops anything.
  EXPECT_EQ(SetProgressProc(nullptr), &ProgressLog::Proc);
  EXPECT_EQ(I_Update(h), 1);
  I_Destroy(h);
}

TEST(InterLinear, OutOfMemoryInTheTablesGivesMinusThree) {
  Points p = Points::Franke(40, 13);
  for (int type : {I_LINEAR, I_AKIMA}) {
    HINTERPOL h = p.Create(type);
    ASSERT_EQ(I_SetGridMinMax(h, 6, 0, 1, 6, 0, 1), 1);
    x_malloc_fail_after(2);  // the hull and the first list, then nothing
    EXPECT_EQ(I_Update(h), 0) << "no triangulation without memory";
    x_malloc_fail_after(-1);
    double z;
    ASSERT_EQ(I_GetSingleZValue(h, 0.5, 0.5, &z), 1);  // builds the hull; tables stay lazy
    ReleaseGeometry(static_cast<INTERPOLATOR*>(handl_get(h, HANDL_INTERPOLATOR)));
    ASSERT_EQ(BuildHullAndTriangles(static_cast<INTERPOLATOR*>(handl_get(h, HANDL_INTERPOLATOR))), 1);
    x_malloc_fail_after(0);
    EXPECT_EQ(I_Update(h), -3);
    x_malloc_fail_after(-1);
    EXPECT_EQ(I_IsReady(h), 0);
    EXPECT_EQ(I_Update(h), 1);
    I_Destroy(h);
  }
}

TEST(InterLinear, DegenerateDrawsGiveDocumentedResultsForEveryMethod) {
  // Points drawn from a small lattice: repeats (with different z), lines,
  // cocircular groups. Every method returns one of its codes; a success
  // leaves only finite values.
  std::mt19937 g(123);
  for (int trial = 0; trial < 30; trial++) {
    Points p;
    int side = 2 + trial % 4;
    for (int i = 0; i < 40; i++) p.add(g() % side, g() % (side + 1), (g() % 100) / 10.0);
    for (int type : {I_LINEAR, I_AKIMA, I_TPS}) {
      HINTERPOL h = p.Create(type);
      if (!h) continue;  // no range in x or y
      ASSERT_EQ(I_SetGridMinMax(h, 8, -1, side, 7, -1, side + 1), 1);
      int r = I_Update(h);
      EXPECT_TRUE(r == 1 || r == 0 || r == -1) << trial << " " << type << " " << r;
      if (r == 1) {
        auto grid = Grid(h);
        for (int i = 1; i <= 8; i++)
          for (int j = 1; j <= 7; j++) EXPECT_TRUE(std::isfinite(grid[i][j])) << trial << " " << type;
      }
      double z;
      int s = I_GetSingleZValue(h, 0.5, 0.5, &z);
      EXPECT_TRUE(s == 1 || s == 0 || s == -1);
      I_Destroy(h);
    }
  }
}
