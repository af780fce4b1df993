// The layer list as an item list of the page (hits, joint tracks, the
// rubber-band line), blocks moving with their layer, the deleted mark of a
// removed layer, y-grid undo, the drag frames of a layer, the clip of a
// y-grid follower and the layer's own drawing context.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "blocks/line_block.h"
#include "blocks/rect_block.h"
#include "diagram/axis_range_cmds.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "diagram/layer_tools.h"
#include "duv2a/duv2a.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "kvstore/kv_map.h"
#include "model/maplist.h"
#include "model/undo.h"
#include "model/page_view.h"
#include "lm_sl/ql_value.h"
#include "zd_doc/zd_doc.h"
#include "model/block_script.h"

namespace {

struct Page {
  CZdxDoc doc;
  CDocPage page;
  CLayerList list{&page};
  Page() { page.SetDocument(&doc); }
  ~Page() { page.GetUndoStack().Clear(); }
  CLayer* Add(const char* name, GdiRect r) {
    auto* l = new CLayer();
    l->SetRect(r);
    list.AddLayer(l);
    l->SetName(name);
    return l;
  }
};

CRectBlock* Box(CLayer* l, int left, int top, int right, int bottom) {
  auto* b = new CRectBlock();
  b->SetRect(left, top, right, bottom);
  l->AddBlock(b);
  return b;
}

diagram::CXYDataSet* Points() {
  auto* ds = new diagram::CXYDataSet();
  double x[] = {0, 1, 2, 3};
  EXPECT_NE(ds->CreateData("t", x, x, 3, 10), 0);
  return ds;
}

std::vector<GdiColor> Pixels(const GdiImageDC& dc) {
  std::vector<GdiColor> v;
  for (int y = 0; y < dc.DeviceHeight(); ++y)
    for (int x = 0; x < dc.DeviceWidth(); ++x) v.push_back(dc.GetPixel(x, y));
  return v;
}

int CountDifferent(const GdiImageDC& dc, const std::vector<GdiColor>& before) {
  const std::vector<GdiColor> now = Pixels(dc);
  int n = 0;
  for (size_t i = 0; i < now.size(); ++i) n += now[i] != before[i];
  return n;
}

}  // namespace

TEST(LayerListItems, BlocksFollowAMoveOfTheirLayerAndItsUndo) {
  Page p;
  CLayer* l = p.Add("A", {100, -1000, 900, -300});
  CRectBlock* b = Box(l, 200, -800, 400, -600);
  // A plain SetRect leaves the blocks where they are.
  l->SetRect({150, -1000, 950, -300});
  l->RecalcLayout();
  EXPECT_EQ(b->GetRect().left, 200);
  // A move (as the mouse tools and the layer's drag make it) carries them.
  l->SaveUndoState(3, 0);
  l->MoveRect({250, -950, 1050, -250});
  l->RecalcLayout();
  EXPECT_EQ(b->GetRect().left, 300);
  EXPECT_EQ(b->GetRect().top, -750);
  // A second layout moves nothing further.
  l->RecalcLayout();
  EXPECT_EQ(b->GetRect().left, 300);
  // Undoing "Move Diagram" takes the blocks back with the layer.
  p.page.GetUndoStack().Undo();
  EXPECT_EQ(l->GetRect().left, 150);
  EXPECT_EQ(b->GetRect().left, 200);
  EXPECT_EQ(b->GetRect().top, -800);
  // The layer's own drag: EndTrack moves the rectangle, the layout the blocks.
  l->BeginTrack(nullptr, 0, 0, 0x800, 0);
  l->EndTrack(40, 10, 0x800, 0);
  l->RecalcLayout();
  EXPECT_EQ(b->GetRect().left, 240);
  EXPECT_EQ(b->GetRect().top, -790);
}

