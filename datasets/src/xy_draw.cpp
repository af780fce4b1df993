// The element drawers of XY drawing: fills, hatch, bars, drop lines, error
// bars, and the order in which a batch draws them.
#include "xy_draw.h"

#include <algorithm>
#include <cmath>

#include "duv2a/duv2a_fill.h"

namespace {

// A world length of `units` logical units along x or y.
double world_length(HANDL gc, int32_t units, bool alongX) {
  double x0, y0, x1, y1;
  G_LCtoWC(gc, 0, 0, &x0, &y0);
  if (alongX) {
    G_LCtoWC(gc, units, 0, &x1, &y1);
    return std::fabs(x1 - x0);
  }
  G_LCtoWC(gc, 0, units, &x1, &y1);
  return std::fabs(y1 - y0);
}

// Keeps the pen of the context across a drawer.
struct SavedPen {
  HANDL gc;
  G_LINESTYLE pen;
  explicit SavedPen(HANDL h) : gc(h) { G_GetLineIndirect(gc, &pen); }
  ~SavedPen() { G_SetLineIndirect(gc, &pen); }
};

}  // namespace

XYBars::XYBars(HANDL gc, const XYCONFIG2& c, double yBase) {
  horizontal = c.barFlags & XY_BAR_HORIZONTAL;
  int32_t units = c.barWidthAbsolute;
  if (c.barFlags & XY_BAR_RELATIVE) {
    double v0, v1, v2, v3;
    G_GetViewport(gc, &v0, &v1, &v2, &v3);
    const double extent = horizontal ? std::fabs(v3 - v2) : std::fabs(v1 - v0);
    const double logical = extent * c.barWidthRelative * 0.001 * 100.0;
    units = int32_t(logical >= 0 ? logical + 0.5 : logical - 0.5);
  }
  width = world_length(gc, units, !horizontal);
  offset = c.barOffset * width;
  base = yBase;
  if (c.barFlags & XY_BAR_FROM_EDGE) {
    double w0, w1, w2, w3;
    G_GetWindow(gc, &w0, &w1, &w2, &w3);
    base = horizontal ? std::min(w0, w1) : std::min(w2, w3);
  }
}

void XYBars::rect(double x, double y, double* x0, double* x1, double* y0, double* y1) const {
  if (horizontal) {
    *y0 = y - width / 2 + offset;
    *y1 = *y0 + width;
    *x0 = base;
    *x1 = x;
  } else {
    *x0 = x - width / 2 + offset;
    *x1 = *x0 + width;
    *y0 = base;
    *y1 = y;
  }
}

XYDraw::XYDraw(HANDL gc, const XYCONFIG2& c, const XYAxes& ax, const XYPOINTSET& set)
    : gc_(gc), c_(c), ax_(ax), set_(set), base_(ax.polar ? c.yBase : ax.fy(c.yBase)) {}

void XYDraw::two_point(double* x, double* y) const {
  double w[4];
  G_GetWindow(gc_, &w[0], &w[1], &w[2], &w[3]);
  if (c_.displayFlags & XY_TWO_POINT_HLINE) {
    x[1] = w[0];
    x[2] = w[1];
  } else if (c_.displayFlags & XY_TWO_POINT_VLINE) {
    y[1] = w[2];
    y[2] = w[3];
  }
}

void XYDraw::batch(double* x, double* y, int n, const XYElements& el, int link, bool doFill, bool doHatch,
                   bool last, const double* vx, const double* vy) {
  auto curve = [&] {
    if (el.line) G_PolylineLink(gc_, x, y, n, uint8_t(link));
  };
  if (doFill) fill(x, y, n);
  if (last) curve();
  if (el.bars) bars(x, y, 1, n);
  if (el.drop) drops(x, y, 1, n);
  if (!last) curve();
  if (doHatch) hatch(x, y, n);
  if (el.errors) {
    errors(x, y, vx, vy, n, c_.xError, true);
    errors(x, y, vx, vy, n, c_.yError, false);
  }
}

template <class Draw>
void XYDraw::runs(double* x, double* y, int n, Draw&& draw) {
  for (int i = 1; i <= n;) {
    if (std::isnan(y[i])) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && !std::isnan(y[j + 1])) ++j;
    draw(x + i - 1, y + i - 1, j - i + 1);
    i = j + 1;
  }
}

void XYDraw::fill(double* x, double* y, int n) {
  runs(x, y, n, [this](double* rx, double* ry, int m) { fill_run(rx, ry, m); });
}

void XYDraw::hatch(double* x, double* y, int n) {
  runs(x, y, n, [this](double* rx, double* ry, int m) { hatch_run(rx, ry, m); });
}

