// What a waterfall or 3D layer draws beyond its rectangle: the slices' depth,
// the box's labels and titles. Measured by drawing them (without data) onto
// a device that only keeps the extent of what reaches it, so that the
// layer's area holds exactly what its drawing covers.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "c3d_system.h"
#include "duv2a/duv2a.h"
#include "gdi/gdi.h"
#include "layer.h"

namespace {

// A recording device that unites the logical extent of every line, shape
// and text box drawn on it (texts turned by their font's escapement and
// placed by the text alignment).
class ExtentDC : public GdiRecordDC {
 public:
  ExtentDC() { SetMapMode(GDI_MM_LOMETRIC); }
  bool Empty() const { return !any_; }
  GdiRectL Extent() const {
    // A damaged file can draw far past any page: the extent stops at what a
    // rectangle of the device holds.
    auto held = [](double v) {
      if (!(v == v)) return int32_t(0);
      return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
    };
    return {held(std::floor(x0_)), held(std::floor(y0_)), held(std::ceil(x1_)), held(std::ceil(y1_))};
  }

  bool MoveTo(int x, int y, GdiPoint* old) override {
    cur_ = {x, y};
    return GdiRecordDC::MoveTo(x, y, old);
  }
  bool LineTo(int x, int y) override {
    Add(cur_.x, cur_.y);
    Add(x, y);
    cur_ = {x, y};
    return true;
  }
  bool Polyline(const GdiPoint* pts, int n) override { return Points(pts, n); }
  bool Polygon(const GdiPoint* pts, int n) override { return Points(pts, n); }
  bool PolyPolygon(const GdiPoint* pts, const int* counts, int polys) override {
    int n = 0;
    for (int i = 0; i < polys; ++i) n += counts[i];
    return Points(pts, n);
  }
  bool Rectangle(int l, int t, int r, int b) override {
    Add(l, t);
    Add(r, b);
    return true;
  }
  bool RoundRect(int l, int t, int r, int b, int, int) override { return Rectangle(l, t, r, b); }
  bool Ellipse(int l, int t, int r, int b) override { return Rectangle(l, t, r, b); }
  bool ExtTextOut(int x, int y, uint32_t, const GdiRect*, const char* text, int len, const int*) override {
    GdiSize s{0, 0};
    if (!text || !GetTextExtent(text, len, &s) || (s.cx == 0 && s.cy == 0)) return true;
    const uint32_t a = GetTextAlign();
    const double w = s.cx, h = s.cy;
    // Along the baseline from u0 to u0 + w; across (upwards in the text's
    // own frame, y up in these logical units) from v0 to v0 + h.
    const double u0 = (a & GDI_TA_CENTER) == GDI_TA_CENTER ? -w / 2 : (a & GDI_TA_RIGHT) ? -w : 0;
    const double v0 = (a & GDI_TA_BASELINE) == GDI_TA_BASELINE ? -0.25 * h : (a & GDI_TA_BOTTOM) ? 0 : -h;
    const double t = GetFont().escapement * 3.14159265358979323846 / 1800.0;
    const double c = std::cos(t), s1 = std::sin(t);
    for (double u : {u0, u0 + w})
      for (double v : {v0, v0 + h}) Add(x + u * c - v * s1, y + u * s1 + v * c);
    return true;
  }

 private:
  bool Points(const GdiPoint* pts, int n) {
    for (int i = 0; i < n; ++i) Add(pts[i].x, pts[i].y);
    return true;
  }
  void Add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (!any_) {
      x0_ = x1_ = x;
      y0_ = y1_ = y;
      any_ = true;
      return;
    }
    x0_ = std::min(x0_, x);
    x1_ = std::max(x1_, x);
    y0_ = std::min(y0_, y);
    y1_ = std::max(y1_, y);
  }
  GdiPoint cur_{0, 0};
  bool any_ = false;
  double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
};

}  // namespace

GdiRectL CLayer::DrawnExtent() {
  const GdiRectL none{0, 0, 0, 0};
  if (kind == 1 || kind == 3) return none;  // plane and polar: the axis blocks tell
  ExtentDC dc;
  HANDL gc = CreateGraphicsContext(&dc, 0);
  if (!gc) return none;
  if (kind == 2) {
    DrawWaterfallFrame(&dc, gc, 1);
    DrawWaterfallLabels(&dc, gc);
    DrawWaterfallFrame(&dc, gc, 0);
  } else {
    C3DSystem box;
    box.Setup(gc, this);
    if (box.IsReady()) {
      box.DrawBack();
      box.DrawFront();
    }
  }
  G_Destroy(gc);
  return dc.Empty() ? none : dc.Extent();
}
