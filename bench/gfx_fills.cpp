// Speed of the filled figures through the graphics library on a 3000 x 2000
// image: 1e6 circle markers, a 250 x 250 coloured surface, and the hatch of
// the area under a 1e5-point curve (with, for scale, the time a cut that
// tests every edge for every line would spend on its horizontal lines).
// Also writes the marker and surface data for the peer programs.
//   gfx_fills [--markers N] [--grid N] [--curve N] [--data DIR] [--png DIR] [--repeat N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "duv2a/duv2a_fill.h"

namespace {

constexpr int kW = 3000, kH = 2000;

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// An image with one logical unit per pixel, y up, and a context whose world
// is 0..1 x 0..1 over the whole image.
struct Canvas {
  GdiImageDC img{kW, kH, 96};
  HANDL h = 0;
  Canvas() {
    img.SetMapMode(GDI_MM_ANISOTROPIC);
    img.SetWindowExt(1, 1);
    img.SetViewportExt(1, -1);
    h = G_Create(&img, 0, kW, kH);
    G_SetWindow(h, 0, 1, 0, 1);
    G_SetViewport(h, 0, kW / 100.0, 0, kH / 100.0);
    G_SetTransformation(h, 1);
  }
  ~Canvas() { G_Destroy(h); }
  double Save(const std::string& png) {
    if (png.empty()) return 0;
    const double t0 = NowMs();
    img.Save(png.c_str());
    return NowMs() - t0;
  }
};

struct Rng {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  double Uniform() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return double(s >> 11) / double(1ull << 53);
  }
  double Normal() {
    const double u = Uniform() + 1e-300, v = Uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
  }
};

bool WriteDoubles(const std::string& path, const std::vector<double>& v) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(v.data(), sizeof(double), v.size(), f) == v.size();
  return std::fclose(f) == 0 && ok;
}

template <class F>
void Best(const char* name, int repeat, F&& run) {
  double best = 1e300, bestPng = 0;
  for (int r = 0; r < repeat; ++r) {
    double d = 0, p = 0;
    run(r == repeat - 1, &d, &p);
    best = std::min(best, d);
    if (r == repeat - 1) bestPng = p;  // the PNG is written by the last run only
  }
  std::printf("korvane %-24s draw %8.1f ms   png %7.1f ms\n", name, best, bestPng);
}

double Surface(double x, double y) {
  return std::sin(6 * x) * std::cos(4 * y) + 0.5 * std::exp(-20 * ((x - 0.6) * (x - 0.6) + (y - 0.4) * (y - 0.4)));
}

uint32_t Ramp(int i, int n) {
  const double t = i / double(n - 1);
  const int r = int(255 * std::clamp(1.5 * t - 0.25, 0.0, 1.0)), b = int(255 * std::clamp(1.25 - 1.5 * t, 0.0, 1.0));
  const int g = int(230 * (1 - std::fabs(2 * t - 1)));
  return GdiRGB(r, g, b);
}

}  // namespace

