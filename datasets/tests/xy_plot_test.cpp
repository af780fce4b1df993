// XY drawing seen through the recording context (device calls with their
// integer logical coordinates) and on raster images.
#include <cmath>
#include <set>

#include "duv2a/duv2a_fill.h"
#include "xy_dataset.h"
#include "xy_test_util.h"

using namespace xytest;

namespace {

// A 1600 x 1000 picture, one logical unit per pixel, the whole picture the
// viewport, clipped to the window.
struct Canvas {
  std::unique_ptr<GdiDC> dc;
  HANDL gc = 0;
  Canvas(double x0, double x1, double y0, double y1, bool image = false) {
    if (image) dc = std::make_unique<GdiImageDC>(1600, 1000, 96);
    else dc = std::make_unique<GdiRecordDC>(1600, 1000, 96);
    dc->SetMapMode(GDI_MM_ANISOTROPIC);
    dc->SetWindowExt(1600, 1000);
    dc->SetViewportExt(1600, -1000);
    gc = G_Create(dc.get(), 0, 1600, 1000);
    G_SetViewport(gc, 0, 16, 0, 10);
    G_SetWindow(gc, x0, x1, y0, y1);
    G_SetTransformation(gc, 1);
    G_SetClip(gc, 0x0F);
  }
  ~Canvas() { G_Destroy(gc); }
  GdiRecordDC& rec() { return static_cast<GdiRecordDC&>(*dc); }
  GdiImageDC& img() { return static_cast<GdiImageDC&>(*dc); }
  GdiPoint lc(double x, double y) {
    GdiPoint p;
    G_WCtoLC(gc, x, y, &p);
    return p;
  }
  // Points of the polylines drawn in the pen colour, in order.
  std::vector<std::vector<GdiPoint>> lines(uint32_t color) {
    std::vector<std::vector<GdiPoint>> out;
    uint32_t pen = 0;
    for (const GdiRecord& r : rec().Records()) {
      if (r.op == GdiOp::SelectPen) pen = uint32_t(r.args[2]);
      if (r.op == GdiOp::Polyline && pen == color) {
        out.emplace_back();
        for (size_t i = 0; i + 1 < r.args.size(); i += 2) out.back().push_back({r.args[i], r.args[i + 1]});
      }
    }
    return out;
  }
  int count(GdiOp op) {
    int n = 0;
    for (const GdiRecord& r : rec().Records()) n += r.op == op;
    return n;
  }
  // Pen and brush colours that drawing calls used.
  std::set<uint32_t> colours() {
    std::set<uint32_t> out;
    uint32_t pen = 0, brush = 0;
    int penStyle = 0, brushStyle = 0;
    for (const GdiRecord& r : rec().Records()) {
      if (r.op == GdiOp::SelectPen) pen = uint32_t(r.args[2]), penStyle = r.args[0];
      if (r.op == GdiOp::SelectBrush) brush = uint32_t(r.args[1]), brushStyle = r.args[0];
      const bool draws = r.op == GdiOp::Polyline || r.op == GdiOp::LineTo || r.op == GdiOp::Polygon ||
                         r.op == GdiOp::PolyPolygon || r.op == GdiOp::Ellipse || r.op == GdiOp::Rectangle;
      if (!draws) continue;
      if ((penStyle & 0xF) != GDI_PS_NULL) out.insert(pen);
      if (r.op != GdiOp::Polyline && r.op != GdiOp::LineTo && brushStyle == GDI_BS_SOLID) out.insert(brush);
    }
    return out;
  }
};

struct Data {
  TempFile file;
  DATASETHANDLE h = 0;
  Data(const std::vector<double>& x, const std::vector<double>& y, int32_t display = XY_SHOW_LINE) {
    std::vector<double> xs{0}, ys{0};
    xs.insert(xs.end(), x.begin(), x.end());
    ys.insert(ys.end(), y.begin(), y.end());
    h = XY_CreateLink(x.empty() ? nullptr : xs.data(), ys.data(), int32_t(y.size()), file.st(), x.empty() ? 0 : 1,
                      2, DS_FLOAT64, 0);
    EXPECT_NE(h, 0);
    config([&](XYCONFIG2& c) { c.displayFlags = display; });
  }
  ~Data() { XY_Destroy(h, 0); }
  template <typename F>
  void config(F f) {
    XYCONFIG2 c;
    XY_GetConfig(h, &c);
    f(c);
    XY_SetConfig(h, c);
  }
  int plot(Canvas& cv, int32_t flags = DS_PLOT_SINGLE_PASS) { return XY_Plot(h, cv.gc, flags, file.st()); }
  XYPOINTSET& set() { return xy_resolve(h)->m_set; }
};

// Drawing truncates world coordinates, G_WCtoLC rounds them: a unit apart.
::testing::AssertionResult Near(GdiPoint a, GdiPoint b) {
  if (std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}

std::vector<double> range(int n, double a = 0, double step = 1) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(a + i * step);
  return v;
}

}  // namespace

