// The diagram tools: tables of mouse and key sequences on a headless view
// with the state, undo steps and repaints they must leave; point editing;
// data cursors; the axis range commands; overlays drawn twice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "model/drawfuncs.h"
#include "blocks/rect_block.h"
#include "diagram/axis_range_cmds.h"
#include "diagram/data_cursor.h"
#include "diagram/dataset.h"
#include "model/app_services.h"
#include "model/axis_data_dlg.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "diagram/layer_tools.h"
#include "lm_data/xy.h"
#include "lm_data/xyz.h"
#include "diagram/axes.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "model/brenvik_settings.h"
#include "model/page_view.h"
#include "storage/cfb.h"
#include "util/util_profile.h"
#include "zd_doc/zd_doc.h"

namespace {

struct HookCall {
  std::string name;
  std::vector<double> args;
};

// A page of two diagrams (upper U, lower L), each with one XY dataset of
// 41 points x = 0, 0.25, ..., 10, on a headless view at 75 dpi.
class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    // The point data live in a scratch compound file of the document.
    char tmpl[] = "/tmp/kvtoolsXXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path = tmpl;
    ASSERT_TRUE(stg::succeeded(
        stg::create_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE, 512, &root)));
    doc.SetRootStorage(root);
    page.SetDocument(&doc);
    GetBrenvikSettings().SetDefaults();
    GetBrenvikSettings().UpdateHandleRect(75, 75);
    SetVectorHookForTesting([this](const std::string& n, const std::vector<double>& a) {
      calls.push_back({n, a});
      for (auto& [name, code, answer] : answers)
        if (name == n && (code < 0 || (a.size() > 1 && int(a[1]) == code))) return answer;
      return std::nan("");
    });
    upper = AddLayer(GdiRect{200, -1200, 1800, -300}, "U", 0);
    lower = AddLayer(GdiRect{200, -2400, 1800, -1500}, "L", 1);
    page.GetUndoStack().Clear();
    tools = &LayerToolsOf(&list);
    tools->DeselectAll(nullptr, nullptr);
    tools->SelectLayer(upper, nullptr);
  }
  void TearDown() override {
    SetVectorHookForTesting(nullptr);
    for (CLayer* l : list.Layers()) ForgetDataCursor(l);
    DropLayerTools(&list);
    std::remove(path.c_str());
  }
  CLayer* AddLayer(GdiRect r, const char* name, int shape) {
    auto* l = new CLayer();
    l->SetRect(r);
    list.AddLayer(l);
    l->SetName(name);
    std::vector<double> x(1, 0.0), y(1, 0.0);
    for (int i = 0; i < 41; ++i) {
      x.push_back(i * 0.25);
      y.push_back(shape == 0 ? std::sin(i * 0.25) * 4 + 5 : i * 0.2);
    }
    AddXY(l, x, y);
    l->AxisData(0)->range.minimum = 0, l->AxisData(0)->range.maximum = 10;
    l->AxisData(1)->range.minimum = 0, l->AxisData(1)->range.maximum = 10;
    // The axis blocks measure on the layer's context of the view.
    l->SetupGraphics(view.GetDC());
    l->RecalcLayout();
    return l;
  }
  diagram::CXYDataSet* AddXY(CLayer* l, const std::vector<double>& x, const std::vector<double>& y,
                             const char* name = nullptr) {
    auto* ds = new diagram::CXYDataSet();
    ds->CreateData("data", x.data(), y.data(), int32_t(y.size() - 1), 10);
    if (name) ds->SetObjectName(name);
    l->DataSets().AddDataSet(ds, 1);
    ds->Release();
    return ds;
  }
  diagram::CDataSet* First(CLayer* l) { return l->DataSets().Items().front(); }
  GdiDC* dc() { return view.GetDC(); }
  GdiPoint D(int x, int y) { return view.ToDevice(GdiPoint{x, y}); }

  // One event of a sequence, in logical units: D press, M move, U release,
  // T the press timer fires, K key down (x = key, keys = flags), R key up,
  // E the gesture ends another way (Escape, capture lost), A new diagram,
  // S set tool (x = tool).
  struct Ev {
    char kind;
    int x = 0, y = 0, keys = MK_LBUTTON;
  };
  void Play(const std::vector<Ev>& evs) {
    for (const Ev& e : evs) {
      GdiPoint p = D(e.x, e.y);
      switch (e.kind) {
        case 'D': tools->OnLButtonDown(&view, dc(), e.keys, p.x, p.y); break;
        case 'M': tools->OnMouseMove(&view, dc(), e.keys, p.x, p.y); break;
        case 'U': tools->OnLButtonUp(&view, dc(), e.keys, p.x, p.y); break;
        case 'T': tools->OnTimer(&view, dc(), PRESS_TIMER, e.keys, 1); break;
        case 'K': tools->OnKeyDown(&view, dc(), e.x, 1, e.keys); break;
        case 'R': tools->OnKeyUp(&view, dc(), e.x, 1, e.keys); break;
        case 'E': tools->CancelGesture(&view, dc()); break;
        case 'A': tools->BeginAddLayer(&view, dc()); break;
        case 'S': tools->SetTool(&view, dc(), e.x); break;
      }
    }
  }
  std::string Selection() const {
    std::string s;
    for (CLayer* l : tools->selection) s += l->GetName();
    return s;
  }

  std::string path;
  stg::StoragePtr root;
  CZdxDoc doc;
  CDocPage page;
  CHeadlessView view{800, 1200, 75};  // outlives the layers' contexts on it
  CLayerList list{&page};
  CLayerTools* tools = nullptr;
  CLayer* upper = nullptr;
  CLayer* lower = nullptr;
  std::vector<HookCall> calls;
  std::vector<std::tuple<std::string, int, double>> answers;
};

}  // namespace

// The sequences on the upper diagram (rectangle 200, -1200, 1800, -300;
// its upper border at y -300, its y axis on the left border; handle 7 at
// 1800, -300). The lower diagram's upper border is at y -1500.
TEST_F(Tools, MouseSequences) {
  struct Case {
    const char* name;
    std::vector<Ev> events;
    int mode;
    std::string selection;
    GdiRect upperRect;
    int undoSteps;
    bool warped;
    int tolerance = 0;  // one device pixel where no grid rounds
  };
  const GdiRect start{200, -1200, 1800, -300};
  const std::vector<Case> cases = {
      // Released before the timer: selected, nothing moves, no undo step.
      {"click", {{'D', 600, -300}, {'U', 600, -300, 0}}, TM_IDLE, "U", start, 0, false},
      // Held: the timer puts the pointer back and the move follows the
      // mouse, snapped to the diagram grid (50).
      {"hold", {{'D', 600, -300}, {'T', 0, 0, 0}, {'M', 690, -180}, {'U', 690, -180, 0}}, TM_IDLE, "U",
       {300, -1100, 1900, -200}, 1, true},
      // Beyond the drag threshold before the timer: the move starts at once,
      // without moving the pointer.
      {"threshold", {{'D', 600, -300}, {'M', 710, -300}, {'U', 710, -300, 0}}, TM_IDLE, "U",
       {300, -1200, 1900, -300}, 1, false},
      // A small move inside the threshold is no drag.
      {"jitter", {{'D', 600, -300}, {'M', 603, -300}, {'U', 603, -300, 0}}, TM_IDLE, "U", start, 0, false},
      // Ctrl suppresses every grid.
      {"ctrl", {{'D', 600, -300, MK_LBUTTON | MK_CONTROL}, {'T', 0, 0, MK_CONTROL},
                {'M', 637, -277, MK_LBUTTON | MK_CONTROL}, {'U', 637, -277, MK_CONTROL}},
       TM_IDLE, "U", {237, -1177, 1837, -277}, 1, true, 4},
      // Handle 7 (upper right corner) resizes.
      {"handle7", {{'D', 1800, -300}, {'M', 1900, -200}, {'U', 1900, -200, 0}}, TM_IDLE, "U",
       {200, -1200, 1900, -200}, 1, false},
      // Handle 12 (the y axis) moves the axis, not the diagram.
      {"y-axis", {{'D', 200, -1000}, {'T', 0, 0, 0}, {'M', 290, -880}, {'U', 290, -880, 0}}, TM_IDLE, "U", start, 1,
       true},
      // The gesture ends without its release: the group closes, the diagram
      // keeps its place.
      {"escape", {{'D', 600, -300}, {'T', 0, 0, 0}, {'M', 690, -180}, {'E'}}, TM_IDLE, "U", start, 1, true},
      // Press on the empty page: everything deselected.
      {"empty", {{'D', 1000, -2800}, {'U', 1000, -2800, 0}}, TM_IDLE, "", start, 0, false},
      // The same with Shift changes nothing.
      {"empty-shift", {{'D', 1000, -2800, MK_LBUTTON | MK_SHIFT}}, TM_IDLE, "U", start, 0, false},
      // Shift adds the lower diagram, a second Shift click on it takes it out.
      // (Inside the diagram: a press on its border starts a move.)
      {"shift-add", {{'D', 1000, -1600, MK_LBUTTON | MK_SHIFT}, {'U', 1000, -1600, MK_SHIFT}}, TM_IDLE, "LU", start, 0,
       false},
      {"shift-twice",
       {{'D', 1000, -1600, MK_LBUTTON | MK_SHIFT}, {'U', 1000, -1600, MK_SHIFT},
        {'D', 1000, -1600, MK_LBUTTON | MK_SHIFT}, {'U', 1000, -1600, MK_SHIFT}},
       TM_IDLE, "U", start, 0, false},
      // A press on a selected diagram's border keeps the selection.
      {"shift-border", {{'D', 1000, -1600, MK_LBUTTON | MK_SHIFT}, {'U', 1000, -1600, MK_SHIFT},
                        {'D', 600, -1500, MK_LBUTTON | MK_SHIFT}, {'U', 600, -1500, MK_SHIFT}},
       TM_IDLE, "LU", start, 0, false},
      // Arrows: one group; right, right (held), up (held) move by the grid.
      {"arrows", {{'K', 39, 0, 0}, {'K', 39, 0, 0x4000}, {'K', 38, 0, 0x4000}, {'R', 38, 0, 0}}, TM_IDLE, "U",
       {300, -1150, 1900, -250}, 1, false},
      // With Shift the lower right corner moves (a resize).
      {"arrows-shift", {{'K', 39, 0, MK_SHIFT}, {'R', 39, 0, 0}}, TM_IDLE, "U", {200, -1200, 1850, -300}, 1, false},
      // Escape in the middle of a key move still closes the group.
      {"arrows-escape", {{'K', 39, 0, 0}, {'E'}}, TM_IDLE, "U", start, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    upper->SetRect(start);
    upper->RecalcLayout();
    tools->DeselectAll(nullptr, nullptr);
    tools->SelectLayer(upper, nullptr);
    page.GetUndoStack().Clear();
    view.m_warp = GdiPoint{-1, -1};
    Play(c.events);
    EXPECT_EQ(tools->mode, c.mode);
    EXPECT_EQ(tools->tracking, 0);
    EXPECT_EQ(Selection(), c.selection);
    const GdiRect r = upper->GetRect();
    EXPECT_NEAR(r.left, c.upperRect.left, c.tolerance);
    EXPECT_NEAR(r.top, c.upperRect.top, c.tolerance);
    EXPECT_NEAR(r.right, c.upperRect.right, c.tolerance);
    EXPECT_NEAR(r.bottom, c.upperRect.bottom, c.tolerance);
    EXPECT_EQ(page.GetUndoStack().StepCount(), c.undoSteps);
    EXPECT_EQ(page.GetUndoStack().Nesting(), 0) << "an undo group was left open";
    EXPECT_EQ(view.m_warp.x != -1, c.warped);
    EXPECT_EQ(view.m_timers & (1 << PRESS_TIMER), 0) << "the press timer was left running";
    if (c.undoSteps) {
      EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Move Objects");
    }
  }
}

TEST_F(Tools, MoveIsUndoneAndRepaintedOnce) {
  const int before = tools->repaints;
  Play({{'D', 600, -300}, {'T', 0, 0, 0}, {'M', 690, -180}, {'M', 800, 0}});
  EXPECT_EQ(tools->repaints, before) << "no repaint while the mouse moves";
  Play({{'U', 800, 0, 0}});
  EXPECT_EQ(tools->repaints, before + 1);
  EXPECT_EQ(upper->GetRect().left, 400);
  page.GetUndoStack().Undo();
  EXPECT_EQ(upper->GetRect().left, 200);
  EXPECT_EQ(upper->GetRect().top, -1200);
}

TEST_F(Tools, ProtectedDiagramsAreSelectedButNotMoved) {
  SetLayerAttributes(*upper, uint16_t(GetLayerAttributes(*upper) | 2));
  tools->DeselectAll(nullptr, nullptr);
  Play({{'D', 600, -300}, {'M', 800, -100}, {'U', 800, -100, 0}});
  EXPECT_EQ(Selection(), "U");
  EXPECT_EQ(upper->GetRect().left, 200);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 0);
}

