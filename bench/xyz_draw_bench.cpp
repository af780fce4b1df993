// XYZ drawing: the bands of a 500 x 500 grid with 20 levels (built alone,
// and drawn into a 1600 x 1000 PNG), a 100 x 100 surface coloured by z and
// 1e4 bars at the nodes of a 100 x 100 grid, each into a 1600 x 1000 PNG.
//   xyz_draw_bench OUTDIR
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "grf3d/grf3d.h"
#include "lm_data/xyz.h"

namespace {

double Ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Values run from about 0 to 1.2 on the unit square, which the levels in Grid and the z range in
// Draw3D are chosen to cover.
double Franke(double x, double y) {
  return 0.75 * std::exp(-((9 * x - 2) * (9 * x - 2) + (9 * y - 2) * (9 * y - 2)) / 4) +
         0.75 * std::exp(-(9 * x + 1) * (9 * x + 1) / 49 - (9 * y + 1) / 10) +
         0.5 * std::exp(-((9 * x - 7) * (9 * x - 7) + (9 * y - 3) * (9 * y - 3)) / 4) -
         0.2 * std::exp(-(9 * x - 4) * (9 * x - 4) - (9 * y - 7) * (9 * y - 7));
}

// Builds an n x n dataset over the unit square and updates it once, so the timings start from a
// finished grid. n must be at least 2 because the step is 1 / (n - 1). The caller destroys the
// handle.
DATASETHANDLE Grid(int n, bool fill) {
  std::vector<double> z(size_t(n) * size_t(n) + 1);
  // Matrix elements count from 1 and j runs fastest: with n = 500 the point i = 2, j = 1 is
  // element 501. i gives x and j gives y, and the last index falls exactly on 1.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) z[size_t(j + n * (i - 1))] = Franke(double(i - 1) / (n - 1), double(j - 1) / (n - 1));
  DATASETHANDLE h = XYZ_CreateMatrix(z.data(), n, n, 0, 0, 1, 1);
  ISOCONFIG iso;
  XYZ_DefaultISOCONFIG(&iso);
  iso.n = 20;
  iso.header.fillColor = 0x800000;
  for (int k = 0; k < 20; ++k) {
    iso.levels[k].value = -0.1 + 1.3 * (k + 0.5) / 20;
    // Runs from 0 to 255 over the 20 levels in integer steps (k = 10 gives 134). With red in the
    // low byte the bands go from blue, 0xFF4000, to red, 0x0040FF.
    const int r = 255 * k / 19;
    iso.levels[k].fillColor = uint32_t(r | ((255 - r) << 16) | (0x40 << 8));
  }
  iso.colorFilling = fill;
  // Isolines are off, so the drawing time is that of the bands alone.
  iso.showIsolines = 0;
  XYZ_SetISOCONFIG(h, &iso);
  XYZ_Update(h, 0, 1);
  return h;
}

// A 1600 x 1000 PNG with the diagram's viewport; draw gets the context.
template <class F>
bool Png(const std::string& path, F draw) {
  GdiImageDC dc(1600, 1000, 96);
  dc.SetMapMode(GDI_MM_ANISOTROPIC);
  dc.SetWindowExt(1600, 1000);
  // The negative extent makes y grow upwards, as in a diagram, while image rows count downwards.
  dc.SetViewportExt(1600, -1000);
  HANDL gc = G_Create(&dc, 0, 1600, 1000);
  G_SetViewport(gc, 1.2, 15.4, 0.8, 9.4);
  G_SetWindow(gc, 0, 1, 0, 1);
  G_SetTransformation(gc, 1);
  draw(gc);
  // The context is closed before the image it draws on is saved.
  G_Destroy(gc);
  return dc.Save(path.c_str());
}

// Smallest time of reps calls, in milliseconds. Everything f does counts, so for the PNG timings
// that includes creating the image and writing the file.
template <class F>
double Best(int reps, F f) {
  double best = 1e300;
  for (int r = 0; r < reps; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, Ms(t0));
  }
  return best;
}

// Draws the dataset in three dimensions, as a surface with type 2 or as bars with type 5. The type
// is stored in the dataset itself, so each call sets it again and one grid serves both drawings.
void Draw3D(DATASETHANDLE h, HANDL gc, int type) {
  SURFACECONFIG sc;
  XYZ_GetSURFACECONFIG(h, &sc);
  sc.displayType = int16_t(type);
  sc.surfaceOptions = 4;  // no outlines: the peers draw none either
  XYZ_SetSURFACECONFIG(h, &sc);
  // The view takes over the viewport that Png set, so the 3-D picture fills the same area as the
  // flat one.
  double v[4];
  G_GetViewport(gc, &v[0], &v[1], &v[2], &v[3]);
  G3DVIEW* g = g3d_create_view(v[0], v[1], v[2], v[3]);
  // The second axis carries the function's values. Its limits, -0.3 and 1.3, are passed to
  // XYZ_Plot3D again and must agree with these.
  const double a[3] = {0, -0.3, 0}, b[3] = {1, 1.3, 1};
  g3d_set_ranges(g, a, b);
  G3D_VIEWPARAM p{};
  p.elevation = 30, p.rotation = 30, p.distance = 1;
  g3d_set_view(g, &p);
  // Png left transformation 1 selected, with its 0 to 1 data window. The view was made from
  // viewport coordinates, so the selection changes before plotting.
  G_SetTransformation(gc, 0);
  XYZ_Plot3D(h, gc, g, -0.3, 1.3, 0, 0);
  g3d_destroy_view(g);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  DATASETHANDLE bands = Grid(500, 1);
  ISOCONFIG table;
  // Fetched before the timing, since XYZ_GetArea takes the header of a level table.
  XYZ_GetISOCONFIG(bands, &table);
  // XYZ_GetArea builds the bands (forced), sums their areas and frees them.
  const double build = Best(5, [&] { XYZ_GetArea(bands, &table.header); });
  const double bandsPng = Best(3, [&] { Png(dir + "/bands.png", [&](HANDL gc) { XYZ_Plot(bands, gc, 1); }); });
  XYZ_Destroy(bands);
  // Built without filling and used for both 3-D pictures, so it is destroyed only after the bars.
  // Its 100 x 100 nodes give the 1e4 bars.
  DATASETHANDLE surf = Grid(100, 0);
  const double surfPng = Best(3, [&] { Png(dir + "/surface.png", [&](HANDL gc) { Draw3D(surf, gc, 2); }); });
  const double barsPng = Best(3, [&] { Png(dir + "/bars.png", [&](HANDL gc) { Draw3D(surf, gc, 5); }); });
  XYZ_Destroy(surf);
  std::printf("korvane bands 500x500, 20 levels, built (and areas): %8.1f ms\n", build);
  std::printf("korvane bands 500x500 PNG:                          %8.1f ms\n", bandsPng);
  std::printf("korvane surface 100x100 by z PNG:                   %8.1f ms\n", surfPng);
  std::printf("korvane 1e4 bars (100x100 nodes) PNG:               %8.1f ms\n", barsPng);
  return 0;
}
