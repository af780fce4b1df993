// Speed of a long polyline: 1e6 points of a smooth curve in world
// coordinates drawn across a 3000 x 2000 image, solid and dashed, through
// the graphics library. Also writes the same data for the peer programs.
//   gfx_polyline [--points N] [--data FILE] [--png DIR]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "duv2a/duv2a.h"

namespace {

constexpr int kW = 3000, kH = 2000;

double Curve(double x) {
  const double tau = 6.283185307179586;
  return std::sin(tau * 3 * x) + 0.3 * std::sin(tau * 29 * x) + 0.1 * std::sin(tau * 211 * x);
}

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// One run: returns the drawing time and the time to write the PNG.
void Run(const std::vector<double>& x, const std::vector<double>& y, int style, int n,
         const std::string& png, double* drawMs, double* pngMs) {
  GdiImageDC img(kW, kH, 96);
  img.SetMapMode(GDI_MM_ANISOTROPIC);  // one logical unit per pixel, y up
  img.SetWindowExt(1, 1);
  img.SetViewportExt(1, -1);
  HANDL h = G_Create(&img, 0, kW, kH);
  G_SetWindow(h, 0, 1, -1.5, 1.5);
  G_SetViewport(h, 0, kW / 100.0, 0, kH / 100.0);
  G_SetTransformation(h, 1);
  G_SetLine(h, style, 1, GdiRGB(0, 0, 160));
  G_ResetPolyline();
  double t0 = NowMs();
  G_Polyline(h, x.data(), y.data(), 1, n);
  double t1 = NowMs();
  *drawMs = t1 - t0;
  *pngMs = 0;
  if (!png.empty()) {
    img.Save(png.c_str());
    *pngMs = NowMs() - t1;
  }
  G_Destroy(h);
}

}  // namespace

int main(int argc, char** argv) {
  int n = 1000000, repeat = 3;
  std::string data, pngDir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--points")) n = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--data")) data = argv[i + 1];
    else if (!std::strcmp(argv[i], "--png")) pngDir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--repeat")) repeat = std::atoi(argv[i + 1]);
  }
  if (n < 2) n = 2;
  std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1);  // 1-based
  for (int i = 1; i <= n; ++i) {
    x[size_t(i)] = double(i - 1) / (n - 1);
    y[size_t(i)] = Curve(x[size_t(i)]);
  }
  if (!data.empty()) {
    // x, y pairs as little-endian doubles (the machine's order on x86-64).
    FILE* f = std::fopen(data.c_str(), "wb");
    if (!f) {
      std::fprintf(stderr, "gfx_polyline: cannot write %s\n", data.c_str());
      return 1;
    }
    for (int i = 1; i <= n; ++i) {
      double p[2] = {x[size_t(i)], y[size_t(i)]};
      std::fwrite(p, sizeof p, 1, f);
    }
    std::fclose(f);
  }
  const char* names[2] = {"solid", "dashed"};
  const int styles[2] = {0, 1};
  for (int k = 0; k < 2; ++k) {
    double best = 1e300, bestPng = 1e300;
    for (int r = 0; r < repeat; ++r) {
      double d, p;
      std::string png = pngDir.empty() ? "" : pngDir + "/korvane_" + names[k] + ".png";
      Run(x, y, styles[k], n, png, &d, &p);
      best = std::min(best, d);
      bestPng = std::min(bestPng, p);
    }
    std::printf("korvane %-6s draw %8.1f ms   png %7.1f ms\n", names[k], best, bestPng);
  }
  return 0;
}
