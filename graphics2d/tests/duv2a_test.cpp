// Graphics contexts, clipping, line styles, dash patterns and polylines,
// checked mostly as the device calls they make on a recording context.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "duv2a/duv2a.h"
#include "g_context_p.h"

namespace {

using Line = std::vector<GdiPoint>;

std::vector<Line> Polylines(const GdiRecordDC& rec) {
  std::vector<Line> out;
  for (const GdiRecord& r : rec.Records()) {
    if (r.op != GdiOp::Polyline) continue;
    Line l;
    for (size_t i = 0; i + 1 < r.args.size(); i += 2) l.push_back({r.args[i], r.args[i + 1]});
    out.push_back(l);
  }
  return out;
}

// A context on a recording device where one world unit is one logical unit
// (world y 0 is logical y -H).
struct Ctx : ::testing::Test {
  static constexpr int W = 1000, H = 1000;
  GdiRecordDC rec{W, H};
  HANDL h = 0;
  void SetUp() override {
    h = G_Create(&rec, 0, W, H);
    ASSERT_NE(h, 0);
    ASSERT_EQ(G_SetWindow(h, 0, 100, 0, 100), 1);
    ASSERT_EQ(G_SetViewport(h, 0, 1, 0, 1), 1);
    ASSERT_EQ(G_SetTransformation(h, 1), 1);
    G_ResetPolyline();
    rec.Clear();
  }
  void TearDown() override { EXPECT_EQ(G_Destroy(h), 1); }
  // x ranges of the polylines drawn, each checked to step one unit in x.
  std::vector<std::pair<int, int>> Ranges() {
    std::vector<std::pair<int, int>> r;
    for (const Line& l : Polylines(rec)) {
      for (size_t i = 1; i < l.size(); ++i) EXPECT_EQ(l[i].x - l[i - 1].x, 1);
      r.push_back({l.front().x, l.back().x});
    }
    return r;
  }
};

using R = std::vector<std::pair<int, int>>;

// ---- contexts and coordinates ----

TEST(Context, CreateRefusesBadSizes) {
  gdi_set_last_error(0);
  EXPECT_EQ(G_Create(nullptr, 0, 0, 100), 0);
  EXPECT_EQ(gdi_get_last_error(), G_ERR_BAD_SIZE);
  gdi_set_last_error(0);
  EXPECT_EQ(G_Create(nullptr, 0, 100, -1), 0);
  EXPECT_EQ(gdi_get_last_error(), G_ERR_BAD_SIZE);
}

TEST(Context, MeasureOnlyContextMeasuresText) {
  HANDL h = G_Create(nullptr, 0, 1000, 1000);
  ASSERT_NE(h, 0);
  EXPECT_EQ(G_GetWindowsHDC(h), nullptr);
  GdiDC* m = g_measure_dc(g_context(h));
  ASSERT_NE(m, nullptr);
  GdiSize a{0, 0}, b{0, 0};
  ASSERT_TRUE(m->GetTextExtent("W", -1, &a));
  ASSERT_TRUE(m->GetTextExtent("WWWW", -1, &b));
  EXPECT_GT(a.cx, 0);
  EXPECT_GT(b.cx, 3 * a.cx);
  EXPECT_GT(a.cy, 20);  // the default style is 34 units high
  // A line style on it is stored, and no pen is made.
  G_LINESTYLE s{2, 0, 0xFF};
  EXPECT_EQ(G_SetLineIndirect(h, &s), 1);
  EXPECT_EQ(s.width, 1);
  int32_t st, w;
  uint32_t col;
  G_GetLine(h, &st, &w, &col);
  EXPECT_EQ(st, 2);
  EXPECT_EQ(col, 0xFFu);
  EXPECT_EQ(m->GetPen(), (GdiPen{GDI_PS_SOLID, 0, 0}));
  EXPECT_EQ(G_Destroy(h), 1);
  EXPECT_EQ(G_Destroy(h), 0);
}

TEST(Context, BadHandleGivesFailureValues) {
  const HANDL bad = 12345;
  double d = 7;
  GdiPoint p{3, 4};
  EXPECT_EQ(G_GetTransformation(bad), -1);
  EXPECT_EQ(G_SetWindow(bad, 0, 1, 0, 1), 0);
  EXPECT_EQ(G_WCtoLC(bad, 1, 1, &p), 0);
  EXPECT_EQ(p, (GdiPoint{3, 4}));
  EXPECT_EQ(G_GetPosX(bad, 3), 0.0);
  EXPECT_EQ(G_GetMiscDouble(bad, &d), 0);
  EXPECT_EQ(G_GetSolidBrush(bad), 0xFFFFFFFFu);
  EXPECT_EQ(G_Polyline(bad, &d, &d, 1, 1), 1);
  EXPECT_EQ(G_Polyline1D(bad, &d, 1, 1, 0, 1), 0);
  EXPECT_EQ(G_PolylineLink(bad, &d, &d, 1, 5), 0);
  EXPECT_EQ(G_LineTo(bad, 1, 1), 0);
}

TEST(Context, WindowViewportMapping) {
  GdiRecordDC rec(2100, 29700);
  HANDL h = G_Create(&rec, 0, 21000, 29700);
  ASSERT_NE(h, 0);
  EXPECT_EQ(G_SetWindow(h, 0, 0, 0, 1), 0);  // refused, previous window kept
  double a, b, c, d;
  G_GetWindow(h, &a, &b, &c, &d);
  EXPECT_EQ((std::vector<double>{a, b, c, d}), (std::vector<double>{0, 1, 0, 1}));
  EXPECT_EQ(G_SetViewport(h, 2, 2, 3, 13), 0);
  ASSERT_EQ(G_SetWindow(h, 0, 10, 0, 10), 1);
  ASSERT_EQ(G_SetViewport(h, 2, 12, 3, 13), 1);
  // In mode 0 the window already made the world mapping the active one.
  EXPECT_EQ(G_GetTransformation(h), 0);
  GdiPoint p;
  G_WCtoLC(h, 0, 0, &p);
  EXPECT_EQ(p, (GdiPoint{200, -29400}));
  EXPECT_DOUBLE_EQ(G_GetPosY(h, 10), 13.0);
  EXPECT_DOUBLE_EQ(G_GetPosX(h, 10), 12.0);
  G_GetViewport(h, &a, &b, &c, &d);
  EXPECT_EQ((std::vector<double>{a, b, c, d}), (std::vector<double>{2, 12, 3, 13}));
  // Back to page coordinates: 100 logical units per page unit from the bottom.
  ASSERT_EQ(G_SetTransformation(h, 0), 1);
  G_WCtoLC(h, 1, 1, &p);
  EXPECT_EQ(p, (GdiPoint{100, 100 - 29700}));
  EXPECT_EQ(G_SetTransformation(h, 2), 0);
  EXPECT_EQ(G_GetTransformation(h), 0);
  ASSERT_EQ(G_SetTransformation(h, 1), 1);
  double wx, wy;
  G_LCtoWC(h, 200, -29400, &wx, &wy);
  EXPECT_DOUBLE_EQ(wx, 0);
  EXPECT_DOUBLE_EQ(wy, 0);
  G_DCtoWC(h, 1200, -28400, &wx, &wy);  // the recording device maps one to one
  EXPECT_DOUBLE_EQ(wx, 10);
  EXPECT_DOUBLE_EQ(wy, 10);
  // The window comes back in ascending order.
  G_SetWindow(h, 5, 1, 9, 2);
  G_GetWindow(h, &a, &b, &c, &d);
  EXPECT_EQ((std::vector<double>{a, b, c, d}), (std::vector<double>{1, 5, 2, 9}));
  EXPECT_EQ(G_SetDeviceSize(h, 0, 5), 0);
  EXPECT_EQ(gdi_get_last_error(), G_ERR_BAD_SIZE);
  G_Destroy(h);
}

TEST_F(Ctx, ConversionsRoundButDrawingTruncates) {
  GdiPoint p;
  G_WCtoLC(h, -0.5, 0, &p);
  EXPECT_EQ(p.x, -1);
  G_WCtoLC(h, 0.5, 0, &p);
  EXPECT_EQ(p.x, 1);
  G_DPOINT in[2] = {{-0.5, 2.5}, {1.49, -0.51}};
  GdiPoint out[2];
  G_WCtoDCPoly(h, in, out, 2);
  // The whole logical value is rounded: 2.5 - 1000 gives -998.
  EXPECT_EQ(out[0], (GdiPoint{-1, -998}));
  EXPECT_EQ(out[1], (GdiPoint{1, -1001}));
  G_Line(h, -0.5, 10, 0.5, 10);
  auto l = Polylines(rec);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], (Line{{0, 10 - H}, {0, 10 - H}}));
}

