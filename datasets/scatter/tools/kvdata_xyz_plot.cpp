// kvdata xyz plot: a stored XYZ dataset drawn as a diagram draws it, the
// bands first, then isolines, hull, points, labels and triangles; or in 3D.
#include <algorithm>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvdata_xyz_plot.h"
#include "lm_data/xyz.h"
#include "grf3d/grf3d.h"
#include "xyz_dataset.h"

namespace {

// Returns 1, so a caller can print the message and give its own failure status in one return
// statement.
int Fail(const std::string& m) {
  std::fprintf(stderr, "kvdata xyz plot: %s\n", m.c_str());
  return 1;
}

// Reads exactly n comma-separated finite numbers. For "30,45" and n = 2, strtod stops at the
// comma, the comma is stepped over, and 45 must end at the terminating zero. "30", "30,45," and
// "30,nan" all fail. On failure, out may already hold the leading numbers.
bool Numbers(const std::string& s, int n, double* out) {
  const char* p = s.c_str();
  for (int i = 0; i < n; ++i) {
    char* end = nullptr;
    out[i] = std::strtod(p, &end);
    if (end == p || !std::isfinite(out[i])) return false;
    p = end;
    if (i + 1 < n) {
      if (*p != ',') return false;
      ++p;
    }
  }
  return *p == 0;
}

// A blue to red ramp over the bands, for datasets whose levels all share
// one fill colour (what a dataset made without colours has).
void RampColours(ISOCONFIG* iso) {
  // The n levels plus the header need n + 1 colours, so the header takes step 0 and level k takes
  // step k + 1. With n = 12, step 0 is pure blue, step 6 has red and blue at 255 and green at 216,
  // and step 12 is pure red.
  const int32_t n = iso->n;
  auto colour = [&](int32_t k) {
    const double t = n > 0 ? double(k) / n : 0;
    const int r = int(255 * std::min(1.0, 2 * t)), b = int(255 * std::min(1.0, 2 * (1 - t)));
    const int g = int(255 * (1 - std::fabs(2 * t - 1)) * 0.85);
    // Red goes in the low byte and blue in the third, the order the drawing colours use.
    return uint32_t(r | (g << 8) | (b << 16));
  };
  bool same = true;
  // With no level or one level the loop does not run and the ramp is applied. Two levels with
  // different fills are enough to keep the dataset's own colours.
  for (int32_t k = 1; k < n; ++k) same = same && iso->levels[k].fillColor == iso->levels[0].fillColor;
  if (!same) return;
  iso->header.fillColor = colour(0);
  for (int32_t k = 0; k < n; ++k) iso->levels[k].fillColor = colour(k + 1);
}

}  // namespace

