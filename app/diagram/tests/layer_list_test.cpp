// The page's layer list: z-order, names, y-grid groups and shared axes
// after a load, removal, data ranges over shared axes, undo; and the
// layer's geometry: y-grid alignment, follower moves, hit tests, drags.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/layer_combo_items.h"
#include "diagram/axis_list.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "fc/fc_except.h"
#include "lm_sl/ql_value.h"
#include "model/block_script.h"
#include "obj/objreg.h"
#include "diagram/doc_script.h"
#include "fc/fc_file.h"
#include "diagram/axes.h"
#include "diagram/axis_labels.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "zd_doc/zd_doc.h"

namespace {

// A page with its blocks-only background layer at the bottom and the named
// diagrams above it, bottom first.
struct Page {
  CZdxDoc doc;
  CDocPage page;
  CLayerList list{&page};
  explicit Page(const std::vector<std::string>& names) {
    page.SetDocument(&doc);
    auto* bg = new CLayer();
    SetLayerAttributes(*bg, 0x200 | 7);
    bg->SetName("Background");
    list.AddLayer(bg);
    for (const std::string& n : names) {
      auto* l = new CLayer();
      list.AddLayer(l);
      l->SetName(n.c_str());
    }
    list.DeselectAll(nullptr);
    page.GetUndoStack().Clear();
  }
  ~Page() { page.GetUndoStack().Clear(); }
  CLayer* operator[](const std::string& name) const { return list.FindLayerByName(name); }
  std::string Order() const {
    std::string s;
    for (CLayer* l : list.Layers()) s += (s.empty() ? "" : " ") + l->GetName();
    return s;
  }
  void Select(std::initializer_list<const char*> names) {
    for (const char* n : names) list.Select((*this)[n], nullptr);
  }
  CUndoStack& Undo() { return page.GetUndoStack(); }
};

// An XY dataset with the given x values (y = x).
diagram::CXYDataSet* Points(std::vector<double> x) {
  auto* ds = new diagram::CXYDataSet();
  x.insert(x.begin(), 0.0);
  EXPECT_NE(ds->CreateData("t", x.data(), x.data(), int32_t(x.size() - 1), 10), 0);
  return ds;
}

std::vector<uint8_t> Stored(const std::vector<CLayer*>& layers) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  CLayerList::WriteLayers(ar, layers);
  ar.Close();
  return f.Data();
}

}  // namespace

TEST(LayerList, ZOrderCommandsAndTheirUndo) {
  {
    Page p({"A", "B", "C"});
    p.Select({"A", "B"});
    EXPECT_EQ(p.list.BringToFront(nullptr, nullptr), 1);
    EXPECT_EQ(p.Order(), "Background C B A");
    EXPECT_EQ(p.Undo().GetUndoName(), "Bring Diagram To Front");
    p.Undo().Undo();
    EXPECT_EQ(p.Order(), "Background A B C");
  }
  {
    Page p({"C", "A", "B"});
    p.Select({"A", "B"});
    EXPECT_EQ(p.list.SendToBack(nullptr, nullptr), 1);
    EXPECT_EQ(p.Order(), "Background A B C");
    p.Undo().Undo();
    EXPECT_EQ(p.Order(), "Background C A B");
    p.Undo().Redo();
    EXPECT_EQ(p.Order(), "Background A B C");
  }
  {
    Page p({"L2", "L3", "L4", "L5", "L6"});
    p.Select({"L2", "L4"});
    EXPECT_EQ(p.list.OneLayerUp(nullptr, nullptr), 1);
    EXPECT_EQ(p.Order(), "Background L3 L5 L2 L4 L6");
    EXPECT_EQ(p.Undo().GetUndoName(), "Diagram One Layer Up");
    p.Undo().Undo();
    EXPECT_EQ(p.Order(), "Background L2 L3 L4 L5 L6");
    // The lowest selected diagram sits directly on the background.
    EXPECT_EQ(p.list.OneLayerDown(nullptr, nullptr), 0);
    p.list.DeselectAll(nullptr);
    p.Select({"L4"});
    EXPECT_EQ(p.list.OneLayerDown(nullptr, nullptr), 1);
    EXPECT_EQ(p.Order(), "Background L2 L4 L3 L5 L6");
    EXPECT_EQ(p.Undo().GetUndoName(), "Diagram One Layer Down");
  }
  {
    Page p({"A"});
    p.Select({"A"});
    EXPECT_EQ(p.list.CanBringForward(), 0);
    EXPECT_EQ(p.list.CanSendBackward(), 0);
    Page q({"A", "B"});
    q.Select({"A"});
    EXPECT_EQ(q.list.CanBringForward(), 1);
    EXPECT_EQ(q.list.CanSendBackward(), 0);
  }
}