TEST(XYPlot, BatchesJoinIntoOneLine) {
  for (int n : {1023, 1024, 3000}) {
    std::vector<double> y;
    for (int i = 0; i < n; ++i) y.push_back(i % 2 ? 1.0 : 0.0);
    Data d({}, y);
    d.config([](XYCONFIG2& c) { c.curveLine.color = 0x0000FF; });
    Canvas cv(-1, 3200, -1, 2);
    EXPECT_EQ(d.plot(cv), 1);
    // All points in order, each batch beginning where the one before ended.
    std::vector<GdiPoint> all;
    for (const auto& run : cv.lines(0x0000FF)) {
      if (!all.empty()) {
        EXPECT_EQ(run.front(), all.back()) << n;
      }
      all.insert(all.end(), all.empty() ? run.begin() : run.begin() + 1, run.end());
    }
    ASSERT_EQ(int(all.size()), n);
    for (int i = 0; i < n; i += 97) EXPECT_TRUE(Near(all[size_t(i)], cv.lc(i, i % 2))) << n << " " << i;
    EXPECT_TRUE(Near(all.back(), cv.lc(n - 1, (n - 1) % 2)));
  }
}

TEST(XYPlot, OrderedSetsDrawOnlyTheWindow) {
  Data d(range(100000), range(100000, 0, 0.001), XY_SHOW_LINE | XY_SHOW_SYMBOLS);
  d.config([](XYCONFIG2& c) { c.symbol = {3, 0, 0.1, 0, 0, 1, 0}; });
  Canvas cv(500.5, 510.5, 0, 100);
  EXPECT_EQ(d.plot(cv), 1);
  // From the point before the left edge to the first beyond the right one.
  EXPECT_EQ(d.set().drawnStart, 501);
  EXPECT_EQ(d.set().drawnEnd, 512);
  EXPECT_EQ(cv.count(GdiOp::Ellipse), 10);  // symbols inside the window: 501 .. 510
  // The handles: the first and last point of the drawn range among them.
  EXPECT_EQ(d.set().handleCount, 11);
  EXPECT_EQ(d.set().handleIndex[0], 501);
  EXPECT_EQ(d.set().handleIndex[10], 511);
  EXPECT_EQ(d.set().handleX[10], 511);
  // The cache stands while the window does; a new configuration forgets it.
  d.set().drawnStart = 7;
  d.plot(cv);
  EXPECT_EQ(d.set().drawnStart, 7);
  d.config([](XYCONFIG2&) {});
  d.plot(cv);
  EXPECT_EQ(d.set().drawnStart, 501);
}