TEST_F(Tools, RightButtonKeepsTheOtherSelectedDiagrams) {
  tools->SelectLayer(lower, nullptr);
  tools->SelectLayer(upper, nullptr);
  Play({{'D', 1000, -500, MK_RBUTTON}, {'U', 1000, -500, 0}});
  EXPECT_EQ(Selection(), "UL");
  // Shift and right button on a selected diagram keeps it too.
  Play({{'D', 1000, -1600, MK_RBUTTON | MK_SHIFT}});
  EXPECT_EQ(tools->selection.size(), 2u);
}

TEST_F(Tools, ShiftClickShowsTheFirstRemainingDiagram) {
  tools->SelectLayer(lower, nullptr);
  tools->SelectLayer(upper, nullptr);
  Play({{'D', 1000, -500, MK_LBUTTON | MK_SHIFT}});
  EXPECT_EQ(Selection(), "L");
  EXPECT_EQ(view.m_combo, "L");
  Play({{'D', 1000, -1600, MK_LBUTTON | MK_SHIFT}});
  EXPECT_EQ(Selection(), "");
  EXPECT_EQ(view.m_combo, "");
}

TEST_F(Tools, TabWrapsFromTheBottomToTheTop) {
  // The lower diagram lies on top (added last): Tab goes down, then wraps.
  tools->DeselectAll(nullptr, nullptr);
  tools->SelectLayer(lower, nullptr);
  Play({{'K', 9, 0, 0}});
  EXPECT_EQ(Selection(), "U");
  Play({{'K', 9, 0, 0}});
  EXPECT_EQ(Selection(), "L");
  Play({{'K', 9, 0, MK_SHIFT}});
  EXPECT_EQ(Selection(), "UL");
}

TEST_F(Tools, ArrowsWithCtrlMoveOnePixel) {
  Play({{'K', 37, 0, MK_CONTROL}, {'R', 37, 0, 0}});
  GdiPoint p[2] = {{0, 0}, {1, 1}};
  dc()->DPtoLP(p, 2);
  EXPECT_EQ(upper->GetRect().left, 200 - std::abs(p[1].x - p[0].x));
}

TEST_F(Tools, NewDiagramIsOneUndoStep) {
  Play({{'A'}, {'D', 1000, -2500}, {'M', 1520, -2890}, {'U', 1520, -2890, 0}});
  ASSERT_EQ(list.Layers().size(), 3u);
  CLayer* made = list.Layers().back();
  const GdiRect r = made->GetRect();
  EXPECT_EQ(std::min(r.left, r.right), 1000);
  EXPECT_EQ(std::max(r.left, r.right), 1500);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Create Diagram");
  EXPECT_EQ(Selection(), made->GetName());
  EXPECT_FALSE(view.m_comboList.empty());
  page.GetUndoStack().Undo();
  EXPECT_EQ(list.Layers().size(), 2u);
}

// A click with the new-diagram tool (the release inside the click box)
// makes a diagram of the default diagram's size, its upper left corner at
// the point; a drag just past the box keeps what was drawn.
TEST_F(Tools, NewDiagramByClickTakesTheDefaultSize) {
  const GdiRect d = GetBrenvikSettings().DefaultLayer().GetRect();
  const int dw = std::abs(d.right - d.left), dh = std::abs(d.bottom - d.top);
  ASSERT_GT(dw, 100);
  ASSERT_GT(dh, 100);
  Play({{'A'}, {'D', 1000, -2500}, {'U', 1000, -2500}});
  ASSERT_EQ(list.Layers().size(), 3u);
  GdiRect r = list.Layers().back()->GetRect();
  EXPECT_EQ(std::min(r.left, r.right), 1000);
  EXPECT_EQ(std::max(r.left, r.right), 1000 + dw);
  EXPECT_EQ(std::max(r.top, r.bottom), -2500);
  EXPECT_EQ(std::min(r.top, r.bottom), -2500 - dh);
  // A drag wider than the click box, however flat, stays as drawn.
  const GdiRectL box = GetHandleExtent(dc());
  const int wide = int(box.right - box.left) + 10;
  Play({{'A'}, {'D', 300, -2700, MK_CONTROL}, {'M', 300 + wide, -2700, MK_CONTROL}, {'U', 300 + wide, -2700, MK_CONTROL}});
  ASSERT_EQ(list.Layers().size(), 4u);
  r = list.Layers().back()->GetRect();
  EXPECT_NEAR(std::abs(r.right - r.left), wide, 4);  // a device pixel each way
  EXPECT_LE(std::abs(r.bottom - r.top), 4);
}

TEST_F(Tools, MultiSelectPicksBlocksOfSelectedDiagramsOnly) {
  auto* a = new CRectBlock();
  a->SetRect(400, -900, 600, -700);
  upper->AddBlock(a);
  auto* b = new CRectBlock();
  b->SetRect(400, -2100, 600, -1900);
  lower->AddBlock(b);
  Play({{'S', 1}, {'D', 300, -2300}, {'M', 700, -600}, {'U', 700, -600, 0}});
  EXPECT_EQ(tools->mode, TM_IDLE);
  EXPECT_EQ(tools->tool, 0);
  EXPECT_EQ(upper->GetBlockList().GetSelection().size(), 1u);
  EXPECT_TRUE(lower->GetBlockList().GetSelection().empty());
}

TEST_F(Tools, DoubleClickOpensDiagramSettingsUnlessTheHookAnswers) {
  int opened = 0;
  SetEditLayersEditor([&](CLayerList*) { return ++opened, 1; });
  int modified = 0;
  GdiPoint p = D(1000, -2800);
  tools->OnLButtonDblClk(&view, dc(), 0, p.x, p.y, &modified);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(modified, 1);
  view.m_mouseHookAnswer = 1;
  tools->OnLButtonDblClk(&view, dc(), 0, p.x, p.y, &modified);
  EXPECT_EQ(opened, 1);
  SetEditLayersEditor(nullptr);
}