TEST(LayerList, MoveLayerToCountsFromTheBottom) {
  Page p({"A", "B", "C"});
  // Directly above the n-th of the other layers.
  EXPECT_EQ(p.list.MoveLayerTo(p["C"], 2), 1);
  EXPECT_EQ(p.Order(), "Background A C B");
  EXPECT_EQ(p.list.MoveLayerTo(p["C"], 0), 1);  // below 1 counts as 1
  EXPECT_EQ(p.Order(), "Background C A B");
  EXPECT_EQ(p.list.MoveLayerTo(p["C"], 99), 1);
  EXPECT_EQ(p.Order(), "Background A B C");
  EXPECT_EQ(p.list.MoveLayerTo(p["A"], 2), 1);
  EXPECT_EQ(p.Order(), "Background B A C");
  p.Undo().Undo();
  EXPECT_EQ(p.Order(), "Background A B C");
  CLayer stranger;
  EXPECT_EQ(p.list.MoveLayerTo(&stranger, 1), 0);
  EXPECT_EQ(p.Order(), "Background A B C");
}

TEST(LayerList, UniqueNames) {
  Page p({"Diagram1", "Diagram2", "Pressure", "12", "   "});
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{nullptr, "Diagram3"}, {"", "Diagram3"}, {"Pressure", "Pressure1"}, {"12", "121"},
               {"   ", "Diagram11"}, {"Fresh", "Fresh"}, {"Diagram2", "Diagram3"}};
  for (const auto& c : cases) EXPECT_EQ(p.list.MakeUniqueName(c.in, nullptr), c.out) << (c.in ? c.in : "null");
  // The layer being named does not count against itself.
  EXPECT_EQ(p.list.MakeUniqueName("Pressure", p["Pressure"]), "Pressure");

  EXPECT_EQ(p.list.MakeUniqueDataSetName("", nullptr), "Data1");
  auto* ds = Points({1, 2});
  p["Pressure"]->DataSets().AddDataSet(ds, 1);
  ds->Release();
  EXPECT_EQ(ds->GetObjectName(), "Data1");
  EXPECT_EQ(p.list.MakeUniqueDataSetName("", nullptr), "Data2");
  EXPECT_EQ(p.list.MakeUniqueDataSetName("", ds), "Data1");

  // The raw answers: 1 means free.
  EXPECT_EQ(p.list.IsLayerNameUsed("Pressure", nullptr), 0);
  EXPECT_EQ(p.list.IsLayerNameUsed("Pressure", p["Pressure"]), 1);
  EXPECT_EQ(p.list.IsLayerNameUsed("Fresh", nullptr), 1);
  EXPECT_EQ(p.list.FindDataSetName("Data1", nullptr), 0);
  EXPECT_EQ(p.list.FindDataSetName("Data1", ds), 1);
  EXPECT_EQ(p.list.FindDataSetName("Fresh", nullptr), 1);
}

