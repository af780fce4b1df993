// Diagram layers and their XY datasets beyond the list itself: waterfall
// slices hit where they are drawn, the dataset dialog, the script hooks,
// picks at a point, layer undo kinds, kind switches, shared axes, scaling
// over shared axes, the settings' defaults and the stored form byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <cstdio>
#include <unistd.h>

#include "diagram/xy_data_dlg.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_tools.h"
#include "diagram/axis_list.h"
#include "model/scale.h"
#include "diagram/axes.h"
#include "diagram/axis_labels.h"
#include "diagram/axis_titles.h"
#include "fc/fc_file.h"
#include "gdi/gdi.h"
#include "lm_data/xy.h"
#include "lm_sl/quillet.h"
#include "model/app_services.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "model/brenvik_settings.h"
#include "storage/cfb.h"
#include "zd_doc/zd_doc.h"
#include "xlib/x_mem.h"

using DS = diagram::CDataSet;
using diagram::CDataSetList;
using diagram::CXYDataSet;

namespace {

// A dataset of y values over x = 0, 1, 2, ... (counted from index 1 as the
// library takes them).
CXYDataSet* NewSet(std::vector<double> y) {
  auto* ds = new CXYDataSet();
  y.insert(y.begin(), 0.0);
  EXPECT_NE(ds->CreateData("info", nullptr, y.data(), int32_t(y.size() - 1), 9), 0);
  XYCONFIG2 cfg;
  XY_GetConfig(ds->LibraryHandle(), &cfg);
  cfg.xValuesFlag = 0, cfg.xStart = 0, cfg.xStep = 1;
  XY_SetConfig(ds->LibraryHandle(), cfg);
  return ds;
}

std::string g_out;

// A page of a document (points in a scratch compound file) with one layer whose
// axes run from 0 to 10 over the rectangle (200, -1200, 1800, -300).
struct PageFixture : ::testing::Test {
  ScriptContext* ctx = ql_create();
  std::string path = Scratch();
  stg::StoragePtr root = OpenRoot(path);
  CZdxDoc doc;
  CDocPage page;
  CLayerList layers{&page};
  CLayer* layer = new CLayer();
  GdiImageDC img{827, 1169, 100};
  PageFixture() {
    g_out.clear();
    ql_set_output_callback(ctx, [](ScriptContext*, const char* t, int n) { g_out.append(t, size_t(n)); });
    ql_set_abortable(ctx, 1);
    doc.SetRootStorage(root);
    page.SetDocument(&doc);
    layers.AddLayer(layer);
    img.SetMapMode(GDI_MM_LOMETRIC);
    page.GetUndoStack().Clear();
  }
  ~PageFixture() override {
    page.GetUndoStack().Clear();
    CXYDataDlg::SetEditor(nullptr);
    zdxapp::ObjectMouseCallback().clear();
    layer->ReleaseGraphics();
    ql_destroy(ctx);
    std::remove(path.c_str());
  }
  static std::string Scratch() {
    char tmpl[] = "/tmp/kvdiagXXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return tmpl;
  }
  static stg::StoragePtr OpenRoot(const std::string& p) {
    stg::StoragePtr r;
    stg::create_file(p, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE, 512, &r);
    return r;
  }
  void Run(const char* text) {
    ql_load_text(ctx, text);
    ql_run(ctx);
    ql_flush_buffer(ctx);
  }
  CXYDataSet* Add(std::vector<double> y) {
    CXYDataSet* ds = NewSet(std::move(y));
    layer->DataSets().AddDataSet(ds, 1);
    ds->Release();
    return ds;
  }
  // The library hit-tests the points its last drawing reached.
  HANDL Paint() {
    layer->Draw(&img, 1);
    return layer->SetupGraphics(&img);
  }
  static GdiRect Around(int x, int y) { return GdiRect{x - 8, y - 8, x + 8, y + 8}; }
};

// World (0.5, 5) lies at (280, -750); a slice one step deep is drawn 3 cm
// right and 2 cm up of its data.
TEST_F(PageFixture, WaterfallSlicesAreHitWhereTheyAreDrawn) {
  CXYDataSet* back = Add({5, 5});   // head: list index 1
  CXYDataSet* front = Add({5, 5});  // tail: list index 0
  ASSERT_EQ(back->GetListIndex(), 1);
  HANDL gc = Paint();
  const int flags = layer->GetPlotFlags();
  struct Case {
    int kind;
    uint16_t wfFlags;
    bool backAtData, backAtSlice, frontAtData;
  } cases[] = {
      {1, 1, true, false, true},   // a 2D layer has no slices
      {2, 1, false, true, true},   // the back slice moves by (300, 200)
      {2, 5, true, false, false},  // reversed: the front slice moves
  };
  for (const Case& c : cases) {
    layer->kind = c.kind;
    layer->waterfallFlags = c.wfFlags;
    EXPECT_EQ(back->HitTest(gc, Around(280, -750), flags) != 0, c.backAtData) << c.kind << "/" << c.wfFlags;
    EXPECT_EQ(back->HitTest(gc, Around(580, -550), flags) != 0, c.backAtSlice) << c.kind << "/" << c.wfFlags;
    EXPECT_EQ(front->HitTest(gc, Around(280, -750), flags) != 0, c.frontAtData) << c.kind << "/" << c.wfFlags;
  }
  // The viewport is the same after every test.
  double v[4], w[4];
  G_GetViewport(gc, &v[0], &v[1], &v[2], &v[3]);
  back->HitTest(gc, Around(580, -550), flags);
  G_GetViewport(gc, &w[0], &w[1], &w[2], &w[3]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], w[i]);
  // One dataset alone has no offset.
  double dx = 1, dy = 1;
  layer->DataSets().RemoveDataSet(front);
  EXPECT_FALSE(layer->GetWaterfallOffset(0, &dx, &dy));
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
}