TEST_F(Tools, DoubleClickOnADatasetOrAnAxisOpensItsOwnDialog) {
  int settings = 0, scaling = 0;
  SetEditLayersEditor([&](CLayerList*) { return ++settings, 1; });
  CAxisDataDlg::SetEditor([&](CAxisDataDlg& d) {
    ++scaling;
    EXPECT_EQ(d.axis, 0);
    d.range.maximum = d.range.tickMaximum = 20;
    d.range.step = 5;
    return 1;
  });
  Play({{'D', 1000, -1700}, {'U', 1000, -1700, 0}});
  ASSERT_EQ(tools->Current(), lower);
  // On the lower diagram's line (x 5, y 4): the dataset's hook, not the
  // diagram settings; nothing changed without a script answering.
  HANDL gc = lower->SetupGraphics(dc());
  GdiPoint on{0, 0};
  G_WCtoLC(gc, 5.0, 4.0, &on);
  int modified = -1;
  GdiPoint p = D(on.x, on.y);
  EXPECT_EQ(tools->OnLButtonDblClk(&view, dc(), 0, p.x, p.y, &modified), 1);
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(settings, 0);
  EXPECT_EQ(scaling, 0);
  // On the x axis: the axis scaling dialog, one undo step.
  page.GetUndoStack().Clear();
  p = D(1400, -2400);
  EXPECT_EQ(tools->OnLButtonDblClk(&view, dc(), 0, p.x, p.y, &modified), 1);
  EXPECT_EQ(scaling, 1);
  EXPECT_EQ(settings, 0);
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(lower->AxisData(0)->range.maximum, 20);
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Axis Scaling");
  CAxisDataDlg::SetEditor(nullptr);
  SetEditLayersEditor(nullptr);
}

TEST_F(Tools, FollowersMoveOnlyVerticallyTheirMasterFreely) {
  ASSERT_EQ(list.SetYAxisMaster(upper, lower), 1);
  page.GetUndoStack().Clear();
  // The master (lower) goes right with the mouse.
  const GdiRect m0 = lower->GetRect();
  Play({{'D', 1000, -1700}, {'U', 1000, -1700, 0}});
  ASSERT_EQ(tools->Current(), lower);
  Play({{'D', 600, -1500}, {'T', 0, 0, 0}, {'M', 900, -1500}, {'U', 900, -1500, 0}});
  EXPECT_NEAR(lower->GetRect().left - m0.left, 300, 60);
  // The follower (upper) keeps its x and lands on the master's grid.
  const GdiRect f0 = upper->GetRect();
  Play({{'D', 1000, -600}, {'U', 1000, -600, 0}});
  ASSERT_EQ(tools->Current(), upper);
  Play({{'D', 600, -300}, {'T', 0, 0, 0}, {'M', 1000, -500}, {'U', 1000, -500, 0}});
  EXPECT_EQ(upper->GetRect().left, f0.left);
  EXPECT_EQ(upper->GetRect().right, f0.right);
  EXPECT_NE(upper->GetRect().top, f0.top);
}

TEST_F(Tools, DiagramsUndoneAwayLeaveTheSelection) {
  Play({{'A'}, {'D', 1000, -2500}, {'M', 1500, -2900}, {'U', 1500, -2900, 0}});
  ASSERT_EQ(tools->selection.size(), 1u);
  page.GetUndoStack().Undo();
  Play({{'M', 1000, -2800, 0}});
  EXPECT_TRUE(tools->selection.empty());
}

TEST_F(Tools, OrderCommandsMoveDiagramsWithoutDatasetsToMove) {
  // One dataset per diagram: nothing to reorder there, the diagrams go.
  Play({{'S', 12}});
  EXPECT_EQ(list.Layers().back(), upper);
  EXPECT_EQ(tools->tool, 0);
  Play({{'S', 13}});
  EXPECT_EQ(list.Layers().front(), upper);
}

TEST_F(Tools, YGridSnapNeedsIntervalsAndHeight) {
  CLayer& master = *lower;
  master.AxisData(1)->range = AXISRANGE{0, 10, 0, 10, 2, 0, 0, 1, 5};
  int y = -1920;
  ASSERT_TRUE(SnapToMasterGrid(&master, &y));
  // Five intervals over 900 units: 180 each from -2400.
  EXPECT_EQ(y, -1860);
  EXPECT_EQ(MasterGridStep(&master), 180);
  struct {
    const char* name;
    AXISRANGE range;
    GdiRect rect;
  } bad[] = {{"no intervals", {0, 1, 0, 1, 2, 0, 0, 1, 5}, {200, -2400, 1800, -1500}},
             {"step 0", {0, 10, 0, 10, 0, 0, 0, 1, 5}, {200, -2400, 1800, -1500}},
             {"negative count", {10, 0, 10, 0, 2, 0, 0, 1, 5}, {200, -2400, 1800, -1500}},
             {"height 0", {0, 10, 0, 10, 2, 0, 0, 1, 5}, {200, -1500, 1800, -1500}}};
  for (auto& c : bad) {
    SCOPED_TRACE(c.name);
    master.AxisData(1)->range = c.range;
    master.SetRect(c.rect);
    int v = -1920;
    EXPECT_FALSE(SnapToMasterGrid(&master, &v));
    EXPECT_EQ(v, -1920);
    EXPECT_EQ(MasterGridStep(&master), 0);
  }
}

