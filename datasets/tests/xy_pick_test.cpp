// XY picking: hit tests, the data cursor, finding and overwriting points.
#include <cmath>

#include "xy_dataset.h"
#include "xy_test_util.h"

using namespace xytest;

namespace {

struct Picked {
  TempFile file;
  DATASETHANDLE h = 0;
  GdiRecordDC dc{1600, 1000, 96};
  HANDL gc = 0;
  Picked(const std::vector<double>& x, const std::vector<double>& y, int32_t display = XY_SHOW_LINE,
         double x0 = 0, double x1 = 10, double y0 = 0, double y1 = 10) {
    std::vector<double> xs{0}, ys{0};
    xs.insert(xs.end(), x.begin(), x.end());
    ys.insert(ys.end(), y.begin(), y.end());
    h = XY_CreateLink(xs.data(), ys.data(), int32_t(y.size()), file.st(), 1, 2, DS_FLOAT64, 0);
    EXPECT_NE(h, 0);
    XYCONFIG2 c;
    XY_GetConfig(h, &c);
    c.displayFlags = display;
    c.barFlags = XY_BAR_FILLED;
    c.barWidthAbsolute = 100;  // one world unit wide on this canvas
    XY_SetConfig(h, c);
    dc.SetMapMode(GDI_MM_ANISOTROPIC);
    dc.SetWindowExt(1600, 1000);
    dc.SetViewportExt(1600, -1000);
    gc = G_Create(&dc, 0, 1600, 1000);
    G_SetViewport(gc, 0, 10, 0, 10);
    G_SetWindow(gc, x0, x1, y0, y1);
    G_SetTransformation(gc, 1);
    G_SetClip(gc, 0x0F);
    // The diagram draws before the user points at anything.
    EXPECT_EQ(XY_Plot(h, gc, DS_PLOT_SINGLE_PASS, file.st()), 1);
  }
  ~Picked() {
    G_Destroy(gc);
    XY_Destroy(h, 0);
  }
  int click(double x, double y, double r = 0.05) { return XY_IsClicked(h, gc, y - r, y + r, x - r, x + r, 0); }
};

}  // namespace

TEST(XYPick, HitTests) {
  Picked line({1, 5, 9}, {1, 5, 1});
  EXPECT_EQ(line.click(3, 3), 1);    // on the segment, away from its points
  EXPECT_EQ(line.click(3, 4), 0);    // beside it
  EXPECT_EQ(line.click(7, 3.02), 1);
  EXPECT_EQ(line.click(9.5, 1), 0);  // beyond the last point

  Picked one({4}, {4});
  EXPECT_EQ(one.click(4, 4), 1);
  EXPECT_EQ(one.click(4.2, 4), 0);
  EXPECT_EQ(one.click(4.04, 4.05), 1);  // bounds included

  Picked bars({2, 6}, {8, 3}, XY_SHOW_BARS, 0, 10, 0, 10);
  EXPECT_EQ(bars.click(2.3, 1), 1);  // inside a bar, far from the curve
  EXPECT_EQ(bars.click(4, 1), 0);
  EXPECT_EQ(bars.click(6.4, 2.9), 1);
  EXPECT_EQ(bars.click(6.4, 3.2), 0);

  Picked two({3, 5}, {2, 7}, XY_SHOW_LINE | XY_TWO_POINT_HLINE);
  EXPECT_EQ(two.click(0.5, 2 + 5 * 0.5 / 10), 1);  // on the line through the whole window
}

