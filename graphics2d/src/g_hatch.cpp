// Hatch fills of rectangles and polygons with families of parallel lines.
// The lines are laid out in logical units, so that their spacing is the
// same on every mapping, and drawn in world coordinates.
#include <algorithm>
#include <cmath>
#include <vector>

#include "duv2a/duv2a_fill.h"
#include "g_context_p.h"

namespace {

// Every crossing of a hatch line counts. Keeping only the first 99 (in edge
// order) left the rest of a line unhatched, or hatched it outside the
// polygon, wherever a noisy curve crossed a line more often.
// Slanted and horizontal families draw at most this many lines.
constexpr int kMaxSlanted = 1000;

struct Box {  // logical, as doubles so that enlarging never overflows
  double xL, yB, xR, yT;
};

// One family of parallel lines in world coordinates, in drawing order. A
// point (x, y) lies on line j exactly when gx x + gy y + g0 = j, which the
// polygon fill uses to find the edges a line can cross.
struct Family {
  bool vertical = false;
  std::vector<double> ax, ay, bx, by;
  double gx = 0, gy = 0, g0 = 0;
  bool indexed = false;  // gx, gy, g0 are usable
  size_t size() const { return ax.size(); }
};

inline double wx(const G_MAPPING& m, double lx) { return (lx - m.ox) / m.sx; }
inline double wy(const G_MAPPING& m, double ly) { return (ly - m.oy) / m.sy; }

// |trunc(v)| as a count, bounded (NaN gives 0).
double count_of(double v, double limit) {
  v = std::fabs(std::trunc(v));
  if (!(v == v)) return 0;
  return v < limit ? v : limit;
}

// Horizontal (angle 0) and diagonal (+-450 tenths of a degree) lines. Of
// the lines the box holds, those that can cross the visible logical area vis
// (x0, x1, y0, y1) are made, at most 1000: a box reaching far below the
// visible area must not spend the 1000 lines where nobody sees them.
Family slanted(const G_MAPPING& m, const Box& b, double p, double o, int angle, const double* vis) {
  Family f;
  const double d = angle == 0 ? p : p * std::sin(M_PI / 4);
  const double rad = angle * M_PI / 1800;
  const double t = std::tan(rad), step = d / std::cos(rad);
  const double lo = std::min(b.xL, b.xR), hi = std::max(b.xL, b.xR);
  const double cFirst = angle >= 0 ? b.yB - hi * t : b.yB - lo * t;
  const double cLast = angle >= 0 ? b.yT - lo * t : b.yT - hi * t;
  const double b0 = std::floor(cFirst / step) * step - o;
  const double xa = wx(m, b.xL), xb = wx(m, b.xR);
  double ya = wy(m, g_trunc(b.xL * t + b0)), yb = wy(m, g_trunc(b.xR * t + b0));
  const double ws = wy(m, g_trunc(step)) - wy(m, 0);
  if (!(ws != 0) || !std::isfinite(ws)) return f;  // a step below one unit
  const double yLast = wy(m, g_trunc(b.xL * t + cLast));
  const double all = count_of((yLast - ya) / ws, 4e9);
  // Line k (1-based) lies near y = x t + b0 + k step.
  const double i0 = std::max(lo, vis[0]), i1 = std::min(hi, vis[1]);
  if (!(i0 <= i1)) return f;
  const double cLo = vis[2] - std::max(i0 * t, i1 * t), cHi = vis[3] - std::min(i0 * t, i1 * t);
  const double k0 = std::max(1.0, std::floor((cLo - b0) / step) - 1);
  const double k1 = std::min(all, std::ceil((cHi - b0) / step) + 1);
  if (!(k0 <= k1)) return f;
  const int n = int(std::min(k1 - k0 + 1, double(kMaxSlanted)));
  ya += (k0 - 1) * ws;
  yb += (k0 - 1) * ws;
  const double ux = xb - xa, uy = yb - ya;
  f.ax.reserve(size_t(n));
  for (int k = 0; k < n; ++k) {
    ya += ws;
    yb += ws;
    f.ax.push_back(xa);
    f.ay.push_back(ya);
    f.bx.push_back(xb);
    f.by.push_back(yb);
  }
  if (n > 0) {
    // Line j: ux (y - ay0) - uy (x - xa) = ux j ws.
    const double den = ux * ws;
    f.gx = -uy / den;
    f.gy = ux / den;
    f.g0 = (uy * xa - ux * f.ay[0]) / den;
    f.indexed = std::isfinite(f.gx) && std::isfinite(f.gy) && std::isfinite(f.g0);
  }
  return f;
}

// Vertical lines from ymin to ymax. xFar is the world x the lines run
// towards; only lines whose x lies within [visLo, visHi] (logical) are made,
// since the rest cannot show and a huge box must not cost millions of lines.
Family vertical(const G_MAPPING& m, const Box& b, double p, double o, double ymin, double ymax,
                double xFar, double visLo, double visHi) {
  Family f;
  f.vertical = true;
  const double xFirst = std::ceil(std::min(b.xL, b.xR) / p) * p + o;
  const double x0 = wx(m, xFirst);
  const double ws = wx(m, g_trunc(p)) - wx(m, 0);
  if (!(ws != 0) || !std::isfinite(ws) || !std::isfinite(x0)) return f;
  const double n = count_of((xFar - x0) / ws, 4e9) + 1;
  // Line k lies at logical xFirst + k trunc(p) (up to rounding).
  const double lp = g_trunc(p);
  double k0 = std::floor((visLo - xFirst) / lp) - 1, k1 = std::ceil((visHi - xFirst) / lp) + 1;
  k0 = std::max(k0, 0.0);
  k1 = std::min(k1, n - 1);
  if (!(k0 <= k1)) return f;
  for (double k = k0; k <= k1; ++k) {
    const double x = x0 + k * ws;
    f.ax.push_back(x);
    f.ay.push_back(ymin);
    f.bx.push_back(x);
    f.by.push_back(ymax);
  }
  f.gx = 1 / ws;
  f.gy = 0;
  f.g0 = -f.ax[0] / ws;
  f.indexed = std::isfinite(f.gx) && std::isfinite(f.g0);
  return f;
}

// The logical area that can show (x0, x1, y0, y1): the device area, which
// every clip of the context lies within, with a margin for wide pens.
void visible_area(const G_CONTEXT* c, double p, double vis[4]) {
  int32_t r[4];
  g_device_area(c, r);
  const double margin = 2 * p + 64;
  vis[0] = std::min(double(r[0]), double(r[2])) - margin;
  vis[1] = std::max(double(r[0]), double(r[2])) + margin;
  vis[2] = std::min(double(r[1]), double(r[3])) - margin;
  vis[3] = std::max(double(r[1]), double(r[3])) + margin;
}

// Every direction of the hatch in order, as families.
template <class Fn>
bool each_family(const G_CONTEXT* c, const G_HATCHSTYLE& hs, const Box& b, double ymin,
                 double ymax, double xFar, Fn&& fn) {
  const double p = std::abs(int(hs.spacing));
  // The effective offset is the remainder of offset by spacing. A negative
  // remainder is taken as the same family shifted by one spacing: as it
  // stood it left the first line out at the low edge and put a vertical
  // line outside the box.
  int r = hs.offset % int(p);
  if (r < 0) r += int(p);
  const double o = r;
  const G_MAPPING& m = c->active;
  static const struct {
    uint8_t flag;
    int angle;
  } dirs[] = {{0x01, 0}, {0x02, 450}, {0x04, 0}, {0x08, -450}};
  for (const auto& d : dirs) {
    if (!(hs.flags & d.flag)) continue;
    Family f;
    double vis[4];
    visible_area(c, p, vis);
    if (d.flag == 0x04)
      f = vertical(m, b, p, o, ymin, ymax, xFar, vis[0], vis[1]);
    else
      f = slanted(m, b, p, o, d.angle, vis);
    if (!fn(f)) return false;
  }
  return true;
}

// ---- cutting lines by a polygon --------------------------------------------------

struct Crossing {
  int32_t edge;
  double x, y;
};

class PolygonCutter {
 public:
  PolygonCutter(const double* xs, const double* ys, int32_t n) : xs_(xs), ys_(ys), n_(n) {
    edges_ = n - 1;
    if (n >= 2 && !(xs[n - 1] == xs[0] && ys[n - 1] == ys[0])) ++edges_;
    if (edges_ < 0) edges_ = 0;
  }