TEST(LayerListItems, RemovedLayerMarksItsDatasetsAndBlocksDeleted) {
  Page p;
  CLayer* l = p.Add("A", {100, -1000, 900, -300});
  CRectBlock* b = Box(l, 200, -800, 400, -600);
  diagram::CXYDataSet* ds = Points();
  l->DataSets().AddDataSet(ds, 1);
  ds->Release();  // the list holds it
  ASSERT_EQ(p.list.RemoveLayer(l), 1);
  EXPECT_TRUE(l->BlockPart().IsDeleted());
  EXPECT_TRUE(b->IsDeleted());
  EXPECT_TRUE(ds->IsDeleted());
  p.page.GetUndoStack().Undo();
  EXPECT_FALSE(l->BlockPart().IsDeleted());
  EXPECT_FALSE(b->IsDeleted());
  EXPECT_FALSE(ds->IsDeleted());
}

TEST(LayerListItems, YGridMasterChangesAreUndoneOneLayerAtATime) {
  Page p;
  CLayer* m = p.Add("M", {0, 0, 1000, 1000});
  CLayer* f = p.Add("F", {0, 0, 1000, 1000});
  CLayer* g = p.Add("G", {0, 0, 1000, 1000});
  p.page.GetUndoStack().Clear();
  ASSERT_EQ(p.list.SetYAxisMaster(f, m), 1);
  ASSERT_EQ(p.list.SetYAxisMaster(g, m), 1);
  EXPECT_EQ(p.page.GetUndoStack().GetUndoName(), "Edit Diagram");
  // The master lets both go: one step per follower.
  ASSERT_EQ(p.list.SetYAxisMaster(m, nullptr), 1);
  EXPECT_EQ(f->yGridMaster, nullptr);
  p.page.GetUndoStack().Undo();
  p.page.GetUndoStack().Undo();
  EXPECT_EQ(f->yGridMaster, m);
  EXPECT_EQ(g->yGridMaster, m);
  p.page.GetUndoStack().Undo();
  EXPECT_EQ(g->yGridMaster, nullptr);
  EXPECT_EQ(f->yGridMaster, m);
  p.page.GetUndoStack().Redo();
  EXPECT_EQ(g->yGridMaster, m);
}

TEST(LayerListItems, HitsTracksAndTheBandLine) {
  Page p;
  CLayer* a = p.Add("A", {0, -1000, 800, -200});
  CLayer* b = p.Add("B", {1000, -1000, 1800, -200});
  CRectBlock* ba = Box(a, 100, -900, 300, -700);
  CRectBlock* bb = Box(b, 1100, -900, 1300, -700);
  GdiImageDC dc(300, 200, 100);
  dc.SetMapMode(GDI_MM_LOMETRIC);
  // Only the selection is asked: B is selected (AddLayer), A is not.
  GdiPoint onA{0, -500}, onB{1000, -500};
  dc.LPtoDP(&onA, 1);
  dc.LPtoDP(&onB, 1);
  EXPECT_EQ(p.list.HitItem(nullptr, &dc, 0, onB.x, onB.y).layer, b);
  CLayer::Hit none = p.list.HitItem(nullptr, &dc, 0, onA.x, onA.y);
  EXPECT_TRUE(!none.layer && !none.block && !none.dataSet);
  p.list.Select(a, nullptr);
  EXPECT_EQ(p.list.HitItem(nullptr, &dc, 0, onA.x, onA.y).layer, a);
  // A joint track of the blocks of both layers; the pressed one keeps its
  // own handle and flags.
  a->GetBlockList().Select(ba, nullptr);
  b->GetBlockList().Select(bb, nullptr);
  p.list.BeginTrackAll(a, 3, 50, 60, 0x800);
  for (CLayer* l : {a, b}) {
    EXPECT_EQ(l->GetBlockList().m_tracking, 1);
    EXPECT_EQ(l->GetBlockList().m_dragMode, 2);
  }
  EXPECT_EQ(ba->m_trackOrigin.x, 50);
  EXPECT_EQ(bb->m_trackOrigin.y, 60);
  EXPECT_EQ(b->GetBlockList().m_trackFlags, 0x800);
  EXPECT_EQ(b->GetBlockList().m_handleKind, 3);
  EXPECT_EQ(a->GetBlockList().m_trackFlags, 0);
  EXPECT_EQ(p.list.HasCurrentBlock(), 1);
  EXPECT_EQ(p.list.DragData().empty(), false);
  // The rubber-band line has no script handle and an empty rectangle.
  ASSERT_NE(p.list.bandLine, nullptr);
  EXPECT_EQ(p.list.bandLine->GetHandle(), 0);
  const GdiRectL r = p.list.bandLine->GetRect();
  EXPECT_TRUE(r.left == r.right && r.top == r.bottom);
  // The z range of the layer's own datasets: none for XY points.
  diagram::CXYDataSet* points = Points();
  a->DataSets().AddDataSet(points, 1);
  points->Release();
  double lo = 7, hi = 8;
  EXPECT_EQ(LayerCalcZDataRange(a, lo, hi), 0);
  EXPECT_EQ(lo, 7);
  EXPECT_EQ(LayerCalcZDataRange(nullptr, lo, hi), 0);
  // The hit tests left contexts on this device.
  a->ReleaseGraphics();
  b->ReleaseGraphics();
}

