// Isolines and the hull: clipping, labels, deletion, hit tests, and what
// drawing asks of the device (through the recording back end and pixels).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "contour_private.h"
#include "contour_test_util.h"
#include "duv2a/duv2a_text.h"
#include "gdi/gdi.h"

namespace {

// A context whose world 0..10 x 0..10 maps onto the page 0..10 cm.
struct Ctx {
  explicit Ctx(GdiDC* d) : dc(d) {
    dc->SetMapMode(GDI_MM_LOMETRIC);
    h = G_Create(dc, 0, 1000, 1000);
    G_SetWindow(h, 0, 10, 0, 10);
    G_SetViewport(h, 0, 10, 0, 10);
    G_SetTransformation(h, 1);
  }
  ~Ctx() { G_Destroy(h); }
  GdiDC* dc;
  HANDL h = 0;
};

std::vector<G_DPOINT> Pts(std::initializer_list<std::pair<double, double>> l) {
  std::vector<G_DPOINT> v{G_DPOINT{0, 0}};
  for (auto& p : l) v.push_back(G_DPOINT{p.first, p.second});
  return v;
}

CHull SquareHull(double a, double b) {
  const double x[6] = {0, a, b, b, a, a}, y[6] = {0, a, a, b, b, a}, z[6] = {};
  const int32_t c[6] = {0, 'm', 'l', 'l', 'l', 'l'};
  return CHull(c, x, y, z, 5, HULLCONFIG{});
}

TEST(Hull, ContainsByCrossings) {
  const CHull h = SquareHull(1, 3);
  struct Case {
    double x, y;
    int in;
  } cases[] = {{2, 2, 1}, {0.5, 2, 0}, {3.5, 2, 0}, {2, 4, 0},
               // Edges count by the half-open rule and Px <= xc: the right
               // and top edges belong to the inside, the left and bottom not.
               {3, 2, 1}, {1, 2, 0}, {2, 3, 1}, {2, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(h.Contains(G_DPOINT{c.x, c.y}), c.in) << c.x << "," << c.y;
  // A point on a slanted edge where the crossing x equals its x is inside.
  const double tx[4] = {0, 0, 4, 0}, ty[4] = {0, 0, 0, 4}, tz[4] = {};
  const int32_t tc[4] = {0, 'm', 'l', 'l'};
  const CHull tri(tc, tx, ty, tz, 3, HULLCONFIG{});
  EXPECT_EQ(tri.Contains(G_DPOINT{2, 2}), 1);
  EXPECT_EQ(tri.Contains(G_DPOINT{2.001, 2}), 0);
  const CHull none(nullptr, nullptr, nullptr, nullptr, 0, HULLCONFIG{});
  EXPECT_EQ(none.Contains(G_DPOINT{1e9, -1e9}), 1);
}

TEST(Hull, RefineCrossingStaysOutsideWithin2048th) {
  const CHull h = SquareHull(1, 3);
  const G_DPOINT in{2, 2}, out{5, 2.5};
  const G_DPOINT q = h.RefineCrossing(in, out);
  EXPECT_EQ(h.Contains(q), 0);
  const double len = std::hypot(out.x - in.x, out.y - in.y);
  EXPECT_LE(q.x - 3, len / 2048);
  EXPECT_GE(q.x, 3);
}

TEST(Isoline, ClipToHullMakesPieces) {
  const CHull h = SquareHull(1, 3);
  // Inside throughout: one piece from the first to the last point.
  auto in = Pts({{1.5, 1.5}, {2, 2}, {2.5, 2}});
  CIsoline a(in.data(), 3);
  a.ClipToHull(&h);
  ASSERT_EQ(a.pieces().size(), 1u);
  EXPECT_EQ(a.pieces()[0].first, 1);
  EXPECT_EQ(a.pieces()[0].last, 3);
  EXPECT_EQ(a.pieces()[0].start.x, 1.5);
  EXPECT_EQ(a.pieces()[0].end.x, 2.5);
  // Out, in, out, in, out: two pieces with boundary points just outside.
  auto zig = Pts({{0, 2}, {2, 2}, {4, 2}, {2, 2.5}, {2, 5}});
  CIsoline b(zig.data(), 5);
  b.ClipToHull(&h);
  ASSERT_EQ(b.pieces().size(), 2u);
  EXPECT_EQ(b.pieces()[0].first, 2);
  EXPECT_EQ(b.pieces()[0].last, 2);
  EXPECT_EQ(b.pieces()[1].first, 4);
  EXPECT_EQ(b.pieces()[1].last, 4);
  for (const CLineIndex& p : b.pieces()) {
    EXPECT_EQ(h.Contains(p.start), 0);
    EXPECT_EQ(h.Contains(p.end), 0);
  }
  EXPECT_NEAR(b.pieces()[0].start.x, 1, 2.0 / 2048);
  EXPECT_NEAR(b.pieces()[0].end.x, 3, 2.0 / 2048);
  EXPECT_NEAR(b.pieces()[1].end.y, 3, 2.5 / 2048);
}

TEST(Isoline, LabelsAlongASegment) {
  const CHull h = SquareHull(-10, 10);
  LabelBlock block;
  // A vertical segment through a polygon point gives one label, not two,
  // also at negative coordinates.
  for (double s : {1.0, -1.0}) {
    auto p = Pts({{-3 * s, -2 * s}, {-2 * s, -2 * s}, {-1 * s, -3 * s}});
    CIsoline l(p.data(), 3);
    EXPECT_EQ(l.InsertLabelsAlong(0, ISO_MODEL_ONLY, -2 * s, -5, -2 * s, 5, &h, block), 1);
    ASSERT_EQ(l.labels().size(), 1u) << s;
    EXPECT_EQ(l.labels()[0].pos.x, -2 * s);
    EXPECT_EQ(l.labels()[0].angle, 0);  // no context
  }
  // A line that crosses twice gets two labels; one outside the hull is hidden.
  auto u = Pts({{0, 0}, {2, 2}, {4, 0}, {2, -20}});
  CIsoline l(u.data(), 4);
  EXPECT_EQ(l.InsertLabelsAlong(0, ISO_MODEL_ONLY, -5, 1, 5, 1, &h, block), 1);
  EXPECT_EQ(l.labels().size(), 2u);
  EXPECT_EQ(l.InsertLabelsAlong(0, ISO_MODEL_ONLY, 3.5, -15, 3.9, -15, &h, block), 0);
  EXPECT_EQ(l.InsertLabelsAlong(0, ISO_MODEL_ONLY, 2, -15, 4, -15, &h, block), 1);
  EXPECT_EQ(l.labels().back().visible, 0);
}

TEST(Isoline, LabelAngles) {
  GdiRecordDC rec;
  Ctx c(&rec);
  struct Case {
    G_DPOINT p, q;
    double angle;
  } cases[] = {
      {{1, 1}, {2, 0}, -45}, {{2, 0}, {1, 1}, -45}, {{1, 1}, {1, 3}, 90},
      {{1, 1}, {3, 1}, 0},   {{3, 1}, {1, 3}, -45}, {{1, 1}, {2, 2}, 45},
  };
  for (const Case& k : cases) EXPECT_NEAR(LabelAngle(c.h, k.p, k.q), k.angle, 1e-9);
  EXPECT_EQ(LabelAngle(0, {0, 0}, {1, 1}), 0);

  // The label nearest the last point takes the angle of the last segment.
  auto p = Pts({{1, 1}, {2, 1}, {3, 2}});
  CIsoline l(p.data(), 3);
  const CHull h = SquareHull(0, 10);
  LabelBlock block;
  EXPECT_EQ(l.InsertLabelsAlong(0, ISO_MODEL_ONLY, 2.9, 0, 2.9, 5, &h, block), 1);
  l.UpdateLabelAngles(c.h, &h);
  EXPECT_NEAR(l.labels()[0].angle, 45, 1e-9);
  l.UpdateLabelAngles(0, &h);
  EXPECT_EQ(l.labels()[0].angle, 0);
}

TEST(Isoline, DeleteLabelsOnTheRectangleEdgeAndNearAPick) {
  auto p = Pts({{0, 2}, {10, 2}});
  CIsoline l(p.data(), 2);
  const CHull h = SquareHull(0, 10);
  LabelBlock block;
  l.InsertLabelsAlong(0, ISO_MODEL_ONLY, 4, 0, 4, 5, &h, block);
  l.InsertLabelsAlong(0, ISO_MODEL_ONLY, 6, 0, 6, 5, &h, block);
  ASSERT_EQ(l.labels().size(), 2u);
  EXPECT_EQ(l.DeleteLabelsInRect(0, ISO_MODEL_ONLY, 5, 3, 4, 2, block), 1);  // corner order free
  ASSERT_EQ(l.labels().size(), 1u);
  EXPECT_EQ(l.labels()[0].pos.x, 6);

  GdiRecordDC rec;
  Ctx c(&rec);
  const double pick[4] = {1.9, 2.3, 7.0, 7.4};  // y lower, y upper, x lower, x upper
  EXPECT_EQ(l.InsertLabelNear(c.h, pick, &h, block), 1);
  EXPECT_DOUBLE_EQ(l.labels()[1].pos.x, 7.2);
  EXPECT_DOUBLE_EQ(l.labels()[1].pos.y, 2);
  const double miss[4] = {5, 6, 7, 8};
  EXPECT_EQ(l.InsertLabelNear(c.h, miss, &h, block), 0);
  EXPECT_EQ(l.DeleteLabelAt(c.h, 7.3, 2.05, 0.3, 0.2, block), 1);
  EXPECT_EQ(l.labels().size(), 1u);
  EXPECT_EQ(l.DeleteLabelAt(c.h, 9, 9, 0.3, 0.2, block), 0);
}

// Two levels on a ramp; the first has two separate lines.
std::unique_ptr<CContour> TwoLevelSet() {
  // A valley along x = 3: z = |x - 3| + y / 10 on 5 x 4 nodes.
  std::vector<std::vector<double>> rows;
  for (int j = 1; j <= 4; ++j) {
    rows.emplace_back();
    for (int i = 1; i <= 5; ++i) rows.back().push_back(std::fabs(i - 3.0) + j / 10.0);
  }
  auto cs = std::make_unique<CContour>();
  MakeGrid(rows).Init(*cs);
  cs->ApplyIsoConfig(0, *MakeConfig({1.25, 0.75}));
  return cs;
}

TEST(ContourSet, DeleteLinesInRectRemovesTheWholeLevel) {
  auto cs = TwoLevelSet();
  ASSERT_EQ(cs->levels().size(), 2u);
  const CContourValue* lv = cs->FindLevel(1.25);
  ASSERT_TRUE(lv);
  ASSERT_EQ(lv->isolines().size(), 2u);
  // Touch only the line on the right (x about 4.2).
  EXPECT_EQ(cs->DeleteLinesInRect(0, 4.5, 2.5, 4.0, 2.0), 1);
  EXPECT_EQ(cs->FindLevel(1.25), nullptr);
  EXPECT_TRUE(cs->FindLevel(0.75));
  EXPECT_EQ(cs->DeleteLinesInRect(0, 4.5, 2.5, 4.0, 2.0), 0);
  const double hit[4] = {1.5, 2.5, 1.5, 2.5};  // the line of 0.75 at x about 2.3
  EXPECT_EQ(cs->HitTest(hit), 1);
  const double grid_edge[4] = {0.9, 1.1, 2.5, 3.5};  // the hull's bottom edge at y = 1
  EXPECT_EQ(cs->HitTest(grid_edge), 1);
  const double nothing[4] = {1.5, 1.6, 4.8, 4.9};
  EXPECT_EQ(cs->HitTest(nothing), 0);
}

TEST(ContourSet, LabelsWithoutAContext) {
  auto cs = TwoLevelSet();
  // x = 2 meets the left line of 1.25 at one of its points: one label.
  EXPECT_EQ(cs->InsertLabels(0, ISO_MODEL_ONLY, 2, 1, 2, 4), 1);
  size_t n = 0;
  for (auto& lv : cs->levels())
    for (auto& l : lv->isolines())
      for (const CLabel& lab : l->labels()) {
        EXPECT_EQ(lab.angle, 0);
        ++n;
      }
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(cs->InsertSingleLabel(0, 0, 0, 5, 5), 0);
  EXPECT_EQ(cs->DeleteSingleLabel(0, 1.5, 1.5), 0);
  EXPECT_EQ(cs->DeleteLabels(0, ISO_MODEL_ONLY, 0, 0, 5, 5), 1);
  EXPECT_EQ(cs->DeleteLabels(0, ISO_MODEL_ONLY, 0, 0, 5, 5), 0);
}

TEST(ContourSet, ApplyHullReclipsAndHidesLabels) {
  auto cs = TwoLevelSet();
  cs->InsertLabels(0, ISO_MODEL_ONLY, 2, 1, 2, 4);
  const double x[5] = {0, 2.2, 5, 5, 2.2}, y[5] = {0, 1, 1, 4, 4}, z[5] = {};
  const int32_t c[5] = {0, 'm', 'l', 'l', 'l'};
  cs->SetHull(c, x, y, z, 4, HULLCONFIG{});
  const CContourValue* lv = cs->FindLevel(1.25);
  for (auto& l : lv->isolines()) {
    for (const CLabel& lab : l->labels()) EXPECT_EQ(lab.visible, 0);
    const bool left = (*l->polygon())[1].x < 3;
    EXPECT_EQ(l->pieces().size(), left ? 0u : 1u);
  }
  EXPECT_EQ(cs->HullPolygon().count, 4);
}

// ---- drawing --------------------------------------------------------------------------

TEST(Drawing, HullLinkCodesAndLabels) {
  const std::vector<int32_t> codes{0, 'm', 'l', 'l', 'L', 'm'};
  const auto links = HullLinkCodes(codes, 5);
  EXPECT_EQ(links, (std::vector<std::pair<int32_t, int>>{{2, 1}, {3, 2}, {4, 4}}));
  // A run that reaches the last point ends there; a lone segment is one piece.
  EXPECT_EQ(HullLinkCodes({0, 'm', 'l', 'l'}, 3), (std::vector<std::pair<int32_t, int>>{{2, 1}, {3, 4}}));
  EXPECT_EQ(HullLinkCodes({0, 'M', 'L', 'm', 'l'}, 4),
            (std::vector<std::pair<int32_t, int>>{{2, 5}, {4, 5}}));

  GdiRecordDC rec;
  Ctx c(&rec);
  const double x[6] = {0, 1, 5, 5, 1, 1}, y[6] = {0, 1, 1, 5, 5, 1}, z[6] = {0, 0, 0, 0, 7.25, 0};
  const int32_t cc[6] = {0, 'm', 'l', 'l', 'L', 'm'};
  HULLCONFIG hc{};
  hc.hullLine = G_LINESTYLE{0, 4, GdiRGB(0, 0, 255)};
  hc.labelLine = G_LINESTYLE{0, 1, GdiRGB(255, 0, 0)};
  hc.labelDistance = 0.5;
  hc.labelDigits = 12;
  hc.horizontalLabels = 1;
  hc.labelsOn = 1;
  hc.labelFont.height = -37;
  CHull h(cc, x, y, z, 5, hc);
  h.Draw(c.h);
  int polylines = 0, texts = 0, lineTos = 0;
  std::string text;
  for (const GdiRecord& r : rec.Records()) {
    if (r.op == GdiOp::ExtTextOut) text += r.text;
    if (r.op == GdiOp::Polyline) ++polylines;
    if (r.op == GdiOp::LineTo) ++lineTos;
    if (r.op == GdiOp::ExtTextOut) ++texts;
  }
  // Three segments (a solid pen draws each piece of the run), then the
  // leader line of point 4, 0.5 cm up, and its label: nothing else.
  EXPECT_EQ(polylines, 4);
  EXPECT_EQ(lineTos, 0);
  EXPECT_GE(texts, 1);
  EXPECT_EQ(text, "7.2500000000");
  EXPECT_EQ(h.config().labelDigits, 10);
  uint16_t align = 0;
  G_GetTextAlign(c.h, &align);
  EXPECT_EQ(align, 34);
  EXPECT_EQ(G_GetTransformation(c.h), 1);

  // Vertical labels: angle 90, alignment 20.
  hc.horizontalLabels = 0;
  CHull v(cc, x, y, z, 5, hc);
  v.Draw(c.h);
  G_GetTextAlign(c.h, &align);
  EXPECT_EQ(align, 20);
  G_TEXTSTYLE f{};
  G_GetTextStyle(c.h, &f);
  EXPECT_EQ(f.angle, 90);
}

TEST(Drawing, PensOfTheDrawFlags) {
  GdiRecordDC rec;
  Ctx c(&rec);
  rec.SetBkColor(GdiRGB(1, 2, 3));
  auto cs = TwoLevelSet();
  CContourValue* lv = cs->FindLevel(0.75);
  ISOLEVEL r = lv->GetLevelRecord();
  r.line = G_LINESTYLE{2, 6, GdiRGB(9, 8, 7)};
  lv->SetLevelRecord(r);
  lv->labelBlock().flags = ISO_LABEL_HORIZONTAL | ISO_LABEL_LINE_COLOR;
  G_SetLine(c.h, 0, 1, GdiRGB(50, 50, 50));

  struct Case {
    int flags;
    G_LINESTYLE pen;
  } cases[] = {
      {0x56, {2, 6, GdiRGB(9, 8, 7)}},
      {0x86, {2, 6, G_GetBkColor(c.h)}},
      {0x46, {2, 6, GdiRGB(9, 8, 7)}},
  };
  for (const Case& k : cases) {
    G_SetLine(c.h, 0, 1, GdiRGB(50, 50, 50));
    lv->PrepareDrawing(c.h, k.flags);
    G_LINESTYLE got{};
    G_GetLineIndirect(c.h, &got);
    EXPECT_EQ(got.style, k.pen.style) << k.flags;
    EXPECT_EQ(got.width, k.pen.width) << k.flags;
    EXPECT_EQ(got.color, k.pen.color) << k.flags;
    uint16_t align = 0;
    G_GetTextAlign(c.h, &align);
    EXPECT_EQ(align, 18);
  }
  // Own colours with the line-colour bit: the font takes the line colour.
  lv->PrepareDrawing(c.h, 0x46);
  G_TEXTSTYLE f{};
  G_GetTextStyle(c.h, &f);
  EXPECT_EQ(f.color, GdiRGB(9, 8, 7));
  lv->PrepareDrawing(c.h, 0x86);
  G_GetTextStyle(c.h, &f);
  EXPECT_EQ(f.color, G_GetBkColor(c.h));
  EXPECT_EQ(G_GetSolidBrush(c.h), G_GetBkColor(c.h));
  // 0x50 (no lines, no labels) and 6 (no own colours) leave the pen alone.
  for (int flags : {0x50, 0x06}) {
    G_SetLine(c.h, 0, 1, GdiRGB(50, 50, 50));
    lv->PrepareDrawing(c.h, flags);
    G_LINESTYLE got{};
    G_GetLineIndirect(c.h, &got);
    EXPECT_EQ(got.color, GdiRGB(50, 50, 50)) << flags;
  }
}

TEST(Drawing, LabelBoxesAndTexts) {
  GdiRecordDC rec;
  Ctx c(&rec);
  auto cs = TwoLevelSet();
  auto cfg = MakeConfig({1.25, 0.75});
  cfg->labelOrientation = 4;
  cfg->labelBox = 1;
  cs->ApplyIsoConfig(c.h, *cfg);
  cs->InsertLabels(c.h, ISO_MODEL_ONLY, 2, 1, 2, 4);
  const CContourValue* lv = cs->FindLevel(1.25);
  const LabelBlock& b = lv->GetLabelAttributes();
  EXPECT_GT(b.textWidth, 0);
  EXPECT_NEAR(b.boxHeight, 1.25 * b.textHeight, 1e-12);
  EXPECT_GT(b.boxWidth, b.textWidth);
  rec.Clear();
  cs->DrawLevels(c.h, 0x56);
  int polygons = 0, texts = 0;
  for (const GdiRecord& r : rec.Records()) {
    if (r.op == GdiOp::Polygon) ++polygons;
    if (r.op == GdiOp::ExtTextOut) ++texts;
  }
  EXPECT_EQ(polygons, 1);  // one framed, rotated box
  EXPECT_GE(texts, 1);
  // Model-only and no-label flags draw no label.
  rec.Clear();
  cs->DrawLevels(c.h, 0x52);
  for (const GdiRecord& r : rec.Records()) EXPECT_NE(r.op, GdiOp::ExtTextOut);
  rec.Clear();
  cs->DrawLevels(c.h, 0x5E);
  EXPECT_TRUE(rec.Records().empty() || rec.Records().size() < 3u);
}

TEST(Drawing, SelectionMarksDrawnTwiceRestoreThePicture) {
  GdiImageDC img(400, 400, 96);
  Ctx c(&img);
  auto cs = TwoLevelSet();
  cs->DrawLevels(c.h, 0x46);
  std::vector<GdiColor> before;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) before.push_back(img.GetPixel(x, y));
  const GdiRect mark{-20, 20, 20, -20};
  for (int flags : {0x00, 0x40}) {
    cs->DrawHandles(&img, c.h, mark, flags);
    size_t changed = 0;
    for (int y = 0, k = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x, ++k) changed += img.GetPixel(x, y) != before[size_t(k)];
    EXPECT_GT(changed, 0u) << flags;
    cs->DrawHandles(&img, c.h, mark, flags);
    for (int y = 0, k = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x, ++k) ASSERT_EQ(img.GetPixel(x, y), before[size_t(k)]) << x << "," << y;
    EXPECT_EQ(img.GetROP2(), GDI_R2_COPYPEN);
  }
  // The recording back end keeps the raster operation as a call.
  GdiRecordDC rec;
  Ctx r(&rec);
  cs->DrawHandles(&rec, r.h, mark, 0);
  bool inverted = false;
  for (const GdiRecord& x : rec.Records())
    if (x.op == GdiOp::SetROP2 && x.args[0] == GDI_R2_NOT) inverted = true;
  EXPECT_TRUE(inverted);
}

}  // namespace

// ---- labels that keep apart -----------------------------------------------------------

namespace {

// Horizontal isolines every 0.2 (z = y on 10 x 10 nodes): the labels the
// update places on three verticals lie closer than their boxes are high.
std::unique_ptr<CContour> DenseLevels(HANDL h, std::vector<double>* values) {
  std::vector<std::vector<double>> rows;
  for (int j = 1; j <= 10; ++j) rows.emplace_back(10, double(j));
  auto cs = std::make_unique<CContour>();
  MakeGrid(rows).Init(*cs);
  for (int k = 0; k < 40; ++k) values->push_back(1.1 + 0.2 * k);
  auto cfg = MakeConfig(*values);
  cfg->labelBox = 1;
  cs->ApplyIsoConfig(h, *cfg);
  return cs;
}

size_t LabelCount(const CContour& cs) {
  size_t n = 0;
  for (auto& lv : cs.levels())
    for (auto& l : lv->isolines()) n += l->labels().size();
  return n;
}

}  // namespace

TEST(Drawing, LabelsOfCloseLinesDoNotCoverEachOther) {
  GdiRecordDC rec;
  Ctx c(&rec);
  std::vector<double> values;
  auto cs = DenseLevels(c.h, &values);
  ASSERT_TRUE(cs->InsertDefaultLabels(c.h));
  const size_t placed = LabelCount(*cs);
  EXPECT_EQ(placed, 3 * values.size());
  rec.Clear();
  cs->DrawLevels(c.h, 0x56);
  struct Box {
    int x0, y0, x1, y1;
  };
  std::vector<Box> boxes;
  size_t texts = 0;
  for (const GdiRecord& r : rec.Records()) {
    if (r.op == GdiOp::ExtTextOut) ++texts;
    if (r.op != GdiOp::Polygon && r.op != GdiOp::Rectangle) continue;
    Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (size_t i = 0; i + 1 < r.args.size(); i += 2) {
      b.x0 = std::min(b.x0, r.args[i]);
      b.x1 = std::max(b.x1, r.args[i]);
      b.y0 = std::min(b.y0, r.args[i + 1]);
      b.y1 = std::max(b.y1, r.args[i + 1]);
    }
    boxes.push_back(b);
  }
  // Some on every vertical, far from all.
  EXPECT_GE(boxes.size(), 6u);
  EXPECT_LT(boxes.size(), placed);
  EXPECT_EQ(texts, boxes.size());
  // No two drawn boxes overlap (a unit of rounding allowed).
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t k = i + 1; k < boxes.size(); ++k) {
      const Box &a = boxes[i], &b = boxes[k];
      const bool overlap = a.x0 + 1 < b.x1 && b.x0 + 1 < a.x1 && a.y0 + 1 < b.y1 && b.y0 + 1 < a.y1;
      EXPECT_FALSE(overlap) << i << " and " << k;
    }
  // The lines all come before the labels, which lie over them.
  size_t lastLine = 0, firstText = rec.Records().size();
  for (size_t i = 0; i < rec.Records().size(); ++i) {
    const GdiOp op = rec.Records()[i].op;
    if (op == GdiOp::Polyline || op == GdiOp::LineTo) lastLine = std::max(lastLine, i);
    if (op == GdiOp::ExtTextOut) firstText = std::min(firstText, i);
  }
  EXPECT_LT(lastLine, firstText);
}