TEST_F(PageFixture, WaterfallHandlesSitOnTheirSlice) {
  CXYDataSet* back = Add({5, 5});
  Add({5, 5});
  Paint();
  GdiRecordDC rec(827, 1169, 100);
  rec.SetMapMode(GDI_MM_LOMETRIC);
  HANDL gc = layer->SetupGraphics(&rec);
  auto firstShape = [&](int kind) {
    layer->kind = kind;
    rec.Clear();
    back->DrawHandles(&rec, gc, GdiRect{-5, -5, 5, 5}, 0);
    for (const GdiRecord& r : rec.Records())
      if ((r.op == GdiOp::Rectangle || r.op == GdiOp::Polygon || r.op == GdiOp::Ellipse) && r.args.size() >= 2)
        return std::make_pair(r.args[0], r.args[1]);
    return std::make_pair(0, 0);
  };
  const auto flat = firstShape(1), slice = firstShape(2);
  ASSERT_NE(flat, std::make_pair(0, 0));
  EXPECT_EQ(slice.first - flat.first, 300);
  EXPECT_EQ(slice.second - flat.second, 200);
  layer->ReleaseGraphics();
}

TEST_F(PageFixture, NothingVisibleIsNeverPicked) {
  CXYDataSet* ds = Add({5, 5});
  HANDL gc = Paint();
  ASSERT_NE(ds->HitTest(gc, Around(280, -750), 0), 0);
  XYCONFIG2 cfg;
  XY_GetConfig(ds->LibraryHandle(), &cfg);
  cfg.displayFlags = 0x10;  // error bars only
  XY_SetConfig(ds->LibraryHandle(), cfg);
  EXPECT_EQ(ds->HitTest(gc, Around(280, -750), 0), 0);
}

TEST_F(PageFixture, FindDataSetAtAnswersOnlySelectedVisibleOnes) {
  CXYDataSet* a = Add({5, 5});
  CXYDataSet* b = Add({5, 5});  // selected and current
  CDataSetList& l = layer->DataSets();
  Paint();
  EXPECT_EQ(l.FindDataSetAt(nullptr, &img, 0, 280, -750), b);
  b->flags |= diagram::DS_HIDDEN;
  EXPECT_EQ(l.FindDataSetAt(nullptr, &img, 0, 280, -750), nullptr);  // A is not selected
  l.SelectDataSet(a, nullptr, 0, 0);
  EXPECT_EQ(l.FindDataSetAt(nullptr, &img, 0, 280, -750), a);
  EXPECT_EQ(l.FindDataSetAt(nullptr, &img, 0, 280, -300), nullptr);
  CLayer alone;
  EXPECT_EQ(alone.DataSets().FindDataSetAt(nullptr, &img, 0, 0, 0), nullptr);
}