TEST(LayerListItems, DragFramesAreErasedByDrawingThemAgain) {
  Page p;
  CLayer* l = p.Add("A", {100, -1500, 1000, -500});
  GdiImageDC dc(500, 700, 100);
  dc.SetMapMode(GDI_MM_LOMETRIC);
  const std::vector<GdiColor> clean = Pixels(dc);
  // Move: the frame follows the mouse, the rectangle stays until the end.
  l->BeginTrack(&dc, 500, -1000, 0x800, 0);
  EXPECT_GT(CountDifferent(dc, clean), 0);
  l->Track(&dc, 600, -900, 0x800, 0);
  EXPECT_GT(CountDifferent(dc, clean), 0);
  EXPECT_EQ(l->GetRect().left, 100);
  l->DrawTrackFrame(&dc);
  EXPECT_EQ(CountDifferent(dc, clean), 0);
  l->EndTrack(600, -900, 0x800, 0);
  EXPECT_EQ(l->GetRect().left, 200);
  // Waterfall depth: the handle shown by the selection marks is inverted
  // away at the old depth and drawn at the new one; going back restores
  // the picture.
  l->kind = 2;
  l->waterfallWidth = 0.2;
  l->waterfallHeight = 0.5;
  p.list.tool = 11;
  l->BeginTrack(&dc, 0, 0, 0, 0);
  l->Track(&dc, 30, 0, 0, 0);
  EXPECT_GT(CountDifferent(dc, clean), 0);
  l->Track(&dc, 0, 0, 0, 0);
  EXPECT_EQ(CountDifferent(dc, clean), 0);
  l->Track(&dc, 0, -300, 0, 0);
  EXPECT_EQ(l->waterfallHeight, 0.0);  // limited at 0
  p.list.tool = 0;
}

TEST(LayerListItems, WaterfallBoundsHoldTheSliceLabels) {
  Page p;
  CLayer* l = p.Add("W", {500, -1500, 1500, -500});
  l->kind = 2;
  l->waterfallLabelMode = 1;
  for (int i = 0; i < 3; ++i) {
    diagram::CXYDataSet* ds = Points();
    l->DataSets().AddDataSet(ds, 1);
    ds->Release();
  }
  const GdiRectL labels = l->GetWaterfallLabelRect();
  ASSERT_LT(labels.left, labels.right);
  for (int part : {0, 1, 2, 3}) {
    const GdiRectL r = l->GetBoundingRect(part);
    EXPECT_LE(r.left, labels.left) << part;
    EXPECT_GE(r.right, labels.right) << part;
    EXPECT_LE(r.top, labels.top) << part;
    EXPECT_GE(r.bottom, labels.bottom) << part;
  }
}

