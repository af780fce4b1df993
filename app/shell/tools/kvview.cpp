// The page window outside the program: a document with four diagrams in a
// child frame, photographed at fit, zoom 2 and zoom 1.2, and timed (render
// into the back buffer, copy to the window, one scroll step).
//   kvview shots OUTDIR [POINTS]
//   kvview bench POINTS
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QScrollBar>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "lm_data/xy.h"
#include "model/axis_data.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "shell/display_reach.h"
#include "shell/page_frame.h"
#include "shell/page_window.h"
#include "storage/cfb.h"
#include "xlib/x_numbers.h"
#include "xlib/x_file.h"
#include "xlib/x_util.h"
#include "zd_doc/zd_doc.h"
#include "kv_version.h"

namespace {

// The datasets keep their points in a compound file of the document.
struct Scratch {
  // Stays empty until mkstemp has made the file, so the destructor removes nothing after a failed
  // Open.
  std::string path;
  stg::StoragePtr root;
  bool Open() {
    std::string templ = std::filesystem::temp_directory_path().string() + "/kvview-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    // mkstemp rewrites the six X's in place, so it needs a writable copy that ends in a zero.
    buf.push_back(0);
    const int fd = mkstemp(buf.data());
    if (fd < 0) return false;
    // Only the unique name is wanted; create_file opens the path itself and, with STGM_CREATE,
    // replaces the empty file.
    close(fd);
    path = buf.data();
    return stg::succeeded(
        stg::create_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE, 512, &root));
  }
  ~Scratch() {
    // The storage is let go before its file is removed; left to the member's own destruction, that
    // would happen after the removal.
    root.reset();
    if (!path.empty()) std::remove(path.c_str());
  }
};

// Four diagrams of `points` points each on the document's first page.
bool BuildPage(CZdxDoc& doc, int points) {
  doc.AddPage(doc.NewPageEntry(), true);
  doc.ShowPage(0);
  CDocPage* page = doc.GetCurrentPage();
  if (!page || !page->GetLayerList()) return false;
  CLayerList& layers = *page->GetLayerList();
  CLayer defaults;
  defaults.SetPage(page);
  static const uint32_t kColors[] = {0xB04010, 0x1060D0, 0x20A030, 0x8030A0};
  for (int d = 0; d < 4; ++d) {
    auto* l = new CLayer(defaults);
    // Column and row of a 2 x 2 grid, y growing more negative down the page: d = 3 gives c = 1, r
    // = 1 and the rectangle {1150, -2600, 1850, -1600}.
    const int c = d % 2, r = d / 2;
    l->SetRect(GdiRect{c * 950 + 200, -(r * 1350 + 1250), c * 950 + 900, -(r * 1350 + 250)});
    layers.AddLayer(l);
    l->SetName(layers.MakeUniqueName(nullptr, l).c_str());
    for (int a = 0; a < 2; ++a) l->AxisData(a)->range.flags = AXIS_AUTO;
    // The samples fill slots 1 to points and slot 0 stays 0, hence the extra element, while
    // CreateData is told the count without it.
    std::vector<double> y(size_t(points) + 1);
    for (int i = 1; i <= points; ++i)
      y[size_t(i)] = std::sin(i * 6.283 * (d + 1) / points) + 0.25 * std::sin(i * 0.0371 * (d + 2));
    auto* ds = new diagram::CXYDataSet();
    if (!ds->CreateData("curve", nullptr, y.data(), points, 9)) {
      // On failure the dataset is in no list yet, so this reference is the one to give up; the
      // layer already belongs to the page's list.
      ds->Release();
      return false;
    }
    XYCONFIG2 cfg;
    // Read whole, changed in a few fields and written back, so that the other settings keep their
    // values.
    XY_GetConfig(ds->LibraryHandle(), &cfg);
    cfg.curveLine.color = kColors[d];
    cfg.curveLine.width = 4;
    cfg.xValuesFlag = 0, cfg.xStart = 0, cfg.xStep = 1;
    XY_SetConfig(ds->LibraryHandle(), cfg);
    l->DataSets().AddDataSet(ds, 1);
    // Gives up this function's reference; from here on the layer's list is what keeps the dataset.
    ds->Release();
    l->DataSets().DeselectAll(nullptr, 0, 0);
    // Comes after the rectangle, the axis flags and the curve are in place, since the layout
    // depends on them.
    l->RecalcLayout();
  }
  // Building the page must not count as steps that can be undone.
  page->GetUndoStack().Clear();
  return true;
}

