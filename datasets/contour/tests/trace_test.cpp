// The isoline tracer on hand-made grids, and against contourpy's lines on a
// random smooth grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "contour_test_util.h"

namespace {

// code combines two numbers. Its last digit is the pen flag: 2 and 4 start and end an open line, 3
// and 5 a closed one, 1 is a point between, and 6 is the initial call. The tens are 1 when a
// single level is traced.
struct Call {
  double x, y;
  int code;
};

// Traces the levels on z (rows of y, x fastest; nodes at 1, 2, ... so that
// world and grid coordinates agree) and records every reported point.
struct Traced {
  Traced(const std::vector<std::vector<double>>& rows, const std::vector<double>& levels,
         int connection = 0) {
    grid = MakeGrid(rows);
    ok = grid.Init(cs);
    // Must be set before ApplyIsoConfig, which does the tracing. The lambda holds this, so a
    // Traced object has to stay where it was built.
    cs.SetTraceObserver([this](double x, double y, int code) { calls.push_back({x, y, code}); });
    auto cfg = MakeConfig(levels);
    cfg->connection = int16_t(connection);
    cs.ApplyIsoConfig(0, *cfg);
  }
  // Flags (code modulo 10) of the calls after the initial pen call.
  std::vector<int> Flags() const {
    std::vector<int> f;
    // Starting at 1 skips the pen call and also copes with an empty list.
    for (size_t i = 1; i < calls.size(); ++i) f.push_back(calls[i].code % 10);
    return f;
  }
  // Declared before cs and therefore destroyed after it, so the grid outlives the set built from
  // it.
  TestGrid grid;
  CContour cs;
  bool ok = false;
  std::vector<Call> calls;
};

TEST(Trace, ClosedLineAroundAMaximum) {
  Traced t({{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {0.5});
  // The line crosses the four edges around the centre at their midpoints, and the closing call
  // repeats the first point: five points for four crossings.
  EXPECT_EQ(t.Flags(), (std::vector<int>{3, 1, 1, 1, 5}));
  ASSERT_EQ(t.cs.levels().size(), 1u);
  const CPolygon& P = *t.cs.levels()[0]->isolines()[0]->polygon();
  ASSERT_EQ(P.count(), 5);
  EXPECT_EQ(P[1].x, P[5].x);
  EXPECT_EQ(P[1].y, P[5].y);
  EXPECT_EQ(t.calls[0].code, 6);
  EXPECT_EQ(t.calls[0].x, 1.0);
}

TEST(Trace, LevelEqualToNodesPassesThroughThem) {
  // The nodes of value 0.5 are the larger ends of their edges to the corners
  // (crossed there) and the smaller ends towards the centre (not crossed).
  Traced t({{0, 0.5, 0}, {0.5, 1, 0.5}, {0, 0.5, 0}}, {0.5});
  // All crossed edges lie on the border: four lines, one per cell.
  ASSERT_EQ(t.cs.levels().size(), 1u);
  // In each cell two edges leave the corner and are crossed at their far ends, giving a two-point
  // line. The eight end points fall on four nodes, since neighbouring cells share one, hence the
  // duplicates removed below.
  EXPECT_EQ(t.cs.levels()[0]->isolines().size(), 4u);
  std::vector<std::pair<double, double>> pts;
  for (auto& line : t.cs.levels()[0]->isolines()) {
    const CPolygon& P = *line->polygon();
    for (int i = 1; i <= P.count(); ++i) pts.push_back({P[i].x, P[i].y});
  }
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  EXPECT_EQ(pts, (std::vector<std::pair<double, double>>{{1, 2}, {2, 1}, {2, 3}, {3, 2}}));
}

TEST(Trace, LevelsOutsideTheDataMakeNoLevel) {
  // The data runs from 0 to 3, so one value lies below it and two above.
  Traced t({{0, 1}, {2, 3}}, {-1, 3.5, 10});
  EXPECT_EQ(t.Flags(), std::vector<int>{});
  EXPECT_TRUE(t.cs.levels().empty());
}

TEST(Trace, BorderToBorderLineIsReportedOnce) {
  Traced t({{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}, {1.5});
  EXPECT_EQ(t.Flags(), (std::vector<int>{2, 1, 4}));
  ASSERT_EQ(t.cs.levels().size(), 1u);
  EXPECT_EQ(t.cs.levels()[0]->isolines().size(), 1u);
  // The initial pen call is left out because its position is not on the line.
  for (const Call& c : std::vector<Call>(t.calls.begin() + 1, t.calls.end())) {
    EXPECT_DOUBLE_EQ(c.x, 1.5);
    EXPECT_EQ(c.code / 10, 1);
  }
}

TEST(Trace, HolesEndLinesLikeTheBorder) {
  // A huge value, NaN and infinity must all count as missing data.
  for (double hole : {1e37, double(NAN), double(INFINITY)}) {
    std::vector<std::vector<double>> rows(6, std::vector<double>{1, 2, 3, 4, 5, 6});
    rows[3][3] = hole;  // node (4, 4)
    Traced t(rows, {3.5});
    // The level runs along x = 3.5 and would cross the edge from (3, 4) to (4, 4), which the hole
    // removes. That leaves three points at y = 1 .. 3 and two at y = 5 and 6.
    EXPECT_EQ(t.Flags(), (std::vector<int>{2, 1, 4, 2, 4})) << hole;
    ASSERT_EQ(t.cs.levels().size(), 1u);
    std::vector<std::pair<double, double>> ends;
    for (auto& line : t.cs.levels()[0]->isolines()) {
      const CPolygon& P = *line->polygon();
      // Lower end first, so the check does not depend on the direction of tracing; the sort below
      // does the same for the order of the lines.
      ends.push_back({std::min(P[1].y, P[P.count()].y), std::max(P[1].y, P[P.count()].y)});
      for (int i = 1; i <= P.count(); ++i) EXPECT_DOUBLE_EQ(P[i].x, 3.5);
    }
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::pair<double, double>>{{1, 3}, {5, 6}})) << hole;
  }
}

TEST(Trace, SaddlePairings) {
  // Corners (1,1) = 1, (2,1) = 0, (1,2) = 0, (2,2) = 1. At 0.4 the top
  // crossing (x 1.4) lies left of the bottom one (x 1.6): top pairs with
  // left, bottom with right. At 0.6 the other way round.
  struct Case {
    double level;
    std::vector<std::vector<std::pair<double, double>>> segments;
  } cases[] = {
      {0.4, {{{1, 1.6}, {1.4, 2}}, {{1.6, 1}, {2, 1.4}}}},
      {0.6, {{{1, 1.4}, {1.4, 1}}, {{1.6, 2}, {2, 1.6}}}},
  };
  for (const Case& c : cases) {
    Traced t({{1, 0}, {0, 1}}, {c.level});
    ASSERT_EQ(t.cs.levels().size(), 1u);
    std::vector<std::vector<std::pair<double, double>>> got;
    for (auto& line : t.cs.levels()[0]->isolines()) {
      const CPolygon& P = *line->polygon();
      ASSERT_EQ(P.count(), 2);
      std::vector<std::pair<double, double>> s{{P[1].x, P[1].y}, {P[2].x, P[2].y}};
      // Interpolation leaves rounding errors in the last digits; nine decimals bring the
      // coordinates back to the literals, so that exact comparison works.
      for (auto& p : s) p = {std::round(p.first * 1e9) / 1e9, std::round(p.second * 1e9) / 1e9};
      std::sort(s.begin(), s.end());
      got.push_back(s);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.segments) << c.level;
  }
}

TEST(Trace, LongLinesGrowTheBufferKeepingEveryPoint) {
  const int n = 120;
  std::vector<std::vector<double>> rows(3, std::vector<double>(n));
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < n; ++i) rows[size_t(j)][size_t(i)] = j + 0.001 * i;
  // The middle row holds 1 to 1.119 and the top row 2 or more, so 1.2 crosses each of the 120
  // vertical edges between them and no horizontal one: one point per column.
  Traced t(rows, {1.2});
  EXPECT_GT(t.cs.bufferCapacity(), n);
  ASSERT_EQ(t.cs.levels().size(), 1u);
  const CPolygon& P = *t.cs.levels()[0]->isolines()[0]->polygon();
  ASSERT_EQ(P.count(), n);
  const bool forward = P[1].x < P[n].x;
  for (int i = 1; i <= n; ++i) {
    // The line may be traced from either side; when it runs backwards, point 1 belongs to node
    // 120.
    const int node = forward ? i : n + 1 - i;
    EXPECT_DOUBLE_EQ(P[i].x, node);
    // The edge starts at y = 2 and z rises by 1 along it, so the height is 2 plus what is missing
    // to 1.2: 2.2 at node 1, 2.081 at node 120.
    EXPECT_NEAR(P[i].y, 2 + (1.2 - (1 + 0.001 * (node - 1))), 1e-12);
  }
}

TEST(Trace, UnsmoothableSplineLineKeepsItsPoints) {
  // Every point of this line is the centre node: smoothing has nothing to
  // fit, and the level gets the traced points rather than made-up ones.
  Traced t({{0, 0, 0}, {0, 0.5, 0}, {0, 0, 0}}, {0.5}, 1);
  ASSERT_EQ(t.cs.levels().size(), 1u);
  const CPolygon& P = *t.cs.levels()[0]->isolines()[0]->polygon();
  ASSERT_EQ(P.count(), 5);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(P[i].x, 2);
    EXPECT_EQ(P[i].y, 2);
  }
}