TEST(LayerListItems, FollowerClipsToItsMastersArea) {
  Page p;
  CLayer* m = p.Add("M", {1000, -1500, 2000, -500});
  CLayer* f = p.Add("F", {1000, -1500, 2000, -500});
  m->clipSides = 1 | 4;  // left and right clipped, lower and upper open
  GdiImageDC dc(400, 300, 100);
  dc.SetMapMode(GDI_MM_LOMETRIC);
  HANDL gc = f->CreateGraphicsContext(&dc, 0);
  ASSERT_NE(gc, 0u);
  double x0, x1, y0, y1;
  // Without a master: the layer's own window (0 to 10 on both axes).
  f->SetDataClip(gc);
  G_GetClipWindow(gc, &x0, &x1, &y0, &y1);
  EXPECT_NEAR(x0, 0, 1e-6);
  EXPECT_NEAR(x1, 10, 1e-6);
  EXPECT_NEAR(y1, 10, 1e-6);
  f->ResetDataClip(gc);
  ASSERT_EQ(p.list.SetYAxisMaster(f, m), 1);
  f->SetDataClip(gc);
  G_GetClipWindow(gc, &x0, &x1, &y0, &y1);
  // 1000 units high over 10: 5 cm more above and below.
  EXPECT_NEAR(x0, 0, 0.05);
  EXPECT_NEAR(x1, 10, 0.05);
  EXPECT_NEAR(y0, -5, 0.05);
  EXPECT_NEAR(y1, 15, 0.05);
  f->ResetDataClip(gc);
  // A "clip-xmax" number in the follower's "props" map cuts the clip at
  // that x value (maps are known to the object registry by their type).
  kv_register_page_model();
  auto* props = new KvMap();
  Datum cut{};
  cut.type = DT_REAL_SCALAR;
  cut.u.num = 3.5;
  ASSERT_TRUE(props->Set("clip-xmax", cut));
  ASSERT_NE(f->BlockPart().GetMapList()->Attach("props", KvMapCreateHandle(props), &f->BlockPart()), 0);
  f->SetDataClip(gc);
  G_GetClipWindow(gc, &x0, &x1, &y0, &y1);
  EXPECT_NEAR(x1, 3.5, 0.05);
  EXPECT_NEAR(y1, 15, 0.05);
  f->ResetDataClip(gc);
  G_Destroy(gc);
  // A new context per call; none without a page.
  CLayer loose;
  EXPECT_EQ(loose.CreateGraphicsContext(&dc, 0), 0u);
}

// The list's drawing pass leaves out the selected diagrams while they are
// moved or resized (mode 2 while tracking): their track frames show them.
// The waterfall-depth and y-axis drags (handles 11 and 12) draw no frame of
// the diagram, so it stays.
TEST(LayerListItems, DiagramsBeingMovedAreLeftOutOfTheDrawing) {
  Page p;
  CLayer* a = p.Add("A", {100, -1000, 800, -200});
  CLayer* b = p.Add("B", {1000, -1000, 1700, -200});
  a->BlockPart().m_style.styleFlags = 4;  // filled, no frame line
  a->BlockPart().m_style.fillColor = 0x0000C0;
  b->BlockPart().m_style.styleFlags = 4;
  b->BlockPart().m_style.fillColor = 0xC00000;
  p.list.DeselectAll(nullptr);
  p.list.Select(a, nullptr);
  GdiImageDC blank(700, 450, 100);
  blank.SetMapMode(GDI_MM_LOMETRIC);
  GdiPoint ca{450, -600}, cb{1350, -600};
  blank.LPtoDP(&ca, 1);
  blank.LPtoDP(&cb, 1);
  const GdiColor white = blank.GetPixel(ca.x, ca.y);
  struct Case {
    uint16_t mode;
    int tracking, handle;
    bool drawn;
  };
  const Case cases[] = {{0, 0, 0, true},  {2, 1, 0, false}, {2, 1, 3, false}, {2, 0, 0, true},
                        {1, 1, 0, true},  {4, 0, 0, true},  {2, 1, 11, true}, {2, 1, 12, true}};
  for (const Case& c : cases) {
    p.list.mode = c.mode;
    p.list.tracking = c.tracking;
    p.list.hitHandle = c.handle;
    GdiImageDC dc(700, 450, 100);
    dc.SetMapMode(GDI_MM_LOMETRIC);
    EXPECT_EQ(p.list.Draw(&dc), 1);
    EXPECT_EQ(dc.GetPixel(ca.x, ca.y) != white, c.drawn) << c.mode << " " << c.tracking << " " << c.handle;
    // The unselected diagram is always there.
    EXPECT_NE(dc.GetPixel(cb.x, cb.y), white) << c.mode << " " << c.tracking << " " << c.handle;
    for (CLayer* l : p.list.Layers()) l->ReleaseGraphics();
  }
  p.list.mode = 0;
  p.list.tracking = 0;
  p.list.hitHandle = 0;
}

