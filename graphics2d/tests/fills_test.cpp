// Polygons, rectangles, hatch fills, surfaces, contour fills and markers,
// checked as the device calls they make on a recording context (integer
// geometry is exact), plus pixel checks where the visible result matters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "duv2a/duv2a_fill.h"
#include "g_context_p.h"

namespace {

std::string Text(const GdiRecord& r) {
  std::string s = GdiOpName(r.op);
  for (int32_t v : r.args) s += " " + std::to_string(v);
  return s;
}

bool IsDrawing(GdiOp op) {
  switch (op) {
    case GdiOp::MoveTo: case GdiOp::LineTo: case GdiOp::Polyline: case GdiOp::Polygon:
    case GdiOp::PolyPolygon: case GdiOp::Rectangle: case GdiOp::RoundRect: case GdiOp::Ellipse:
      return true;
    default:
      return false;
  }
}

// The drawing calls, as text ("Ellipse 900 2100 1101 1899").
std::vector<std::string> Draws(const GdiRecordDC& rec) {
  std::vector<std::string> out;
  for (const GdiRecord& r : rec.Records())
    if (IsDrawing(r.op)) out.push_back(Text(r));
  return out;
}

std::vector<const GdiRecord*> Ops(const GdiRecordDC& rec, GdiOp op) {
  std::vector<const GdiRecord*> out;
  for (const GdiRecord& r : rec.Records())
    if (r.op == op) out.push_back(&r);
  return out;
}

// Segments drawn as MoveTo + LineTo pairs, or as two-point polylines.
struct Seg {
  int x0, y0, x1, y1;
  bool operator==(const Seg&) const = default;
};
// The same with every segment running left to right (bottom to top).
std::vector<Seg> Segments(const GdiRecordDC& rec);
std::vector<Seg> Normalised(const GdiRecordDC& rec) {
  std::vector<Seg> s = Segments(rec);
  for (Seg& g : s)
    if (g.x0 > g.x1 || (g.x0 == g.x1 && g.y0 > g.y1)) g = Seg{g.x1, g.y1, g.x0, g.y0};
  return s;
}
std::vector<Seg> Segments(const GdiRecordDC& rec) {
  std::vector<Seg> out;
  const auto& r = rec.Records();
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].op == GdiOp::MoveTo && i + 1 < r.size() && r[i + 1].op == GdiOp::LineTo) {
      out.push_back({r[i].args[0], r[i].args[1], r[i + 1].args[0], r[i + 1].args[1]});
      ++i;
    } else if (r[i].op == GdiOp::Polyline && r[i].args.size() == 4) {
      out.push_back({r[i].args[0], r[i].args[1], r[i].args[2], r[i].args[3]});
    }
  }
  return out;
}

// A context on a recording device where world and logical coordinates are
// the same (1000 x 1000 world units in a 10 cm viewport, logical y 0 at
// world y 0), clipping to a wide window so that far points stay in.
struct Fills : ::testing::Test {
  static constexpr int W = 1000, H = 1000;
  GdiRecordDC rec{W, H};
  HANDL h = 0;
  void SetUp() override {
    h = G_Create(&rec, 0, W, H);
    ASSERT_NE(h, 0);
    ASSERT_EQ(G_SetWindow(h, 0, 1000, 0, 1000), 1);
    ASSERT_EQ(G_SetViewport(h, 0, 10, H / 100.0, H / 100.0 + 10), 1);
    ASSERT_EQ(G_SetTransformation(h, 1), 1);
    ASSERT_EQ(G_SetClipWindow(h, -1e6, 1e6, -1e6, 1e6), 1);
    GdiPoint p{};
    G_WCtoLC(h, 123, 456, &p);
    ASSERT_EQ(p, (GdiPoint{123, 456}));
    G_SetLine(h, 0, 1, 0);
    rec.Clear();
  }
  void TearDown() override {
    gdi_set_escape_poll(nullptr);
    EXPECT_EQ(G_Destroy(h), 1);
  }
};

// An Escape key that goes down at the given poll (1-based) and stays down.
int g_pollsLeft = 0;
int EscapeAfter() { return --g_pollsLeft < 0 ? 1 : 0; }
void PressEscapeAtPoll(int k) {
  g_pollsLeft = k - 1;
  gdi_set_escape_poll(EscapeAfter);
}

// ---- segment intersection ----

TEST(Geometry, SegmentsIntersectByOrientation) {
  struct Case {
    double p[2], q[2], r[2], s[2];
    int hit;
    double x, y;
  } cases[] = {
      {{0, 0}, {10, 0}, {5, -5}, {5, 5}, 1, 5, 0},     // plain crossing
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, 5, 5},   // diagonals
      {{0, 0}, {10, 0}, {12, -5}, {12, 5}, 0, 0, 0},   // beyond the end of PQ
      {{0, 0}, {10, 0}, {5, 1}, {5, 5}, 0, 0, 0},      // above PQ
      {{0, 0}, {10, 0}, {5, 0}, {5, -5}, 1, 5, 0},     // R on PQ, S below: counts
      {{0, 0}, {10, 0}, {5, 0}, {5, 5}, 0, 0, 0},      // R on PQ, S above: does not
      {{0, 0}, {10, 0}, {2, 0}, {8, 0}, 0, 0, 0},      // collinear overlap: both +1
  };
  for (const Case& c : cases) {
    double out[2] = {-99, -99};
    EXPECT_EQ(SegmentsIntersect(c.p, c.q, c.r, c.s, out), c.hit) << c.r[0] << "," << c.r[1];
    if (c.hit) {
      EXPECT_DOUBLE_EQ(out[0], c.x);
      EXPECT_DOUBLE_EQ(out[1], c.y);
    }
  }
  // Parallel carrier lines give P.
  double p[2] = {1, 2}, q[2] = {5, 2}, r[2] = {0, 7}, s[2] = {9, 7}, out[2];
  LineIntersection(p, q, r, s, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
}

