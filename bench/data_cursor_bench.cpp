// Speed of the diagram tools on large datasets: data-cursor moves with the
// value window listed each time over a diagram of one N-point float32
// dataset and nine M-point datasets sharing its x values; a point edit with
// undo on the N-point dataset; moving a diagram of 2e6 points with the
// mouse (no repaint while the mouse moves).
//   data_cursor_bench [--n N] [--others M] [--moves K] [--dir DIR]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diagram/data_cursor.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_tools.h"
#include "lm_data/xy.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/brenvik_settings.h"
#include "model/page_view.h"
#include "storage/cfb.h"
#include "zd_doc/zd_doc.h"

namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A dataset of n points with x = 0, 1, ..., n - 1 (generated) and a
// smooth y, stored as float32 in the document.
diagram::CXYDataSet* Make(CLayer* l, long n, int k) {
  std::vector<double> y(size_t(n) + 1);
  for (long i = 1; i <= n; ++i) y[size_t(i)] = std::sin(double(i) * 1e-5 * (k + 1)) * 100;
  auto* ds = new diagram::CXYDataSet();
  if (!ds->CreateData("bench", nullptr, y.data(), int32_t(n), DS_FLOAT32)) return nullptr;
  XYCONFIG2 c;
  XY_GetConfig(ds->LibraryHandle(), &c);
  c.xValuesFlag = 0;
  c.xStart = 0;
  c.xStep = 1;
  XY_SetConfig(ds->LibraryHandle(), c);
  l->DataSets().AddDataSet(ds, 1);
  ds->Release();
  return ds;
}

}  // namespace

int main(int argc, char** argv) {
  long n = 10000000, others = 1000000, moves = 10000;
  std::string dir = "/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--n")) n = std::atol(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--others")) others = std::atol(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--moves")) moves = std::atol(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  const std::string path = dir + "/cursor_bench.zdx";
  stg::StoragePtr root;
  if (stg::create_file(path, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, 512, &root) !=
      stg::S_OK)
    return 1;
  GetBrenvikSettings().UpdateHandleRect(96, 96);
  int rc = 0;
  {
    CZdxDoc doc;
    doc.SetRootStorage(root);
    CDocPage page;
    page.SetDocument(&doc);
    CHeadlessView view(1600, 1000, 96);
    CLayerList list(&page);
    auto* l = new CLayer();
    l->SetRect(GdiRect{100, -2500, 4100, -100});
    list.AddLayer(l);
    const double t0 = NowMs();
    diagram::CXYDataSet* big = Make(l, n, 0);
    for (int k = 1; k < 10 && big; ++k)
      if (!Make(l, others, k)) big = nullptr;
    if (!big) {
      std::fprintf(stderr, "data_cursor_bench: the datasets cannot be made\n");
      return 1;
    }
    AXISRANGE& xr = l->AxisData(0)->range;
    xr.minimum = xr.tickMinimum = 0;
    xr.maximum = xr.tickMaximum = double(others - 1);
    xr.step = double(others) / 10;
    AXISRANGE& yr = l->AxisData(1)->range;
    yr.minimum = yr.tickMinimum = -100;
    yr.maximum = yr.tickMaximum = 100;
    yr.step = 50;
    l->RecalcLayout();
    page.GetUndoStack().Clear();
    std::printf("setup: %ld + 9 x %ld points in %.0f ms\n", n, others, NowMs() - t0);

    // Cursor moves: the value window is listed at every move (all ten
    // datasets share the x axis).
    l->DataSets().DeselectAll(nullptr, 0, 0);
    l->DataSets().SelectDataSet(big, nullptr, 0, 0);
    GdiDC* dc = view.GetDC();
    std::string msg;
    if (!ToggleDataCursor(l, &view, dc, &msg)) {
      std::fprintf(stderr, "data_cursor_bench: cursor refused: %s\n", msg.c_str());
      return 1;
    }
    CM2Cursor& c = DataCursorOf(l);
    GdiPoint a{150, -1300}, b{4050, -1300};
    dc->LPtoDP(&a, 1);
    dc->LPtoDP(&b, 1);
    const double t1 = NowMs();
    long moved = 0;
    for (long i = 0; i < moves; ++i) {
      const int x = a.x + int((b.x - a.x) * double((i * 7919) % moves) / double(moves));
      moved += c.MoveTo(&view, dc, x, a.y);
    }
    const double perMove = (NowMs() - t1) / double(moves);
    std::printf("korvane cursor moves: %ld of %ld, %.4f ms a move (value window of %d rows listed each time)\n",
                moved, moves, perMove, c.dialog ? c.dialog->RowCount() : 0);
    c.Stop(dc);

    // A point edit with undo on the big dataset.
    CLayerTools& tools = LayerToolsOf(&list);
    tools.SelectLayer(l, &view);
    tools.pointEdit.active = 1;
    tools.SetTool(&view, dc, 22);
    HANDL gc = l->SetupGraphics(dc);
    GdiPoint p;
    double xs[2], ys[2];
    XY_GetData(big->LibraryHandle(), xs, ys, 5001, 1, 0);
    G_WCtoLC(gc, xs[1], ys[1], &p);
    GdiPoint d = p;
    dc->LPtoDP(&d, 1);
    const double t2 = NowMs();
    tools.OnLButtonDown(&view, dc, MK_LBUTTON, d.x, d.y);
    tools.OnMouseMove(&view, dc, MK_LBUTTON, d.x, d.y - 40);
    const int set = tools.OnLButtonUp(&view, dc, 0, d.x, d.y - 40);
    const double editMs = NowMs() - t2;
    const double t3 = NowMs();
    page.GetUndoStack().Undo();
    const double undoMs = NowMs() - t3;
    std::printf("korvane point edit on %ld points: %s %.2f ms, undo %.2f ms\n", n, set ? "set" : "NOT SET", editMs,
                undoMs);
    tools.pointEdit.active = 0;
    tools.SetTool(&view, dc, 22);

    // Moving the diagram with the mouse: frames only, no repaint.
    GdiPoint down{4100, -600};  // the right border, away from handles and data
    dc->LPtoDP(&down, 1);
    const int repaints = tools.repaints;
    tools.OnLButtonDown(&view, dc, MK_LBUTTON, down.x, down.y);
    tools.OnTimer(&view, dc, PRESS_TIMER, 0, 0);
    const double t4 = NowMs();
    const int steps = 1000;
    for (int i = 0; i < steps; ++i) tools.OnMouseMove(&view, dc, MK_LBUTTON, down.x + i % 200, down.y + i % 100);
    const double dragMs = (NowMs() - t4) / steps;
    const int during = tools.repaints - repaints;
    tools.OnLButtonUp(&view, dc, 0, down.x + 50, down.y + 50);
    std::printf("korvane diagram drag: %.4f ms a mouse move, %d repaints while moving, %d at the release\n", dragMs,
                during, tools.repaints - repaints - during);
    if (!set || during) rc = 1;
  }
  root.reset();
  std::remove(path.c_str());
  return rc;
}
