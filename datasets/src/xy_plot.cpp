// XY dataset drawing: passes and elements, the drawn range and its handle
// points, batches of 1023 points, the curve and the symbols.
#include <algorithm>
#include <cmath>
#include <vector>

#include "duv2a/duv2a_fill.h"
#include "xlib/x_mem.h"
#include "xy_axes.h"
#include "xy_draw.h"

namespace {

constexpr int kBatch = 1023;
constexpr int kWholeFillLimit = 0x20000;

// The first index in [lo, hi) whose x satisfies `past` (x never decreases,
// so the answer splits the range in two), by seeking single values. A point
// whose x is not finite has no place along x: a probe that meets one looks
// at the next point with a finite x instead, so that the halving runs over
// the finite x alone (the answer may then be the first of a run of gaps
// before the point found, which draws nothing).
template <typename Past>
int32_t search_x(XYStreams& st, const XYPOINTSET& set, int32_t lo, int32_t hi, Past past, bool* ok) {
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (!st.seek(mid)) {
      *ok = false;
      return hi;
    }
    int32_t k = mid;
    double x = 0, y;
    for (; k < hi; ++k) {
      if (!st.read_next(set, 1, &x, &y)) {
        *ok = false;
        return hi;
      }
      if (std::isfinite(x)) break;
    }
    if (k == hi || past(x)) hi = mid;
    else lo = k + 1;
  }
  return lo;
}

}  // namespace

void CXYDataSet::ComputeDrawnRange(HANDL gc, int32_t flags, XYPOINTSET& set) {
  XYAxes ax(gc, flags);
  double left = ax.ix(ax.clip[0]), right = ax.ix(ax.clip[1]);
  if (left > right) std::swap(left, right);
  if (left == set.drawnLeft && right == set.drawnRight) return;
  XYStreams st;
  set.drawnStart = 0;
  set.drawnEnd = set.n;
  set.handleCount = 0;
  if (!st.open(m_storage.get(), set, XY_MODE_READ)) return;
  set.drawnLeft = left;
  set.drawnRight = right;
  const double xmin = xy_to_shown(set.xMin, set.xScale, set.xOffset);
  const double xmax = xy_to_shown(set.xMax, set.xScale, set.xOffset);
  bool ok = true;
  if (!ax.polar && set.xIncreasing) {
    // The first point at or right of the left edge, and one past the first
    // point beyond the right edge.
    if (left > xmin && set.n > 0)
      set.drawnStart = search_x(st, set, 0, set.n, [&](double x) { return x >= left; }, &ok);
    if (right < xmax) {
      const int32_t beyond = search_x(st, set, set.drawnStart, set.n, [&](double x) { return x > right; }, &ok);
      set.drawnEnd = int32_t(std::min<int64_t>(int64_t(beyond) + 1, set.n));
    }
  }
  // Up to 20 handles spread over the drawn range, its first and last point
  // among them.
  const int32_t a = set.drawnStart, b = set.drawnEnd;
  auto add = [&](int32_t i) {
    double x, y;
    if (!st.seek(i) || !st.read_next(set, 1, &x, &y)) {
      ok = false;
      return;
    }
    set.handleX[set.handleCount] = x;
    set.handleY[set.handleCount] = y;
    set.handleIndex[set.handleCount] = i;
    ++set.handleCount;
  };
  if (a < b) {
    const int32_t step = std::max<int32_t>(1, (b - a) / 18);
    for (int32_t i = a; i <= b - 1 && set.handleCount < 19 && ok; i += step) add(i);
    if (ok && set.handleIndex[set.handleCount - 1] != b - 1) add(b - 1);
  }
  if (!ok) {
    // A stream shorter than the set: nothing cached, the next drawing tries again.
    set.handleCount = 0;
    xy_forget_drawn(set);
  }
}

// ---- Plot ------------------------------------------------------------------------------

namespace {

XYElements choose(int32_t flags, int32_t display) {
  const bool single = flags & DS_PLOT_SINGLE_PASS;
  const bool back = !single && (flags & DS_PLOT_BACKGROUND);
  const bool fore = single || !back;
  const bool under = single || back;
  return XYElements{fore && (display & XY_SHOW_LINE), fore && (display & XY_SHOW_SYMBOLS),
                  fore && (display & XY_SHOW_DROPLINES), under && (display & XY_SHOW_BARS),
                  fore && (display & XY_SHOW_ERRORBARS), under && (display & XY_SHOW_FILL),
                  fore && (display & XY_SHOW_HATCH) && !(flags & DS_PLOT_POLAR)};
}

}  // namespace