TEST_F(PageFixture, PressesAndDoubleClicksCallTheScripts) {
  CXYDataSet* ds = Add({5, 5});
  CDataSetList& l = layer->DataSets();
  HANDL gc = Paint();
  // No "DatasetCallback" yet: not an error.
  EXPECT_EQ(l.CallDatasetCallback(ds->GetHandle(), 1), 0);
  Run("def DatasetCallback(a) { print a[2]; return 7.9 }\n"
      "def XYConfigDlg(h) { print -h; return 1 }\n"
      "def XYOnShowMenu(h, x, y) { print x * y; return 0 }");
  EXPECT_EQ(l.CallDatasetCallback(ds->GetHandle(), 2), 7);
  g_out.clear();
  EXPECT_EQ(l.OnLButtonDown(&img, gc, 280, -750, 0, layer->GetPlotFlags()), 1);
  ql_flush_buffer(ctx);
  EXPECT_EQ(g_out, "    1.0000 \n");  // event 1 after the press
  // Double click in device units: the dialog hook runs and reports a change
  // when it answers one (the dialog's OK).
  GdiPoint p{280, -750};
  img.LPtoDP(&p, 1);
  int modified = -1;
  g_out.clear();
  EXPECT_EQ(l.OnLButtonDblClk(nullptr, &img, gc, p.x, p.y, &modified, 0), 1);
  ql_flush_buffer(ctx);
  EXPECT_EQ(modified, 1);
  EXPECT_NE(g_out.find(std::to_string(-ds->GetHandle()) + ".0000"), std::string::npos) << g_out;
  // Cancelled: no change to report.
  Run("def XYConfigDlg(h) { return 0 }");
  EXPECT_EQ(l.OnLButtonDblClk(nullptr, &img, gc, p.x, p.y, &modified, 0), 1);
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(ds->RunConfigHook(nullptr), 0);
  Run("def XYConfigDlg(h) { return 1 }");
  // The object mouse hook takes it first when it answers nonzero.
  Run("def Mouse(a) { print a[2] + 10 * a[3]; return 1 }");
  zdxapp::ObjectMouseCallback() = "Mouse";
  g_out.clear();
  EXPECT_EQ(l.OnLButtonDblClk(nullptr, &img, gc, p.x, p.y, &modified, 4), 1);
  ql_flush_buffer(ctx);
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(g_out, "   41.0000 \n");
  // A miss changes nothing and reports no change.
  GdiPoint q{280, -400};
  img.LPtoDP(&q, 1);
  EXPECT_EQ(l.OnLButtonDblClk(nullptr, &img, gc, q.x, q.y, &modified, 0), 0);
  g_out.clear();
  EXPECT_EQ(ds->OnShowMenu(3, 4, 0), 1);
  EXPECT_EQ(ds->RunConfigHook(nullptr), 1);
  // The layer's menu hook gets the layer's handle.
  EXPECT_EQ(layer->OnShowMenu(5, 6, nullptr), 0);
  Run("def LayerOnShowMenu(h, x, y) { print h * 0 + x * y; return 0 }");
  EXPECT_EQ(layer->OnShowMenu(5, 6, nullptr), 1);
  ql_flush_buffer(ctx);
  EXPECT_NE(g_out.find("12.0000"), std::string::npos) << g_out;
  EXPECT_NE(g_out.find("30.0000"), std::string::npos) << g_out;
}