TEST_F(Tools, HoverCursors) {
  struct {
    const char* name;
    GdiPoint at;
    int cursor;
  } cases[] = {{"handle 7", {1800, -300}, CUR_NESW},
               {"handle 3", {1800, -1200}, CUR_NWSE},
               {"handle 4", {1800, -750}, CUR_WE},
               {"handle 2", {1000, -1200}, CUR_NS},
               {"border", {600, -300}, CUR_CROSS},
               {"nothing", {1000, -2800}, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.m_cursorId = -1;
    GdiPoint p = D(c.at.x, c.at.y);
    tools->OnMouseMove(&view, dc(), 0, p.x, p.y);
    EXPECT_EQ(view.m_cursorId, c.cursor);
  }
}

TEST_F(Tools, WaterfallDepthHandleIsOneUndoStep) {
  upper->kind = 2;
  upper->waterfallWidth = 3.0;
  upper->waterfallHeight = 2.0;
  // The handle sits at (right + 300, upper edge + 200).
  Play({{'D', 2100, -100}, {'T', 0, 0, 0}, {'M', 2200, -50}, {'U', 2200, -50, 0}});
  // (The press point comes back from device units: within a pixel.)
  EXPECT_NEAR(upper->waterfallWidth, 4.0, 0.05);
  EXPECT_NEAR(upper->waterfallHeight, 2.5, 0.05);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
  // Dragged down past zero height: it stops at 0.
  Play({{'D', 2200, -50}, {'T', 0, 0, 0}, {'M', 2200, -600}, {'U', 2200, -600, 0}});
  EXPECT_EQ(upper->waterfallHeight, 0.0);
  page.GetUndoStack().Undo();
  page.GetUndoStack().Undo();
  EXPECT_NEAR(upper->waterfallWidth, 3.0, 1e-9);
  EXPECT_NEAR(upper->waterfallHeight, 2.0, 1e-9);
  // A double click on the handle runs the layout sheet on its depth page.
  int startPage = 0;
  SetLayoutSheetEditor([&](LayoutSheetData& d) { return startPage = d.startPage, 1; });
  int modified = 0;
  GdiPoint h = D(2100, -100);
  tools->OnLButtonDblClk(&view, dc(), 0, h.x, h.y, &modified);
  SetLayoutSheetEditor(nullptr);
  EXPECT_EQ(startPage, 3);
  EXPECT_EQ(modified, 1);
}

TEST_F(Tools, YAxisDragPastTheRightEdgeWithShiftSwitchesSides) {
  // Handle 12 snaps to the drawing-object grid (10): the axis ends 1900 -
  // 1800 = 100 units right of the edge.
  Play({{'D', 200, -1000, MK_LBUTTON | MK_SHIFT}});
  EXPECT_EQ(tools->hitHandle, 12);
  Play({{'T', 0, 0, MK_SHIFT}, {'M', 1903, -1000, MK_LBUTTON | MK_SHIFT}});
  Play({{'U', 1903, -1000, MK_SHIFT}});
  EXPECT_EQ(upper->yAxisPos, 2);
  EXPECT_NEAR(upper->Config(1).distance, 100, 12);
  EXPECT_EQ(page.GetUndoStack().Nesting(), 0);
  // One undo step brings back the side, the distance and the axis blocks.
  page.GetUndoStack().Undo();
  EXPECT_EQ(upper->yAxisPos, 1);
  EXPECT_EQ(upper->Config(1).distance, 0);
  EXPECT_LE(upper->GetYAxis()->GetRect().right, upper->GetRect().left + 10);
  page.GetUndoStack().Redo();
  EXPECT_EQ(upper->yAxisPos, 2);
  EXPECT_NEAR(upper->Config(1).distance, 100, 12);
}

// ---- isoline tools ----------------------------------------------------------------------------

namespace {
class IsoSet : public diagram::CDataSet {
 public:
  explicit IsoSet(DATASETHANDLE h) { m_lib = h; }
  ~IsoSet() override { XYZ_Destroy(m_lib); }
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  int SaveUndoState(int, int) override { return 0; }
  void RestoreUndoState(UNDORECORD*) override {}
  int GetHandleOfType(const char* t) const override { return std::strcmp(t, "OBJ_XYZDATASET") == 0 ? 7 : 0; }
  int Draw(HANDL gc, int, stg::Storage*) override { return XYZ_Plot(m_lib, gc, 0); }
};
}  // namespace

TEST_F(Tools, IsolineTools) {
  std::vector<double> z;
  for (int i = 0; i < 21; ++i)
    for (int j = 0; j < 21; ++j) z.push_back(i * 0.5);  // z = x: vertical isolines
  const DATASETHANDLE h = XYZ_CreateMatrix(z.data(), 21, 21, 0, 0, 10, 10);
  ASSERT_NE(h, 0);
  ISOCONFIG cfg;
  XYZ_GetISOCONFIG(h, &cfg);
  cfg.n = 3;
  for (int k = 0; k < 3; ++k) cfg.levels[k].value = 2.5 * (k + 1);
  XYZ_SetISOCONFIG(h, &cfg);
  auto* iso = new IsoSet(h);
  iso->AddRef();
  upper->DataSets().AddDataSet(iso, 1);
  iso->Release();
  upper->DataSets().DeselectAll(nullptr, 0, 0);
  upper->DataSets().SelectDataSet(iso, nullptr, 0, 0);
  HANDL gc = upper->SetupGraphics(dc());
  XYZ_Update(h, gc, 1);
  auto at = [&](double x, double y) {
    GdiPoint p;
    G_WCtoLC(gc, x, y, &p);
    return p;
  };
  // Delete Line: a click beside every isoline drops the tool; a click on
  // the 5.0 line deletes it and the tool stays armed.
  GdiPoint miss = at(3.7, 5), hit = at(5.0, 5);
  Play({{'S', 19}, {'D', miss.x, miss.y}, {'U', miss.x, miss.y, 0}});
  EXPECT_EQ(tools->tool, 0);
  EXPECT_EQ(tools->mode, TM_IDLE);
  Play({{'S', 19}, {'D', hit.x, hit.y}, {'U', hit.x, hit.y, 0}});
  EXPECT_EQ(tools->tool, 19);
  EXPECT_EQ(tools->mode, TM_ISOLINE);
  XYZ_GetISOCONFIG(h, &cfg);
  EXPECT_EQ(cfg.n, 2);
  // The hook refuses with 0: the change is not made, the tool drops.
  answers.push_back({"XYZEditIsolineCallback", 1, 0.0});
  GdiPoint hit2 = at(7.5, 5);
  Play({{'S', 19}, {'D', hit2.x, hit2.y}, {'U', hit2.x, hit2.y, 0}});
  EXPECT_EQ(tools->tool, 0);
  XYZ_GetISOCONFIG(h, &cfg);
  EXPECT_EQ(cfg.n, 2);
  answers.clear();
  // Insert Line outside the diagram (no z there) drops the tool; inside
  // with Cancel too; with OK the level appears.
  GdiPoint outside = D(1000, -2800);
  Play({{'S', 18}, {'D', outside.x, outside.y}, {'U', outside.x, outside.y, 0}});
  EXPECT_EQ(tools->tool, 0);
  GdiPoint inside = at(3.0, 5);
  Play({{'S', 18}, {'D', inside.x, inside.y}, {'U', inside.x, inside.y, 0}});
  EXPECT_EQ(tools->tool, 0) << "the headless dialog answers Cancel";
  CIsoInsert::SetEditor([](CIsoInsert& d) {
    d.style = 9;  // outside 0..6: stored as solid
    return 1;
  });
  Play({{'S', 18}, {'D', inside.x, inside.y}, {'U', inside.x, inside.y, 0}});
  CIsoInsert::SetEditor(nullptr);
  EXPECT_EQ(tools->tool, 18);
  XYZ_GetISOCONFIG(h, &cfg);
  ASSERT_EQ(cfg.n, 3);
  EXPECT_EQ(cfg.levels[0].value, 2.5);
  EXPECT_NEAR(cfg.levels[1].value, 3.0, 0.05);
  EXPECT_EQ(cfg.levels[1].line.style, 0);
  EXPECT_EQ(cfg.levels[2].value, 7.5);
  // Calls of the hook: phase 1 and 2 of each change made.
  int phase2 = 0;
  for (auto& c : calls)
    if (c.name == "XYZEditIsolineCallback" && c.args[1] == 2) ++phase2;
  EXPECT_EQ(phase2, 2);
}

// ---- point editing ----------------------------------------------------------------------------

class PointEdit : public Tools {
 protected:
  void Start(CLayer* l) {
    tools->DeselectAll(nullptr, nullptr);
    tools->SelectLayer(l, nullptr);
    l->DataSets().DeselectAll(nullptr, 0, 0);
    l->DataSets().SelectDataSet(First(l), nullptr, 0, 0);
    tools->pointEdit.active = 1;
    ASSERT_EQ(tools->SetTool(&view, dc(), 22), 1);
  }
  GdiPoint PointAt(CLayer* l, int i) {
    double xs[2], ys[2];
    XY_GetData(First(l)->LibraryHandle(), xs, ys, i, 1, 0);
    HANDL gc = l->SetupGraphics(dc());
    GdiPoint p;
    G_WCtoLC(gc, ScaleTransformFor(l, 0, xs[1]), ScaleTransformFor(l, 1, ys[1]), &p);
    return p;
  }
  static double ScaleTransformFor(CLayer* l, int axis, double v) {
    return (l->AxisData(axis)->range.flags & AXIS_LOG) ? std::log10(v) : v;
  }
  std::vector<int> Codes() const {
    std::vector<int> c;
    for (auto& call : calls)
      if (call.name == "EditPointCallback") c.push_back(int(call.args[1]));
    return c;
  }
};

TEST_F(PointEdit, BandsOfFirstLastAndInnerPoints) {
  Start(upper);
  struct {
    int index;
    int prev, next;
  } cases[] = {{1, 1, 2}, {41, 40, 41}, {20, 19, 21}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.index);
    GdiPoint p = PointAt(upper, c.index);
    GdiPoint d = D(p.x, p.y);
    tools->OnLButtonDown(&view, dc(), MK_LBUTTON, d.x, d.y);
    EXPECT_EQ(tools->pointEdit.curIndex, c.index);
    EXPECT_EQ(tools->pointEdit.prevIndex, c.prev);
    EXPECT_EQ(tools->pointEdit.nextIndex, c.next);
    EXPECT_EQ(tools->tracking, 1);
    tools->CancelGesture(&view, dc());
  }
  // A dataset of one point: the band has no length.
  auto* one = AddXY(lower, {0, 5}, {0, 5});
  lower->DataSets().DeselectAll(nullptr, 0, 0);
  lower->DataSets().SelectDataSet(one, nullptr, 0, 0);
  tools->DeselectAll(nullptr, nullptr);
  tools->SelectLayer(lower, nullptr);
  HANDL gc = lower->SetupGraphics(dc());
  EXPECT_EQ(tools->PickPoint(gc, one, 4, 4, 6, 6), 1);
  EXPECT_EQ(tools->pointEdit.prevIndex, 1);
  EXPECT_EQ(tools->pointEdit.nextIndex, 1);
}

TEST_F(PointEdit, PickBoxHasAFloor) {
  Start(upper);
  // 40 units beside point 21: outside the box of size 0.2 (10 units), inside
  // that of size 1 (50 units).
  GdiPoint p = PointAt(upper, 21);
  XYCONFIG2 c;
  XY_GetConfig(First(upper)->LibraryHandle(), &c);
  for (double size : {0.05, 0.2, 1.0}) {
    SCOPED_TRACE(size);
    c.symbol.size = size;
    XY_SetConfig(First(upper)->LibraryHandle(), c);
    GdiPoint d = D(p.x, p.y + 40);
    tools->OnLButtonDown(&view, dc(), MK_LBUTTON, d.x, d.y);
    EXPECT_EQ(tools->tracking, size == 1.0 ? 1 : 0);
    tools->CancelGesture(&view, dc());
  }
}

TEST_F(PointEdit, DragSetsThePointAndUndoKeepsTheEditLook) {
  Start(upper);
  XYCONFIG2 c;
  XY_GetConfig(First(upper)->LibraryHandle(), &c);
  EXPECT_TRUE(c.displayFlags & XY_SHOW_SYMBOLS);
  EXPECT_EQ(c.symbol.shape, 4);
  GdiPoint p = PointAt(upper, 5);
  GdiPoint d0 = D(p.x, p.y), d1 = D(p.x + 30, p.y + 200);
  tools->OnLButtonDown(&view, dc(), MK_LBUTTON, d0.x, d0.y);
  tools->OnMouseMove(&view, dc(), MK_LBUTTON, d1.x, d1.y);
  EXPECT_NE(tools->toolTipText.find("i  = 5             \ny = "), std::string::npos);
  EXPECT_TRUE(view.m_tipShown);
  EXPECT_EQ(tools->OnLButtonUp(&view, dc(), 0, d1.x, d1.y), 1);
  EXPECT_FALSE(view.m_tipShown);
  double xs[2], ys[2];
  XY_GetData(First(upper)->LibraryHandle(), xs, ys, 5, 1, 0);
  const double oldY = std::sin(1.0) * 4 + 5;
  EXPECT_NEAR(ys[1], oldY + 200 * 10.0 / 900, 0.1);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
  EXPECT_EQ(Codes(), (std::vector<int>{2, 3, 4}));
  page.GetUndoStack().Undo();
  XY_GetData(First(upper)->LibraryHandle(), xs, ys, 5, 1, 0);
  EXPECT_NEAR(ys[1], oldY, 1e-9);
  XY_GetConfig(First(upper)->LibraryHandle(), &c);
  EXPECT_TRUE(c.displayFlags & XY_SHOW_SYMBOLS) << "the edit look stays while editing lasts";
  tools->pointEdit.active = 0;
  tools->SetTool(&view, dc(), 22);
  XY_GetConfig(First(upper)->LibraryHandle(), &c);
  EXPECT_FALSE(c.displayFlags & XY_SHOW_SYMBOLS);
  EXPECT_EQ(Codes().back(), 5);
}

