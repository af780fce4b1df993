// Akima's method: accuracy, the neighbour selection rule, extrapolation
// outside the hull, reuse of the derivatives, progress and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "handles/handl.h"
#include "inter_private.h"
#include "lm_inter/interpol.h"
#include "test_util.h"

namespace {

INTERPOLATOR* Record(HINTERPOL h) {
  return static_cast<INTERPOLATOR*>(handl_get(h, HANDL_INTERPOLATOR));
}

// The selection rule done the plain way: the first ncp others, then every
// point strictly nearer than the farthest replaces it (first of equals).
std::vector<int> PlainSelection(const INTERPOLATOR* ip, int i) {
  int ncp = ip->ncp;
  std::vector<int> list;
  std::vector<double> d;
  auto dist = [&](int j) {
    double dx = ip->x[j] - ip->x[i], dy = ip->y[j] - ip->y[i];
    return dx * dx + dy * dy;
  };
  int j = 1;
  for (; (int)list.size() < ncp; j++)
    if (j != i) list.push_back(j), d.push_back(dist(j));
  auto far = [&] { return (int)(std::max_element(d.begin(), d.end()) - d.begin()); };
  for (; j <= ip->n; j++) {
    if (j == i) continue;
    int f = far();
    if (dist(j) < d[f]) list[f] = j, d[f] = dist(j);
  }
  return list;
}

double MaxErrorInside(HINTERPOL h, double (*f)(double, double), double lo, double hi) {
  auto g = Grid(h);
  double worst = 0;
  for (int i = 1; i <= I_GetNXi(h); i++)
    for (int j = 1; j <= I_GetNYi(h); j++) {
      double x = I_GetXi(h, i), y = I_GetYi(h, j);
      if (x < lo || x > hi || y < lo || y > hi) continue;
      worst = std::max(worst, std::fabs(g[i][j] - f(x, y)));
    }
  return worst;
}

double Quadratic(double x, double y) { return 1 + 2 * x - y + 0.5 * x * x + x * y - 0.3 * y * y; }

}  // namespace