void XYDraw::fill_run(double* x, double* y, int n) {
  if (n < 2) return;
  SavedPen keep(gc_);
  G_SetSolidBrush(gc_, c_.fillColor);
  G_SetLine(gc_, 0, 1, c_.fillColor);
  if (c_.fillMode == 1) {
    G_PolygonXY(gc_, x + 1, y + 1, n);
    return;
  }
  // Down to the base: (x1, base), the points, (xn, base).
  const double sx0 = x[0], sy0 = y[0], sx1 = x[n + 1], sy1 = y[n + 1];
  x[0] = x[1];
  y[0] = base_;
  x[n + 1] = x[n];
  y[n + 1] = base_;
  G_PolygonXY(gc_, x, y, n + 2);
  x[0] = sx0;
  y[0] = sy0;
  x[n + 1] = sx1;
  y[n + 1] = sy1;
}

void XYDraw::hatch_run(double* x, double* y, int n) {
  if (n < 2 || ax_.polar) return;
  double bx0, bx1, by0, by1;
  if (c_.hatchBoxMode) {
    bx0 = *std::min_element(x + 1, x + n + 1);
    bx1 = *std::max_element(x + 1, x + n + 1);
    by0 = *std::min_element(y + 1, y + n + 1);
    by1 = *std::max_element(y + 1, y + n + 1);
  } else {
    bx0 = ax_.fx(xy_to_shown(set_.xMin, set_.xScale, set_.xOffset));
    bx1 = ax_.fx(xy_to_shown(set_.xMax, set_.xScale, set_.xOffset));
    by0 = ax_.fy(xy_to_shown(set_.yMin, set_.yScale, set_.yOffset));
    by1 = ax_.fy(xy_to_shown(set_.yMax, set_.yScale, set_.yOffset));
    if (c_.displayFlags & XY_TWO_POINT_HLINE) {
      bx0 = ax_.clip[0];
      bx1 = ax_.clip[1];
    }
  }
  if (c_.fillMode == 1) {
    G_FillHatchPolygon(gc_, &c_.curveHatch, bx0, by0, bx1, by1, x + 1, y + 1, n);
    return;
  }
  const double base = std::clamp(base_, ax_.clip[2], ax_.clip[3]);
  by0 = std::min(by0, base);
  by1 = std::max(by1, base);
  const double sx0 = x[0], sy0 = y[0], sx1 = x[n + 1], sy1 = y[n + 1];
  x[0] = x[1];
  y[0] = base;
  x[n + 1] = x[n];
  y[n + 1] = base;
  G_FillHatchPolygon(gc_, &c_.curveHatch, bx0, by0, bx1, by1, x, y, n + 2);
  x[0] = sx0;
  y[0] = sy0;
  x[n + 1] = sx1;
  y[n + 1] = sy1;
}

// Bars, drop lines and error bars leave out a point whose y is NaN (a gap:
// XYAxes::apply makes both coordinates of a point NaN when either is not
// finite).
int XYDraw::bars(const double* x, const double* y, int first, int last) {
  SavedPen keep(gc_);
  const XYBars g(gc_, c_, base_);
  G_SetSolidBrush(gc_, c_.barFillColor);
  auto corners = [&](int i, double* bx, double* by) {
    double x0, x1, y0, y1;
    g.rect(x[i], y[i], &x0, &x1, &y0, &y1);
    const double cx[5] = {x0, x1, x1, x0, x0}, cy[5] = {y0, y0, y1, y1, y0};
    std::copy(cx, cx + 5, bx);
    std::copy(cy, cy + 5, by);
  };
  double bx[6], by[6];
  if (c_.barFlags & XY_BAR_FILLED) {
    G_SetLine(gc_, 0, 1, c_.barFillColor);
    for (int i = first; i <= last; ++i) {
      if ((i - first) % 128 == 127 && gdi_escape_down()) return 0;
      if (std::isnan(y[i])) continue;
      corners(i, bx, by);
      G_PolygonXY(gc_, bx, by, 5);
    }
  }
  if (c_.barFlags & XY_BAR_HATCHED) {
    G_SetLine(gc_, 0, c_.barHatch.width, c_.barHatch.color);
    for (int i = first; i <= last; ++i) {
      if ((i - first) % 128 == 127 && gdi_escape_down()) return 0;
      if (std::isnan(y[i])) continue;
      double x0, x1, y0, y1;
      g.rect(x[i], y[i], &x0, &x1, &y0, &y1);
      G_FillHatchRect(gc_, &c_.barHatch, y0, y1, x0, x1);
    }
  }
  G_SetLineIndirect(gc_, const_cast<G_LINESTYLE*>(&c_.barEdgeLine));
  for (int i = first; i <= last; ++i) {
    if (std::isnan(y[i])) continue;
    corners(i, bx + 1, by + 1);
    G_ResetPolyline();
    G_Polyline(gc_, bx, by, 1, 5);
  }
  return 1;
}

