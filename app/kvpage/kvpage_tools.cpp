// kvpage's `tools` command: fixed mouse and key sequences replayed on a
// headless page view, one PNG of the view's back buffer per step, and one
// line of state per step on standard output.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/brenvik_settings.h"
#include "diagram/axis_range_cmds.h"
#include "model/frame_draw.h"
#include "diagram/data_cursor.h"
#include "diagram/dataset.h"
#include "kvpage_scratch.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_tools.h"
#include "lm_data/xy.h"
#include "lm_data/xyz.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/page_view.h"
#include "storage/cfb.h"
#include "zd_doc/zd_doc.h"

namespace {

// An XYZ dataset on a diagram: isolines of a matrix.
class IsoDataSet : public diagram::CDataSet {
 public:
  // Takes over the handle: the destructor destroys it, so a handle belongs to one IsoDataSet and
  // its creator must not destroy it as well.
  explicit IsoDataSet(DATASETHANDLE h) { m_lib = h; }
  ~IsoDataSet() override {
    if (m_lib) XYZ_Destroy(m_lib);
  }
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  // No isoline state is saved here and RestoreUndoState is empty, so this data set holds nothing
  // from which an undo could rebuild deleted lines or labels.
  int SaveUndoState(int, int) override { return 0; }
  void RestoreUndoState(UNDORECORD*) override {}
  // Answers to the one type name only. A data set without a script handle answers 1 instead of 0,
  // so callers can still tell that the type matches; a null or different name gives 0.
  int GetHandleOfType(const char* t) const override {
    return t && std::strcmp(t, "OBJ_XYZDATASET") == 0 ? (m_script ? m_script : 1) : 0;
  }
  int Draw(HANDL gc, int, stg::Storage*) override {
    // The update runs once, with the first context drawn to, and nothing in this class resets the
    // flag. Code that changes the matrix later has to clear m_updated, or the plot keeps the old
    // lines.
    if (!m_updated) XYZ_Update(m_lib, gc, 1), m_updated = true;
    return XYZ_Plot(m_lib, gc, 0);
  }
  int HitTest(HANDL gc, const GdiRect& r, int flags) override {
    // The page rectangle becomes world coordinates through the axis scales of gc. Its corners can
    // come out in either order, because page y and world y need not run the same way, hence the
    // min and max below.
    double x0, y0, x1, y1;
    G_LCtoWC(gc, r.left, r.top, &x0, &y0);
    G_LCtoWC(gc, r.right, r.bottom, &x1, &y1);
    // The library call takes the y range before the x range; swapping the pairs would still
    // compile.
    return XYZ_IsClicked(m_lib, gc, std::min(y0, y1), std::max(y0, y1), std::min(x0, x1), std::max(x0, x1), flags);
  }
  int GetXRange(double* lo, double* hi, int) override { return XYZ_GetXRange(m_lib, lo, hi); }
  int GetYRange(double* lo, double* hi, int) override { return XYZ_GetYRange(m_lib, lo, hi); }
  bool m_updated = false;
};

// Replays one fixed session on a page held in memory. Build makes the document, two diagrams and
// the tools; Run then sends mouse, key and timer events in page coordinates through Down, Move, Up
// and Key, and calls Step after each stage to save the picture and print the state. The steps
// build on one another, so inserting or moving one changes the pictures after it. Paint and Step
// share the seen counters, which decide whether the buffer is redrawn.
class Replay {
 public:
  // 620 by 877 pixels is an A4 page at 75 dpi: 210 / 25.4 * 75 is 620 and 297 / 25.4 * 75 is 877.
  Replay(const std::string& out) : m_out(out), m_view(620, 877, 75), m_layers(&m_page) {}