int main(int argc, char** argv) {
  int markers = 1000000, grid = 250, curve = 100000, repeat = 3;
  std::string data, pngDir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--markers")) markers = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--grid")) grid = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--curve")) curve = std::max(2, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--data")) data = argv[i + 1];
    else if (!std::strcmp(argv[i], "--png")) pngDir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[i + 1]));
  }
  auto png = [&](const char* name) { return pngDir.empty() ? std::string() : pngDir + "/korvane_" + name + ".png"; };

  // ---- 1e6 markers of shape 3 (circles of radius 3 pixels) ----
  {
    std::vector<double> x(size_t(markers) + 1), y(size_t(markers) + 1), xy;  // 1-based
    Rng rng;
    for (int i = 1; i <= markers; ++i) {
      x[size_t(i)] = std::clamp(0.5 + 0.15 * rng.Normal(), 0.0, 1.0);
      y[size_t(i)] = std::clamp(0.5 + 0.15 * rng.Normal(), 0.0, 1.0);
    }
    if (!data.empty()) {
      xy.reserve(size_t(markers) * 2);
      for (int i = 1; i <= markers; ++i) xy.insert(xy.end(), {x[size_t(i)], y[size_t(i)]});
      if (!WriteDoubles(data + "/markers.bin", xy)) std::fprintf(stderr, "gfx_fills: cannot write markers.bin\n");
    }
    Best("markers (shape 3)", repeat, [&](bool last, double* d, double* p) {
      Canvas c;
      G_SetMarker(c.h, 3, 0.06, GdiRGB(0, 0, 160), GdiRGB(80, 160, 255), 1);
      const double t0 = NowMs();
      G_MarkerPoly(c.h, x.data(), y.data(), markers);
      *d = NowMs() - t0;
      *p = last ? c.Save(png("markers")) : 0;
    });
  }

  // ---- a grid x grid coloured surface ----
  {
    const int n = grid;
    std::vector<G_DPOINT> pts;
    pts.reserve(size_t(n) * size_t(n) * 4);
    std::vector<G_SURFACECELL> cells;
    std::vector<double> z;
    double lo = 1e300, hi = -1e300;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        z.push_back(Surface(i / double(n), j / double(n)));
        lo = std::min(lo, z.back());
        hi = std::max(hi, z.back());
      }
    auto Z = [&](int i, int j) { return z[size_t(j) * size_t(n + 1) + size_t(i)]; };
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const double x0 = i / double(n), x1 = (i + 1) / double(n), y0 = j / double(n), y1 = (j + 1) / double(n);
        const size_t at = pts.size();
        pts.insert(pts.end(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        const double v = (Z(i, j) + Z(i + 1, j) + Z(i + 1, j + 1) + Z(i, j + 1)) / 4;
        const int ci = std::clamp(int((v - lo) / (hi - lo) * G_SURFACE_COLORS), 0, G_SURFACE_COLORS - 1);
        cells.push_back(G_SURFACECELL{&pts[at], 4, 0, ci, nullptr});
      }
    if (!data.empty() && !WriteDoubles(data + "/surface.bin", z))
      std::fprintf(stderr, "gfx_fills: cannot write surface.bin\n");
    auto param = std::make_unique<G_SURFACEPARAM>();
    param->cells = cells.data();
    param->count = int32_t(cells.size());
    param->outlineMode = 4;  // filled, no outlines
    for (int k = 0; k < G_SURFACE_COLORS; ++k) param->colors[k] = Ramp(k, G_SURFACE_COLORS);
    Best("surface (250 x 250)", repeat, [&](bool last, double* d, double* p) {
      Canvas c;
      const double t0 = NowMs();
      G_Surface(c.h, param.get());
      *d = NowMs() - t0;
      *p = last ? c.Save(png("surface")) : 0;
    });
  }

  // ---- hatch of the area under a 1e5-point curve ----
  {
    std::vector<double> x, y;
    for (int i = 0; i < curve; ++i) {
      const double t = i / double(curve - 1);
      x.push_back(0.02 + 0.96 * t);
      y.push_back(0.45 + 0.3 * std::sin(t * 19) + 0.05 * std::sin(t * 2311) + 0.02 * std::sin(t * 15013));
    }
    x.insert(x.end(), {0.98, 0.02});
    y.insert(y.end(), {0.05, 0.05});
    const int n = int(x.size());
    G_HATCHSTYLE hs{0x0F, 0, 8, 0, 1, 0, GdiRGB(0, 110, 0)};
    Best("hatch (1e5-point curve)", repeat, [&](bool last, double* d, double* p) {
      Canvas c;
      const double t0 = NowMs();
      G_FillHatchPolygon(c.h, &hs, 0.02, 0.05, 0.98, 0.85, x.data(), y.data(), n);
      *d = NowMs() - t0;
      *p = last ? c.Save(png("hatch")) : 0;
    });
    // For scale: every edge against every horizontal line (one of the four
    // directions), as a cut without the edge scan would do.
    const int lines = int((0.85 - 0.05) * kH / 8) + 6;
    const double t0 = NowMs();
    long hits = 0;
    for (int k = 0; k < lines; ++k) {
      const double ly = 0.05 + (k - 2) * 8.0 / kH;
      const double P[2] = {0.0, ly}, Q[2] = {1.0, ly};
      for (int e = 0; e < n; ++e) {
        const int b = e + 1 < n ? e + 1 : 0;
        const double R[2] = {x[size_t(e)], y[size_t(e)]}, S[2] = {x[size_t(b)], y[size_t(b)]};
        double o[2];
        hits += SegmentsIntersect(P, Q, R, S, o);
      }
    }
    std::printf("for scale: every edge x every horizontal line (%d lines, %ld crossings): %8.1f ms\n", lines,
                hits, NowMs() - t0);
  }
  return 0;
}
