// The axis configuration and the x and y axis blocks: label marks, drawing
// on the recording device, layout rectangles, the y axis's handle band,
// the scaling dialog with its undo, storage and the format-bar exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/axis_list.h"
#include "diagram/layer_forms.h"
#include "model/axis_data_dlg.h"
#include "fc/fc_file.h"
#include "diagram/axes.h"
#include "diagram/axis_labels.h"
#include "diagram/axis_titles.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/doc_page.h"

namespace {

TEST(Axes, StripLabelMark) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"#Bstart", "start"}, {"#a1", "1"}, {"#E", ""}, {"#e9", "9"}, {"#X5", "#X5"}, {"#", "#"}, {"5", "5"}};
  for (auto c : cases) EXPECT_EQ(StripLabelMark(c.in), c.out) << c.in;
}

TEST(Axes, PolarLabelSectors) {
  struct {
    double theta, angle;
    uint16_t align;
  } cases[] = {{0, 0, 20},   {69.9, 0, 20}, {70, 0, 34},   {110, 0, 34},  {110.1, 0, 17}, {250, 0, 10},
               {290, 0, 20}, {360, 0, 20},  {0, 90, 10},  {90, 90, 20},  {180, 90, 34},  {270, 90, 17},
               {0, 45, 34},  {90, 45, 17},  {180, 45, 10}, {270, 45, 20}, {-90, 0, 10}};
  for (auto c : cases) EXPECT_EQ(PolarLabelAlign(c.theta, c.angle), c.align) << c.theta << " " << c.angle;
}

struct AxisFixture : ::testing::Test {
  CDocPage page;
  CLayerList layers{&page};
  CLayer* layer = new CLayer();
  GdiRecordDC rec;
  AxisFixture() {
    layers.AddLayer(layer);
    layer->SetRect({500, -1500, 1500, -500});
    rec.SetMapMode(GDI_MM_LOMETRIC);
    page.GetUndoStack().Clear();
  }
  ~AxisFixture() override { layer->ReleaseGraphics(); }
  // Draws the x axis; the texts drawn and the number of line segments.
  std::vector<std::string> DrawX(int* segments) {
    HANDL gc = layer->SetupGraphics(&rec);
    rec.Clear();
    layer->GetXAxis()->Draw(&rec, gc);
    std::vector<std::string> texts;
    *segments = 0;
    for (const GdiRecord& r : rec.Records()) {
      if (r.op == GdiOp::ExtTextOut) texts.push_back(r.text);
      if (r.op == GdiOp::LineTo || r.op == GdiOp::Polyline) ++*segments;
    }
    return texts;
  }
};

TEST_F(AxisFixture, DefaultXAxisAndItsRectangle) {
  int segs = 0;
  std::vector<std::string> texts = DrawX(&segs);
  // Eleven labels 0 .. 10, the line, 11 major and 10 minor ticks.
  ASSERT_EQ(texts.size(), 11u);
  EXPECT_EQ(texts.front(), "0");
  EXPECT_EQ(texts.back(), "10");
  EXPECT_GE(segs, 1 + 11 + 10);
  GdiRectL r = layer->GetXAxis()->CalcBoundingRect({500, -1500, 1500, -500});
  EXPECT_EQ(r, (GdiRectL{500, -1520, 1500, -1500}));  // outward major ticks of 2 mm below
  layer->Config(0).distance = 100;
  r = layer->GetXAxis()->CalcBoundingRect({500, -1500, 1500, -500});
  EXPECT_EQ(r, (GdiRectL{500, -1620, 1500, -1600}));
  layer->Config(0).tickFlags = 15;
  layer->Config(0).distance = 0;
  r = layer->GetXAxis()->CalcBoundingRect({500, -1500, 1500, -500});
  EXPECT_EQ(r, (GdiRectL{500, -1520, 1500, -1480}));
  layer->xAxisPos = 2;
  r = layer->GetXAxis()->CalcBoundingRect({500, -1500, 1500, -500});
  EXPECT_EQ(r, (GdiRectL{500, -520, 1500, -480}));
  layer->xAxisPos = 0;
  EXPECT_EQ(layer->GetXAxis()->CalcBoundingRect({500, -1500, 1500, -500}), (GdiRectL{0, 0, 0, 0}));
  DrawX(&segs);
  EXPECT_EQ(segs, 0);  // no axis
  // parts 0: line and ticks, no labels; tickFlags 0: no ticks.
  layer->xAxisPos = 1;
  layer->Config(0).parts = 0;
  layer->Config(0).tickFlags = 0;
  EXPECT_TRUE(DrawX(&segs).empty());
  EXPECT_EQ(segs, 1);
}

