// Markers: the 21 symbols drawn at data points and inside label text, in
// exact integer geometry around the truncated centre.
#include <cmath>
#include <cstdlib>

#include "duv2a/duv2a_fill.h"
#include "g_context_p.h"

namespace {

// Where one marker goes: the exact centre and half sizes in logical units.
struct M {
  GdiDC* dc;
  double X, Y;   // centre
  double h;      // half size, size x 50
  double q;      // quarter of h, size x 12.5
  double d;      // h / sqrt 2, size x 35.35533905
  int32_t cx, cy;
  uint32_t color;
};

inline int32_t T(double v) { return g_trunc(v); }

void seg(const M& m, double x0, double y0, double x1, double y1) {
  m.dc->MoveTo(T(x0), T(y0));
  m.dc->LineTo(T(x1), T(y1));
}

void plus(const M& m) {
  seg(m, m.X - m.h, m.Y, m.X + m.h, m.Y);
  seg(m, m.X, m.Y - m.h, m.X, m.Y + m.h);
}
void cross(const M& m) {
  seg(m, m.X - m.h, m.Y - m.h, m.X + m.h, m.Y + m.h);
  seg(m, m.X + m.h, m.Y - m.h, m.X - m.h, m.Y + m.h);
}
// The 1 is added before truncation for the circle, after it for the square.
void circle(const M& m, double r) { m.dc->Ellipse(T(m.X - r), T(m.Y + r), T(m.X + r + 1), T(m.Y - r - 1)); }
void square(const M& m, double r) {
  m.dc->Rectangle(T(m.X - r), T(m.Y + r), int32_t(std::min<int64_t>(int64_t(T(m.X + r)) + 1, INT32_MAX)),
                  int32_t(std::max<int64_t>(int64_t(T(m.Y - r)) - 1, INT32_MIN)));
}
void poly(const M& m, const double (*ab)[2], int n, double h) {
  GdiPoint p[10];
  for (int k = 0; k < n; ++k) p[k] = GdiPoint{T(m.X + ab[k][0] * h), T(m.Y + ab[k][1] * h)};
  m.dc->Polygon(p, n);
}

// The shapes' polygons as multiples of h around the centre.
const double kDiamond[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
const double kUp[3][2] = {{-1, -1}, {1, -1}, {0, 1}};
const double kRight[3][2] = {{-1, 1}, {-1, -1}, {1, 0}};
const double kDown[3][2] = {{-1, 1}, {0, -1}, {1, 1}};
const double kLeft[3][2] = {{1, 1}, {1, -1}, {-1, 0}};
const double kHour1[3][2] = {{1, 1}, {-1, 1}, {0, 0}};
const double kHour2[3][2] = {{-1, -1}, {1, -1}, {0, 0}};
const double kBow1[3][2] = {{1, 1}, {1, -1}, {0, 0}};
const double kBow2[3][2] = {{-1, -1}, {-1, 1}, {0, 0}};
const double kStar[10][2] = {{0, 1},     {0.22, 0.31},   {0.95, 0.31},   {0.36, -0.12}, {0.59, -0.81},
                             {0, -0.38}, {-0.59, -0.81}, {-0.36, -0.12}, {-0.95, 0.31}, {-0.22, 0.31}};

void draw_shape(int32_t shape, const M& m) {
  switch (shape) {
    case 0: plus(m); break;
    case 1: cross(m); break;
    case 2: plus(m); cross(m); break;
    case 3: circle(m, m.h); break;
    case 4: square(m, m.h); break;
    case 5: poly(m, kDiamond, 4, m.h); break;
    case 6: poly(m, kUp, 3, m.h); break;
    case 7: poly(m, kRight, 3, m.h); break;
    case 8: poly(m, kDown, 3, m.h); break;
    case 9: poly(m, kLeft, 3, m.h); break;
    case 10: poly(m, kHour1, 3, m.h); poly(m, kHour2, 3, m.h); break;
    case 11: poly(m, kBow1, 3, m.h); poly(m, kBow2, 3, m.h); break;
    case 12: poly(m, kStar, 10, m.h); break;
    case 13: circle(m, m.h); circle(m, m.q); break;
    case 14: circle(m, m.h); plus(m); break;
    case 15:
      circle(m, m.h);
      seg(m, m.X - m.d, m.Y - m.d, m.X + m.d, m.Y + m.d);
      seg(m, m.X + m.d, m.Y - m.d, m.X - m.d, m.Y + m.d);
      break;
    case 16: square(m, m.h); square(m, m.q); break;
    case 17: square(m, m.h); plus(m); break;
    case 18: square(m, m.h); cross(m); break;
    case 20: {
      // One device pixel in the line colour. The device layer has no pixel
      // call: fill the square of that pixel with no outline (which leaves
      // the right and bottom edges out), given in logical units so that a
      // recording replays it in place on any resolution.
      GdiDC* dc = m.dc;
      GdiPoint a{m.cx, m.cy};
      dc->LPtoDP(&a, 1);
      GdiPoint b{a.x + 2, a.y + 2};
      dc->DPtoLP(&a, 1);
      dc->DPtoLP(&b, 1);
      if (b.x == a.x) b.x = a.x + 1;
      if (b.y == a.y) b.y = a.y + 1;
      const GdiPen pen = dc->SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
      const GdiBrush brush = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, m.color & 0xFFFFFFu, 0});
      dc->Rectangle(a.x, a.y, b.x, b.y);
      dc->SelectPen(pen);
      dc->SelectBrush(brush);
      break;
    }
    default: break;  // 19 and unknown shapes draw nothing
  }
}