TEST(XYPick, CursorFindAndSet) {
  Picked p({0, 1, 2, 3, 4, 5, 6}, {0, 10, 20, 30, 40, 60, 70});
  double x = 3, y = 0;
  EXPECT_EQ(XY_GetCursorPos(p.h, &x, &y, 0), 3);
  EXPECT_EQ(y, 30);
  EXPECT_EQ(XY_GetCursorPos(p.h, &x, &y, 1), 3);
  EXPECT_EQ(y, 30);
  x = 4.5;
  EXPECT_EQ(XY_GetCursorPos(p.h, &x, &y, 1), 5);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(x, 4.5);
  EXPECT_EQ(XY_GetCursorPos(p.h, &x, &y, 0), 5);  // snaps to the nearer point, point 5 on a tie
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 60);
  x = 4.2;
  EXPECT_EQ(XY_GetCursorPos(p.h, &x, &y, 0), 4);
  EXPECT_EQ(x, 4);
  x = 7.5;
  EXPECT_EQ(XY_GetCursorPos(p.h, &x, &y, 1), -1);

  double fx = -1, fy = -1;
  EXPECT_EQ(XY_FindPointInRect(p.h, 0.5, -0.5, -0.5, 0.5, &fx, &fy), 1);
  EXPECT_EQ(fx, 0);
  EXPECT_EQ(XY_FindPointInRect(p.h, 35, 45, 3.5, 4.5, &fx, &fy), 5);
  EXPECT_EQ(fy, 40);
  EXPECT_EQ(XY_FindPointInRect(p.h, 35, 45, 0.5, 1.5, &fx, &fy), 0);
  EXPECT_EQ(fx, 0);

  // Moving the point that holds the y maximum downwards.
  int32_t changed = -1;
  EXPECT_EQ(XY_SetPointTo(p.h, 7, 6, 65, &changed), 1);
  EXPECT_EQ(changed, 1);
  double lo, hi;
  XY_GetYRange(p.h, &lo, &hi, 0);
  EXPECT_EQ(hi, 65);
  EXPECT_EQ(XY_SetPointTo(p.h, 3, 2, 25, &changed), 1);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(XY_SetPointTo(p.h, 0, 0, 0, &changed), 0);
  EXPECT_EQ(XY_SetPointTo(p.h, 8, 0, 0, &changed), 0);
  std::vector<double> xs(8), ys(8);
  XY_GetData(p.h, xs.data(), ys.data(), 0, 0, 0);
  EXPECT_EQ(ys, one_based({0, 10, 25, 30, 40, 60, 65}));

  // Moving a point's x: the x extremes and the order flags follow, and the
  // drawn range is forgotten.
  EXPECT_EQ(XY_SetPointTo(p.h, 2, 9, 10, &changed), 1);
  XY_GetXRange(p.h, &lo, &hi, 0);
  EXPECT_EQ(hi, 9);
  EXPECT_EQ(XY_IsXIncreasing(p.h, 0), 0);
  EXPECT_EQ(XY_IsXMonoton(p.h, 0), 0);
  EXPECT_EQ(xy_resolve(p.h)->m_set.drawnLeft, 1.7976931348623157e308);
  x = 3;
  EXPECT_EQ(XY_GetCursorPos(p.h, &x, &y, 0), -1);  // not ordered any more
  // Streams that are gone.
  p.file.root->destroy_element("Data 1");
  EXPECT_EQ(XY_SetPointTo(p.h, 1, 0, 0, &changed), 0);
  EXPECT_EQ(XY_FindPointInRect(p.h, 0, 1, 0, 1, &fx, &fy), -1);
  EXPECT_EQ(p.click(3, 3), 0);
}

