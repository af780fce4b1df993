// Diagram forms, whole page to a 1600 x 1000 PNG: a polar diagram of 1e6
// points, a waterfall of 50 slices of 2e4 points, a 3D layer with a 100 x
// 100 surface, box, grids and labels, and the same surface drawn bare
// through a view (what the XYZ drawing benchmark draws).
//   forms_bench polar|waterfall|box|surface OUT.png
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diagram/dataset.h"
#include "diagram/dataset_xyz.h"
#include "kvpage/kvpage_scratch.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "grf3d/grf3d.h"
#include "lm_data/xy.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "zd_doc/zd_doc.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Tick limits are set equal to the range, and steps below 1 get one decimal: 0.2 gives precision
// 1, 30 gives 0. CalcTicks comes last, once the fields are filled in.
void SetAxis(CAxisData* a, double lo, double hi, double step) {
  a->range.minimum = a->range.tickMinimum = lo;
  a->range.maximum = a->range.tickMaximum = hi;
  a->range.step = step;
  a->range.minorTicks = 1;
  a->range.precision = step < 1 ? 1 : 0;
  a->range.flags &= uint16_t(~0x1000u);
  a->CalcTicks();
}

// The arrays are 1-based with slot 0 unused, while fx and fy receive indices 0 to n-1 and the
// series number s. The caller has to Release the returned data set.
diagram::CXYDataSet* Curve(int n, double (*fx)(int, int), double (*fy)(int, int), int s, uint32_t color) {
  std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1);
  for (int i = 1; i <= n; ++i) x[size_t(i)] = fx(i - 1, s), y[size_t(i)] = fy(i - 1, s);
  auto* ds = new diagram::CXYDataSet();
  ds->CreateData("c", x.data(), y.data(), n, 9);
  XYCONFIG2 cfg;
  // The configuration is read first and written back whole, so settings other than colour and
  // width stay as they were.
  XY_GetConfig(ds->LibraryHandle(), &cfg);
  cfg.curveLine.color = color;
  // 0.2 mm: the peers' 0.5-point lines (lw=0.5).
  cfg.curveLine.width = 2;
  XY_SetConfig(ds->LibraryHandle(), cfg);
  return ds;
}

