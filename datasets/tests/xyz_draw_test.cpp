// XYZ drawing: filled bands through the recording context and on images,
// markers and labels at the points, and the cells of the 3D drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "grf3d/grf3d.h"
#include "lm_data/xyz.h"
#include "xyz_dataset.h"

namespace {

// A 1600 x 1000 picture, one logical unit per pixel, the diagram's window
// on the whole of it.
struct Canvas {
  std::unique_ptr<GdiDC> dc;
  HANDL gc = 0;
  Canvas(double x0, double x1, double y0, double y1, bool image, int metafile) {
    if (image) dc = std::make_unique<GdiImageDC>(1600, 1000, 96);
    else dc = std::make_unique<GdiRecordDC>(1600, 1000, 96);
    dc->SetMapMode(GDI_MM_ANISOTROPIC);
    dc->SetWindowExt(1600, 1000);
    dc->SetViewportExt(1600, -1000);
    gc = G_Create(dc.get(), metafile, 1600, 1000);
    G_SetViewport(gc, 0, 16, 0, 10);
    G_SetWindow(gc, x0, x1, y0, y1);
    G_SetTransformation(gc, 1);
  }
  ~Canvas() { G_Destroy(gc); }
  const std::vector<GdiRecord>& rec() { return static_cast<GdiRecordDC&>(*dc).Records(); }
  GdiPoint lc(double x, double y) {
    GdiPoint p;
    G_WCtoLC(gc, x, y, &p);
    return p;
  }
  // The filled polygons with the brush colour they were filled in.
  std::vector<std::pair<uint32_t, std::vector<GdiPoint>>> fills() {
    std::vector<std::pair<uint32_t, std::vector<GdiPoint>>> out;
    uint32_t brush = 0;
    for (const GdiRecord& r : rec()) {
      if (r.op == GdiOp::SelectBrush) brush = uint32_t(r.args[1]);
      if (r.op == GdiOp::Polygon || r.op == GdiOp::PolyPolygon) {
        out.emplace_back(brush, std::vector<GdiPoint>{});
        // PolyPolygon: the counts come after the points; take pairs up to them.
        const size_t n = r.op == GdiOp::Polygon ? r.args.size() : r.args.size();
        for (size_t i = 0; i + 1 < n; i += 2) out.back().second.push_back({r.args[i], r.args[i + 1]});
      }
    }
    return out;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const GdiRecord& r : rec())
      if (r.op == GdiOp::ExtTextOut) out.push_back(r.text);
    return out;
  }
};

// z[i][j] = f(x_i, y_j) on the nodes x = 0..nx-1, y = 0..ny-1.
template <class F>
DATASETHANDLE Matrix(int nx, int ny, F f) {
  std::vector<double> z(size_t(nx * ny) + 1);
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j) z[size_t(j + ny * (i - 1))] = f(double(i - 1), double(j - 1));
  return XYZ_CreateMatrix(z.data(), nx, ny, 0, 0, nx - 1, ny - 1);
}

void SetLevels(DATASETHANDLE h, const std::vector<double>& v, int32_t filling) {
  ISOCONFIG c;
  XYZ_DefaultISOCONFIG(&c);
  c.n = int32_t(v.size());
  c.header.fillColor = 0x200010;
  for (size_t k = 0; k < v.size(); ++k) c.levels[k].value = v[k], c.levels[k].fillColor = uint32_t(0x200011 + k);
  c.colorFilling = filling;
  c.showIsolines = 0;
  XYZ_SetISOCONFIG(h, &c);
}

void UserHull(DATASETHANDLE h, std::vector<double> x, std::vector<double> y) {
  x.insert(x.begin(), 0);
  y.insert(y.begin(), 0);
  x.push_back(x[1]), y.push_back(y[1]);
  std::vector<int32_t> codes(x.size(), 'l');
  codes[1] = 'm';
  XYZ_POINTLIST list{x.data(), y.data(), codes.data(), int32_t(x.size() - 1)};
  ASSERT_EQ(XYZ_CreateUserHull(h, &list), 1);
  HULLCONFIG hc;
  XYZ_GetHULLCONFIG(h, &hc);
  hc.hullType = 5;
  hc.labelsOn = 0;
  XYZ_SetHULLCONFIG(h, &hc);
}

