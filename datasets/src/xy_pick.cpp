// XY dataset picking: the hit test, the selection handles, the data cursor,
// finding a point in a rectangle and overwriting one point.
#include <algorithm>
#include <cmath>
#include <vector>

#include "xy_draw.h"

namespace {

// The handles a < b, next to each other among those with a finite x and an
// index, with handle x(a) <= x < handle x(b); false when there are none. A
// handle on a point whose x is not finite has no place along x.
bool handles_around(const XYPOINTSET& s, double x, int* a, int* b) {
  int below = -1;
  for (int i = 0; i < s.handleCount; ++i) {
    if (!std::isfinite(s.handleX[i]) || s.handleIndex[i] < 0) continue;
    if (s.handleX[i] <= x) {
      below = i;
      continue;
    }
    if (below < 0) return false;
    *a = below;
    *b = i;
    return true;
  }
  return false;
}

// The range of points between the two handles around x (none found: the
// whole set), as the handle points of the last drawing give it.
void handle_range(const XYPOINTSET& s, double x, int32_t* first, int32_t* last) {
  int a, b;
  if (handles_around(s, x, &a, &b)) {
    *first = s.handleIndex[a];
    *last = std::min(s.handleIndex[b], s.n - 1);
    return;
  }
  *first = 0;
  *last = s.n - 1;
}

// A segment with a gap at either end (NaN after XYAxes::apply) is not
// drawn, so it is never hit.
bool clip_hits(const double rect[4], double x0, double y0, double x1, double y1) {
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return false;
  double p[2] = {x0, y0}, q[2] = {x1, y1};
  return G__ClipLine(rect, p, q) != 0;
}

bool inside(const double rect[4], double x, double y) {
  return y >= rect[0] && y <= rect[1] && x >= rect[2] && x <= rect[3];
}

}  // namespace

int CXYDataSet::IsClicked(HANDL gc, const double in[4], int32_t flags) {
  XYPOINTSET& set = Displayed();
  XYReader st(m_storage.get(), set);
  if (!st.ok() || set.n <= 0) return 0;
  const XYAxes ax(gc, flags);
  double rect[4] = {std::min(in[0], in[1]), std::max(in[0], in[1]), std::min(in[2], in[3]),
                    std::max(in[2], in[3])};
  double x, y, px, py;
  if (ax.polar) {
    st.seek(set.drawnStart);
    const int32_t count = set.n - set.drawnStart;
    for (int32_t k = 0; k < count; ++k) {
      if (!st.next(&x, &y)) return 0;
      ax.apply(x, y);
      if (count == 1) return inside(rect, x, y);
      if (k > 0 && clip_hits(rect, px, py, x, y)) return 1;
      px = x;
      py = y;
    }
    return 0;
  }
  // The handles narrow the search to the part of x-ordered data around the
  // rectangle's centre.
  const double centre = ax.ix(rect[2]) + (ax.ix(rect[3]) - ax.ix(rect[2])) * 0.5;
  int32_t first = set.drawnStart, last = set.drawnEnd - 1;
  int a, b;
  if (set.xIncreasing && handles_around(set, centre, &a, &b)) {
    first = set.handleIndex[a];
    last = set.handleIndex[b];
  }
  first = std::clamp(first, 0, set.n - 1);
  last = std::clamp(last, first, set.n - 1);
  st.seek(first);
  if (!st.next(&px, &py)) return 0;
  ax.apply(px, py);
  if (set.n == 2 && (m_config.displayFlags & (XY_TWO_POINT_HLINE | XY_TWO_POINT_VLINE))) {
    double qx, qy;
    if (!st.next(&qx, &qy)) return 0;
    ax.apply(qx, qy);
    double xs[3] = {0, px, qx}, ys[3] = {0, py, qy};
    XYDraw(gc, m_config, ax, set).two_point(xs, ys);
    return clip_hits(rect, xs[1], ys[1], xs[2], ys[2]);
  }
  if (set.n == 1) return inside(rect, px, py);
  for (int32_t j = first + 1; j <= last; ++j) {
    if (!st.next(&x, &y)) return 0;
    ax.apply(x, y);
    if (clip_hits(rect, px, py, x, y)) return 1;
    px = x;
    py = y;
  }
  if (!(m_config.displayFlags & XY_SHOW_BARS)) return 0;
  // Inside a bar, anywhere.
  const XYBars bars(gc, m_config, XYDraw(gc, m_config, ax, set).yBase());
  const double cx = (rect[2] + rect[3]) * 0.5, cy = (rect[0] + rect[1]) * 0.5;
  st.seek(first);
  for (int32_t j = first; j <= last; ++j) {
    if (!st.next(&x, &y)) return 0;
    ax.apply(x, y);
    double x0, x1, y0, y1;
    bars.rect(x, y, &x0, &x1, &y0, &y1);
    if (cx >= std::min(x0, x1) && cx <= std::max(x0, x1) && cy >= std::min(y0, y1) && cy <= std::max(y0, y1))
      return 1;
  }
  return 0;
}