TEST_F(PointEdit, EndingWithoutAPickRestoresAndReportsCode5) {
  Start(upper);
  tools->pointEdit.active = 0;
  EXPECT_EQ(tools->SetTool(&view, dc(), 22), 0);
  ASSERT_EQ(Codes(), (std::vector<int>{5}));
  EXPECT_EQ(calls.back().args[2], 0.0);  // no point picked
  XYCONFIG2 c;
  XY_GetConfig(First(upper)->LibraryHandle(), &c);
  EXPECT_FALSE(c.displayFlags & XY_SHOW_SYMBOLS);
  EXPECT_EQ(tools->pointEdit.dataSet, nullptr);
}

TEST_F(PointEdit, VetoesOfCodes2And3) {
  Start(upper);
  GdiPoint p = PointAt(upper, 5);
  GdiPoint d0 = D(p.x, p.y), d1 = D(p.x, p.y + 200);
  answers.push_back({"EditPointCallback", 2, 1.0});
  tools->OnLButtonDown(&view, dc(), MK_LBUTTON, d0.x, d0.y);
  EXPECT_EQ(tools->tracking, 0);
  answers = {{"EditPointCallback", 3, 1.0}};
  tools->OnLButtonDown(&view, dc(), MK_LBUTTON, d0.x, d0.y);
  EXPECT_EQ(tools->tracking, 1);
  tools->OnMouseMove(&view, dc(), MK_LBUTTON, d1.x, d1.y);
  tools->OnLButtonUp(&view, dc(), 0, d1.x, d1.y);
  double xs[2], ys[2];
  XY_GetData(First(upper)->LibraryHandle(), xs, ys, 5, 1, 0);
  EXPECT_NEAR(ys[1], std::sin(1.0) * 4 + 5, 1e-9);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 0);
}

TEST_F(PointEdit, LogarithmicAxisShowsDataValues) {
  upper->AxisData(1)->range = AXISRANGE{1, 1000, 1, 1000, 1, AXIS_LOG, 0, 1, 3};
  std::vector<double> x{0, 1, 2, 3}, y{0, 10, 100, 10};
  auto* ds = AddXY(upper, x, y);
  upper->DataSets().DeselectAll(nullptr, 0, 0);
  upper->DataSets().SelectDataSet(ds, nullptr, 0, 0);
  tools->pointEdit.active = 1;
  tools->SetTool(&view, dc(), 22);
  HANDL gc = upper->SetupGraphics(dc());
  GdiPoint p;
  G_WCtoLC(gc, 2, 2, &p);  // the point (2, 100)
  GdiPoint d = D(p.x, p.y);
  tools->OnLButtonDown(&view, dc(), MK_LBUTTON, d.x, d.y);
  tools->OnMouseMove(&view, dc(), MK_LBUTTON, d.x, d.y);
  EXPECT_NE(tools->toolTipText.find("y = 100"), std::string::npos) << tools->toolTipText;
}

TEST_F(PointEdit, ChangePastTheRangeRescales) {
  upper->AxisData(1)->range.flags |= AXIS_AUTO;
  Start(upper);
  GdiPoint p = PointAt(upper, 7);
  GdiPoint d0 = D(p.x, p.y);
  HANDL gc = upper->SetupGraphics(dc());
  GdiPoint high;
  G_WCtoLC(gc, 1.5, 25, &high);  // far above the axis maximum
  GdiPoint d1 = D(p.x, high.y);
  tools->OnLButtonDown(&view, dc(), MK_LBUTTON, d0.x, d0.y);
  tools->OnMouseMove(&view, dc(), MK_LBUTTON, d1.x, d1.y);
  tools->OnLButtonUp(&view, dc(), 0, d1.x, d1.y);
  EXPECT_GE(upper->AxisData(1)->range.maximum, 20);
}

TEST_F(PointEdit, EndsWhenTheDatasetLeavesThePage) {
  Start(upper);
  diagram::CDataSet* ds = First(upper);
  ASSERT_EQ(tools->pointEdit.dataSet, ds);
  upper->DataSets().RemoveDataSet(ds);
  page.GetUndoStack().Clear();  // the undo stack lets go of the dataset
  // The next mouse move finds it gone: editing ends, its look comes back on
  // an object still alive (the edit held a reference).
  GdiPoint p = D(1000, -700);
  tools->OnMouseMove(&view, dc(), 0, p.x, p.y);
  EXPECT_EQ(tools->pointEdit.dataSet, nullptr);
  EXPECT_EQ(tools->mode, TM_IDLE);
  EXPECT_EQ(Codes().back(), 5);
}

// ---- data cursors -----------------------------------------------------------------------------

class Cursor : public Tools {
 protected:
  // The cursor settings live in the profile: each test process writes its
  // own, so that tests running side by side never see each other's.
  void SetUp() override {
    char dir[] = "/tmp/kv_cursor_cfg.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    configDir_ = dir;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    oldConfig_ = old ? old : "";
    hadConfig_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", dir, 1);
    Tools::SetUp();
    upper->DataSets().DeselectAll(nullptr, 0, 0);
    upper->DataSets().SelectDataSet(First(upper), nullptr, 0, 0);
    util_write_profile_string("MEASURECURSOR", "Attrib", nullptr);
    util_write_profile_string("MEASURECURSOR", "nDecimals", nullptr);
    util_write_profile_string("MEASURECURSOR", "Cur1Width", nullptr);
  }
  void TearDown() override {
    Tools::TearDown();
    if (hadConfig_) setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    std::filesystem::remove_all(configDir_, ec);
  }
  std::string configDir_, oldConfig_;
  bool hadConfig_ = false;
  CM2Cursor& On() {
    std::string msg;
    EXPECT_EQ(ToggleDataCursor(upper, &view, dc(), &msg), 1) << msg;
    return DataCursorOf(upper);
  }
};

// The value window names its diagram; a diagram without a name by its
// document, so that the windows of two documents' cursors tell apart.
TEST_F(Cursor, TheValueWindowNamesItsDiagramOrItsDocument) {
  CM2Cursor& c = On();
  ASSERT_TRUE(c.dialog);
  EXPECT_EQ(c.dialog->title, "U");
  upper->SetName("");
  doc.SetTitle("Messung");
  c.UpdateValues();
  EXPECT_EQ(c.dialog->title, "Messung");
  doc.SetPathName("/tmp/folder/run 7.zdx");
  c.UpdateValues();
  EXPECT_EQ(c.dialog->title, "run 7.zdx");
}

// One value window shows at a time: a second cursor's table, shown, makes
// the first give way; the first comes back when its cursor moves.
// The value window and the status line name each dataset by the text the
// user gave it (the legend's), not by the number the diagram gave it; a
// dataset without such a text by its name. The line reaches the status bar
// in the system's UTF-8, the table keeps the model's Windows-1252.
TEST_F(Cursor, DatasetsAreNamedByTheirInfoTextOrTheirName) {
  First(upper)->SetInfoText("Temperatur [\xB0" "C]");
  diagram::CXYDataSet* plain = AddXY(upper, {0, 0, 5, 10}, {0, 1, 2, 3});
  plain->SetInfoText("");
  diagram::CXYDataSet* pressure = AddXY(upper, {0, 0, 5, 10}, {0, 4, 5, 6});
  pressure->SetInfoText("Druck");
  ASSERT_EQ(First(upper)->GetObjectName(), "Data1");
  upper->DataSets().DeselectAll(nullptr, 0, 0);
  upper->DataSets().SelectDataSet(First(upper), nullptr, 0, 0);  // the status line's
  std::vector<std::string> bar;
  zdxapp::SetStatusSink([&](int pane, const std::string& text) {
    if (pane == 0) bar.push_back(text);
  });
  zdxapp::SetInterpreterWaitingTest([] { return true; });
  util_write_profile_int("MEASURECURSOR", "Attrib", 3 | 0x20);  // every dataset of the diagram
  CM2Cursor& c = On();
  util_write_profile_string("MEASURECURSOR", "Attrib", nullptr);
  zdxapp::SetInterpreterWaitingTest(nullptr);
  zdxapp::SetStatusSink(nullptr);
  ASSERT_EQ(c.dialog->rows.size(), 4u);
  std::vector<std::string> names;
  for (size_t r = 1; r < c.dialog->rows.size(); ++r) names.push_back(c.dialog->rows[r][0]);
  EXPECT_EQ(names, (std::vector<std::string>{"Temperatur [\xB0" "C]", plain->GetObjectName(), "Druck"}));
  EXPECT_EQ(c.statusText.rfind("Cursor(Temperatur [\xB0" "C]): i1=", 0), 0u) << c.statusText;
  ASSERT_FALSE(bar.empty());
  EXPECT_EQ(bar.back().rfind("Cursor(Temperatur [\xC2\xB0" "C]): i1=", 0), 0u) << bar.back();
  // The status line keeps the first 25 characters of a longer text.
  First(upper)->SetInfoText("Temperatur am Einlass links [\xB0" "C]");
  c.UpdateValues();
  EXPECT_EQ(c.statusText.rfind("Cursor(Temperatur am Einlass lin): ", 0), 0u) << c.statusText;
  EXPECT_EQ(c.dialog->rows[1][0], "Temperatur am Einlass links [\xB0" "C]");
}

TEST_F(Cursor, OneValueWindowShowsTheCursorLastStartedOrMoved) {
  CM2Cursor& first = On();
  std::string msg;
  lower->DataSets().SelectDataSet(First(lower), nullptr, 0, 0);
  ASSERT_EQ(ToggleDataCursor(lower, &view, dc(), &msg), 1) << msg;
  CM2Cursor& second = DataCursorOf(lower);
  ASSERT_TRUE(first.dialog && second.dialog);
  EXPECT_FALSE(first.dialog->shown);
  EXPECT_TRUE(second.dialog->shown);
  first.UpdateValues();
  EXPECT_TRUE(first.dialog->shown);
  EXPECT_FALSE(second.dialog->shown);
}

