// Speed of contour sets: tracing 20 levels on an N x N grid (the isolines
// of the levels only), and the whole picture (tracing, labels at 25, 50 and
// 75 % of x, drawing and saving a 1600 x 1000 PNG).
//   contour_bench [--n N] [--png FILE]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lm_data/contour.h"

namespace {

// Times contour work on one shared grid and one shared set of levels, both built once in main and
// only read afterwards. The first pass times the tracing alone and counts the isoline vertices;
// the second runs only when a PNG path is given and times everything from making the canvas to
// saving the file. Each pass reports its fastest run, which leaves out runs slowed by other load.
double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The surface the peers compute too: z = sin(3x) cos(2y) + 0.4 sin(5xy) + 0.3 x
// on [0, 2] x [0, 2].
double Surface(double x, double y) {
  return std::sin(3 * x) * std::cos(2 * y) + 0.4 * std::sin(5 * x * y) + 0.3 * x;
}

struct Grid {
  // Indices run from 1 to n and slot 0 is padding. n must be at least 2 because the spacing is 2 /
  // (n - 1): n = 5 gives 0, 0.5, 1, 1.5, 2.
  explicit Grid(int n) : n(n), x(size_t(n) + 1), y(size_t(n) + 1), z(size_t(n) + 1) {
    for (int i = 1; i <= n; ++i) x[size_t(i)] = y[size_t(i)] = 2.0 * (i - 1) / (n - 1);
    for (int i = 1; i <= n; ++i) {
      z[size_t(i)].resize(size_t(n) + 1);
      for (int j = 1; j <= n; ++j) z[size_t(i)][size_t(j)] = Surface(x[size_t(i)], y[size_t(j)]);
    }
    // The row pointers point into z, so z must not be resized after this.
    rows.resize(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) rows[size_t(i)] = z[size_t(i)].data();
  }
  int n;
  std::vector<double> x, y;
  std::vector<std::vector<double>> z;
  std::vector<const double*> rows;
};

std::unique_ptr<ISOCONFIG> Levels() {
  auto c = std::make_unique<ISOCONFIG>();
  c->n = 20;
  for (int k = 0; k < 20; ++k) {
    // Takes the middle of 20 bands, each 0.18 wide: k = 0 gives -1.41 and k = 19 gives 2.01.
    c->levels[k].value = -1.5 + 3.6 * (k + 0.5) / 20;
    c->levels[k].line = G_LINESTYLE{0, 3, GdiRGB(unsigned(12 * k), 40, unsigned(240 - 12 * k))};
  }
  c->labelFont.height = -30;
  std::strcpy(c->labelFont.faceName, "Arial");
  c->labelFormat = 2;
  c->labelOrientation = 4;
  c->labelColor = 2;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 500;
  std::string png;
  // Options are read in pairs, so a last option without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--n")) n = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--png")) png = argv[i + 1];
  }
  Grid g(n);
  auto cfg = Levels();
  double best = 1e300;
  long vertices = 0;
  for (int rep = 0; rep < 5; ++rep) {
    // A new object for each run, filled before the clock starts.
    CContour cs;
    cs.InitFromArrays(0, 2, 0, 2, g.x.data(), g.y.data(), g.rows.data(), n, n);
    const double t0 = NowMs();
    cs.ApplyIsoConfig(0, *cfg);
    best = std::min(best, NowMs() - t0);
    // Reset so that the total covers one run, not all five.
    vertices = 0;
    for (auto& lv : cs.levels())
      for (auto& l : lv->isolines()) vertices += l->polygon()->count();
  }
  std::printf("korvane tracing %dx%d, 20 levels:                      %8.1f ms (%ld vertices)\n", n,
              n, best, vertices);
  if (png.empty()) return 0;

  best = 1e300;
  for (int rep = 0; rep < 3; ++rep) {
    const double t0 = NowMs();
    GdiImageDC dc(1600, 1000, 120);
    dc.SetMapMode(GDI_MM_LOMETRIC);
    // The page size in tenths of a millimetre: 1600 pixels at 120 dpi are 1600 / 120 * 254 = 3387.
    HANDL h = G_Create(&dc, 0, 3387, 2117);
    G_SetWindow(h, 0, 2, 0, 2);
    G_SetViewport(h, 1.5, 32.8, 1.2, 20.1);
    G_SetTransformation(h, 1);
    CContour cs;
    cs.InitFromArrays(0, 2, 0, 2, g.x.data(), g.y.data(), g.rows.data(), n, n);
    cs.ApplyIsoConfig(h, *cfg);
    for (double f : {0.5, 1.0, 1.5}) cs.InsertLabels(h, ISO_MODEL_ONLY, f, 0, f, 2);
    G_SetClip(h, 0x0F);
    cs.DrawLevels(h, 0x56);
    G_Destroy(h);
    if (!dc.Save(png.c_str())) return 1;
    best = std::min(best, NowMs() - t0);
  }
  std::printf("korvane contour + labels into a 1600x1000 PNG:           %8.1f ms\n", best);
  return 0;
}