TEST(XYPlot, AxesAndTwoPointLines) {
  {  // y = 0 on a logarithmic axis lands on the clip window's lower edge.
    Data d({1, 2, 3}, {1, 0, 10});
    d.config([](XYCONFIG2& c) { c.curveLine.color = 0xFF; });
    Canvas cv(0, 4, -1, 2);
    d.plot(cv, DS_PLOT_SINGLE_PASS | DS_PLOT_LOGY);
    auto l = cv.lines(0xFF);
    ASSERT_EQ(l.size(), 1u);
    ASSERT_EQ(l[0].size(), 3u);
    EXPECT_TRUE(Near(l[0][0], cv.lc(1, 0)));
    EXPECT_EQ(l[0][1].y, cv.lc(2, -1).y);
    EXPECT_TRUE(Near(l[0][2], cv.lc(3, 1)));
  }
  {  // Polar axes with radius offset 1: radius 0.5 goes to the origin.
    Data d({0, 90}, {0.5, 3});
    d.config([](XYCONFIG2& c) { c.curveLine.color = 0xFF; });
    Canvas cv(-4, 4, -4, 4);
    G_SetMiscDouble(cv.gc, 1.0);
    d.plot(cv, DS_PLOT_SINGLE_PASS | DS_PLOT_POLAR);
    auto l = cv.lines(0xFF);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(Near(l[0].front(), cv.lc(0, 0)));
    EXPECT_TRUE(Near(l[0].back(), cv.lc(0, 2)));
  }
  // Two-point sets through the whole window.
  for (int32_t flag : {XY_TWO_POINT_HLINE, XY_TWO_POINT_VLINE}) {
    Data d({3, 5}, {1, 2}, XY_SHOW_LINE | flag);
    d.config([](XYCONFIG2& c) { c.curveLine.color = 0xFF; });
    Canvas cv(0, 10, -5, 5);
    d.plot(cv);
    auto l = cv.lines(0xFF);
    ASSERT_EQ(l.size(), 1u);
    ASSERT_EQ(l[0].size(), 2u);
    if (flag == XY_TWO_POINT_HLINE) {
      EXPECT_EQ(l[0][0].x, cv.lc(0, 1).x);
      EXPECT_TRUE(Near(l[0][1], cv.lc(10, 2)));
    } else {
      EXPECT_EQ(l[0][0].y, cv.lc(3, -5).y);
      EXPECT_EQ(l[0][1].x, cv.lc(5, 5).x);
    }
  }
}

TEST(XYPlot, SymbolsKeepTheirSpacingAcrossBatches) {
  // Neighbouring symbols alternate in height, so that none hides another.
  std::vector<double> y;
  for (int i = 0; i < 3000; ++i) y.push_back((i / 3) % 2);
  Data d(range(3000), y, XY_SHOW_SYMBOLS);
  d.config([](XYCONFIG2& c) { c.symbolInterval = 3; c.symbol = {3, 0, 0.01, 0, 0, 1, 0}; });
  Canvas cv(-0.5, 2999.5, -1, 1);
  d.plot(cv);
  std::vector<int> xs;
  for (const GdiRecord& r : cv.rec().Records())
    if (r.op == GdiOp::Ellipse) xs.push_back((r.args[0] + r.args[2]) / 2);
  ASSERT_EQ(xs.size(), 1000u);
  for (size_t k = 0; k < xs.size(); k += 37) EXPECT_NEAR(xs[k], cv.lc(3.0 * double(k), 0).x, 1) << k;
}