TEST(LayerList, UniqueDataSetNames) {
  // Datasets on two layers bear Data1, Data2, Flow, Temp 12 and 7.
  Page p({"A", "B"});
  const char* taken[] = {"Data1", "Data2", "Flow", "Temp 12", "7"};
  for (size_t i = 0; i < std::size(taken); ++i) {
    auto* ds = Points({1, 2});
    p[i % 2 ? "B" : "A"]->DataSets().AddDataSet(ds, 1);
    ds->SetObjectName(taken[i]);
    ds->Release();
  }
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", "Data3"},      {"Data1", "Data3"},  {"Data9", "Data9"}, {"Flow", "Flow1"},
               {"Temp 12", "Temp1"}, {"7", "71"},        {"Fresh", "Fresh"}};
  for (const auto& c : cases) EXPECT_EQ(p.list.MakeUniqueDataSetName(c.in, nullptr), c.out) << c.in;

  // A layer joining the page: its datasets are named in order, each seeing
  // the names given before it and the names the later ones still bear.
  auto* joining = new CLayer();
  for (const char* n : {"Flow", "Flow", "Flow1", "Data1"}) {
    auto* ds = Points({1, 2});
    joining->DataSets().AddDataSet(ds, 1);
    ds->SetObjectName(n);
    ds->Release();
  }
  p.list.AddLayer(joining);
  std::string names;
  for (diagram::CDataSet* ds : joining->DataSets().Items()) names += ds->GetObjectName() + " ";
  EXPECT_EQ(names, "Flow2 Flow3 Flow1 Data3 ");
}