// ---- polygons and rectangles ----

TEST_F(Fills, RectAngleTruncatesEveryRotatedCorner) {
  const double size[2] = {2, 1};
  G_SetTransformation(h, 0);  // page units: 100 logical units each
  G_SetDeviceSize(h, W, H);
  // Page (10, 20 + H/100) maps to logical (1000, 2000).
  const double y = (2000.0 + H) / 100;
  ASSERT_EQ(G_RectAngle(h, 10, y, size, 0), 1);
  ASSERT_EQ(G_RectAngle(h, 10, y, size, 90), 1);
  EXPECT_EQ(Draws(rec), (std::vector<std::string>{
                            "Polygon 900 1950 900 2050 1100 2050 1100 1950",
                            "Polygon 1049 1900 950 1900 951 2100 1050 2100"}));
}

TEST_F(Fills, RectanglesAndPolygons) {
  EXPECT_EQ(G_Rect(h, 10, 20, 110.7, 220.9), 1);
  EXPECT_EQ(G_RoundRect(h, 10, 20, 110, 220, 0.257), 1);
  const G_DPOINT tri[3] = {{0, 0}, {100.9, 0}, {50, 80.5}};
  EXPECT_EQ(G_Polygon(h, tri, 3), 1);
  const double xs[3] = {0, -100.9, 50}, ys[3] = {0, 0, -80.5};
  EXPECT_EQ(G_PolygonXY(h, xs, ys, 3), 1);
  EXPECT_EQ(Draws(rec), (std::vector<std::string>{"Rectangle 10 220 110 20",
                                                  "RoundRect 10 220 110 20 25 25",
                                                  "Polygon 0 0 100 0 50 80",
                                                  "Polygon 0 0 -100 0 50 -80"}));
  EXPECT_EQ(G_Polygon(h, tri, -1), 0);
  EXPECT_EQ(G_Polygon(h, nullptr, 3), 0);
  EXPECT_EQ(G_Polygon(0, tri, 3), 0);
  EXPECT_EQ(G_Rect(0, 0, 0, 1, 1), 0);
}

TEST_F(Fills, PolygonGrowsItsBufferAndPollsEscape) {
  std::vector<G_DPOINT> pts(3000);
  std::vector<double> xs(3000), ys(3000);
  for (int i = 0; i < 3000; ++i) {
    pts[size_t(i)] = {std::cos(i * 0.002) * 400, std::sin(i * 0.002) * 400};
    xs[size_t(i)] = pts[size_t(i)].x;
    ys[size_t(i)] = pts[size_t(i)].y;
  }
  ASSERT_EQ(G_Polygon(h, pts.data(), 3000), 1);
  auto polys = Ops(rec, GdiOp::Polygon);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0]->args.size(), 6000u);
  // Polls at points 0, 1024 and 2048: down at the third poll, nothing drawn.
  rec.Clear();
  PressEscapeAtPoll(3);
  EXPECT_EQ(G_Polygon(h, pts.data(), 3000), 0);
  EXPECT_TRUE(Draws(rec).empty());
  // The separate-array form does not poll.
  PressEscapeAtPoll(1);
  EXPECT_EQ(G_PolygonXY(h, xs.data(), ys.data(), 3000), 1);
  EXPECT_EQ(Draws(rec).size(), 1u);
}

// ---- hatch fills ----

std::vector<int> Ys(const std::vector<Seg>& s) {
  std::vector<int> v;
  for (const Seg& g : s) {
    EXPECT_EQ(g.y0, g.y1);
    v.push_back(g.y0);
  }
  return v;
}
std::vector<int> Xs(const std::vector<Seg>& s) {
  std::vector<int> v;
  for (const Seg& g : s) {
    EXPECT_EQ(g.x0, g.x1);
    v.push_back(g.x0);
  }
  return v;
}
std::vector<int> Steps(int from, int by, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(from + i * by);
  return v;
}

TEST_F(Fills, HatchRectLinesAndOffsets) {
  struct Case {
    uint8_t flags;
    int16_t offset;
    std::vector<int> at;
  } cases[] = {
      {0x01, 0, Steps(100, 100, 10)},  // none at 0
      {0x01, 30, Steps(70, 100, 10)},
      {0x01, -30, Steps(30, 100, 10)},
      {0x01, 130, Steps(70, 100, 10)},  // the remainder of the offset counts
      {0x04, 30, Steps(30, 100, 10)},
      {0x04, 0, Steps(0, 100, 11)},
  };
  for (const Case& c : cases) {
    rec.Clear();
    G_HATCHSTYLE hs{c.flags, 0, 100, c.offset, 1, 0, 0};
    EXPECT_EQ(G_FillHatchRect(h, &hs, 0, 1000, 0, 1000), 1);
    std::vector<Seg> s = Segments(rec);
    EXPECT_EQ(c.flags == 0x01 ? Ys(s) : Xs(s), c.at) << int(c.flags) << " offset " << c.offset;
    for (const Seg& g : s) {
      if (c.flags == 0x01) {
        EXPECT_EQ(std::make_pair(g.x0, g.x1), std::make_pair(0, 1000));
      } else {
        EXPECT_EQ(std::make_pair(g.y0, g.y1), std::make_pair(0, 1000));
      }
    }
  }
  // Arguments in either order, a bad handle and a zero spacing.
  rec.Clear();
  G_HATCHSTYLE hs{0x01, 0, 100, 30, 1, 0, 0};
  EXPECT_EQ(G_FillHatchRect(h, &hs, 1000, 0, 1000, 0), 1);
  EXPECT_EQ(Ys(Segments(rec)), Steps(70, 100, 10));
  EXPECT_EQ(G_FillHatchRect(0, &hs, 0, 1000, 0, 1000), 1);
  hs.spacing = 0;
  rec.Clear();
  EXPECT_EQ(G_FillHatchRect(h, &hs, 0, 1000, 0, 1000), 1);
  EXPECT_TRUE(Draws(rec).empty());
}