// ---- clipping ----

TEST(Clip, ClipLineCases) {
  const double win[4] = {0, 1, 0, 1};  // ymin, ymax, xmin, xmax
  struct Case {
    double p1[2], p2[2];
    int result;
    double e1[2], e2[2];
  } cases[] = {
      {{-1, 0.5}, {2, 0.5}, 1, {0, 0.5}, {1, 0.5}},
      {{0.5, -1}, {0.5, 2}, 1, {0.5, 0}, {0.5, 1}},
      {{2, 2}, {3, 5}, 0, {2, 2}, {3, 5}},
      {{0, 0}, {1, 1}, 1, {0, 0}, {1, 1}},
      {{-1, -1}, {2, 2}, 1, {0, 0}, {1, 1}},
      {{-1, 0.5}, {0.5, 3}, 0, {}, {}},  // passes the corner outside
  };
  for (auto& c : cases) {
    double a[2] = {c.p1[0], c.p1[1]}, b[2] = {c.p2[0], c.p2[1]};
    EXPECT_EQ(G__ClipLine(win, a, b), c.result) << c.p1[0] << "," << c.p1[1];
    if (c.result) {
      EXPECT_DOUBLE_EQ(a[0], c.e1[0]);
      EXPECT_DOUBLE_EQ(a[1], c.e1[1]);
      EXPECT_DOUBLE_EQ(b[0], c.e2[0]);
      EXPECT_DOUBLE_EQ(b[1], c.e2[1]);
    }
  }
}