TEST(LayerList, LoadedNamesMakeYGridGroupsAndLinks) {
  // P::Q with Q: P follows Q. R, Q::R, P::Q: Q follows R, so P cannot follow
  // Q (no chains) but is called P all the same. P::Q alone keeps its name.
  const struct {
    std::vector<std::string> names;
    const char* order;
    bool follows;
  } cases[] = {{{"Q", "P::Q"}, "Q P", true}, {{"R", "Q::R", "P::Q"}, "R Q P", false}, {{"P::Q"}, "P::Q", false}};
  for (const auto& c : cases) {
    Page src(c.names);
    std::vector<CLayer*> diagrams(src.list.Layers().begin() + 1, src.list.Layers().end());
    const std::vector<uint8_t> bytes = Stored(diagrams);
    Page dst({});
    fc::CMemFile f(bytes.data(), bytes.size());
    fc::CArchive ar(&f, fc::CArchive::load);
    dst.list.NewSerialize(ar);
    EXPECT_EQ(dst.Order(), std::string("Background ") + c.order);
    if (CLayer* p = dst["P"]) {
      EXPECT_EQ(p->yGridMaster == dst["Q"], c.follows) << c.order;
      EXPECT_EQ(p->yGridMaster != nullptr, c.follows) << c.order;
    }
  }
  // A rename to a name holding "::" is refused.
  Page r({"P"});
  EXPECT_EQ(r["P"]->Rename("P::Q"), 0);
  EXPECT_EQ(r["P"]->GetName(), "P");
  EXPECT_EQ(r["P"]->Rename("P:Q"), 1);
  EXPECT_EQ(r["P:Q"], r.list.Layers().back());
  // Written back, a follower carries its master's name.
  Page src({"Q", "P::Q"});
  Page dst({});
  {
    std::vector<CLayer*> d(src.list.Layers().begin() + 1, src.list.Layers().end());
    const std::vector<uint8_t> bytes = Stored(d);
    fc::CMemFile f(bytes.data(), bytes.size());
    fc::CArchive ar(&f, fc::CArchive::load);
    dst.list.NewSerialize(ar);
  }
  std::vector<CLayer*> d(dst.list.Layers().begin() + 1, dst.list.Layers().end());
  Page again({});
  const std::vector<uint8_t> bytes = Stored(d);
  fc::CMemFile f(bytes.data(), bytes.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  again.list.NewSerialize(ar);
  ASSERT_NE(again["P"], nullptr);
  EXPECT_EQ(again["P"]->yGridMaster, again["Q"]);
}

TEST(LayerList, SharedAxesLinkAfterLoadAndUnlinkOnRemoval) {
  Page p({"Master", "Follower", "Lone"});
  CLayer* m = p["Master"];
  m->AxisData(0)->range.minimum = -7;
  p["Follower"]->LinkXAxis(m);
  p["Follower"]->LinkYAxis(m);
  p["Lone"]->xLinkName = "Nobody";  // a name that matches no layer
  std::vector<CLayer*> d(p.list.Layers().begin() + 1, p.list.Layers().end());
  const std::vector<uint8_t> bytes = Stored(d);
  Page q({});
  {
    fc::CMemFile f(bytes.data(), bytes.size());
    fc::CArchive ar(&f, fc::CArchive::load);
    q.list.NewSerialize(ar);
  }
  CLayer* qm = q["Master"];
  CLayer* qf = q["Follower"];
  ASSERT_TRUE(qm && qf);
  EXPECT_EQ(qf->AxisData(0), qm->AxisData(0));
  EXPECT_EQ(qf->AxisData(1), qm->AxisData(1));
  EXPECT_EQ(qf->AxisData(0)->range.minimum, -7);
  EXPECT_NE(q["Lone"]->AxisData(0), qm->AxisData(0));
  EXPECT_EQ(q["Lone"]->xLinkLayer, nullptr);

  // Removing the owner of the shared axes gives the follower its own, with
  // the range it showed; undo links it again.
  q.list.RemoveLayer(qm, nullptr);
  EXPECT_NE(qf->AxisData(0), qm->AxisData(0));
  EXPECT_EQ(qf->AxisData(0)->range.minimum, -7);
  EXPECT_EQ(qf->xLinkLayer, nullptr);
  EXPECT_EQ(q.Order(), "Background Follower Lone");
  EXPECT_EQ(q.Undo().GetUndoName(), "Delete Diagram");
  q.Undo().Undo();
  EXPECT_EQ(q.Order(), "Background Master Follower Lone");
  EXPECT_EQ(qf->AxisData(0), qm->AxisData(0));
  EXPECT_EQ(qf->xLinkLayer, qm);
}

TEST(LayerList, RemovingAMasterOrAStrangerLayer) {
  Page p({"M", "F1", "F2"});
  EXPECT_EQ(p.list.SetYAxisMaster(p["F1"], p["M"]), 1);
  EXPECT_EQ(p.list.SetYAxisMaster(p["F2"], p["M"]), 1);
  // No chains, no following oneself, a master does not follow.
  EXPECT_EQ(p.list.SetYAxisMaster(p["M"], p["F1"]), 0);
  EXPECT_EQ(p.list.SetYAxisMaster(p["F1"], p["F1"]), 0);
  EXPECT_EQ(p.list.SetYAxisMaster(p["F2"], p["F1"]), 0);
  EXPECT_EQ(p["M"]->GetYAxisMaster(), p["M"]);
  EXPECT_EQ(p["F1"]->GetYAxisMaster(), p["M"]);
  EXPECT_EQ(p["Background"]->GetYAxisMaster(), nullptr);
  p.Undo().Clear();
  p.list.RemoveLayer(p["M"], nullptr);
  EXPECT_EQ(p["F1"]->yGridMaster, nullptr);
  EXPECT_EQ(p["F2"]->yGridMaster, nullptr);
  EXPECT_EQ(p.Undo().GetUndoName(), "Delete Diagram");
  p.Undo().Undo();
  ASSERT_NE(p["M"], nullptr);
  EXPECT_EQ(p["F1"]->yGridMaster, p["M"]);

  // A layer that is not in the list: nothing changes, it is not marked.
  CLayer stranger;
  p.Undo().Clear();
  p.list.RemoveLayer(&stranger, nullptr);
  EXPECT_EQ(stranger.BlockPart().IsDeleted(), 0);
  EXPECT_FALSE(p.Undo().CanUndo());
  EXPECT_EQ(p.Order(), "Background M F1 F2");
}

TEST(LayerList, DataRangeOverASharedAxis) {
  Page p({"Empty", "Full"});
  p["Empty"]->LinkXAxis(p["Full"]);
  auto* ds = Points({-5, -3, -1});
  p["Full"]->DataSets().AddDataSet(ds, 1);
  ds->Release();
  double lo = 99, hi = 99;
  EXPECT_EQ(p.list.CalcXDataRange(p["Empty"], lo, hi), 1);
  EXPECT_EQ(lo, -5);
  EXPECT_EQ(hi, -1);
  lo = hi = 99;
  // The y axis is not shared: no range, values untouched.
  EXPECT_EQ(p.list.CalcYDataRange(p["Empty"], lo, hi), 0);
  EXPECT_EQ(lo, 99);
}

TEST(LayerList, UndoOfCreateTakesTheDiagramOutOfTheCombo) {
  Page p({"A"});
  auto* b = new CLayer();
  b->SetName("B");
  // Only layers of one page share an axis: b knows the page before it
  // joins the list.
  EXPECT_EQ(b->LinkXAxis(p["A"]), 0);
  b->SetPage(&p.page);
  EXPECT_EQ(b->LinkXAxis(p["A"]), 1);
  p.list.AddLayer(b);
  p.list.UpdateLayerCombo();
  EXPECT_EQ(layercombo::FindStringExact(0, "B"), 2);
  EXPECT_EQ(p.Undo().GetUndoName(), "Create Diagram");
  p.Undo().Undo();
  EXPECT_EQ(p.Order(), "Background A");
  EXPECT_EQ(layercombo::FindStringExact(0, "B"), -1);
  p.Undo().Redo();
  EXPECT_EQ(p.Order(), "Background A B");
  EXPECT_EQ(layercombo::FindStringExact(0, "B"), 2);
  EXPECT_EQ(b->AxisData(0), p["A"]->AxisData(0));
  EXPECT_EQ(b->xLinkLayer, p["A"]);
  EXPECT_EQ(p.list.ActivateLayerByName(nullptr, "A"), 1);
  EXPECT_EQ(p.list.GetCurrent(), p["A"]);
  EXPECT_EQ(layercombo::GetCurSel(), 1);
}

namespace {

// Page set 38 through the page object's callback: (layer handle, position).
intptr_t PageSet38(CDocPage& page, std::vector<double> values) {
  // The object type names; the layer's script object is not registered by
  // the page model yet, so its name is, without a callback.
  static const int registered = kv_register_page_model() + objreg_register_type(OBJ_LAYER, "OBJ_LAYER", nullptr);
  (void)registered;
  std::vector<Datum> d(values.size() + 1);
  for (size_t k = 0; k < values.size(); ++k) {
    d[k + 1].type = DT_REAL_MATRIX;
    vn_AllocRealMatrix(&d[k + 1].u.m, 1, 1);
    d[k + 1].u.m.re[1] = values[k];
  }
  ObjStatus st{0, int(values.size())};
  const intptr_t r = ObjPageCallback(&page, OBJ_MSG_SET, 38, d.data(), &st);
  for (size_t k = 1; k < d.size(); ++k) vn_FreeMatrix(&d[k]);
  return r;
}

}  // namespace

TEST(LayerList, PageScriptMovesALayer) {
  CDocPage page;
  page.InitNewPage();  // its own list with the background layer
  CLayerList& list = *page.GetLayerList();
  for (const char* n : {"A", "B", "C"}) {
    auto* l = new CLayer();
    list.AddLayer(l);
    l->SetName(n);
  }
  auto order = [&] {
    std::string s;
    for (CLayer* l : list.Layers()) s += (s.empty() ? "" : " ") + l->GetName();
    return s;
  };
  page.SetModifiedFlag(0);
  EXPECT_EQ(PageSet38(page, {double(list.FindLayerByName("C")->GetHandle()), 1}), 1);
  EXPECT_EQ(order(), "Background C A B");
  EXPECT_TRUE(page.IsModified());
  EXPECT_EQ(layercombo::FindStringExact(0, "C"), 1);
  // A layer of no page, no object, a position that is no number, one
  // argument: 0, nothing moves.
  CLayer stranger;
  EXPECT_EQ(PageSet38(page, {double(stranger.GetHandle()), 1}), 0);
  EXPECT_EQ(PageSet38(page, {12345678, 1}), 0);
  EXPECT_EQ(PageSet38(page, {double(list.FindLayerByName("A")->GetHandle()), std::nan("")}), 0);
  EXPECT_EQ(PageSet38(page, {double(list.FindLayerByName("A")->GetHandle())}), 0);
  EXPECT_EQ(order(), "Background C A B");
  page.GetUndoStack().Clear();
}

// ---- geometry ----------------------------------------------------------------------------

namespace {

// A master from top 0 to bottom 1000 whose y labels run 0 to 10 in steps
// of 2: W = 5, pitch 200.
struct Group : Page {
  CLayer* m;
  Group() : Page({"M"}) {
    m = (*this)["M"];
    m->SetRect({0, 0, 1000, 1000});
    AXISRANGE& r = m->AxisData(1)->range;
    r.minimum = r.tickMinimum = 0;
    r.maximum = r.tickMaximum = 10;
    r.step = 2;
    m->AxisData(1)->CalcTicks();
  }
  CLayer* Follower(const char* name, GdiRect was, GdiRect now) {
    auto* f = new CLayer();
    list.AddLayer(f);
    f->SetName(name);
    list.SetYAxisMaster(f, m);
    f->prevRect = was;
    f->SetRect(now);
    return f;
  }
};

}  // namespace

TEST(LayerGeometry, FollowersSnapToTheMastersPitch) {
  Group g;
  // Moved (same shift of top and bottom): both edges onto the grid.
  CLayer* a = g.Follower("A", {0, 0, 10, 100}, {0, 890, 10, 990});
  CLayer* b = g.Follower("B", {0, 0, 10, 200}, {0, 130, 10, 330});
  CLayer* c = g.Follower("C", {0, 0, 10, 200}, {0, 930, 10, 1130});
  g.Undo().Clear();
  g.m->AlignYAxisToMaster(0);
  const struct {
    CLayer* l;
    GdiRect want;
  } cases[] = {{a, {0, 800, 1000, 1000}}, {b, {0, 200, 1000, 400}}, {c, {0, 800, 1000, 1000}}};
  for (const auto& k : cases) {
    const GdiRect r = k.l->GetRect();
    EXPECT_EQ(r.left, k.want.left);
    EXPECT_EQ(r.top, k.want.top) << k.l->GetName();
    EXPECT_EQ(r.right, k.want.right);
    EXPECT_EQ(r.bottom, k.want.bottom) << k.l->GetName();
  }
  EXPECT_EQ(g.Undo().GetUndoName(), "Edit Axis Scaling");
  g.Undo().Undo();
  EXPECT_EQ(a->GetRect().top, 890);

  // On the grid, master's width, unchanged: left alone unless forced.
  Group h;
  CLayer* d = h.Follower("D", {0, 200, 1000, 600}, {0, 200, 1000, 600});
  h.Undo().Clear();
  h.m->AlignYAxisToMaster(0);
  EXPECT_FALSE(h.Undo().CanUndo());
  h.m->AlignYAxisToMaster(1);
  EXPECT_TRUE(h.Undo().CanUndo());
  EXPECT_EQ(d->GetRect().top, 200);
  EXPECT_EQ(d->GetRect().bottom, 600);
}

TEST(LayerGeometry, NoPitchNoAlignment) {
  // A master without label steps or without height: nothing moves (and no
  // infinity meets an integer conversion).
  for (int which = 0; which < 3; ++which) {
    Group g;
    AXISRANGE& r = g.m->AxisData(1)->range;
    if (which == 0) r.tickMaximum = r.tickMinimum;
    if (which == 1) g.m->SetRect({0, 500, 1000, 500});
    CLayer* f = g.Follower("F", {0, 0, 10, 100}, {0, 890, 10, 990});
    if (which == 2) {
      // The master resized from a rectangle without height.
      g.m->prevRect = {0, 0, 1000, 0};
      g.m->MoveYGridFollowers({0, 0, 1000, 2000});
    } else {
      g.m->AlignYAxisToMaster(1);
    }
    EXPECT_EQ(f->GetRect().top, 890) << which;
    EXPECT_EQ(f->GetRect().bottom, 990) << which;
  }
}

TEST(LayerGeometry, MasterMoveCarriesFollowers) {
  Group g;
  CLayer* f = g.Follower("F", {0, 200, 1000, 600}, {0, 200, 1000, 600});
  g.m->prevRect = g.m->GetRect();
  // Twice as high and moved right by 100.
  g.m->SetRect({100, 0, 1100, 2000});
  g.m->MoveYGridFollowers({100, 0, 1100, 2000});
  const GdiRect r = f->GetRect();
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right, 1100);
  EXPECT_EQ(r.top, 400);
  EXPECT_EQ(r.bottom, 1200);
}

