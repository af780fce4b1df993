// gfxdemo OUTDIR: draws one page through the graphics library's G_
// functions (world window and viewport, clipped solid and dashed polylines of
// every dash pattern, pen widths and colours) into gfxdemo.png, gfxdemo.pdf,
// gfxdemo.svg and, through the recording context, gfxdemo.emf.
#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "duv2a/duv2a.h"
#include "kv_version.h"
#include "xlib/x_file.h"

namespace {

// The page: 20 x 15 cm; the page unit is the centimetre, so a logical unit
// is 0.1 mm and the device runs in the 0.1 mm mapping mode with y up.
constexpr double kPageW = 20, kPageH = 15;
constexpr int kLogW = 2000, kLogH = 1500;

bool Draw(GdiDC* dc) {
  dc->SetMapMode(GDI_MM_LOMETRIC);
  HANDL h = G_Create(dc, 0, kLogW, kLogH);
  if (!h) return false;
  G_SetPrinting(h, 1);

  // Page frame, in page coordinates.
  G_SetTransformation(h, 0);
  G_SetLine(h, 0, 5, GdiRGB(40, 40, 40));
  double fx[] = {0, 0.5, 19.5, 19.5, 0.5, 0.5}, fy[] = {0, 0.5, 0.5, 14.5, 14.5, 0.5};
  G_Polyline(h, fx, fy, 1, 5);

  // The diagram: world x 0..10, y -1.5..1.5 in the viewport 2..19 x 2..13 cm.
  G_SetWindow(h, 0, 10, -1.5, 1.5);
  G_SetViewport(h, 2, 19, 2, 13);
  G_SetTransformation(h, 1);
  G_SetClip(h, 0);
  // Grid of short dashes, then the axes box.
  G_SetLine(h, 2, 1, GdiRGB(170, 170, 170));
  for (int i = 1; i < 10; ++i) G_Line(h, i, -1.5, i, 1.5);
  for (int j = -2; j <= 2; ++j) G_Line(h, 0, j * 0.5, 10, j * 0.5);
  G_SetLine(h, 0, 4, 0);
  double bx[] = {0, 0, 10, 10, 0, 0}, by[] = {0, -1.5, -1.5, 1.5, 1.5, -1.5};
  G_Polyline(h, bx, by, 1, 5);

  // Curves clipped to the window: every dash pattern, widths and colours.
  G_SetClip(h, 0x0F);
  struct Curve {
    int style, width;
    GdiColor color;
  } curves[] = {
      {0, 3, GdiRGB(200, 0, 0)},   {1, 3, GdiRGB(0, 110, 0)},  {2, 5, GdiRGB(0, 0, 210)},
      {3, 8, GdiRGB(200, 120, 0)}, {4, 3, GdiRGB(150, 0, 150)}, {1, 12, GdiRGB(0, 150, 160)},
  };
  const int n = 400;
  std::vector<double> x(n + 1), y(n + 1);
  int k = 0;
  for (const Curve& c : curves) {
    for (int i = 1; i <= n; ++i) {
      x[size_t(i)] = -0.5 + 11.0 * (i - 1) / (n - 1);  // runs past both sides
      y[size_t(i)] = (1.0 + 0.25 * k) * std::sin(x[size_t(i)] * 0.9 + k * 0.6) - 0.8 + 0.3 * k;
    }
    G_SetLine(h, c.style, c.width, c.color);
    G_ResetPolyline();
    G_Polyline(h, x.data(), y.data(), 1, n);
    ++k;
  }
  // A curve of equidistant samples, no line, then a straight dash-dot line.
  for (int i = 1; i <= n; ++i) y[size_t(i)] = 0.4 * std::cos(i * 0.05) - 1.1;
  G_SetLine(h, 3, 2, GdiRGB(0, 0, 0));
  G_ResetPolyline();
  G_Polyline1D(h, y.data(), 1, n, 0, 10.0 / (n - 1));
  G_SetLine(h, 5, 1, 0);
  G_Line(h, 0, 0, 10, 1);  // style 5: nothing
  G_SetClip(h, 0);

  // Pen widths in page coordinates along the bottom margin.
  G_SetTransformation(h, 0);
  for (int i = 0; i < 6; ++i) {
    G_SetLine(h, 0, 1 + 4 * i, GdiRGB(30 * i, 60, 200 - 30 * i));
    G_Line(h, 2 + 2.8 * i, 1.1, 4 + 2.8 * i, 1.1);
  }
  return G_Destroy(h) == 1;
}

}  // namespace

