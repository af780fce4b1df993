// kvpage's `forms` command: pages of waterfall, polar and 3D diagrams drawn
// into PNG files of a folder, for looking at them (and for the tests, which
// count what was drawn).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kvpage_errors.h"
#include "diagram/dataset.h"
#include "kvpage_scratch.h"
#include "diagram/dataset_xyz.h"
#include "duv2a/duv2a.h"
#include "gdi/gdi.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "lm_data/xy.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "diagram/axis_titles.h"
#include "diagram/axis_list.h"
#include "model/doc_page.h"
#include "zd_doc/zd_doc.h"
#include "model/shell_services.h"

namespace {

// Draws three A4 pages of sample diagrams, one PNG each, and turns the results into an exit code.
// Each page function makes a local Page, adds layers through Add, sets their axes, grids and
// datasets, and ends with Save. Save first shrinks the frames into their cells, then paints the
// backgrounds, then the layers, and writes the file. The dataset builders fill arrays from index 1
// and return null on failure; the diagram is then drawn without that dataset.
constexpr double kPi = 3.14159265358979323846;

// Gives the visible range and the tick range the same limits. CalcTicks comes last because it
// needs the values set above it. Only bit 0x1000 of the flags is cleared, so bits set before the
// call, as Polars does, survive it.
void SetAxis(CAxisData* a, double lo, double hi, double step, int minor) {
  a->range.minimum = a->range.tickMinimum = lo;
  a->range.maximum = a->range.tickMaximum = hi;
  a->range.step = step;
  a->range.minorTicks = uint8_t(minor);
  a->range.flags &= uint16_t(~0x1000u);
  a->CalcTicks();
}

// An XY dataset of n points from a function (arrays from index 1).
diagram::CXYDataSet* Curve(const char* text, int n, const std::function<void(int, double*, double*)>& f,
                           uint32_t color) {
  // One element more than n, as element 0 stays unused. f itself counts from 0: with n = 200 it is
  // called for 0 to 199 and fills elements 1 to 200.
  std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1);
  for (int i = 1; i <= n; ++i) f(i - 1, &x[size_t(i)], &y[size_t(i)]);
  auto* ds = new diagram::CXYDataSet();
  // On failure the new object is given back through Release and the caller gets null, which it has
  // to test for.
  if (!ds->CreateData(text, x.data(), y.data(), n, 9)) {
    ds->Release();
    return nullptr;
  }
  // The configuration is read, changed and written back, so that the settings not named here keep
  // their values.
  XYCONFIG2 cfg;
  XY_GetConfig(ds->LibraryHandle(), &cfg);
  cfg.curveLine.color = color;
  cfg.curveLine.width = 5;
  XY_SetConfig(ds->LibraryHandle(), cfg);
  ds->SetLegendText(text);
  return ds;
}

