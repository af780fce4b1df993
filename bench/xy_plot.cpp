// Speed of XY drawing: a random walk of N float32 points (generated x) in a
// compound file, drawn into a 1600 x 1000 image through the dataset
// library; then a window 1 % wide drawn twice, the second time from the
// cached drawn range. Also writes the file that `kvdata xy plot` draws and
// the raw values for the peer programs.
//   xy_plot [--points N] [--dir DIR] [--line-width W]   (W: the curve's pen, 1 thin)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lm_data/xy.h"
#include "xlib/x_mem.h"

namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double Draw(DATASETHANDLE h, stg::Storage* st, double x0, double x1, double y0, double y1) {
  GdiImageDC img(1600, 1000, 96);
  img.SetMapMode(GDI_MM_ANISOTROPIC);
  img.SetWindowExt(1600, 1000);
  img.SetViewportExt(1600, -1000);
  HANDL gc = G_Create(&img, 0, 1600, 1000);
  G_SetViewport(gc, 1.2, 15.4, 0.8, 9.4);
  G_SetWindow(gc, x0, x1, y0, y1);
  G_SetTransformation(gc, 1);
  G_SetClip(gc, 0x0F);
  const double t0 = NowMs();
  XY_Plot(h, gc, DS_PLOT_BACKGROUND, st);
  XY_Plot(h, gc, 0, st);
  const double t = NowMs() - t0;
  G_Destroy(gc);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  long n = 1000000;
  std::string dir = "/tmp";
  int width = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--points")) n = std::atol(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--line-width")) width = std::atoi(argv[i + 1]);
  }
  std::vector<double> y(size_t(n) + 1);
  std::vector<float> raw(static_cast<size_t>(n));
  std::mt19937_64 rng(42);
  std::normal_distribution<double> step(0.0, 1.0);
  double v = 0, lo = 0, hi = 0;
  for (long i = 1; i <= n; ++i) {
    v += step(rng);
    y[size_t(i)] = double(float(v));
    raw[size_t(i - 1)] = float(v);
    lo = std::min(lo, y[size_t(i)]);
    hi = std::max(hi, y[size_t(i)]);
  }
  if (FILE* f = std::fopen((dir + "/walk.bin").c_str(), "wb")) {
    std::fwrite(raw.data(), sizeof(float), raw.size(), f);
    std::fclose(f);
  }
  const std::string path = dir + "/walk.zdx";
  stg::StoragePtr root;
  if (stg::create_file(path, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, 512, &root) !=
      stg::S_OK)
    return 1;
  DATASETHANDLE h = XY_CreateLink(nullptr, y.data(), int32_t(n), root.get(), 0, 2, DS_FLOAT32, 0);
  if (!h) return 1;
  XYCONFIG2 c;
  XY_GetConfig(h, &c);
  c.xValuesFlag = 0;
  c.curveLine = {0, width, 0x800000};
  XY_SetConfig(h, c);
  // The storage record as kvdata keeps it, so that `kvdata xy plot` draws it.
  void* block = nullptr;
  uint32_t size = 0;
  XY_NewSerialize(&h, &block, &size, nullptr);
  stg::StreamPtr s;
  uint32_t done = 0;
  root->create_stream("Dataset 1", stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s);
  s->write(block, size, &done);
  s.reset();
  x_free(block);
  root->commit();

  const double m = (hi - lo) * 0.05;
  double full = 1e300;
  for (int r = 0; r < 3; ++r) {
    XY_SetConfig(h, c);  // forgets the drawn range: a first drawing each time
    full = std::min(full, Draw(h, root.get(), -0.05 * double(n), 1.05 * double(n), lo - m, hi + m));
  }
  const double a = 0.5 * double(n), b = a + 0.01 * double(n);
  double first = Draw(h, root.get(), a, b, lo - m, hi + m);
  double second = 1e300;
  for (int r = 0; r < 3; ++r) second = std::min(second, Draw(h, root.get(), a, b, lo - m, hi + m));
  std::printf("lm_data  %9ld points  draw %8.1f ms   1%% window: first %6.1f ms, again %6.1f ms (drawn range cached)\n",
              n, full, first, second);
  XY_Destroy(h, 0);
  return 0;
}