// ---- contourpy's crossing points ------------------------------------------------------

std::map<double, std::vector<std::vector<G_DPOINT>>> ReadLines(const std::string& path) {
  // Each "level" heading starts a new line, and repeated headings of one level collect under the
  // same key. The first row must be a heading, since a point is added to the last line opened. An
  // unreadable file gives an empty map, which the caller's size check catches.
  std::map<double, std::vector<std::vector<G_DPOINT>>> out;
  std::ifstream in(path);
  std::string line;
  double level = 0;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    if (line.rfind("level ", 0) == 0) {
      std::string w;
      ss >> w >> level;
      out[level].emplace_back();
      continue;
    }
    G_DPOINT p{};
    ss >> p.x >> p.y;
    out[level].back().push_back(p);
  }
  return out;
}

// Closed lines repeat their first point, so duplicates are dropped before counting. Sorting brings
// equal points together, and comparing with the last one kept is then enough.
std::vector<G_DPOINT> Unique(std::vector<G_DPOINT> v) {
  std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<G_DPOINT> out;
  for (auto& p : v)
    if (out.empty() || std::fabs(out.back().x - p.x) > 1e-12 || std::fabs(out.back().y - p.y) > 1e-12)
      out.push_back(p);
  return out;
}

TEST(Trace, CrossingPointsEqualContourpy) {
  TestGrid g;
  ASSERT_TRUE(ReadGridFile(std::string(CONTOUR_TEST_DATA) + "/random_grid.txt", &g));
  const auto ref = ReadLines(std::string(CONTOUR_TEST_DATA) + "/random_lines.txt");
  ASSERT_EQ(ref.size(), 5u);
  std::vector<double> levels;
  for (auto& [v, lines] : ref) levels.push_back(v);
  CContour cs;
  ASSERT_TRUE(g.Init(cs));
  cs.ApplyIsoConfig(0, *MakeConfig(levels));
  ASSERT_EQ(cs.levels().size(), 5u);
  for (auto& [v, lines] : ref) {
    // The lookup uses the same double that was read from the file and put in the table, so no
    // tolerance is involved.
    const CContourValue* lv = cs.FindLevel(v);
    ASSERT_TRUE(lv) << v;
    EXPECT_EQ(lv->isolines().size(), lines.size()) << v;
    std::vector<G_DPOINT> mine, theirs;
    for (auto& l : lines) theirs.insert(theirs.end(), l.begin(), l.end());
    for (auto& il : lv->isolines()) {
      const CPolygon& P = *il->polygon();
      for (int i = 1; i <= P.count(); ++i) mine.push_back(P[i]);
    }
    // Two tracers may start a line elsewhere or run it the other way, so only the sets of points
    // are compared, along with the number of lines.
    mine = Unique(mine);
    theirs = Unique(theirs);
    // Has to stop the test on a mismatch, as the loop below indexes both lists with one counter.
    ASSERT_EQ(mine.size(), theirs.size()) << v;
    for (size_t i = 0; i < mine.size(); ++i) {
      EXPECT_NEAR(mine[i].x, theirs[i].x, 1e-12) << v << " #" << i;
      EXPECT_NEAR(mine[i].y, theirs[i].y, 1e-12) << v << " #" << i;
    }
  }
}

}  // namespace