TEST(Clip, ScreenClipIsEnlargedAndEdgesOnlyNarrow) {
  GdiRecordDC rec(1000, 1000);
  HANDL h = G_Create(&rec, 0, 1000, 1000);
  rec.Clear();
  ASSERT_EQ(G_SetClip(h, 0), 1);
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(rec.Records()[0].op, GdiOp::SelectClipRect);
  EXPECT_EQ(rec.Records()[0].args, (std::vector<int32_t>{1, -2000, -2000, 3000, 2000}));
  // A left window edge mapping to 5000 lies outside: the left edge stays.
  G_SetWindow(h, 0, 1, 0, 1);
  G_SetViewport(h, 50, 60, 0, 1);
  rec.Clear();
  G_SetClip(h, 0x01);
  EXPECT_EQ(rec.Records()[0].args, (std::vector<int32_t>{1, -2000, -2000, 3000, 2000}));
  // Edges inside narrow it; printing uses the page.
  G_SetViewport(h, 1, 2, 1, 2);
  G_SetPrinting(h, 1);
  rec.Clear();
  G_SetClip(h, 0x0F);
  EXPECT_EQ(rec.Records()[0].args, (std::vector<int32_t>{1, 100, -900, 200, -800}));
  double x0, x1, y0, y1;
  G_SetTransformation(h, 1);
  G_GetClipWindow(h, &x0, &x1, &y0, &y1);
  EXPECT_DOUBLE_EQ(x0, 0);
  EXPECT_DOUBLE_EQ(x1, 1);
  EXPECT_DOUBLE_EQ(y0, 0);
  EXPECT_DOUBLE_EQ(y1, 1);
  G_Destroy(h);
}

TEST(Clip, MetafileClipSavesAndRestores) {
  GdiRecordDC rec(800, 600);
  HANDL h = G_Create(&rec, 1, 800, 600);
  ASSERT_EQ(G_IsMetaFile(h), 1);
  EXPECT_EQ(G_GetBkColor(h), 0xFFFFFFu);
  rec.Clear();
  G_SetClip(h, 0);
  G_SetClip(h, 0x10);
  ASSERT_EQ(rec.Records().size(), 3u);
  EXPECT_EQ(rec.Records()[0].op, GdiOp::SaveDC);
  EXPECT_EQ(rec.Records()[1].op, GdiOp::IntersectClipRect);
  EXPECT_EQ(rec.Records()[1].args, (std::vector<int32_t>{0, 0, 800, -600}));
  EXPECT_EQ(rec.Records()[2].op, GdiOp::RestoreDC);
  EXPECT_EQ(rec.Records()[2].args, (std::vector<int32_t>{-1}));
  EXPECT_EQ(rec.SavedDepth(), 0);
  G_Destroy(h);
}