TEST_F(AxisFixture, LabelGapFollowsTheOutwardTicks) {
  // The first label's anchor: below the outward tick ends, or 0.3 "8"
  // heights below the line with inward ticks only.
  auto firstLabelY = [&]() {
    HANDL gc = layer->SetupGraphics(&rec);
    rec.Clear();
    layer->GetXAxis()->Draw(&rec, gc);
    for (const GdiRecord& r : rec.Records())
      if (r.op == GdiOp::ExtTextOut) return r.args[1];
    return 0;
  };
  int outward = firstLabelY();
  layer->Config(0).tickFlags = 1;
  int inward = firstLabelY();
  EXPECT_LT(outward, -1500);  // below the lower edge (y up)
  EXPECT_LT(inward, -1500);
  EXPECT_GT(inward, outward);  // a gap of 0.3 "8" heights is less than 2 mm
}

TEST_F(AxisFixture, PolarRectangles) {
  layer->kind = 3;
  CAxisData* a = layer->AxisData(0);
  a->range.flags = AXIS_ANGLE;
  a->range.tickMinimum = 0;
  a->range.tickMaximum = 360;
  a->range.step = 90;
  a->CalcTicks();
  layer->SetupGraphics(&rec);
  const GdiRectL lr{500, -1500, 1500, -500};
  GdiRectL r = layer->GetXAxis()->CalcBoundingRect(lr);
  EXPECT_LT(r.left, lr.left);  // the labels at 180 and 90 reach beyond the circle
  EXPECT_GT(r.bottom, lr.bottom);
  EXPECT_EQ(layer->GetYAxis()->CalcBoundingRect(lr), (GdiRectL{0, 0, 0, 0}));
  int segs = 0;
  std::vector<std::string> texts = DrawX(&segs);
  EXPECT_EQ(texts, (std::vector<std::string>{"90", "180", "270", "360"}));  // 0 left empty
}

// The radius axis of a polar diagram runs from the inner circle to the
// outer one, so its ticks sit on the grid circles (and the data) whatever
// the inner radius; an inner radius beyond the outer leaves it undrawn.
TEST_F(AxisFixture, PolarRadiusTicksMeetTheGrid) {
  layer->kind = 3;
  CAxisData* a = layer->AxisData(0);
  a->range.flags = AXIS_ANGLE;
  a->range.minimum = a->range.tickMinimum = 0;
  a->range.maximum = a->range.tickMaximum = 360;
  a->range.step = 90;
  a->CalcTicks();
  CAxisData* r = layer->AxisData(1);
  r->range.flags = AXIS_RADIUS;
  r->range.minimum = r->range.tickMinimum = 0;
  r->range.maximum = r->range.tickMaximum = 4;
  r->range.step = 1;
  r->range.minorTicks = 0;
  r->CalcTicks();
  layer->Config(1).tickFlags = 2;  // outward ticks only: each starts on the ray
  layer->Config(0).gridFlags = 1 | 4 | 8;
  // Centre (1000, -1000), outer radius 500; the radius ray points right.
  struct Case {
    uint16_t inner;
    std::vector<int> ticksAt;  // x of the line's start, then of each tick
  } cases[] = {{0, {1000, 1000, 1125, 1250, 1375, 1500}},
               {100, {1100, 1100, 1200, 1300, 1400, 1500}},
               {400, {1400, 1400, 1425, 1450, 1475, 1500}},
               {500, {}},
               {5000, {}}};
  for (const Case& c : cases) {
    layer->polar.value16[4] = c.inner;
    HANDL gc = layer->SetupGraphics(&rec);
    rec.Clear();
    layer->GetYAxis()->Draw(&rec, gc);
    std::vector<int> at;
    for (const GdiRecord& g : rec.Records())
      if (g.op == GdiOp::MoveTo) at.push_back(g.args[0]);
    EXPECT_EQ(at, c.ticksAt) << "inner " << c.inner;
    if (c.ticksAt.empty()) continue;
    // The grid's inner, outer and step circles are tick places too.
    const PolarGeometry geo = GetPolarGeometry(*layer);
    std::vector<PolarCircle> circles;
    std::vector<PolarSpoke> spokes;
    PolarGridPlan(*layer, geo, &circles, &spokes);
    for (const PolarCircle& k : circles) {
      const int x = int(std::lround(1000 + k.r));
      EXPECT_NE(std::find(at.begin() + 1, at.end(), x), at.end()) << "circle " << k.r << " inner " << c.inner;
    }
  }
}