// Applies the drawing options to the dataset and draws it into out.
std::string DrawXyz(DATASETHANDLE h, const XyzPlotOptions& o, const std::string& out) {
  // The pointer is borrowed from the handle; the caller still owns the dataset and destroys it.
  // Settings are written into the dataset itself and stay there after the drawing.
  CXYZDataSet* ds = XYZ_Resolve(h);
  if (!ds) return "no dataset";
  SCATTERCONFIG& sc = ds->scatter;
  if (o.scatter == "markers") sc.scatterFlags = 1;
  else if (o.scatter == "bubbles") sc.scatterFlags = 4, sc.bubbleFlags = 4;
  else if (o.scatter == "classes") sc.scatterFlags = 2, sc.bubbleFlags = 2;
  else if (o.scatter == "class-bubbles") sc.scatterFlags = 4, sc.bubbleFlags = 6;
  else sc.scatterFlags = 0;
  // These flags are assigned even when the option is off, so a dataset drawn several times, as the
  // demo does, carries none of them over from the previous page.
  sc.zLabels = o.zLabels, sc.indexLabels = o.indexLabels;
  sc.markMin = sc.markMax = o.extremes;
  ISOCONFIG& iso = *ds->iso;
  iso.showTriangulation = o.triangles;
  // The ramp has to be in place before the record is passed to XYZ_SetISOCONFIG below. It is also
  // wanted without bands, since scatter classes and the 3D types can be coloured by level.
  if (o.bands || !o.scatter.empty() || o.type3d >= 0) RampColours(&iso);
  iso.colorFilling = o.bands;
  XYZ_SetISOCONFIG(h, &iso);
  kvdata::PlotView pv;
  double x0, x1, y0, y1;
  XYZ_GetXRange(h, &x0, &x1);
  XYZ_GetYRange(h, &y0, &y1);
  // Five percent of the range is left free on each side, so 0 to 1 gives a window from -0.05 to
  // 1.05. A range of zero width gets a margin of 1 instead: if every x is 3, the window runs from
  // 2 to 4 and keeps a width.
  const double mx = (x1 - x0) * 0.05 + (x1 == x0), my = (y1 - y0) * 0.05 + (y1 == y0);
  pv.window[0] = x0 - mx, pv.window[1] = x1 + mx, pv.window[2] = y0 - my, pv.window[3] = y1 + my;
  bool interrupted = false;
  if (o.type3d >= 0) {
    ds->surface.displayType = int16_t(o.type3d);
    return KvdataXyzPlot3D(pv, h, o.view, out, &interrupted);
  }
  return kvdata::render_with(
      pv,
      [&](HANDL gc) {
        // The bands first, as a diagram draws them, then everything else.
        XYZ_Plot(h, gc, 1);
        XYZ_Plot(h, gc, 0);
        return true;
      },
      out, &interrupted);
}

// Options and the two positional arguments, dataset then output file, may be mixed in any order.
// All parsing ends before the loader runs, so the returns of 2 have no dataset to release.
int KvdataXyzPlot(int argc, char** argv, const XyzLoader& load) {
  std::vector<std::string> pos;
  XyzPlotOptions o;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances i past the option's value, so the loop does not read it again as an argument and a
    // value such as -10,30 may begin with a minus sign. Gives null when the option is the last
    // argument.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--bands") o.bands = true;
    else if (a == "--extremes") o.extremes = true;
    else if (a == "--triangles") o.triangles = true;
    else if (a == "--scatter") {
      const char* v = value();
      if (!v) return 2;
      o.scatter = v;
      if (o.scatter != "markers" && o.scatter != "bubbles" && o.scatter != "classes" && o.scatter != "class-bubbles")
        return 2;
    } else if (a == "--labels") {
      const char* v = value();
      if (!v) return 2;
      // Each word is searched for as a substring, so "z,index" turns on both labels and the
      // separator does not matter.
      for (const std::string& w : {std::string("z"), std::string("index")})
        if (std::strstr(v, w.c_str())) (w == "z" ? o.zLabels : o.indexLabels) = true;
      if (!o.zLabels && !o.indexLabels) return 2;
    } else if (a == "--3d") {
      const char* v = value();
      // Exactly one digit from 0 to 7 is accepted, which keeps type3d within the display types and
      // leaves -1 to mean a 2D drawing.
      if (!v || std::strlen(v) != 1 || v[0] < '0' || v[0] > '7') return 2;
      o.type3d = v[0] - '0';
    } else if (a == "--view") {
      const char* v = value();
      if (!v || !Numbers(v, 2, o.view)) return 2;
    } else if (a.rfind("--", 0) == 0) {
      // Only arguments that begin with two dashes are refused as unknown options; the rest count
      // as file names.
      return 2;
    } else {
      pos.push_back(a);
    }
  }
  if (pos.size() != 2) return 2;
  DATASETHANDLE h;
  std::string err = load(pos[0], &h);
  if (!err.empty()) return Fail(err);
  err = DrawXyz(h, o, pos[1]);
  // The dataset is released before the result is looked at, so a failed drawing does not leak it.
  XYZ_Destroy(h);
  return err.empty() ? 0 : Fail(err);
}