TEST(Clip, ClipViewportRefusesEmptyRectangles) {
  HANDL h = G_Create(nullptr, 0, 100, 100);
  EXPECT_EQ(G_SetClipViewport(h, 5, 5, 0, 1), 0);
  EXPECT_EQ(G_SetClipViewport(h, 0, 1, 3, 2), 0);
  EXPECT_EQ(G_SetClipViewport(h, 1.9, 50.7, -80.2, -3.5), 1);
  const G_CONTEXT* c = g_context(h);
  EXPECT_EQ((std::vector<int32_t>(c->clip, c->clip + 4)), (std::vector<int32_t>{1, -80, 50, -3}));
  G_Destroy(h);
}

TEST(LineStyle, WidthBelowOneBecomesOneAndPenIsGeometric) {
  GdiRecordDC rec(100, 100);
  HANDL h = G_Create(&rec, 0, 100, 100);
  G_SetLine(h, 0, 0, 0x123456);
  int32_t s, w;
  uint32_t c;
  G_GetLine(h, &s, &w, &c);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(rec.GetPen(), (GdiPen{GDI_PS_GEOMETRIC, 1, 0x123456}));
  G_Destroy(h);
  GdiRecordDC meta(100, 100);
  h = G_Create(&meta, 1, 100, 100);
  G_SetLine(h, 2, 3, 0xFF);
  EXPECT_EQ(meta.GetPen(), (GdiPen{2, 3, 0xFF}));  // a plain pen for metafiles
  G_Destroy(h);
}

// ---- dash patterns ----

TEST_F(Ctx, DashPatternsOfTheStyles) {
  struct Case {
    int style, width;
    R ranges;
  } cases[] = {
      {1, 1, {{0, 29}, {36, 65}, {72, 101}, {108, 137}, {144, 173}, {180, 199}}},
      {2, 1, {{0, 4}, {11, 15}, {22, 26}, {33, 37}, {44, 48}, {55, 59}, {66, 70}, {77, 81},
              {88, 92}, {99, 103}, {110, 114}, {121, 125}, {132, 136}, {143, 147}, {154, 158},
              {165, 169}, {176, 180}, {187, 191}, {198, 199}}},
      // Style 4 ends inside a gap: the gap steps are drawn as a last short line.
      {4, 1, {{0, 39}, {46, 50}, {57, 61}, {68, 107}, {114, 118}, {125, 129}, {136, 175},
              {182, 186}, {193, 197}, {198, 199}}},
      {1, 10, {{0, 29}, {45, 74}, {90, 119}, {135, 164}, {180, 199}}},
  };
  for (const Case& c : cases) {
    rec.Clear();
    G_SetLine(h, c.style, c.width, 0);
    G_MoveTo(h, 0, 0);
    G_LineTo(h, 200, 0);
    EXPECT_EQ(Ranges(), c.ranges) << "style " << c.style << " width " << c.width;
    // The full style is back on the pen and in the context.
    EXPECT_EQ(rec.GetPen().style, uint32_t(c.style) | GDI_PS_GEOMETRIC);
    int32_t s;
    G_GetLine(h, &s, nullptr, nullptr);
    EXPECT_EQ(s, c.style);
  }
}

TEST_F(Ctx, LinePhaseRestartsButPolylinePhaseContinues) {
  G_SetLine(h, 1, 1, 0);
  G_Line(h, 0, 0, 20, 0);
  G_Line(h, 0, 1, 20, 1);
  EXPECT_EQ(Ranges(), (R{{0, 19}, {0, 19}}));
  rec.Clear();
  G_ResetPolyline();
  double x1[] = {0, 0, 20}, x2[] = {0, 20, 60}, y[] = {0, 0, 0};
  G_Polyline(h, x1, y, 1, 2);
  G_Polyline(h, x2, y, 1, 2);
  EXPECT_EQ(Ranges(), (R{{0, 19}, {20, 29}, {36, 59}}));
}

