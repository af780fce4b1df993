// Lines and polylines, and the dash engine that steps along every segment
// one logical unit at a time so that dashes look alike on every device and
// keep their phase around corners and across calls.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "g_context_p.h"

namespace {

constexpr int kDashBuffer = 512;  // points shared by pending dash and gap points
constexpr int kRun = 256;         // points handed to the device per call

// What the line drawing makes of a style word: decided by its low byte.
enum class LineKind { Solid, Dashed, None };
LineKind line_kind(int32_t style) {
  int s = style & 0xFF;
  if (s >= 1 && s <= 4) return LineKind::Dashed;
  if (s == 5) return LineKind::None;
  return LineKind::Solid;
}

// Process-wide dash state: the table, the active pattern and the phase.
struct DashState {
  int32_t table[4][17];
  int32_t n;               // pieces of the active pattern
  int32_t bounds[18];      // 1-based cumulative boundaries (one spare)
  int penDown;
  int32_t index;           // 1-based boundary index
  int32_t counter;
  int32_t next;
  int nDash, nGap;
  GdiPoint buf[kDashBuffer];
  G_LINESTYLE link;
};

DashState g_dash;

void select_pattern(int32_t width, int32_t style) {
  int s = style & 0xFF;
  int row = s == 2 ? 1 : s == 3 ? 2 : s == 4 ? 3 : 0;
  const int32_t* r = g_dash.table[row];
  int32_t n = r[0];
  if (n < 1) return;
  if (n > 16) n = 16;
  g_dash.n = n;
  for (int k = 1; k <= n; ++k) {
    // Every gap is one pen width longer; dashes keep their length.
    int64_t b = int64_t(r[k]) + int64_t(k / 2) * width;
    g_dash.bounds[k] = int32_t(std::clamp<int64_t>(b, 1, INT32_MAX));
  }
}

void start_figure() {
  g_dash.nDash = g_dash.nGap = 0;
  g_dash.next = g_dash.bounds[g_dash.index];
}

void draw_points(GdiDC* dc, int n) {
  dc->Polyline(g_dash.buf, n);
}

// The phase passes a boundary: the next piece begins (odd pieces are
// dashes), and after the last one the pattern starts again.
void next_piece() {
  DashState& d = g_dash;
  ++d.index;
  d.next = d.bounds[std::min(d.index, 17)];
  d.penDown = d.index & 1;
  if (d.index > d.n) {
    d.counter = 0;
    d.index = 1;
    d.penDown = 1;
    d.next = d.bounds[1];
  }
}

// One step point of the dash engine.
inline void dash_step(GdiDC* dc, GdiPoint p) {
  DashState& d = g_dash;
  if (d.penDown) {
    if (d.nDash >= kDashBuffer) {
      // A dash longer than the buffer: hand over what there is and go on
      // from its last point, which draws the same line.
      draw_points(dc, d.nDash);
      d.buf[0] = d.buf[d.nDash - 1];
      d.nDash = 1;
    }
    d.buf[d.nDash++] = p;
  } else if (d.nDash >= 2) {
    draw_points(dc, d.nDash);
    dc->Flush();
    d.nDash = 0;
    d.buf[0] = p;
    d.nGap = 1;
  } else {
    if (d.nGap >= kDashBuffer) {
      // Gap points are only drawn when a figure ends inside the gap; keep
      // the latest so that the buffer is never overrun.
      d.buf[0] = d.buf[d.nGap - 1];
      d.nGap = 1;
    }
    d.buf[d.nGap++] = p;
  }
  if (++d.counter >= d.next) {
    if (d.nDash >= 2) {
      draw_points(dc, d.nDash);
      dc->Flush();
      d.nDash = d.nGap = 0;
    }
    next_piece();
  }
}

// Moves the dash phase on by k steps that are not drawn. Pending dash
// points are handed over first: the line is invisible from here on.
void dash_skip(GdiDC* dc, int64_t k) {
  DashState& d = g_dash;
  if (d.nDash >= 2) {
    draw_points(dc, d.nDash);
    dc->Flush();
  }
  d.nDash = d.nGap = 0;
  while (k > 0) {
    if (d.index == 1 && d.counter == 0 && d.n >= 1 && d.bounds[d.n] > 0) k %= d.bounds[d.n];
    if (k == 0) break;
    int64_t toNext = std::max<int64_t>(1, int64_t(d.next) - d.counter);
    if (k < toNext) {
      d.counter = int32_t(d.counter + k);
      break;
    }
    k -= toNext;
    d.counter = int32_t(d.counter + toNext);
    next_piece();
  }
}

// Segments longer than this are stepped only where they can be seen.
constexpr int64_t kLongSegment = 1 << 15;

// The steps of one segment; a very long one (far-away or absurd
// coordinates) is stepped only inside the area, the phase moved on over the
// rest, so that it costs what its visible part costs.
void dash_segment(GdiDC* dc, GdiPoint a, GdiPoint b, const int32_t area[4]) {
  const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
  const int64_t len = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  auto step = [dc](int x, int y) { dash_step(dc, GdiPoint{x, y}); };
  if (len <= kLongSegment || !area) {
    GdiLineDDAFn(a.x, a.y, b.x, b.y, step);
    return;
  }
  // Liang-Barsky on the parameter t of a + t (b - a).
  double t0 = 0, t1 = 1;
  const double p[4] = {-double(dx), double(dx), -double(dy), double(dy)};
  const double q[4] = {double(a.x) - area[0], double(area[2]) - a.x, double(a.y) - area[1],
                       double(area[3]) - a.y};
  bool visible = true;
  for (int i = 0; i < 4 && visible; ++i) {
    if (p[i] == 0) {
      visible = q[i] >= 0;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    visible = t0 <= t1;
  }
  if (!visible) {
    dash_skip(dc, len);
    return;
  }
  // Steps go one per unit of the longer axis: step i lies at t = i / len.
  const int64_t i0 = std::min<int64_t>(len - 1, int64_t(std::ceil(t0 * double(len))));
  const int64_t i1 = std::min<int64_t>(len, int64_t(std::floor(t1 * double(len))) + 1);
  auto at = [&](int64_t i) {
    double t = double(i) / double(len);
    return GdiPoint{int32_t(std::llround(a.x + t * double(dx))), int32_t(std::llround(a.y + t * double(dy)))};
  };
  if (i0 > 0) dash_skip(dc, i0);
  if (i1 > i0) {
    GdiPoint s = at(i0), e = at(i1);
    GdiLineDDAFn(s.x, s.y, e.x, e.y, step);
  }
  if (len - std::max(i0, i1) > 0) dash_skip(dc, len - std::max(i0, i1));
}

void dash_run(GdiDC* dc, const GdiPoint* p, int n, const int32_t* area) {
  for (int i = 0; i + 1 < n; ++i) {
    if (p[i] == p[i + 1]) continue;
    dash_segment(dc, p[i], p[i + 1], area);
  }
}

// The area where long dashed segments are stepped: the context's device
// area with room for the widest pen.
struct StepArea {
  int32_t r[4];
  explicit StepArea(const G_CONTEXT* c) {
    g_device_area(c, r);
    int64_t m = int64_t(c->line.width) + 64;
    r[0] = int32_t(std::max<int64_t>(INT32_MIN, r[0] - m));
    r[1] = int32_t(std::max<int64_t>(INT32_MIN, r[1] - m));
    r[2] = int32_t(std::min<int64_t>(INT32_MAX, r[2] + m));
    r[3] = int32_t(std::min<int64_t>(INT32_MAX, r[3] + m));
  }
};

void end_figure(GdiDC* dc) {
  DashState& d = g_dash;
  if (d.penDown && d.nDash >= 2) {
    draw_points(dc, d.nDash);
    d.nDash = 0;
  }
  if (!d.penDown && d.nGap >= 2) {
    // The trailing part of a gap at the very end of a figure is drawn.
    draw_points(dc, d.nGap);
    d.nGap = 0;
  }
}

// Draws a run of logical points for a line of the given kind.
void draw_run(G_CONTEXT* c, LineKind k, const GdiPoint* p, int n, bool endFigure) {
  switch (k) {
    case LineKind::Dashed:
      dash_run(c->dc, p, n, StepArea(c).r);
      if (endFigure) end_figure(c->dc);
      break;
    case LineKind::None:
      break;
    case LineKind::Solid:
      if (n >= 2) c->dc->Polyline(p, n);
      break;
  }
}

void load_defaults() {
  static const int32_t rows[4][17] = {
      {2, 30, 35},
      {2, 5, 10},
      {4, 40, 45, 50, 55},
      {6, 40, 45, 50, 55, 60, 65},
  };
  std::memcpy(g_dash.table, rows, sizeof rows);
}

// Loading the library: the default table, the pattern of pen style 1 for a
// pen width of 2, and a fresh phase.
struct LibraryLoad {
  LibraryLoad() {
    load_defaults();
    select_pattern(2, 1);
    G_ResetPolyline();
  }
} g_load;

// Shared by G_Polyline and G_PolylineLink: points first..last, clipped, in
// runs; the last run ends the figure when endLast is set. 0 when stopped.
int polyline_points(G_CONTEXT* c, LineKind k, const double* x, const double* y, int32_t first,
                    int32_t last, bool pollEscape, bool endLast) {
  double win[4];
  g_clip_window(c, win);
  auto out = [&](double px, double py) { return g_outcode(win, px, py); };
  GdiPoint* pts = c->pts;
  int m = 0;
  // A point without a value (NaN) breaks the line: what was drawn ends
  // there and the line starts again at the next point.
  constexpr int kBreak = -1;
  auto missing = [&](int32_t i) { return std::isnan(x[i]) || std::isnan(y[i]); };
  int prev = missing(first) ? kBreak : out(x[first], y[first]);
  if (prev == 0) pts[m++] = g_to_logical(c, x[first], y[first]);
  for (int32_t i = first + 1; i <= last; ++i) {
    if (pollEscape && i % 2048 == 0 && gdi_escape_down()) return 0;
    if (missing(i)) {
      if (m >= 2) draw_run(c, k, pts, m, true);
      m = 0;
      prev = kBreak;
      continue;
    }
    const int code = out(x[i], y[i]);
    if (prev == kBreak) {
      if (code == 0) pts[m++] = g_to_logical(c, x[i], y[i]);
      prev = code;
      continue;
    }
    if (prev == 0 && code == 0) {
      GdiPoint p = g_to_logical(c, x[i], y[i]);
      if (m > 0 && p == pts[m - 1]) continue;
      pts[m++] = p;
      if (m == kRun) {
        draw_run(c, k, pts, m, false);
        pts[0] = pts[m - 1];
        m = 1;
      }
    } else if (prev != 0 && code == prev) {
      continue;
    } else {
      double p1[2] = {x[i - 1], y[i - 1]}, p2[2] = {x[i], y[i]};
      if (G__ClipLine(win, p1, p2)) {
        if (prev != 0) {  // entering, or crossing the window
          m = 0;
          pts[m++] = g_to_logical(c, p1[0], p1[1]);
          pts[m++] = g_to_logical(c, p2[0], p2[1]);
          if (code != 0) {
            draw_run(c, k, pts, m, true);
            m = 0;
          }
        } else {  // leaving
          pts[m++] = g_to_logical(c, p2[0], p2[1]);
          if (m >= 2) draw_run(c, k, pts, m, true);
          m = 0;
        }
      }
    }
    prev = code;
  }
  if (m >= 2) draw_run(c, k, pts, m, endLast);
  return 1;
}

}  // namespace

int G_ResetPolyline(void) {
  g_dash.counter = 0;
  g_dash.index = 1;
  g_dash.penDown = 1;
  g_dash.next = 1;
  return 1;
}

int G__SetDashPattern(int32_t style, const int32_t* lengths, int32_t n) {
  if (!lengths || n < 2 || n > 16) return 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t v = lengths[i];
    bool dash = (i % 2) == 0;
    if (dash ? (v < 0 || v > 500) : (v < -250 || v > -1)) return 0;
  }
  if (style < 1 || style > 4) return 0;
  int32_t* row = g_dash.table[style - 1];
  std::fill(row, row + 17, 0);
  row[0] = n;
  int32_t sum = 0;
  for (int32_t k = 1; k <= n; ++k) {
    int32_t v = lengths[k - 1] < 0 ? -lengths[k - 1] : lengths[k - 1];
    sum += v <= 1 ? 2 : v;
    row[k] = sum;
  }
  G_ResetPolyline();
  return 1;
}

