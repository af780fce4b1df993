// The curve under tension and the north line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lm_data/contour.h"
#include "lm_data/scatter.h"
#include "xlib/x_text.h"

using namespace lmdata;

namespace {

// ---- curve under tension -------------------------------------------------------------

struct Curve {
  // Index 0 of px and py is a dummy, as the library counts from 1, so n is the size less one. By
  // default both end slopes are estimated and slp1 and slpn are ignored.
  Curve(std::vector<double> px, std::vector<double> py, double sigma, int islpsw = 3,
        double slp1 = 0, double slpn = 0)
      : x(std::move(px)), y(std::move(py)), n(int32_t(x.size() - 1)), sigma(sigma) {
    xp.resize(x.size()), yp.resize(x.size()), temp.resize(x.size()), s.resize(x.size());
    TensionCurveSetup(n, x.data(), y.data(), slp1, slpn, islpsw, xp.data(), yp.data(),
                      temp.data(), s.data(), sigma, &ierr);
  }
  std::pair<double, double> At(double t) const {
    double a = 0, b = 0;
    TensionCurvePoint(t, &a, &b, n, x.data(), y.data(), xp.data(), yp.data(), s.data(), sigma);
    return {a, b};
  }
  // The declaration order matters: n is initialised from x.size(), so x has to come before it.
  std::vector<double> x, y, xp, yp, temp, s;
  int32_t n;
  double sigma;
  int ierr = -1;
};

// With two points the estimated end slopes equal the chord direction, the right-hand sides become
// 0 and no bending is left at any tension. The chord from (1, -1) to (4, 3) gives (2.5, 1) at t =
// 0.5.
TEST(TensionCurve, TwoPointsGiveTheSegment) {
  for (double sigma : {0.0, 1.0, 6.0, 50.0}) {
    Curve c({0, 1, 4}, {0, -1, 3}, sigma);
    ASSERT_EQ(c.ierr, 0);
    for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
      auto [a, b] = c.At(t);
      EXPECT_NEAR(a, 1 + 3 * t, 1e-12) << sigma;
      EXPECT_NEAR(b, -1 + 4 * t, 1e-12) << sigma;
    }
  }
}

TEST(TensionCurve, ZeroTensionIsTheCubicSplineWithTheSameEndSlopes) {
  const std::vector<double> x{0, 0, 1, 2.5, 3, 5, 6}, y{0, 0, 1, 0.5, 2, 2.5, 1};
  const double a1 = 0.7, an = -0.4;
  Curve c(x, y, 0, 0, a1, an);
  ASSERT_EQ(c.ierr, 0);
  std::vector<double> x2(x.size()), y2(x.size());
  // Along the arc length the derivatives of x and y are the cosine and sine of the tangent angle,
  // so the two angles given to the curve become these end slopes.
  ASSERT_EQ(NaturalSpline(c.s.data(), x.data(), c.n, std::cos(a1), std::cos(an), x2.data()), 0);
  ASSERT_EQ(NaturalSpline(c.s.data(), y.data(), c.n, std::sin(a1), std::sin(an), y2.data()), 0);
  // The limit lies slightly above 1 so that rounding in the summed steps does not lose the last
  // one; min() then keeps the parameter within the curve.
  for (double t = 0; t <= 1.0000001; t += 0.01) {
    double ex = 0, ey = 0;
    const double sv = std::min(t, 1.0) * c.s[size_t(c.n)];
    SplineValue(c.s.data(), x.data(), x2.data(), c.n, sv, &ex);
    SplineValue(c.s.data(), y.data(), y2.data(), c.n, sv, &ey);
    auto [px, py] = c.At(std::min(t, 1.0));
    EXPECT_NEAR(px, ex, 1e-10) << t;
    EXPECT_NEAR(py, ey, 1e-10) << t;
  }
  // Estimated end slopes: the curve still runs through every point.
  Curve e(x, y, 0);
  for (int k = 1; k <= e.n; ++k) {
    // At() takes a fraction of the total length, so the knot's arc length is divided by the last
    // one.
    auto [px, py] = e.At(e.s[size_t(k)] / e.s[size_t(e.n)]);
    EXPECT_NEAR(px, x[size_t(k)], 1e-12);
    EXPECT_NEAR(py, y[size_t(k)], 1e-12);
  }
}