TEST_F(Ctx, NoLineAndFlagWordsDecideByTheLowByte) {
  struct Case {
    int32_t style;
    size_t lines;  // polylines of a 200-unit line
  } cases[] = {
      {5, 0}, {0x10005, 0}, {0x205, 0}, {0x10000, 1}, {6, 1}, {0x201, 6}, {0, 1},
  };
  for (const Case& c : cases) {
    rec.Clear();
    G_SetLine(h, c.style, 1, 0);
    G_MoveTo(h, 0, 0);
    G_LineTo(h, 200, 0);
    EXPECT_EQ(Polylines(rec).size(), c.lines) << "LineTo " << c.style;
    rec.Clear();
    G_Line(h, 0, 0, 200, 0);
    EXPECT_EQ(Polylines(rec).size(), c.lines) << "Line " << c.style;
    rec.Clear();
    G_ResetPolyline();
    double x[] = {0, 0, 200}, y[] = {0, 0, 0};
    G_Polyline(h, x, y, 1, 2);
    EXPECT_EQ(Polylines(rec).size(), c.lines) << "Polyline " << c.style;
  }
}

// A gap longer than the dash buffer: gap points never run past it, and a
// figure ending inside the gap still draws its trailing part.
TEST_F(Ctx, LongGapsStayInsideTheBuffer) {
  struct Restore {
    ~Restore() {
      const int32_t defaults[] = {30, -5};
      G__SetDashPattern(1, defaults, 2);
    }
  } restore;
  const int32_t lengths[] = {10, -250};
  ASSERT_EQ(G__SetDashPattern(1, lengths, 2), 1);
  G_SetLine(h, 1, 400, 0);  // gap 250 + 400 steps
  G_Line(h, 0, 0, 600, 0);  // ends 590 steps into the gap
  auto r = Ranges();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (std::pair<int, int>{0, 9}));
  EXPECT_EQ(r[1].second, 599);
  EXPECT_GE(r[1].second - r[1].first + 1, 2);
  EXPECT_LE(r[1].second - r[1].first + 1, 512);
}

TEST(DashTable, ScriptRowsAreCheckedAndAccumulated) {
  int32_t saved[17];
  G__GetDashRow(1, saved);
  const int32_t ok1[] = {1, -1};
  ASSERT_EQ(G__SetDashPattern(2, ok1, 2), 1);
  int32_t row[17];
  G__GetDashRow(1, row);
  EXPECT_EQ((std::vector<int32_t>(row, row + 4)), (std::vector<int32_t>{2, 2, 4, 0}));
  const int32_t gapPositive[] = {10, 5}, tooLong[] = {600, -5}, one[] = {10};
  EXPECT_EQ(G__SetDashPattern(5, ok1, 2), 0);
  EXPECT_EQ(G__SetDashPattern(2, gapPositive, 2), 0);
  EXPECT_EQ(G__SetDashPattern(2, tooLong, 2), 0);
  EXPECT_EQ(G__SetDashPattern(2, one, 1), 0);
  G__GetDashRow(1, row);
  EXPECT_EQ((std::vector<int32_t>(row, row + 4)), (std::vector<int32_t>{2, 2, 4, 0}));
  const int32_t back[] = {5, -5};
  G__SetDashPattern(2, back, 2);
  G__GetDashRow(1, row);
  EXPECT_EQ((std::vector<int32_t>(row, row + 17)), (std::vector<int32_t>(saved, saved + 17)));
}

// ---- polylines ----

TEST_F(Ctx, PolylineEdgeCases) {
  double x[] = {0, 10, 20, 30}, y[] = {0, 50, 60, 70};
  EXPECT_EQ(G_Polyline(h, x, y, 2, 2), 1);  // a single point
  EXPECT_EQ(G_Polyline(h, x, y, 0, 2), 1);
  EXPECT_EQ(G_Polyline(h, x, y, 3, 2), 1);
  EXPECT_TRUE(Polylines(rec).empty());
  // Every point above the clip window: nothing.
  double hy[] = {0, 1500, 1600, 1700};
  EXPECT_EQ(G_Polyline(h, x, hy, 1, 3), 1);
  EXPECT_TRUE(Polylines(rec).empty());
  // Repeated logical points are dropped.
  double rx[] = {0, 1, 1.2, 1.7, 5}, ry[] = {0, 1, 1, 1, 1};
  G_Polyline(h, rx, ry, 1, 4);
  auto l = Polylines(rec);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], (Line{{1, 1 - H}, {5, 1 - H}}));
}