int G__GetDashRow(int32_t row, int32_t* entries) {
  if (row < 0 || row > 3 || !entries) return 0;
  std::memcpy(entries, g_dash.table[row], sizeof g_dash.table[row]);
  return 1;
}

int G_MoveTo(HANDL h, double x, double y) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  c->penX = x;
  c->penY = y;
  return 1;
}

// One segment in the context's line style.
static void segment(G_CONTEXT* c, GdiPoint a, GdiPoint b) {
  const G_LINESTYLE s = c->line;
  GdiPoint p[2] = {a, b};
  switch (line_kind(s.style)) {
    case LineKind::None:
      return;
    case LineKind::Solid:
      c->dc->Polyline(p, 2);
      return;
    case LineKind::Dashed:
      G_ResetPolyline();
      g_set_line(c, s.style & ~0xFF, s.width, s.color);
      select_pattern(s.width, s.style);
      start_figure();
      dash_run(c->dc, p, 2, StepArea(c).r);
      end_figure(c->dc);
      g_set_line(c, s.style, s.width, s.color);
      return;
  }
}

int G_LineTo(HANDL h, double x, double y) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  GdiPoint a = g_to_logical(c, c->penX, c->penY), b = g_to_logical(c, x, y);
  c->penX = x;
  c->penY = y;
  segment(c, a, b);
  return 1;
}

