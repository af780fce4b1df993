// The ellipse block and the shared drawing functions: snapping, angles,
// rotation, ellipse hits, gradient bands on the recording device, storage.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "diagram/layer.h"
#include "fc/fc_file.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "model/ellipse.h"
#include "obj/objreg.h"
#include "model/brenvik_settings.h"

namespace {

// Each test builds its input by hand, calls a shared drawing function or a CElipBlock, and checks
// either the returned numbers or the calls that a GdiRecordDC noted. Bands() reduces such a
// recording to coloured strips for the gradient checks. The tests that change GetBrenvikSettings()
// set it again before they end, because it is shared by the whole process. A block made with new
// starts with one reference, which Release() gives up.
TEST(DrawFuncs, SnapToGridRoundsHalvesAwayFromZero) {
  // With a grid of 10, 14 falls short of the half and gives 10, while 15 gives 20 and -15 gives
  // -20; plain rounding up would turn -5 into 0 instead of -10.
  struct {
    int in, out;
  } cases[] = {{14, 10}, {15, 20}, {-14, -10}, {-15, -20}, {0, 0}, {25, 30}, {-5, -10}, {4, 0}};
  for (auto c : cases) EXPECT_EQ(SnapValue(c.in, 10), c.out) << c.in;
  EXPECT_EQ(SnapValue(17, 0), 17);
  GENERALOPTIONS saved = GetBrenvikSettings().general;
  GetBrenvikSettings().general.diagramGrid = 10;
  GetBrenvikSettings().general.drawingGrid = 4;
  GdiPoint p{14, -15};
  SnapToGrid(&p);
  EXPECT_EQ(p, (GdiPoint{10, -20}));
  p = {6, -6};
  SnapToFineGrid(&p);
  EXPECT_EQ(p, (GdiPoint{8, -8}));
  GetBrenvikSettings().general = saved;
}

TEST(DrawFuncs, AnglesRotationAndRanges) {
  // A span over a full turn is shortened at its start, so 0 to 400 becomes 40 to 400; the end
  // angle stays.
  double s = 0, e = 400;
  NormalizeAngleRange(&s, &e);
  EXPECT_EQ(s, 40);
  EXPECT_EQ(e, 400);
  s = 10, e = 300;
  NormalizeAngleRange(&s, &e);
  EXPECT_EQ(s, 10);
  double x = 1, y = 0;
  RotatePoint(0, 0, &x, &y, 90);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);
  x = 3, y = 4;
  RotatePoint(1, 1, &x, &y, 0);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(PolarToPoint(10, 90, {5, 5}), (GdiPoint{5, 15}));
  double lo, hi;
  // A negative first radius puts the lower bound at 0 and the larger magnitude, 3, at the upper.
  // With 2 and -5 the lower bound stays 2 and only the sign of -5 goes.
  CalcRadiusRange(-3, 2, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 3);
  CalcRadiusRange(2, -5, &lo, &hi);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 5);
  EXPECT_EQ(WorldToDeviceLength(2, 0, 10, 500), 100);
  GdiRectL r{10, 20, 0, 5};
  EXPECT_EQ(NormalizeRect(&r), (GdiRectL{0, 5, 10, 20}));
}

// The fills of one gradient: (colour, lowest y, highest y) per band.
struct Band {
  uint32_t color;
  int y0, y1;
};
// A shape record carries no colour of its own, so the brush last selected is kept while walking
// the records and given to each fill that follows. Points are stored as x, y pairs, hence the odd
// indexes for y.
std::vector<Band> Bands(const GdiRecordDC& rec) {
  std::vector<Band> out;
  uint32_t brush = 0;
  for (const GdiRecord& r : rec.Records()) {
    if (r.op == GdiOp::SelectBrush) brush = uint32_t(r.args[1]);
    if (r.op != GdiOp::Polygon && r.op != GdiOp::Rectangle) continue;
    int lo = INT32_MAX, hi = INT32_MIN;
    for (size_t i = 1; i < r.args.size(); i += 2) {
      lo = std::min(lo, r.args[i]);
      hi = std::max(hi, r.args[i]);
    }
    out.push_back({brush, lo, hi});
  }
  return out;
}