TEST_F(Ctx, PolylineIsClippedAndSplit) {
  // In, out over the top, back in: two runs cut at the clip window (y 0..1000).
  double x[] = {0, 10, 20, 30, 40, 50}, y[] = {0, 500, 1500, 1500, 500, 400};
  G_Polyline(h, x, y, 1, 5);
  auto l = Polylines(rec);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], (Line{{10, 500 - H}, {15, 1000 - H}}));
  EXPECT_EQ(l[1], (Line{{35, 1000 - H}, {40, 500 - H}, {50, 400 - H}}));
}

// A dashed line from far away is stepped only where it can be seen, and its
// dashes sit where stepping all the way would have put them.
TEST_F(Ctx, FarDashedLinesKeepTheirPhase) {
  G_SetLine(h, 1, 1, 0);
  G_Line(h, -1000000, 10, 200, 10);
  int seen = 0;
  for (const Line& l : Polylines(rec)) {
    if (l.back().x < 0) continue;
    ++seen;
    if (l.front().x > 0) {
      EXPECT_EQ((l.front().x + 1000000) % 36, 0) << l.front().x;
    }
    if (l.back().x < 199) {
      EXPECT_EQ((l.back().x + 1000000) % 36, 29) << l.back().x;
    }
    EXPECT_EQ(l.back().y, 10 - H);
  }
  EXPECT_EQ(seen, 7);  // -28..1, 8..37, ..., 188..199
  // Absurd coordinates saturate and cost no more than the visible part.
  rec.Clear();
  G_Line(h, -1e300, 10, 1e300, 10);
  auto l = Polylines(rec);
  EXPECT_GT(l.size(), 100u);
  EXPECT_LT(l.size(), 1000u);
  for (const Line& x : l) EXPECT_GE(x.front().x, -3000);
}

TEST_F(Ctx, MissingValuesBreakThePolyline) {
  const double nan = std::nan("");
  double x[] = {0, 10, 20, nan, 40, 50, 60, 70}, y[] = {0, 100, 200, 300, 400, 1500, nan, 700};
  G_Polyline(h, x, y, 1, 7);
  auto l = Polylines(rec);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], (Line{{10, 100 - H}, {20, 200 - H}}));
  EXPECT_EQ(l[1], (Line{{40, 400 - H}, {45, 1000 - H}}));
}

TEST_F(Ctx, LongPolylineGoesInRunsOf256) {
  std::vector<double> x(701), y(701);
  for (int i = 1; i <= 700; ++i) {
    x[size_t(i)] = i;
    y[size_t(i)] = i % 2 ? 100 : 200;
  }
  G_Polyline(h, x.data(), y.data(), 1, 700);
  auto l = Polylines(rec);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].size(), 256u);
  EXPECT_EQ(l[1].front(), l[0].back());
  EXPECT_EQ(l[2].back().x, 700);
}

TEST_F(Ctx, Polyline1DChunks) {
  std::vector<double> y(601);
  for (int i = 1; i <= 600; ++i) y[size_t(i)] = i;
  EXPECT_EQ(G_Polyline1D(h, y.data(), 0, 5, 0, 1), 0);
  EXPECT_EQ(G_Polyline1D(h, y.data(), 1, 600, 1, 1), 1);
  auto l = Polylines(rec);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].front().x, 1);
  EXPECT_EQ(l[0].back().x, 256);
  EXPECT_EQ(l[1].front().x, 256);
  EXPECT_EQ(l[1].back().x, 511);
  EXPECT_EQ(l[2].front().x, 511);
  EXPECT_EQ(l[2].back().x, 600);
}

