// The 3D view: argument checks, the box mapping, which corner comes to the
// front for each side the box is seen from, and the fit into the area.
#include <gtest/gtest.h>

#include <cmath>

#include "grf3d/grf3d.h"

namespace {

struct View {
  G3DVIEW* v;
  explicit View(G3DVIEW* p) : v(p) {}
  ~View() { g3d_destroy_view(v); }
};

TEST(Grf3d, RefusesBadArguments) {
  EXPECT_EQ(g3d_create_view(0, 0, 0, 1), nullptr);
  EXPECT_EQ(g3d_create_view(0, 1, 0, NAN), nullptr);
  View w(g3d_create_view(0, 10, 0, 8));
  ASSERT_NE(w.v, nullptr);
  const double bad[3] = {1, 0, -1}, ok[3] = {1, 1, 1}, inf[3] = {0, INFINITY, 0};
  EXPECT_EQ(g3d_set_proportions(w.v, bad), 0);
  EXPECT_EQ(g3d_set_proportions(w.v, ok), 1);
  EXPECT_EQ(g3d_set_ranges(w.v, ok, inf), 0);
  EXPECT_EQ(g3d_set_view(nullptr, nullptr), 0);
  G3D_VIEWPARAM p{};
  p.elevation = NAN;
  EXPECT_EQ(g3d_set_view(w.v, &p), 0);
  EXPECT_EQ(g3d_project(w.v, ok, nullptr, 1), 0);
  g3d_destroy_view(nullptr);
}

TEST(Grf3d, ParametersAndRangesComeBack) {
  View w(g3d_create_view(0, 10, 0, 8));
  G3D_VIEWPARAM p{};
  ASSERT_EQ(g3d_set_param(w.v, &p), 1);
  EXPECT_EQ(p.projection, 0);
  EXPECT_EQ(p.elevation, 30);
  EXPECT_EQ(p.rotation, 55);
  p.rotation = 200;
  g3d_set_view(w.v, &p);
  G3D_VIEWPARAM q{};
  g3d_set_param(w.v, &q);
  EXPECT_EQ(q.rotation, 200);
  // A reversed x range: the extent comes back negative.
  const double a[3] = {5, 0, -1}, b[3] = {-5, 2, 1};
  ASSERT_EQ(g3d_set_ranges(w.v, a, b), 1);
  double A[3], B[3];
  g3d_transform(w.v, A, B);
  EXPECT_GT(A[0], B[0]);
  EXPECT_LT(A[2], B[2]);
  // Seen from 200 degrees (octant 4) over the reversed x axis: octant 7.
  int rot = -1, view = -1;
  EXPECT_EQ(g3d_view_octants(w.v, &rot, &view), 1);
  EXPECT_EQ(rot, 4);
  EXPECT_EQ(view, 7);
  EXPECT_EQ(g3d_view_octants(nullptr, &rot, &view), 0);
  EXPECT_EQ(rot, 0);
  EXPECT_EQ(view, 0);
  double box[3];
  const double mid[3] = {0, 1, 0}, top[3] = {-5, 2, 1};
  g3d_to_box(w.v, mid, box);
  EXPECT_NEAR(box[0], 0, 1e-15);
  g3d_to_box(w.v, top, box);
  EXPECT_NEAR(box[0], 1, 1e-15);
  EXPECT_NEAR(box[1], 1, 1e-15);
}

TEST(Grf3d, TheBoxFitsTheAreaAndTheNearCornerIsLowest) {
  // Seen from above, the corner nearest the viewer is drawn lowest: from +x
  // at rotation 0 (near corner x max), -y at 90, -x at 180, +y at 270.
  struct Case {
    double rotation;
    int nearCorner;  // bit 0 x max, bit 2 y max
  } cases[] = {{20, 1}, {70, 1}, {110, 0}, {160, 0}, {200, 4}, {250, 4}, {290, 5}, {340, 5}};
  for (int projection = 0; projection < 2; ++projection)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.rotation);
      View w(g3d_create_view(2, 12, 1, 9));
      const double prop[3] = {1, 0.5, 2};
      g3d_set_proportions(w.v, prop);
      G3D_VIEWPARAM p{};
      p.projection = int16_t(projection);
      p.distance = 1;
      p.elevation = 30;
      p.rotation = c.rotation;
      ASSERT_EQ(g3d_set_view(w.v, &p), 1);
      double pts[24], page[16];
      for (int k = 0; k < 8; ++k) {
        pts[3 * k] = (k & 1) ? 1 : 0;
        pts[3 * k + 1] = (k & 2) ? 1 : 0;
        pts[3 * k + 2] = (k & 4) ? 1 : 0;
      }
      ASSERT_EQ(g3d_project(w.v, pts, page, 8), 8);
      double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
      int lowest = 0;
      for (int k = 0; k < 8; ++k) {
        for (int d = 0; d < 2; ++d) lo[d] = std::min(lo[d], page[2 * k + d]), hi[d] = std::max(hi[d], page[2 * k + d]);
        if (page[2 * k + 1] < page[2 * lowest + 1]) lowest = k;
      }
      EXPECT_EQ(lowest, c.nearCorner);
      // Within the area, touching it on two opposite sides.
      EXPECT_GE(lo[0], 2 - 1e-9);
      EXPECT_LE(hi[0], 12 + 1e-9);
      EXPECT_GE(lo[1], 1 - 1e-9);
      EXPECT_LE(hi[1], 9 + 1e-9);
      EXPECT_TRUE(std::fabs(hi[0] - lo[0] - 10) < 1e-9 || std::fabs(hi[1] - lo[1] - 8) < 1e-9);
    }
}

}  // namespace