// Members are built in this order and destroyed in reverse, so the layer list goes before the page
// it points to, and the page before its document.
struct Page {
  ScratchStorage scratch;
  CZdxDoc doc;
  CDocPage page;
  CLayerList layers{&page};
  CLayer defaults;
  bool ok = false;
  Page() {
    // A failed Open is only remembered here. The page functions go on adding layers, and Save then
    // reports the failure and writes nothing.
    ok = scratch.Open();
    doc.SetRootStorage(scratch.root);
    page.SetDocument(&doc);
    defaults.SetPage(&page);
  }
  // This body runs before the members are destroyed, so the undo records go while the layers, page
  // and document still exist.
  ~Page() { page.GetUndoStack().Clear(); }
  // Makes a layer as a copy of defaults, hands it to the list and returns it for further setup.
  // The rectangle r serves twice: as the first frame and, kept in cells, as the limit Fit holds
  // the whole diagram to.
  CLayer* Add(int kind, const GdiRect& r, const char* title) {
    auto* l = new CLayer(defaults);
    l->SetRect(r);
    layers.AddLayer(l);
    l->SetName(layers.MakeUniqueName(nullptr, l).c_str());
    l->kind = kind;
    l->clipSides = 15;
    l->BlockPart().m_style.styleFlags = 2 | 4;
    l->BlockPart().m_style.fillColor = 0xF4F4F4;
    if (CXTitle* t = l->GetAxisList().GetXTitle()) t->SetText(title);
    cells.push_back({l, r});
    return l;
  }
  // The cells the layers were given: each layer is drawn with its whole
  // area (labels, titles, slices behind it) inside its cell, so that no
  // diagram paints over its neighbour's labels.
  std::vector<std::pair<CLayer*, GdiRect>> cells;
  // Moves each frame edge inwards by as much as the laid-out area sticks out on that side. If a
  // cell starts at 150 and the labels reach out to 110, the left edge moves from 150 to 190. A
  // changed frame is laid out and measured again, for at most three passes.
  void Fit(CLayer* l, const GdiRect& cell) {
    for (int pass = 0; pass < 3; ++pass) {
      const GdiRectL a = l->RecalcLayout();
      const GdiRect r = l->GetRect();
      const int left = std::max(0, int(cell.left - a.left)), right = std::max(0, int(a.right - cell.right));
      // (y runs up: top is the lower edge here)
      const int low = std::max(0, int(cell.top - a.top)), high = std::max(0, int(a.bottom - cell.bottom));
      if (!left && !right && !low && !high) return;
      const GdiRect n{r.left + left, r.top + low, r.right - right, r.bottom - high};
      // A frame under 200 units (20 mm) in either direction is refused; the one from the pass
      // before stays, even if its labels still overhang.
      if (n.right - n.left < 200 || n.bottom - n.top < 200) return;
      l->SetRect(n);
    }
  }
  bool Save(const std::string& path) {
    if (!ok) {
      std::fprintf(stderr, "kvpage: cannot make a scratch file for the point data\n");
      return false;
    }
    const int dpi = 100;
    // A4 at 100 dpi: 210 mm is cut to 826 pixels and 297 mm to 1169.
    GdiImageDC img(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), dpi);
    // Units are 0.1 mm with y running up from the top edge of the page, which is why the cells
    // have negative y values.
    img.SetMapMode(GDI_MM_LOMETRIC);
    img.SetWindowOrg(0, 0);
    for (auto& [l, cell] : cells) {
      l->SetupGraphics(&img);
      Fit(l, cell);
    }
    // This is a loop of its own so that the backgrounds are down before layers.Draw paints the
    // diagrams. The layout is computed again because the last pass of Fit can end with a new frame
    // that has not been laid out.
    for (CLayer* l : layers.Layers()) {
      l->DataSets().DeselectAll(nullptr, 0, 0);
      l->RecalcLayout();
      HANDL gc = l->SetupGraphics(&img);
      if (gc) l->DrawBackground(&img, gc);
    }
    layers.Draw(&img);
    for (CLayer* l : layers.Layers()) l->ReleaseGraphics();
    const bool ok = img.Save(path.c_str());
    if (ok) std::printf("wrote %s\n", path.c_str());
    else std::fprintf(stderr, "kvpage: %s\n", CannotWrite(path).c_str());
    return ok;
  }
};

const uint32_t kColors[] = {0xB04010, 0x1060D0, 0x20A030, 0x8030A0, 0x0090C0, 0x606060};

// Adds n curves whose humps wander to the right: slice s is centred on x = 3 + 0.8 * s, so A on 3
// and E on 6.2. x ends at 9.95 and y stays between 1.6 and 3.9, inside the fixed axes set at the
// end.
void AddSlices(CLayer* l, int n) {
  for (int s = 0; s < n; ++s) {
    char name[32];
    std::snprintf(name, sizeof name, "slice %c", 'A' + s);
    auto* ds = Curve(name, 200, [s](int i, double* x, double* y) {
      *x = i * 0.05;
      *y = 2 + 1.5 * std::exp(-std::pow(*x - 3 - 0.8 * s, 2)) + 0.4 * std::sin(*x * (2 + s));
    }, kColors[s % 6]);
    if (ds) {
      l->DataSets().AddDataSet(ds, 1);
      // The reference that came with Curve's new object is given up once the list has the dataset.
      ds->Release();
    }
  }
  SetAxis(l->AxisData(0), 0, 10, 2, 1);
  SetAxis(l->AxisData(1), 0, 5, 1, 1);
}