TEST(TensionCurve, EndsAndRefusals) {
  Curve c({0, 0, 1, 3, 4}, {0, 1, 3, 2, 5}, 6.0);
  ASSERT_EQ(c.ierr, 0);
  auto p0 = c.At(0), p1 = c.At(1);
  EXPECT_NEAR(p0.first, 0, 1e-12);
  EXPECT_NEAR(p0.second, 1, 1e-12);
  EXPECT_NEAR(p1.first, 4, 1e-12);
  EXPECT_NEAR(p1.second, 5, 1e-12);
  // More tension, closer to the polygon (the middle of the first chord).
  double last = INFINITY;
  // The first chord runs from (0, 1) to (1, 3), with its middle at (0.5, 2); half of s[2] over the
  // total length is the matching parameter. Starting from INFINITY lets the first deviation pass.
  for (double sigma : {0.0, 6.0, 50.0}) {
    Curve k({0, 0, 1, 3, 4}, {0, 1, 3, 2, 5}, sigma);
    auto mid = k.At(k.s[2] / k.s[4] / 2);
    const double dev = std::hypot(mid.first - 0.5, mid.second - 2);
    EXPECT_LT(dev, last) << sigma;
    last = dev;
  }
  EXPECT_LT(last, 0.02);
  // Points 2 and 3 are both (1, 1), a chord of length 0, which gives error 2; a single point gives
  // error 1.
  EXPECT_EQ(Curve({0, 0, 1, 1, 2}, {0, 0, 1, 1, 0}, 1.0).ierr, 2);
  EXPECT_EQ(Curve({0, 3}, {0, 4}, 1.0).ierr, 1);
}

// Six knots 0..5 make intervals 1..5. The order of the cases matters, as each search starts from
// the interval found before: 2.5 after 5 searches downwards, 3.5 after 1.5 upwards, and -1 and 9
// are clamped to the end intervals.
TEST(TensionCurve, FindInterval) {
  const std::vector<double> s{0, 0, 1, 2, 3, 4, 5};
  struct Case {
    double t;
    int32_t i;
  } cases[] = {{0, 1}, {0.5, 1}, {1, 1}, {4.5, 5}, {5, 5}, {2.5, 3}, {1.5, 2}, {3.5, 4}, {-1, 1}, {9, 5}};
  for (const Case& c : cases) {
    const int32_t i = FindInterval(c.t, s.data(), 6);
    if (c.t >= 0 && c.t <= 5) {
      EXPECT_LE(s[size_t(i)], c.t) << c.t;
      EXPECT_LE(c.t, s[size_t(i) + 1]) << c.t;
    }
    EXPECT_GE(i, 1);
    EXPECT_LE(i, 5);
    // The knot t = 1 belongs to intervals 1 and 2 alike, so there only the bounds are checked.
    if (c.t != 1 && c.t != 0) {
      EXPECT_EQ(i, c.i) << c.t;
    }
  }
}

// ---- north line -------------------------------------------------------------------------

std::vector<std::string> g_log;
// Stores a copy of the text, so the log does not depend on the caller's buffer. The handler is set
// globally; tests that install it clear the log first and reset the handler at the end.
void Capture(int, const char* text) { g_log.push_back(text); }

// A data set with a hull list given as point numbers (closed, counterclockwise).
NORTHLINE Make(const std::vector<std::pair<double, double>>& pts, const std::vector<int32_t>& hull,
               const std::vector<std::pair<int32_t, int32_t>>& codes = {}) {
  NORTHLINE p;
  p.n = int32_t(pts.size());
  // Dummies at index 0 make the point numbers start at 1.
  p.x.push_back(0), p.y.push_back(0), p.z.push_back(0), p.codes.push_back(0);
  for (size_t i = 0; i < pts.size(); ++i) {
    p.x.push_back(pts[i].first);
    p.y.push_back(pts[i].second);
    // The height encodes the point number, so point 8 shows up as 108 in messages and results.
    p.z.push_back(100 + double(i + 1));
    p.codes.push_back('0');
  }
  for (auto [i, c] : codes) p.codes[size_t(i)] = c;
  p.hull.push_back(0);
  p.hull.insert(p.hull.end(), hull.begin(), hull.end());
  // Counts the closing entry too, which repeats the first point.
  p.nh = int32_t(hull.size());
  return p;
}

