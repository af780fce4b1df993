// The page window resized: a page laid out as `kvpage plot DATA --diagrams N`
// lays it out (framed diagrams in two columns, one dataset of the file's
// values each) shown fitted in a page view, which is resized through a
// round of window sizes; each resize's repaint (new back buffer, the page
// rendered whole, the copy to the window) is timed, best of the rounds.
// Prints per size the pixels the page covers and the resolution at which
// `kvpage plot` draws a PNG of the same pixel size.
//   page_resize_bench DATA.txt [DIAGRAMS] [ROUNDS]
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "lm_data/xy.h"
#include "model/axis_data.h"
#include "model/block_script.h"
#include "model/brenvik_settings.h"
#include "model/doc_page.h"
#include "shell/page_window.h"
#include "storage/cfb.h"
#include "xlib/x_util.h"
#include "zd_doc/zd_doc.h"

namespace {

struct Scratch {
  std::string path;
  stg::StoragePtr root;
  bool Open() {
    std::string templ = std::filesystem::temp_directory_path().string() + "/kvresize-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    const int fd = mkstemp(buf.data());
    if (fd < 0) return false;
    close(fd);
    path = buf.data();
    return stg::succeeded(
        stg::create_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE, 512, &root));
  }
  ~Scratch() {
    root.reset();
    if (!path.empty()) std::remove(path.c_str());
  }
};

// The diagrams of `kvpage plot` on the document's first page: the same
// cells, frames, colours and axis settings.
bool BuildPage(CZdxDoc& doc, const std::vector<double>& y, long diagrams, const std::string& name) {
  doc.AddPage(doc.NewPageEntry(), true);
  doc.ShowPage(0);
  CDocPage* page = doc.GetCurrentPage();
  if (!page || !page->GetLayerList()) return false;
  CLayerList& layers = *page->GetLayerList();
  CLayer defaults(GetBrenvikSettings().DefaultLayer());
  defaults.BlockPart().m_style.styleFlags |= 2;
  const int cols = diagrams > 3 ? 2 : 1;
  const long rows = (diagrams + cols - 1) / cols;
  const int cellW = 2100 / cols, cellH = int(2970 / rows);
  for (long d = 0; d < diagrams; ++d) {
    auto* l = new CLayer(defaults);
    const int c = int(d % cols), r = int(d / cols);
    const int below = std::min(200, cellH * 3 / 10), above = std::min(150, cellH / 8);
    l->SetRect(GdiRect{c * cellW + 250, -(r * cellH + cellH - below), c * cellW + cellW - 100, -(r * cellH + above)});
    layers.AddLayer(l);
    l->SetName(layers.MakeUniqueName(nullptr, l).c_str());
    for (int a = 0; a < 2; ++a) l->AxisData(a)->range.flags = AXIS_AUTO;
    auto* ds = new diagram::CXYDataSet();
    if (!ds->CreateData(name.c_str(), nullptr, y.data(), int32_t(y.size() - 1), GetBrenvikSettings().XYDataFormat())) {
      ds->Release();
      return false;
    }
    XYCONFIG2 cfg;
    XY_GetConfig(ds->LibraryHandle(), &cfg);
    cfg.curveLine.color = 0xB04010;
    cfg.curveLine.width = 2;
    cfg.xValuesFlag = 0, cfg.xStart = 0, cfg.xStep = 1;
    XY_SetConfig(ds->LibraryHandle(), cfg);
    const bool added = l->DataSets().AddDataSet(ds, 1);
    ds->Release();
    if (!added) return false;
    l->DataSets().DeselectAll(nullptr, 0, 0);
    l->RecalcLayout();
  }
  layers.DeselectAll(nullptr);
  page->GetUndoStack().Clear();
  return true;
}

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: page_resize_bench DATA.txt [DIAGRAMS] [ROUNDS]\n");
    return 2;
  }
  const long diagrams = argc > 2 ? std::atol(argv[2]) : 20;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "page_resize_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<double> y(1, 0.0);  // points count from 1
  for (double v; in >> v;) y.push_back(v);
  if (y.size() < 2 || diagrams < 1 || diagrams > 64 || rounds < 1) {
    std::fprintf(stderr, "page_resize_bench: no values, or diagrams not 1..64, or rounds below 1\n");
    return 2;
  }
  x_ensure_runtime_dir();
  QApplication app(argc, argv);
  kv_register_page_model();
  Scratch scratch;
  if (!scratch.Open()) return 1;
  CZdxDoc doc;
  doc.OnNewDocument();
  doc.SetRootStorage(scratch.root);
  if (!BuildPage(doc, y, diagrams, argv[1])) {
    std::fprintf(stderr, "page_resize_bench: the page cannot be built\n");
    return 1;
  }
  CZdxViewWnd view(&doc, doc.GetCurrentPage());
  view.SetScreenResolution(96 / 25.4, 96 / 25.4);
  view.resize(640, 480);  // none of the sizes below
  view.show();
  Settle();
  view.OnInitialUpdate();
  view.OnActivateView(true);
  view.viewport()->repaint();  // the first render: the datasets read their points
  const struct {
    int w, h;
  } sizes[] = {{800, 600}, {1200, 900}, {1600, 1200}, {1920, 1080}, {1000, 1400}};
  const int n = int(sizeof sizes / sizeof sizes[0]);
  std::vector<double> best(size_t(n), 1e300), again(size_t(n), 1e300);
  std::vector<int> pagePx(size_t(n), 0), pageW(size_t(n), 0);
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < n; ++i) {
      const int before = view.RenderCount();
      QElapsedTimer t;
      t.start();
      view.resize(sizes[i].w, sizes[i].h);
      Settle();
      const double settled = t.nsecsElapsed() / 1e6;
      view.viewport()->repaint();
      const double ms = t.nsecsElapsed() / 1e6;
      if (std::getenv("KV_RESIZE_TRACE"))
        std::fprintf(stderr, "%dx%d resize+events %.1f ms, renders %d, total %.1f ms\n", sizes[i].w, sizes[i].h,
                     settled, view.RenderCount() - before, ms);
      if (view.RenderCount() == before) {
        std::fprintf(stderr, "page_resize_bench: the resize to %dx%d rendered nothing\n", sizes[i].w, sizes[i].h);
        return 1;
      }
      best[size_t(i)] = std::min(best[size_t(i)], ms);
      // The same page rendered again at this size, without a resize.
      view.SetRedrawBuffer(1);
      t.start();
      view.viewport()->repaint();
      again[size_t(i)] = std::min(again[size_t(i)], t.nsecsElapsed() / 1e6);
      // The pixels the fitted page covers.
      GdiPoint corners[2] = {{0, 0}, {2100, -2970}};
      view.GetDC()->LPtoDP(corners, 2);
      pageW[size_t(i)] = std::abs(corners[1].x - corners[0].x);
      pagePx[size_t(i)] = std::abs(corners[1].y - corners[0].y);
    }
  }
  for (int i = 0; i < n; ++i) {
    const double dpi = pagePx[size_t(i)] / (297 / 25.4);
    std::printf("window %dx%d page %dx%d px dpi %.0f repaint_ms %.1f rerender_ms %.1f (%ld diagrams x %zu points)\n",
                sizes[i].w, sizes[i].h, pageW[size_t(i)], pagePx[size_t(i)], dpi, best[size_t(i)], again[size_t(i)],
                diagrams, y.size() - 1);
  }
  return 0;
}