bool Waterfalls(const std::string& dir) {
  Page p;
  struct {
    const char* title;
    double w, h;
    uint16_t flags, mode;
    int step;
  } forms[4] = {{"normal order, labels by index", 2.5, 2, 1 | 2, 1, 1},
                {"reversed order", 2.5, 2, 1 | 4, 1, 1},
                {"negative width", -2.5, 2, 1, 1, 1},
                {"legend labels, every 2nd", 2, 1.5, 1, 3, 2}};
  for (int i = 0; i < 4; ++i) {
    const int c = i % 2, r = i / 2;
    // The negative-width form starts 25 mm further right. For i = 2, c is 0 and r is 1, so its
    // left edge is 450 instead of 200.
    const int shift = forms[i].w < 0 ? 250 : 0;
    CLayer* l = p.Add(2, GdiRect{c * 1000 + 200 + shift, -(r * 1400 + 1150), c * 1000 + 650 + shift, -(r * 1400 + 650)},
                      forms[i].title);
    l->waterfallWidth = forms[i].w;
    l->waterfallHeight = forms[i].h;
    l->waterfallFlags = forms[i].flags;
    l->waterfallLabelMode = forms[i].mode;
    l->waterfallLabelStep = forms[i].step;
    l->Config(2).gridFlags = 1 | 4 | 8;
    l->Config(2).tickFlags = 2;
    l->Config(2).gridPens[0] = {0, 1, 0xA0A0A0};
    l->Config(0).gridFlags = 1 | 4;
    l->Config(1).gridFlags = 1 | 4;
    l->Config(0).gridPens[0] = l->Config(1).gridPens[0] = {2, 1, 0x909090};
    AddSlices(l, 5);
  }
  return p.Save(dir + "/waterfall.png");
}

// The same rose goes into each form: 0 to 720 degrees in steps of 0.5, whatever the angle axis
// shows, with a radius between 0.5 and 4.7 against an axis end of 4.
bool Polars(const std::string& dir) {
  Page p;
  struct {
    const char* title;
    double a0, a1, r0, r1;
    uint16_t inner, cycle;
  } forms[4] = {{"0 to 720 degrees", 0, 720, 0, 4, 0, 2},
                {"sector 30 to 150, spoke cycle 2", 30, 150, 0, 4, 0, 2},
                {"inner radius 1.5 cm", 0, 360, 1, 4, 150, 3},
                {"inner radius beyond the outer: no data", 0, 360, 0, 4, 5000, 2}};
  for (int i = 0; i < 4; ++i) {
    const int c = i % 2, r = i / 2;
    CLayer* l = p.Add(3, GdiRect{c * 1050 + 150, -(r * 1400 + 1300), c * 1050 + 950, -(r * 1400 + 500)}, forms[i].title);
    // In units of 0.1 mm, so 150 is the 1.5 cm of the title. The frame is 800 units wide, which
    // leaves a radius of at most 400, and 5000 lies far beyond that.
    l->polar.value16[4] = forms[i].inner;
    l->polar.value16[1] = forms[i].cycle;
    // These bits have to be in place before SetAxis, which computes the ticks.
    l->AxisData(0)->range.flags |= 0x4000;
    l->AxisData(1)->range.flags |= 0x8000;
    SetAxis(l->AxisData(0), forms[i].a0, forms[i].a1, 30, 1);
    SetAxis(l->AxisData(1), forms[i].r0, forms[i].r1, 1, 1);
    l->Config(0).gridFlags = 1 | 2 | 8;
    l->Config(1).gridFlags = 1 | 2 | 4 | 8;
    l->Config(0).gridPens[0] = l->Config(1).gridPens[0] = {0, 1, 0x808080};
    l->Config(0).gridPens[1] = l->Config(1).gridPens[1] = {2, 1, 0xC0C0C0};
    // A rose that reaches beyond the outer radius, so the clip shows.
    auto* ds = Curve("rose", 1441, [](int k, double* x, double* y) {
      *x = k * 0.5;
      *y = 0.5 + 4.2 * std::fabs(std::cos(3 * *x * kPi / 180));
    }, kColors[i]);
    if (ds) {
      l->DataSets().AddDataSet(ds, 1);
      ds->Release();
    }
  }
  return p.Save(dir + "/polar.png");
}

// The matrix is filled column by column from index 1: i = 2, j = 1 is element 26, and i = 30, j =
// 25 is element 750, the last. x and y cover the same 0 to 10 and 0 to 5 that CreateMatrix is
// given.
diagram::CXYZDataSet* Surface() {
  const int rows = 25, cols = 30;
  std::vector<double> z(size_t(rows * cols) + 1);
  for (int i = 1; i <= cols; ++i)
    for (int j = 1; j <= rows; ++j) {
      const double x = (i - 1) * 10.0 / (cols - 1), y = (j - 1) * 5.0 / (rows - 1);
      z[size_t(j + rows * (i - 1))] = 2 * std::sin(x * 0.7) * std::cos(y * 0.9) + 0.2 * x;
    }
  auto* ds = new diagram::CXYZDataSet();
  // The defaults are applied only if the matrix was made; a failure of either step releases the
  // dataset.
  if (!ds->CreateMatrix("surface", z.data(), rows, cols, 0, 10, 0, 5) ||
      !ds->ApplyCreationDefaults(GetSharedMeasureContext())) {
    ds->Release();
    return nullptr;
  }
  SURFACECONFIG sc;
  XYZ_GetSURFACECONFIG(ds->LibraryHandle(), &sc);
  sc.displayType = 2;
  sc.gridLine = {0, 1, 0x404040};
  XYZ_SetSURFACECONFIG(ds->LibraryHandle(), &sc);
  return ds;
}