TEST(XYPlot, PassesDrawTheirElements) {
  Data d({1, 2, 3, 4}, {1, 3, 2, 4},
         XY_SHOW_LINE | XY_SHOW_SYMBOLS | XY_SHOW_DROPLINES | XY_SHOW_BARS | XY_SHOW_ERRORBARS | XY_SHOW_FILL |
             XY_SHOW_HATCH);
  d.config([](XYCONFIG2& c) {
    c.curveLine.color = 0x000001;
    c.symbol = {3, 0, 0.2, 0x000002, 0x000002, 1, 0};
    c.dropLine.color = 0x000003;
    c.barFlags = XY_BAR_FILLED;
    c.barFillColor = 0x000004;
    c.barEdgeLine.color = 0x000005;
    c.xError.line.color = 0x000006;
    c.yError.line.color = 0x000007;
    c.fillColor = 0x000008;
    c.curveHatch.color = 0x000009;
  });
  struct Case {
    int32_t flags;
    std::set<uint32_t> want;
  } cases[] = {
      {DS_PLOT_BACKGROUND, {4, 5, 8}},
      {0, {1, 2, 3, 6, 7, 9}},
      {DS_PLOT_SINGLE_PASS | DS_PLOT_BACKGROUND, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& k : cases) {
    Canvas cv(0, 5, -1, 5);
    d.plot(cv, k.flags);
    std::set<uint32_t> got = cv.colours();
    got.erase(0xFFFFFF);  // the context's own white brush
    got.erase(0);
    EXPECT_EQ(got, k.want) << k.flags;
  }
}

TEST(XYPlot, BarsDropLinesAndErrorBars) {
  {  // Bar geometry, offset, and bars for every point of a batch.
    std::vector<double> x = range(150, 1), y(150, 3.0);
    Data d(x, y, XY_SHOW_BARS);
    d.config([](XYCONFIG2& c) {
      c.barFlags = XY_BAR_FILLED;
      c.barWidthAbsolute = 4;
      c.barOffset = 0.5;
    });
    Canvas cv(0, 160, -1, 4);
    d.plot(cv);
    EXPECT_EQ(cv.count(GdiOp::Polygon), 150);
    const GdiRecord* first = nullptr;
    for (const GdiRecord& r : cv.rec().Records())
      if (r.op == GdiOp::Polygon && !first) first = &r;
    ASSERT_NE(first, nullptr);
    const GdiPoint p = cv.lc(1, 3), base = cv.lc(1, 0);
    // x from x(1) - W/2 + W/2 to that plus W; y from the base to y(1).
    EXPECT_NEAR(first->args[0], p.x, 1);
    EXPECT_NEAR(first->args[2], p.x + 4, 1);
    EXPECT_NEAR(first->args[1], base.y, 1);
    EXPECT_NEAR(first->args[5], p.y, 1);
  }
  {  // Drop lines: points outside the window's x range get none; a point
     // above the window gets one up to the upper edge.
    Data d({-1, 2, 4}, {1, 2, 9}, XY_SHOW_DROPLINES);
    Canvas cv(0, 5, -1, 5);
    d.plot(cv);
    std::vector<GdiPoint> moves, lines;
    for (const auto& seg : cv.lines(0)) {
      moves.push_back(seg.front());
      lines.push_back(seg.back());
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(Near(moves[0], cv.lc(2, 0)));
    EXPECT_TRUE(Near(lines[0], cv.lc(2, 2)));
    EXPECT_TRUE(Near(lines[1], cv.lc(4, 5)));
  }
  {  // Error bars of 3 % with caps; with a bar line width of 0 only the caps.
    for (int width : {1, 0}) {
      Data d({10}, {100}, XY_SHOW_ERRORBARS);
      d.config([&](XYCONFIG2& c) {
        c.xError.flags = 0;  // no x bars
        c.yError.line.width = width;
        c.yError.capWidth = 20;
      });
      Canvas cv(0, 20, 0, 200);
      d.plot(cv);
      std::vector<std::pair<GdiPoint, GdiPoint>> segs;
      for (const auto& seg : cv.lines(0)) segs.push_back({seg.front(), seg.back()});
      const GdiPoint p = cv.lc(10, 100), up = cv.lc(10, 103), down = cv.lc(10, 97);
      std::vector<std::pair<GdiPoint, GdiPoint>> want;
      if (width) want = {{p, up}, {p, down}};
      want.push_back({{up.x - 10, up.y}, {up.x + 10, up.y}});
      want.push_back({{down.x - 10, down.y}, {down.x + 10, down.y}});
      ASSERT_EQ(segs.size(), want.size()) << width;
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(segs[i].first.x, want[i].first.x, 1) << width << " " << i;
        EXPECT_NEAR(segs[i].first.y, want[i].first.y, 1) << width << " " << i;
        EXPECT_NEAR(segs[i].second.x, want[i].second.x, 1) << width << " " << i;
        EXPECT_NEAR(segs[i].second.y, want[i].second.y, 1) << width << " " << i;
      }
    }
  }
}

// On logarithmic axes an error is a share or an amount of the value, not of
// its logarithm: the bar ends are found in data units, then placed on the
// axis. An end at or below 0 runs to the axis's lower edge and has no cap.
TEST(XYPlot, ErrorBarsOnLogarithmicAxesEndAtTheValuesErrors) {
  struct Case {
    const char* name;
    bool alongX, log;
    int16_t kind;  // XY_ERR_FRACTION or XY_ERR_FIXED
    double value;
    std::vector<double> lo, hi;  // expected bar ends in data units (<= 0: the axis's lower edge)
  } cases[] = {
      {"10 % on log y", false, true, XY_ERR_FRACTION, 0.1, {0.9, 9, 90}, {1.1, 11, 110}},
      {"fixed 5 on log y", false, true, XY_ERR_FIXED, 5, {-4, 5, 95}, {6, 15, 105}},
      {"10 % on log x", true, true, XY_ERR_FRACTION, 0.1, {0.9, 9, 90}, {1.1, 11, 110}},
      {"10 % on linear y", false, false, XY_ERR_FRACTION, 0.1, {0.9, 9, 90}, {1.1, 11, 110}},
      {"fixed 5 on linear y", false, false, XY_ERR_FIXED, 5, {-4, 5, 95}, {6, 15, 105}},
  };
  const std::vector<double> values = {1, 10, 100}, other = {1, 2, 3};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Data d(k.alongX ? values : other, k.alongX ? other : values, XY_SHOW_ERRORBARS);
    d.config([&](XYCONFIG2& c) {
      XYERRORBAR& on = k.alongX ? c.xError : c.yError;
      (k.alongX ? c.yError : c.xError).flags = 0;
      on.flags = int16_t(k.kind | XY_ERR_PLUS | XY_ERR_MINUS);
      on.value = k.value;
      on.line.width = 1;
      on.capWidth = 20;
    });
    // Decades on a logarithmic axis: 0.1 to 1000; a linear one from -10 to 120.
    const double a0 = k.log ? -1 : -10, a1 = k.log ? 3 : 120;
    Canvas cv(k.alongX ? a0 : 0, k.alongX ? a1 : 4, k.alongX ? 0 : a0, k.alongX ? 4 : a1);
    const int32_t logFlag = k.log ? (k.alongX ? DS_PLOT_LOGX : DS_PLOT_LOGY) : 0;
    d.plot(cv, DS_PLOT_SINGLE_PASS | logFlag);
    auto world = [&](double v) { return !k.log ? v : v > 0 ? std::log10(v) : a0; };
    auto at = [&](int i, double v) {
      return k.alongX ? cv.lc(world(v), other[size_t(i)]) : cv.lc(other[size_t(i)], world(v));
    };
    std::vector<std::pair<GdiPoint, GdiPoint>> want;  // branches, then caps
    int caps = 0;
    for (int i = 0; i < 3; ++i) {
      want.push_back({at(i, values[size_t(i)]), at(i, k.hi[size_t(i)])});
      want.push_back({at(i, values[size_t(i)]), at(i, k.lo[size_t(i)])});
    }
    for (int i = 0; i < 3; ++i)
      for (double end : {k.hi[size_t(i)], k.lo[size_t(i)]}) {
        if (k.log && end <= 0) continue;
        const GdiPoint e = at(i, end);
        want.push_back(k.alongX ? std::pair{GdiPoint{e.x, e.y - 10}, GdiPoint{e.x, e.y + 10}}
                                : std::pair{GdiPoint{e.x - 10, e.y}, GdiPoint{e.x + 10, e.y}});
        ++caps;
      }
    std::vector<std::pair<GdiPoint, GdiPoint>> segs;
    for (const auto& seg : cv.lines(0)) segs.push_back({seg.front(), seg.back()});
    ASSERT_EQ(segs.size(), want.size()) << caps << " caps";
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      // The pairs may come in either order along a cap.
      const bool same = Near(segs[i].first, want[i].first) && Near(segs[i].second, want[i].second);
      const bool swapped = Near(segs[i].first, want[i].second) && Near(segs[i].second, want[i].first);
      EXPECT_TRUE(same || swapped) << segs[i].first.x << "," << segs[i].first.y << " " << segs[i].second.x << ","
                                   << segs[i].second.y << " vs " << want[i].first.x << "," << want[i].first.y
                                   << " " << want[i].second.x << "," << want[i].second.y;
    }
  }
}