TEST_F(Fills, HatchRectDiagonalsStayInsideAndKeepTheirSpacing) {
  for (uint8_t flag : {uint8_t(0x02), uint8_t(0x08)}) {
    rec.Clear();
    G_HATCHSTYLE hs{flag, 0, 100, 0, 1, 0, 0};
    G_FillHatchRect(h, &hs, 100, 700, 200, 600);
    std::vector<Seg> s = Segments(rec);
    ASSERT_GE(s.size(), 9u);
    std::vector<int> at;  // where each line meets x = 0
    for (const Seg& g : s) {
      for (int v : {g.x0, g.x1}) EXPECT_TRUE(v >= 199 && v <= 601) << v;
      for (int v : {g.y0, g.y1}) EXPECT_TRUE(v >= 99 && v <= 701) << v;
      // The ends are truncated separately, so a line may be a unit off 45 degrees.
      if (std::abs(g.x1 - g.x0) >= 100) {
        EXPECT_NEAR(double(g.y1 - g.y0) / (g.x1 - g.x0), flag == 0x02 ? 1 : -1, 0.011);
      }
      at.push_back(flag == 0x02 ? g.y0 - g.x0 : g.y0 + g.x0);
    }
    for (size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 100, 2);
  }
}

TEST_F(Fills, HatchRectVerticalLinesUnderAReversedWindow) {
  // World x runs right to left: the lines still cover the whole rectangle.
  ASSERT_EQ(G_SetWindow(h, 1000, 0, 0, 1000), 1);
  G_HATCHSTYLE hs{0x04, 0, 100, 0, 1, 0, 0};
  G_FillHatchRect(h, &hs, 0, 1000, 0, 1000);
  std::vector<int> xs = Xs(Segments(rec));
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, Steps(0, 100, 11));
}

TEST_F(Fills, HatchOfAHugeBoxMakesOnlyTheLinesThatCanShow) {
  // Spacing 1 across 2e7 units: vertical lines only where the device area
  // (-2 W .. 3 W on a screen) or the clip reaches, slanted ones at most 1000.
  G_HATCHSTYLE hs{0x05, 0, 1, 0, 1, 0, 0};
  ASSERT_EQ(G_FillHatchRect(h, &hs, -1e7, 1e7, -1e7, 1e7), 1);
  std::vector<Seg> s = Segments(rec);
  EXPECT_GT(s.size(), 5000u);
  EXPECT_LT(s.size(), 5000u + 1000u + 200u);
  rec.Clear();
  const double px[4] = {-1e7, 1e7, 1e7, -1e7}, py[4] = {-1e7, -1e7, 1e7, 1e7};
  ASSERT_EQ(G_FillHatchPolygon(h, &hs, -1e7, -1e7, 1e7, 1e7, px, py, 4), 1);
  EXPECT_LT(Segments(rec).size(), 5000u + 1000u + 200u);
  // A box reaching a million units below the device: its horizontal lines
  // are still drawn across the device area (-2 H .. 2 H on a screen).
  rec.Clear();
  hs.flags = 0x01;
  hs.spacing = 100;
  ASSERT_EQ(G_FillHatchRect(h, &hs, -1e6, 500, 0, 1000), 1);
  std::vector<int> ys = Ys(Segments(rec));
  ASSERT_FALSE(ys.empty());
  EXPECT_EQ(ys.back(), 500);
  EXPECT_LE(ys.front(), -2000);
  EXPECT_LT(ys.size(), 40u);
}

// A hatch of a polygon with lines that the test computes itself: horizontal
// lines at every spacing, cut by testing every edge in order, which is what
// the fill must reproduce.
std::vector<Seg> NaiveHorizontal(const std::vector<double>& x, const std::vector<double>& y, double x0,
                                 double x1, int y0, int y1, int p) {
  std::vector<Seg> out;
  const int n = int(x.size());
  for (int ly = (y0 - 20) / p * p + p; ly <= y1 + 20; ly += p) {
    const double P[2] = {x0 - 20, double(ly)}, Q[2] = {x1 + 20, double(ly)};
    std::vector<std::pair<double, double>> hits;
    int edges = n - 1 + ((x[size_t(n - 1)] == x[0] && y[size_t(n - 1)] == y[0]) ? 0 : 1);
    for (int e = 0; e < edges; ++e) {
      const int b = e + 1 < n ? e + 1 : 0;
      const double R[2] = {x[size_t(e)], y[size_t(e)]}, S[2] = {x[size_t(b)], y[size_t(b)]};
      double o[2];
      if (SegmentsIntersect(P, Q, R, S, o)) hits.push_back({o[0], o[1]});
    }
    if (hits.size() > 2) std::sort(hits.begin(), hits.end());
    for (size_t i = 0; i + 1 < hits.size(); i += 2) {
      Seg s{g_round(hits[i].first), g_round(hits[i].second), g_round(hits[i + 1].first),
            g_round(hits[i + 1].second)};
      if (s.x0 != s.x1 || s.y0 != s.y1) out.push_back(s);
    }
  }
  return out;
}