// Samples an n x n grid over the unit square; n must be at least 2, as n - 1 is a divisor. The
// sine-cosine product stays within -1 to 1 and x adds 0 to 1, so values fit the -1 to 2 axis set
// in main.
diagram::CXYZDataSet* Surface(int n) {
  std::vector<double> z(size_t(n) * size_t(n) + 1);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const double x = double(i - 1) / (n - 1), y = double(j - 1) / (n - 1);
      // 1-based, with j running fastest: for n = 100, i = 2 and j = 1 give index 101, and the last
      // index is 10000.
      z[size_t(j + n * (i - 1))] = std::sin(6 * x) * std::cos(5 * y) + x;
    }
  auto* ds = new diagram::CXYZDataSet();
  ds->CreateMatrix("s", z.data(), n, n, 0, 1, 0, 1);
  ds->ApplyCreationDefaults(0);
  SURFACECONFIG sc;
  XYZ_GetSURFACECONFIG(ds->LibraryHandle(), &sc);
  sc.displayType = 2;
  sc.surfaceOptions = 4;
  XYZ_SetSURFACECONFIG(ds->LibraryHandle(), &sc);
  return ds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: forms_bench polar|waterfall|box|surface OUT.png\n");
    return 2;
  }
  // The clock starts before storage, document and data are set up, so the printed time covers all
  // of that as well as the drawing and the PNG.
  const auto t0 = std::chrono::steady_clock::now();
  const std::string mode = argv[1];
  // Declared before doc, so it is destroyed after the document that uses its root.
  ScratchStorage scratch;
  if (!scratch.Open()) return 1;
  CZdxDoc doc;
  doc.SetRootStorage(scratch.root);
  CDocPage page;
  page.SetDocument(&doc);
  page.SetSize(4064, 2540);  // 1600 x 1000 pixels at 100 dpi
  CLayerList layers(&page);
  CLayer defaults;
  defaults.SetPage(&page);
  auto* l = new CLayer(defaults);
  l->SetRect(GdiRect{300, -2300, 3700, -250});
  layers.AddLayer(l);
  GdiImageDC img(1600, 1000, 100);
  // One unit is 0.1 mm with y pointing up, so positions down the page are negative. The page width
  // of 4064 units is 16 inches, or 1600 pixels at 100 dpi.
  img.SetMapMode(GDI_MM_LOMETRIC);
  img.SetWindowOrg(0, 0);
  if (mode == "polar") {
    l->kind = 3;
    l->AxisData(0)->range.flags |= 0x4000;
    l->AxisData(1)->range.flags |= 0x8000;
    SetAxis(l->AxisData(0), 0, 360, 30);
    SetAxis(l->AxisData(1), 0, 1, 0.2);
    // The angle runs through seven turns, up to almost 2520 degrees, while the radius swings 50
    // times between 0.05 and 0.95, inside the 0 to 1 axis.
    auto* ds = Curve(1000000, [](int i, int) { return i * 360.0 / 1e6 * 7; },
                     [](int i, int) { return 0.5 + 0.45 * std::sin(i * 2 * kPi / 1e6 * 50); }, 0, 0xB04010);
    l->DataSets().AddDataSet(ds, 1);
    ds->Release();
  } else if (mode == "waterfall") {
    l->kind = 2;
    l->SetRect(GdiRect{300, -2300, 3000, -900});
    l->waterfallWidth = 6;
    l->waterfallHeight = 8;
    l->waterfallLabelMode = 1;
    l->waterfallLabelStep = 5;
    SetAxis(l->AxisData(0), 0, 20, 2);
    SetAxis(l->AxisData(1), 0, 3, 1);
    for (int s = 0; s < 50; ++s) {
      // The lambdas capture nothing, as Curve takes plain function pointers, so the slice number
      // travels as an argument. The peak sits at 5 + 0.2 s: at 5 for slice 0 and 14.8 for slice
      // 49.
      auto* ds = Curve(20000, [](int i, int) { return i * 1e-3; },
                       [](int i, int s) { return 1 + std::exp(-std::pow(i * 1e-3 - 5 - s * 0.2, 2)) + 0.2 * std::sin(i * 1e-2); },
                       s, 0x202020);
      l->DataSets().AddDataSet(ds, 1);
      ds->Release();
    }
  } else if (mode == "box" || mode == "surface") {
    l->kind = 0;
    SetAxis(l->AxisData(0), 0, 1, 0.2);
    SetAxis(l->AxisData(1), 0, 1, 0.2);
    SetAxis(l->AxisData(2), -1, 2, 0.5);
    for (int a = 0; a < 3; ++a) l->Config(a).gridFlags = 1;
    auto* ds = Surface(100);
    l->DataSets().AddDataSet(ds, 1);
    // Surface mode still draws through ds after this release, so the layer's list has to keep the
    // data set alive until then.
    ds->Release();
    if (mode == "surface") {
      // The bare surface: one view over the same area, no box.
      HANDL gc = l->SetupGraphics(&img);
      // The transformation is selected before the viewport is read, and those four values then
      // become the area of the 3D view.
      G_SetTransformation(gc, 0);
      double v[4];
      G_GetViewport(gc, &v[0], &v[1], &v[2], &v[3]);
      G3DVIEW* view = g3d_create_view(v[0], v[1], v[2], v[3]);
      // The middle component is the value axis: -1 to 2 matches the limits passed to Draw3D, and
      // the outer two span the unit square.
      const double a[3] = {0, -1, 0}, b[3] = {1, 2, 1};
      g3d_set_ranges(view, a, b);
      G3D_VIEWPARAM p{};
      p.distance = 1, p.elevation = 30, p.rotation = 55;
      g3d_set_view(view, &p);
      ds->Draw3D(gc, view, -1, 2, 1, 1);
      g3d_destroy_view(view);
      l->ReleaseGraphics();
      const bool ok = img.Save(argv[2]);
      std::printf("%-10s %8.1f ms in the process\n", mode.c_str(),
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      page.GetUndoStack().Clear();
      return ok ? 0 : 1;
    }
  } else {
    std::fprintf(stderr, "forms_bench: unknown form %s\n", mode.c_str());
    return 2;
  }
  l->DataSets().DeselectAll(nullptr, 0, 0);
  // The layout is recalculated before the graphics context is set up, and the background is drawn
  // before the layers so that it lies beneath them.
  l->RecalcLayout();
  HANDL gc = l->SetupGraphics(&img);
  l->DrawBackground(&img, gc);
  layers.Draw(&img);
  l->ReleaseGraphics();
  const bool ok = img.Save(argv[2]);
  std::printf("%-10s %8.1f ms in the process\n", mode.c_str(),
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  // Locals are destroyed in reverse order, layers before page, so the undo stack is emptied while
  // the layers still exist.
  page.GetUndoStack().Clear();
  return ok ? 0 : 1;
}