TEST(XyzBands, TheBandRecordIsFilledAndCutToTheHull) {
  // z = x on 0..4: vertical stripes; the hull keeps x <= 2.2, so the bands
  // above 2.5 lie wholly outside and their pieces are dropped.
  DATASETHANDLE h = Matrix(5, 5, [](double x, double) { return x; });
  UserHull(h, {0, 2.2, 2.2, 0}, {0, 0, 4, 4});
  SetLevels(h, {0.5, 1.5, 2.5, 3.5}, 1);
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  for (int metafile : {1, 0}) {
    SCOPED_TRACE(metafile);
    Canvas c(-0.5, 4.5, -0.5, 4.5, false, metafile);
    XYZ_Plot(h, c.gc, 1);
    std::set<uint32_t> used;
    const int right = c.lc(2.2, 0).x;
    for (auto& [brush, pts] : c.fills()) {
      used.insert(brush);
      for (const GdiPoint& p : pts) EXPECT_LE(p.x, right + 1);
    }
    EXPECT_EQ(used, (std::set<uint32_t>{0x200010, 0x200011, 0x200012}));
  }
  // Filling off: the band pass draws nothing.
  SetLevels(h, {0.5, 1.5, 2.5, 3.5}, 0);
  Canvas c(-0.5, 4.5, -0.5, 4.5, false, 1);
  XYZ_Plot(h, c.gc, 1);
  EXPECT_TRUE(c.fills().empty());
  XYZ_Destroy(h);
}