// A logarithmic x axis from 1 to 100 with minor count 2: minor grid lines
// at 2, 5, 20 and 50 only, nothing for an axis whose step is not usable.
TEST_F(PageFixture, LogarithmicMinorGridLines) {
  CAxisData& x = *layer->AxisData(0);
  x.range.flags = AXIS_LOG;
  x.range.minimum = x.range.tickMinimum = 1;
  x.range.maximum = x.range.tickMaximum = 100;
  x.range.minorTicks = 2;
  x.CalcTicks();
  layer->Config(0).gridFlags = 2;
  layer->Config(1).gridFlags = 0;
  GdiRecordDC rec(827, 1169, 100);
  rec.SetMapMode(GDI_MM_LOMETRIC);
  HANDL gc = layer->SetupGraphics(&rec);
  auto verticals = [&] {
    std::vector<int> xs;
    for (const GdiRecord& r : rec.Records())
      if (r.op == GdiOp::Polyline && r.args.size() == 4 && r.args[0] == r.args[2]) xs.push_back(r.args[0]);
    return xs;
  };
  rec.Clear();
  layer->DrawGrid2D(&rec, gc);
  const std::vector<int> xs = verticals();
  const double want[] = {2, 5, 20, 50};
  ASSERT_EQ(xs.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(xs[i], 200 + std::log10(want[i]) / 2 * 1600, 2.0) << i;
  // A linear axis whose step is zero draws no grid at all.
  x.range.flags = 0;
  x.range.step = 0;
  layer->Config(0).gridFlags = 1 | 2;
  layer->SetupGraphics(&rec);
  rec.Clear();
  layer->DrawGrid2D(&rec, gc);
  EXPECT_TRUE(verticals().empty());
  layer->ReleaseGraphics();
}

TEST_F(PageFixture, LinkedCreationWritesStreams) {
  auto* ds = new CXYDataSet();
  const double y[4] = {0, 1, 4, 9};
  ASSERT_NE(ds->CreateLinked("linked", nullptr, y, 3, root.get(), 0, 41, 9, 0), 0);
  EXPECT_TRUE(XY_IsLinked(ds->LibraryHandle()));
  EXPECT_EQ(ds->GetInfoText(), "linked");
  uint32_t xid = 9, yid = 0;
  XY_GetItemIDs(ds->LibraryHandle(), &xid, &yid, 0);
  EXPECT_EQ(xid, 0u);
  EXPECT_EQ(yid, 41u);
  // Already linked: moving to storage answers 1 and takes no new numbers.
  const int32_t counter = doc.ObjectCounter();
  EXPECT_EQ(ds->MoveDataToStorage(&doc), 1);
  EXPECT_EQ(doc.ObjectCounter(), counter);
  ds->Release();
}

TEST_F(PageFixture, SelectionMarksOfLayers) {
  GdiRecordDC rec(827, 1169, 100);
  rec.SetMapMode(GDI_MM_LOMETRIC);
  auto draw = [&](int exportFlag) {
    rec.Clear();
    layers.Draw(&rec, exportFlag);
    layer->ReleaseGraphics();
    int rects = 0, lines = 0;
    for (const GdiRecord& r : rec.Records()) {
      rects += r.op == GdiOp::Rectangle;
      lines += r.op == GdiOp::Polyline || r.op == GdiOp::LineTo;
    }
    return std::make_pair(rects, lines);
  };
  layer->Config(0).gridFlags = 1;
  layers.DeselectAll(nullptr);
  EXPECT_EQ(draw(0).first, 0);  // not selected
  layers.Select(layer, nullptr);
  // Corners and edge midpoints, then the y-axis blocks' outlines.
  const int marks = draw(0).first;
  EXPECT_GE(marks, 8);
  EXPECT_EQ(draw(1).first, 0);  // an export shows none
  layer->kind = 2;
  EXPECT_EQ(draw(0).first, marks + 1);  // and the waterfall's depth handle
  layer->kind = 1;
  layer->BlockPart().m_attributes |= 0x400;  // hidden: nothing at all
  const auto hidden = draw(0);
  EXPECT_EQ(hidden.first, 0);
  EXPECT_EQ(hidden.second, 0);
}

// Selection marks are screen feedback: a page drawn as a picture that is
// kept (no screen feedback, the export flag) shows neither the layer's
// handles nor the datasets' and is the picture of nothing selected; on the
// screen both show.
TEST_F(PageFixture, APictureWithoutMarksShowsNoHandles) {
  CXYDataSet* ds = Add({1, 3, 2, 4});
  auto shot = [&](bool screen, int exportFlag) {
    GdiImageDC im(827, 1169, 100);
    im.SetMapMode(GDI_MM_LOMETRIC);
    im.SetScreenFeedback(screen);
    layers.Draw(&im, exportFlag);
    layer->ReleaseGraphics();
    return std::vector<uint8_t>(im.Bits(), im.Bits() + size_t(im.BytesPerLine()) * 1169);
  };
  layers.DeselectAll(nullptr);
  layer->DataSets().DeselectAll(nullptr, 0, 0);
  const std::vector<uint8_t> plain = shot(true, 0);
  layers.Select(layer, nullptr);
  EXPECT_NE(shot(true, 0), plain) << "no layer handles on the screen";
  EXPECT_EQ(shot(false, 1), plain);
  layers.DeselectAll(nullptr);
  layer->DataSets().SelectDataSet(ds, nullptr, 0, 0);
  EXPECT_NE(shot(true, 1), plain) << "no dataset handles on the screen";
  EXPECT_EQ(shot(false, 1), plain);
  layers.Select(layer, nullptr);
  EXPECT_EQ(shot(false, 1), plain) << "both selected";
}

TEST(DataSetHooks, MissingScriptsAnswerZero) {
  ScriptContext* ctx = ql_create();
  CXYDataSet* ds = NewSet({1, 2});
  EXPECT_EQ(ds->RunConfigHook(nullptr), 0);
  EXPECT_EQ(ds->OnShowMenu(1, 2, 0), 0);
  ds->Release();
  ql_destroy(ctx);
}

TEST_F(PageFixture, DialogEditsWithOneUndoStep) {
  CXYDataSet* ds = Add({5, 5, 6});
  const std::string name = ds->GetObjectName();
  ASSERT_EQ(name, "Data1");
  XYCONFIG2 before;
  XY_GetConfig(ds->LibraryHandle(), &before);
  page.GetUndoStack().Clear();
  // Headless: Cancel, nothing changes.
  EXPECT_EQ(ds->EditProperties(nullptr), 0);
  EXPECT_FALSE(page.GetUndoStack().CanUndo());
  int seenMode = -1;
  std::string seenLegend;
  CXYDataSet* seenSet = nullptr;
  CLayerList* seenLayers = nullptr;
  CXYDataDlg::SetEditor([&](CXYDataDlg& d) {
    seenMode = d.mode;
    seenLegend = d.legend;
    seenSet = d.dataSet;
    seenLayers = d.layers;
    d.config->displayFlags |= 2;
    d.config->xStep = 0.5;
    d.info = "measured";
    d.name = "";  // a name is made for it
    return 1;
  });
  Run("def DatasetCallback(a) { print a[2]; return 0 }");
  g_out.clear();
  EXPECT_EQ(ds->EditProperties(nullptr), 1);
  ql_flush_buffer(ctx);
  EXPECT_EQ(g_out, "    2.0000 \n");  // event 2 after the dialog
  EXPECT_EQ(seenMode, 0);
  EXPECT_EQ(seenSet, ds);
  EXPECT_EQ(seenLayers, &layers);
  EXPECT_EQ(seenLegend, name);  // the empty legend shows the name
  EXPECT_EQ(ds->GetLegendText(), name);
  EXPECT_EQ(ds->GetInfoText(), "measured");
  EXPECT_EQ(ds->GetObjectName(), "Data1");
  double hi = 0, lo = 0;
  ds->GetXRange(&lo, &hi, -1);
  EXPECT_DOUBLE_EQ(hi, 1.0);  // three points half a unit apart
  CUndoStack& stack = page.GetUndoStack();
  ASSERT_EQ(stack.StepCount(), 1);
  EXPECT_EQ(stack.GetUndoName(), "Edit Dataset");
  stack.Undo();
  XYCONFIG2 after;
  XY_GetConfig(ds->LibraryHandle(), &after);
  EXPECT_EQ(after.displayFlags, before.displayFlags);
  EXPECT_EQ(ds->GetLegendText(), "");
  EXPECT_EQ(ds->GetInfoText(), "info");
  // A single point gives mode 39; a dataset of no layer mode 0 and no undo.
  CXYDataSet* one = Add({4});
  EXPECT_EQ(one->EditProperties(nullptr), 1);
  EXPECT_EQ(seenMode, 39);
  CXYDataSet* free = NewSet({1, 2});
  EXPECT_EQ(free->EditProperties(nullptr), 1);
  EXPECT_EQ(seenMode, 0);
  EXPECT_EQ(free->GetInfoText(), "measured");
  free->Release();
  // No library data: 0 without the dialog.
  CXYDataSet empty;
  seenMode = -1;
  EXPECT_EQ(empty.EditProperties(nullptr), 0);
  EXPECT_EQ(seenMode, -1);
}

TEST_F(PageFixture, DataSetUndoKinds) {
  CXYDataSet* ds = Add({5, 6, 7});
  ds->SetLegendText("L");
  struct Case {
    int kind;
    std::function<void()> change;
    std::function<bool()> restored;
    const char* text;
  } cases[] = {
      {6, [&] { ds->flags = 0x1234; }, [&] { return ds->flags == diagram::DS_SELECTED; }, "Edit Dataset"},
      {7, [&] { ds->SetObjectName("Other"); }, [&] { return ds->GetObjectName() == "Data1"; }, "Edit Dataset"},
      {200, [&] { ds->SetLegendText("M"); }, [&] { return ds->GetLegendText() == "L"; }, "Edit Dataset"},
      {201, [&] { ds->SetInfoText("N"); }, [&] { return ds->GetInfoText() == "info"; }, "Edit Dataset"},
      {10002,
       [&] {
         int32_t changed = 0;
         XY_SetPointTo(ds->LibraryHandle(), 2, 1, 60, &changed);
       },
       [&] {
         double lo = 0, hi = 0;
         ds->GetYRange(&lo, &hi, -1);
         return hi == 7;
       },
       "2D-Coord.: i=2, y=6"},
  };
  for (const Case& c : cases) {
    page.GetUndoStack().Clear();
    ASSERT_EQ(ds->SaveUndoState(c.kind, 0), 1) << c.kind;
    c.change();
    EXPECT_EQ(page.GetUndoStack().GetUndoName(), c.text) << c.kind;
    page.GetUndoStack().Undo();
    EXPECT_TRUE(c.restored()) << c.kind;
  }
  // Kinds without a record, and a dataset outside any page.
  EXPECT_EQ(ds->SaveUndoState(3, 0), 0);
  CXYDataSet* free = NewSet({1});
  EXPECT_EQ(free->SaveUndoState(6, 0), 0);
  free->Release();
}

// Any removal of datasets ends point editing of the list's tools, and the
// dataset under edit gets its own look back.
TEST_F(PageFixture, RemovalEndsPointEditing) {
  CXYDataSet* a = Add({1, 2});
  CXYDataSet* b = Add({3, 4});  // selected: the one edited
  CLayerTools& tools = LayerToolsOf(&layers);
  auto symbolsOn = [](CXYDataSet* ds) {
    XYCONFIG2 c;
    XY_GetConfig(ds->LibraryHandle(), &c);
    return (c.displayFlags & XY_SHOW_SYMBOLS) != 0;
  };
  const bool ownSymbols = symbolsOn(b);
  auto start = [&] {
    tools.pointEdit.active = 1;
    return tools.TogglePointEdit(nullptr, nullptr, layer);
  };
  ASSERT_EQ(start(), 0);
  ASSERT_EQ(tools.pointEdit.dataSet, b);
  ASSERT_EQ(tools.pointEdit.layer, layer);
  EXPECT_TRUE(symbolsOn(b));
  layer->DataSets().RemoveDataSet(a);
  EXPECT_EQ(tools.pointEdit.active, 0);
  EXPECT_EQ(tools.pointEdit.dataSet, nullptr);
  EXPECT_EQ(tools.pointEdit.layer, nullptr);
  EXPECT_EQ(symbolsOn(b), ownSymbols);
  ASSERT_EQ(start(), 0);
  layer->DataSets().DeleteSelected();
  EXPECT_EQ(tools.pointEdit.active, 0);
  EXPECT_EQ(tools.pointEdit.dataSet, nullptr);
  EXPECT_EQ(tools.mode, TM_IDLE);
  // The diagram itself leaving the page ends it too, and leaves the
  // tools' selection.
  CXYDataSet* c = Add({5, 6});
  ASSERT_EQ(start(), 0);
  ASSERT_EQ(tools.pointEdit.dataSet, c);
  tools.mode = TM_POINT_EDIT;
  tools.selection = {layer};
  ASSERT_EQ(layers.RemoveLayer(layer), 1);
  EXPECT_EQ(tools.pointEdit.dataSet, nullptr);
  EXPECT_EQ(tools.mode, TM_IDLE);
  EXPECT_TRUE(tools.selection.empty());
}

TEST_F(PageFixture, AddingIsTwoUndoStepsAndScalesSharedAxes) {
  auto* other = new CLayer();
  layers.AddLayer(other);
  ASSERT_EQ(other->LinkYAxis(layer), 1);
  for (CLayer* l : {layer, other}) l->AxisData(1)->range.flags |= AXIS_AUTO;
  page.GetUndoStack().Clear();
  CXYDataSet* ds = NewSet({-30, 2});
  other->DataSets().AddDataSet(ds, 1);
  ds->Release();
  Add({1, 55});
  // One y axis over both layers' data.
  EXPECT_LE(layer->AxisData(1)->range.minimum, -30);
  EXPECT_GE(layer->AxisData(1)->range.maximum, 55);
  EXPECT_EQ(layer->AxisData(1), other->AxisData(1));
  CUndoStack& stack = page.GetUndoStack();
  EXPECT_EQ(stack.GetUndoName(), "Edit Axis Scaling");
  stack.Undo();
  EXPECT_EQ(stack.GetUndoName(), "Create Dataset");
  stack.Undo();
  EXPECT_EQ(layer->DataSets().Items().size(), 0u);
  // A list without XYZ datasets has no z range and leaves the values.
  double lo = 3, hi = 4;
  EXPECT_EQ(other->DataSets().GetZRange(&lo, &hi), 0);
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 4);
  // All hidden: no x range.
  for (DS* d : other->DataSets().Items()) d->flags |= diagram::DS_HIDDEN;
  EXPECT_EQ(other->DataSets().GetXRange(&lo, &hi), 0);
}