// Values at or below 0 on a logarithmic axis sit at the axis's lower edge,
// but their error bars come from the values themselves: a branch whose
// value and end are both at or below 0 has no part on the axis and is not
// drawn; one that ends at or below 0 runs to the lower edge without a cap;
// one that starts there (a value at or below 0) runs up to its end, capped.
TEST(XYPlot, ErrorBarsOfValuesAtOrBelowZeroOnALogarithmicAxis) {
  struct Branch {
    int point;
    double from, to;  // data units; <= 0: the axis's lower edge
    bool cap;
  };
  struct Case {
    const char* name;
    int16_t kind;
    double value;
    std::vector<Branch> branches;  // in drawing order: by point, plus before minus
  } cases[] = {
      {"fixed 1", XY_ERR_FIXED, 1, {{1, 0, 1, true}, {2, 10, 11, true}, {2, 10, 9, true}}},
      {"50 %", XY_ERR_FRACTION, 0.5, {{2, 10, 15, true}, {2, 10, 5, true}}},
      {"fixed 20", XY_ERR_FIXED, 20, {{0, -5, 15, true}, {1, 0, 20, true}, {2, 10, 30, true}, {2, 10, -10, false}}},
  };
  const std::vector<double> xs = {1, 2, 3}, ys = {-5, 0, 10};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Data d(xs, ys, XY_SHOW_ERRORBARS);
    d.config([&](XYCONFIG2& c) {
      c.xError.flags = 0;
      c.yError.flags = int16_t(k.kind | XY_ERR_PLUS | XY_ERR_MINUS);
      c.yError.value = k.value;
      c.yError.line.width = 1;
      c.yError.capWidth = 20;
    });
    Canvas cv(0, 4, -1, 3);  // y from 0.1 to 1000
    d.plot(cv, DS_PLOT_SINGLE_PASS | DS_PLOT_LOGY);
    auto at = [&](int i, double v) { return cv.lc(xs[size_t(i)], v > 0 ? std::log10(v) : -1); };
    std::vector<std::pair<GdiPoint, GdiPoint>> want;  // branches, then caps
    for (const Branch& b : k.branches) want.push_back({at(b.point, b.from), at(b.point, b.to)});
    for (const Branch& b : k.branches) {
      if (!b.cap) continue;
      const GdiPoint e = at(b.point, b.to);
      want.push_back({GdiPoint{e.x - 10, e.y}, GdiPoint{e.x + 10, e.y}});
    }
    std::vector<std::pair<GdiPoint, GdiPoint>> segs;
    for (const auto& seg : cv.lines(0)) segs.push_back({seg.front(), seg.back()});
    ASSERT_EQ(segs.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      const bool same = Near(segs[i].first, want[i].first) && Near(segs[i].second, want[i].second);
      const bool swapped = Near(segs[i].first, want[i].second) && Near(segs[i].second, want[i].first);
      EXPECT_TRUE(same || swapped) << segs[i].first.x << "," << segs[i].first.y << " " << segs[i].second.x << ","
                                   << segs[i].second.y << " vs " << want[i].first.x << "," << want[i].first.y
                                   << " " << want[i].second.x << "," << want[i].second.y;
    }
  }
}

