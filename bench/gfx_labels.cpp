// Speed of label text: 5000 tick labels on a 3000 x 2000 image, every fifth
// with a superscript (10^{n}), centred under their anchor points through
// G_TextWithAlign (which measures, then draws). Writes the labels for the
// peer programs as lines "x y text" (pixels from the top left, plain text).
//   gfx_labels [--count N] [--labels FILE] [--png FILE]
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "duv2a/duv2a.h"

namespace {

constexpr int kW = 3000, kH = 2000;

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Label {
  int x, y;  // pixels, from the top left
  std::string markup, plain, exponent;
};

std::vector<Label> MakeLabels(int n) {
  std::vector<Label> out;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int i = 0; i < n; ++i) {
    Label l;
    l.x = 40 + int(next() % (kW - 80));
    l.y = 30 + int(next() % (kH - 60));
    char buf[64];
    if (i % 5 == 0) {
      int e = int(next() % 13) - 6;
      std::snprintf(buf, sizeof buf, "10^{%d}", e);
      l.markup = buf;
      l.plain = "10";
      l.exponent = std::to_string(e);
    } else {
      std::snprintf(buf, sizeof buf, "%.2f", (int(next() % 200000) - 100000) / 100.0);
      l.markup = l.plain = buf;
    }
    out.push_back(l);
  }
  return out;
}

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall and processor time of drawing the labels.
double Run(const std::vector<Label>& labels, const char* png, double* cpu) {
  GdiImageDC img(kW, kH, 96);
  img.SetMapMode(GDI_MM_ANISOTROPIC);  // one logical unit per pixel, y up
  img.SetWindowExt(1, 1);
  img.SetViewportExt(1, -1);
  img.SetBkMode(GDI_TRANSPARENT);
  HANDL h = G_Create(&img, 0, kW, kH);
  G_SetWindow(h, 0, kW, 0, kH);
  G_SetViewport(h, 0, kW / 100.0, 0, kH / 100.0);
  G_SetTransformation(h, 1);
  G_TEXTSTYLE s{};
  G_GetTextStyle(h, &s);
  s.height = -16;  // 12 points at 96 dpi
  G_SetTextStyle(h, &s);
  G_SetTextAlign(h, G_TA_CENTER | G_TA_TOP);
  double t0 = NowMs(), c0 = CpuMs();
  for (const Label& l : labels) G_TextWithAlign(h, 0, l.x, kH - l.y, l.markup.c_str(), nullptr);
  double ms = NowMs() - t0;
  *cpu = CpuMs() - c0;
  G_Destroy(h);
  if (png) img.Save(png);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 5000;
  const char* labelsFile = nullptr;
  const char* png = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--count")) n = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--labels")) labelsFile = argv[i + 1];
    else if (!std::strcmp(argv[i], "--png")) png = argv[i + 1];
  }
  std::vector<Label> labels = MakeLabels(n);
  if (labelsFile) {
    FILE* f = std::fopen(labelsFile, "w");
    if (!f) {
      std::fprintf(stderr, "gfx_labels: cannot write %s\n", labelsFile);
      return 1;
    }
    for (const Label& l : labels)
      std::fprintf(f, "%d %d %s %s\n", l.x, l.y, l.plain.c_str(), l.exponent.empty() ? "-" : l.exponent.c_str());
    std::fclose(f);
  }
  double cpu = 0, bestCpu = 1e300, best = 1e300;
  Run(labels, nullptr, &cpu);  // fonts and glyph caches warm
  for (int r = 0; r < 7; ++r) {
    best = std::min(best, Run(labels, r == 6 ? png : nullptr, &cpu));
    bestCpu = std::min(bestCpu, cpu);
  }
  std::printf("korvane G_TextWithAlign %d labels (%d with superscripts): %8.1f ms (processor %.1f ms)\n", n,
              (n + 4) / 5, best, bestCpu);
  return 0;
}