// Handling events can post new ones, so several passes are made; it does not wait for timers that
// are not yet due.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

int Shots(const std::string& dir, int points) {
  // Declared before the document, so it is destroyed after it and the storage file outlasts the
  // datasets that use it.
  Scratch scratch;
  if (!scratch.Open()) return 1;
  CZdxDoc doc;
  doc.OnNewDocument();
  doc.SetRootStorage(scratch.root);
  if (!BuildPage(doc, points)) return 1;
  doc.AddPage(doc.NewPageEntry(), true);
  QMdiArea area;
  area.resize(1000, 760);
  area.show();
  auto* frame = new CZdFrame(&doc);
  area.addSubWindow(frame);
  frame->resize(900, 700);
  frame->ActivateFrame(1);
  area.setActiveSubWindow(frame);
  Settle();
  CZdxViewWnd* view = frame->GetActiveView();
  if (!view) return 1;
  view->OnActivateView(true);
  // Holds view by reference, so after the switch to the second page it repaints the new view. The
  // picture is of the whole MDI area, not of the view alone.
  auto shot = [&](const char* name) {
    Settle();
    view->viewport()->repaint();
    const std::string path = dir + "/" + name;
    const bool ok = area.grab().save(QString::fromStdString(path));
    std::printf("%s %s (zoom %.3f)\n", ok ? "wrote" : "cannot write", path.c_str(), view->Zoom());
    return ok;
  };
  bool ok = shot("fit.png");
  view->ZoomToRect(2.0, nullptr);
  view->ScrollToPosition({800, -1100});
  // &= still calls shot after an earlier failure, so one unwritable picture does not stop the rest
  // but does make the status 1.
  ok &= shot("zoom2.png");
  view->OnZoomOut();  // state 1 after an explicit zoom: fit
  view->OnZoomOut();  // half of fit
  view->OnZoomOut();  // 1.2
  ok &= shot("zoom12.png");
  // Back to fit; the upper left diagram selected, then its axes zoomed to a
  // band over the middle of its data.
  view->OnZoomOut();
  CLayerList* layers = doc.GetCurrentPage()->GetLayerList();
  // The first diagram is expected at index 1; with a shorter list the two pictures that need it
  // are skipped without an error.
  CLayer* first = layers->Layers().size() > 1 ? layers->Layers()[1] : nullptr;
  if (first) {
    layers->DeselectAll(nullptr);
    layers->Select(first, nullptr);
    // Has the next repaint draw the buffer again; otherwise it would copy the picture made before
    // the selection.
    view->SetRedrawBuffer(1);
    ok &= shot("selected.png");
    const GdiRect r = first->GetRect();
    // The middle third each way: {200, -1250, 900, -250} gives 700 / 3 = 233 and 1000 / 3 = 333,
    // so the corners are (433, -917) and (667, -583).
    GdiPoint band[2] = {{r.left + (r.right - r.left) / 3, r.top + (r.bottom - r.top) / 3},
                        {r.right - (r.right - r.left) / 3, r.bottom - (r.bottom - r.top) / 3}};
    // The band is given in device coordinates, while the diagram's rectangle is in page units.
    view->GetDC()->LPtoDP(band, 2);
    // The command of the cursor bar's Z+ button; it and the band must both be set before OnZoomIn
    // acts on them.
    view->OnAxisRange(32951);
    view->SetRubberBand({band[0].x, band[0].y, band[1].x, band[1].y});
    view->OnZoomIn();
    ok &= shot("axis-zoom.png");
  }
  // The second page shows the first underneath.
  doc.ShowPage(1);
  if (CDocPage* second = doc.GetCurrentPage()) {
    second->m_linkedPageName = doc.Entry(0).name;
    second->GetLayerList()->DeselectAll(nullptr);
    frame->SyncWithDocument();
    // Fetched again, as the frame may show another view after the sync.
    view = frame->GetActiveView();
    if (view) {
      view->OnActivateView(true);
      ok &= shot("linked.png");
    }
  }
  // Deleted while the document it points to still lives; on the early return above, the area
  // deletes it as its child.
  delete frame;
  return ok ? 0 : 1;
}