  bool Build() {
    // The storage has to be open and attached to the document before the first CreateData, since
    // the points go into its streams. This is also the only failure Build reports.
    if (!m_scratch.Open()) return false;
    m_doc.SetRootStorage(m_scratch.root);
    m_page.SetDocument(&m_doc);
    // The same 75 dpi as the view, so that the handles are sized for its pixels.
    GetBrenvikSettings().UpdateHandleRect(75, 75);
    // Two diagrams sharing nothing, a sine and a damped wave.
    for (int d = 0; d < 2; ++d) {
      auto* l = new CLayer();
      // Page y is negative downwards, and the lower edge comes before the upper one: the first
      // diagram spans -1200 to -300, the second -2250 to -1450.
      l->SetRect(d == 0 ? GdiRect{300, -1200, 1800, -300} : GdiRect{300, -2250, 1800, -1450});
      m_layers.AddLayer(l);
      l->SetName(m_layers.MakeUniqueName(nullptr, l).c_str());
      for (int a = 0; a < 2; ++a) l->AxisData(a)->range.flags |= AXIS_AUTO;
      // Element 0 is a filler. The 41 points sit at 1 to 41, with x running from 0 to 40 * 0.25 =
      // 10.
      std::vector<double> x(1, 0.0), y(1, 0.0);
      for (int i = 0; i < 41; ++i) {
        x.push_back(i * 0.25);
        y.push_back(d == 0 ? std::sin(i * 0.25) * 4 + 5 : std::exp(-i * 0.05) * std::cos(i * 0.5) * 4 + 5);
      }
      auto* ds = new diagram::CXYDataSet();
      ds->CreateData(d == 0 ? "sine" : "wave", x.data(), y.data(), 41, 10);
      XYCONFIG2 cfg;
      XY_GetConfig(ds->LibraryHandle(), &cfg);
      cfg.curveLine.color = d == 0 ? 0xB04010 : 0x1060D0;
      cfg.curveLine.width = 6;
      XY_SetConfig(ds->LibraryHandle(), cfg);
      l->DataSets().AddDataSet(ds, 1);
      // Gives up the creator's reference. The diagram's list keeps the data set from here on, and
      // Run fetches it from there.
      ds->Release();
      l->RecalcLayout();
    }
    // m_tools is null until this line, so Paint, Step and the event helpers may only be called
    // after Build has succeeded.
    m_tools = &LayerToolsOf(&m_layers);
    // Building the page must not count as an edit, or the undo name printed by each step would
    // start with it.
    m_page.GetUndoStack().Clear();
    // The page starts with the upper diagram alone selected.
    m_tools->DeselectAll(&m_view, nullptr);
    m_tools->SelectLayer(m_layers.Layers()[0], &m_view);
    return true;
  }