int CXYDataSet::Plot(HANDL gc, int32_t flags, stg::Storage* storage) {
  if (m_set.yItemId == 0 || !storage) return 1;
  // The drawing document's storage, unless the dataset still reads another
  // one that holds its streams while this one lacks them (its points came
  // from another document's file and have not moved yet).
  if (!m_storage || (m_storage.get() != storage && StreamsIn(storage))) BindStorage(storage);
  XYAxes ax(gc, flags);
  XYPOINTSET& set = Displayed();
  ComputeDrawnRange(gc, flags, set);
  const XYElements el = choose(flags, m_config.displayFlags);
  XYStreams st;
  if (!st.open(m_storage.get(), set, XY_MODE_READ)) return 1;
  const int32_t s = set.drawnStart > 0 ? set.drawnStart - 1 : 0;
  const int32_t J = set.drawnEnd - s;
  if (J <= 0 || !st.seek(s)) return 1;

  XYDraw draw(gc, m_config, ax, set);
  if (el.symbols) G_SetMarkerIndirect(gc, &m_config.symbol);
  G_SetLineIndirect(gc, &m_config.curveLine);
  G_ResetPolyline();

  // Point k of a batch at x[k], y[k] for k = 1..m; x[0] and x[m + 1] are
  // spare elements for the fill polygons.
  std::vector<double> xv(kBatch + 3), yv(kBatch + 3);
  double* x = xv.data();
  double* y = yv.data();
  // Error bars take their values from the data: on a logarithmic axis a
  // value at or below 0 sits at the axis's edge in world coordinates.
  std::vector<double> dxv(el.errors ? kBatch + 3 : 0), dyv(el.errors ? kBatch + 3 : 0);
  double* dx = el.errors ? dxv.data() : nullptr;
  double* dy = el.errors ? dyv.data() : nullptr;
  auto keep_values = [&](int from, int count) {
    if (!dx) return;
    std::copy(x + from, x + from + count, dx + from);
    std::copy(y + from, y + from + count, dy + from);
  };

  if (J <= kBatch) {
    if (!st.read_next(set, J, x + 1, y + 1)) return 1;
    keep_values(1, J);
    ax.apply(x + 1, y + 1, J);
    if (J == 2 && set.n == 2) draw.two_point(x, y);
    draw.batch(x, y, J, el, 5, el.fill && J > 1, el.hatch && J > 1, false, dx, dy);
    st.release();
    if (el.symbols) PlotSymbols(gc, flags);
    return 1;
  }

  // Unordered sets are filled over the whole data at once (when it fits);
  // ordered ones batch by batch.
  const bool ordered = set.xIncreasing;
  if ((el.fill || el.hatch) && !ordered && J < kWholeFillLimit) {
    double* wx = static_cast<double*>(x_malloc(sizeof(double) * size_t(J + 2)));
    double* wy = static_cast<double*>(x_malloc(sizeof(double) * size_t(J + 2)));
    if (wx && wy && st.read_next(set, J, wx + 1, wy + 1)) {
      ax.apply(wx + 1, wy + 1, J);
      if (el.fill) draw.fill(wx, wy, J);
      if (el.hatch) draw.hatch(wx, wy, J);
    }
    x_free(wx);
    x_free(wy);
    if (!st.seek(s)) return 1;
  }
  const bool batchFill = el.fill && ordered, batchHatch = el.hatch && ordered;

  int32_t left = J;
  int m = kBatch;
  if (!st.read_next(set, m, x + 1, y + 1)) return 1;
  keep_values(1, m);
  ax.apply(x + 1, y + 1, m);
  draw.batch(x, y, m, el, 1, batchFill, batchHatch, false, dx, dy);
  left -= m;
  while (left > 0) {
    if (gdi_escape_down()) return 0;
    // The previous batch's last point opens this one.
    x[1] = x[m];
    y[1] = y[m];
    if (dx) {
      dx[1] = dx[m];
      dy[1] = dy[m];
    }
    const int fresh = std::min<int32_t>(kBatch, left);
    if (!st.read_next(set, fresh, x + 2, y + 2)) return 1;
    keep_values(2, fresh);
    ax.apply(x + 2, y + 2, fresh);
    left -= fresh;
    m = fresh + 1;
    draw.batch(x, y, m, el, left > 0 ? 2 : 4, batchFill, batchHatch, left == 0, dx, dy);
  }
  st.release();
  if (el.symbols) return PlotSymbols(gc, flags);
  return 1;
}

int CXYDataSet::PlotSymbols(HANDL gc, int32_t flags) {
  XYAxes ax(gc, flags);
  XYPOINTSET& set = m_markerOrg ? m_set : Displayed();
  ComputeDrawnRange(gc, flags, set);
  G_SetMarkerIndirect(gc, &m_config.symbol);
  XYStreams st;
  if (!st.open(m_storage.get(), set, XY_MODE_READ)) return 1;
  const int32_t s = set.drawnStart > 0 ? set.drawnStart - 1 : 0;
  const int32_t J = set.drawnEnd - s;
  if (J <= 0 || !st.seek(s)) return 1;
  const int32_t every = m_config.symbolInterval > 0 ? m_config.symbolInterval : 1;
  std::vector<double> xv(kBatch + 2), yv(kBatch + 2);
  double* x = xv.data();
  double* y = yv.data();
  XYDraw draw(gc, m_config, ax, set);
  // Batches without a carried point: each point is looked at once, so the
  // symbols keep their spacing across the seams.
  for (int32_t done = 0; done < J;) {
    if (done > 0 && gdi_escape_down()) return 0;
    const int m = std::min<int32_t>(kBatch, J - done);
    if (!st.read_next(set, m, x + 1, y + 1)) return 1;
    ax.apply(x + 1, y + 1, m);
    const bool twoPoint =
        J == 2 && set.n == 2 && (m_config.displayFlags & (XY_TWO_POINT_HLINE | XY_TWO_POINT_VLINE));
    if (twoPoint) draw.two_point(x, y);
    if (every == 1 || twoPoint) {
      G_MarkerPoly(gc, x, y, m);
    } else {
      const int first = int((every - done % every) % every);  // 0-based in the batch
      if (first < m) G_MarkerPoly2(gc, x + first, y + first, m - first, every);
    }
    done += m;
  }
  return 1;
}