// Radius labels too dense for the ray are thinned to every k-th tick.
TEST_F(AxisFixture, DensePolarRadiusLabelsAreThinned) {
  layer->kind = 3;
  CAxisData* a = layer->AxisData(0);
  a->range.flags = AXIS_ANGLE;
  a->range.minimum = a->range.tickMinimum = 0;
  a->range.maximum = a->range.tickMaximum = 360;
  a->range.step = 90;
  a->CalcTicks();
  CAxisData* r = layer->AxisData(1);
  r->range.flags = AXIS_RADIUS;
  r->range.minimum = r->range.tickMinimum = 0;
  r->range.maximum = r->range.tickMaximum = 100;
  r->range.step = 1;
  r->range.precision = 0;
  r->CalcTicks();
  HANDL gc = layer->SetupGraphics(&rec);
  rec.Clear();
  layer->GetYAxis()->Draw(&rec, gc);
  std::vector<std::string> texts;
  for (const GdiRecord& g : rec.Records())
    if (g.op == GdiOp::ExtTextOut) texts.push_back(g.text);
  ASSERT_GE(texts.size(), 3u);
  EXPECT_LT(texts.size(), 101u);
  EXPECT_EQ(texts[0], "0");
  const int k = std::stoi(texts[1]);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], std::to_string(int(i) * k));
}

TEST(Axes, LabelStride) {
  struct Case {
    std::vector<double> pos, ext;
    double gap;
    int stride;
  } cases[] = {
      {{0, 1, 2, 3}, {0.5, 0.5, 0.5, 0.5}, 0.1, 1},            // all fit
      {{0, 1, 2, 3, 4}, {1.5, 1.5, 1.5, 1.5, 1.5}, 0.1, 2},    // every second
      {{0, 1, 2, 3, 4, 5, 6}, {2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5}, 0.2, 3},
      {{0, 1, 2, 3}, {1.5, -1, 1.5, 1.5}, 0, 2},               // an empty label between
      {{4, 4}, {1, 1}, 0, 1},                                  // one spot: nothing to thin
      {{0, 1, 2}, {-1, -1, -1}, 0, 1},                         // nothing to draw
      {{0, 0.5, 1}, {9, 9, 9}, 0, 3},                          // only the first fits
      {{}, {}, 0, 1},
      {{3, 2, 1, 0}, {1.5, 1.5, 1.5, 1.5}, 0.1, 2},            // a descending axis
  };
  for (const Case& c : cases) EXPECT_EQ(LabelStride(c.pos, c.ext, c.gap), c.stride) << c.pos.size();
  // Turned labels: upright along y takes the height, at 90 degrees the
  // width; a slanted one beside its parallel neighbour its height across.
  EXPECT_DOUBLE_EQ(LabelExtentAlong(false, 2, 0.5, 0), 2);
  EXPECT_DOUBLE_EQ(LabelExtentAlong(false, 2, 0.5, 90), 0.5);
  EXPECT_DOUBLE_EQ(LabelExtentAlong(true, 2, 0.5, 0), 0.5);
  EXPECT_DOUBLE_EQ(LabelExtentAlong(true, 2, 0.5, 90), 2);
  EXPECT_NEAR(LabelExtentAlong(false, 2, 0.5, 30), 1.0, 1e-9);
}