  // Cuts every line of the family and draws the inside parts. False when
  // Escape stopped the family.
  bool Run(G_CONTEXT* c, const Family& f) {
    const int32_t lines = int32_t(f.size());
    if (lines == 0 || edges_ == 0) return true;
    // Candidate line range of every edge; an edge whose range is empty is
    // never looked at again.
    std::vector<int32_t> lo(static_cast<size_t>(edges_)), hi(static_cast<size_t>(edges_)), order;
    order.reserve(size_t(edges_));
    for (int32_t e = 0; e < edges_; ++e) {
      double r[2], s[2];
      Ends(e, r, s);
      if (!f.indexed) {
        lo[size_t(e)] = 0;
        hi[size_t(e)] = lines - 1;
      } else {
        const double gr = f.gx * r[0] + f.gy * r[1] + f.g0, gs = f.gx * s[0] + f.gy * s[1] + f.g0;
        if (!std::isfinite(gr) || !std::isfinite(gs)) continue;  // never crosses anything
        // One line of margin on each side covers the rounding of both sides.
        const double a = std::max(std::floor(std::min(gr, gs)) - 1, 0.0);
        const double b = std::min(std::ceil(std::max(gr, gs)) + 1, double(lines - 1));
        if (a > b) continue;
        lo[size_t(e)] = int32_t(a);
        hi[size_t(e)] = int32_t(b);
      }
      order.push_back(e);
    }
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      return lo[size_t(a)] != lo[size_t(b)] ? lo[size_t(a)] < lo[size_t(b)] : a < b;
    });
    std::vector<int32_t> active;
    size_t next = 0;
    for (int32_t j = 0; j < lines; ++j) {
      if (j % 64 == 0 && gdi_escape_down()) return false;
      while (next < order.size() && lo[size_t(order[next])] <= j) active.push_back(order[next++]);
      // Drop edges whose range has passed.
      size_t w = 0;
      for (size_t i = 0; i < active.size(); ++i)
        if (hi[size_t(active[i])] >= j) active[w++] = active[i];
      active.resize(w);
      CutLine(c, f, j, active);
    }
    return true;
  }

 private:
  void Ends(int32_t e, double* r, double* s) const {
    const int32_t a = e, b = e + 1 < n_ ? e + 1 : 0;
    r[0] = xs_[a];
    r[1] = ys_[a];
    s[0] = xs_[b];
    s[1] = ys_[b];
  }

  void CutLine(G_CONTEXT* c, const Family& f, int32_t j, const std::vector<int32_t>& cand) {
    const double P[2] = {f.ax[size_t(j)], f.ay[size_t(j)]}, Q[2] = {f.bx[size_t(j)], f.by[size_t(j)]};
    hits_.clear();
    for (size_t i = 0; i < cand.size(); ++i) {
      if (i % 64 == 0 && gdi_escape_down()) return;  // abandons this line only
      double r[2], s[2], x[2];
      Ends(cand[i], r, s);
      if (SegmentsIntersect(P, Q, r, s, x)) hits_.push_back(Crossing{cand[i], x[0], x[1]});
    }
    if (hits_.size() < 2) return;
    // In edge order, as a walk along the polygon meets them (two points are
    // drawn in that order); more are sorted along the line.
    std::sort(hits_.begin(), hits_.end(), [](const Crossing& a, const Crossing& b) { return a.edge < b.edge; });
    if (hits_.size() > 2) {
      if (f.vertical)
        std::sort(hits_.begin(), hits_.end(), [](const Crossing& a, const Crossing& b) { return a.y < b.y; });
      else
        std::sort(hits_.begin(), hits_.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    }
    for (size_t i = 0; i + 1 < hits_.size(); i += 2) {
      const GdiPoint a = g_to_logical_round(c, hits_[i].x, hits_[i].y);
      const GdiPoint b = g_to_logical_round(c, hits_[i + 1].x, hits_[i + 1].y);
      if (a == b) continue;
      c->dc->MoveTo(a.x, a.y);
      c->dc->LineTo(b.x, b.y);
    }
  }

  const double* xs_;
  const double* ys_;
  int32_t n_;
  int32_t edges_;
  std::vector<Crossing> hits_;
};

}  // namespace