// Through its item-list face the list answers as the layer list: the mouse
// goes to the diagram tools, whose state is the list's own; the z-order,
// delete and "has current" slots are the layer list's; undo still works.
TEST(LayerListItems, TheItemListSlotsAreTheLayerListsOwn) {
  Page p;
  CLayer* a = p.Add("A", {100, -1000, 800, -200});
  CLayer* b = p.Add("B", {1000, -1000, 1700, -200});
  CLayer* c = p.Add("C", {100, -2000, 800, -1200});
  CItemList& items = p.list;
  EXPECT_EQ(items.GetPage(), &p.page);
  CHeadlessView view(620, 877, 75);
  GdiDC* dc = view.GetDC();
  // A press on A's left border: A alone selected, a move pending.
  const GdiPoint edge = view.ToDevice({100, -600});
  items.OnButtonDown(&view, dc, MK_LBUTTON, edge);
  EXPECT_EQ(p.list.GetCurrent(), a);
  EXPECT_EQ(p.list.GetSelection().size(), 1u);
  EXPECT_EQ(p.list.mode, 4);
  EXPECT_EQ(items.m_dragMode, 4);
  EXPECT_EQ(LayerToolsOf(&p.list).mode, 4);
  EXPECT_EQ(&LayerToolsOf(&p.list).selection, &p.list.GetSelection());
  items.OnButtonUp(&view, dc, 0, edge);
  EXPECT_EQ(p.list.mode, 0);
  // The item-list hit: the layer's block part for a hit on the diagram.
  GdiPoint onA{450, -600};
  EXPECT_EQ(items.HitItem(dc, onA), &a->BlockPart());
  EXPECT_EQ(items.HitItem(dc, GdiPoint{1350, -600}), nullptr);  // B is not selected
  // Selecting through the base takes the layer of a block part.
  items.Select(&b->BlockPart(), nullptr);
  EXPECT_EQ(p.list.GetCurrent(), b);
  items.Deselect(&b->BlockPart(), nullptr);
  EXPECT_EQ(p.list.GetCurrent(), a);
  items.Select(static_cast<CBlock*>(nullptr), nullptr);
  EXPECT_EQ(p.list.GetCurrent(), nullptr);
  p.list.Select(a, nullptr);
  // Z-order and "has current" through the base: the layer list's answers.
  EXPECT_TRUE(items.CanBringForward());
  EXPECT_FALSE(items.HasCurrent());  // no block of A is current
  CRectBlock* box = Box(a, 200, -900, 400, -700);
  a->GetBlockList().Select(box, nullptr);
  EXPECT_TRUE(items.HasCurrent());
  // Delete takes the selected block first, not the diagram.
  EXPECT_EQ(items.DeleteSelection(&view, dc), 1);
  EXPECT_TRUE(a->Blocks().empty());
  EXPECT_EQ(p.list.Layers().size(), 3u);
  EXPECT_EQ(items.BringToFront(&view, dc), 1);
  EXPECT_EQ(p.list.Layers().back(), a);
  EXPECT_EQ(p.page.GetUndoStack().GetUndoName(), "Bring Diagram To Front");
  p.page.GetUndoStack().Undo();
  EXPECT_EQ(p.list.Layers().front(), a);
  EXPECT_EQ(p.list.Layers().back(), c);
  // The arrow keys move the current diagram, one undo step.
  const GdiRect before = a->GetRect();
  items.OnKeyDown(&view, dc, 39, 0);
  EXPECT_EQ(p.list.keyMoveActive, 1);
  items.OnKeyUp(&view, dc, 0);
  EXPECT_EQ(p.list.keyMoveActive, 0);
  EXPECT_GT(a->GetRect().left, before.left);
  p.page.GetUndoStack().Undo();
  EXPECT_EQ(a->GetRect().left, before.left);
  // The multi-select band is the list's tracker rectangle while it is
  // dragged; emptied when it ends.
  EXPECT_EQ(items.SetTool(&view, dc, 1), 1);
  const GdiPoint from = view.ToDevice({1000, -1900}), to = view.ToDevice({1500, -1500});
  p.list.OnMouseDown(&view, dc, MK_LBUTTON, from.x, from.y);
  p.list.OnMouseMove(&view, dc, MK_LBUTTON, to.x, to.y);
  GdiPoint band[2] = {from, to};
  dc->DPtoLP(band, 2);
  const GdiRectL tr = p.list.trackerRect->GetRect();
  EXPECT_EQ(tr.left, std::min(band[0].x, band[1].x));
  EXPECT_EQ(tr.right, std::max(band[0].x, band[1].x));
  EXPECT_EQ(tr.top, std::min(band[0].y, band[1].y));
  EXPECT_EQ(tr.bottom, std::max(band[0].y, band[1].y));
  p.list.OnMouseUp(&view, dc, 0, to.x, to.y);
  EXPECT_EQ(p.list.trackerRect->GetRect().right, p.list.trackerRect->GetRect().left);
  (void)b;
  for (CLayer* l : p.list.Layers()) l->ReleaseGraphics();
}