void CXYDataSet::DrawHandle(GdiDC* dc, HANDL gc, GdiRect handle, int32_t flags) {
  if (!dc || dc->Kind() == GdiKind::Printer) return;
  GdiBrush brush;
  brush.style = (flags & DS_PLOT_FILLED_HANDLES) ? GDI_BS_SOLID : GDI_BS_NULL;
  brush.color = 255;
  GdiPen pen;
  pen.style = GDI_PS_SOLID;
  pen.width = 1;
  pen.color = 255;
  const GdiBrush oldBrush = dc->SelectBrush(brush);
  const GdiPen oldPen = dc->SelectPen(pen);
  // Inverting: drawing the handles a second time takes them away again.
  const int oldRop = dc->SetROP2(GDI_R2_NOT);
  const XYAxes ax(gc, flags);
  const XYPOINTSET& set = Displayed();
  for (int i = 0; i < set.handleCount && i < XY_MAX_HANDLES; ++i) {
    double x = set.handleX[i], y = set.handleY[i];
    if (ax.polar) {
      ax.apply(x, y);
    } else {
      // A value a logarithmic axis cannot show sits on the window's lower
      // edge, where the drawn curve takes it.
      x = ax.fx(x);
      y = ax.fy(y);
    }
    // Inside the clip window, bounds included (a point that is no number is not).
    if (!(x >= ax.clip[0] && x <= ax.clip[1] && y >= ax.clip[2] && y <= ax.clip[3])) continue;
    GdiPoint p;
    G_WCtoLC(gc, x, y, &p);
    auto at = [](int32_t a, int32_t b) {
      return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
    };
    dc->Rectangle(at(handle.left, p.x), at(handle.top, p.y), at(handle.right, p.x), at(handle.bottom, p.y));
  }
  dc->Flush();
  dc->SetROP2(oldRop ? oldRop : GDI_R2_COPYPEN);
  dc->SelectPen(oldPen);
  dc->SelectBrush(oldBrush);
}

// The data cursor reads only points with a value: a gap (x or y not
// finite) gives no reading. Snapping to points, the cursor goes to the
// nearest point that is no gap, over any gaps in between (the one to the
// right on a tie); interpolating, x on a gap or on a segment that touches
// one has no value (-1), as the curve has none there. The walk goes along
// the points whose x is finite (the order of the set is theirs); one whose
// x is not breaks the curve between its neighbours.
int32_t CXYDataSet::GetCursorPos(double* xio, double* yout, int32_t interpolate) {
  const XYPOINTSET& set = Displayed();
  if (!set.xIncreasing || set.n <= 0) return -1;
  XYReader st(m_storage.get(), set);
  if (!st.ok()) return -1;
  const double x = *xio;
  int32_t first, last;
  handle_range(set, x, &first, &last);
  double px = 0, py = 0, cx, cy;
  int32_t pi = -1;
  bool broken = false;
  st.seek(first);
  for (int32_t j = first; j <= last; ++j) {
    if (!st.next(&cx, &cy)) return -1;
    if (!std::isfinite(cx)) {
      broken = true;
      continue;
    }
    if (pi < 0 || !(px <= x && x <= cx)) {
      px = cx;
      py = cy;
      pi = j;
      broken = false;
      continue;
    }
    const bool pGap = !std::isfinite(py), cGap = !std::isfinite(cy);
    if (interpolate) {
      if (x == px) {
        if (pGap) return -1;
        *yout = py;
        return pi;
      }
      if (x == cx) {
        if (cGap) return -1;
        *yout = cy;
        return j;
      }
      if (pGap || cGap || broken) return -1;
      *yout = cx == px ? py : py + (x - px) * (cy - py) / (cx - px);
      return x - px >= cx - x ? j : pi;
    }
    // The point at x, else the nearer one (the current one on a tie).
    const bool toCurrent = x != px && (x == cx || cx - x <= x - px);
    if (!(toCurrent ? cGap : pGap)) {
      *xio = toCurrent ? cx : px;
      *yout = toCurrent ? cy : py;
      return toCurrent ? j : pi;
    }
    return NearestValue(st, pi, xio, yout);
  }
  return -1;
}