int XYDraw::drops(const double* x, const double* y, int first, int last) {
  SavedPen keep(gc_);
  G_SetLineIndirect(gc_, const_cast<G_LINESTYLE*>(&c_.dropLine));
  const double base = std::clamp(base_, ax_.clip[2], ax_.clip[3]);
  for (int i = first; i <= last; ++i) {
    if ((i - first) % 1024 == 1023 && gdi_escape_down()) return 0;
    if (x[i] < ax_.clip[0] || x[i] > ax_.clip[1] || std::isnan(y[i])) continue;
    G_MoveTo(gc_, x[i], base);
    G_LineTo(gc_, x[i], std::clamp(y[i], ax_.clip[2], ax_.clip[3]));
  }
  return 1;
}

void XYDraw::errors(const double* x, const double* y, const double* vx, const double* vy, int n,
                    const XYERRORBAR& e, bool alongX) {
  if (!(e.flags & (XY_ERR_FRACTION | XY_ERR_FIXED))) return;
  SavedPen keep(gc_);
  G_SetLine(gc_, e.line.style | 0x200, e.line.width, e.line.color);
  const bool plus = e.flags & XY_ERR_PLUS, minus = e.flags & XY_ERR_MINUS;
  auto error_of = [&](double v) { return (e.flags & XY_ERR_FRACTION) ? v * e.value : e.value; };
  // An error is a share or an amount of the value itself: on a logarithmic
  // or signed-square axis the ends are found in data units and then placed
  // on the axis (10 % around 100 runs from 90 to 110, not a tenth of a
  // decade each way). On a linear axis the two are the same.
  const bool log = alongX ? ax_.logX : ax_.logY;
  const bool onData = !ax_.polar && (log || (alongX ? ax_.sqrX : ax_.sqrY));
  const double* values = alongX ? vx : vy;
  // How point i's branch of `sign` ends: 1 at *out with a cap, 2 at the
  // axis's lower edge without one (an end at or below 0 on a logarithmic
  // axis, while the value is above 0), 0 not at all (the value and the end
  // both at or below 0: the bar has no part on the axis). The value comes
  // from the data where the batch has it: a value at or below 0 sits at
  // the axis's edge in world coordinates, which no longer tell it.
  auto end_of = [&](int i, int sign, double* out) {
    const double w = alongX ? x[i] : y[i];
    if (!onData) {
      *out = w + sign * error_of(w);
      return 1;
    }
    const double v = values ? values[i] : alongX ? ax_.ix(w) : ax_.iy(w);
    const double end = v + sign * error_of(v);
    if (log && !(end > 0)) {
      *out = alongX ? ax_.clip[0] : ax_.clip[2];
      return v > 0 ? 2 : 0;
    }
    *out = alongX ? ax_.fx(end) : ax_.fy(end);
    return 1;
  };
  auto segment = [&](double ax0, double ay0, double ax1, double ay1) {
    G_MoveTo(gc_, ax0, ay0);
    G_LineTo(gc_, ax1, ay1);
  };
  if (e.line.width > 0) {
    for (int i = 1; i <= n; ++i) {
      if (std::isnan(y[i])) continue;
      for (int sign : {1, -1}) {
        if ((sign > 0 && !plus) || (sign < 0 && !minus)) continue;
        double end;
        if (!end_of(i, sign, &end)) continue;
        if (alongX) segment(x[i], y[i], end, y[i]);
        else segment(x[i], y[i], x[i], end);
      }
    }
  }
  if (e.capWidth == 0) return;
  G_SetLine(gc_, 0x200, e.capLineWidth, e.line.color);
  // A cap lies across its branch: horizontal on vertical bars, vertical on
  // horizontal ones.
  const double half = world_length(gc_, e.capWidth, !alongX) / 2;
  for (int i = 1; i <= n; ++i) {
    if (std::isnan(y[i])) continue;
    for (int sign : {1, -1}) {
      if ((sign > 0 && !plus) || (sign < 0 && !minus)) continue;
      double end;
      if (end_of(i, sign, &end) != 1) continue;
      if (alongX) segment(end, y[i] - half, end, y[i] + half);
      else segment(x[i] - half, end, x[i] + half, end);
    }
  }
}