// Spreads 60 points along a spiral, turning 2.4 radians per point while the distance from (5, 2.5)
// grows with the square root of k. They stay within 0.5 to 9.5 in x and 0.3 to 4.7 in y, inside
// the box axes.
diagram::CXYZDataSet* Scattered() {
  const int n = 60;
  std::vector<double> x(n + 1), y(n + 1), z(n + 1);
  for (int k = 1; k <= n; ++k) {
    x[size_t(k)] = 5 + 4.5 * std::cos(k * 2.4) * std::sqrt(k / double(n));
    y[size_t(k)] = 2.5 + 2.2 * std::sin(k * 2.4) * std::sqrt(k / double(n));
    z[size_t(k)] = 1 + std::sin(x[size_t(k)]) + 0.3 * y[size_t(k)];
  }
  auto* ds = new diagram::CXYZDataSet();
  if (!ds->CreateScattered("scattered", x.data(), y.data(), z.data(), n) ||
      !ds->ApplyCreationDefaults(GetSharedMeasureContext())) {
    ds->Release();
    return nullptr;
  }
  return ds;
}

bool Boxes(const std::string& dir) {
  Page p;
  const double rotations[8] = {30, 75, 120, 165, 210, 255, 300, 315};
  for (int i = 0; i < 8; ++i) {
    const int c = i % 2, r = i / 2;
    char title[64];
    const bool open = i == 1 || i == 6, horizontal = i == 2 || i == 5;
    std::snprintf(title, sizeof title, "rotation %g%s%s", rotations[i], open ? ", open" : "",
                  horizontal ? ", horizontal labels" : "");
    CLayer* l = p.Add(0, GdiRect{c * 1050 + 150, -(r * 720 + 700), c * 1050 + 1000, -(r * 720 + 80)}, title);
    l->view.rotation = rotations[i];
    l->view.elevation = 25;
    // Bit 1 is dropped for the open boxes and bit 2 added for horizontal labels: i = 0 gives 1, i
    // = 1 gives 0 and i = 2 gives 3.
    l->box.value16 = uint16_t((open ? 0 : 1) | (horizontal ? 2 : 0));
    l->box.value32[1] = 8000;
    SetAxis(l->AxisData(0), 0, 10, 2, 1);
    SetAxis(l->AxisData(1), 0, 5, 1, 1);
    // The product in Surface lies between -2 and 2 and its slope adds 0 to 2, so this range holds
    // the whole surface.
    SetAxis(l->AxisData(2), -2, 4, 2, 1);
    for (int a = 0; a < 3; ++a) {
      l->Config(a).gridFlags = 1;
      l->Config(a).gridPens[0] = {2, 1, 0xA0A0A0};
      l->Config(a).labelFormat.height = -28;
    }
    if (CZTitle* t = l->GetAxisList().GetZTitle()) t->SetText("z");
    if (CYTitle* t = l->GetAxisList().GetYTitle()) t->SetText("y");
    diagram::CXYZDataSet* ds = i == 7 ? Scattered() : Surface();
    if (ds) {
      // Surface sets its display type itself; the scattered dataset gets the same one here.
      if (i == 7) {
        SURFACECONFIG sc;
        XYZ_GetSURFACECONFIG(ds->LibraryHandle(), &sc);
        sc.displayType = 2;
        XYZ_SetSURFACECONFIG(ds->LibraryHandle(), &sc);
      }
      l->DataSets().AddDataSet(ds, 1);
      ds->Release();
    }
  }
  return p.Save(dir + "/box3d.png");
}

}  // namespace

// -1 when the command is not this one.
int KvpageFormsCommand(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "forms") return -1;
  if (argc != 3) {
    std::fprintf(stderr, "usage: kvpage forms OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[2];
  std::error_code ec;
  // With the error_code overload a path that cannot be examined gives false instead of an
  // exception, and ends in the same message.
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "kvpage: %s is not a folder\n", dir.c_str());
    return 1;
  }
  // All three are drawn even when one fails.
  const bool waterfalls = Waterfalls(dir), polars = Polars(dir), boxes = Boxes(dir);
  // The results were stored first because a chain of calls joined by && would stop at the first
  // failure.
  return waterfalls && polars && boxes ? 0 : 1;
}