int32_t CXYDataSet::NearestValue(XYReader& st, int32_t left, double* xio, double* yout) {
  const XYPOINTSET& set = Displayed();
  const double x = *xio;
  double lx = 0, ly = 0, rx = 0, ry = 0, a, b;
  // The last point at or before `left` that is no gap, block by block
  // backwards (the reader reads forwards).
  int32_t li = -1;
  constexpr int32_t kBlock = 256;
  for (int32_t hi = left; hi >= 0 && li < 0; hi -= kBlock) {
    const int32_t lo = std::max<int32_t>(0, hi - kBlock + 1);
    st.seek(lo);
    for (int32_t i = lo; i <= hi; ++i) {
      if (!st.next(&a, &b)) return -1;
      if (XYAxes::gap(a, b)) continue;
      li = i;
      lx = a;
      ly = b;
    }
  }
  // The first point after `left` that is no gap.
  int32_t ri = -1;
  st.seek(left + 1);
  for (int32_t i = left + 1; i < set.n && ri < 0; ++i) {
    if (!st.next(&a, &b)) return -1;
    if (XYAxes::gap(a, b)) continue;
    ri = i;
    rx = a;
    ry = b;
  }
  if (li < 0 && ri < 0) return -1;
  const bool right = ri >= 0 && (li < 0 || rx - x <= x - lx);
  *xio = right ? rx : lx;
  *yout = right ? ry : ly;
  return right ? ri : li;
}

int32_t CXYDataSet::FindPointInRect(double y0, double y1, double x0, double x1, double* xo, double* yo) {
  if (xo) *xo = 0;
  if (yo) *yo = 0;
  if (y0 > y1) std::swap(y0, y1);
  if (x0 > x1) std::swap(x0, x1);
  XYReader st(m_storage.get(), m_set);
  if (!st.ok()) return -1;
  int32_t first, last;
  handle_range(m_set, x1, &first, &last);
  if (m_set.n <= 0) return 0;
  st.seek(first);
  for (int32_t j = first; j <= last; ++j) {
    double x, y;
    if (!st.next(&x, &y)) return -1;
    // A gap is never found, not even by a rectangle without bounds.
    if (XYAxes::gap(x, y)) continue;
    if (x >= x0 && x <= x1 && y >= y0 && y <= y1) {
      if (xo) *xo = x;
      if (yo) *yo = y;
      return j + 1;
    }
  }
  return 0;
}

int CXYDataSet::SetPointTo(int32_t i, double x, double y, int32_t* changed) {
  if (changed) *changed = 0;
  XYPOINTSET& s = m_set;
  if (i <= 0 || i > s.n) return 0;
  XYStreams st;
  if (!st.open(m_storage.get(), s, XY_MODE_WRITE)) return 0;
  double ox, oy;
  if (!st.seek(i - 1) || !st.read_next(s, 1, &ox, &oy, false)) return 0;
  // Values that are not finite are stored as they are, as appending stores
  // them: the point becomes a gap.
  double nx = xy_to_stored(x, s.xScale, s.xOffset);
  double ny = xy_to_stored(y, s.yScale, s.yOffset);
  if (st.type == DS_FLOAT32) {
    nx = double(float(nx));
    ny = double(float(ny));
  }
  const bool yRange = oy <= s.yMin || oy >= s.yMax || ny <= s.yMin || ny >= s.yMax;
  const bool xMoved = s.xItemId != 0 && !(nx == ox || (std::isnan(nx) && std::isnan(ox)));
  if (!st.seek(i - 1) || !st.write_next(1, &nx, &ny)) return 0;
  if (yRange || xMoved) {
    // Extremes and order again from the stored values.
    if (!st.seek(0)) return 0;
    double ylo = 0, yhi = 0, xlo = 0, xhi = 0, prev = 0;
    bool seen = false, xSeen = false;
    int32_t increasing = 1, monoton = 1;
    std::vector<double> xb(4096), yb(4096);
    for (int32_t k = 0; k < s.n;) {
      const int m = std::min<int32_t>(4096, s.n - k);
      if (!st.read_next(s, m, xb.data(), yb.data(), false)) return 0;
      for (int j = 0; j < m; ++j, ++k) {
        const double v = yb[size_t(j)], u = xb[size_t(j)];
        if (std::isfinite(v)) {
          if (!seen) ylo = yhi = v;
          seen = true;
          ylo = std::min(ylo, v);
          yhi = std::max(yhi, v);
        }
        // An x that is not finite is a gap: out of the range and out of
        // the order, which the finite x alone decide.
        if (!std::isfinite(u)) continue;
        if (!xSeen) {
          xlo = xhi = u;
          xSeen = true;
        } else {
          if (!(u > prev)) monoton = 0;
          if (u < xlo) xlo = u;
          if (u >= xhi) xhi = u;
          else increasing = 0;
        }
        prev = u;
      }
    }
    if (yRange) {
      s.yMin = ylo;
      s.yMax = yhi;
    }
    if (xMoved) {
      s.xMin = xlo;
      s.xMax = xhi;
      s.xIncreasing = increasing;
      s.xMonoton = monoton;
      // The moved point may lie outside the cached range and handles.
      s.handleCount = 0;
      xy_forget_drawn(s);
    }
  }
  if (changed) *changed = yRange;
  return 1;
}
