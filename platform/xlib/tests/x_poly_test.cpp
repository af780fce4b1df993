// Convex hull and Delaunay triangulation on random, gridded and degenerate sets.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "xlib/x_mem.h"
#include "xlib/x_poly.h"

namespace {

struct Pts {
  std::vector<double> x, y;
  void add(double a, double b) {
    x.push_back(a);
    y.push_back(b);
  }
  int n() const { return (int)x.size(); }
};

Pts random_points(int n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(0, 1);
  Pts p;
  for (int i = 0; i < n; i++) p.add(u(g), u(g));
  return p;
}

Pts grid_points(int nx, int ny) {
  Pts p;
  for (int j = 0; j < ny; j++)
    for (int i = 0; i < nx; i++) p.add(i / double(nx - 1), j / double(ny - 1));
  return p;
}

// Checks everything a Delaunay triangulation of the distinct points must be;
// returns the number of triangles.
int check_triangulation(const Pts& p, int expected_hull_vertices) {
  int32_t* t = nullptr;
  int32_t* nb = nullptr;
  int nt = x_poly_triangulate(p.x.data(), p.y.data(), p.n(), 0, &t, &nb);
  EXPECT_GT(nt, 0);
  if (nt <= 0) return nt;
  std::set<std::pair<double, double>> distinct;
  for (int i = 0; i < p.n(); i++) distinct.insert({p.x[i], p.y[i]});
  // Euler: a triangulation of m points with h on the hull has 2m - 2 - h triangles.
  EXPECT_EQ(nt, 2 * (int)distinct.size() - 2 - expected_hull_vertices);
  std::set<std::pair<double, double>> used;
  std::map<std::pair<int, int>, int> edges;
  for (int k = 0; k < nt; k++) {
    int a = t[3 * k] - 1, b = t[3 * k + 1] - 1, c = t[3 * k + 2] - 1;
    EXPECT_EQ(x_poly_orient(p.x[a], p.y[a], p.x[b], p.y[b], p.x[c], p.y[c]), 1) << k;
    int v[3] = {a, b, c};
    for (int e = 0; e < 3; e++) {
      used.insert({p.x[v[e]], p.y[v[e]]});
      edges[{v[e], v[(e + 1) % 3]}] = k;
    }
  }
  EXPECT_EQ(used.size(), distinct.size());
  // Neighbours agree with the edges, and every inner edge is locally Delaunay.
  for (int k = 0; k < nt; k++) {
    int v[3] = {t[3 * k] - 1, t[3 * k + 1] - 1, t[3 * k + 2] - 1};
    for (int e = 0; e < 3; e++) {
      int a = v[e], b = v[(e + 1) % 3], c = v[(e + 2) % 3];
      auto it = edges.find({b, a});
      int other = it == edges.end() ? 0 : it->second + 1;
      EXPECT_EQ(nb[3 * k + e], other);
      if (!other) {
        // A hull edge: the triangulation covers the convex hull, so no
        // point lies to its right.
        for (int i = 0; i < p.n(); i += 1 + p.n() / 500)
          EXPECT_GE(x_poly_orient(p.x[a], p.y[a], p.x[b], p.y[b], p.x[i], p.y[i]), 0);
        continue;
      }
      int o = -1;
      for (int f = 0; f < 3; f++) {
        int w = t[3 * (other - 1) + f] - 1;
        if (w != a && w != b) o = w;
      }
      EXPECT_LE(x_poly_incircle(p.x[a], p.y[a], p.x[b], p.y[b], p.x[c], p.y[c], p.x[o], p.y[o]),
                0);
    }
  }
  x_free(t);
  x_free(nb);
  return nt;
}

std::vector<int> hull(const Pts& p, int option) {
  int32_t* h = nullptr;
  int c = x_poly_hull(p.x.data(), p.y.data(), p.n(), option, &h, nullptr);
  std::vector<int> out(h, h + c);
  x_free(h);
  return out;
}

}  // namespace