int KvdataXyzDemo(const std::string& dir) {
  ::mkdir(dir.c_str(), 0777);
  // Franke's function at 400 scattered points of the unit square less its
  // upper right corner, so that the north-line hull has a notch to follow.
  uint64_t seed = 29;
  // The unsigned product wraps modulo 2 to the 64th by definition, and the top 53 bits divided by
  // 2 to the 53rd give a value in [0, 1). With the fixed seed, each run makes the same points.
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return double(seed >> 11) / 9007199254740992.0;
  };
  // Element 0 is a filler: the points stand at 1 to 400, which is why the loop runs to a size of
  // 401 and n is the size less one.
  std::vector<double> x{0}, y{0}, z{0};
  while (x.size() <= 400) {
    const double a = next(), b = next();
    // A point in the cut corner is dropped without being counted, so the total stays 400.
    if (a > 0.6 && b > 0.55) continue;
    x.push_back(a), y.push_back(b);
    z.push_back(0.75 * std::exp(-((9 * a - 2) * (9 * a - 2) + (9 * b - 2) * (9 * b - 2)) / 4) +
                0.75 * std::exp(-(9 * a + 1) * (9 * a + 1) / 49 - (9 * b + 1) / 10) +
                0.5 * std::exp(-((9 * a - 7) * (9 * a - 7) + (9 * b - 3) * (9 * b - 3)) / 4) -
                0.2 * std::exp(-(9 * a - 4) * (9 * a - 4) - (9 * b - 7) * (9 * b - 7)));
  }
  const int32_t n = int32_t(x.size()) - 1;
  DATASETHANDLE h = XYZ_Create(x.data(), y.data(), z.data(), n, nullptr);
  if (!h) return Fail("cannot make the demo dataset");
  INTERPOLCONFIG ic;
  // The current record is read first, so the fields not set here keep their values.
  XYZ_GetINTERPOLCONFIG(h, &ic);
  ic.type = 1;
  ic.columns = ic.rows = 50;
  ic.xmin = ic.ymin = 0, ic.xmax = ic.ymax = 1;
  XYZ_SetINTERPOLCONFIG(h, &ic);
  ISOCONFIG iso;
  XYZ_DefaultISOCONFIG(&iso);
  iso.n = 12;
  // The levels run from -0.05 for k = 0 to 1.05 for k = 11, in steps of 0.1.
  for (int k = 0; k < 12; ++k) iso.levels[k].value = -0.1 + 0.1 * (k + 0.5);
  XYZ_SetISOCONFIG(h, &iso);
  HULLCONFIG hc;
  XYZ_GetHULLCONFIG(h, &hc);
  hc.hullType = 1;
  XYZ_SetHULLCONFIG(h, &hc);
  // Gridding comes after the interpolation, level and hull settings and before the first page,
  // because all pages draw this one dataset.
  if (XYZ_Update(h, 0, 1) != 1) {
    XYZ_Destroy(h);
    return Fail("the demo data cannot be gridded");
  }
  struct Page {
    const char* name;
    XyzPlotOptions o;
  };
  std::vector<Page> pages;
  // Each page starts from default options, so a setting of one page does not reach the next.
  auto add = [&](const char* name, auto&& set) {
    XyzPlotOptions o;
    set(o);
    pages.push_back({name, o});
  };
  add("bands", [](XyzPlotOptions& o) { o.bands = true; });
  add("bands-points", [](XyzPlotOptions& o) { o.bands = true, o.scatter = "markers", o.extremes = true; });
  add("bubbles", [](XyzPlotOptions& o) { o.scatter = "bubbles", o.zLabels = true; });
  add("classes", [](XyzPlotOptions& o) { o.scatter = "class-bubbles", o.indexLabels = true; });
  add("triangles", [](XyzPlotOptions& o) { o.triangles = true, o.scatter = "classes"; });
  for (int t = 0; t <= 7; ++t) {
    static const char* names[8] = {"3d-mesh", "3d-surface", "3d-bands", "3d-spikes", "3d-bars",
                                   "3d-bars-bands", "3d-point-bars", "3d-point-bars-bands"};
    add(names[t], [t](XyzPlotOptions& o) { o.type3d = t; });
  }
  // The first page that fails ends the run; the files written before it remain.
  for (const Page& p : pages) {
    const std::string out = dir + "/xyz-" + p.name + ".png";
    const std::string err = DrawXyz(h, p.o, out);
    if (!err.empty()) {
      XYZ_Destroy(h);
      return Fail(err);
    }
    std::printf("%s\n", out.c_str());
  }
  XYZ_Destroy(h);
  return 0;
}