int G_Line(HANDL h, double x0, double y0, double x1, double y1) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  segment(c, g_to_logical(c, x0, y0), g_to_logical(c, x1, y1));
  return 1;
}

int G_Polyline(HANDL h, const double* x, const double* y, int32_t first, int32_t last) {
  G_CONTEXT* c = g_context(h);
  if (!c || first < 1 || last < first || !x || !y) return 1;
  if (!g_ensure_buffer(c, 1024, false)) return 1;
  const G_LINESTYLE s = c->line;
  g_set_line(c, s.style & ~0xFF, s.width, s.color);
  select_pattern(s.width, s.style);
  start_figure();
  if (!polyline_points(c, line_kind(s.style), x, y, first, last, true, true)) return 0;
  g_set_line(c, s.style, s.width, s.color);
  return 1;
}

int G_PolylineLink(HANDL h, const double* x, const double* y, int32_t n, uint8_t flags) {
  G_CONTEXT* c = g_context(h);
  if (!c || n > 1024) return 0;
  if (flags & 0x01) {
    g_dash.link = c->line;
    if (!g_ensure_buffer(c, 1024, false)) return 0;
    g_set_line(c, 0, c->line.width, c->line.color);
    select_pattern(g_dash.link.width, g_dash.link.style);
    start_figure();
  } else if (!g_ensure_buffer(c, 1024, false)) {
    return 0;
  }
  const bool last = (flags & 0x04) != 0;
  if (x && y && n >= 1) polyline_points(c, line_kind(g_dash.link.style), x, y, 1, n, false, last);
  if (last) g_set_line(c, g_dash.link.style, g_dash.link.width, g_dash.link.color);
  return 1;
}