std::vector<std::pair<double, double>> Line(const NORTHLINE& p) {
  std::vector<std::pair<double, double>> out;
  for (int32_t j = p.first; j <= p.last; ++j) out.push_back({p.hx[size_t(j)], p.hy[size_t(j)]});
  return out;
}

// A 5 x 4 lattice, x 0..4, y 0..3; point (i, j) is number 1 + i + 5 j.
std::vector<std::pair<double, double>> Lattice() {
  std::vector<std::pair<double, double>> v;
  for (int j = 0; j <= 3; ++j)
    for (int i = 0; i <= 4; ++i) v.push_back({i, j});
  return v;
}
int32_t L(int i, int j) { return 1 + i + 5 * j; }
// Its boundary counterclockwise from the south-west corner.
std::vector<int32_t> LatticeHull() {
  // Gives 15 entries: 5 along the south, 3 up the east side, 4 along the north and 3 down the west
  // side, the last being the first corner again. The upper side takes positions 8 to 12.
  std::vector<int32_t> h;
  for (int i = 0; i <= 4; ++i) h.push_back(L(i, 0));
  for (int j = 1; j <= 3; ++j) h.push_back(L(4, j));
  for (int i = 3; i >= 0; --i) h.push_back(L(i, 3));
  for (int j = 2; j >= 0; --j) h.push_back(L(0, j));
  return h;
}
// East to west, the direction in which a counterclockwise hull passes its upper side.
const std::vector<std::pair<double, double>> kTop{{4, 3}, {3, 3}, {2, 3}, {1, 3}, {0, 3}};

TEST(NorthLine, RectangleCloud) {
  NORTHLINE p = Make(Lattice(), LatticeHull());
  EXPECT_EQ(NorthLine(&p), 1);
  EXPECT_EQ(Line(p), kTop);
  for (int32_t j = 1; j <= p.nh; ++j) EXPECT_EQ(p.marks[size_t(j)], j >= p.first && j <= p.last);
  // The smooth form: m + 99 points, through the data points with their numbers.
  const int32_t m = p.last - p.first + 1;
  // Here m is 5, so the smooth line has 104 points, and the whole smooth list 15 + 99 = 114.
  EXPECT_EQ(p.sLast - p.sFirst + 1, m + 99);
  EXPECT_EQ(p.sCount, p.nh + 99);
  int data = 0;
  for (int32_t j = p.sFirst; j <= p.sLast; ++j) {
    EXPECT_NEAR(p.sy[size_t(j)], 3, 1e-9);  // a straight line stays straight
    // The upper side has the point numbers 16 to 20, so an index above 1 picks out the data
    // points; their x must be met exactly, not just nearly.
    if (p.sIndex[size_t(j)] > 1) {
      ++data;
      EXPECT_EQ(p.sx[size_t(j)], p.x[size_t(p.sIndex[size_t(j)])]);
    }
  }
  EXPECT_EQ(data, 5);
  for (int32_t j = 2; j <= p.sCount; ++j)
    if (j > p.sFirst && j <= p.sLast) {
      // The smooth line must run strictly westwards, without doubling back.
      EXPECT_LT(p.sx[size_t(j)], p.sx[size_t(j) - 1]);
    }
}

TEST(NorthLine, AListStartingMidWayGivesTheSameLine) {
  std::vector<int32_t> h = LatticeHull();
  h.pop_back();
  // Start at (2, 3), in the middle of the upper side.
  std::vector<int32_t> r(h.begin() + 9, h.end());
  r.insert(r.end(), h.begin(), h.begin() + 9);
  r.push_back(r.front());
  NORTHLINE p = Make(Lattice(), r);
  EXPECT_EQ(NorthLine(&p), 1);
  EXPECT_EQ(Line(p), kTop);
}

