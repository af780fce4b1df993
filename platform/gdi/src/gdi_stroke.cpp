// The wide-pen outline: forward along the left side of the travel, the end
// cap, back along the other side (again the left of the travel, which now
// runs backwards), the start cap. A cap is a join that turns back on the
// line. At each vertex the side on the inside of the turn goes through the
// vertex itself (the non-zero rule covers the overlap); the outside gets the
// pen's join.
#include "gdi_stroke.h"

#include <cmath>
#include <cstdint>

namespace gdi_stroke {
namespace {

struct V {
  double x, y;
};

inline V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
inline V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
inline V operator*(double s, V a) { return {s * a.x, s * a.y}; }
inline double cross(V a, V b) { return a.x * b.y - a.y * b.x; }
inline double dot(V a, V b) { return a.x * b.x + a.y * b.y; }
inline V left(V d) { return {-d.y, d.x}; }

class Builder {
 public:
  Builder(const Pen& pen, std::vector<QPointF>& out) : pen_(pen), hw_(pen.width / 2), out_(out) {
    // Round joins and caps: arcs of chords that stray at most a twentieth
    // of a pixel from the circle, steps of a fixed angle.
    const double tol = 0.05;
    double step = hw_ > tol ? 2 * std::acos(1 - tol / hw_) : 3.14159;
    if (!(step > 0.02)) step = 0.02;
    if (step > 1.0) step = 1.0;
    cos_ = std::cos(step);
    sin_ = std::sin(step);
    maxSteps_ = int(3.14159265358979 / step) + 2;
    discSteps_ = int(std::ceil(2 * 3.14159265358979 / step)) - 1;
    // How far a miter may reach beyond the end of the side it continues.
    miterReach_ = pen.width * pen.miterLimit;
  }

  void add(V p) { out_.push_back(QPointF(p.x, p.y)); }

  // From the left offset of the incoming travel to that of the outgoing one
  // at vertex p. `cap`: the travel turns back (dout = -din) at an end.
  void join(V p, V din, V dout, bool cap, bool disc = false) {
    const V a = p + hw_ * left(din), b = p + hw_ * left(dout);
    const double turn = cross(din, dout);
    if (disc) {
      // A round join is the pen's whole disc at the vertex; next to a side
      // shorter than half the width the disc can reach past what the sides
      // and the outside arc cover. It goes in as a loop from `a` around
      // and back, turning as the outline turns, so that it adds to it.
      add(a);
      V r = a - p;
      for (int k = 0; k < discSteps_; ++k) {
        r = {r.x * cos_ + r.y * sin_, -r.x * sin_ + r.y * cos_};
        add(p + r);
      }
    }
    if (!cap && turn > 0) {  // this side is the inside of the turn
      add(a);
      add(p);
      add(b);
      return;
    }
    add(a);
    if (!cap && turn == 0 && dot(din, dout) > 0) return;  // straight on: a == b
    const bool back = cap || turn == 0;  // (a turn back inside the line: no miter)
    switch (cap ? (pen_.cap == Cap::flat ? 0 : pen_.cap == Cap::square ? 1 : 2)
                : (pen_.join == Join::bevel ? 0 : pen_.join == Join::miter ? 3 : 2)) {
      case 1:  // square cap: the line goes on half a width
        add(a + hw_ * din);
        add(b + hw_ * din);
        break;
      case 2:
        arc(p, a - p, b - p);
        break;
      case 3: {
        // The miter's tip, when it lies within the limit of `a`; otherwise
        // the miter cut off that far along both sides.
        const double c = 1 + dot(din, dout);
        if (!back) {
          const V tip = p + (hw_ / c) * (left(din) + left(dout));
          const V reach = tip - a;
          if (dot(reach, reach) <= miterReach_ * miterReach_) {
            add(tip);
            break;
          }
        }
        add(a + miterReach_ * din);
        add(b - miterReach_ * dout);
        break;
      }
      default:
        break;
    }
    add(b);
  }

  // Points of the arc around p from offset r to offset b, without its ends,
  // turning the way an outside join turns (from the left of the incoming
  // travel towards that of the outgoing one: a negative angle here), at
  // most half a turn.
  void arc(V p, V r, V b) {
    for (int k = 0; k < maxSteps_; ++k) {
      r = {r.x * cos_ + r.y * sin_, -r.x * sin_ + r.y * cos_};
      if (!(cross(r, b) < 0)) break;  // b no longer lies ahead
      add(p + r);
    }
  }

 private:
  const Pen& pen_;
  double hw_;
  std::vector<QPointF>& out_;
  double cos_ = 1, sin_ = 0, miterReach_ = 0;
  int maxSteps_ = 0, discSteps_ = 0;
};

V unit(const QPoint& a, const QPoint& b) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double l = std::sqrt(dx * dx + dy * dy);
  return {dx / l, dy / l};
}

}  // namespace

bool OutlinePolyline(const QPoint* all, size_t count, const Pen& pen, std::vector<QPointF>& out) {
  out.clear();
  if (count < 2 || all[0] == all[count - 1] || !(pen.width > 0)) return false;
  for (size_t i = 1; i < count; ++i)
    if (all[i] == all[i - 1]) return false;
  // A point on the straight way on between its neighbours changes nothing
  // (dense curves have long runs of them, a column of pixels at a time).
  thread_local std::vector<QPoint> kept;
  kept.clear();
  kept.push_back(all[0]);
  for (size_t i = 1; i + 1 < count; ++i) {
    const QPoint u = all[i] - kept.back(), v = all[i + 1] - all[i];
    const int64_t turn = int64_t(u.x()) * v.y() - int64_t(u.y()) * v.x();
    const int64_t ahead = int64_t(u.x()) * v.x() + int64_t(u.y()) * v.y();
    if (turn == 0 && ahead > 0) continue;
    kept.push_back(all[i]);
  }
  kept.push_back(all[count - 1]);
  const QPoint* p = kept.data();
  const size_t n = kept.size();
  out.reserve(4 * n + 64);
  Builder b(pen, out);
  auto at = [&](size_t i) { return V{double(p[i].x()), double(p[i].y())}; };
  // Forward: the left of the travel.
  V d = unit(p[0], p[1]);
  const V first = d;
  const bool round = pen.join == Join::round;
  const double near2 = pen.width * pen.width / 4;
  auto shortSide = [&](size_t i, size_t j) {
    const double dx = p[j].x() - p[i].x(), dy = p[j].y() - p[i].y();
    return dx * dx + dy * dy < near2;
  };
  for (size_t i = 1; i + 1 < n; ++i) {
    const V next = unit(p[i], p[i + 1]);
    // (Inside a curve the neighbouring sides and joins cover what it adds;
    // beside an end only the cap is there.)
    const bool disc = round && (i == 1 || i + 2 == n) && (shortSide(i - 1, i) || shortSide(i, i + 1));
    b.join(at(i), d, next, false, disc);
    d = next;
  }
  // The end cap turns back; then the other side, travelling backwards.
  b.join(at(n - 1), d, -1.0 * d, true);
  d = -1.0 * d;
  for (size_t i = n - 1; i-- > 1;) {
    const V next = unit(p[i], p[i - 1]);
    b.join(at(i), d, next, false);
    d = next;
  }
  b.join(at(0), d, first, true);
  return true;
}

}  // namespace gdi_stroke
