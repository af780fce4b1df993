// Grid snapping, handle size, rotation, polar helpers, arcs, shape outlines,
// shadows and the banded colour-gradient fills.
#include "model/drawfuncs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/brenvik_settings.h"
#include "duv2a/duv2a.h"
#include "xlib/x_mem.h"

// Holds the geometry behind the drawing code: rounding to a grid, rotation and polar helpers, and
// polygon forms of rectangles, rounded rectangles and ellipses. Shadows and gradients both start
// from Outline, which yields a convex polygon in doubles. The shadow code cuts a moved copy
// against the original, the gradient code slices the polygon into horizontal bands, and
// FillPolygon rounds to integer points at the very end. Snap steps and gradient step counts come
// from the shared settings.
int SnapValue(int v, int grid) {
  if (grid <= 0) return v;
  int q = v / grid, rem = v % grid;
  if (rem < 0) rem = -rem;
  // Halves go away from zero: with a grid of 10, 15 becomes 20 and -15 becomes -20, because rem
  // has lost its sign and q steps in the direction of v.
  if (2 * rem >= grid) q += v < 0 ? -1 : 1;
  return q * grid;
}

void SnapToGrid(GdiPoint* pt) {
  int g = GetBrenvikSettings().general.diagramGrid;
  pt->x = SnapValue(pt->x, g);
  pt->y = SnapValue(pt->y, g);
}

void SnapToFineGrid(GdiPoint* pt) {
  int g = GetBrenvikSettings().general.drawingGrid;
  pt->x = SnapValue(pt->x, g);
  pt->y = SnapValue(pt->y, g);
}

GdiRectL NormalizeRect(GdiRectL* r) {
  if (r->bottom < r->top) std::swap(r->top, r->bottom);
  if (r->right < r->left) std::swap(r->left, r->right);
  return *r;
}

GdiRectL GetHandleExtent(GdiDC* dc) {
  int hw, hh;
  CBlock::HandleHalf(dc, &hw, &hh);
  return {-hw, -hh, hw, hh};
}

void RotatePoint(double cx, double cy, double* x, double* y, double degrees) {
  if (degrees == 0) return;
  double a = degrees * 0.017453292519943295;
  double c = std::cos(a), s = std::sin(a);
  double dx = *x - cx, dy = *y - cy;
  *x = cx + dx * c - dy * s;
  *y = cy + dx * s + dy * c;
}

GdiPoint PolarToPoint(double radius, double degrees, GdiPoint centre) {
  double a = degrees * 0.017453292519943295;
  return {int(centre.x + radius * std::cos(a)), int(centre.y + radius * std::sin(a))};
}

// A negative `a` means the range passes through the centre, so the lower radius is 0: (-3, 5)
// gives 0 to 5, while (2, 5) gives 2 to 5.
void CalcRadiusRange(double a, double b, double* lower, double* upper) {
  *upper = std::max(std::fabs(a), std::fabs(b));
  *lower = a < 0 ? 0 : std::fabs(a);
}

// A range of a full turn or more is cut to one turn that still finishes at `end`: 0 to 450 becomes
// 90 to 450.
void NormalizeAngleRange(double* start, double* end) {
  if (std::fabs(*end - *start) >= 360) *start = *end - 360;
}

// wmin and wmax must differ, as their difference is the divisor. A window of 0 to 50 over a span
// of 200 turns a length of 10 into 40.
double WorldToDeviceLength(double length, double wmin, double wmax, double span) {
  return span / (wmax - wmin) * length;
}