TEST_F(PageFixture, LinkingAxes) {
  auto* b = new CLayer();
  auto* c = new CLayer();
  layers.AddLayer(b);
  layers.AddLayer(c);
  CDocPage otherPage;
  CLayerList otherLayers{&otherPage};
  auto* far = new CLayer();
  otherLayers.AddLayer(far);
  CLayer loose;
  CAxisData* master = layer->AxisData(0);
  struct Step {
    CLayer* who;
    CLayer* to;
    int answer;
    int shares;
    bool sharing;
  } steps[] = {
      {b, layer, 1, 1, true},     // b follows
      {b, layer, 1, 1, true},     // the same master twice: no change
      {c, layer, 1, 2, true},     // c follows too
      {b, nullptr, 1, 1, false},  // b stops: a private copy
      {b, nullptr, 1, 1, false},  // unlinking a free layer changes nothing
      {far, layer, 0, 1, false},  // another page
      {&loose, layer, 0, 1, false},  // no page
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.who->LinkXAxis(s.to), s.answer);
    EXPECT_EQ(master->shareCount, s.shares);
    EXPECT_EQ(s.who->AxisData(0) == master, s.sharing);
  }
  // The copy equals the master's range at the time.
  master->range.maximum = 42;
  b->LinkXAxis(layer);
  b->LinkXAxis(nullptr);
  EXPECT_EQ(b->AxisData(0)->range.maximum, 42);
  EXPECT_EQ(b->AxisData(0)->owner, b);
  // A copy of a following layer shares nothing; its slice labels restart.
  c->waterfallLabelStep = 5;
  c->waterfallLabelMode = 3;
  CLayer copy(*c);
  EXPECT_EQ(copy.waterfallLabelStep, 1);
  EXPECT_EQ(copy.waterfallLabelMode, 1);
  EXPECT_NE(copy.AxisData(0), master);
  EXPECT_EQ(copy.GetXLinkLayer(), nullptr);
  EXPECT_EQ(copy.DataSets().Items().size(), 0u);
  otherPage.GetUndoStack().Clear();
}