TEST(XPoly, ExactPredicatesDecideNearlyDegenerateCases) {
  EXPECT_EQ(x_poly_orient(0, 0, 1, 1, 2, 2), 0);
  // Points that round to collinear in a naive determinant.
  EXPECT_EQ(x_poly_orient(0.5, 0.5, 12, 12, 24, 24), 0);
  EXPECT_EQ(x_poly_orient(std::nextafter(0.5, 1.0), 0.5, 12, 12, 24, 24), -1);
  EXPECT_EQ(x_poly_orient(0.1, 0.1, 0.2, 0.2, 0.3, 0.3 + 5.551115123125783e-17), 1);
  EXPECT_EQ(x_poly_incircle(0, 0, 1, 0, 1, 1, 0, 1), 0);       // cocircular square
  EXPECT_EQ(x_poly_incircle(0, 0, 1, 0, 1, 1, 0.5, 0.5), 1);   // centre
  EXPECT_EQ(x_poly_incircle(0, 0, 1, 0, 1, 1, 2, 2), -1);
  EXPECT_EQ(x_poly_incircle(0, 0, 1, 0, 1, 1, 0, std::nextafter(1.0, 2.0)), -1);
}

TEST(XPoly, HullIsClosedCounterclockwiseAndKeepsEdgePointsOnRequest) {
  Pts p;  // square with a point on the bottom edge, an inner point and a repeat
  p.add(0, 0);
  p.add(1, 0);
  p.add(1, 1);
  p.add(0, 1);
  p.add(0.5, 0);
  p.add(0.5, 0.5);
  p.add(1, 1);
  EXPECT_EQ(hull(p, 0), (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_EQ(hull(p, 1), (std::vector<int>{0, 4, 1, 2, 3, 0}));
  Pts line;
  for (int i = 0; i < 5; i++) line.add(i, 2 * i);
  EXPECT_TRUE(hull(line, 1).empty());
  int32_t* h = reinterpret_cast<int32_t*>(1);
  EXPECT_EQ(x_poly_hull(line.x.data(), line.y.data(), 2, 1, &h, nullptr), 0);
  EXPECT_EQ(h, nullptr);
}

TEST(XPoly, RandomPointsGiveAValidDelaunayTriangulation) {
  Pts p = random_points(3000, 7);
  int h = (int)hull(p, 1).size() - 1;
  check_triangulation(p, h);
}

TEST(XPoly, GridsWithCocircularAndCollinearPointsUseEveryPoint) {
  for (auto [nx, ny] : {std::pair{2, 2}, {3, 2}, {25, 17}, {60, 60}}) {
    Pts p = grid_points(nx, ny);
    int h = 2 * (nx + ny) - 4;
    EXPECT_EQ((int)hull(p, 1).size() - 1, h);
    EXPECT_EQ(check_triangulation(p, h), 2 * (nx - 1) * (ny - 1)) << nx << "x" << ny;
  }
}

TEST(XPoly, DuplicatesAreTriangulatedOnce) {
  Pts p = random_points(500, 3);
  Pts q = p;
  for (int i = 0; i < 500; i += 3) q.add(p.x[i], p.y[i]);  // repeats, some of the seed too
  for (int i = 0; i < 4; i++) q.add(p.x[0], p.y[0]);
  int h = (int)hull(p, 1).size() - 1;
  check_triangulation(q, h);
}

TEST(XPoly, DegenerateSetsFailCleanly) {
  Pts line;
  for (int i = 0; i < 50; i++) line.add(0.125 * i, 0.375 * i);
  int32_t* t = reinterpret_cast<int32_t*>(1);
  EXPECT_EQ(x_poly_triangulate(line.x.data(), line.y.data(), line.n(), 0, &t, nullptr), 0);
  EXPECT_EQ(t, nullptr);
  Pts same;
  for (int i = 0; i < 5; i++) same.add(1, 1);
  EXPECT_EQ(x_poly_triangulate(same.x.data(), same.y.data(), same.n(), 1, &t, nullptr), 0);
  Pts nan = random_points(5, 1);
  nan.x[2] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(x_poly_triangulate(nan.x.data(), nan.y.data(), nan.n(), 0, &t, nullptr), 0);
  // One point off a line: every other point is a hull vertex.
  line.add(0.5, 3.0);  // off the line y = 3x
  check_triangulation(line, line.n());
}

TEST(XPoly, ClusteredAndNearlyCollinearPoints) {
  Pts p;
  std::mt19937 g(11);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 400; i++) p.add(1e-9 * u(g), 1e-9 * u(g));   // tight cluster
  for (int i = 0; i < 200; i++) p.add(i * 0.01, i * 0.01 + 1e-17 * u(g));  // nearly a line
  int h = (int)hull(p, 1).size() - 1;
  check_triangulation(p, h);
}

TEST(XPoly, NearlyCocircularAndUlpJitteredSets) {
  Pts circle;  // 400 points on a circle (cocircular up to rounding) and its centre
  for (int i = 0; i < 400; i++) circle.add(std::cos(i * 0.0157079632679), std::sin(i * 0.0157079632679));
  circle.add(0, 0);
  check_triangulation(circle, (int)hull(circle, 1).size() - 1);
  // A grid on [1, 2]^2 moved by single units in the last place. (The
  // predicates are exact as long as no product underflows, so the grid is
  // kept away from 0, where a step of one unit would be subnormal.)
  Pts jitter = grid_points(40, 40);
  std::mt19937 g(5);
  for (int i = 0; i < jitter.n(); i++) {
    jitter.x[i] += 1;
    jitter.y[i] += 1;
    if (g() % 2) jitter.x[i] = std::nextafter(jitter.x[i], 3.0);
    if (g() % 2) jitter.y[i] = std::nextafter(jitter.y[i], 0.0);
  }
  check_triangulation(jitter, (int)hull(jitter, 1).size() - 1);
  // Integer lattice with every point given three times.
  Pts triple;
  for (int r = 0; r < 3; r++)
    for (int j = 0; j < 12; j++)
      for (int i = 0; i < 9; i++) triple.add(i, j);
  EXPECT_EQ(check_triangulation(triple, 2 * (9 + 12) - 4), 2 * 8 * 11);
}

TEST(XPoly, RandomDrawsFromASmallLatticeStayValid) {
  // Repeats, collinear runs and cocircular quadruples in every draw.
  std::mt19937 g(99);
  for (int trial = 0; trial < 40; trial++) {
    Pts p;
    int side = 3 + trial % 5;
    for (int i = 0; i < 60; i++) p.add((double)(g() % side), (double)(g() % side) * 0.5);
    int h = (int)hull(p, 1).size() - 1;
    if (h <= 0) continue;  // the draw fell on one line
    check_triangulation(p, h);
  }
}

// The triangle list itself (numbering, order, the vertex each triangle
// starts with, the neighbours) is what callers keep and hand on, so a
// faster triangulation must give the same one. Hashes of the lists from the
// sweep as first written, on sets that take every path: random points (some
// exact runs of equal distances among them), a lattice (cocircular fours),
// repeats, a tight cluster beside a nearly straight line.
TEST(XPoly, TriangleListsStayTheSame) {
  auto hash_of = [](const Pts& p) {
    int32_t *t = nullptr, *nb = nullptr;
    int nt = x_poly_triangulate(p.x.data(), p.y.data(), p.n(), 0, &t, &nb);
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < 3 * nt; i++) h = (h ^ (uint32_t)t[i]) * 1099511628211ull;
    for (int i = 0; i < 3 * nt; i++) h = (h ^ (uint32_t)nb[i]) * 1099511628211ull;
    x_free(t);
    x_free(nb);
    return h;
  };
  Pts repeats = random_points(5000, 3);
  for (int i = 0; i < 5000; i += 3) repeats.add(repeats.x[i], repeats.y[i]);
  Pts cluster;
  std::mt19937 g(11);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 4000; i++) cluster.add(1e-9 * u(g), 1e-9 * u(g));
  for (int i = 0; i < 300; i++) cluster.add(i * 0.01, i * 0.01 + 1e-17 * u(g));
  const std::pair<Pts, uint64_t> cases[] = {
      {random_points(50000, 21), 7503914656628276014ull},
      {grid_points(150, 130), 16521303236036655262ull},
      {repeats, 540559840200199547ull},
      {cluster, 5932559425634257264ull},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(hash_of(p), want) << p.n() << " points";
}