// Labels too dense for their axis are thinned: those drawn are every k-th
// tick from the first, each reads its own tick's value, and no two boxes
// overlap along the axis.
TEST_F(AxisFixture, DenseLabelsAreThinnedNotOverprinted) {
  struct Case {
    bool y;
    double lo, hi, step;
    int precision;
    double angle;
  } cases[] = {{false, 0, 2000, 100, 0, 0},   {false, 800, 1600, 20, 0, 0}, {true, 0, 100, 1, 0, 0},
               {false, 0, 1, 0.01, 2, 90},    {true, 0, 50, 1, 1, 90},      {false, 0, 10, 1, 0, 0}};
  for (const Case& c : cases) {
    const int axis = c.y ? 1 : 0;
    CAxisData* d = layer->AxisData(axis);
    d->range.minimum = d->range.tickMinimum = c.lo;
    d->range.maximum = d->range.tickMaximum = c.hi;
    d->range.step = c.step;
    d->range.precision = int16_t(c.precision);
    d->CalcTicks();
    layer->Config(axis).labelFormat.angle = c.angle;
    HANDL gc = layer->SetupGraphics(&rec);
    rec.Clear();
    (c.y ? static_cast<CBlock*>(layer->GetYAxis()) : layer->GetXAxis())->Draw(&rec, gc);
    G_TEXTSTYLE ts = layer->Config(axis).labelFormat;
    G_SetTextStyle(gc, &ts);
    struct Box {
      double lo, hi;
      std::string text;
    };
    std::vector<Box> boxes;
    for (const GdiRecord& r : rec.Records()) {
      if (r.op != GdiOp::ExtTextOut) continue;
      double e[2] = {0, 0};
      G_GetTextExt(gc, r.text.c_str(), e, nullptr);
      const double along = LabelExtentAlong(c.y, e[0], e[1], c.angle) * 100;
      const double p = c.y ? r.args[1] : r.args[0];
      boxes.push_back({p, p + along, r.text});
    }
    ASSERT_GE(boxes.size(), 2u) << c.lo << ".." << c.hi;
    // Every k-th label from the first, read as its tick's value.
    size_t k = 0;
    while (k < d->ticks.size() && d->ticks[k].label != boxes[1].text) ++k;
    ASSERT_LT(k, d->ticks.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      ASSERT_LT(i * k, d->ticks.size());
      EXPECT_EQ(boxes[i].text, d->ticks[i * k].label);
      EXPECT_NEAR(std::stod(boxes[i].text), d->ticks[i * k].value, c.step * 1e-9);
    }
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.lo < b.lo; });
    for (size_t i = 0; i + 1 < boxes.size(); ++i)
      EXPECT_LE(boxes[i].hi, boxes[i + 1].lo) << boxes[i].text << " and " << boxes[i + 1].text;
    if (c.hi == 10) {
      EXPECT_EQ(boxes.size(), 11u);  // room for all: all drawn
    }
    layer->Config(axis).labelFormat.angle = 0;
  }
}

TEST_F(AxisFixture, LogarithmicMinorTicks) {
  CAxisData* x = layer->AxisData(0);
  x->range.flags = AXIS_LOG;
  x->range.tickMinimum = 1;
  x->range.tickMaximum = 1000;
  x->range.minorTicks = 8;
  x->CalcTicks();
  layer->Config(0).parts = 0;
  int segs8 = 0, segs3 = 0;
  DrawX(&segs8);
  x->range.minorTicks = 3;
  DrawX(&segs3);
  EXPECT_EQ(segs8 - segs3, 3 * 8);  // 2 .. 9 in each of three decades, none after the last
}

TEST_F(AxisFixture, YAxisHandleBandAndLabels) {
  HANDL gc = layer->SetupGraphics(&rec);
  (void)gc;
  GdiRectL r = layer->GetYAxis()->CalcBoundingRect({500, -1500, 1500, -500});
  EXPECT_EQ(r, (GdiRectL{480, -1500, 500, -500}));
  EXPECT_EQ(layer->GetYAxis()->HitTestHandles(nullptr, {500, -1000}), 12);
  EXPECT_EQ(layer->GetYAxis()->HitTestHandles(nullptr, {450, -1000}), 0);
}

// A single label and labels with equal ends (as the label dialog leaves
// them) are drawn as they stand.
TEST_F(AxisFixture, SingleLabelAndEqualEndsAreDrawn) {
  struct Case {
    std::vector<CTickLabel> ticks;
    std::vector<std::string> drawn;
  } cases[] = {{{{"only", 5}}, {"only"}}, {{{"a", 4}, {"b", 4}}, {"a", "b"}}};
  for (const Case& c : cases) {
    layer->AxisData(0)->ticks = c.ticks;
    int segs = 0;
    EXPECT_EQ(DrawX(&segs), c.drawn);
    EXPECT_GE(segs, 1);
    // The label area has the label's width.
    const GdiRectL a = layer->GetXAxis()->CalcBoundingRect({500, -1500, 1500, -500});
    const GdiRectL r = layer->GetAxisList().GetXLabel()->CalcBoundingRect(a);
    EXPECT_LT(r.left, r.right);
  }
}