TEST_F(PageFixture, KindSwitchAndItsUndo) {
  layer->AxisData(0)->range.flags = AXIS_ANGLE | AXIS_AUTO;
  layer->AxisData(1)->range.flags = AXIS_RADIUS;
  layer->AxisData(2)->range.flags = AXIS_LOG;
  layer->kind = 3;
  EXPECT_EQ(layer->SetKind(4), 0);
  EXPECT_FALSE(page.GetUndoStack().CanUndo());
  EXPECT_EQ(layer->SetKind(1), 1);
  EXPECT_EQ(layer->kind, 1);
  EXPECT_EQ(layer->AxisData(0)->range.flags, AXIS_AUTO);
  EXPECT_EQ(layer->AxisData(1)->range.flags, 0);
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Switch 2D / 3D");
  page.GetUndoStack().Undo();
  EXPECT_EQ(layer->kind, 3);
  EXPECT_EQ(layer->AxisData(0)->range.flags, AXIS_ANGLE | AXIS_AUTO);
  EXPECT_EQ(layer->AxisData(1)->range.flags, AXIS_RADIUS);
  EXPECT_EQ(layer->AxisData(2)->range.flags, AXIS_LOG);
}

TEST_F(PageFixture, EveryLayerUndoKind) {
  struct Case {
    int kind;
    const char* text;
    std::function<void(CLayer&)> change;
    std::function<bool(CLayer&)> restored;
  } cases[] = {
      {3, "Move Diagram", [](CLayer& l) { l.SetRect({0, -900, 500, -100}); },
       [](CLayer& l) { return l.GetRect().left == 200 && l.GetRect().bottom == -300; }},
      {4, "Edit Diagram", [](CLayer& l) { l.BlockPart().m_style.styleFlags |= 2; l.SetRect({0, -900, 500, -100}); },
       [](CLayer& l) { return !(l.BlockPart().m_style.styleFlags & 2) && l.GetRect().left == 200; }},
      {5, "Edit Diagram", [](CLayer& l) { l.Config(2).gridFlags = 9; }, [](CLayer& l) { return l.Config(2).gridFlags != 9; }},
      {6, "Edit View Parameters", [](CLayer& l) { l.view.rotation = 10; }, [](CLayer& l) { return l.view.rotation == 55; }},
      {7, "Edit 3D configuration", [](CLayer& l) { l.box.value32[0] = 5; }, [](CLayer& l) { return l.box.value32[0] == 10000; }},
      {9, "Edit X Axis Configuration", [](CLayer& l) { l.Config(0).gridFlags = 9; }, [](CLayer& l) { return l.Config(0).gridFlags != 9; }},
      {10, "Edit Y Axis Configuration", [](CLayer& l) { l.Config(1).gridFlags = 9; l.yAxisPos = 2; },
       [](CLayer& l) { return l.Config(1).gridFlags != 9 && l.yAxisPos == 1; }},
      {11, "Edit Z Axis Configuration", [](CLayer& l) { l.Config(2).gridFlags = 9; }, [](CLayer& l) { return l.Config(2).gridFlags != 9; }},
      {12, "Edit Diagram", [](CLayer& l) { l.clipSides = 0; l.zAxisPos = 2; }, [](CLayer& l) { return l.clipSides == 15 && l.zAxisPos == 1; }},
      {13, "Edit Diagram", [](CLayer& l) { l.waterfallWidth = -1; l.waterfallLabelStep = 4; },
       [](CLayer& l) { return l.waterfallWidth == 3 && l.waterfallLabelStep == 1; }},
      {14, "Edit Diagram", [](CLayer& l) { l.polar.value16[1] = 9; }, [](CLayer& l) { return l.polar.value16[1] == 2; }},
      {700, "Edit Name", [](CLayer& l) { l.box.value32[1] = 7; l.SetName("Renamed"); },
       [](CLayer& l) { return l.GetName() != "Renamed" && l.box.value32[1] == 7; }},
  };
  for (const Case& c : cases) {
    CUndoStack& stack = page.GetUndoStack();
    stack.Clear();
    ASSERT_EQ(layer->SaveUndoState(c.kind, 0), 1) << c.kind;
    c.change(*layer);
    EXPECT_EQ(stack.GetUndoName(), c.text) << c.kind;
    stack.Undo();
    EXPECT_TRUE(c.restored(*layer)) << c.kind;
    layer->box.value32[1] = 10000;
  }
  // Kinds without a record, and a layer without a page.
  for (int k : {0, 2, 16, 100, 105, 129}) EXPECT_EQ(layer->SaveUndoState(k, 0), 0) << k;
  CLayer loose;
  EXPECT_EQ(loose.SaveUndoState(3, 0), 0);
}