// Points whose y or x is no number or infinite are gaps: no curve, bar,
// drop line, error bar, symbol or fill reaches for them, and the points
// around them draw as usual.
TEST(XYPlot, PointsThatAreNotFiniteAreGaps) {
  const std::vector<double> ordered = range(7, 1), gaps = {1, NAN, INFINITY, -INFINITY, 2, 3, 1};
  struct Case {
    const char* name;
    std::vector<double> x, y;
  } cases[] = {
      {"y gaps", ordered, gaps},
      {"x gaps", {1, NAN, INFINITY, -INFINITY, 5, 6, 7}, {1, 1.5, 2.5, 3.5, 2, 3, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<double>&x = k.x, &y = k.y;
    Canvas probe(0, 8, -1, 4);
    std::vector<GdiPoint> kept;
    for (size_t i : {0u, 4u, 5u, 6u}) kept.push_back(probe.lc(x[i], y[i]));
    auto near_kept = [&](GdiPoint p) {
      for (GdiPoint q : kept)
        if (Near(p, q)) return true;
      return false;
    };
    // Every point any drawing call was given lies in the picture, give or
    // take a symbol's or a cap's size.
    auto inside = [&](Canvas& cv) {
      const GdiPoint lo = cv.lc(0, -1), hi = cv.lc(8, 4);
      for (const GdiRecord& r : cv.rec().Records()) {
        const bool points = r.op == GdiOp::MoveTo || r.op == GdiOp::LineTo || r.op == GdiOp::Polyline ||
                            r.op == GdiOp::Polygon || r.op == GdiOp::Ellipse || r.op == GdiOp::Rectangle;
        if (!points) continue;
        for (size_t i = 0; i + 1 < r.args.size(); i += 2) {
          EXPECT_TRUE(r.args[i] >= std::min(lo.x, hi.x) - 60 && r.args[i] <= std::max(lo.x, hi.x) + 60 &&
                      r.args[i + 1] >= std::min(lo.y, hi.y) - 60 && r.args[i + 1] <= std::max(lo.y, hi.y) + 60)
              << GdiOpName(r.op) << " " << r.args[i] << " " << r.args[i + 1];
        }
      }
    };
    {
      Data d(x, y, XY_SHOW_LINE);
      d.config([](XYCONFIG2& c) { c.curveLine.color = 0x0000FF; });
      Canvas cv(0, 8, -1, 4);
      EXPECT_EQ(d.plot(cv), 1);
      bool joined = false;  // the run of points 5 to 7
      for (const auto& run : cv.lines(0x0000FF)) {
        for (GdiPoint p : run) EXPECT_TRUE(near_kept(p)) << p.x << " " << p.y;
        joined = joined || run.size() == 3;
      }
      EXPECT_TRUE(joined);
    }
    {
      Data d(x, y, XY_SHOW_BARS);
      d.config([](XYCONFIG2& c) { c.barFlags = XY_BAR_FILLED; });
      Canvas cv(0, 8, -1, 4);
      d.plot(cv);
      EXPECT_EQ(cv.count(GdiOp::Polygon), 4);
      inside(cv);
    }
    {
      Data d(x, y, XY_SHOW_DROPLINES);
      Canvas cv(0, 8, -1, 4);
      d.plot(cv);
      EXPECT_EQ(cv.lines(0).size(), 4u);
      inside(cv);
    }
    {  // Two branches and two caps for each of the four points.
      Data d(x, y, XY_SHOW_ERRORBARS);
      d.config([](XYCONFIG2& c) { c.xError.flags = 0; });
      Canvas cv(0, 8, -1, 4);
      d.plot(cv);
      EXPECT_EQ(cv.lines(0).size(), 16u);
      inside(cv);
    }
    {  // Symbols of the four points only.
      Data d(x, y, XY_SHOW_SYMBOLS);
      Canvas all(0, 8, -1, 4);
      Data whole(range(4, 1), {1, 2, 3, 1}, XY_SHOW_SYMBOLS);
      whole.plot(all);
      Canvas cv(0, 8, -1, 4);
      d.plot(cv);
      EXPECT_EQ(cv.rec().Records().size(), all.rec().Records().size());
      inside(cv);
    }
    {  // One fill, under points 5 to 7 (point 1 alone has no area), inside the picture.
      Data d(x, y, XY_SHOW_FILL);
      Canvas cv(0, 8, -1, 4);
      d.plot(cv);
      EXPECT_EQ(cv.count(GdiOp::Polygon), 1);
      for (const GdiRecord& r : cv.rec().Records())
        if (r.op == GdiOp::Polygon)
          for (size_t i = 0; i + 1 < r.args.size(); i += 2) {
            EXPECT_GE(r.args[i], kept[1].x - 1);
            EXPECT_LE(r.args[i], kept[3].x + 1);
          }
    }
  }
}

// Values that are not finite stay out of the ranges that autoscaling
// reads, in storage and in memory; the order is that of the finite x.
TEST(XYPlot, RangesLeaveOutValuesThatAreNotFinite) {
  Data d({NAN, 2, INFINITY, 4, -INFINITY}, {1, 2, 3, 4, 5});
  double lo = 0, hi = 0;
  XY_GetXRange(d.h, &lo, &hi, 0);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 4);
  EXPECT_EQ(XY_IsXIncreasing(d.h, 0), 1);
  DATASETHANDLE mem = XY_Create(one_based({NAN, 2, INFINITY, 4}).data(), one_based({1, 2, 3, 4}).data(), 4, -1);
  XY_GetXRange(mem, &lo, &hi, 0);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 4);
  EXPECT_EQ(XY_IsXIncreasing(mem, 0), 1);
  EXPECT_EQ(XY_IsXMonoton(mem, 0), 1);
  XY_Destroy(mem, 0);
  DATASETHANDLE back = XY_Create(one_based({3, NAN, 2}).data(), one_based({1, 2, 3}).data(), 3, -1);
  EXPECT_EQ(XY_IsXIncreasing(back, 0), 0);  // the finite x decrease
  XY_Destroy(back, 0);
}