int Bench(int points) {
  Scratch scratch;
  if (!scratch.Open()) return 1;
  CZdxDoc doc;
  doc.OnNewDocument();
  doc.SetRootStorage(scratch.root);
  if (!BuildPage(doc, points)) return 1;
  CZdxViewWnd view(&doc, doc.GetCurrentPage());
  view.resize(1920, 1080);
  view.show();
  Settle();
  view.OnInitialUpdate();
  view.OnActivateView(true);
  view.viewport()->repaint();  // first render: datasets read their points
  // The fastest of five runs counts, which leaves out delays from other work on the machine; the
  // start values exceed any real time.
  double best = 1e300, bestCopy = 1e300, bestScroll = 1e300;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer t;
    // Makes the first repaint below render; the second finds the buffer current and only copies
    // it.
    view.SetRedrawBuffer(1);
    t.start();
    view.viewport()->repaint();
    best = std::min(best, t.nsecsElapsed() / 1e6);
    t.start();
    view.viewport()->repaint();  // copy only
    bestCopy = std::min(bestCopy, t.nsecsElapsed() / 1e6);
  }
  // At zoom 2 the page is larger than the window, so there is room to scroll. The repaint that
  // follows keeps the new zoom's render out of the first step's time.
  view.SetScrollSizes(GDI_MM_LOMETRIC, 1974, 2842, 2.0);
  view.viewport()->repaint();
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer t;
    t.start();
    // Steps alternate down and up, so the position stays within one line of the start and each
    // step really moves.
    view.OnScroll(SB_VERT, i % 2 ? SB_LINEUP : SB_LINEDOWN, 0);
    view.viewport()->repaint();
    bestScroll = std::min(bestScroll, t.nsecsElapsed() / 1e6);
  }
  std::printf("korvane render_ms %.1f copy_ms %.2f scroll_ms %.1f (4 diagrams x %d points, 1920x1080)\n", best,
              bestCopy, bestScroll, points);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  const std::string cmd = argc > 1 ? argv[1] : "";
  const char* usage = "usage: kvview shots OUTDIR [POINTS] | kvview bench POINTS\n";
  // Help and version are answered before the display checks, so they work without a session.
  if (cmd == "--help") return std::fputs(usage, stdout), 0;
  if (cmd == "--version") return std::printf("kvview (Korvane) %s\n", KV_VERSION), 0;
  if (cmd.size() > 1 && cmd[0] == '-') return std::fprintf(stderr, "kvview: unknown option %s\n%s", cmd.c_str(), usage), 2;
  // Without any display Qt would abort (status 134, a core): said instead.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as missing.
  if (!(platform && *platform) && !(display && *display) && !(wayland && *wayland)) {
    std::fprintf(stderr,
                 "kvview: no display: kvview needs a graphical session (DISPLAY or WAYLAND_DISPLAY), or "
                 "QT_QPA_PLATFORM=offscreen\n");
    return 1;
  }
  // The result names the display that did not answer and is empty when there is nothing to report;
  // it must be asked before QApplication tries to connect.
  if (const std::string x = UnreachableDisplay(argc, argv); !x.empty()) {
    std::fprintf(stderr,
                 "kvview: cannot reach the display %s: no X server answers there; name one that does in DISPLAY, "
                 "or QT_QPA_PLATFORM=offscreen\n",
                 x.c_str());
    return 1;
  }
  x_ensure_runtime_dir();
  QApplication app(argc, argv);
  // Must follow QApplication, whose constructor takes the locale from the environment on Unix and
  // could bring in a decimal comma.
  x_numeric_locale_c();
  kv_register_page_model();
  if (cmd == "shots" && argc >= 3) {
    // The output folder is made when missing; a name taken by something
    // else is said before anything is drawn.
    std::error_code ec;
    std::filesystem::create_directories(argv[2], ec);
    // The folder test decides, not ec, which only adds the reason to the message.
    if (!std::filesystem::is_directory(argv[2])) {
      std::fprintf(stderr, "kvview: cannot write into %s: it is no folder%s%s\n", argv[2], ec ? ": " : "",
                   ec ? ec.message().c_str() : "");
      return 1;
    }
    // Without POINTS 2000 are drawn; atoi turns text that is no number into 0.
    return Shots(argv[2], argc > 3 ? std::atoi(argv[3]) : 2000);
  }
  if (cmd == "bench" && argc >= 3) return Bench(std::atoi(argv[2]));
  // Reached with no command, an unknown one or one lacking its argument; status 2 marks wrong
  // usage, 1 a failed run.
  std::fputs(usage, stderr);
  return 2;
}