TEST_F(Cursor, DefaultPlacementAndValueWindow) {
  CM2Cursor& c = On();
  EXPECT_EQ(c.attrib, 3);
  EXPECT_DOUBLE_EQ(c.lines[1].xValue, 5.0);
  EXPECT_DOUBLE_EQ(c.lines[0].xValue, 4.5);
  ASSERT_TRUE(c.dialog);
  EXPECT_EQ(c.dialog->columns, (std::vector<std::string>{"Name", "Cursor 1", "Cursor 2", "C2 - C1"}));
  EXPECT_EQ(c.dialog->rows[0], (std::vector<std::string>{"x-Position", "4.50", "5.00", "0.50"}));
  double s[3][3];
  ASSERT_TRUE(LayerCursorGet76(upper, s));
  EXPECT_DOUBLE_EQ(s[0][0], 4.5);
  EXPECT_DOUBLE_EQ(s[1][0], 5.0);
  EXPECT_EQ(s[2][1], 2.0);
  EXPECT_EQ(LayerCursorGet73(upper), 1);
  EXPECT_EQ(LayerCursorSet61(upper, &view, 0), 1);
  EXPECT_EQ(LayerCursorGet73(upper), 0);
  EXPECT_FALSE(LayerCursorGet76(upper, s));
  // Id 61 with 1 answers 0 even when it starts the cursor.
  EXPECT_EQ(LayerCursorSet61(upper, &view, 1), 0);
  EXPECT_EQ(LayerCursorGet73(upper), 1);
}

TEST_F(Cursor, SettingsAreChecked) {
  struct {
    const char* key;
    int value;
    int width, decimals;
  } cases[] = {{"Cur1Width", 0, 0, 2}, {"Cur1Width", 101, 10, 2}, {"nDecimals", 11, 5, 2}, {"nDecimals", 10, 5, 10}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
    util_write_profile_string("MEASURECURSOR", "Cur1Width", nullptr);
    util_write_profile_string("MEASURECURSOR", "nDecimals", nullptr);
    util_write_profile_int("MEASURECURSOR", c.key, c.value);
    const MEASURECURSORSETTINGS s = ReadMeasureCursorSettings();
    EXPECT_EQ(s.width[0], c.width);
    EXPECT_EQ(s.nDecimals, c.decimals);
  }
  util_write_profile_int("MEASURECURSOR", "Cur2Style", 7);
  EXPECT_EQ(ReadMeasureCursorSettings().style[1], 0);
  util_write_profile_string("MEASURECURSOR", "Cur2Style", nullptr);
  util_write_profile_string("MEASURECURSOR", "Cur1Width", nullptr);
  util_write_profile_string("MEASURECURSOR", "nDecimals", nullptr);
}

TEST_F(Cursor, MissingValuesShowHashes) {
  // A second dataset from x = 6 on: cursor 1 (4.5) has no value there.
  std::vector<double> x{0, 6, 7, 8}, y{0, 1, 2, 3};
  AddXY(upper, x, y);
  // A third with a gap at x = 5: neither cursor (4.5 and 5) has a value.
  AddXY(upper, {0, 4, 5, 6}, {0, 1, NAN, 3});
  upper->DataSets().DeselectAll(nullptr, 0, 0);
  upper->DataSets().SelectDataSet(First(upper), nullptr, 0, 0);
  util_write_profile_int("MEASURECURSOR", "Attrib", 3 | 0x20);
  CM2Cursor& c = On();
  util_write_profile_string("MEASURECURSOR", "Attrib", nullptr);
  ASSERT_EQ(c.dialog->rows.size(), 4u);
  for (int row : {2, 3}) {
    EXPECT_EQ(c.dialog->rows[size_t(row)][1], "#####") << row;
    EXPECT_EQ(c.dialog->rows[size_t(row)][2], "#####") << row;
    EXPECT_EQ(c.dialog->rows[size_t(row)][3], "#####") << row;
  }
  EXPECT_NE(c.dialog->rows[1][1], "#####");
}

TEST_F(Cursor, ScrollingKeepsShiftsOrCentresTheLines) {
  CM2Cursor& c = On();
  HANDL gc = upper->SetupGraphics(dc());
  c.lines[1].xValue = 6.0;
  c.lines[0].xValue = 1.0;
  // The window moves to 2..8: cursor 2 stays on 6; cursor 1 shifts by 2 to 3.
  auto window = [&](double lo, double hi) {
    AXISRANGE& r = upper->AxisData(0)->range;
    r.minimum = r.tickMinimum = lo;
    r.maximum = r.tickMaximum = hi;
  };
  window(2, 8);
  gc = upper->SetupGraphics(dc());
  c.PlaceLines(dc(), gc, 0);
  EXPECT_DOUBLE_EQ(c.lines[1].xValue, 6.0);
  EXPECT_DOUBLE_EQ(c.lines[0].xValue, 3.0);
  // A jump to 9..10: cursor 2 shifted (13) would leave the window and goes
  // to the middle.
  window(9, 10);
  gc = upper->SetupGraphics(dc());
  c.PlaceLines(dc(), gc, 0);
  EXPECT_DOUBLE_EQ(c.lines[1].xValue, 9.5);
  // Cursor 1 shifted by 7 lands on 10, still inside.
  EXPECT_DOUBLE_EQ(c.lines[0].xValue, 10.0);
}

TEST_F(Cursor, DateAxisShowsDatesButANumericDifference) {
  upper->AxisData(0)->range.flags |= AXIS_DATE | AXIS_DAYS;
  CM2Cursor& c = On();
  const auto& row = c.dialog->rows[0];
  EXPECT_EQ(row[3], "0.50");
  EXPECT_NE(row[1], "4.50");
  EXPECT_FALSE(row[1].empty());
}

TEST_F(Cursor, DragMovesTheGrabbedLineAndCallsTheHook) {
  util_write_profile_int("MEASURECURSOR", "Attrib", 3 | 0x10);
  CM2Cursor& c = On();
  util_write_profile_string("MEASURECURSOR", "Attrib", nullptr);
  const GdiRect r = upper->GetRect();
  GdiPoint at = D(c.lines[1].linePos.x, (r.top + r.bottom) / 2);
  HANDL gc = upper->SetupGraphics(dc());
  GdiPoint to;
  G_WCtoLC(gc, 7.0, 5, &to);
  GdiPoint d = D(to.x, (r.top + r.bottom) / 2);
  tools->OnLButtonDown(&view, dc(), MK_LBUTTON, at.x, at.y);
  EXPECT_EQ(tools->mode, TM_CURSOR);
  EXPECT_TRUE(view.m_capture);
  tools->OnMouseMove(&view, dc(), MK_LBUTTON, d.x, d.y);
  std::string tip;
  EXPECT_EQ(tools->CanShowToolTip(&view, tip), 1);
  EXPECT_EQ(tip.rfind("i = ", 0), 0u);
  tools->OnLButtonUp(&view, dc(), 0, d.x, d.y);
  EXPECT_FALSE(view.m_capture);
  EXPECT_EQ(tools->mode, TM_IDLE);
  EXPECT_NEAR(c.lines[1].xValue, 7.0, 0.13);
  std::vector<int> codes;
  for (auto& call : calls)
    if (call.name == "DataCursorCallback") codes.push_back(int(call.args[0]));
  ASSERT_GE(codes.size(), 3u);
  // The window's first filling reports 4, the start 1, the moves 2, the
  // release 3.
  EXPECT_NE(std::find(codes.begin(), codes.end(), 1), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), 2), codes.end());
  EXPECT_EQ(codes.back(), 3);
}

TEST_F(Cursor, DoubleClickOnALineOpensTheConfiguration) {
  CM2Cursor& c = On();
  const GdiRect r = upper->GetRect();
  GdiPoint at = D(c.lines[1].linePos.x, (r.top + r.bottom) / 2);
  int modified = 0;
  tools->OnLButtonDblClk(&view, dc(), 0, at.x, at.y, &modified);
  EXPECT_EQ(view.m_cursorConfig, 1);
  // Hovering over a line shows the left-right cursor.
  tools->OnMouseMove(&view, dc(), 0, at.x, at.y);
  EXPECT_EQ(view.m_cursorId, CUR_WE);
}

TEST_F(Cursor, CallbackVectorHasAtMost512Elements) {
  // 600 datasets in twelve diagrams sharing the upper one's x axis (the
  // default report: every diagram sharing it), points kept in memory.
  page.SetDocument(nullptr);
  for (int k = 0; k < 12; ++k) {
    // Filled before it joins the page: names are only sought in its list.
    auto* l = new CLayer();
    l->SetAxisData(0, upper->AxisData(0));
    for (int i = 0; i < 50; ++i) AddXY(l, {0, 1, 2}, {0, 1, 2});
    list.AddLayer(l);
  }
  util_write_profile_int("MEASURECURSOR", "Attrib", 3 | 0x10);
  On();
  util_write_profile_string("MEASURECURSOR", "Attrib", nullptr);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().name, "DataCursorCallback");
  EXPECT_EQ(calls.front().args.size(), 512u);
}