TEST_F(AxisFixture, ScalingDialogIsOneUndoGroup) {
  layer->SetupGraphics(&rec);
  GdiRectL inv{};
  EXPECT_EQ(layer->GetXAxis()->EditProperties(&inv, 0, 0, nullptr), 0);  // headless: Cancel
  EXPECT_FALSE(page.GetUndoStack().CanUndo());
  CAxisDataDlg::SetEditor([](CAxisDataDlg& d) {
    EXPECT_EQ(d.axis, 0);
    EXPECT_EQ(d.format, "%c");
    EXPECT_EQ(d.tickCount, 11);
    d.range.maximum = d.range.tickMaximum = 20;
    d.range.step = 5;
    return 1;
  });
  EXPECT_EQ(layer->GetXAxis()->EditProperties(&inv, 0, 0, nullptr), 1);
  CAxisDataDlg::SetEditor(nullptr);
  EXPECT_EQ(layer->AxisData(0)->ticks.size(), 5u);
  EXPECT_TRUE(page.IsModified());
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Axis Scaling");
  page.GetUndoStack().Undo();
  EXPECT_EQ(layer->AxisData(0)->range.maximum, 10);
  EXPECT_EQ(layer->AxisData(0)->ticks.size(), 11u);
}

TEST_F(AxisFixture, AxisBlocksStoreWithTheirClassTags) {
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    layer->GetAxisList().NewSerialize(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes = f.Data();
  CAxisList copy;
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  copy.NewSerialize(ar);
  // x axis, labels, title, y axis, labels, title from the head; the z title beside them.
  ASSERT_EQ(copy.Items().size(), 6u);
  EXPECT_NE(dynamic_cast<CXAxis*>(copy.Items()[0]), nullptr);
  EXPECT_NE(dynamic_cast<CXLabel*>(copy.Items()[1]), nullptr);
  EXPECT_NE(dynamic_cast<CXTitle*>(copy.Items()[2]), nullptr);
  EXPECT_NE(dynamic_cast<CYAxis*>(copy.Items()[3]), nullptr);
  EXPECT_NE(dynamic_cast<CYLabel*>(copy.Items()[4]), nullptr);
  EXPECT_NE(dynamic_cast<CYTitle*>(copy.Items()[5]), nullptr);
  ASSERT_NE(copy.GetZTitle(), nullptr);
  EXPECT_EQ(copy.GetZTitle()->GetText(), "z-Title");
  EXPECT_EQ(copy.GetXTitle()->GetText(), "x-Title");
  // Axis blocks carry no script objects after a load.
  for (CBlock* b : copy.Items()) EXPECT_EQ(b->GetHandle(), 0);
  EXPECT_EQ(copy.GetZTitle()->GetHandle(), 0);
}

TEST(AxisConfig, StorageAndFormatBar) {
  CAxisConfig a;
  a.distance = -7;
  a.labelFormat.angle = 90;
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    a.NewSerialize(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes = f.Data();
  EXPECT_EQ(bytes[0], 111);
  CAxisConfig b;
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  b.NewSerialize(ar);
  EXPECT_EQ(b.distance, -7);
  EXPECT_STREQ(b.labelFormat.faceName, "Arial");
  EXPECT_EQ(b.labelFormat.height, -35);
  EXPECT_EQ(b.labelFormat.angle, 90);

  EXPECT_EQ(HeightToTwips(-35), 198);  // 35 x 1440 / 254 = 198.4
  EXPECT_EQ(HeightToTwips(-127), 720);
  CHARFORMAT cf;
  FontToCharFormat(a, &cf);
  EXPECT_EQ(cf.dwMask, uint32_t(CFM_ALL));
  CAxisConfig c;
  c.labelFormat.weight = 700;
  FontToCharFormat(c, &cf);
  EXPECT_FALSE(cf.dwMask & CFM_BOLD);  // the fonts differ
  EXPECT_TRUE(cf.dwMask & CFM_SIZE);
  CHARFORMAT set;
  set.dwMask = CFM_BOLD | CFM_SIZE;
  set.dwEffects = CFE_BOLD;
  set.yHeight = 720;
  CharFormatToFont(set, &c);
  EXPECT_EQ(c.labelFormat.weight, 700);
  EXPECT_EQ(c.labelFormat.height, -127);
  EXPECT_STREQ(c.labelFormat.faceName, "Arial");
}

}  // namespace