TEST(Scale, TransformsAndInverses) {
  struct Case {
    int type;
    double value, transformed;
  } cases[] = {{16, -3, -9}, {16, 2, 4}, {4, 100, 2}, {4, 0.01, -2}, {0x20, 7.5, 7.5}, {0, -4, -4}, {0x4000, 3, 3}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ScaleTransform(c.type, c.value), c.transformed) << c.type << " " << c.value;
    EXPECT_DOUBLE_EQ(ScaleInverse(c.type, c.transformed), c.value) << c.type << " " << c.value;
  }
  EXPECT_EQ(GetScaleType(AXIS_LOG | AXIS_SQUARE), 4);
  EXPECT_EQ(GetScaleType(AXIS_DESCENDING | AXIS_AUTO), 0);
}

// An axis list with x blocks only finds no y block; loading drops handles.
TEST(AxisListOfLayer, FindersAndHandlesAfterLoad) {
  CLayer layer;
  CAxisList list;
  list.SetOwner(&layer);
  CBlock* xs[3] = {new CXAxis(&layer), new CXLabel(&layer), new CXTitle(&layer)};
  for (int i = 2; i >= 0; --i) list.InsertFront(xs[i]);
  EXPECT_EQ(list.GetXAxis(), xs[0]);
  EXPECT_EQ(list.GetXLabel(), xs[1]);
  EXPECT_EQ(list.GetYAxis(), nullptr);
  EXPECT_EQ(list.GetYLabel(), nullptr);
  EXPECT_EQ(list.GetYTitle(), nullptr);
  list.SetZTitle(new CZTitle(&layer));
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    list.NewSerialize(ar);
    ar.Close();
  }
  const std::vector<uint8_t> bytes = f.Data();
  CAxisList back;
  back.SetOwner(&layer);
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  back.NewSerialize(ar);
  ASSERT_NE(back.GetXAxis(), nullptr);
  EXPECT_EQ(back.GetYAxis(), nullptr);
  for (CBlock* b : back.Items()) EXPECT_EQ(b->GetHandle(), 0);
  ASSERT_NE(back.GetZTitle(), nullptr);
  EXPECT_EQ(back.GetZTitle()->GetHandle(), 0);
}