TEST_F(Cursor, LinesFindTheSamePointsAsTheLibraryWalk) {
  // Uneven and even x: the halving search and the index guess give what the
  // library's walk along the points gives.
  // Gaps (y not finite) read as the library reads them too, and never as
  // a value that is no number.
  // Gaps in x (rows of text in a logger file) leave the order to the
  // finite x: the halving search meets them and hands over to the walk.
  std::vector<double> ux{0}, uy{0}, ex{0}, ey{0}, gy{0}, gux{0}, gex{0};
  for (int i = 0; i < 200; ++i) {
    ux.push_back(std::pow(i * 0.05, 1.5));
    uy.push_back(std::cos(i * 0.1));
    ex.push_back(i * 0.05);
    ey.push_back(std::sin(i * 0.1));
    gy.push_back(i % 5 == 1 || (i >= 40 && i < 60) ? NAN : i % 5 == 3 ? INFINITY : ey.back());
    gux.push_back(i % 7 == 2 || (i >= 95 && i < 125) ? NAN : ux.back());
    gex.push_back(i % 9 == 4 || i == 100 ? NAN : ex.back());
  }
  const std::vector<std::pair<std::vector<double>*, std::vector<double>*>> sets = {
      {&ux, &uy}, {&ex, &ey}, {&ux, &gy}, {&ex, &gy}, {&gux, &uy}, {&gex, &ey}, {&gux, &gy}};
  int xGapReads = 0;
  for (auto [data, values] : sets) {
    auto* ds = AddXY(upper, *data, *values);
    const bool xGaps = data == &gux || data == &gex;
    if (xGaps) {
      EXPECT_EQ(XY_IsXIncreasing(ds->LibraryHandle(), -1), 1);
    }
    upper->DataSets().DeselectAll(nullptr, 0, 0);
    upper->DataSets().SelectDataSet(ds, nullptr, 0, 0);
    CM2Cursor& c = DataCursorOf(upper);
    for (int attrib : {3, 7}) {
      c.attrib = attrib;
      for (double x : {0.0, 0.01, 0.05, 0.07, 0.37, 1.0, 2.2, 2.5, 2.56, 4.99, 9.95, 31.0, 40.0}) {
        SCOPED_TRACE(x);
        double lx = x, ly = 0;
        const int32_t li = XY_GetCursorPos(ds->LibraryHandle(), &lx, &ly, (attrib & 4) ? 1 : 0);
        LayerCursorSet64(upper, {x});
        if (li < 0) {
          EXPECT_EQ(c.lines[1].pointIndex, -1);
          continue;
        }
        EXPECT_TRUE(std::isfinite(ly));
        EXPECT_EQ(c.lines[1].pointIndex, li);
        EXPECT_DOUBLE_EQ(c.lines[1].xValue, lx);
        EXPECT_DOUBLE_EQ(c.lines[1].yValue, ly);
        xGapReads += xGaps;
      }
    }
  }
  EXPECT_GT(xGapReads, 20);
}

TEST_F(Cursor, StartIsRefusedWithoutIncreasingX) {
  std::vector<double> x{0, 3, 1, 2}, y{0, 1, 2, 3};
  auto* ds = AddXY(upper, x, y);
  upper->DataSets().DeselectAll(nullptr, 0, 0);
  upper->DataSets().SelectDataSet(ds, nullptr, 0, 0);
  std::string msg;
  EXPECT_EQ(ToggleDataCursor(upper, &view, dc(), &msg), 0);
  EXPECT_EQ(msg, "x-Data is not increasing: x1 <= x2 <= ... <= xn");
}

// The texts the cursor writes at every move are built without printf; they
// must read as the printf forms they replace, for values of any size.
TEST_F(Cursor, StatusAndTooltipTextsReadAsTheirPrintfForms) {
  std::vector<double> x{0}, y{0};
  const double ys[] = {1e-7, -2.5e6, 123456789.0, 0.5, -0.0001, 1e21, -7.25, 0.0, 99999.95, 3.14159265};
  for (int i = 0; i < 10; ++i) x.push_back(i), y.push_back(ys[i]);
  auto* ds = AddXY(upper, x, y);
  const std::string name = ds->GetInfoText();  // what the status line names the dataset by
  ASSERT_EQ(name, "data");
  upper->DataSets().DeselectAll(nullptr, 0, 0);
  upper->DataSets().SelectDataSet(ds, nullptr, 0, 0);
  upper->AxisData(0)->range.maximum = 9;
  upper->SetupGraphics(dc());
  CM2Cursor& c = On();
  char want[512];
  for (int decimals : {2, 0, 7}) {
    c.nDecimals = decimals;
    for (int i = 0; i + 1 < 10; ++i) {
      SCOPED_TRACE(testing::Message() << "decimals " << decimals << " point " << i);
      LayerCursorSet64(upper, {double(i), double(i + 1)});
      std::snprintf(want, sizeof want,
                    "Cursor(%s): i1=%5d, x1=%5g, y1=%5g, i2=%5d, x2=%5g, y2=%5g, dx=%5g, dy=%5g", name.c_str(),
                    i + 1, double(i), ys[i], i + 2, double(i + 1), ys[i + 1], 1.0, ys[i + 1] - ys[i]);
      EXPECT_EQ(c.statusText, want);
      std::snprintf(want, sizeof want, "%.*f", decimals, ys[i + 1] - ys[i]);
      EXPECT_EQ(c.dialog->rows.back()[3], want);
      // The tooltip of a move onto point i + 1.
      HANDL gc = upper->SetupGraphics(dc());
      GdiPoint p;
      G_WCtoLC(gc, double(i + 1), 0, &p);
      GdiPoint d = D(p.x, (upper->GetRect().top + upper->GetRect().bottom) / 2);
      c.grabbed = 1;
      ASSERT_EQ(c.MoveTo(&view, dc(), d.x, d.y), 1);
      std::snprintf(want, sizeof want, "i = %10d\nx = %10.*f\ny = %10.*f", c.lines[1].pointIndex + 1, decimals,
                    c.lines[1].xValue, decimals, c.lines[1].yValue);
      EXPECT_EQ(tools->toolTipText, want);
    }
  }
  c.attrib = 2;  // one line
  LayerCursorSet64(upper, {5.0});
  std::snprintf(want, sizeof want, "Cursor(%s): i=%d x=%g, y=%g", name.c_str(), 6, 5.0, ys[5]);
  EXPECT_EQ(c.statusText, want);
}

// The value window lists every dataset's value at the lines at each move,
// from pieces of the data streams the dataset library keeps between reads.
// Every step below changes what the stream holds, or which storage the
// dataset reads, after the window read it: a kept piece that outlived the
// change would list the value from before.
TEST_F(Cursor, ValuesAfterEditsUndoAndSaveAsAreTheCurrentOnes) {
  CM2Cursor& c = On();
  const DATASETHANDLE h = First(upper)->LibraryHandle();
  auto cell = [&] {
    LayerCursorSet64(upper, {4.5, 5.0});  // as a script or a move: the window is listed again
    return c.dialog->rows[1][2];          // the upper dataset at cursor 2 (x = 5, point 21)
  };
  auto text = [](double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return std::string(b);
  };
  const std::string before = text(std::sin(5.0) * 4 + 5);
  ASSERT_EQ(cell(), before);
  ASSERT_EQ(cell(), before);

  // A point edit as the point tool makes it (undo record, then the point).
  ASSERT_EQ(First(upper)->SaveUndoState(10000 + 21, 0), 1);
  int32_t changed = 0;
  ASSERT_EQ(XY_SetPointTo(h, 21, 5.0, 1.25, &changed), 1);
  EXPECT_EQ(cell(), "1.25");
  ASSERT_EQ(page.GetUndoStack().Undo(), 1);
  EXPECT_EQ(cell(), before);
  ASSERT_EQ(page.GetUndoStack().Redo(), 1);
  EXPECT_EQ(cell(), "1.25");

  // Save as: the streams are copied into the new file and the datasets bound
  // to it; an edit then goes into the new file only. Binding back (a copy
  // saved, the document keeping its own file) shows the own file's values
  // again, though that file did not change since the window read it.
  char tmpl[] = "/tmp/kvtools-saveasXXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  stg::StoragePtr copy;
  ASSERT_TRUE(stg::succeeded(
      stg::create_file(tmpl, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE, 512, &copy)));
  ASSERT_EQ(root->copy_to(*copy), stg::S_OK);
  BindLayerDataToStorage(list, copy.get());
  EXPECT_EQ(cell(), "1.25");
  ASSERT_EQ(XY_SetPointTo(h, 21, 5.0, 3.5, &changed), 1);
  EXPECT_EQ(cell(), "3.50");
  BindLayerDataToStorage(list, root.get());
  EXPECT_EQ(cell(), "1.25");
  BindLayerDataToStorage(list, copy.get());
  EXPECT_EQ(cell(), "3.50");
  BindLayerDataToStorage(list, root.get());
  copy.reset();
  std::remove(tmpl);
}

// ---- axis range commands ------------------------------------------------------------------------