  // A full repaint of the back buffer, as the view does after an
  // invalidation.
  void Paint() {
    GdiDC* dc = m_view.GetDC();
    const GdiPen op = dc->SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
    const GdiBrush ob = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, 0xFFFFFF, 0});
    // The white rectangle reaches past the page on all sides, so no remains of the last picture
    // survive at the edges. The null pen keeps it without an outline.
    dc->Rectangle(-10, 10, 2200, -3000);
    dc->SelectBrush(ob);
    dc->SelectPen(op);
    // The frames come before the contents and the selection marks after them, so the marks stay
    // visible on top.
    for (CLayer* l : m_layers.Layers()) {
      HANDL gc = l->SetupGraphics(dc);
      BLOCKSTYLE frame;
      frame.styleFlags = 2;
      const GdiRect r = l->GetRect();
      DrawFrameRect(dc, gc, r.left, r.top, r.right, r.bottom, frame);
    }
    m_layers.Draw(dc);  // with the data cursors
    for (CLayer* l : m_tools->selection) l->BlockPart().DrawSelection(dc, 1);
    if (m_tools->pointEdit.bandShown) {
      // The band stays on top of a repaint.
      m_tools->pointEdit.bandShown = false;
      m_tools->DrawPointBand(dc);
    }
    // Taken at the end, so that requests raised during the painting itself do not cause another
    // repaint in the next Step.
    m_seenRepaints = m_tools->repaints;
    m_seenInvalidations = m_view.m_invalidations;
  }

  void Step(const char* name) {
    // Repaints only when a counter has moved since the last Paint. Otherwise the buffer is saved
    // as the tools left it, with whatever they drew straight onto the DC during a drag.
    if (m_tools->repaints != m_seenRepaints || m_view.m_invalidations != m_seenInvalidations) Paint();
    // Counted up before use, so the first picture is 01-start.png.
    ++m_step;
    char file[64];
    std::snprintf(file, sizeof file, "%02d-%s.png", m_step, name);
    const std::string path = m_out + "/" + file;
    // A failed save is only remembered. The replay goes on and Run reports it once at the end.
    if (!m_view.Image().Save(path.c_str())) m_failed = true;
    std::printf("%-22s mode %d tool %d tracking %d sel", name, m_tools->mode, m_tools->tool, m_tools->tracking);
    for (CLayer* l : m_tools->selection) std::printf(" %s", l->GetName().c_str());
    std::printf(" | undo \"%s\" |", m_page.GetUndoStack().GetUndoName().c_str());
    for (CLayer* l : m_layers.Layers()) {
      const GdiRect r = l->GetRect();
      std::printf(" [%d %d %d %d]", r.left, r.top, r.right, r.bottom);
    }
    std::printf("\n");
  }

  // The helpers below take page coordinates, while the tool handlers expect device points as a
  // window would send them.
  GdiPoint D(int x, int y) { return m_view.ToDevice(GdiPoint{x, y}); }
  void Down(int x, int y, int keys = MK_LBUTTON) {
    GdiPoint p = D(x, y);
    m_tools->OnLButtonDown(&m_view, m_view.GetDC(), keys, p.x, p.y);
  }
  void Move(int x, int y, int keys = MK_LBUTTON) {
    GdiPoint p = D(x, y);
    m_tools->OnMouseMove(&m_view, m_view.GetDC(), keys, p.x, p.y);
  }
  void Up(int x, int y, int keys = 0) {
    GdiPoint p = D(x, y);
    m_tools->OnLButtonUp(&m_view, m_view.GetDC(), keys, p.x, p.y);
  }
  void Key(int key, int flags = 0) { m_tools->OnKeyDown(&m_view, m_view.GetDC(), key, 1, flags); }
  void KeyUp(int key) { m_tools->OnKeyUp(&m_view, m_view.GetDC(), key, 1, 0); }
  // Undo restores the stored state, and the layouts are computed again from it before painting.
  // Paint also brings the counters up to date, so the Step that follows saves this picture without
  // a second repaint.
  void Undo() {
    m_page.GetUndoStack().Undo();
    for (CLayer* l : m_layers.Layers()) l->RecalcLayout();
    Paint();
  }

  int Run() {
    if (!Build()) {
      std::fprintf(stderr, "kvpage: cannot make a scratch file for the point data\n");
      return 1;
    }
    GdiDC* dc = m_view.GetDC();
    Paint();
    Step("start");
    // Selection by a click on the lower diagram's border.
    Down(300, -2000);
    Up(300, -2000);
    Step("select-lower");
    // Press and hold on the upper border: the timer starts the move, the
    // pointer jumps back; the frame follows the mouse.
    Down(1800, -500);
    // No message loop runs here, so the expiry of the press timer is delivered by hand.
    m_tools->OnTimer(&m_view, dc, PRESS_TIMER, 0, 1);
    Move(1900, -400);
    Step("hold-and-drag");
    Up(1900, -400);
    Step("moved");
    // Resize by the lower right handle (7): beyond the drag threshold.
    {
      // Read from the diagram, because the drag above has moved it away from the rectangle given
      // in Build.
      const GdiRect r = m_layers.Layers()[0]->GetRect();
      Down(r.right, r.bottom);
      Move(r.right + 150, r.bottom + 120);
      Step("resize-drag");
      Up(r.right + 150, r.bottom + 120);
      Step("resized");
    }
    // A new diagram by dragging a rectangle.
    m_tools->BeginAddLayer(&m_view, dc);
    Down(300, -2900);
    Move(950, -2450);
    Step("new-diagram-drag");
    Up(950, -2450);
    Step("new-diagram");
    // Tab to the next diagram down, then two arrow steps right and one up.
    Key(9);
    Step("tab");
    // One press without 0x4000, then two more with it and no key up in between, so the picture
    // shows the move still open; the KeyUp after it closes the move.
    Key(39);
    Key(39, 0x4000);
    Key(38, 0x4000);
    Step("arrows-held");
    KeyUp(38);
    Step("arrows-released");
    // Multi-select band.
    m_tools->SetTool(&m_view, dc, 1);
    Down(200, -200);
    Move(1000, -900);
    Step("band");
    Up(1000, -900);
    Step("band-released");
    // Point editing on the sine (upper diagram).
    CLayer* upper = nullptr;
    // Looked up by name because tools and new diagrams may have changed the order of the list. The
    // fallback to the first diagram still expects it to hold a data set, as front() below needs
    // one.
    for (CLayer* l : m_layers.Layers())
      if (l->GetName() == "Diagram1") upper = l;
    if (!upper) upper = m_layers.Layers()[0];
    m_tools->DeselectAll(&m_view, dc);
    m_tools->SelectLayer(upper, &m_view);
    diagram::CDataSet* sine = upper->DataSets().Items().front();
    upper->DataSets().SelectDataSet(sine, nullptr, 0, 0);
    // Tool 22 is set both on entering and on leaving point editing; this flag is what differs, and
    // it is written before SetTool each time.
    m_tools->pointEdit.active = 1;
    m_tools->SetTool(&m_view, dc, 22);
    // The flag and the selection were set directly, so the repaint is requested by hand. Without
    // it Step could save the old picture.
    m_tools->repaints++;
    Step("point-edit-on");
    {
      HANDL gc = upper->SetupGraphics(dc);
      // Two slots for one point: as in Build, the data starts at element 1 and element 0 is
      // unused.
      double xs[2], ys[2];
      XY_GetData(sine->LibraryHandle(), xs, ys, 9, 1, 0);
      GdiPoint p;
      G_WCtoLC(gc, xs[1], ys[1], &p);
      Down(p.x, p.y);
      Move(p.x, p.y - 250);
      Step("point-drag");
      Up(p.x, p.y - 250);
      Step("point-set");
      Undo();
      Step("point-undone");
    }
    m_tools->pointEdit.active = 0;
    m_tools->SetTool(&m_view, dc, 22);
    m_tools->repaints++;
    Step("point-edit-off");
    // Two data cursors on the sine.
    std::string msg;
    ToggleDataCursor(upper, &m_view, dc, &msg);
    m_tools->repaints++;
    Step("cursor-on");
    {
      CM2Cursor& c = DataCursorOf(upper);
      const GdiRect ur = upper->GetRect();
      const int midY = (ur.top + ur.bottom) / 2;
      // A copy, so that Move and Up both aim at the start plus 300 even though the drag shifts the
      // cursor's own linePos.
      GdiPoint at = c.lines[1].linePos;
      Down(at.x, midY);
      Move(at.x + 300, midY);
      Step("cursor-drag");
      Up(at.x + 300, midY);
      Step("cursor-released");
      std::printf("cursor window:");
      if (c.dialog)
        for (auto& row : c.dialog->rows) {
          std::printf(" |");
          for (auto& cell : row) std::printf(" %s", cell.c_str());
        }
      std::printf("\n");
    }
    ToggleDataCursor(upper, &m_view, dc, &msg);
    m_tools->repaints++;
    // The axis commands on the upper diagram, then undo.
    const int cmds[] = {CMD_X_REDUCE, CMD_X_STEP_RIGHT, CMD_X_CYCLE_LEFT, CMD_Y_INCREASE, CMD_X_INCREASE};
    const char* names[] = {"x-reduce", "x-step-right", "x-cycle-left", "y-increase", "x-increase"};
    for (int k = 0; k < 5; ++k) {
      EditCycleLength(&m_layers, &m_view, dc, cmds[k], upper);
      const AXISRANGE& x = upper->AxisData(0)->range;
      const AXISRANGE& y = upper->AxisData(1)->range;
      std::printf("%s: x %g..%g y %g..%g\n", names[k], x.minimum, x.maximum, y.minimum, y.maximum);
      Step(names[k]);
    }
    Undo();
    Undo();
    Step("axis-undone-twice");
    // Isoline tools on a third diagram with contours.
    {
      auto* l = new CLayer();
      l->SetRect(GdiRect{1200, -2930, 2000, -2330});
      m_layers.AddLayer(l);
      l->SetName("Contours");
      std::vector<double> z;
      const int nx = 21, ny = 21;
      // Again a filler at 0, but here the call skips it with z.data() + 1. Sample (i, j) sits at 1
      // + 21 * i + j: x 0.5, y 1.0 is i 1, j 2, hence element 24.
      z.push_back(0);
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
          const double x = i * 0.5, y = j * 0.5;
          z.push_back(std::sin(x * 0.6) * std::cos(y * 0.5) * 10);
        }
      const DATASETHANDLE h = XYZ_CreateMatrix(z.data() + 1, nx, ny, 0, 0, 10, 10);
      // When the matrix cannot be made, the isoline steps are skipped without a message and the
      // result stays 0.
      if (h) {
        ISOCONFIG levels;
        // Read first and changed in place, so the settings not touched below keep their values.
        XYZ_GetISOCONFIG(h, &levels);
        levels.n = 9;
        for (int k = 0; k < 9; ++k) {
          // Nine levels from -8 to 8 in steps of 2. k 4 is level 0 and black, the four below it
          // are blue and the four above it red.
          levels.levels[k].value = -8 + 2 * k;
          levels.levels[k].line = G_LINESTYLE{0, 4, k < 4 ? 0xC04000u : k == 4 ? 0u : 0x0000C0u};
        }
        XYZ_SetISOCONFIG(h, &levels);
        auto* iso = new IsoDataSet(h);
        // The extra reference covers the hand-over. After the Release the list alone keeps iso
        // alive, and SelectDataSet below relies on that.
        iso->AddRef();
        l->DataSets().AddDataSet(iso, 1);
        iso->Release();
        l->AxisData(0)->range.minimum = 0, l->AxisData(0)->range.maximum = 10;
        l->AxisData(1)->range.minimum = 0, l->AxisData(1)->range.maximum = 10;
        l->RecalcLayout();
        m_tools->DeselectAll(&m_view, dc);
        m_tools->SelectLayer(l, &m_view);
        l->DataSets().SelectDataSet(iso, nullptr, 0, 0);
        m_tools->repaints++;
        Step("contours");
        HANDL gc = l->SetupGraphics(dc);
        auto at = [&](double x, double y) {
          GdiPoint p;
          G_WCtoLC(gc, x, y, &p);
          return p;
        };
        // Delete Label with a rectangle over the whole diagram.
        m_tools->SetTool(&m_view, dc, 17);
        // A little beyond the 0 to 10 of both axes, so that labels right at the edge fall inside
        // the rectangle too.
        GdiPoint a = at(-0.2, -0.2), b = at(10.2, 10.2);
        Down(a.x, a.y);
        Move(b.x, b.y);
        Step("iso-unlabel-band");
        Up(b.x, b.y);
        Step("iso-unlabelled");
        // Insert Label with a line across the isolines.
        m_tools->SetTool(&m_view, dc, 16);
        a = at(0.5, 2.5);
        b = at(9.5, 7.5);
        Down(a.x, a.y);
        Move(b.x, b.y);
        Step("iso-label-line");
        Up(b.x, b.y);
        Step("iso-labelled");
        // Delete Line with a click on the -8 isoline.
        m_tools->SetTool(&m_view, dc, 19);
        double z = 0, best = 3.0, bestGap = 1e9;
        // Scans y at x 2.6 for the value nearest to -8, skipping points where the library gives no
        // value. By the formula above, sin(1.56) * cos(y / 2) * 10 reaches -8 close to y 5, the
        // upper end of the scan.
        for (double y = 3.0; y <= 5.0; y += 0.01) {
          if (XYZ_GetSingleZValue(h, 2.6, y, &z) && std::fabs(z + 8) < bestGap) bestGap = std::fabs(z + 8), best = y;
        }
        // The scan leaves z at its last sample, so the value at the chosen point is read again for
        // the printout.
        XYZ_GetSingleZValue(h, 2.6, best, &z);
        a = at(2.6, best);
        Down(a.x, a.y);
        Up(a.x, a.y);
        std::printf("z at the click %.1f\n", z);
        Step("iso-line-deleted");
      }
    }
    if (m_failed) {
      std::fprintf(stderr, "kvpage: cannot write the pictures into %s\n", m_out.c_str());
      return 1;
    }
    return 0;
  }

 private:
  std::string m_out;
  // Declared before the document, page and layers, hence destroyed after them: the scratch file
  // stays until the data sets kept in it are gone.
  ScratchStorage m_scratch;
  CZdxDoc m_doc;
  CDocPage m_page;
  CHeadlessView m_view;
  CLayerList m_layers;
  CLayerTools* m_tools = nullptr;
  int m_step = 0, m_seenRepaints = 0, m_seenInvalidations = 0;
  bool m_failed = false;
};

}  // namespace

// -1 when the command is not this one.
int KvpageToolsCommand(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "tools") != 0) return -1;
  if (argc != 3) {
    std::fprintf(stderr, "usage: kvpage tools OUTDIR\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(argv[2], ec);
  if (ec) {
    std::fprintf(stderr, "kvpage: %s: %s\n", argv[2], ec.message().c_str());
    return 1;
  }
  int rc;
  {
    // The block ends the replay, and with it the scratch file, before the result is returned.
    Replay replay(argv[2]);
    rc = replay.Run();
  }
  return rc;
}