TEST(DrawFuncs, GradientBandsOnTheRecordingDevice) {
  const GdiRectL r{0, 0, 128, 128};
  // Colour k of n lies k / (n - 1) of the way, cut to whole numbers: 255 * 1 / 2 is 0x7F for three
  // bands and 255 * 1 / 63 is 4 for sixty-four.
  struct Case {
    int n;
    size_t bands;
    uint32_t first, second, last;
  } cases[] = {
      {1, 1, 0x000000, 0, 0x000000},         // one band, the start colour
      {2, 2, 0x000000, 0xFFFFFF, 0xFFFFFF},  // the half at the top value in the start colour
      {3, 3, 0x000000, 0x7F7F7F, 0xFFFFFF},
      {64, 64, 0x000000, 0x040404, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    for (int shape : {SHAPE_RECT, SHAPE_ELLIPSE}) {
      GdiRecordDC rec;
      FillGradientShape(&rec, r, shape, 0, 0x000000, 0xFFFFFF, c.n);
      std::vector<Band> b = Bands(rec);
      ASSERT_EQ(b.size(), c.bands) << c.n << " shape " << shape;
      EXPECT_EQ(b.front().color, c.first);
      if (c.bands > 1) {
        EXPECT_EQ(b[1].color, c.second);
      }
      EXPECT_EQ(b.back().color, c.last);
      if (c.n == 2) {
        EXPECT_EQ(b[0].y0, 0);
        EXPECT_EQ(b[0].y1, 64);
        EXPECT_EQ(b[1].y1, 128);
      }
      // Ellipse bands stay inside the ellipse.
      if (shape != SHAPE_ELLIPSE) continue;
      for (const GdiRecord& rr : rec.Records()) {
        if (rr.op != GdiOp::Polygon) continue;
        for (size_t i = 0; i + 1 < rr.args.size(); i += 2) {
          // Centre and radius are both 64, so a point on the rim gives 1; the 0.05 above it allows
          // for points rounded to whole units.
          double dx = (rr.args[i] - 64) / 64.0, dy = (rr.args[i + 1] - 64) / 64.0;
          EXPECT_LE(dx * dx + dy * dy, 1.05);
        }
      }
    }
  }
  // Bands that would pass the bottom stop the loop; the rest takes the
  // colour after the last band drawn.
  GdiRecordDC rec;
  // 100 / 64 is about 1.56 and is rounded to 2, so fifty bands already reach 100 and the remaining
  // steps are not drawn.
  FillGradientShape(&rec, {0, 0, 10, 100}, SHAPE_RECT, 0, 0, 0xFFFFFF, 64);
  std::vector<Band> b = Bands(rec);
  ASSERT_EQ(b.size(), 50u);  // bands of 2 units
  EXPECT_EQ(b.back().y1, 100);
  rec.Clear();
  FillGradientShape(&rec, {0, 0, 10, 5}, SHAPE_RECT, 0, 0, 0xFFFFFF, 64);
  EXPECT_EQ(Bands(rec).back().color, 0xFFFFFFu);  // bands of 0: one last band
  EXPECT_EQ(GradientColor(0x000000, 0x0000FF, 1, 3), 0x7Fu);
}

TEST(DrawFuncs, ShadowIsTheMovedShapeLessTheShape) {
  GdiRecordDC rec;
  FillShapeShadow(&rec, {0, 0, 100, 100}, SHAPE_RECT, 0, 20, -20);
  std::vector<GdiPoint> pts;
  for (const GdiRecord& r : rec.Records())
    if (r.op == GdiOp::Polygon)
      for (size_t i = 0; i + 1 < r.args.size(); i += 2) pts.push_back({r.args[i], r.args[i + 1]});
  // An L: from (20, -20) along the bottom value to the right, up the right
  // side and back along the shape's own edges.
  ASSERT_EQ(pts.size(), 6u);
  // The shoelace sum gives twice the signed area, whose sign depends on the direction of the
  // outline. The square moved by 20 and -20 still overlaps the old one by 80 * 80, which leaves
  // 3600.
  int64_t twiceArea = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const GdiPoint& a = pts[i];
    const GdiPoint& b = pts[(i + 1) % pts.size()];
    twiceArea += int64_t(a.x) * b.y - int64_t(b.x) * a.y;
  }
  EXPECT_EQ(std::llabs(twiceArea) / 2, 100 * 100 - 80 * 80);
  // No overlap: the whole moved shape.
  rec.Clear();
  FillShapeShadow(&rec, {0, 0, 10, 10}, SHAPE_ELLIPSE, 0, 50, -50);
  int polys = 0;
  for (const GdiRecord& r : rec.Records()) polys += r.op == GdiOp::Polygon;
  EXPECT_EQ(polys, 1);
}