TEST(NorthLine, EndsWithinOnePercentAreTrimmed) {
  const std::vector<std::pair<double, double>> pts{{0, 0}, {4, 0}, {4, 3}, {3.98, 3.5},
                                                   {2, 4}, {0.01, 3.5}, {0, 3}};
  // The x range is 0 to 4, one percent of it 0.04. (3.98, 3.5) is 0.02 from the east end and
  // (0.01, 3.5) is 0.01 from the west one, so the corners (4, 3) and (0, 3) drop out.
  NORTHLINE p = Make(pts, {1, 2, 3, 4, 5, 6, 7, 1});
  NorthLine(&p);
  EXPECT_EQ(Line(p), (std::vector<std::pair<double, double>>{{3.98, 3.5}, {2, 4}, {0.01, 3.5}}));
}

TEST(NorthLine, PointCodes) {
  g_log.clear();
  x_set_report_handler(Capture);
  // An inner 'V' point between x 2 and 1 joins the line after (2, 3).
  auto pts = Lattice();
  pts.push_back({1.5, 2.5});
  const int32_t inner = int32_t(pts.size());
  NORTHLINE p = Make(pts, LatticeHull(), {{inner, 'V'}, {L(3, 3), 'v'}});
  // Read before the call, because NorthLine adds the inserted point to the hull list.
  const int32_t nh = p.nh;
  EXPECT_EQ(NorthLine(&p), 1);
  EXPECT_EQ(p.nh, nh + 1);
  auto line = Line(p);
  ASSERT_EQ(line.size(), 6u);
  EXPECT_EQ(line[3], (std::pair<double, double>{1.5, 2.5}));
  EXPECT_EQ(p.marks[size_t(p.first + 3)], 1);
  // A 'v' point stays on the line, which still has 6 points, but loses its mark.
  EXPECT_EQ(p.marks[size_t(p.first + 1)], 0);  // (3, 3) marked 'v'

  // Two 'A': the second becomes 'V' and stays so.
  NORTHLINE q = Make(Lattice(), LatticeHull(), {{L(1, 3), 'A'}, {L(3, 3), 'A'}});
  NorthLine(&q);
  // Second means the higher point number: (3, 3) is 19, (1, 3) is 17. The remaining 'A' ends the
  // line in the west, so (0, 3) is gone.
  EXPECT_EQ(q.codes[size_t(L(3, 3))], 'V');
  EXPECT_EQ(q.codes[size_t(L(1, 3))], 'A');
  EXPECT_EQ(Line(q), (std::vector<std::pair<double, double>>{{4, 3}, {3, 3}, {2, 3}, {1, 3}}));

  // 'E' west of 'A': the codes are exchanged; the line runs from the
  // eastern mark to the western one.
  NORTHLINE r = Make(Lattice(), LatticeHull(), {{L(3, 3), 'A'}, {L(1, 3), 'E'}});
  NorthLine(&r);
  EXPECT_EQ(r.codes[size_t(L(3, 3))], 'E');
  EXPECT_EQ(r.codes[size_t(L(1, 3))], 'A');
  EXPECT_EQ(Line(r), (std::vector<std::pair<double, double>>{{3, 3}, {2, 3}, {1, 3}}));
  // Covers the three data sets above: inserting a point, demoting a second 'A' and exchanging the
  // codes are done without a message.
  EXPECT_TRUE(g_log.empty());

  // A start that is not on the north line: logged with its coordinates and
  // made an ordinary 'v'; a bad code is logged and skipped.
  NORTHLINE s = Make(Lattice(), LatticeHull(), {{L(2, 1), 'A'}, {L(1, 1), 'x'}});
  NorthLine(&s);
  EXPECT_EQ(s.codes[size_t(L(2, 1))], 'v');
  ASSERT_GE(g_log.size(), 2u);
  // The message about the start comes first, ahead of the one about the bad code of point 7.
  EXPECT_EQ(g_log[0],
            "XYZ-Dataset: The data point with the X/Y/Z-Coordinates <2/1/108>, is not part of the "
            "North Line.");
  bool cannotInsert = false, badMark = false;
  // These two may stand anywhere in the log, so it is searched as a whole.
  for (auto& t : g_log) {
    cannotInsert |= t == "XYZ-Dataset: Can't insert data with the X/Y/Z-Coordinates <2/1/108>.";
    badMark |= t == "XYZ-Dataset: The data point with X/Y/Z-Coordinates <1/1/107> is not marked correctly.";
  }
  EXPECT_TRUE(cannotInsert);  // the 'v' of (2, 1) has no place on the line
  EXPECT_TRUE(badMark);       // point 7 comes before point 8
  x_set_report_handler(nullptr);
}

