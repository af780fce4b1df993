// Polygons and rectangles, and the segment intersection that the hatch fill
// and the dataset library use.
#include <cmath>

#include "duv2a/duv2a_fill.h"
#include "g_context_p.h"

// ---- geometry ------------------------------------------------------------------

namespace {
// +1 when C lies counter-clockwise of AB or on it, -1 otherwise.
inline int orient(const double* A, const double* B, const double* C) {
  return (B[0] - A[0]) * (C[1] - A[1]) - (B[1] - A[1]) * (C[0] - A[0]) >= 0 ? 1 : -1;
}
}  // namespace

// Writes the point where the infinite lines PQ and RS cross, solving P + t * (Q - P) for t with
// cross products; t is not clamped to 0..1. For P (0,0), Q (2,2), R (0,2), S (2,0), d is -8 and t
// is -4 / -8 = 0.5, giving (1,1).
void LineIntersection(const double* P, const double* Q, const double* R, const double* S,
                      double* out) {
  if (!P || !Q || !R || !S || !out) return;
  const double ux = Q[0] - P[0], uy = Q[1] - P[1];
  const double vx = S[0] - R[0], vy = S[1] - R[1];
  const double d = ux * vy - uy * vx;
  // Parallel lines or a zero-length segment have no single crossing; P stands in and the division
  // by zero is avoided.
  if (d == 0) {
    out[0] = P[0];
    out[1] = P[1];
    return;
  }
  const double t = ((R[0] - P[0]) * vy - (R[1] - P[1]) * vx) / d;
  out[0] = P[0] + t * ux;
  out[1] = P[1] + t * uy;
}

// Tests whether each segment's ends lie on different sides of the other's line; only then is the
// crossing computed. out may be null when just the answer is wanted.
int SegmentsIntersect(const double* P, const double* Q, const double* R, const double* S,
                      double* out) {
  if (!P || !Q || !R || !S) return 0;
  if (orient(P, Q, R) * orient(P, Q, S) > 0) return 0;
  if (orient(R, S, P) * orient(R, S, Q) > 0) return 0;
  if (out) LineIntersection(P, Q, R, S, out);
  return 1;
}

// ---- polygons ------------------------------------------------------------------

int G_Polygon(HANDL h, const G_DPOINT* pts, int32_t n) {
  G_CONTEXT* c = g_context(h);
  if (!c || n < 0 || !pts) return 0;
  if (n > c->capacity && !g_ensure_buffer(c, n, true)) return 0;
  for (int32_t i = 0; i < n; ++i) {
    // Escape is polled at the first point and then every 1024; stopping returns 0 before anything
    // is drawn.
    if (i % 1024 == 0 && gdi_escape_down()) return 0;
    c->pts[i] = g_to_logical(c, pts[i].x, pts[i].y);
  }
  return c->dc->Polygon(c->pts, n) ? 1 : 0;
}

int G_PolygonXY(HANDL h, const double* x, const double* y, int32_t n) {
  G_CONTEXT* c = g_context(h);
  if (!c || n < 0 || !x || !y) return 0;
  if (n > c->capacity && !g_ensure_buffer(c, n, true)) return 0;
  for (int32_t i = 0; i < n; ++i) c->pts[i] = g_to_logical(c, x[i], y[i]);
  return c->dc->Polygon(c->pts, n) ? 1 : 0;
}

int G_Rect(HANDL h, double x0, double y0, double x1, double y1) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  const GdiPoint a = g_to_logical(c, x0, y1), b = g_to_logical(c, x1, y0);
  c->dc->Rectangle(a.x, a.y, b.x, b.y);
  return 1;
}

int G_RoundRect(HANDL h, double x0, double y0, double x1, double y1, double r) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  const GdiPoint a = g_to_logical(c, x0, y1), b = g_to_logical(c, x1, y0);
  // One value serves both ellipse axes: r = 0.25 gives 25 logical units.
  const int32_t e = g_trunc(r * 100);
  c->dc->RoundRect(a.x, a.y, b.x, b.y, e, e);
  return 1;
}

int G_RectAngle(HANDL h, double x, double y, const double* size, double angle) {
  G_CONTEXT* c = g_context(h);
  if (!c || !size) return 0;
  const GdiPoint m = g_to_logical(c, x, y);
  // Half sizes at 100 logical units per unit of size, so 2 gives 100. Only the centre goes through
  // the context's mapping.
  const int32_t hw = g_trunc(size[0] * 50), hh = g_trunc(size[1] * 50);
  GdiPoint p[4] = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
  // Rotation happens about the origin, before the centre is added. At 30 degrees the corner (100,
  // 50) becomes (61, 93) after truncation.
  if (angle != 0) {
    const double a = angle * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
    for (GdiPoint& q : p) {
      const double px = q.x, py = q.y;
      q = GdiPoint{g_trunc(px * ca - py * sa), g_trunc(py * ca + px * sa)};
    }
  }
  // The sum is formed in double because adding two int32_t values could overflow.
  for (GdiPoint& q : p) q = GdiPoint{g_trunc(double(q.x) + m.x), g_trunc(double(q.y) + m.y)};
  c->dc->Polygon(p, 4);
  return 1;
}