int G_Polyline1D(HANDL h, const double* y, int32_t first, int32_t last, double x0, double dx) {
  G_CONTEXT* c = g_context(h);
  if (!c || first < 1 || last < first || !y) return 0;
  if (!g_ensure_buffer(c, 1024, false)) return 0;
  const G_LINESTYLE s = c->line;
  const LineKind k = line_kind(s.style);
  start_figure();
  for (int32_t start = first;;) {
    const int32_t end = std::min(start + (kRun - 1), last);
    int m = 0;
    for (int32_t i = start; i <= end; ++i) {
      GdiPoint p = g_to_logical(c, x0 + double(i - 1) * dx, y[i]);
      if (m > 0 && p == c->pts[m - 1]) continue;
      c->pts[m++] = p;
    }
    if (k == LineKind::Dashed) {
      select_pattern(s.width, s.style);
      g_set_line(c, 0, s.width, s.color);
      dash_run(c->dc, c->pts, m, StepArea(c).r);
      if (end == last) end_figure(c->dc);
      g_set_line(c, s.style, s.width, s.color);
    } else if (k == LineKind::Solid && m >= 2) {
      c->dc->Polyline(c->pts, m);
    }
    if (end == last) break;
    start = end;
  }
  return 1;
}

int G_PolylinePolygon(HANDL h, const G_POLYGON* poly, int32_t first, int32_t last) {
  G_CONTEXT* c = g_context(h);
  if (!c || !poly || !poly->points || first < 1 || last < first || last > poly->count) return 0;
  const int32_t n = last - first + 1;
  if (n < 2) return 1;
  if (c->capacity < n && !g_ensure_buffer(c, n, true)) return 0;
  for (int32_t i = first; i <= last; ++i) {
    if (i % 1024 == 0 && gdi_escape_down()) return 0;
    c->pts[i - first] = g_to_logical(c, poly->points[i].x, poly->points[i].y);
  }
  const G_LINESTYLE s = c->line;
  start_figure();
  switch (line_kind(s.style)) {
    case LineKind::Dashed:
      select_pattern(s.width, s.style);
      g_set_line(c, 0, s.width, s.color);
      dash_run(c->dc, c->pts, n, StepArea(c).r);
      end_figure(c->dc);
      g_set_line(c, s.style, s.width, s.color);
      return 1;
    case LineKind::None:
      return 1;
    case LineKind::Solid:
      break;
  }
  return c->dc->Polyline(c->pts, n) ? 1 : 0;
}