TEST_F(Fills, HatchPolygonSquareNotchAndZigzag) {
  G_HATCHSTYLE hs{0x01, 0, 100, 0, 3, 0, 0x0000FF};
  // A square whose last vertex repeats the first: one segment per line.
  const double sx[5] = {100, 900, 900, 100, 100}, sy[5] = {150, 150, 850, 850, 150};
  ASSERT_EQ(G_FillHatchPolygon(h, &hs, 100, 150, 900, 850, sx, sy, 5), 1);
  std::vector<Seg> s = Normalised(rec);
  EXPECT_EQ(Ys(s), Steps(200, 100, 7));
  for (const Seg& g : s) EXPECT_EQ(std::make_pair(g.x0, g.x1), std::make_pair(100, 900));
  // The hatch pen (solid, width 3, red) is set, and the line style restored.
  auto pens = Ops(rec, GdiOp::SelectPen);
  ASSERT_GE(pens.size(), 2u);
  EXPECT_EQ(pens.front()->args[1], 3);
  EXPECT_EQ(uint32_t(pens.front()->args[2]), 0x0000FFu);
  int32_t st, wd;
  uint32_t col;
  G_GetLine(h, &st, &wd, &col);
  EXPECT_EQ(std::make_tuple(st, wd, col), std::make_tuple(0, 1, 0u));

  // A notch from the top down to y = 400: lines above it give two segments.
  rec.Clear();
  const double nx[8] = {100, 900, 900, 600, 600, 400, 400, 100};
  const double ny[8] = {150, 150, 850, 850, 400, 400, 850, 850};
  ASSERT_EQ(G_FillHatchPolygon(h, &hs, 100, 150, 900, 850, nx, ny, 8), 1);
  s = Normalised(rec);
  std::vector<Seg> want = {{100, 200, 900, 200}, {100, 300, 900, 300}};
  for (int y = 500; y <= 800; y += 100) {
    want.push_back({100, y, 400, y});
    want.push_back({600, y, 900, y});
  }
  // y = 400 runs along the notch's bottom edge: it meets the two sides and
  // the edge ends only where they count.
  s.erase(std::remove_if(s.begin(), s.end(), [](const Seg& g) { return g.y0 == 400; }), s.end());
  EXPECT_EQ(s, want);

  // Against the line-by-line reference: a star, and a zigzag crossing each
  // line about 300 times, all of which count: a line must be hatched across
  // the whole zigzag, not only over its first 99 crossings.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::vector<double>> shapes_x(2), shapes_y(2);
  for (int i = 0; i < 301; ++i) {
    const double a = i * 2 * M_PI / 301, r = (i % 2 ? 150 : 420) + 30 * u(rng);
    shapes_x[0].push_back(500 + r * std::cos(a));
    shapes_y[0].push_back(500 + r * std::sin(a));
  }
  for (int i = 0; i < 300; ++i) {
    shapes_x[1].push_back(100 + i * 2.7);
    shapes_y[1].push_back(i % 2 ? 930 - 40 * u(rng) : 70 + 40 * u(rng));
  }
  for (int k = 0; k < 2; ++k) {
    rec.Clear();
    const auto& x = shapes_x[size_t(k)];
    const auto& y = shapes_y[size_t(k)];
    const double x0 = *std::min_element(x.begin(), x.end()), x1 = *std::max_element(x.begin(), x.end());
    const double y0 = *std::min_element(y.begin(), y.end()), y1 = *std::max_element(y.begin(), y.end());
    G_HATCHSTYLE hz{0x01, 0, 37, 0, 1, 0, 0};
    ASSERT_EQ(G_FillHatchPolygon(h, &hz, x0, y0, x1, y1, x.data(), y.data(), int(x.size())), 1);
    std::vector<Seg> ref = NaiveHorizontal(x, y, g_trunc(x0), g_trunc(x1), g_trunc(y0), g_trunc(y1), 37);
    EXPECT_GT(ref.size(), 20u);
    EXPECT_EQ(Segments(rec), ref) << "shape " << k;
    if (k == 1) {
      int rightmost = 0;
      for (const Seg& g : Segments(rec)) rightmost = std::max({rightmost, g.x0, g.x1});
      EXPECT_GT(rightmost, 850);
    }
  }
}