// A point whose x or y is not finite is a gap: the mouse never hits it or
// a segment to it, no rectangle finds it, and the data cursor never reads
// it (snapping steps over gaps to the nearest point with a value; x on a
// segment that touches a gap has no interpolated value).
TEST(XYPick, GapsAreNeverHitFoundOrRead) {
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(bad);
    Picked p({0, 1, 2, 3}, {1, bad, 3, 4}, XY_SHOW_LINE, -1, 4, -110, 10);
    EXPECT_EQ(p.click(1.5, -95, 5), 0);  // far below every point
    EXPECT_EQ(p.click(1, 2, 0.3), 0);    // at the gap's x
    EXPECT_EQ(p.click(0.5, 2, 0.1), 0);  // where a line past the gap would run
    EXPECT_EQ(p.click(2.5, 3.5), 1);     // the segment between two values
    Picked bars({0, 1, 2}, {1, bad, 3}, XY_SHOW_BARS, -1, 4, -1, 10);
    EXPECT_EQ(bars.click(1, 5, 0.1), 0);
    EXPECT_EQ(bars.click(2, 2, 0.1), 1);
    Picked xgap({0, bad, 2}, {1, 2, 3}, XY_SHOW_LINE, -1, 4, -1, 10);
    EXPECT_EQ(xgap.click(1, 2, 0.3), 0);

    double fx = -1, fy = -1;
    EXPECT_EQ(XY_FindPointInRect(p.h, -HUGE_VAL, HUGE_VAL, 0.5, 1.5, &fx, &fy), 0);
    EXPECT_EQ(XY_FindPointInRect(xgap.h, 1.5, 2.5, -HUGE_VAL, HUGE_VAL, &fx, &fy), 0);
    EXPECT_EQ(XY_FindPointInRect(p.h, -HUGE_VAL, HUGE_VAL, 0.5, 2.5, &fx, &fy), 3);

    struct Read {
      double x;
      int32_t interpolate, index;
      double xOut, yOut;
    } reads[] = {
        {1, 0, 2, 2, 3},         // on the gap: the nearest values are 1 apart, the right one wins
        {0.6, 0, 0, 0, 1},       // nearer the gap than point 0: point 0
        {1.4, 0, 2, 2, 3},
        {1, 1, -1, 1, 0},        // no value on the gap or beside it
        {0.6, 1, -1, 0.6, 0},
        {1.5, 1, -1, 1.5, 0},
        {2.5, 1, 3, 2.5, 3.5},   // between two values as ever
        {0, 1, 0, 0, 1},
    };
    for (const Read& r : reads) {
      SCOPED_TRACE(std::to_string(r.x) + (r.interpolate ? " interpolated" : ""));
      double x = r.x, y = 0;
      EXPECT_EQ(XY_GetCursorPos(p.h, &x, &y, r.interpolate), r.index);
      EXPECT_EQ(x, r.xOut);
      EXPECT_EQ(y, r.yOut);
    }
  }
  // A long run of gaps: the nearest values on either side, far apart.
  std::vector<double> x, y;
  for (int i = 0; i < 600; ++i) {
    x.push_back(i);
    y.push_back(i == 0 || i == 599 ? i : NAN);
  }
  Picked run(x, y, XY_SHOW_LINE, -1, 600, -1, 600);
  for (auto [at, index] : {std::pair{290.0, 0}, {310.0, 599}, {299.5, 599}, {1.0, 0}, {598.0, 599}}) {
    double cx = at, cy = -1;
    EXPECT_EQ(XY_GetCursorPos(run.h, &cx, &cy, 0), index) << at;
    EXPECT_EQ(cx, index);
    EXPECT_EQ(cy, index);
  }
  Picked none({0, 1}, {NAN, NAN});
  double cx = 0.4, cy = 0;
  EXPECT_EQ(XY_GetCursorPos(none.h, &cx, &cy, 0), -1);
}

// A point whose x is not finite (a text line of a logger file) is a gap
// that has no place along x: the order of the set is that of its finite x,
// so the data cursor reads such a curve, snapping over the gap to the
// nearest value and interpolating only where the curve runs.
TEST(XYPick, GapsInXLeaveTheOrderToTheFiniteX) {
  for (double badX : {NAN, INFINITY, -INFINITY})
    for (double badY : {double(NAN), 9.0}) {
      SCOPED_TRACE(std::to_string(badX) + " " + std::to_string(badY));
      Picked p({1, badX, 3, 4}, {2, badY, 4, 5});
      EXPECT_EQ(XY_IsXIncreasing(p.h, 0), 1);
      EXPECT_EQ(XY_IsXMonoton(p.h, 0), 1);
      struct Read {
        double x;
        int32_t interpolate, index;
        double xOut, yOut;
      } reads[] = {
          {3, 0, 2, 3, 4},       {3, 1, 2, 3, 4},        // on a point after the gap
          {2, 0, 2, 3, 4},                               // across the gap, as near both: the right one
          {1.4, 0, 0, 1, 2},     {2.6, 0, 2, 3, 4},      //
          {1, 1, 0, 1, 2},       {2, 1, -1, 2, 0},       // no value where the curve breaks
          {3.5, 1, 3, 3.5, 4.5}, {0.5, 0, -1, 0.5, 0},   // between values; left of every value
          {4.5, 1, -1, 4.5, 0},
      };
      for (const Read& r : reads) {
        SCOPED_TRACE(std::to_string(r.x) + (r.interpolate ? " interpolated" : ""));
        double x = r.x, y = 0;
        EXPECT_EQ(XY_GetCursorPos(p.h, &x, &y, r.interpolate), r.index);
        EXPECT_EQ(x, r.xOut);
        EXPECT_EQ(y, r.yOut);
      }
    }
}