TEST(LayerGeometry, HitTestsAndHandles) {
  Group g;
  CLayer* f = g.Follower("F", {0, 200, 1000, 600}, {0, 200, 1000, 600});
  // The frame band of a 7 x 7 handle extent: 4 outside, 8 inside the edge.
  GdiImageDC dc(100, 100, 100);
  dc.SetMapMode(GDI_MM_LOMETRIC);
  int hw, hh;
  CBlock::HandleHalf(&dc, &hw, &hh);
  const int a = hw + 1, b = hh + 1;  // extent 2hw x 2hh
  CLayer* m = g.m;
  EXPECT_EQ(m->HitTestFrame(&dc, {-a, 500}), 1);
  EXPECT_EQ(m->HitTestFrame(&dc, {-a - 1, 500}), 0);
  EXPECT_EQ(m->HitTestFrame(&dc, {2 * a - 1, 500}), 1);
  EXPECT_EQ(m->HitTestFrame(&dc, {2 * a + 1, 500}), 0);
  EXPECT_EQ(m->HitTestFrame(&dc, {500, 1000 + b}), 1);
  // A follower offers only the middles of its horizontal edges.
  EXPECT_EQ(m->HitTestHandles(&dc, {0, 0}), 1);
  EXPECT_EQ(f->HitTestHandles(&dc, {0, 200}), 0);
  EXPECT_EQ(f->HitTestHandles(&dc, {500, 200}), 2);
  EXPECT_EQ(f->HitTestHandles(&dc, {500, 600}), 6);
  // A 3D layer: not hit on its axis blocks, still on its handles.
  m->SetupGraphics(&dc);
  m->RecalcLayout();
  CBlock* axis = m->GetAxisList().GetYLabel();
  const GdiRectL ar = axis->GetRect();
  const GdiPoint inAxis{(ar.left + ar.right) / 2, (ar.top + ar.bottom) / 2};
  EXPECT_TRUE(ar.left < ar.right && ar.right <= -20);  // the y labels lie left of the frame
  m->kind = 0;
  EXPECT_EQ(m->HitObject(&dc, inAxis, 0, 5).layer, nullptr);
  EXPECT_EQ(m->HitObject(&dc, {0, 0}, 0, 5).layer, m);
  m->kind = 1;
  EXPECT_EQ(m->HitObject(&dc, inAxis, 0, 5).layer, m);
  m->ReleaseGraphics();
}