TEST_F(Fills, HatchPolygonEscapeStopsAndRestoresTheLine) {
  G_SetLine(h, 2, 4, 0x00FF00);
  G_HATCHSTYLE hs{0x05, 0, 10, 0, 1, 0, 0};
  const double sx[4] = {0, 900, 900, 0}, sy[4] = {0, 0, 900, 900};
  PressEscapeAtPoll(1);
  EXPECT_EQ(G_FillHatchPolygon(h, &hs, 0, 0, 900, 900, sx, sy, 4), 0);
  EXPECT_TRUE(Segments(rec).empty());
  int32_t st, wd;
  uint32_t col;
  G_GetLine(h, &st, &wd, &col);
  EXPECT_EQ(std::make_tuple(st, wd, col), std::make_tuple(2, 4, 0x00FF00u));
  gdi_set_escape_poll(nullptr);
  EXPECT_EQ(G_FillHatchPolygon(0, &hs, 0, 0, 900, 900, sx, sy, 4), 0);
  // Without Escape both directions draw, about 90 lines each way (spacing
  // 10): vertical lines too, although the square's edges lie on its box.
  EXPECT_EQ(G_FillHatchPolygon(h, &hs, 0, 0, 900, 900, sx, sy, 4), 1);
  int horizontal = 0, vertical = 0;
  for (const Seg& g : Normalised(rec)) {
    if (g.y0 == g.y1 && g.x0 == 0 && g.x1 == 900) ++horizontal;
    if (g.x0 == g.x1 && g.y0 == 0 && g.y1 == 900) ++vertical;
  }
  EXPECT_NEAR(horizontal, 90, 1);
  EXPECT_NEAR(vertical, 90, 1);
}

// ---- surfaces and contour fills ----

struct SurfaceRecord {
  G_SURFACEPARAM p{};
  std::vector<G_SURFACECELL> cells;
  SurfaceRecord() {
    p.lines[0] = G_LINESTYLE{0, 2, 0x111111};
    p.lines[1] = G_LINESTYLE{0, 7, 0x222222};
    for (int i = 0; i < G_SURFACE_COLORS; ++i) p.colors[i] = uint32_t(0x010101 * i);
  }
  G_SURFACEPARAM* Param(int mode) {
    p.cells = cells.data();
    p.count = int32_t(cells.size());
    p.outlineMode = mode;
    return &p;
  }
};

G_DPOINT kQuad[4] = {{10, 10}, {110, 10}, {110, 60}, {10, 60}};

TEST_F(Fills, SurfacePlainCellInEveryMode) {
  SurfaceRecord s;
  s.cells.push_back(G_SURFACECELL{kQuad, 4, 1, 3, nullptr});
  const std::string poly = "Polygon 10 10 110 10 110 60 10 60";
  struct Case {
    int mode;
    std::vector<std::string> draws;
    int penStyle;  // of the pen the polygon is drawn with
  } cases[] = {
      {0, {poly}, 0},
      {1, {poly}, 0},
      {2, {poly, "MoveTo 110 10", "LineTo 110 60", "MoveTo 10 60", "LineTo 10 10"}, 5},
      {3, {poly, "MoveTo 10 10", "LineTo 110 10", "MoveTo 110 60", "LineTo 10 60"}, 5},
      {4, {poly}, 5},
  };
  for (const Case& c : cases) {
    rec.Clear();
    ASSERT_EQ(G_Surface(h, s.Param(c.mode)), 1);
    EXPECT_EQ(Draws(rec), c.draws) << "mode " << c.mode;
    // The brush of colour 3 and the pen current at the polygon.
    GdiPen pen{};
    GdiBrush brush{};
    for (const GdiRecord& r : rec.Records()) {
      if (r.op == GdiOp::SelectPen) pen = GdiPen{uint32_t(r.args[0]), r.args[1], uint32_t(r.args[2])};
      if (r.op == GdiOp::SelectBrush) brush = GdiBrush{uint32_t(r.args[0]), uint32_t(r.args[1]), r.args[2]};
      if (r.op == GdiOp::Polygon) break;
    }
    EXPECT_EQ(brush.color, 0x030303u) << "mode " << c.mode;
    EXPECT_EQ(int(pen.style & GDI_PS_STYLE_MASK), c.penStyle) << "mode " << c.mode;
    if (c.penStyle == 0) {
      EXPECT_EQ(pen.width, 7);
    }
  }
  // Three points: nothing in any mode, edges included.
  s.cells[0].count = 3;
  for (int mode = 0; mode <= 4; ++mode) {
    rec.Clear();
    EXPECT_EQ(G_Surface(h, s.Param(mode)), 1);
    EXPECT_TRUE(Draws(rec).empty()) << "mode " << mode;
  }
  // Colour indices outside the table take its nearest end; any line index
  // but 1 takes line style 0.
  s.cells[0].count = 4;
  s.cells[0].colorIndex = 1000;
  s.cells[0].lineIndex = -3;
  rec.Clear();
  ASSERT_EQ(G_Surface(h, s.Param(1)), 1);
  EXPECT_EQ(uint32_t(Ops(rec, GdiOp::SelectBrush).front()->args[1]), s.p.colors[104]);
  EXPECT_EQ(Ops(rec, GdiOp::SelectPen).front()->args[1], 2);
  s.cells[0].colorIndex = -5;
  rec.Clear();
  ASSERT_EQ(G_Surface(h, s.Param(1)), 1);
  EXPECT_EQ(uint32_t(Ops(rec, GdiOp::SelectBrush).front()->args[1]), s.p.colors[0]);
  s.cells[0].count = 3;
  // No cells, a bad handle.
  SurfaceRecord empty;
  EXPECT_EQ(G_Surface(h, empty.Param(0)), 0);
  EXPECT_EQ(G_Fishnet(h, empty.Param(0)), 0);
  EXPECT_EQ(G_Surface(0, s.Param(0)), 0);
}