TEST(InterAkima, QuadraticAndFrankeSurfacesAreReproducedClosely) {
  Points q = Points::Franke(300, 21);
  for (int i = 1; i <= q.n(); i++) q.z[i] = Quadratic(q.x[i], q.y[i]);
  HINTERPOL h = q.Create(I_AKIMA);
  ASSERT_EQ(I_SetGridMinMax(h, 41, 0, 1, 41, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  double eq = MaxErrorInside(h, Quadratic, 0.1, 0.9);
  EXPECT_LT(eq, 5e-3) << "quadratic";
  for (int i = 1; i <= q.n(); i += 7) {
    double z;
    ASSERT_EQ(I_GetSingleZValue(h, q.x[i], q.y[i], &z), 1);
    EXPECT_NEAR(z, q.z[i], 1e-12);
  }
  I_Destroy(h);

  Points f = Points::Franke(1000, 22);
  h = f.Create(I_AKIMA);
  ASSERT_EQ(I_SetGridMinMax(h, 51, 0, 1, 51, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  double ef = MaxErrorInside(h, Franke, 0.05, 0.95);
  std::printf("Akima max error inside: quadratic %.2e, Franke (1000 points) %.2e\n", eq, ef);
  EXPECT_LT(ef, 0.03);
  I_Destroy(h);
}

TEST(InterAkima, NeighbourSelectionFollowsThePlainScanEvenWithTies) {
  // A lattice has many equal distances; with 5000 points the selection takes
  // its grid-accelerated path, which must choose exactly what the scan does.
  Points p = Points::Lattice(100, 50, [](double x, double y) { return x * y; });
  Points r = Points::Franke(5000, 3);
  for (const Points* set : {&p, &r}) {
    HINTERPOL h = set->Create(I_AKIMA);
    ASSERT_EQ(I_SetGridMinMax(h, 3, 0, 1, 3, 0, 1), 1);
    ASSERT_EQ(I_Update(h), 1);
    const INTERPOLATOR* ip = Record(h);
    ASSERT_EQ(ip->ncp, 15);
    for (int i = 1; i <= ip->n; i += 37) {
      std::vector<int> got(ip->closest + (i - 1) * 15 + 1, ip->closest + i * 15 + 1);
      EXPECT_EQ(got, PlainSelection(ip, i)) << i;
    }
    I_Destroy(h);
  }
  Points four = {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 5}};
  HINTERPOL h = four.Create(I_AKIMA);
  ASSERT_EQ(I_Update(h), 1);
  EXPECT_EQ(Record(h)->ncp, 3);
  I_Destroy(h);
}

TEST(InterAkima, NodesOutsideTheHullGetStripOrWedgeValues) {
  Points p = Points::Franke(60, 9);
  for (int i = 1; i <= p.n(); i++) {  // squeeze the data into the middle
    p.x[i] = 0.3 + 0.4 * p.x[i];
    p.y[i] = 0.3 + 0.4 * p.y[i];
  }
  HINTERPOL h = p.Create(I_AKIMA);
  ASSERT_EQ(I_SetGridMinMax(h, 21, 0, 1, 21, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  auto g = Grid(h);
  for (int i = 1; i <= 21; i++)
    for (int j = 1; j <= 21; j++) {
      EXPECT_TRUE(std::isfinite(g[i][j]));
      EXPECT_LT(std::fabs(g[i][j]), 1e3) << i << "," << j;
    }
  // Both kinds of region were met: corners are wedges, edge middles strips.
  const INTERPOLATOR* ip = Record(h);
  LocCode ntl = ip->nt + ip->nl;
  int strip = 0, wedge = 0;
  for (double a = -1; a <= 2; a += 0.05) {
    for (double b : {-1.0, 2.0}) {
      LocCode code = LocatePoint(Record(h), a, b);
      if (code > ntl) (code / ntl == code % ntl ? strip : wedge)++;
    }
  }
  EXPECT_GT(strip, 0);
  EXPECT_GT(wedge, 0);
  I_Destroy(h);
}

TEST(InterAkima, DerivativesAreComputedOnceAndProgressCoversBothPasses) {
  Points p = Points::Franke(400, 31);
  ProgressLog::Reset();
  HINTERPOL h = p.Create(I_AKIMA, ProgressLog::Proc);
  ASSERT_EQ(I_SetGridMinMax(h, 10, 0, 1, 10, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  auto s1 = ProgressLog::Values(1), s2 = ProgressLog::Values(2);
  ASSERT_FALSE(s1.empty());
  EXPECT_EQ(s1.back(), 1000);
  EXPECT_TRUE(std::is_sorted(s1.begin(), s1.end()));
  EXPECT_EQ(std::adjacent_find(s1.begin(), s1.end()), s1.end());  // each value once
  ASSERT_FALSE(s2.empty());
  EXPECT_EQ(s2.back(), 100);
  EXPECT_TRUE(std::count(s2.begin(), s2.end(), 50) == 1);
  EXPECT_EQ(ProgressLog::Values(5).back(), 100);
  EXPECT_EQ(ProgressLog::Count(0, -3), 1);
  // A new grid reuses the derivatives: no stage 1 or 2 this time.
  ProgressLog::Reset();
  ASSERT_EQ(I_SetGridMinMax(h, 12, 0, 1, 12, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  EXPECT_EQ(ProgressLog::Count(1, -1), 0);
  EXPECT_EQ(ProgressLog::Count(2, -1), 0);
  EXPECT_EQ(ProgressLog::Count(5, -1), 1);
  I_Destroy(h);
  SetProgressProc(nullptr);
}

TEST(InterAkima, CancellingTheNeighbourStageDiscardsTheTables) {
  Points p = Points::Franke(300, 32);
  for (int stage : {1, 2}) {
    ProgressLog::Reset(stage, stage == 1 ? 500 : 60);
    HINTERPOL h = p.Create(I_AKIMA, ProgressLog::Proc);
    EXPECT_EQ(I_Update(h), -2);
    EXPECT_EQ(ProgressLog::Count(0, -3), 1);  // only the update's own end call
    EXPECT_EQ(Record(h)->have_derivatives, 0);
    EXPECT_EQ(Record(h)->closest, nullptr);
    ProgressLog::Reset();
    EXPECT_EQ(I_Update(h), 1);  // computed afresh
    EXPECT_EQ(ProgressLog::Count(1, -1), 1);
    I_Destroy(h);
  }
  SetProgressProc(nullptr);
}

TEST(InterAkima, LargeSetsReportEveryStepInOrderAndStopWhereAsked) {
  // Large sets select neighbours block-wise on several threads; the
  // procedure must still see 1, 2, ..., 1000 in order on this thread.
  Points p = Points::Franke(6000, 34);
  ProgressLog::Reset(1, 700);
  HINTERPOL h = p.Create(I_AKIMA, ProgressLog::Proc);
  EXPECT_EQ(I_Update(h), -2);
  std::vector<int> expect;
  for (int v = 1; v <= 700; v++) expect.push_back(v);
  EXPECT_EQ(ProgressLog::Values(1), expect);
  ProgressLog::Reset();
  EXPECT_EQ(I_Update(h), 1);
  std::vector<int> all = ProgressLog::Values(1);
  EXPECT_EQ(all.size(), 1000u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  std::vector<int> pd = ProgressLog::Values(2);
  EXPECT_EQ(pd.size(), 100u);  // 1..100 across the two passes, each once
  EXPECT_TRUE(std::is_sorted(pd.begin(), pd.end()));
  EXPECT_EQ(pd.back(), 100);
  // A repeat in the last block is found as well: point 5995 repeats point 1,
  // which holds its first neighbour slot from the start.
  p.x[5995] = p.x[1];
  p.y[5995] = p.y[1];
  HINTERPOL d = p.Create(I_AKIMA);
  EXPECT_EQ(I_Update(d), -1);
  I_Destroy(d);
  I_Destroy(h);
  SetProgressProc(nullptr);
}

TEST(InterAkima, ANeighbourOnTopOfThePointMakesTheDataDegenerate) {
  // Point 2 repeats point 1: it is point 1's first and nearest neighbour, so
  // every neighbour lies "on a line" through the two.
  Points p = Points::Franke(20, 33);
  p.x[2] = p.x[1];
  p.y[2] = p.y[1];
  HINTERPOL h = p.Create(I_AKIMA);
  EXPECT_EQ(I_Update(h), -1);
  I_SetInterpolationType(h, I_LINEAR);
  EXPECT_EQ(I_Update(h), 1);  // the triangulation itself copes with the repeat
  I_Destroy(h);
}

TEST(InterAkima, LocationCodesOfLongHullsDoNotOverflow) {
  // 34000 points in convex position (on a circle): every point is on the
  // hull, and a code il1 * (nt + nl) + il2 outside the far end of the hull
  // needs more than 31 bits. Akima's extrapolation of a plane is the plane.
  // The points are shuffled: in angular order the published neighbour rule
  // would make every point look at every other one.
  const int n = 34000;
  auto plane = [](double x, double y) { return 2 * x - y; };
  std::vector<int> order(n);
  for (int i = 0; i < n; i++) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(47));
  Points p;
  for (int k : order) {
    double a = 2 * 3.14159265358979 * k / n;
    p.add(std::cos(a), std::sin(a), plane(std::cos(a), std::sin(a)));
  }
  HINTERPOL h = p.Create(I_AKIMA);
  for (double a : {0.1, 2.0, 6.2}) {
    double x = 1.3 * std::cos(a), y = 1.3 * std::sin(a), z = 0;
    ASSERT_EQ(I_GetSingleZValue(h, x, y, &z), 1);
    EXPECT_NEAR(z, plane(x, y), 1e-3) << a;  // near-collinear neighbours: rough derivatives
  }
  const INTERPOLATOR* ip = Record(h);
  EXPECT_EQ(ip->nl, n);
  EXPECT_GT((double)ip->nl * (ip->nt + ip->nl), 2147483647.0);
  I_Destroy(h);
}

TEST(InterAkima, ASingleQueryBeforeTheGridLeavesItAsItWas) {
  // Points spread from 1e-317 to 1e303 (a fuzzer's find). One single query
  // at the first point left a location code in the cache that a node far
  // outside then took over: a first grid gave -1.7e-79 there, the same grid
  // after the query 9.9e180. Every node must come out the same.
  Points p = {{0.037, 1.074, 0},
              {0.137, 1.274, 0.8414709848078965},
              {0.237, 1.4914899661599192, 0.90929742682568171},
              {0.337, 1.674, 0.14111953122270901},
              {0.437, 0, 0},
              {9.124581901150671e-313, 0, 0},
              {0, 0, -2.0870749086945011e-254},
              {8.1564210527510541e-317, 0, 0},
              {0, 0, -1.5897254043492614e+190},
              {-5.8888157242230996e-30, 1.9125124087005947e-180, -1.4586894788611404e-244},
              {-3.2667717276730472e-299, 7.9801442598200743e+66, 5.5660292431970098e-308},
              {1.0430050289844623e-309, 1.0430882510068893e-309, 1.3481888058318761e-309},
              {1.8645002837884022, -0.7568024953079282, -1.4578166355866806e+225},
              {3.4984872495277019e-297, 2.5716677607564117e+303, 3.3153600491757355e-309},
              {2.985053348604086e-315, 6.2167944251564881e-317, 4.5614014099439074e-305},
              {5.5092828736638306e-304, 1.135674663499158e+274, 1.3351138579652286e-305}};
  std::vector<std::vector<double>> grids;
  for (bool query : {false, true}) {
    HINTERPOL h = p.Create(I_AKIMA);
    ASSERT_EQ(I_SetGridMinMax(h, 8, I_GetXMin(h), I_GetXMax(h), 8, I_GetYMin(h), I_GetYMax(h)), 1);
    double z;
    if (query) {
      ASSERT_EQ(I_GetSingleZValue(h, p.x[1], p.y[1], &z), 1);
    }
    ASSERT_EQ(I_Update(h), 1);
    grids.push_back({});
    for (const auto& row : Grid(h)) grids.back().insert(grids.back().end(), row.begin(), row.end());
    I_Destroy(h);
  }
  ASSERT_EQ(grids[0].size(), grids[1].size());
  for (size_t k = 0; k < grids[0].size(); k++)
    EXPECT_TRUE(grids[0][k] == grids[1][k] || (std::isnan(grids[0][k]) && std::isnan(grids[1][k]))) << k;
}
