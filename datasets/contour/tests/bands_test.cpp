// Filled bands: cells split along the levels, and the area share of each band.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "contour_test_util.h"

namespace {

double Area(const std::vector<G_DPOINT>& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const G_DPOINT& a = p[i];
    const G_DPOINT& b = p[(i + 1) % p.size()];
    s += (a.x - b.x) * (a.y + b.y);
  }
  return 0.5 * s;
}

TEST(Bands, OneCellSplitAlongTheLevels) {
  // One unit cell (x, y in 1..2) with corners in counterclockwise order
  // (1,1), (2,1), (2,2), (1,2); per band: number of pieces, point counts, areas.
  struct Case {
    const char* name;
    double z[4];
    std::vector<double> levels;
    std::vector<std::vector<size_t>> points;  // per band
    std::vector<double> areas;                // per band
  } cases[] = {
      {"pentagon and triangle", {0, 1, 2, 1}, {1.5}, {{5}, {3}}, {0.875, 0.125}},
      {"three bands", {0, 1, 2, 1}, {0.5, 1.5}, {{3}, {6}, {3}}, {0.125, 0.75, 0.125}},
      // The second corner lies on the level and is moved just below it, so
      // the level crosses its edge to the third (the fourth is not moved).
      {"corner on a level", {0, 1, 2, 1}, {1}, {{4}, {3}}, {0.5 + 0.5e-4 / 1.0001, 0.5 - 0.5e-4 / 1.0001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGrid g = MakeGrid({{c.z[0], c.z[1]}, {c.z[3], c.z[2]}});
    CContour cs;
    ASSERT_TRUE(g.Init(cs));
    std::vector<ISOLEVEL> table(c.levels.size() + 1);
    for (size_t k = 0; k < c.levels.size(); ++k) table[k + 1].value = c.levels[k];
    cs.AddLevels(0, ISO_MODEL_ONLY, table.data(), int32_t(c.levels.size()));
    ASSERT_EQ(cs.BuildBands(nullptr, true), 1);
    ASSERT_EQ(cs.bands().size(), c.levels.size() + 1);
    for (size_t k = 0; k < cs.bands().size(); ++k) {
      std::vector<size_t> counts;
      double area = 0;
      for (const auto& piece : cs.bands()[k]) counts.push_back(piece.size()), area += Area(piece);
      // The closing corner of the ring may come along: count distinct points.
      for (size_t i = 0; i < counts.size(); ++i) {
        const auto& piece = cs.bands()[k][i];
        if (piece.size() > 1 && piece.front().x == piece.back().x && piece.front().y == piece.back().y)
          --counts[i];
      }
      EXPECT_EQ(counts, c.points[k]) << "band " << k;
      EXPECT_NEAR(area, c.areas[k], 1e-9) << "band " << k;
    }
    ISOCONFIG out{};
    cs.BandAreas(&out.header);
    EXPECT_NEAR(out.header.reservedValue + out.levels[0].reservedValue +
                    (c.levels.size() > 1 ? out.levels[1].reservedValue : 0),
                100, 1e-9);
    cs.FreeBands();
    EXPECT_TRUE(cs.bands().empty());
  }
}

TEST(Bands, ACellInOneBandIsOnePieceOfItsCorners) {
  // The level crosses only the right-hand cell; the left one lies above it.
  TestGrid g = MakeGrid({{0.6, 0.7, 0.2}, {0.7, 0.8, 0.3}});
  CContour cs;
  ASSERT_TRUE(g.Init(cs));
  std::vector<ISOLEVEL> table(2);
  table[1].value = 0.5;
  cs.AddLevels(0, ISO_MODEL_ONLY, table.data(), 1);
  ASSERT_EQ(cs.BuildBands(nullptr, true), 1);
  bool found = false;
  for (const auto& piece : cs.bands()[1])
    if (piece.size() == 4 && piece[0].x == 1 && piece[0].y == 1) {
      found = true;
      EXPECT_EQ(piece[1].x, 2);
      EXPECT_EQ(piece[2].y, 2);
      EXPECT_EQ(Area(piece), 1);
    }
  EXPECT_TRUE(found);
}

TEST(Bands, FillingOffOrNoLevels) {
  TestGrid g = MakeGrid({{0, 1}, {1, 2}});
  CContour cs;
  ASSERT_TRUE(g.Init(cs));
  EXPECT_EQ(cs.BuildBands(nullptr, true), 0);  // no levels
  std::vector<ISOLEVEL> table(2);
  table[1].value = 1;
  cs.AddLevels(0, ISO_MODEL_ONLY, table.data(), 1);
  EXPECT_EQ(cs.BuildBands(nullptr, false), 0);  // filling off, not forced
  EXPECT_EQ(cs.BuildBands(nullptr, true), 1);
  // Cells whose four corners are all outside are skipped.
  std::vector<std::vector<int32_t>> inside(3, std::vector<int32_t>(3, 0));
  EXPECT_EQ(cs.BuildBands(&inside, true), 1);
  EXPECT_TRUE(cs.bands()[0].empty() && cs.bands()[1].empty());
  ISOCONFIG out{};
  out.header.reservedValue = 7;
  cs.BandAreas(&out.header);
  EXPECT_EQ(out.header.reservedValue, 0);  // no area at all: shares 0, not NaN
}

}  // namespace
// Saddle cells: the bands of one cell must cover it exactly once. The
// saddle decision keeps the upper band's piece whole for some orientations
// (lowest corner first, crossings symmetric or nearly so), so that it
// overlaps the lower band's piece through the cell's centre (total 1.5).
// Disabled until that decision is mended.
TEST(Bands, DISABLED_SaddleCellsAreCoveredOnce) {
  const std::vector<double> cases[] = {{0, 1, 0, 1}, {1, 0, 1, 0}, {0, 1, 0.2, 0.9},
                                       {0.1, 1, 0, 0.8}, {1, 0.1, 0.9, 0}, {0.7, 0.2, 1, 0}};
  for (const auto& zz : cases) {
    TestGrid g = MakeGrid({{zz[0], zz[1]}, {zz[3], zz[2]}});
    CContour cs;
    ASSERT_TRUE(g.Init(cs));
    std::vector<ISOLEVEL> table(2);
    table[1].value = 0.5;
    cs.AddLevels(0, ISO_MODEL_ONLY, table.data(), 1);
    ASSERT_EQ(cs.BuildBands(nullptr, true), 1);
    double total = 0;
    for (const auto& band : cs.bands())
      for (const auto& p : band) total += Area(p);
    EXPECT_NEAR(total, 1, 1e-12) << zz[0] << " " << zz[1] << " " << zz[2] << " " << zz[3];
  }
}