int G_FillHatchRect(HANDL h, const G_HATCHSTYLE* hatch, double y0, double y1, double x0, double x1) {
  G_CONTEXT* c = g_context(h);
  if (!c || !hatch || hatch->spacing == 0) return 1;
  if (y0 > y1) std::swap(y0, y1);
  if (x0 > x1) std::swap(x0, x1);
  const G_MAPPING& m = c->active;
  const GdiPoint a = g_to_logical_round(c, x0, y0), z = g_to_logical_round(c, x1, y1);
  const Box b{double(a.x), double(std::min(a.y, z.y)), double(z.x), double(std::max(a.y, z.y))};
  double win[4] = {y0, y1, x0, x1};
  const double xFar = m.sx > 0 ? x1 : x0;  // vertical lines walk towards larger logical x
  each_family(c, *hatch, b, y0, y1, xFar, [&](const Family& f) {
    for (size_t j = 0; j < f.size(); ++j) {
      double p1[2] = {f.ax[j], f.ay[j]}, p2[2] = {f.bx[j], f.by[j]};
      if (!f.vertical && !G__ClipLine(win, p1, p2)) continue;
      G_MoveTo(h, p1[0], p1[1]);
      G_LineTo(h, p2[0], p2[1]);
    }
    return true;
  });
  return 1;
}