// A drag of blocks that starts in one selected diagram takes the selected
// blocks of the page's other selected diagrams along, as one undo step; a
// diagram whose drawing objects are protected keeps its blocks.
TEST(LayerListItems, BlocksOfAllSelectedDiagramsMoveTogether) {
  Page p;
  CLayer* c = p.Add("C", {100, -2000, 800, -1200});
  CLayer* a = p.Add("A", {100, -1000, 800, -200});
  CLayer* b = p.Add("B", {1000, -1000, 1700, -200});
  CRectBlock* ba = Box(a, 200, -900, 400, -700);
  CRectBlock* bb = Box(b, 1100, -900, 1300, -700);
  CRectBlock* bc = Box(c, 200, -1900, 400, -1700);
  ba->m_style.styleFlags = 6;  // filled: hit inside
  p.list.Select(c, nullptr);
  p.list.Select(a, nullptr);
  a->GetBlockList().Select(ba, nullptr);
  b->GetBlockList().Select(bb, nullptr);
  c->GetBlockList().Select(bc, nullptr);
  SetLayerAttributes(*c, uint16_t(GetLayerAttributes(*c) | 0x10));
  p.page.GetUndoStack().Clear();
  CHeadlessView view(620, 877, 75);
  GdiDC* dc = view.GetDC();
  // Blocks hit-test with their diagram's context on the view's device.
  for (CLayer* l : p.list.Layers()) l->SetupGraphics(dc);
  const GdiPoint at = view.ToDevice({300, -800});
  // Control: no grid snapping.
  p.list.OnMouseDown(&view, dc, MK_LBUTTON | MK_CONTROL, at.x, at.y);
  EXPECT_EQ(a->GetBlockList().m_dragMode, 4);
  p.list.OnMouseMove(&view, dc, MK_LBUTTON | MK_CONTROL, at.x + 30, at.y);
  EXPECT_EQ(b->GetBlockList().m_dragMode, 2);
  p.list.OnMouseUp(&view, dc, MK_CONTROL, at.x + 30, at.y);
  GdiPoint moved[2] = {at, {at.x + 30, at.y}};
  dc->DPtoLP(moved, 2);
  const int dx = moved[1].x - moved[0].x;
  ASSERT_GT(dx, 0);
  EXPECT_EQ(ba->GetRect().left, 200 + dx);
  EXPECT_EQ(bb->GetRect().left, 1100 + dx);
  EXPECT_EQ(ba->GetRect().top, -900);
  EXPECT_EQ(bb->GetRect().top, -900);
  EXPECT_EQ(bc->GetRect().left, 200);
  // One step takes both back.
  EXPECT_EQ(p.page.GetUndoStack().GetUndoName(), "Move Objects");
  p.page.GetUndoStack().Undo();
  EXPECT_EQ(ba->GetRect().left, 200);
  EXPECT_EQ(bb->GetRect().left, 1100);
  EXPECT_EQ(p.page.GetUndoStack().GetUndoName(), "");
  for (CLayer* l : p.list.Layers()) l->ReleaseGraphics();
}