TEST(LayerGeometry, YAxisDragAndResize) {
  // Offsets of the drag from the axis's place; -1 in `distance` means the
  // width of the axis block plus 50 (measured from the right edge).
  const struct {
    int dx;
    int extra;
    int pos;
    int distance;
  } cases[] = {
      {1050, 4, 2, -1},  // past the right edge with flag 4: on the right
      {1050, 0, 1, 0},   // without flag 4 it stays on the left (negative distance)
      {-5, 0, 1, 0},     // ends within 8 units of the edge: distance 0
      {-100, 0, 1, 100},
  };
  GdiImageDC dc(200, 200, 100);
  dc.SetMapMode(GDI_MM_LOMETRIC);
  for (const auto& c : cases) {
    Page p({"A"});
    CLayer* l = p["A"];
    l->SetRect({0, 0, 1000, 1000});
    l->SetupGraphics(&dc);
    l->RecalcLayout();
    CYAxis* y = l->GetYAxis();
    const GdiRectL a = y->GetRect();
    ASSERT_LT(a.left, a.right);
    const int dx = c.dx == 1050 ? 1000 + (a.right - a.left) + 50 : c.dx;
    p.list.tool = 12;
    l->BeginTrack(&dc, a.right, 500, 0, c.extra);
    l->Track(&dc, a.right + dx, 500, 0, c.extra);
    l->EndTrack(a.right + dx, 500, 0, c.extra);
    EXPECT_EQ(l->yAxisPos, c.pos) << c.dx;
    if (c.distance == -1) {
      EXPECT_EQ(l->Config(1).distance, (a.right - a.left) + 50) << c.dx;
    } else if (c.pos == 1 && c.dx > 0) {
      EXPECT_EQ(l->Config(1).distance, -dx) << c.dx;
    } else {
      EXPECT_EQ(l->Config(1).distance, c.distance) << c.dx;
    }
    l->ReleaseGraphics();
  }
  // Resizing never leaves less than 1 unit.
  Page p({"A"});
  CLayer* l = p["A"];
  l->SetRect({0, 0, 1000, 1000});
  l->BeginTrack(nullptr, 1000, 1000, 0, 0);
  l->EndTrack(0, 0, 0, 0);
  EXPECT_EQ(l->GetRect().right - l->GetRect().left, 1);
  EXPECT_EQ(l->GetRect().bottom - l->GetRect().top, 1);
  // Waterfall depth: never below height 0.
  l->kind = 2;
  p.list.tool = 11;
  l->BeginTrack(nullptr, 0, 0, 0, 0);
  l->Track(nullptr, 0, -1000, 0, 0);
  EXPECT_EQ(l->waterfallHeight, 0.0);
}

TEST(LayerList, CharacterFormatOfTheSelection) {
  Page p({"A", "B"});
  EXPECT_EQ(p.list.GetSelectionStyle()->dwMask, 0u);  // nothing selected
  EXPECT_EQ(p.list.SetSelectionStyle(CHARFORMAT{}), 0);
  p.Select({"A", "B"});
  const CHARFORMAT* cf = p.list.GetSelectionStyle();
  EXPECT_NE(cf->dwMask, 0u);
  EXPECT_STREQ(cf->szFaceName, "Arial");
  CHARFORMAT bigger = *cf;
  bigger.dwMask = CFM_SIZE;
  bigger.yHeight = cf->yHeight * 2;
  EXPECT_EQ(p.list.SetSelectionStyle(bigger), 1);
  EXPECT_EQ(p.Undo().GetUndoName(), "Edit Diagrams");
  EXPECT_NEAR(p.list.GetSelectionStyle()->yHeight, bigger.yHeight, 2);  // through 0.1 mm units
}
