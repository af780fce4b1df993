// kvdata demo xy OUTDIR: one page per element of XY drawing, as PNG and PDF.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kvdata_common.h"
#include "kvdata_plot.h"

namespace kvdata {

namespace {

// Draws a fixed set of sample pages, one per drawing feature, through the same path as a plot of a
// stored dataset. Each table entry pairs a function that makes the points with one that changes
// the dataset's settings. demo_command writes the points into streams of a compound file, links a
// dataset to them, styles it, fits a window around it and renders it as PNG and as PDF. The
// styling has to come before the window, which depends on bars and base lines. The compound file
// is never committed, so the pictures are what remains.
struct Page {
  const char* name;
  int32_t flags;
  double polarOffset;
  std::function<void(std::vector<double>& x, std::vector<double>& y)> data;
  std::function<void(XYCONFIG2& c)> style;
};

constexpr double kPi = 3.141592653589793;

// Appends n evenly spaced points whose ends are exactly included: the step divides by n - 1, so n
// must be at least 2. With n = 200 from 0 to 4 pi, i = 1 gives 0 and i = 200 gives 4 pi.
void wave(std::vector<double>& x, std::vector<double>& y, int n, double x0, double x1) {
  for (int i = 1; i <= n; ++i) {
    x.push_back(x0 + (x1 - x0) * (i - 1) / (n - 1));
    y.push_back(std::sin(x.back()) + 0.3 * std::sin(3.1 * x.back()));
  }
}

}  // namespace

int demo_command(int argc, char** argv) {
  if (argc != 4 || std::string(argv[2]) != "xy") return usage();
  const std::string dir = argv[3];
  ::mkdir(dir.c_str(), 0777);
  const std::string file = dir + "/.kvdata-demo.zdx";
  Doc doc;
  std::string err = doc.open(file, true, true);
  if (!err.empty()) return fail(err);
  // The data functions append to vectors that already hold one element, so they must not clear or
  // resize them.
  const std::vector<Page> pages = {
      {"fill-mode0", 0, 0, [](auto& x, auto& y) { wave(x, y, 200, 0, 4 * kPi); },
       [](XYCONFIG2& c) { c.displayFlags = XY_SHOW_LINE | XY_SHOW_FILL; c.fillColor = 0xF0C080; c.yBase = -0.5; }},
      {"fill-mode1", 0, 0,
       [](auto& x, auto& y) {
         // Runs to 120 inclusive, so the last point falls on the first (angle 2 pi) and the
         // outline is closed. The radius swings between 0.7 and 1.3 five times a turn.
         for (int i = 0; i <= 120; ++i) {
           const double a = 2 * kPi * i / 120, r = 1 + 0.3 * std::cos(5 * a);
           x.push_back(r * std::cos(a));
           y.push_back(r * std::sin(a));
         }
       },
       [](XYCONFIG2& c) { c.displayFlags = XY_SHOW_LINE | XY_SHOW_FILL; c.fillMode = 1; c.fillColor = 0x80E080; }},
      {"hatch", 0, 0, [](auto& x, auto& y) { wave(x, y, 200, 0, 4 * kPi); },
       [](XYCONFIG2& c) {
         c.displayFlags = XY_SHOW_LINE | XY_SHOW_HATCH;
         c.curveHatch = {0x02 | 0x08, 0, 40, 0, 2, 0, 0xC00000};
       }},
      {"bars-vertical", 0, 0,
       [](auto& x, auto& y) {
         for (int i = 1; i <= 12; ++i) x.push_back(i), y.push_back(1 + std::fabs(std::sin(i * 0.7)) * 4);
       },
       [](XYCONFIG2& c) {
         c.displayFlags = XY_SHOW_BARS | XY_SHOW_SYMBOLS;
         c.barFlags = XY_BAR_FILLED | XY_BAR_RELATIVE;
         // Read in thousandths of the diagram's width by window_from_data: 40 is 4 percent of 14.2
         // cm, about 0.57 cm.
         c.barWidthRelative = 40;
         // Shifts the bar by half its width, so it starts at its point and lies wholly on the
         // upper side; the symbols mark where the points are.
         c.barOffset = 0.5;
         c.barEdgeLine = {0, 2, 0};
       }},
      {"bars-horizontal", 0, 0,
       [](auto& x, auto& y) {
         // The remainder scatters the bar lengths the same way on every run: i = 1, 2, 3 give 3, 5
         // and 1.5.
         for (int i = 1; i <= 8; ++i) y.push_back(i), x.push_back(1 + (i * 37 % 11) * 0.5);
       },
       [](XYCONFIG2& c) {
         c.displayFlags = XY_SHOW_BARS;
         c.barFlags = XY_BAR_FILLED | XY_BAR_HATCHED | XY_BAR_HORIZONTAL;
         // In hundredths of a centimetre, thus 0.6 cm.
         c.barWidthAbsolute = 60;
         c.barOffset = 0.5;
         c.barFillColor = 0xFFE0C0;
         c.barHatch = {0x08, 0, 20, 0, 1, 0, 0x804000};
       }},
      {"drop-lines", 0, 0, [](auto& x, auto& y) { wave(x, y, 40, 0, 4 * kPi); },
       [](XYCONFIG2& c) {
         c.displayFlags = XY_SHOW_DROPLINES | XY_SHOW_SYMBOLS;
         c.dropLine = {0, 2, 0x008000};
         c.symbol.shape = 3;
       }},
      {"error-bars", 0, 0,
       [](auto& x, auto& y) {
         for (int i = 1; i <= 15; ++i) x.push_back(i), y.push_back(10 + i * 2 + 3 * std::sin(i));
       },
       [](XYCONFIG2& c) {
         c.displayFlags = XY_SHOW_LINE | XY_SHOW_SYMBOLS | XY_SHOW_ERRORBARS;
         c.xError.line = {0, 1, 0x0000C0};
         c.yError.line = {0, 2, 0xC00000};
         c.yError.capWidth = 40;
         c.xError.capWidth = 30;
       }},
      {"log-axes", DS_PLOT_LOGX | DS_PLOT_LOGY, 0,
       [](auto& x, auto& y) {
         // Point 30 (x = 100) gets y = 0, which has no logarithm: the page shows such a point
         // among good ones, and the window must start at the least positive y instead.
         for (int i = 1; i <= 60; ++i) x.push_back(std::pow(10.0, i / 15.0)), y.push_back(i == 30 ? 0 : std::pow(x.back(), 1.5));
       },
       [](XYCONFIG2& c) { c.displayFlags = XY_SHOW_LINE | XY_SHOW_SYMBOLS; c.symbol.size = 0.15; }},
      {"polar", DS_PLOT_POLAR, 0.5,
       [](auto& x, auto& y) {
         // x is the angle in degrees, y the radius from 0.5 to 2.5; the page's polar offset equals
         // the least radius.
         for (int i = 0; i <= 360; i += 2) x.push_back(i), y.push_back(0.5 + 2 * std::fabs(std::cos(3 * i * kPi / 180)));
       },
       [](XYCONFIG2& c) { c.displayFlags = XY_SHOW_LINE | XY_SHOW_FILL; c.fillMode = 1; c.fillColor = 0xE0E0FF; }},
      {"symbols-every-third", 0, 0, [](auto& x, auto& y) { wave(x, y, 90, 0, 4 * kPi); },
       [](XYCONFIG2& c) {
         c.displayFlags = XY_SHOW_LINE | XY_SHOW_SYMBOLS;
         c.symbolInterval = 3;
         c.symbol = {5, 0, 0.25, 0x0000FF, 0x00FFFF, 2, 0};
       }},
  };
  uint32_t id = 1;
  for (const Page& p : pages) {
    // Slot 0 is a filler because the library counts points from 1; hence the size less one as the
    // number of points below.
    std::vector<double> x{0}, y{0};
    p.data(x, y);
    errno = 0;
    DATASETHANDLE h = XY_CreateLink(x.data(), y.data(), int32_t(y.size() - 1), doc.root.get(), id, id + 1,
                                    DS_FLOAT64, 0);
    // A page takes two stream ids, x then y: 1 and 2 for the first page, 3 and 4 for the next.
    id += 2;
    if (!h) return fail(with_reason(file + ": cannot write the data streams", errno));
    // From here the Doc destroys the dataset, also when a later step returns early.
    doc.handles.push_back(h);
    XYCONFIG2 c;
    // Starts from the dataset's present settings, so a style function names just the fields it
    // changes.
    XY_GetConfig(h, &c);
    p.style(c);
    XY_SetConfig(h, c);
    PlotView view;
    view.flags = p.flags;
    view.polarOffset = p.polarOffset;
    view.window_from_data(h);
    for (const char* ext : {".png", ".pdf"}) {
      bool interrupted;
      // An interruption also comes back as a text, so checking err covers it.
      err = render(view, {h}, doc.root.get(), dir + "/xy-" + p.name + ext, &interrupted);
      if (!err.empty()) return fail(err);
    }
  }
  std::printf("%zu pages written to %s\n", pages.size(), dir.c_str());
  return 0;
}

}  // namespace kvdata