// The list's handler of the axis commands: 32950 the cycle length dialog
// (preset from the x range, or the stored length), the others the current
// diagram's axis commands; nothing without a current diagram.
TEST(LayerListItems, EditCycleLengthOfTheCurrentDiagram) {
  Page p;
  CLayer* a = p.Add("A", {100, -1000, 800, -200});
  std::vector<std::pair<int, double>> shown;
  int answer = 1;
  CPeriodDlg::SetEditor([&](CPeriodDlg& d) {
    shown.push_back({d.option, d.length});
    if (answer == 1) {
      d.option = 1;
      d.length = 2.5;
    }
    return answer;
  });
  GdiImageDC dc(300, 200, 100);
  dc.SetMapMode(GDI_MM_LOMETRIC);
  EXPECT_EQ(p.list.EditCycleLength(nullptr, &dc, CMD_CYCLE_LENGTH), 1);
  EXPECT_EQ(LayerCycleMode(a), 1.0);
  EXPECT_EQ(LayerCycleLength(a), 2.5);
  answer = 2;  // Cancel: the stored length is offered and stays
  EXPECT_EQ(p.list.EditCycleLength(nullptr, &dc, CMD_CYCLE_LENGTH), 1);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], std::make_pair(0, 10.0));  // x range 0 to 10
  EXPECT_EQ(shown[1], std::make_pair(1, 2.5));
  EXPECT_EQ(LayerCycleLength(a), 2.5);
  // One cycle to the left moves the x range by the stored length.
  CAxisData* x = a->AxisData(0);
  x->range.minimum = 5;
  x->range.maximum = 8;
  EXPECT_EQ(p.list.EditCycleLength(nullptr, &dc, CMD_X_CYCLE_LEFT), 1);
  EXPECT_NEAR(x->range.minimum, 2.5, 1e-9);
  EXPECT_NEAR(x->range.maximum, 5.5, 1e-9);
  EXPECT_EQ(p.page.GetUndoStack().GetUndoName(), "Edit Axis Scaling");
  p.page.GetUndoStack().Undo();
  EXPECT_NEAR(x->range.minimum, 5, 1e-9);
  // No current diagram: nothing.
  p.list.DeselectAll(nullptr);
  EXPECT_EQ(p.list.EditCycleLength(nullptr, &dc, CMD_X_CYCLE_LEFT), 0);
  EXPECT_NEAR(x->range.minimum, 5, 1e-9);
  CPeriodDlg::SetEditor(nullptr);
  a->ReleaseGraphics();
}