void DrawArc(GdiDC* dc, HANDL, double cx, double cy, double radius, double start, double sweep) {
  if (!dc) return;
  // Degrees to radians as the original does it, in single precision.
  const float k = float(1.0 / 360.0 * 2.0 * 3.14159265358979323846);
  float a0 = float(start) * k, a1 = float(start + sweep) * k;
  // About one segment for two degrees of sweep: 90 degrees gives 45 + 2 = 47. The upper limit
  // keeps a huge sweep from producing an endless point list.
  int steps = std::clamp(int(std::fabs(sweep) / 2) + 2, 2, 720);
  std::vector<GdiPoint> pts;
  for (int i = 0; i <= steps; ++i) {
    double a = a0 + (a1 - a0) * i / steps;
    pts.push_back({int(std::lround(cx + radius * std::cos(a))), int(std::lround(cy + radius * std::sin(a)))});
  }
  dc->Polyline(pts.data(), int(pts.size()));
  // GDI's Polyline leaves the current position alone, so it is set here for a LineTo that carries
  // on from the end of the arc.
  dc->MoveTo(pts.back().x, pts.back().y);
}

// ---- shapes -------------------------------------------------------------------------------

namespace {

struct DPt {
  double x, y;
};

// The result is convex and its vertices run round in one direction for the three shapes;
// InsideConvex and the boundary walk in FillShapeShadow depend on both.
std::vector<DPt> Outline(const GdiRectL& r, int shape, int corner) {
  std::vector<DPt> p;
  double l = r.left, t = r.top, rr = r.right, b = r.bottom;
  if (shape == SHAPE_ELLIPSE) {
    double cx = (l + rr) / 2, cy = (t + b) / 2, rx = (rr - l) / 2, ry = (b - t) / 2;
    // The vertex count grows with the size: radii of 100 and 50 give 150 * 3.2 / 4 = 120 points.
    int n = std::clamp(int((rx + ry) * 3.2 / 4), 16, 720);
    for (int i = 0; i < n; ++i) {
      double a = 2 * M_PI * i / n;
      p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return p;
  }
  double c = shape == SHAPE_ROUNDRECT ? corner / 2.0 : 0;
  // The corner radius may not exceed half of either side, or arcs of neighbouring corners would
  // overlap. A zero or negative result falls back to the four plain corners.
  c = std::min({c, (rr - l) / 2, (b - t) / 2});
  if (c <= 0) return {{l, t}, {rr, t}, {rr, b}, {l, b}};
  int n = std::clamp(int(c / 2), 4, 90);
  auto arc = [&](double cx, double cy, double from) {
    for (int i = 0; i <= n; ++i) {
      double a = (from + 90.0 * i / n) * M_PI / 180;
      p.push_back({cx + c * std::cos(a), cy + c * std::sin(a)});
    }
  };
  arc(rr - c, t + c, 270);  // corner at (right, top value)
  arc(rr - c, b - c, 0);
  arc(l + c, b - c, 90);
  arc(l + c, t + c, 180);
  return p;
}

// The sign tells on which side of the line o-a the point b lies; 0 means that the three are in
// line.
double Cross(DPt o, DPt a, DPt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

double Area(const std::vector<DPt>& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const DPt& a = p[i];
    const DPt& b = p[(i + 1) % p.size()];
    s += a.x * b.y - b.x * a.y;
  }
  return s / 2;
}

// Strictly inside a convex polygon of orientation sign `o`.
bool InsideConvex(const std::vector<DPt>& p, double o, DPt q) {
  // A point on an edge has a cross product of 0 and so counts as outside. Multiplying by `o` makes
  // the test work for both directions of travel.
  for (size_t i = 0; i < p.size(); ++i)
    if (Cross(p[i], p[(i + 1) % p.size()], q) * o <= 0) return false;
  return true;
}

// Where segment a-b crosses the polygon's boundary (b when it does not).
DPt CrossBoundary(const std::vector<DPt>& p, DPt a, DPt b) {
  for (size_t i = 0; i < p.size(); ++i) {
    DPt c = p[i], d = p[(i + 1) % p.size()];
    double den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
    if (den == 0) continue;
    // t is the position along a-b and u the position along the edge; the lines meet within both
    // segments when each value lies between 0 and 1.
    double t = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / den;
    double u = ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / den;
    if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
  }
  return b;
}

void FillPolygon(GdiDC* dc, const std::vector<DPt>& p) {
  if (p.size() < 3) return;
  std::vector<GdiPoint> g;
  g.reserve(p.size());
  for (const DPt& d : p) g.push_back({int(std::lround(d.x)), int(std::lround(d.y))});
  dc->Polygon(g.data(), int(g.size()));
}

// The part of the polygon between the lines y = y0 and y = y1 (y0 < y1).
std::vector<DPt> ClipBand(const std::vector<DPt>& poly, double y0, double y1) {
  auto pass = [](const std::vector<DPt>& in, auto inside, double y) {
    std::vector<DPt> out;
    for (size_t i = 0; i < in.size(); ++i) {
      DPt a = in[i], b = in[(i + 1) % in.size()];
      bool ia = inside(a), ib = inside(b);
      // The divisor cannot be 0: a cut is made just when a and b lie on different sides of the
      // line, so their y values differ.
      auto cut = [&] { return DPt{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
      if (ia && ib) {
        out.push_back(b);
      } else if (ia) {
        out.push_back(cut());
      } else if (ib) {
        out.push_back(cut());
        out.push_back(b);
      }
    }
    return out;
  };
  // One pass for each of the two lines. The second works on the result of the first, so an empty
  // polygon ends the job early.
  std::vector<DPt> r = pass(poly, [&](DPt p) { return p.y >= y0; }, y0);
  if (r.empty()) return r;
  return pass(r, [&](DPt p) { return p.y <= y1; }, y1);
}

}  // namespace

// The caller owns the x_malloc'd array. If the allocation fails, *pts is null and *n is 0.
void ShapeOutline(const GdiRectL& r, int shape, int corner, GdiPoint** pts, int* n) {
  std::vector<DPt> p = Outline(r, shape, corner);
  *pts = static_cast<GdiPoint*>(x_malloc(sizeof(GdiPoint) * std::max<size_t>(1, p.size())));
  *n = *pts ? int(p.size()) : 0;
  for (int i = 0; i < *n; ++i) (*pts)[i] = {int(std::lround(p[size_t(i)].x)), int(std::lround(p[size_t(i)].y))};
}

void FillShapeShadow(GdiDC* dc, const GdiRectL& r, int shape, int corner, int dx, int dy) {
  std::vector<DPt> p = Outline(r, shape, corner);
  std::vector<DPt> q = p;
  for (DPt& d : q) {
    d.x += dx;
    d.y += dy;
  }
  // The moved copy runs in the same direction as the original, so this one sign serves for the
  // inside tests against both.
  double o = Area(p) >= 0 ? 1 : -1;
  const size_t n = q.size();
  std::vector<bool> out(n);
  size_t outside = 0;
  for (size_t i = 0; i < n; ++i) {
    out[i] = !InsideConvex(p, o, q[i]);
    outside += out[i];
  }
  GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
  if (outside == n) {
    FillPolygon(dc, q);  // no overlap (or none that a vertex shows): all of it
    dc->SelectPen(oldPen);
    return;
  }
  if (outside == 0) {
    dc->SelectPen(oldPen);
    return;
  }
  // The moved shape's boundary outside the shape, then the shape's boundary
  // inside the moved one, walked backwards.
  size_t s = 0;
  while (!(out[s] && !out[(s + n - 1) % n])) ++s;
  std::vector<DPt> poly;
  // s is an outside vertex that follows an inside one, so the edge leading to it crosses the
  // shape's boundary. Both kinds of vertex exist at this point, which is why the search for s
  // ends.
  poly.push_back(CrossBoundary(p, q[(s + n - 1) % n], q[s]));
  size_t e = s;
  while (out[e]) {
    poly.push_back(q[e]);
    e = (e + 1) % n;
  }
  size_t last = (e + n - 1) % n;
  poly.push_back(CrossBoundary(p, q[last], q[e]));
  const size_t m = p.size();
  std::vector<bool> in(m);
  size_t inCount = 0;
  for (size_t i = 0; i < m; ++i) {
    in[i] = InsideConvex(q, o, p[i]);
    inCount += in[i];
  }
  if (inCount > 0 && inCount < m) {
    size_t a = 0;
    while (!(in[a] && !in[(a + m - 1) % m])) ++a;  // first of the run
    size_t b = a;
    while (in[(b + 1) % m]) b = (b + 1) % m;      // last of the run
    for (size_t k = b;; k = (k + m - 1) % m) {
      poly.push_back(p[k]);
      if (k == a) break;
    }
  }
  FillPolygon(dc, poly);
  dc->SelectPen(oldPen);
}

// ---- gradients -----------------------------------------------------------------------------

uint32_t GradientColor(uint32_t from, uint32_t to, int i, int n) {
  if (n < 3) return i == 0 ? from : to;
  if (i >= n - 1) return to;
  auto ch = [&](int shift) {
    int a = int((from >> shift) & 0xFF), b = int((to >> shift) & 0xFF);
    // Integer interpolation per channel: from 0 to 255 over five bands the values are 0, 63, 127,
    // 191, and the last band takes `to` exactly.
    return uint32_t(a + (b - a) * i / (n - 1)) & 0xFF;
  };
  return ch(0) | ch(8) << 8 | ch(16) << 16;
}

void FillGradientShape(GdiDC* dc, const GdiRectL& r, int shape, int corner, uint32_t from,
                       uint32_t to, int steps) {
  if (!dc) return;
  int n = std::max(1, steps);
  int height = r.bottom - r.top;
  // The band height, rounded to the nearest unit with halves away from zero.
  int h = int(std::lround(double(height) / n));
  // Bands are polygons for every shape: a rectangle without a pen leaves
  // its last row and column unpainted, which shows as gaps between bands.
  std::vector<DPt> outline = Outline(r, shape, corner);
  GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
  GdiBrush oldBrush = dc->GetBrush();
  auto band = [&](int y0, int y1, uint32_t color) {
    if (y1 <= y0) return;
    dc->SelectBrush(GdiBrush{GDI_BS_SOLID, color, 0});
    FillPolygon(dc, ClipBand(outline, y0, y1));
  };
  int i = 0;
  for (; i < n - 1; ++i) {
    // A band height that was rounded up can use up the shape early: height 5 with 8 steps gives h
    // = 1, and the loop stops after five bands.
    if (r.top + (i + 1) * h > r.bottom) break;
    band(r.top + i * h, r.top + (i + 1) * h, GradientColor(from, to, i, n));
  }
  // The last band takes what rounding left over. With height 3 and 10 steps h is 0, so this one
  // band covers the whole shape in the end colour.
  band(r.top + i * h, r.bottom, GradientColor(from, to, i, n));
  dc->SelectBrush(oldBrush);
  dc->SelectPen(oldPen);
}

void FillGradientRoundRect(GdiDC* dc, const GdiRectL& r, const BLOCKSTYLE& style, uint32_t from,
                           uint32_t to) {
  int shape = (style.styleFlags & 0x10) ? SHAPE_ROUNDRECT : SHAPE_RECT;
  FillGradientShape(dc, r, shape, style.cornerSize, from, to,
                    uint8_t(GetBrenvikSettings().general.gradientSteps));
}

void FillGradientEllipse(GdiDC* dc, const GdiRectL& r, uint32_t from, uint32_t to) {
  // The cast keeps the low 8 bits of the step count; a result of 0 is raised to one band in the
  // start colour.
  FillGradientShape(dc, r, SHAPE_ELLIPSE, 0, from, to, uint8_t(GetBrenvikSettings().general.gradientSteps));
}