TEST_F(Fills, SurfaceChainsBrushChangesAndFishnet) {
  SurfaceRecord s;
  G_DPOINT a[3] = {{10, 10}, {110, 10}, {10, 60}}, b[3] = {{110, 10}, {110, 60}, {10, 60}};
  G_SURFACECELL pieceB{b, 3, 0, 0, nullptr}, pieceA{a, 3, 1, 0, &pieceB};
  // A cell of colour 0 first: it must get a black brush, not keep white.
  s.cells.push_back(G_SURFACECELL{kQuad, 4, 0, 0, &pieceA});
  s.cells.push_back(G_SURFACECELL{kQuad, 4, 0, 0, nullptr});
  s.cells.push_back(G_SURFACECELL{kQuad, 4, 0, 5, nullptr});
  ASSERT_EQ(G_Surface(h, s.Param(0)), 1);
  EXPECT_EQ(Draws(rec), (std::vector<std::string>{
                            "Polygon 10 10 110 10 10 60", "Polygon 110 10 110 60 10 60",
                            "Polyline 10 10 110 10 110 60 10 60 10 10",
                            "Polygon 10 10 110 10 110 60 10 60", "Polygon 10 10 110 10 110 60 10 60"}));
  std::vector<uint32_t> brushes;
  for (const GdiRecord* r : Ops(rec, GdiOp::SelectBrush)) brushes.push_back(uint32_t(r->args[1]));
  EXPECT_EQ(brushes, (std::vector<uint32_t>{0, 0x050505}));
  EXPECT_EQ(G_GetSolidBrush(h), 0x050505u);

  rec.Clear();
  s.cells[1].count = 5;  // only cells of exactly four points
  ASSERT_EQ(G_Fishnet(h, s.Param(0)), 1);
  EXPECT_EQ(Draws(rec).size(), 2u);
  for (const std::string& d : Draws(rec)) EXPECT_EQ(d, "Polyline 10 10 110 10 110 60 10 60 10 10");
  EXPECT_TRUE(Ops(rec, GdiOp::SelectPen).empty());
}

TEST_F(Fills, FillContourBatchesPieces) {
  SurfaceRecord s;
  G_DPOINT t[3] = {{0, 0}, {10, 0}, {0, 10}};
  G_SURFACECELL p3{t, 3, 0, 0, nullptr}, p2{t, 0, 0, 0, &p3}, p1{t, 3, 0, 0, &p2}, p0{t, 3, 0, 0, &p1};
  G_SURFACECELL q0{t, 3, 0, 0, nullptr};
  s.cells.push_back(G_SURFACECELL{nullptr, 0, 0, 0, &p0});  // three pieces with points
  s.cells.push_back(G_SURFACECELL{nullptr, 0, 0, 0, &q0});
  ASSERT_EQ(G_FillContour(h, s.Param(0)), 1);
  const std::string tri = "0 0 10 0 0 10 0 0";
  EXPECT_EQ(Draws(rec), (std::vector<std::string>{"PolyPolygon 3 4 4 4 " + tri + " " + tri + " " + tri,
                                                  "Polygon " + tri}));
  std::vector<uint32_t> brushes;
  for (const GdiRecord* r : Ops(rec, GdiOp::SelectBrush)) brushes.push_back(uint32_t(r->args[1]));
  EXPECT_EQ(brushes, (std::vector<uint32_t>{0, 0x010101}));
  int32_t st, wd;
  uint32_t col;
  G_GetLine(h, &st, &wd, &col);
  EXPECT_EQ(std::make_tuple(st, wd, col), std::make_tuple(5, 1, 0u));

  // Pieces past 40 pending points are flushed; bands beyond the colour table
  // keep its last colour (and read nothing past it).
  rec.Clear();
  std::vector<G_DPOINT> big(30, G_DPOINT{5, 5});
  big[1] = {50, 5};
  big[2] = {5, 50};
  G_SURFACECELL b2{big.data(), 30, 0, 0, nullptr}, b1{big.data(), 30, 0, 0, &b2}, b0{big.data(), 30, 0, 0, &b1};
  SurfaceRecord many;
  for (int i = 0; i < 107; ++i) many.cells.push_back(G_SURFACECELL{nullptr, 0, 0, 0, i == 106 ? &b0 : nullptr});
  ASSERT_EQ(G_FillContour(h, many.Param(0)), 1);
  // 31 + 31 points pending: flushed as one call; the third piece alone.
  auto multi = Ops(rec, GdiOp::PolyPolygon);
  auto polys = Ops(rec, GdiOp::Polygon);
  ASSERT_EQ(multi.size(), 1u);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(std::vector<int>(multi[0]->args.begin(), multi[0]->args.begin() + 3), (std::vector<int>{2, 31, 31}));
  EXPECT_EQ(polys[0]->args.size(), 62u);
  EXPECT_EQ(uint32_t(Ops(rec, GdiOp::SelectBrush).back()->args[1]), many.p.colors[104]);
  EXPECT_EQ(G_FillContour(0, s.Param(0)), 0);
  SurfaceRecord none;
  EXPECT_EQ(G_FillContour(h, none.Param(0)), 1);
}

TEST_F(Fills, SurfaceEscapeAtTheFirstCell) {
  SurfaceRecord s;
  s.cells.push_back(G_SURFACECELL{kQuad, 4, 0, 1, nullptr});
  for (auto fn : {G_Surface, G_Fishnet, G_FillContour}) {
    rec.Clear();
    PressEscapeAtPoll(1);
    EXPECT_EQ(fn(h, s.Param(1)), 0);
    EXPECT_TRUE(Draws(rec).empty());
  }
}

// ---- markers ----

struct Markers : Fills {
  std::vector<std::string> One(int shape, double x, double y, double size = 2) {
    rec.Clear();
    G_SetMarker(h, shape, size, 0x0000FF, 0x00FF00, 1);
    EXPECT_EQ(G_Marker(h, x, y), 1);
    return Draws(rec);
  }
};