TEST(XYPlot, NothingToDrawIsNoFailure) {
  DATASETHANDLE mem = XY_Create(nullptr, one_based({1, 2}).data(), 2, -1);
  Canvas cv(0, 1, 0, 1);
  EXPECT_EQ(XY_Plot(mem, cv.gc, 0, nullptr), 1);
  EXPECT_EQ(cv.count(GdiOp::Polyline), 0);
  XY_Destroy(mem, 0);
  // Streams that are gone: nothing drawn, result 1.
  Data d({1, 2}, {1, 2});
  d.file.root->destroy_element("Data 2");
  EXPECT_EQ(d.plot(cv), 1);
  EXPECT_EQ(cv.count(GdiOp::Polyline), 0);
}

TEST(XYPlot, EscapeStopsBetweenBatches) {
  Data d({}, range(5000));
  Canvas cv(0, 5000, 0, 5000);
  gdi_set_escape_poll([] { return 1; });
  EXPECT_EQ(d.plot(cv), 0);
  gdi_set_escape_poll(nullptr);
  EXPECT_EQ(d.plot(cv), 1);
}

TEST(XYPixels, HandlesTwiceRestoreTheImageAndHatchStaysUnderTheCurve) {
  Data d(range(11), std::vector<double>(11, 1.0), XY_SHOW_HATCH);
  d.config([](XYCONFIG2& c) { c.curveHatch = {0x01 | 0x04, 0, 20, 0, 1, 0, 0}; });
  Canvas cv(0, 10, -1, 2, true);
  EXPECT_EQ(d.plot(cv), 1);
  // Hatch only between the curve (y = 1) and the base (y = 0).
  const int top = cv.lc(0, 1).y, bottom = cv.lc(0, 0).y;  // logical = device y, negated
  int inked = 0, stray = 0;
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 1600; x += 3) {
      if (cv.img().GetPixel(x, y) == 0xFFFFFF) continue;
      if (-y <= top + 2 && -y >= bottom - 2) ++inked;
      else ++stray;
    }
  EXPECT_GT(inked, 1000);
  EXPECT_EQ(stray, 0);

  std::vector<GdiColor> before;
  for (int y = 0; y < 1000; y += 2)
    for (int x = 0; x < 1600; x += 2) before.push_back(cv.img().GetPixel(x, y));
  const GdiRect square{-6, 6, 7, -7};
  XY_DrawHandle(d.h, cv.dc.get(), cv.gc, square, DS_PLOT_FILLED_HANDLES);
  const GdiPoint h0 = cv.lc(0, 1);
  EXPECT_NE(cv.img().GetPixel(h0.x + 2, -h0.y), before[0]) << "a handle is drawn";
  XY_DrawHandle(d.h, cv.dc.get(), cv.gc, square, DS_PLOT_FILLED_HANDLES);
  std::vector<GdiColor> after;
  for (int y = 0; y < 1000; y += 2)
    for (int x = 0; x < 1600; x += 2) after.push_back(cv.img().GetPixel(x, y));
  EXPECT_EQ(before, after);
}