TEST_F(Ctx, PolylineLinkKeepsOnePhase) {
  std::vector<double> x(1026, 0), y(1026, 0);
  EXPECT_EQ(G_PolylineLink(h, x.data(), y.data(), 1025, 1), 0);
  G_SetLine(h, 1, 1, 0xFF);
  double x1[] = {0, 0, 20}, x2[] = {0, 20, 60}, yy[] = {0, 0, 0};
  EXPECT_EQ(G_PolylineLink(h, x1, yy, 2, 0x01), 1);
  EXPECT_EQ(rec.GetPen().style, uint32_t(GDI_PS_GEOMETRIC));  // plain solid while linking
  EXPECT_EQ(G_PolylineLink(h, x2, yy, 2, 0x04), 1);
  EXPECT_EQ(Ranges(), (R{{0, 29}, {36, 59}}));
  EXPECT_EQ(rec.GetPen(), (GdiPen{1 | GDI_PS_GEOMETRIC, 1, 0xFF}));
  // Flags 0x05: one complete figure.
  rec.Clear();
  G_ResetPolyline();
  double x3[] = {0, 0, 40};
  EXPECT_EQ(G_PolylineLink(h, x3, yy, 2, 0x05), 1);
  EXPECT_EQ(Ranges(), (R{{0, 29}, {36, 39}}));
  EXPECT_EQ(rec.GetPen().style, 1 | GDI_PS_GEOMETRIC);
}

TEST_F(Ctx, PolylinePolygon) {
  G_DPOINT pts[] = {{0, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
  G_POLYGON poly{pts, 4};
  EXPECT_EQ(G_PolylinePolygon(h, &poly, 0, 2), 0);
  EXPECT_EQ(G_PolylinePolygon(h, &poly, 1, 5), 0);
  EXPECT_EQ(G_PolylinePolygon(h, &poly, 2, 2), 1);
  EXPECT_TRUE(Polylines(rec).empty());
  EXPECT_EQ(G_PolylinePolygon(h, &poly, 1, 4), 1);
  auto l = Polylines(rec);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], (Line{{0, -H}, {10, -H}, {10, 10 - H}, {0, 10 - H}}));
}

int g_escape = 0;
int EscapePoll() { return g_escape; }

TEST_F(Ctx, EscapeStopsLongPolylines) {
  std::vector<double> x(5001), y(5001);
  for (int i = 1; i <= 5000; ++i) {
    x[size_t(i)] = i % 1000;
    y[size_t(i)] = i % 7;
  }
  gdi_set_escape_poll(EscapePoll);
  g_escape = 1;
  EXPECT_EQ(G_Polyline(h, x.data(), y.data(), 1, 5000), 0);
  g_escape = 0;
  EXPECT_EQ(G_Polyline(h, x.data(), y.data(), 1, 5000), 1);
  gdi_set_escape_poll(nullptr);
}

// The dash phase carried from one call to the next is what the eye sees:
// check it on pixels.
TEST(Pixels, DashPhaseContinuesAcrossCalls) {
  GdiImageDC img(100, 20);
  HANDL h = G_Create(&img, 0, 100, 20);
  img.SetMapMode(GDI_MM_ANISOTROPIC);
  img.SetWindowExt(1, 1);
  img.SetViewportExt(1, -1);  // logical y up, page from y -20 to 0
  G_SetWindow(h, 0, 100, 0, 100);
  G_SetViewport(h, 0, 1, 0, 1);
  G_SetTransformation(h, 1);
  G_SetLine(h, 1, 1, 0);
  G_ResetPolyline();
  double x1[] = {0, 0, 20}, x2[] = {0, 20, 80}, y[] = {0, 10, 10};
  G_Polyline(h, x1, y, 1, 2);
  G_Polyline(h, x2, y, 1, 2);
  // ink, with a tolerance for the smoothing of line ends
  auto black = [&](int x) { return (img.GetPixel(x, 10) & 0xFF) < 0x80; };
  std::string row;
  for (int x = 0; x < 100; ++x) row += black(x) ? '#' : '.';
  SCOPED_TRACE(row);
  EXPECT_TRUE(black(5));
  EXPECT_TRUE(black(25));   // the first dash goes on in the second call
  EXPECT_FALSE(black(32));  // gap 30..35
  EXPECT_TRUE(black(40));
  EXPECT_FALSE(black(68));  // gap 66..71
  G_Destroy(h);
}

}  // namespace