TEST(XyzBands, NoBandPixelOutsideAConcaveHull) {
  // An L-shaped hull over z = x + y; the picture's band pixels all lie in it
  // (two pixels of slack for rounding), and its inside is filled.
  DATASETHANDLE h = Matrix(21, 21, [](double x, double y) { return std::sin(x / 3) + std::cos(y / 4); });
  const std::vector<double> hx = {1, 19, 19, 9, 9, 1}, hy = {1, 1, 8, 8, 19, 19};
  UserHull(h, hx, hy);
  SetLevels(h, {-0.5, 0, 0.5, 1, 1.5}, 1);
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  Canvas c(0, 20, 0, 20, true, 0);
  XYZ_Plot(h, c.gc, 1);
  auto& img = static_cast<GdiImageDC&>(*c.dc);
  auto inside = [&](double x, double y) {
    return (x >= 1 && x <= 19 && y >= 1 && y <= 8) || (x >= 1 && x <= 9 && y >= 1 && y <= 19);
  };
  int outside = 0, filled = 0;
  const double px = 20.0 / 1600, py = 20.0 / 1000;
  for (int X = 0; X < 1600; X += 3)
    for (int Y = 0; Y < 1000; Y += 3) {
      const GdiColor col = img.GetPixel(X, Y);
      const bool band = (col & 0xFFFFF0) == 0x200010;
      const double x = X * px, y = 20 - Y * py;
      bool near = false;
      for (int dx = -2; dx <= 2 && !near; ++dx)
        for (int dy = -2; dy <= 2 && !near; ++dy) near = inside(x + dx * px, y + dy * py);
      if (band && !near) ++outside;
      if (inside(x, y) && inside(x - 3 * px, y - 3 * py) && inside(x + 3 * px, y + 3 * py)) filled += band;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(filled, 10000);
  XYZ_Destroy(h);
}

TEST(XyzPoints, LabelsAndMarkedExtremes) {
  // Scattered points with numbers only: "(n)" at every point.
  std::vector<double> x{0, 0, 1, 0, 1, 0.5}, y{0, 0, 0, 1, 1, 0.5}, z{0, 1, 2, 3, 4, 9};
  DATASETHANDLE h = XYZ_Create(x.data(), y.data(), z.data(), 5, nullptr);
  SetLevels(h, {2}, 0);
  HULLCONFIG hc;
  XYZ_GetHULLCONFIG(h, &hc);
  hc.labelsOn = 0;
  XYZ_SetHULLCONFIG(h, &hc);
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  CXYZDataSet* ds = XYZ_Resolve(h);
  ds->scatter.indexLabels = 1;
  {
    Canvas c(-1, 2, -1, 2, false, 0);
    XYZ_Plot(h, c.gc, 0);
    auto t = c.texts();
    std::sort(t.begin(), t.end());
    EXPECT_EQ(t, (std::vector<std::string>{"(1)", "(2)", "(3)", "(4)", "(5)"}));
  }
  // z labels with the minimum marked: its value is drawn once, by the
  // extreme's own routine, and the substitute's label stands in its place.
  ds->scatter.indexLabels = 0;
  ds->scatter.zLabels = 1;
  ds->scatter.labelFormat = 1;
  ds->scatter.markMin = 1;
  {
    Canvas c(-1, 2, -1, 2, false, 0);
    XYZ_Plot(h, c.gc, 0);
    auto t = c.texts();
    EXPECT_EQ(std::count(t.begin(), t.end(), "1.0"), 1);
    EXPECT_EQ(std::count(t.begin(), t.end(), "2.0"), 2);  // the substitute twice
    EXPECT_EQ(t.size(), 6u);
  }
  // Nothing at the points but the marked minimum: its marker and label only.
  ds->scatter.zLabels = 0;
  {
    Canvas c(-1, 2, -1, 2, false, 0);
    XYZ_Plot(h, c.gc, 0);
    EXPECT_EQ(c.texts(), (std::vector<std::string>{"1.0"}));
  }
  XYZ_Destroy(h);
  // A matrix with only point numbers on: no numbers to draw, no labels.
  DATASETHANDLE m = Matrix(3, 3, [](double x, double y) { return x + y; });
  ASSERT_EQ(XYZ_Update(m, 0, 1), 1);
  XYZ_Resolve(m)->scatter.indexLabels = 1;
  Canvas c(-1, 3, -1, 3, false, 0);
  XYZ_Plot(m, c.gc, 0);
  EXPECT_TRUE(c.texts().empty());
  XYZ_Destroy(m);
}

TEST(XyzPoints, ClassedMarkersByBand) {
  Canvas c(0, 10, 0, 10, false, 1);
  SCATTERCONFIG sc;
  XYZ_DefaultSCATTERCONFIG(&sc);
  sc.scatterFlags = 2;
  sc.bubbleFlags = 2;  // colour by z, the scatter marker's size
  sc.pointMarker.shape = 3;
  ISOCONFIG iso;
  XYZ_DefaultISOCONFIG(&iso);
  iso.n = 2;
  iso.header.fillColor = 0xA0;
  iso.levels[0].value = 10, iso.levels[0].fillColor = 0xA1;
  iso.levels[1].value = 20, iso.levels[1].fillColor = 0xA2;
  // 1-based: z = 25, 10, -1e99 (not above the header: not drawn), 15, 5.
  const double x[6] = {0, 1, 2, 3, 4, 5}, y[6] = {0, 1, 2, 3, 4, 5}, z[6] = {0, 25, 10, -1e99, 15, 5};
  ASSERT_EQ(DrawClassedMarkers(c.gc, sc, iso, x, y, z, 5), 1);
  std::vector<uint32_t> brushes;
  uint32_t brush = 0;
  for (const GdiRecord& r : c.rec()) {
    if (r.op == GdiOp::SelectBrush) brush = uint32_t(r.args[1]);
    if (r.op == GdiOp::Ellipse) brushes.push_back(brush);
  }
  // Band by band, ascending z: 5 and 10, then 15, then 25.
  EXPECT_EQ(brushes, (std::vector<uint32_t>{0xA0, 0xA0, 0xA1, 0xA2}));
  // Equal z everywhere: every bubble takes the size of the smallest z.
  sc.scatterFlags = 4;
  sc.bubbleFlags = 4;
  sc.bubbleMin = 100, sc.bubbleMax = 200;
  const double same[4] = {0, 3, 3, 3};
  DrawClassedMarkers(c.gc, sc, iso, x, y, same, 3);
  int32_t shape;
  double size;
  uint32_t lc, fc;
  int32_t width;
  G_GetMarker(c.gc, &shape, &size, &lc, &fc, &width);
  EXPECT_DOUBLE_EQ(size, 1.0);
  // Sizes 1 and 2 by area: the mean z gets sqrt(2.5).
  const double zz[4] = {0, 0, 1, 0.5};
  iso.n = 0;
  iso.header.value = -1;
  sc.scatterFlags = 4;
  sc.bubbleFlags = 4;
  // Drawn in ascending z: 0, 0.5, 1. Look at the middle one's circle width
  // against the first's.
  Canvas d(0, 10, 0, 10, false, 1);
  DrawClassedMarkers(d.gc, sc, iso, x, y, zz, 3);
  std::vector<int> widths;
  for (const GdiRecord& r : d.rec())
    if (r.op == GdiOp::Ellipse) widths.push_back(r.args[2] - r.args[0] - 1);
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_NEAR(double(widths[1]) / widths[0], std::sqrt(2.5), 0.05);
  EXPECT_NEAR(double(widths[2]) / widths[0], 2, 0.05);
}

struct View3D {
  G3DVIEW* v;
  View3D(double x1, double z0, double z1, double y1) : v(g3d_create_view(0, 16, 0, 10)) {
    const double a[3] = {0, z0, 0}, b[3] = {x1, z1, y1};
    g3d_set_ranges(v, a, b);
  }
  ~View3D() { g3d_destroy_view(v); }
};

TEST(Xyz3D, CellOrderFollowsTheDrawingOrderCode) {
  DATASETHANDLE h = Matrix(3, 3, [](double x, double y) { return x + 2 * y; });
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  CXYZDataSet* ds = XYZ_Resolve(h);
  View3D v(2, 0, 6, 2);
  // First corners (i, j) of the four grid cells, per code.
  const std::vector<std::pair<int, int>> expected[8] = {
      {{1, 3}, {1, 2}, {2, 3}, {2, 2}}, {{1, 3}, {2, 3}, {1, 2}, {2, 2}}, {{3, 3}, {2, 3}, {3, 2}, {2, 2}},
      {{3, 3}, {3, 2}, {2, 3}, {2, 2}}, {{3, 1}, {3, 2}, {2, 1}, {2, 2}}, {{3, 1}, {2, 1}, {3, 2}, {2, 2}},
      {{1, 1}, {2, 1}, {1, 2}, {2, 2}}, {{1, 1}, {1, 2}, {2, 1}, {2, 2}}};
  ds->surface.displayType = 1;
  for (int code = 0; code < 8; ++code) {
    SCOPED_TRACE(code);
    auto cells = XyzBuild3DCells(*ds, v.v, 0, 6, code, 0);
    std::vector<std::pair<int, int>> got;
    for (auto& c : cells) got.emplace_back(c.i, c.j);
    EXPECT_EQ(got, expected[code]);
  }
  // Bars at the nodes, code 0: the face at x + dx, the side face at y - dy.
  ds->surface.displayType = 4;
  auto bars = XyzBuild3DCells(*ds, v.v, 0, 6, 0, 0);
  ASSERT_EQ(bars.size(), 9u);
  const Xyz3DCell& b = bars[0];  // node (1, 3): x 0, y 2, z 4
  EXPECT_EQ(b.i, 1);
  EXPECT_EQ(b.j, 3);
  ASSERT_EQ(b.pts.size(), 6u);
  ASSERT_EQ(b.extra.size(), 1u);
  const double dx = 0.5, dy = 0.5;
  double p[3] = {0 + dx, 0, 2 - dy}, q[2];
  g3d_project(v.v, p, q, 1);
  EXPECT_NEAR(b.pts[0].x, q[0], 1e-9);
  EXPECT_NEAR(b.pts[0].y, q[1], 1e-9);
  double top[3] = {0 - dx, 4, 2 + dy};
  g3d_project(v.v, top, q, 1);
  EXPECT_NEAR(b.pts[3].x, q[0], 1e-9);
  EXPECT_NEAR(b.pts[3].y, q[1], 1e-9);
  double side[3] = {0 + dx, 0, 2 - dy};
  g3d_project(v.v, side, q, 1);
  EXPECT_NEAR(b.extra[0].pts[0].x, q[0], 1e-9);
  // Type 6 needs scattered data: a matrix builds nothing; nor does a type
  // no drawing knows (a damaged record).
  for (int16_t type : {6, -1, 8}) {
    ds->surface.displayType = type;
    EXPECT_TRUE(XyzBuild3DCells(*ds, v.v, 0, 6, 0, 0).empty()) << type;
  }
  XYZ_Destroy(h);
}

TEST(Xyz3D, ColoursOutsideModesAndHoles) {
  // Nodes z = x + 2 y: 0..6. Box z range 0..5, levels 1, 2 and 5 (5 = zhi
  // is no bound): bounds header, 1, 2 | zhi 5 | 1e99, G = 3.
  DATASETHANDLE h = Matrix(3, 3, [](double x, double y) { return x + 2 * y; });
  SetLevels(h, {1, 2, 5}, 1);
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  CXYZDataSet* ds = XYZ_Resolve(h);
  View3D v(2, 0, 5, 2);
  ds->surface.displayType = 5;
  ds->surface.outsideMode = 1;
  auto cells = XyzBuild3DCells(*ds, v.v, 0, 5, 7, 0);
  ASSERT_EQ(cells.size(), 9u);
  // Code 7: i outer, j inner; node (i, j) at index 3 (i - 1) + j - 1.
  auto at = [&](int i, int j) -> const Xyz3DCell& { return cells[size_t(3 * (i - 1) + j - 1)]; };
  EXPECT_EQ(at(1, 1).colour, 0);  // z 0
  EXPECT_EQ(at(2, 1).colour, 1);  // z 1, on a level: the band above it
  EXPECT_EQ(at(1, 2).colour, 2);  // z 2
  EXPECT_EQ(at(3, 3).colour, 2);  // z 6 above zhi: band G - 1
  // A user hull leaving out the node (3, 3): outside modes on the surface.
  UserHull(h, {-0.1, 2.1, 2.1, 1.5, -0.1}, {-0.1, -0.1, 1.5, 2.1, 2.1});
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  ds->surface.displayType = 1;
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    ds->surface.outsideMode = int16_t(mode);
    cells = XyzBuild3DCells(*ds, v.v, 0, 5, 7, 0);
    ASSERT_EQ(cells.size(), 4u);
    const Xyz3DCell& cut = cells[3];  // cell (2, 2)..(3, 3)
    EXPECT_EQ(cut.flag, 1);
    if (mode == 0) EXPECT_TRUE(cut.pts.empty());
    else EXPECT_EQ(cut.colour, 3 + 2);
    EXPECT_EQ(cells[0].colour, 3 + 1);  // inside: the fill colour
  }
  // A hole in the grid: its cells are left out.
  ds->surface.outsideMode = 1;
  ds->zm[1][1] = std::nan("");
  cells = XyzBuild3DCells(*ds, v.v, 0, 5, 7, 0);
  EXPECT_TRUE(cells[0].pts.empty());
  EXPECT_FALSE(cells[1].pts.empty());
  XYZ_Destroy(h);
}

}  // namespace