TEST_F(Tools, AxisCommands) {
  struct Case {
    const char* name;
    AXISRANGE before;
    int command;
    double cycleMode, cycleLength;
    bool taken;
    double min, max;
  };
  // Upper data: x 0..10, y 1..9.
  const uint16_t lin = 0;
  const std::vector<Case> cases = {
      {"reduce 0..10", {0, 10, 0, 10, 1, lin, 0, 1, 10}, CMD_X_REDUCE, 0, 0, true, 2, 8},
      {"increase over the data", {2, 8, 2, 8, 1, lin, 0, 1, 6}, CMD_X_INCREASE, 0, 0, true, 0, 10},
      {"increase covering the data", {0, 10, 0, 10, 1, lin, 0, 1, 10}, CMD_X_INCREASE, 0, 0, true, 0, 10},
      {"step left past the data", {-1, 9, -1, 9, 1, lin, 0, 1, 10}, CMD_X_STEP_LEFT, 0, 0, false, -1, 9},
      {"step right", {0, 8, 0, 8, 1, lin, 0, 1, 8}, CMD_X_STEP_RIGHT, 0, 0, true, 1, 9},
      {"cycle of the range", {2, 5, 2, 5, 1, lin, 0, 1, 3}, CMD_X_CYCLE_RIGHT, 0, 0, true, 5, 8},
      {"cycle of a length", {2, 5, 2, 5, 1, lin, 0, 1, 3}, CMD_X_CYCLE_LEFT, 1, 1.5, true, 0.5, 3.5},
      {"cycle length 0", {2, 5, 2, 5, 1, lin, 0, 1, 3}, CMD_X_CYCLE_LEFT, 1, 0, false, 2, 5},
      {"cycle length NaN", {2, 5, 2, 5, 1, lin, 0, 1, 3}, CMD_X_CYCLE_LEFT, 1, NAN, false, 2, 5},
      {"overflowing range", {-1.7e308, 1.7e308, -1.7e308, 1.7e308, 1e307, lin, 0, 1, 1}, CMD_X_REDUCE, 0, 0, false,
       -1.7e308, 1.7e308},
      {"infinite range", {0, INFINITY, 0, INFINITY, 1, lin, 0, 1, 1}, CMD_X_REDUCE, 0, 0, false, 0, INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.GetUndoStack().Clear();
    upper->AxisData(0)->range = c.before;
    SetLayerCycle(upper, c.cycleMode, c.cycleLength);
    const int repaints = tools->repaints;
    EXPECT_EQ(EditCycleLength(&list, &view, dc(), c.command, upper), 1);
    const AXISRANGE& r = upper->AxisData(0)->range;
    EXPECT_EQ(page.GetUndoStack().StepCount(), c.taken ? 1 : 0);
    EXPECT_EQ(tools->repaints, repaints + (c.taken ? 1 : 0));
    if (c.taken) {
      EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Axis Scaling");
    }
    EXPECT_NEAR(r.minimum, c.min, 1e-9);
    if (std::isfinite(c.max))
      EXPECT_NEAR(r.maximum, c.max, 1e-9);
    else
      EXPECT_FALSE(std::isfinite(r.maximum));
  }
}

TEST_F(Tools, ReduceIsUndoneAndSharedAxesFollow) {
  lower->SetAxisData(0, upper->AxisData(0));
  upper->AxisData(0)->range = AXISRANGE{0, 10, 0, 10, 1, 0, 0, 1, 10};
  EditCycleLength(&list, &view, dc(), CMD_X_REDUCE, upper);
  EXPECT_EQ(lower->AxisData(0)->range.minimum, 2);
  page.GetUndoStack().Undo();
  EXPECT_EQ(upper->AxisData(0)->range.minimum, 0);
  EXPECT_EQ(upper->AxisData(0)->range.maximum, 10);
}

TEST_F(Tools, LogarithmicMinimumAtOrBelowZeroIsRefused) {
  // A logarithmic x axis from 1 (the data minimum too, from x = 1 on) with a
  // step of 1: one step to the left would reach 0.
  std::vector<double> x{0, 1, 2, 50}, y{0, 1, 2, 3};
  CLayer* l = upper;
  l->DataSets().RemoveDataSet(First(l));
  AddXY(l, x, y);
  page.GetUndoStack().Clear();
  l->AxisData(0)->range = AXISRANGE{1, 100, 1, 100, 1, AXIS_LOG, 0, 1, 2};
  EXPECT_EQ(LayerAxisCommand(l, &list, &view, dc(), 0, CMD_X_STEP_LEFT), 0);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 0);
  EXPECT_EQ(l->AxisData(0)->range.minimum, 1);
}

TEST_F(Tools, DateAxisStepsByDateUnits) {
  // Days 40000..40010 with a step of 2 days, data 39990..40020.
  std::vector<double> x{0, 39990, 40020}, y{0, 1, 2};
  AddXY(upper, x, y);
  upper->AxisData(0)->range = AXISRANGE{40000, 40010, 40000, 40010, 2, uint16_t(AXIS_DATE | AXIS_DAYS), 0, 0, 5};
  EXPECT_EQ(LayerAxisCommand(upper, &list, &view, dc(), 0, CMD_X_STEP_RIGHT), 1);
  EXPECT_NEAR(upper->AxisData(0)->range.minimum, AddDateTimeUnits(AXIS_DATE | AXIS_DAYS, 40000, 2), 1e-9);
}

TEST_F(Tools, CycleLengthDialog) {
  upper->AxisData(0)->range.minimum = 0, upper->AxisData(0)->range.maximum = 10;
  CPeriodDlg seen;
  CPeriodDlg::SetEditor([&](CPeriodDlg& d) {
    seen = d;
    d.option = 1;
    d.length = 2.5;
    return 1;
  });
  EditCycleLength(&list, &view, dc(), CMD_CYCLE_LENGTH, upper);
  EXPECT_EQ(seen.option, 0);
  EXPECT_EQ(seen.length, 10);
  EXPECT_EQ(LayerCycleMode(upper), 1.0);
  EXPECT_EQ(LayerCycleLength(upper), 2.5);
  // A length that cannot scroll is not taken.
  CPeriodDlg::SetEditor([&](CPeriodDlg& d) {
    seen = d;
    d.length = -1;
    return 1;
  });
  EditCycleLength(&list, &view, dc(), CMD_CYCLE_LENGTH, upper);
  EXPECT_EQ(seen.option, 1);
  EXPECT_EQ(seen.length, 2.5);
  EXPECT_EQ(LayerCycleLength(upper), 2.5);
  CPeriodDlg::SetEditor(nullptr);
  EXPECT_EQ(EditCycleLength(&list, &view, dc(), CMD_CYCLE_LENGTH, upper), 1);  // Cancel
  EXPECT_EQ(EditCycleLength(nullptr, &view, dc(), CMD_X_REDUCE, nullptr), 0);
}

// ---- overlays -----------------------------------------------------------------------------------

TEST_F(Tools, OverlaysDrawnTwiceLeaveTheBufferAsItWas) {
  GdiImageDC& img = view.Image();
  // No dataset selected: a press elsewhere would erase their marks.
  for (CLayer* l : list.Layers()) l->DataSets().DeselectAll(nullptr, 0, 0);
  list.Draw(&img);
  auto snapshot = [&] {
    std::vector<GdiColor> px;
    for (int y = 0; y < 1200; ++y)
      for (int x = 0; x < 800; ++x) px.push_back(img.GetPixel(x, y));
    return px;
  };
  auto before = snapshot();
  // Rubber bands.
  tools->BeginRectBand(&img, 300, -1100, TM_BAND);
  tools->OnMouseMove(&view, &img, MK_LBUTTON, D(1500, -400).x, D(1500, -400).y);
  EXPECT_FALSE(snapshot() == before);
  tools->CancelGesture(&view, &img);
  EXPECT_TRUE(snapshot() == before) << "rectangle band";
  tools->BeginLineBand(&img, 300, -1100, TM_ISOLINE);
  tools->OnMouseMove(&view, &img, MK_LBUTTON, D(1500, -400).x, D(1500, -400).y);
  tools->CancelGesture(&view, &img);
  EXPECT_TRUE(snapshot() == before) << "line band";
  // Track frames of a move.
  Play({{'D', 600, -300}, {'T', 0, 0, 0}, {'M', 900, 0}, {'M', 1000, -100}});
  EXPECT_FALSE(snapshot() == before);
  Play({{'E'}});
  EXPECT_TRUE(snapshot() == before) << "track frame";
  // The waterfall depth handle: inverted where it stands while dragged;
  // a cancel leaves the pixels and the depth as they were.
  upper->kind = 2;
  upper->waterfallWidth = 3.0;
  upper->waterfallHeight = 2.0;
  list.Draw(&img);
  before = snapshot();
  Play({{'D', 2100, -100}, {'T', 0, 0, 0}});
  EXPECT_FALSE(snapshot() == before) << "depth handle shown";
  Play({{'M', 2200, -50}, {'M', 2300, 0}});
  EXPECT_NEAR(upper->waterfallWidth, 5.0, 0.05);
  Play({{'E'}});
  EXPECT_TRUE(snapshot() == before) << "depth handle";
  EXPECT_EQ(upper->waterfallWidth, 3.0);
  upper->kind = 1;
  list.Draw(&img);
  before = snapshot();
  // Cursor lines.
  upper->DataSets().SelectDataSet(First(upper), nullptr, 0, 0);
  CM2Cursor& c = DataCursorOf(upper);
  before = snapshot();
  c.Start(&img);
  EXPECT_FALSE(snapshot() == before);
  c.Stop(&img);
  EXPECT_TRUE(snapshot() == before) << "cursor lines";
  // The point band.
  tools->pointEdit.prevPoint = {400, -1000};
  tools->pointEdit.curPoint = {600, -500};
  tools->pointEdit.nextPoint = {800, -900};
  tools->pointEdit.prevIndex = 1, tools->pointEdit.curIndex = 2, tools->pointEdit.nextIndex = 3;
  tools->DrawPointBand(&img);
  EXPECT_FALSE(snapshot() == before);
  tools->DrawPointBand(&img);
  EXPECT_TRUE(snapshot() == before) << "point band";
}

TEST(ToolSettings, InsertIsoPenStyleIsChecked) {
  util_write_profile_int("INSERTISO", "Style", 12);
  EXPECT_EQ(ReadInsertIsoSettings().style, 0);
  util_write_profile_int("INSERTISO", "Style", 3);
  EXPECT_EQ(ReadInsertIsoSettings().style, 3);
  util_write_profile_string("INSERTISO", "Style", nullptr);
}