// A level added to a labelled set gets labels where the update places them
// (before, it showed none until the set was rebuilt); an unlabelled set
// stays unlabelled, and levels that stay keep the labels they had.
TEST(ContourSet, NewLevelsOfALabelledSetGetLabels) {
  std::vector<double> values;
  auto cs = DenseLevels(0, &values);
  auto labelsOf = [&](double v) {
    size_t n = 0;
    if (const CContourValue* lv = cs->FindLevel(v))
      for (auto& l : lv->isolines()) n += l->labels().size();
    return n;
  };
  std::vector<double> more = values;
  more.push_back(9.95);
  cs->ApplyIsoConfig(0, *MakeConfig(more));
  EXPECT_EQ(labelsOf(9.95), 0u);  // nothing was labelled
  cs->InsertDefaultLabels(0);
  // Keep one level's labels off, as a user who deleted them would.
  ASSERT_EQ(cs->DeleteLabels(0, ISO_MODEL_ONLY, 0, 1.05, 11, 1.15), 1);
  EXPECT_EQ(labelsOf(1.1), 0u);
  more.push_back(5.05);
  cs->ApplyIsoConfig(0, *MakeConfig(more));
  EXPECT_EQ(labelsOf(5.05), 3u);
  EXPECT_EQ(labelsOf(9.95), 3u);
  EXPECT_EQ(labelsOf(1.1), 0u);
  EXPECT_EQ(LabelCount(*cs), 3 * (more.size() - 1));
}