// The shape routine over points first, first + step, ... <= n of 1-based
// arrays. 0 when Escape stopped it.
int draw_markers(G_CONTEXT* c, const double* x, const double* y, int32_t n, int32_t step) {
  const G_MARKERSTYLE& s = c->marker;
  if (s.shape < 0 || s.shape > 20 || c->measureOnly) return 1;
  double win[4];
  g_clip_window(c, win);
  M m{c->dc, 0, 0, s.size * 50, s.size * 12.5, s.size * 35.35533905, 0, 0, s.lineColor};
  const G_MAPPING& a = c->active;
  bool have = false;
  int32_t lastX = 0, lastY = 0;
  for (int64_t i = 1; i <= n; i += step) {
    if (i % 2048 == 0 && gdi_escape_down()) return 0;
    const double px = x[i], py = y[i];
    // Outside the clip window (NaN included): skipped.
    if (!(py <= win[1] && py >= win[0] && px <= win[3] && px >= win[2])) continue;
    m.X = a.sx * px + a.ox;
    m.Y = a.sy * py + a.oy;
    m.cx = T(m.X);
    m.cy = T(m.Y);
    if (have && s.shape != 20 && std::llabs(int64_t(m.cx) - lastX) <= 1 &&
        std::llabs(int64_t(m.cy) - lastY) <= 1)
      continue;
    draw_shape(s.shape, m);
    have = true;
    lastX = m.cx;
    lastY = m.cy;
  }
  return 1;
}

// Draws with the marker's pen and fill, then puts the context's line style
// and fill back, a hollow fill included.
int with_marker_style(G_CONTEXT* c, const double* x, const double* y, int32_t n, int32_t step) {
  const G_LINESTYLE line = c->line;
  const uint32_t fill = c->fillColor;
  const bool hollow = c->ownBrush.style == GDI_BS_NULL;
  g_set_line(c, 0, c->marker.lineWidth, c->marker.lineColor);
  g_set_solid_brush(c, c->marker.fillColor);
  const int r = draw_markers(c, x, y, n, step);
  g_set_solid_brush(c, fill);
  if (hollow) g_set_solid_brush(c, fill | 0x01000000u);
  g_set_line(c, line.style, line.width, line.color);
  return r;
}

}  // namespace

int G_SetMarker(HANDL h, int32_t shape, double size, uint32_t lineColor, uint32_t fillColor,
                int32_t width) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  c->marker.shape = shape;
  c->marker.size = size;
  c->marker.lineColor = lineColor;
  c->marker.fillColor = fillColor;
  c->marker.lineWidth = width;
  return 1;
}

int G_SetMarkerIndirect(HANDL h, const G_MARKERSTYLE* style) {
  G_CONTEXT* c = g_context(h);
  if (!c || !style) return 0;
  c->marker = *style;
  return 1;
}

int G_GetMarker(HANDL h, int32_t* shape, double* size, uint32_t* lineColor, uint32_t* fillColor,
                int32_t* width) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (shape) *shape = c->marker.shape;
  if (size) *size = c->marker.size;
  if (lineColor) *lineColor = c->marker.lineColor;
  if (fillColor) *fillColor = c->marker.fillColor;
  if (width) *width = c->marker.lineWidth;
  return 1;
}

int G_GetMarkerIndirect(HANDL h, G_MARKERSTYLE* style) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (style) *style = c->marker;
  return 1;
}

int G_Marker(HANDL h, double x, double y) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 1;
  // 1-based arrays of one point.
  const double xs[2] = {0, x}, ys[2] = {0, y};
  with_marker_style(c, xs, ys, 1, 1);
  return 1;
}

int G_MarkerPoly(HANDL h, const double* x, const double* y, int32_t n) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (!x || !y || n < 1) return 1;
  return with_marker_style(c, x, y, n, 1);
}

int G_MarkerPoly2(HANDL h, const double* x, const double* y, int32_t n, int32_t step) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (!x || !y || n < 1) return 1;
  // A step below 1 would never advance; it is taken as 1.
  return with_marker_style(c, x, y, n, step < 1 ? 1 : step);
}