// A long curve with gaps in x, zoomed in: the drawn range and the handles
// that narrow later searches come from halving over the finite x, whatever
// gaps the halving meets; the cursor reads as a walk over all points would.
TEST(XYPick, GapsInXOnALongZoomedCurve) {
  const int n = 2000;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    const bool gap = i % 2 == 1 || (i >= 480 && i < 560) || i % 111 == 0;
    x[size_t(i)] = gap ? NAN : i;
    y[size_t(i)] = i % 13 == 0 ? NAN : 0.5 * i;
  }
  const double left = 300.5, right = 899.5;
  Picked p(x, y, XY_SHOW_LINE, left, right, 0, 1000);
  ASSERT_EQ(XY_IsXIncreasing(p.h, 0), 1);
  const XYPOINTSET& set = xy_resolve(p.h)->m_set;
  // Every finite x before the drawn start is left of the window, the first
  // one from it on is inside; likewise at the drawn end, whose last point is
  // the first beyond the window (or a gap before it).
  auto finite_from = [&](int i) {
    while (i < n && !std::isfinite(x[size_t(i)])) ++i;
    return i;
  };
  for (int i = 0; i < set.drawnStart; ++i) {
    if (std::isfinite(x[size_t(i)])) {
      EXPECT_LT(x[size_t(i)], left) << i;
    }
  }
  EXPECT_GE(x[size_t(finite_from(set.drawnStart))], left);
  EXPECT_GT(x[size_t(finite_from(set.drawnEnd - 1))], right);
  for (int i = 0; i < set.drawnEnd - 1; ++i) {
    if (std::isfinite(x[size_t(i)])) {
      EXPECT_LE(x[size_t(i)], right) << i;
    }
  }
  EXPECT_GT(set.handleCount, 2);

  // What the cursor should read, from all points at once.
  auto has_value = [&](int i) { return std::isfinite(x[size_t(i)]) && std::isfinite(y[size_t(i)]); };
  auto expected = [&](double at, int interpolate, double* xo, double* yo) -> int32_t {
    int lo = -1, hi = -1;  // consecutive finite x around `at`
    for (int i = 0; i < n; ++i) {
      if (!std::isfinite(x[size_t(i)])) continue;
      if (x[size_t(i)] <= at) lo = i;
      else if (hi < 0) hi = i;
    }
    if (lo < 0 || (hi < 0 && x[size_t(lo)] != at)) return -1;
    if (x[size_t(lo)] == at || !interpolate) {
      int best = -1;
      for (int i = 0; i < n; ++i)
        if (has_value(i) && (best < 0 || std::fabs(x[size_t(i)] - at) <= std::fabs(x[size_t(best)] - at))) best = i;
      if (x[size_t(lo)] == at && interpolate) best = has_value(lo) ? lo : -1;
      if (best < 0) return -1;
      *xo = x[size_t(best)];
      *yo = y[size_t(best)];
      return best;
    }
    if (hi != lo + 1 || !has_value(lo) || !has_value(hi)) return -1;
    *xo = at;
    *yo = y[size_t(lo)] + (at - x[size_t(lo)]) * (y[size_t(hi)] - y[size_t(lo)]) / (x[size_t(hi)] - x[size_t(lo)]);
    return at - x[size_t(lo)] >= x[size_t(hi)] - at ? hi : lo;
  };
  int reads = 0;
  for (double at = -3.25; at < n + 3; at += 7.75) {
    for (int interpolate : {0, 1}) {
      double cx = at, cy = -1, ex = at, ey = -1;
      const int32_t want = expected(at, interpolate, &ex, &ey);
      SCOPED_TRACE(std::to_string(at) + (interpolate ? " interpolated" : ""));
      ASSERT_EQ(XY_GetCursorPos(p.h, &cx, &cy, interpolate), want);
      if (want < 0) continue;
      ++reads;
      EXPECT_EQ(cx, ex);
      EXPECT_EQ(cy, ey);
    }
  }
  EXPECT_GT(reads, 200);
}