int G_FillHatchPolygon(HANDL h, const G_HATCHSTYLE* hatch, double x0, double y0, double x1,
                       double y1, const double* xs, const double* ys, int32_t n) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  if (!hatch || hatch->spacing == 0 || !xs || !ys || n < 2) return 1;
  const G_LINESTYLE saved = c->line;
  g_set_line(c, 0, hatch->width, hatch->color);
  const G_MAPPING& m = c->active;
  const bool xUp = m.sx > 0, yUp = m.sy > 0;
  const double lx0 = g_trunc(m.sx * x0 + m.ox), lx1 = g_trunc(m.sx * x1 + m.ox);
  const double ly0 = g_trunc(m.sy * y0 + m.oy), ly1 = g_trunc(m.sy * y1 + m.oy);
  const Box b{xUp ? lx0 - 20 : lx0 + 20, yUp ? ly0 - 20 : ly0 + 20, xUp ? lx1 + 20 : lx1 - 20,
              yUp ? ly1 + 20 : ly1 - 20};
  // Vertical lines reach past the box as far as the others do: a polygon
  // whose bottom and top edges lie on its box would otherwise meet them only
  // at their ends, which the crossing test counts at most once.
  const double ymin = wy(m, b.yB), ymax = wy(m, b.yT);
  const double xFar = xUp ? x1 : x0;
  PolygonCutter cut(xs, ys, n);
  const bool done = each_family(c, *hatch, b, ymin, ymax, xFar, [&](const Family& f) { return cut.Run(c, f); });
  g_set_line(c, saved.style, saved.width, saved.color);
  return done ? 1 : 0;
}