std::string KvdataXyzPlot3D(kvdata::PlotView& pv, DATASETHANDLE h, const double view[2], const std::string& out,
                            bool* interrupted) {
  double x0, x1, y0, y1, z0, z1;
  XYZ_GetXRange(h, &x0, &x1);
  XYZ_GetYRange(h, &y0, &y1);
  XYZ_GetZRange(h, &z0, &z1);
  // Flat data would give the box no height, so its z range is widened to 1.
  if (!(z1 > z0)) z1 = z0 + 1;
  return kvdata::render_with(
      pv,
      [&](HANDL gc) {
        // The box fills the diagram's viewport; everything is drawn in page
        // coordinates.
        double v[4];
        G_GetViewport(gc, &v[0], &v[1], &v[2], &v[3]);
        G3DVIEW* g = g3d_create_view(v[0], v[1], v[2], v[3]);
        if (!g) return true;
        // The box's second axis is the vertical one, so z stands in the middle of each triple and
        // y comes last. The proportions make the height 0.6 of either side.
        const double a[3] = {x0, z0, y0}, b[3] = {x1, z1, y1}, prop[3] = {1, 0.6, 1};
        g3d_set_ranges(g, a, b);
        g3d_set_proportions(g, prop);
        G3D_VIEWPARAM p{};
        p.distance = 1;
        p.elevation = view[0];
        p.rotation = view[1];
        g3d_set_view(g, &p);
        G_SetClip(gc, 0);
        G_SetTransformation(gc, 0);
        // The side the box is seen from: the rotation's octant, mirrored for
        // reversed axes.
        int rotationOctant = 0, order = 0;
        g3d_view_octants(g, &rotationOctant, &order);
        // The box: back edges first, the dataset, then the three front edges.
        auto edge = [&](int c0, int c1) {
          double d[6], q[4];
          for (int k = 0; k < 2; ++k) {
            const int c = k ? c1 : c0;
            d[3 * k] = (c & 1) ? x1 : x0;
            d[3 * k + 1] = (c & 2) ? z1 : z0;
            d[3 * k + 2] = (c & 4) ? y1 : y0;
          }
          g3d_project(g, d, q, 2);
          G_MoveTo(gc, q[0], q[1]);
          G_LineTo(gc, q[2], q[3]);
        };
        // The corner nearest the viewer (x max for octants 0, 1, 6, 7; y
        // max for 4 to 7) and its three upper edges go over the data.
        const int nearC = ((order <= 1 || order >= 6) ? 1 : 0) | (order >= 4 ? 4 : 0);
        G_SetLine(gc, 0, 1, 0x808080);
        const int top = nearC | 2;
        auto front = [&](int c, int d) { return d == top && (c == nearC || c == (top ^ 1) || c == (top ^ 4)); };
        // Corners whose numbers differ in one bit share an edge. Starting only from the corner
        // that lacks the bit visits each of the twelve edges once.
        for (int c = 0; c < 8; ++c)
          for (int bit : {1, 2, 4})
            if (!(c & bit) && !front(c, c | bit)) edge(c, c | bit);
        XYZ_Plot3D(h, gc, g, z0, z1, order, 0);
        // Set again so that the front edges do not depend on the transformation and line the
        // dataset's drawing leaves behind.
        G_SetTransformation(gc, 0);
        G_SetLine(gc, 0, 1, 0x808080);
        edge(nearC, top);
        edge(top ^ 1, top);
        edge(top ^ 4, top);
        g3d_destroy_view(g);
        return true;
      },
      out, interrupted);
}