// The handles of points a logarithmic axis cannot show (0 and below) sit on
// the window's lower edge, where the curve drawn through them starts; the
// other handles on their points.
TEST(XYPlot, HandlesOfPointsOffALogAxisSitWhereTheCurveTakesThem) {
  struct Case {
    int32_t flag;
    std::vector<double> x, y;
    std::vector<std::pair<double, double>> at;  // world coordinates of the handles
  };
  const Case cases[] = {
      {DS_PLOT_LOGY, {1, 2, 3}, {-5, 0, 100}, {{1, -1}, {2, -1}, {3, 2}}},
      {DS_PLOT_LOGY, {1, 2, 3}, {1000, -0.5, 0}, {{1, 3}, {2, -1}, {3, -1}}},
  };
  for (const Case& c : cases) {
    Data d(c.x, c.y);
    Canvas cv(-1, 4, -1, 4);
    ASSERT_EQ(d.plot(cv, DS_PLOT_SINGLE_PASS | c.flag), 1);
    const size_t drawn = cv.rec().Records().size();
    const GdiRect square{-6, 6, 7, -7};
    XY_DrawHandle(d.h, cv.dc.get(), cv.gc, square, c.flag);
    std::vector<std::pair<int, int>> got, wanted;
    const auto& records = cv.rec().Records();
    for (size_t i = drawn; i < records.size(); ++i)
      if (records[i].op == GdiOp::Rectangle) got.emplace_back(records[i].args[0] + 6, records[i].args[1] - 6);
    for (const auto& [wx, wy] : c.at) {
      const GdiPoint p = cv.lc(wx, wy);
      wanted.emplace_back(p.x, p.y);
    }
    EXPECT_EQ(got, wanted) << "flag " << c.flag;
  }
}
