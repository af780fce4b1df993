// Filled bands: cells split along the levels, and the area share of each band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <string>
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
// Saddle cells: the bands of one cell cover it exactly once, and the
// corners' mean decides which pair of corners is joined through the centre.
TEST(Bands, SaddleCellsAreCoveredOnce) {
  struct Case {
    std::vector<double> z, levels;
    std::vector<size_t> pieces;  // per band
  } cases[] = {
      {{0, 1, 0, 1}, {0.5}, {1, 2}},  // mean on the level: the low corners joined
      {{1, 0, 1, 0}, {0.5}, {1, 2}},
      {{0, 1, 0.2, 0.9}, {0.5}, {2, 1}},  // mean 0.525: the high corners joined
      {{0.1, 1, 0, 0.8}, {0.5}, {1, 2}},  // mean 0.475
      {{1, 0.1, 0.9, 0}, {0.5}, {1, 2}},
      {{0.7, 0.2, 1, 0}, {0.5}, {1, 2}},
      {{0, 1, 0, 1}, {0.3, 0.7}, {2, 1, 2}},  // the middle band holds the centre
      {{0, 1, 0, 1}, {0.2, 0.4}, {2, 2, 1}},  // the upper band holds it
      {{0, 1, 0, 1}, {0.6, 0.8}, {1, 2, 2}},  // the lower band holds it
  };
  for (const Case& c : cases) {
    const auto& zz = c.z;
    SCOPED_TRACE(::testing::Message() << zz[0] << " " << zz[1] << " " << zz[2] << " " << zz[3] << " with "
                                      << c.levels.size() << " levels from " << c.levels[0]);
    TestGrid g = MakeGrid({{zz[0], zz[1]}, {zz[3], zz[2]}});
    CContour cs;
    ASSERT_TRUE(g.Init(cs));
    std::vector<ISOLEVEL> table(c.levels.size() + 1);
    for (size_t k = 0; k < c.levels.size(); ++k) table[k + 1].value = c.levels[k];
    cs.AddLevels(0, ISO_MODEL_ONLY, table.data(), int32_t(c.levels.size()));
    ASSERT_EQ(cs.BuildBands(nullptr, true), 1);
    double total = 0;
    std::vector<size_t> pieces;
    for (const auto& band : cs.bands()) {
      pieces.push_back(band.size());
      for (const auto& p : band) {
        EXPECT_GT(Area(p), 0);  // every piece counterclockwise, none degenerate
        total += Area(p);
      }
    }
    EXPECT_NEAR(total, 1, 1e-12);
    EXPECT_EQ(pieces, c.pieces);
  }
}

// Franke's function with a ripple on a 200 x 200 grid, 20 levels: every
// band's area agrees with contourpy's filled polygons (make_band_areas.py).
TEST(Bands, AreasAgreeWithAReferenceFill) {
  std::vector<double> ref;
  {
    std::ifstream in(std::string(CONTOUR_TEST_DATA) + "/band_areas.txt");
    double v;
    while (in >> v) ref.push_back(v);
  }
  ASSERT_EQ(ref.size(), 21u);
  const int n = 200;
  TestGrid g;
  g.nx = g.ny = n;
  for (int i = 0; i < n; ++i) g.x.push_back(double(i) / (n - 1)), g.y.push_back(double(i) / (n - 1));
  g.z.assign(n + 1, std::vector<double>(n + 1, 0));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const double x = g.x[size_t(i)], y = g.y[size_t(j)];
      g.z[size_t(i)][size_t(j)] =
          0.75 * std::exp(-((9 * x - 2) * (9 * x - 2) + (9 * y - 2) * (9 * y - 2)) / 4) +
          0.75 * std::exp(-(9 * x + 1) * (9 * x + 1) / 49 - (9 * y + 1) / 10) +
          0.5 * std::exp(-((9 * x - 7) * (9 * x - 7) + (9 * y - 3) * (9 * y - 3)) / 4) -
          0.2 * std::exp(-(9 * x - 4) * (9 * x - 4) - (9 * y - 7) * (9 * y - 7)) +
          0.05 * std::sin(40 * x) * std::cos(37 * y);
    }
  CContour cs;
  ASSERT_TRUE(g.Init(cs));
  std::vector<ISOLEVEL> table(21);
  for (int k = 0; k < 20; ++k) table[size_t(k) + 1].value = 1.2 * (k + 0.5) / 20;
  cs.AddLevels(0, ISO_MODEL_ONLY, table.data(), 20);
  ASSERT_EQ(cs.BuildBands(nullptr, true), 1);
  ASSERT_EQ(cs.bands().size(), 21u);
  double total = 0;
  for (size_t k = 0; k < 21; ++k) {
    double a = 0;
    for (const auto& p : cs.bands()[k]) a += Area(p);
    total += a;
    EXPECT_NEAR(a, ref[k], 1e-3 * std::max(ref[k], 0.01)) << "band " << k;
  }
  EXPECT_NEAR(total, 1, 1e-12);
}

TEST(Bands, CellsWithAHoleAreLeftUnfilled) {
  // The middle column's top node is a hole: only the two lower cells fill.
  TestGrid g = MakeGrid({{0, 1, 2}, {0, 1, 2}, {0, std::nan(""), 2}});
  CContour cs;
  ASSERT_TRUE(g.Init(cs));
  std::vector<ISOLEVEL> table(2);
  table[1].value = 0.5;
  cs.AddLevels(0, ISO_MODEL_ONLY, table.data(), 1);
  ASSERT_EQ(cs.BuildBands(nullptr, true), 1);
  double total = 0;
  for (const auto& band : cs.bands())
    for (const auto& p : band) total += Area(p);
  EXPECT_NEAR(total, 2, 1e-12);
}