TEST(Settings, DefaultsOfDiagramsAndDatasets) {
  CBrenvikSettings& s = GetBrenvikSettings();
  CLayer& d = s.DefaultLayer();
  EXPECT_EQ(d.GetHandle(), 0);
  EXPECT_EQ(d.GetRect().left, 500);
  EXPECT_EQ(d.GetRect().top, -1500);
  EXPECT_EQ(d.GetRect().right, 1200);
  EXPECT_EQ(d.GetRect().bottom, -500);
  EXPECT_EQ(d.BlockPart().m_style.styleFlags & 6u, 0u);
  EXPECT_EQ(d.clipSides, 15);
  CLayer copy(d);
  EXPECT_NE(copy.GetHandle(), 0);
  EXPECT_EQ(s.xy1d.xValuesFlag, 0);
  EXPECT_EQ(s.xy2d.xValuesFlag, 1);
  const int f = s.XYDataFormat();
  EXPECT_TRUE(f == 9 || f == 10);
  s.SetXYDataFormat(11);
  EXPECT_EQ(s.XYDataFormat(), 10);
  s.SetXYDataFormat(f);
}

// The stored form written record by record: the joined texts (record 114:
// tag, size, length prefix, bytes), the flags (record 149) and the blob
// (record 140: size field 4, the count, then the library's own bytes).
TEST(DataSetStore, GoldenBytes) {
  CXYDataSet* ds = NewSet({2, -1, 5});
  ds->SetObjectName("Data7");
  ds->SetLegendText("P");
  ds->flags = diagram::DS_SELECTED | diagram::DS_HIDDEN;
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    ds->NewSerialize(ar, 284);
    ar.Close();
  }
  void* block = nullptr;
  uint32_t n = 0;
  DATASETHANDLE h = ds->LibraryHandle();
  ASSERT_GT(XY_NewSerialize(&h, &block, &n, nullptr), 0);
  const std::vector<uint8_t> lib(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + n);
  x_free(block);
  std::vector<uint8_t> want = {114, 17, 16};
  for (char c : std::string("Data7*!&P*!&info")) want.push_back(uint8_t(c));
  for (uint8_t b : {149, 2, 5, 0, 140, 4}) want.push_back(b);
  for (int i = 0; i < 4; ++i) want.push_back(uint8_t(n >> (8 * i)));
  want.insert(want.end(), lib.begin(), lib.end());
  EXPECT_EQ(f.Data(), want);
  ds->Release();
}

}  // namespace