// Point editing stores a value that is not finite as it is, as appending
// does: the point becomes a gap, outside the y range.
TEST(XYPick, SetPointKeepsValuesThatAreNotFinite) {
  Picked p({0, 1, 2, 3}, {1, 2, 3, 4});
  int32_t changed = -1;
  ASSERT_EQ(XY_SetPointTo(p.h, 2, 1, NAN, &changed), 1);
  ASSERT_EQ(XY_SetPointTo(p.h, 4, 3, INFINITY, &changed), 1);
  EXPECT_EQ(changed, 1);
  std::vector<double> xs(5), ys(5);
  XY_GetData(p.h, xs.data(), ys.data(), 0, 0, 0);
  EXPECT_TRUE(std::isnan(ys[2]));
  EXPECT_EQ(ys[4], INFINITY);
  double lo, hi;
  XY_GetYRange(p.h, &lo, &hi, 0);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 3);
  // An x that is not finite: out of the x range and out of the order,
  // which the finite x decide.
  ASSERT_EQ(XY_SetPointTo(p.h, 1, NAN, 1, &changed), 1);
  XY_GetData(p.h, xs.data(), ys.data(), 0, 0, 0);
  EXPECT_TRUE(std::isnan(xs[1]));
  XY_GetXRange(p.h, &lo, &hi, 0);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 3);
  EXPECT_EQ(XY_IsXIncreasing(p.h, 0), 1);
  ASSERT_EQ(XY_SetPointTo(p.h, 3, 0.5, 1, &changed), 1);
  EXPECT_EQ(XY_IsXIncreasing(p.h, 0), 0);
}

TEST(XYPick, HandleSquaresInvertAndAreRecordedSo) {
  Picked p({1, 2, 3, 4}, {1, 5, 2, 8});
  p.dc.Clear();
  XY_DrawHandle(p.h, &p.dc, p.gc, GdiRect{-5, 5, 6, -6}, 0);
  std::vector<int> rops;
  int squares = 0;
  for (const GdiRecord& r : p.dc.Records()) {
    if (r.op == GdiOp::SetROP2) rops.push_back(r.args[0]);
    if (r.op == GdiOp::Rectangle) ++squares;
  }
  EXPECT_EQ(rops, (std::vector<int>{GDI_R2_NOT, GDI_R2_COPYPEN}));
  EXPECT_EQ(squares, 4);  // one per handle point: every point of a short set
  EXPECT_EQ(p.dc.GetROP2(), GDI_R2_COPYPEN);
}

namespace {
struct OtherKind : CDataSet {
  int clicks = 0, handles = 0;
  int Plot(HANDL, int32_t, stg::Storage*) override { return 1; }
  void DrawHandle(GdiDC*, HANDL, GdiRect, int32_t) override { ++handles; }
  int IsClicked(HANDL, const double*, int32_t) override { return ++clicks; }
  int GetXRange(double*, double*, int) override { return 0; }
  int GetYRange(double*, double*, int) override { return 0; }
  void NewSerialize(fc::CArchive&, stg::Storage*) override {}
};
}  // namespace

TEST(XYPick, OtherDatasetKindsAnswerThroughTheSameExports) {
  auto* other = new OtherKind;
  DATASETHANDLE h = DS_Attach(std::unique_ptr<CDataSet>(other));
  EXPECT_EQ(XY_IsClicked(h, 0, 0, 1, 0, 1, 0), 1);
  XY_DrawHandle(h, nullptr, 0, GdiRect{0, 0, 1, 1}, 0);
  EXPECT_EQ(other->handles, 1);
  // XY-only exports refuse it.
  DS_SetLastError(0);
  EXPECT_EQ(XY_GetNPoints(h, nullptr, 0), 0);
  EXPECT_EQ(DS_GetLastError(), DS_ERR_BAD_ARG);
  DS_Destroy(h);
}