TEST(Ellipse, HitsFilledAndTransparent) {
  CElipBlock* e = new CElipBlock();
  e->SetRect(0, 0, 200, 100);
  e->m_style.styleFlags = 0x06;  // filled
  EXPECT_EQ(e->HitTest(nullptr, {100, 50}), 1);
  EXPECT_EQ(e->HitTest(nullptr, {2, 2}), 0);  // a corner of the rectangle
  EXPECT_EQ(e->HitTest(nullptr, {199, 50}), 1);
  e->m_style.styleFlags = 0x02;  // transparent: only the rim
  EXPECT_EQ(e->HitTest(nullptr, {100, 50}), 0);
  EXPECT_EQ(e->HitTest(nullptr, {200, 50}), 1);
  EXPECT_EQ(e->HitTest(nullptr, {100, 0}), 1);
  EXPECT_EQ(e->HitTest(nullptr, {100, 30}), 0);
  // An ellipse of zero width shrinks to the line x = 0, so (0, 5) hits and (1, 5) misses; dividing
  // by the width would have no usable result here.
  EXPECT_TRUE(PointInEllipse({0, 0, 0, 10}, {0, 5}));
  EXPECT_FALSE(PointInEllipse({0, 0, 0, 10}, {1, 5}));
  e->Release();
}

TEST(Ellipse, HandleTypeNameAndCopies) {
  CElipBlock* e = new CElipBlock();
  ASSERT_GT(e->GetHandle(), 0);
  EXPECT_EQ(e->GetHandleOfType("obj_ellipse"), e->GetHandle());
  EXPECT_EQ(e->GetHandleOfType("OBJ_RECT"), 0);
  EXPECT_EQ(objreg_lookup(e->GetHandle()), e);
  EXPECT_EQ(e->RefCount(), 1);
  CElipBlock* c = new CElipBlock(*e);
  EXPECT_NE(c->GetHandle(), e->GetHandle());
  // The handle is kept in a local, since e may not be read once its last reference is released.
  int h = e->GetHandle();
  e->Release();
  EXPECT_EQ(objreg_lookup(h), nullptr);  // the handle goes with the block
  c->Release();
}

TEST(Ellipse, DrawsShadowGradientAndFrame) {
  CDocPage page;
  CLayer layer;
  layer.SetPage(&page);
  GdiRecordDC rec;
  rec.SetMapMode(GDI_MM_LOMETRIC);
  HANDL gc = layer.SetupGraphics(&rec);
  auto* e = new CElipBlock();
  e->SetRect(100, -600, 500, -300);
  e->m_style.styleFlags = 0x0F;  // gradient, frame, filled, shadow
  layer.AddBlock(e);
  rec.Clear();
  GetBrenvikSettings().general.gradientSteps = 3;
  e->Draw(&rec, gc);
  GetBrenvikSettings().general.gradientSteps = 50;
  int polygons = 0, ellipses = 0;
  for (const GdiRecord& r : rec.Records()) {
    polygons += r.op == GdiOp::Polygon;
    ellipses += r.op == GdiOp::Ellipse;
  }
  EXPECT_EQ(polygons, 1 + 3);  // the shadow, three bands
  EXPECT_EQ(ellipses, 1);      // the frame
  // rec is declared after layer and so is destroyed first; the layer has to let go of it here.
  layer.ReleaseGraphics();
}

TEST(Ellipse, StoresItsNameFirst) {
  CElipBlock* e = new CElipBlock();
  e->SetName("Lens");
  e->SetRect(1, 2, 3, 4);
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    e->NewSerialize(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes = f.Data();
  EXPECT_EQ(bytes[0], 114);  // the string record
  EXPECT_EQ(bytes[1], 5);
  CElipBlock* g = new CElipBlock();
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  g->NewSerialize(ar);
  EXPECT_EQ(g->GetName(), "Lens");
  EXPECT_EQ(g->GetRect(), (GdiRectL{1, 2, 3, 4}));
  e->Release();
  g->Release();
}

}  // namespace