TEST(NorthLine, SinglePointLineHasNoSmoothForm) {
  g_log.clear();
  x_set_report_handler(Capture);
  // The start moved onto the east end: a north line of one point.
  NORTHLINE p = Make(Lattice(), LatticeHull(), {{L(4, 3), 'A'}});
  EXPECT_EQ(NorthLine(&p), 0);
  // The line itself is still set when the call returns 0; only the smooth form fails, as a curve
  // needs two points.
  EXPECT_EQ(p.first, p.last);
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log.back(), "XYZ-Dataset: Error in spline function.");
  x_set_report_handler(nullptr);
}

TEST(NorthLine, HullVerticesByType) {
  NORTHLINE p = Make(Lattice(), LatticeHull(), {{L(3, 3), 'v'}});
  ASSERT_EQ(NorthLine(&p), 1);
  std::vector<int32_t> c;
  std::vector<double> x, y, z;
  // Skips the dummy at index 0, so the string's first letter is hull position 1.
  auto codes = [&] { return std::string(c.begin() + 1, c.end()); };
  NorthLineHullVertices(p, 1, &c, &x, &y, &z);
  // Capitals are the marked north line points, and 'M' at position 8 starts their stroke at (4,
  // 3). Position 9 is (3, 3), whose 'v' turns it into a small 'l' with height 0.
  EXPECT_EQ(codes(), "mmmmmmmMlLLLmmm");
  EXPECT_EQ(z[8], 100 + L(4, 3));
  EXPECT_EQ(z[9], 0);
  NorthLineHullVertices(p, 3, &c, &x, &y, &z);
  // In this type the whole hull is one stroke: only the first entry is 'm', and the north line
  // starts with 'L' instead of 'M'.
  EXPECT_EQ(codes(), "mllllllLlLLLlll");
  NorthLineHullVertices(p, 2, &c, &x, &y, &z);
  // The vectors are reused from the calls before, so the size also shows that the 15 earlier
  // entries were replaced.
  EXPECT_EQ(int32_t(c.size() - 1), p.sCount);
  EXPECT_EQ(c[size_t(p.sFirst)], 'M');
  EXPECT_EQ(c[size_t(p.sFirst) + 1], 'l');
  EXPECT_EQ(c[size_t(p.sLast)], 'L');
  EXPECT_EQ(c[1], 'm');
  NorthLineHullVertices(p, 4, &c, &x, &y, &z);
  EXPECT_EQ(c[1], 'm');
  // Type 4 treats the smooth list as type 3 does the plain one: the stroke is already running when
  // the north line begins.
  EXPECT_EQ(c[2], 'l');
  EXPECT_EQ(c[size_t(p.sFirst)], 'L');
}

}  // namespace

namespace {

TEST(NorthLine, AClosedListOfEveryPointIsNoExcess) {
  g_log.clear();
  x_set_report_handler(Capture);
  // Four points, all on the hull: the closed list has n + 1 entries.
  NORTHLINE p = Make({{0, 0}, {4, 0}, {4, 3}, {0, 3}}, {1, 2, 3, 4, 1});
  EXPECT_EQ(NorthLine(&p), 1);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(Line(p), (std::vector<std::pair<double, double>>{{4, 3}, {0, 3}}));
  // More entries than that are cut, with the message.
  NORTHLINE q = Make({{0, 0}, {4, 0}, {4, 3}, {0, 3}}, {1, 2, 3, 4, 1, 2, 3});
  NorthLine(&q);
  // The 7 entries are cut to n + 1 = 5, which is the closed list of the four points.
  EXPECT_EQ(q.nh, 5);
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log[0], "XYZ-Dataset: p->nap > p->ndp");
  x_set_report_handler(nullptr);
}

}  // namespace