TEST_F(Markers, ExactGeometryOfEveryShape) {
  using V = std::vector<std::string>;
  const V plus = {"MoveTo 900 2000", "LineTo 1100 2000", "MoveTo 1000 1900", "LineTo 1000 2100"};
  const V cross = {"MoveTo 900 1900", "LineTo 1100 2100", "MoveTo 1100 1900", "LineTo 900 2100"};
  const std::string circle = "Ellipse 900 2100 1101 1899", square = "Rectangle 900 2100 1101 1899";
  auto cat = [](V a, const V& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    int shape;
    V draws;
  } cases[] = {
      {0, plus},
      {1, cross},
      {2, cat(plus, cross)},
      {3, {circle}},
      {4, {square}},
      {5, {"Polygon 900 2000 1000 1900 1100 2000 1000 2100"}},
      {6, {"Polygon 900 1900 1100 1900 1000 2100"}},
      {7, {"Polygon 900 2100 900 1900 1100 2000"}},
      {8, {"Polygon 900 2100 1000 1900 1100 2100"}},
      {9, {"Polygon 1100 2100 1100 1900 900 2000"}},
      {10, {"Polygon 1100 2100 900 2100 1000 2000", "Polygon 900 1900 1100 1900 1000 2000"}},
      {11, {"Polygon 1100 2100 1100 1900 1000 2000", "Polygon 900 1900 900 2100 1000 2000"}},
      {12, {"Polygon 1000 2100 1022 2031 1095 2031 1036 1988 1059 1919 1000 1962 941 1919 964 1988 "
            "905 2031 978 2031"}},
      {13, {circle, "Ellipse 975 2025 1026 1974"}},
      {14, cat({circle}, plus)},
      {15, {circle, "MoveTo 929 1929", "LineTo 1070 2070", "MoveTo 1070 1929", "LineTo 929 2070"}},
      {16, {square, "Rectangle 975 2025 1026 1974"}},
      {17, cat({square}, plus)},
      {18, cat({square}, cross)},
      {19, {}},
      {21, {}},
      {-1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(One(c.shape, 1000, 2000), c.draws) << "shape " << c.shape;
  // Negative centres truncate toward zero before the 1 is added.
  EXPECT_EQ(One(4, -1000, -2000), V{"Rectangle -1100 -1900 -899 -2101"});
  EXPECT_EQ(One(3, -1000.5, -2000.5), V{"Ellipse -1100 -1900 -899 -2101"});
}

TEST_F(Markers, PenFillAndRestore) {
  G_SetLine(h, 3, 9, 0x123456);
  G_SetSolidBrush(h, 0x00ABCDEF);
  G_SetSolidBrush(h, 0x01000000);  // hollow
  rec.Clear();
  G_SetMarker(h, 3, 2, 0x0000FF, 0x00FF00, 4);
  ASSERT_EQ(G_Marker(h, 1000, 2000), 1);
  // Drawn with a solid pen of the marker's width and line colour, and its fill.
  const auto pens = Ops(rec, GdiOp::SelectPen);
  const auto brushes = Ops(rec, GdiOp::SelectBrush);
  ASSERT_FALSE(pens.empty());
  ASSERT_FALSE(brushes.empty());
  EXPECT_EQ(pens.front()->args[0] & 0xFF, 0);
  EXPECT_EQ(pens.front()->args[1], 4);
  EXPECT_EQ(uint32_t(pens.front()->args[2]), 0x0000FFu);
  EXPECT_EQ(uint32_t(brushes.front()->args[1]), 0x00FF00u);
  // Afterwards the line style, the colour and the hollow fill are back.
  int32_t st, wd;
  uint32_t col;
  G_GetLine(h, &st, &wd, &col);
  EXPECT_EQ(std::make_tuple(st, wd, col), std::make_tuple(3, 9, 0x123456u));
  EXPECT_EQ(G_GetSolidBrush(h), 0x00ABCDEFu);
  EXPECT_EQ(rec.GetBrush().style, GDI_BS_NULL);
  // A hollow marker fill.
  rec.Clear();
  G_SetMarker(h, 4, 2, 0, 0x01FFFFFF, 1);
  G_Marker(h, 0, 0);
  EXPECT_EQ(uint32_t(Ops(rec, GdiOp::SelectBrush).front()->args[0]), GDI_BS_NULL);
}

TEST_F(Markers, ManyPointsSkipNeighboursClipAndStep) {
  // 1-based arrays.
  const double x[5] = {0, 1000, 1001, 1001, 1003}, y[5] = {0, 2000, 2001, 2000, 2000};
  G_SetMarker(h, 0, 2, 0, 0, 1);
  ASSERT_EQ(G_MarkerPoly(h, x, y, 4), 1);
  EXPECT_EQ(Ops(rec, GdiOp::MoveTo).size(), 4u);  // two markers of two segments
  EXPECT_EQ(Ops(rec, GdiOp::MoveTo)[2]->args[0], 903);
  rec.Clear();
  G_SetMarker(h, 20, 2, 0x0000FF, 0, 1);
  ASSERT_EQ(G_MarkerPoly(h, x, y, 4), 1);
  EXPECT_EQ(Ops(rec, GdiOp::Rectangle).size(), 4u);  // one pixel each, never skipped
  for (const GdiRecord* r : Ops(rec, GdiOp::Rectangle)) {
    EXPECT_EQ(r->args[2] - r->args[0], 2);
    EXPECT_EQ(r->args[3] - r->args[1], 2);
  }
  // Every second point of five.
  rec.Clear();
  const double px[6] = {0, 100, 200, 300, 400, 500}, py[6] = {0, 100, 100, 100, 100, 100};
  G_SetMarker(h, 3, 0.5, 0, 0, 1);
  ASSERT_EQ(G_MarkerPoly2(h, px, py, 5, 2), 1);
  std::vector<int> lefts;
  for (const GdiRecord* r : Ops(rec, GdiOp::Ellipse)) lefts.push_back(r->args[0]);
  EXPECT_EQ(lefts, (std::vector<int>{75, 275, 475}));
  // Points outside the clip window, and NaN, are skipped.
  rec.Clear();
  G_SetClipWindow(h, 150, 450, 0, 1000);
  const double nx[6] = {0, 100, 200, NAN, 400, 500};
  ASSERT_EQ(G_MarkerPoly(h, nx, py, 5), 1);
  lefts.clear();
  for (const GdiRecord* r : Ops(rec, GdiOp::Ellipse)) lefts.push_back(r->args[0]);
  EXPECT_EQ(lefts, (std::vector<int>{175, 375}));
  // Bad handles.
  EXPECT_EQ(G_Marker(0, 1, 1), 1);
  EXPECT_EQ(G_MarkerPoly(0, px, py, 5), 0);
}

TEST_F(Markers, EscapeIsPolledEvery2048Points) {
  std::vector<double> x(5001), y(5001);
  for (int i = 1; i <= 5000; ++i) {
    x[size_t(i)] = (i % 100) * 10;
    y[size_t(i)] = (i / 100) * 10;
  }
  G_SetMarker(h, 1, 0.1, 0, 0, 1);
  PressEscapeAtPoll(2);  // at point 4096
  EXPECT_EQ(G_MarkerPoly(h, x.data(), y.data(), 5000), 0);
  EXPECT_EQ(Ops(rec, GdiOp::MoveTo).size(), 2u * 4095);
}

TEST_F(Markers, StyleRecordRoundTrip) {
  G_MARKERSTYLE s{};
  ASSERT_EQ(G_GetMarkerIndirect(h, &s), 1);
  EXPECT_EQ(s.shape, 1);
  EXPECT_DOUBLE_EQ(s.size, 0.3);
  EXPECT_EQ(s.lineWidth, 1);
  G_MARKERSTYLE t{12, 77, 1.5, 0x112233, 0x01445566, 3, 99};
  ASSERT_EQ(G_SetMarkerIndirect(h, &t), 1);
  ASSERT_EQ(G_SetMarker(h, 5, 0.7, 1, 2, 4), 1);  // keeps the spare and reserved words
  ASSERT_EQ(G_GetMarkerIndirect(h, &s), 1);
  EXPECT_EQ(s.spare, 77);
  EXPECT_EQ(s.reserved, 99);
  int32_t shape, width;
  double size;
  uint32_t lc, fc;
  ASSERT_EQ(G_GetMarker(h, &shape, &size, &lc, &fc, &width), 1);
  EXPECT_EQ(std::make_tuple(shape, size, lc, fc, width), std::make_tuple(5, 0.7, 1u, 2u, 4));
  EXPECT_EQ(G_SetMarker(0, 1, 1, 0, 0, 1), 0);
  EXPECT_EQ(G_GetMarkerIndirect(0, &s), 0);
}

// ---- pixels ----

// A 1:1 mapping on an image: one logical unit per pixel, y up.
struct FillPixels : ::testing::Test {
  static constexpr int W = 200, H = 200;
  GdiImageDC img{W, H, 96};
  HANDL h = 0;
  void SetUp() override {
    img.SetMapMode(GDI_MM_ANISOTROPIC);
    img.SetWindowExt(1, 1);
    img.SetViewportExt(1, -1);
    h = G_Create(&img, 0, W, H);
    ASSERT_NE(h, 0);
    G_SetTransformation(h, 0);
  }
  void TearDown() override { G_Destroy(h); }
  // Page coordinates in 0.01 units: logical (x, -y) is device pixel (x, y).
  static double P(double v) { return v / 100; }
};

TEST_F(FillPixels, SelfCrossingPolygonFillsOddEven) {
  G_SetLine(h, 5, 1, 0);
  G_SetSolidBrush(h, 0x0000FF);
  // A pentagram around device (100, 100): its centre is covered twice.
  G_DPOINT pts[5];
  for (int i = 0; i < 5; ++i) {
    const double a = M_PI / 2 + i * 4 * M_PI / 5;
    pts[i] = {P(100 + 90 * std::cos(a)), P(H - 100 + 90 * std::sin(a))};
  }
  ASSERT_EQ(G_Polygon(h, pts, 5), 1);
  EXPECT_EQ(img.GetPixel(100, 100), 0xFFFFFFu);  // the inner pentagon stays empty
  EXPECT_EQ(img.GetPixel(100, 30), 0x0000FFu);   // a point of the star is filled
}

TEST_F(FillPixels, PointMarkerSetsOnePixel) {
  G_SetMarker(h, 20, 1, 0x00FF00, 0, 1);
  ASSERT_EQ(G_Marker(h, P(50), P(H - 60)), 1);
  EXPECT_EQ(img.GetPixel(50, 60), 0x00FF00u);
  for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
    EXPECT_EQ(img.GetPixel(50 + dx, 60 + dy), 0xFFFFFFu) << dx << "," << dy;
}

}  // namespace