// The filled-figure pages (gfxdemo_fills.cpp).
bool WriteFillPages(const std::string& dir, int dpi);
bool DrawLabelPage(GdiDC* dc);  // gfxdemo_labels.cpp

bool DrawFailed(const std::string& path) {
  std::fprintf(stderr, "gfxdemo: %s: the page could not be drawn\n", path.c_str());
  return false;
}

bool WriteFailed() {
  std::fprintf(stderr, "gfxdemo: %s\n", GdiLastFileError().c_str());
  return false;
}

namespace {

int Usage(FILE* to, int status) {
  std::fprintf(to,
               "usage: gfxdemo OUTDIR\n"
               "Draws the sample pages of the graphics library into OUTDIR (made when\n"
               "missing) as PNG, PDF, SVG and EMF files.\n"
               "  -h, --help     this text\n"
               "  -V, --version  the version\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  static const option longs[] = {
      {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, "+hV", longs, nullptr)) != -1;) {
    if (c == 'h') return Usage(stdout, 0);
    if (c == 'V') {
      std::printf("gfxdemo (Korvane) %s\n", KV_VERSION);
      return 0;
    }
    std::fprintf(stderr, "gfxdemo: unknown option %s\n", argv[optind - 1]);
    return Usage(stderr, 2);
  }
  if (argc - optind != 1) return Usage(stderr, 2);
  const std::string dir = argv[optind];
  if (dir.empty()) {
    std::fprintf(stderr, "gfxdemo: the output folder is an empty path\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "gfxdemo: %s: %s\n", dir.c_str(),
                 ec ? ec.message().c_str() : "not a folder");
    return 1;
  }
  const int dpi = 150;
  const int w = int(std::lround(kPageW / 2.54 * dpi)), hpx = int(std::lround(kPageH / 2.54 * dpi));
  bool ok = true;
  // One message per file that failed: what could not be drawn, or the path
  // and the system's reason for what could not be written.
  auto image = [&](const std::string& path, bool (*draw)(GdiDC*)) {
    GdiImageDC img(w, hpx, dpi);
    if (!draw(&img)) ok = DrawFailed(path);
    else if (!img.Save(path.c_str())) ok = WriteFailed();
  };
  auto document = [&](GdiFileDC& dc, const std::string& path, bool (*draw)(GdiDC*)) {
    if (!dc.Ok()) ok = WriteFailed();
    else if (!draw(&dc)) ok = DrawFailed(path);
    else if (!dc.Finish()) ok = WriteFailed();
  };

  image(dir + "/gfxdemo.png", Draw);
  GdiPdfDC pdf((dir + "/gfxdemo.pdf").c_str(), kPageW * 10, kPageH * 10, 600);
  document(pdf, dir + "/gfxdemo.pdf", Draw);
  GdiSvgDC svg((dir + "/gfxdemo.svg").c_str(), w, hpx, dpi);
  document(svg, dir + "/gfxdemo.svg", Draw);
  GdiRecordDC rec(w, hpx, dpi);
  if (!Draw(&rec)) ok = DrawFailed(dir + "/gfxdemo.emf");
  else if (!rec.WriteEmf((dir + "/gfxdemo.emf").c_str())) ok = WriteFailed();
  if (!WriteFillPages(dir, dpi)) ok = false;
  // The label page: gfxdemo-labels.png, .pdf and .svg.
  image(dir + "/gfxdemo-labels.png", DrawLabelPage);
  GdiPdfDC lpdf((dir + "/gfxdemo-labels.pdf").c_str(), kPageW * 10, kPageH * 10, 600);
  document(lpdf, dir + "/gfxdemo-labels.pdf", DrawLabelPage);
  GdiSvgDC lsvg((dir + "/gfxdemo-labels.svg").c_str(), w, hpx, dpi);
  document(lsvg, dir + "/gfxdemo-labels.svg", DrawLabelPage);
  return ok ? 0 : 1;
}
