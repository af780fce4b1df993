// Waterfall, polar and 3D diagrams of a layer, and the XYZ dataset object:
// slice offsets and labels, the polar sector and grid, the coordinate box's
// octants, faces, axes and proportions, automatic levels and undo states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "diagram/axis_list.h"
#include "diagram/c3d_system.h"
#include "diagram/dataset.h"
#include "diagram/dataset_xyz.h"
#include "diagram/iso_sheet.h"
#include "diagram/layer.h"
#include "diagram/layer_forms.h"
#include "diagram/layer_list.h"
#include "duv2a/duv2a.h"
#include "duv2a/duv2a_fill.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "gdi/gdi.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "diagram/axis_titles.h"
#include "model/doc_page.h"
#include "zd_doc/zd_doc.h"

namespace {

// The tests draw layers on a recording or image device and compare what was drawn, with tables of
// cases for the pure calculations. PageFixture holds a document, page and layer; Add() gives the
// layer Probe datasets, and Draw() sets up the graphics, tells each probe the layer's own viewport
// and then draws, so that the log shows order, shift and flags. BoxFixture and XyzFixture build on
// it for the coordinate box and for a real matrix dataset. A layer must release its graphics
// before the device they use is destroyed.
constexpr double kPi = 3.14159265358979323846;

// What a dataset saw when it was asked to draw.
struct Seen {
  std::string name;
  double dx, dy;  // viewport offset from the layer's own
  int flags;
};

// A dataset that only notes its drawing (and can fill the whole window).
class Probe : public diagram::CDataSet {
 public:
  Probe(std::string name, std::vector<Seen>* log, bool fill = false) : m_name(std::move(name)), m_log(log), m_fill(fill) {
    // This is the creator's reference. PageFixture::Add() gives it back after the layer's list has
    // taken the probe, and goes on using the pointer through probes.
    m_refCount = 1;
  }
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  int SaveUndoState(int, int) override { return 0; }
  void RestoreUndoState(UNDORECORD*) override {}
  int Draw(HANDL gc, int flags, stg::Storage*) override {
    double x0, x1, y0, y1;
    G_GetViewport(gc, &x0, &x1, &y0, &y1);
    // The offset is measured against base, which PageFixture::Draw() fills just before drawing;
    // without that the absolute viewport would be logged.
    m_log->push_back({m_name, x0 - base[0], y0 - base[1], flags});
    if (m_fill) {
      double w0, w1, v0, v1;
      G_GetWindow(gc, &w0, &w1, &v0, &v1);
      // The corners lie at three times the window's own limits, so for a window around zero the
      // shape reaches past every side and only clipping decides which pixels it colours.
      const G_DPOINT pts[4] = {{w0 * 3, v0 * 3}, {w1 * 3, v0 * 3}, {w1 * 3, v1 * 3}, {w0 * 3, v1 * 3}};
      G_SetLine(gc, 0, 1, 0x0000FF);
      G_SetSolidBrush(gc, 0x0000FF);
      G_Polygon(gc, pts, 4);
    }
    return 1;
  }
  double base[2] = {0, 0};

 private:
  std::string m_name;
  std::vector<Seen>* m_log;
  bool m_fill;
};

// It stays a real CXYZDataSet by type, so the layer treats it as a 3D dataset, while the replaced
// Draw() leaves a mark in the log if it is ever called.
class XyzProbe : public diagram::CXYZDataSet {
 public:
  explicit XyzProbe(std::vector<Seen>* log) : m_log(log) {}
  int Draw(HANDL, int flags, stg::Storage*) override {
    m_log->push_back({"xyz", 0, 0, flags});
    return 1;
  }

 private:
  std::vector<Seen>* m_log;
};

struct PageFixture {
  CZdxDoc doc;
  CDocPage page;
  CLayerList layers{&page};
  CLayer* layer;
  std::vector<Seen> seen;
  std::vector<Probe*> probes;
  explicit PageFixture(int kind) {
    page.SetDocument(&doc);
    layer = new CLayer();
    layer->SetPage(&page);
    layers.AddLayer(layer);
    layer->kind = kind;
    // The layer is 1000 units wide and high, a tenth of a millimetre each in the GDI_MM_LOMETRIC
    // mode; the polar tests rely on this for their outer radius of 500.
    layer->SetRect(GdiRect{300, -1300, 1300, -300});
  }
  ~PageFixture() {
    page.GetUndoStack().Clear();
    for (CLayer* l : layers.Layers()) l->ReleaseGraphics();
  }
  void Add(const std::string& names, bool fill = false) {
    for (char c : names) {
      auto* p = new Probe(std::string(1, c), &seen, fill);
      layer->DataSets().AddDataSet(p, 1);
      p->Release();
      probes.push_back(p);
    }
  }
  // Draws on the device; the probes learn the layer's own viewport first.
  void Draw(GdiDC* dc) {
    dc->SetMapMode(GDI_MM_LOMETRIC);
    HANDL gc = layer->SetupGraphics(dc);
    ASSERT_NE(gc, 0);
    double x0, x1, y0, y1;
    G_GetViewport(gc, &x0, &x1, &y0, &y1);
    for (Probe* p : probes) p->base[0] = x0, p->base[1] = y0;
    seen.clear();
    layer->Draw(dc, 1);
    layer->ReleaseGraphics();  // the device goes before the fixture
  }
  std::string Order() const {
    std::string s;
    for (const Seen& e : seen) s += e.name;
    return s;
  }
};

std::vector<std::string> Texts(const GdiRecordDC& rec, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i < rec.Records().size(); ++i)
    if (rec.Records()[i].op == GdiOp::ExtTextOut) out.push_back(rec.Records()[i].text);
  return out;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& t : v)
    if (t == s) return true;
  return false;
}

// ---- waterfall ------------------------------------------------------------------------

TEST(Waterfall, SlicesAreShiftedBackToFront) {
  // The full depth of 3 by 2 is shared over the gaps between slices: with three of them the one
  // drawn first moves by 2/2 of it, the next by 1/2, which is 1.5 and 1, and the last stays. Flag
  // 4 turns round which dataset comes first but not the offsets by drawing order.
  struct Case {
    uint16_t flags;
    const char* order;
    double offsets[3][2];
  } cases[] = {
      {1, "ABC", {{3, 2}, {1.5, 1}, {0, 0}}},      // the head at the back
      {1 | 4, "CBA", {{3, 2}, {1.5, 1}, {0, 0}}},  // reversed: the tail at the back
  };
  for (const Case& c : cases) {
    PageFixture f(2);
    f.layer->waterfallWidth = 3;
    f.layer->waterfallHeight = 2;
    f.layer->waterfallFlags = c.flags;
    f.Add("ABC");
    GdiRecordDC rec;
    f.Draw(&rec);
    ASSERT_EQ(f.Order(), c.order);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(f.seen[size_t(i)].dx, c.offsets[i][0], 1e-9) << c.order << i;
      EXPECT_NEAR(f.seen[size_t(i)].dy, c.offsets[i][1], 1e-9) << c.order << i;
      EXPECT_EQ(f.seen[size_t(i)].flags & 0x400, 0x400);
    }
  }
}

// A single slice has no gaps to share the depth over, so the offset must be 0 rather than the
// result of dividing by n - 1 = 0; GetWaterfallOffset() also returns 0 then.
TEST(Waterfall, OneDatasetStaysUnmoved) {
  PageFixture f(2);
  f.Add("A");
  GdiRecordDC rec;
  f.Draw(&rec);
  ASSERT_EQ(f.seen.size(), 1u);
  EXPECT_EQ(f.seen[0].dx, 0);
  EXPECT_EQ(f.seen[0].dy, 0);
  double dx, dy;
  EXPECT_EQ(f.layer->GetWaterfallOffset(0, &dx, &dy), 0);
}

TEST(Waterfall, LabelsByIndexWithStep) {
  // The device comes before the fixture, because the graphics set up below are released only by
  // the fixture's destructor and the device has to outlive them.
  GdiRecordDC rec;
  PageFixture f(2);
  f.Add("ABCD");
  f.layer->waterfallLabelMode = 1;
  f.layer->waterfallLabelStep = 2;
  f.layer->Config(2).parts = 1;
  rec.SetMapMode(GDI_MM_LOMETRIC);
  HANDL gc = f.layer->SetupGraphics(&rec);
  f.layer->DrawWaterfallLabels(&rec, gc);
  EXPECT_EQ(Texts(rec), (std::vector<std::string>{"2", "0"}));

  // A step below 1 read from a document counts as 1 and stays as read.
  for (int32_t step : {0, -5}) {
    f.layer->waterfallLabelStep = step;
    const size_t from = rec.Records().size();
    f.layer->DrawWaterfallLabels(&rec, gc);
    EXPECT_EQ(Texts(rec, from), (std::vector<std::string>{"3", "2", "1", "0"}));
    EXPECT_EQ(f.layer->waterfallLabelStep, step);
  }
  // Legend texts (mode 3).
  f.layer->waterfallLabelStep = 3;
  f.layer->waterfallLabelMode = 3;
  // With step 3 the indexes 3 and 0 are due for a label; only the front item, index 0, has a
  // legend text, so one text is expected.
  f.layer->DataSets().Items().front()->SetLegendText("front?");
  const size_t from = rec.Records().size();
  f.layer->DrawWaterfallLabels(&rec, gc);
  // An empty legend text draws nothing.
  EXPECT_EQ(Texts(rec, from), (std::vector<std::string>{"front?"}));
}

// ---- polar -----------------------------------------------------------------------------

void MakePolar(CLayer* l, double a0, double a1, double r0, double r1) {
  // Axis 0 carries the angle in degrees with a spoke step of 30, axis 1 the radius with a circle
  // step of 1.
  AXISRANGE& x = l->AxisData(0)->range;
  AXISRANGE& y = l->AxisData(1)->range;
  x.minimum = a0, x.maximum = a1, x.step = 30, x.minorTicks = 1;
  y.minimum = r0, y.maximum = r1, y.step = 1, y.minorTicks = 1;
}

TEST(Polar, AngleAndRadiusRanges) {
  PageFixture f(3);
  // 720 degrees are more than one turn, so the start is raised to 720 - 360 = 360. The radius
  // range of 4 is spread over half the layer's width: 500 / 4 = 125 units per step.
  MakePolar(f.layer, 0, 720, 0, 4);
  PolarGeometry g = GetPolarGeometry(*f.layer);
  EXPECT_TRUE(g.ok);
  EXPECT_EQ(g.a0, 360);
  EXPECT_EQ(g.a1, 720);
  EXPECT_EQ(g.R, 500);
  EXPECT_NEAR(g.dr, 125, 1e-9);
  MakePolar(f.layer, 10, 100, -3, 2);  // a negative minimum puts 0 at the pole
  g = GetPolarGeometry(*f.layer);
  EXPECT_EQ(g.rmin, 0);
  EXPECT_EQ(g.rmax, 3);
  EXPECT_EQ(g.a0, 10);
}

TEST(Polar, SpokeCycleTwo) {
  PageFixture f(3);
  MakePolar(f.layer, 0, 360, 0, 4);
  f.layer->polar.value16[1] = 2;  // spoke cycle
  f.layer->polar.value16[2] = 1;  // short spokes start one radius step out
  // The flags of axis 1 bring the spokes and those of axis 0 the circles, though the spokes'
  // angles come from the range of axis 0.
  f.layer->Config(1).gridFlags = 1;
  f.layer->Config(0).gridFlags = 0;
  const PolarGeometry g = GetPolarGeometry(*f.layer);
  std::vector<PolarCircle> circles;
  std::vector<PolarSpoke> spokes;
  PolarGridPlan(*f.layer, g, &circles, &spokes);
  ASSERT_EQ(spokes.size(), 11u);  // 30 .. 330 degrees: up to a1 - step
  for (size_t k = 0; k < spokes.size(); ++k) {
    EXPECT_EQ(spokes[k].angle, 30.0 * double(k + 1));
    // The spokes at 60, 120 and so on start at the pole; those at 30, 90 and so on start at dr,
    // one radius step out.
    EXPECT_EQ(spokes[k].from, (k + 1) % 2 == 0 ? 0.0 : g.dr) << k;
  }
  EXPECT_TRUE(circles.empty());
}

TEST(Polar, GridLinesAreBounded) {
  PageFixture f(3);
  MakePolar(f.layer, 0, 360, 0, 4);
  // A step of 1e-7 over 360 degrees would mean 3.6 thousand million spokes, so the plan has to
  // stop at a limit and not at the end of the range.
  f.layer->AxisData(0)->range.step = 1e-7;
  f.layer->AxisData(1)->range.step = 1e-7;
  f.layer->AxisData(0)->range.minorTicks = 5;
  f.layer->AxisData(1)->range.minorTicks = 5;
  f.layer->Config(0).gridFlags = 1 | 2;
  f.layer->Config(1).gridFlags = 1 | 2;
  std::vector<PolarCircle> circles;
  std::vector<PolarSpoke> spokes;
  PolarGridPlan(*f.layer, GetPolarGeometry(*f.layer), &circles, &spokes);
  EXPECT_LE(circles.size(), size_t(2 * kMaxPolarLines));
  EXPECT_LE(spokes.size(), size_t(2 * kMaxPolarLines));
  // With 0 or a negative step a loop would never reach its end, and comparisons with NaN are
  // false. The vectors are passed in again after the plan above, so they also have to be emptied.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL}) {
    f.layer->AxisData(0)->range.step = bad;
    f.layer->AxisData(1)->range.step = bad;
    PolarGridPlan(*f.layer, GetPolarGeometry(*f.layer), &circles, &spokes);
    EXPECT_TRUE(circles.empty()) << bad;
    EXPECT_TRUE(spokes.empty()) << bad;
  }
}

TEST(Polar, UndrawableRadiusRangeDrawsNoDatasetsAndNoGrid) {
  struct Case {
    // An inner radius of 500 equals the outer one and leaves no ring, and 5000 lies beyond it. The
    // ranges 2 to 2 and 0 to 0 have no length to divide by when radii are scaled.
    uint16_t inner;
    double r0, r1;
  } cases[] = {{500, 0, 4}, {5000, 0, 4}, {0, 2, 2}, {0, 0, 0}};
  for (const Case& c : cases) {
    PageFixture f(3);
    MakePolar(f.layer, 0, 360, c.r0, c.r1);
    f.layer->polar.value16[4] = c.inner;
    f.layer->Config(0).gridFlags = 1 | 2 | 4 | 8;
    f.layer->Config(1).gridFlags = 1 | 2 | 4 | 8;
    f.Add("A");
    GdiRecordDC rec;
    f.Draw(&rec);
    EXPECT_TRUE(f.seen.empty()) << c.inner << " " << c.r0;
    EXPECT_FALSE(GetPolarGeometry(*f.layer).ok);
  }
}

TEST(Polar, ThreeDimensionalDatasetsAreSkipped) {
  PageFixture f(3);
  MakePolar(f.layer, 0, 360, 0, 4);
  f.Add("A");
  // The XYZ dataset is put between A and B, so skipping it must not end the pass early: B still
  // has to follow A.
  auto* xyz = new XyzProbe(&f.seen);
  f.layer->DataSets().AddDataSet(xyz, 1);
  xyz->Release();
  f.Add("B");
  GdiRecordDC rec;
  f.Draw(&rec);
  EXPECT_EQ(f.Order(), "ABAB");  // two passes, the XYZ dataset in neither
  EXPECT_EQ(f.seen[0].flags, 0x201);
  EXPECT_EQ(f.seen[2].flags, 0x200);
}

TEST(Polar, NoDatasetPixelOutsideTheSector) {
  for (double a1 : {150.0, 360.0}) {
    PageFixture f(3);
    MakePolar(f.layer, 30, a1, 0, 4);
    f.layer->polar.value16[4] = 100;
    f.Add("A", true);
    const int dpi = 100;
    GdiImageDC img(600, 600, dpi);
    img.SetMapMode(GDI_MM_LOMETRIC);
    img.SetWindowOrg(0, 0);
    f.layer->Config(0).gridFlags = 0;
    f.layer->Config(1).gridFlags = 0;
    f.Draw(&img);
    const PolarGeometry g = GetPolarGeometry(*f.layer);
    int red = 0, outside = 0;
    const double unit = 254.0 / dpi;  // logical units per pixel
    for (int py = 0; py < 600; ++py)
      for (int px = 0; px < 600; ++px) {
        if (img.GetPixel(px, py) != 0x0000FF) continue;
        ++red;
        // The centre of the pixel is taken, turned into logical units and then measured from the
        // pole; y is negated because pixel rows count downward and logical y upward.
        const double x = (px + 0.5) * unit - g.cx, y = -(py + 0.5) * unit - g.cy;
        const double r = std::hypot(x, y);
        // atan2 returns -180 to 180, so the angle is lifted by full turns until it reaches a0 - 1.
        // For a sector from 30 to 360, a stray pixel at 20 degrees becomes 380 and counts as
        // outside.
        double a = std::atan2(y, x) * 180 / kPi;
        while (a < g.a0 - 1) a += 360;
        if (r > g.R + 2 * unit || r < g.r0 - 2 * unit || a > g.a1 + 1) ++outside;
      }
    // Without this an empty picture would pass, since it has no pixel outside either.
    EXPECT_GT(red, 1000) << a1;
    EXPECT_EQ(outside, 0) << a1;
  }
}

// ---- 3D box ------------------------------------------------------------------------------

TEST(Box3D, OctantsAndMirrors) {
  // Rotations fall into octants of 45 degrees: 30 gives 0, 45 gives 1, 100 gives 2, while 360 is
  // kept in 7 and 400 and -10 end in 0. The view octant is mirrored for reversed axes: 2 becomes 1
  // with x reversed, as 3 - 2, and 4 becomes 3 with y reversed, as 7 - 4.
  struct Case {
    double rotation;
    bool xReversed, yReversed;
    int rot, view;
  } cases[] = {{30, false, false, 0, 0}, {45, false, false, 1, 1}, {360, false, false, 7, 7},
               {-10, false, false, 0, 0}, {400, false, false, 0, 0}, {100, true, false, 2, 1},
               {200, false, true, 4, 3},  {300, true, true, 6, 2}};
  for (const Case& c : cases) {
    G3DVIEW* v = g3d_create_view(0, 10, 0, 10);
    ASSERT_NE(v, nullptr);
    // A reversed axis is given by a range that runs from 1 to 0. The diagram's y goes into index
    // 2, because the middle component of box coordinates is the height.
    const double a[3] = {c.xReversed ? 1.0 : 0.0, 0, c.yReversed ? 1.0 : 0.0};
    const double b[3] = {c.xReversed ? 0.0 : 1.0, 1, c.yReversed ? 0.0 : 1.0};
    g3d_set_ranges(v, a, b);
    G3D_VIEWPARAM p{};
    p.distance = 1;
    p.elevation = 30;
    p.rotation = c.rotation;
    g3d_set_view(v, &p);
    int rot, view;
    C3DSystem::ViewOctants(v, &rot, &view);
    EXPECT_EQ(rot, c.rot) << c.rotation;
    EXPECT_EQ(view, c.view) << c.rotation;
    g3d_destroy_view(v);
  }
}

TEST(Box3D, BackWallsAndFrontCornerPerOctant) {
  // 0 x minimum, 1 x maximum, 2 y minimum, 3 y maximum
  const int walls[8][2] = {{0, 3}, {3, 0}, {3, 1}, {1, 3}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
  const int corners[8] = {5, 5, 4, 4, 7, 7, 6, 6};
  for (int o = 0; o < 8; ++o) {
    int a, b;
    C3DSystem::BackWalls(o, &a, &b);
    EXPECT_EQ(a, walls[o][0]) << o;
    EXPECT_EQ(b, walls[o][1]) << o;
    EXPECT_EQ(C3DSystem::FrontCorner(o), corners[o]);
  }
}

TEST(Box3D, LabelAlignmentTable) {
  // For axis 0 at 30 degrees the expected distance is 0.5 * 0.866 + 0.1 = 0.533. At -10 it is 0.8
  // * -0.174 + 0.1 = -0.039, so a negative distance is a valid result.
  struct Case {
    bool horizontal;
    int axis;
    double Q;
    int align;
    double t;  // with H 1 and W 2
  } cases[] = {
      {true, 0, 30, 20, 0.5 * std::cos(30 * kPi / 180) + 0.1},
      {true, 2, 5, 10, 0.8 * std::sin(5 * kPi / 180) + 0.1},
      {true, 0, -10, 10, 0.8 * std::sin(-10 * kPi / 180) + 0.1},
      {true, 2, -40, 17, 0.5 * std::cos(-40 * kPi / 180) + 0.1},
      {true, 1, 80, 17, 0},
      {false, 0, 0, 20, 0.5},
      {false, 2, -5, 17, 0.4 * std::cos(-5 * kPi / 180) + 0.1},
      {false, 1, 60, 17, 0.3},
  };
  for (const Case& c : cases) {
    int align;
    double t;
    C3DSystem::LabelAlignment(c.horizontal, c.axis, c.Q, 1, 2, &align, &t);
    EXPECT_EQ(align, c.align) << c.axis << " " << c.Q;
    EXPECT_NEAR(t, c.t, 1e-12) << c.axis << " " << c.Q;
  }
}

struct BoxFixture : PageFixture {
  GdiRecordDC rec;
  HANDL gc = 0;
  BoxFixture() : PageFixture(0) {
    // Range and tick range are set alike and CalcTicks() comes last, because it works from the
    // values stored just before it.
    auto set = [](CAxisData* a, double lo, double hi, double step) {
      a->range.minimum = a->range.tickMinimum = lo;
      a->range.maximum = a->range.tickMaximum = hi;
      a->range.step = step;
      a->range.flags = 0;
      a->CalcTicks();
    };
    set(layer->AxisData(0), 0, 10, 5);
    set(layer->AxisData(1), 0, 5, 5);
    set(layer->AxisData(2), -2, 4, 2);
    rec.SetMapMode(GDI_MM_LOMETRIC);
    gc = layer->SetupGraphics(&rec);
  }
  // rec is a member of this struct and is gone before the base destructor runs, so the graphics on
  // it have to be released here.
  ~BoxFixture() { layer->ReleaseGraphics(); }
};

TEST(Box3D, ProportionsFollowTheBoxLengths) {
  BoxFixture f;
  f.layer->box.value32[0] = 10000;
  f.layer->box.value32[1] = 20000;
  f.layer->box.value32[2] = 10000;
  C3DSystem box;
  box.Setup(f.gc, f.layer);
  ASSERT_TRUE(box.IsReady());
  double b0[3], b2[3], b4[3];
  g3d_to_box(box.View(), box.Corner(0), b0);
  g3d_to_box(box.View(), box.Corner(2), b2);
  g3d_to_box(box.View(), box.Corner(4), b4);
  // Corner 2 lies diagonally across the floor from corner 0, so one pair of corners yields both
  // horizontal lengths; corner 4 stands over corner 0 and yields the height.
  const double ex = std::fabs(b2[0] - b0[0]), ey = std::fabs(b2[2] - b0[2]), ez = std::fabs(b4[1] - b0[1]);
  EXPECT_NEAR(ey, 2 * ex, 1e-9);
  EXPECT_NEAR(ez, ex, 1e-9);
}

TEST(Box3D, OpenBoxHasNoFrontEdges) {
  for (uint16_t flags : {0, 1}) {
    BoxFixture f;
    f.layer->box.value16 = flags;
    C3DSystem box;
    box.Setup(f.gc, f.layer);
    const size_t before = f.rec.Records().size();
    box.DrawFront();
    EXPECT_EQ(f.rec.Records().size() > before, flags == 1) << flags;
  }
}

// Of the three ranges only x reaches 10, so the text 10 tells whether the x axis was drawn. With
// both placements at 0 the labels that remain are those of z.
TEST(Box3D, AxesByPlacementAndNoZLabelAtTheRangeStart) {
  std::vector<std::string> withX, withoutX;
  for (int xPos : {1, 0}) {
    BoxFixture f;
    f.layer->xAxisPos = xPos;
    f.layer->yAxisPos = 0;
    for (int a = 0; a < 3; ++a) f.layer->Config(a).parts = 1;
    C3DSystem box;
    box.Setup(f.gc, f.layer);
    box.DrawBack();
    (xPos ? withX : withoutX) = Texts(f.rec);
  }
  EXPECT_TRUE(Has(withX, "10"));
  EXPECT_FALSE(Has(withoutX, "10"));
  // The z axis (-2 to 4) labels 0, 2, 4 but not its start.
  EXPECT_TRUE(Has(withoutX, "0") && Has(withoutX, "2") && Has(withoutX, "4"));
  EXPECT_FALSE(Has(withoutX, "-2"));
}

// The distance from a point to the segment a-b, and where along the
// segment (0 at a, its length at b) the point's foot lies.
double SegmentDistance(const double* p, const double* a, const double* b, double* along = nullptr) {
  const double ux = b[0] - a[0], uy = b[1] - a[1], len = std::hypot(ux, uy);
  // The dot product with the unit direction gives the foot's position. It goes out unclamped, so a
  // caller can see a foot beyond either end, while the distance is taken to the nearest point of
  // the segment. A segment of length 0 counts as a point.
  const double t = len > 0 ? ((p[0] - a[0]) * ux + (p[1] - a[1]) * uy) / len : 0;
  if (along) *along = t;
  const double c = std::clamp(t, 0.0, len);
  return std::hypot(p[0] - a[0] - c * ux / (len > 0 ? len : 1), p[1] - a[1] - c * uy / (len > 0 ? len : 1));
}

TEST(Box3D, UprightLabelsStandBesideTheirOwnAxesAndApart) {
  // The box of the eight-diagram page (6.8 x 4.5 cm, x 0 to 10, y 0 to 5,
  // z -1 to 1) from the default view and from others: every label's text
  // lies beside its own axis line (across from it, not beyond its ends)
  // and covers no other label.
  const struct {
    double rotation, elevation;
  } views[] = {{55, 30}, {30, 30}, {120, 30}, {210, 15}, {300, 60}, {340, 30}};
  for (const auto& v : views) {
    BoxFixture f;
    // The fixture has already set up graphics for its own rectangle; they are released and made
    // anew below, after the rectangle and ranges have changed.
    f.layer->ReleaseGraphics();
    f.layer->SetRect(GdiRect{220, -2040, 900, -1590});
    auto set = [](CAxisData* a, double lo, double hi, double step) {
      a->range.minimum = a->range.tickMinimum = lo;
      a->range.maximum = a->range.tickMaximum = hi;
      a->range.step = step;
      a->range.flags = 0;
      a->CalcTicks();
    };
    set(f.layer->AxisData(0), 0, 10, 2);
    set(f.layer->AxisData(1), 0, 5, 2);
    set(f.layer->AxisData(2), -1, 1, 0.4);
    f.gc = f.layer->SetupGraphics(&f.rec);
    f.layer->box.value16 = 3;
    f.layer->view.rotation = v.rotation;
    f.layer->view.elevation = v.elevation;
    for (int a = 0; a < 3; ++a) f.layer->Config(a).parts = 3;
    C3DSystem box;
    box.Setup(f.gc, f.layer);
    ASSERT_TRUE(box.IsReady());
    box.DrawBack();
    const auto& places = box.LabelPlaces();
    ASSERT_GE(places.size(), 8u) << v.rotation;
    for (size_t i = 0; i < places.size(); ++i) {
      const auto& p = places[i];
      const std::string what = "label " + p.text + " of axis " + std::to_string(p.axis) + ", rotation " +
                               std::to_string(v.rotation) + ", elevation " + std::to_string(v.elevation);
      // Across from its own axis: the foot of the text's middle on the axis
      // line lies within the line (with 0.4 of the text's height spared for
      // the slant of the z labels), and the text stands close to the line.
      const double c[2] = {(p.box[0] + p.box[2]) / 2, (p.box[1] + p.box[3]) / 2};
      double along = 0;
      const double* a = box.AxisStart(p.axis);
      const double* b = box.AxisEnd(p.axis);
      const double own = SegmentDistance(c, a, b, &along);
      const double spare = 0.4 * (p.box[3] - p.box[1]);
      EXPECT_GE(along, -spare) << what;
      EXPECT_LE(along, std::hypot(b[0] - a[0], b[1] - a[1]) + spare) << what;
      EXPECT_LT(own, 1.2) << what;
      // Starting at i + 1 compares each pair once. Boxes overlap only if they do so in both
      // directions; the strict signs let them touch.
      for (size_t j = i + 1; j < places.size(); ++j) {
        const auto& q = places[j];
        EXPECT_FALSE(p.box[0] < q.box[2] && q.box[0] < p.box[2] && p.box[1] < q.box[3] && q.box[1] < p.box[3])
            << what << " covers label " << q.text << " of axis " << q.axis;
      }
    }
  }
}

TEST(Box3D, GridStepsThatCannotBeDrawn) {
  CAxisData a;
  a.range.minimum = 0, a.range.maximum = 10, a.range.minorTicks = 3;
  for (double bad : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL}) {
    a.range.step = bad;
    EXPECT_TRUE(GridValues(a, 0, true).empty()) << bad;
    EXPECT_TRUE(GridValues(a, 0, false).empty()) << bad;
  }
  a.range.step = 1e-9;
  EXPECT_LE(GridValues(a, 0, true).size(), 10000u);
}

// ---- XYZ datasets --------------------------------------------------------------------

TEST(XyzLevels, AutomaticChoice) {
  // Levels are spaced evenly between the smallest value and the largest but one. For 1 to 10 with
  // m = 4 the step is (9 - 1) / 5 = 1.6, which gives 2.6, 4.2, 5.8 and 7.4.
  struct Case {
    std::vector<double> z;
    int m;
    std::vector<double> levels;
    // A complement, as ~0 for the values in millions, stands for exponential labels with that many
    // decimals.
    int32_t decimals;
  } cases[] = {
      {{0, 0, 0}, 6, {0}, 0},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4, {2.6, 4.2, 5.8, 7.4}, 0},
      {{1e6, 2e6, 3e6, 4e6}, 1, {2e6}, ~0},
      {{1, 1, 1, 1, 2}, 5, {1}, 0},                           // one distinct value below the largest
      {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, 3, {0.2, 0.3, 0.4}, 1},  // gaps below 1: one decimal
      {{NAN, 1, 2, 3, HUGE_VAL, 4, 5}, 2, {2, 3}, 0},           // non-finite values left out
      {{NAN, NAN}, 3, {}, 0},
      {{}, 3, {}, 0},
  };
  for (const Case& c : cases) {
    const diagram::AutoLevels a = diagram::ChooseLevels(c.z.data(), c.z.size(), c.m);
    ASSERT_EQ(a.levels.size(), c.levels.size()) << c.m;
    for (size_t i = 0; i < c.levels.size(); ++i) EXPECT_NEAR(a.levels[i], c.levels[i], 1e-9) << c.m << " " << i;
    EXPECT_EQ(a.decimals, c.decimals) << c.m;
  }
}

struct XyzFixture : PageFixture {
  diagram::CXYZDataSet* ds;
  XyzFixture() : PageFixture(1) {
    std::vector<double> z(1 + 4 * 5);
    // The matrix array starts at index 1, so element 0 is left unused. Values run down a column
    // first: row 4 of column 5 is at 4 + 4 * 4 = 20 and holds 4 * 5 = 20.
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 4; ++j) z[size_t(j + 4 * (i - 1))] = i * j;
    ds = new diagram::CXYZDataSet();
    // EXPECT is used because the ASSERT macros return from the function, which does not work in a
    // constructor.
    EXPECT_NE(ds->CreateMatrix("m", z.data(), 4, 5, 0, 10, 0, 5), 0);
    EXPECT_EQ(ds->ApplyCreationDefaults(0), 1);
    layer->DataSets().AddDataSet(ds, 1);
    ds->Release();
    // Creating and adding may have left undo states; clearing them makes the next Undo() in a test
    // revert that test's own step.
    page.GetUndoStack().Clear();
  }
};

TEST(XyzDataSet, UndoOfAllRecords) {
  for (int32_t withInterpolation : {0, 1}) {
    XyzFixture f;
    f.ds->undoWithInterpolation = withInterpolation;
    ISOCONFIG before;
    XYZ_GetISOCONFIG(f.ds->LibraryHandle(), &before);
    ASSERT_GT(before.n, 0);
    ASSERT_EQ(f.ds->SaveUndoState(11, 0), 1);
    const UNDORECORD* r = f.ds->UndoRecords().front();
    EXPECT_EQ(r->size, withInterpolation ? 4684 : 4596);
    ISOCONFIG changed = before;
    changed.n = 1;
    changed.levels[0].value = 123;
    XYZ_SetISOCONFIG(f.ds->LibraryHandle(), &changed);
    f.page.GetUndoStack().Undo();
    ISOCONFIG after;
    XYZ_GetISOCONFIG(f.ds->LibraryHandle(), &after);
    EXPECT_EQ(after.n, before.n);
    EXPECT_EQ(after.levels[0].value, before.levels[0].value);
  }
}

TEST(XyzDataSet, CreationLevelsAndSummary) {
  XyzFixture f;
  ISOCONFIG iso;
  XYZ_GetISOCONFIG(f.ds->LibraryHandle(), &iso);
  EXPECT_EQ(iso.header.value, -1e99);
  EXPECT_GE(iso.n, 2);
  for (int i = 1; i < iso.n; ++i) EXPECT_LT(iso.levels[i - 1].value, iso.levels[i].value);
  EXPECT_NE(iso.header.fillColor, iso.levels[iso.n - 1].fillColor);  // a gradient
  const std::string s = f.ds->GetSummaryText();
  EXPECT_NE(s.find("Matrix Rows: 4"), std::string::npos) << s;
  EXPECT_NE(s.find("Matrix Columns: 5"), std::string::npos) << s;
  EXPECT_EQ(f.ds->GetHandleOfType("obj_xyzdataset"), f.ds->GetHandle());
  EXPECT_EQ(f.ds->GetHandleOfType("OBJ_XYDATASET"), 0);
  double lo, hi;
  ASSERT_EQ(f.ds->GetZRange(&lo, &hi), 1);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 20);
}

std::vector<uint8_t> StoreXyz(diagram::CXYZDataSet* ds) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  ds->NewSerialize(ar, 285);
  ar.Close();
  return f.Data();
}

TEST(XyzDataSet, StoredFormRoundTrip) {
  // A matrix and a scattered dataset, each with its texts, flags and levels.
  std::vector<diagram::CXYZDataSet*> sets;
  {
    XyzFixture f;
    // The extra reference keeps the dataset alive when the fixture and its layer go at the end of
    // this block; the final Release() in the loop gives it back.
    f.ds->AddRef();
    sets.push_back(f.ds);
  }
  // Each vector has seven elements for six points, since counting starts at 1 and the first is
  // unused.
  std::vector<double> x{0, 0, 1, 2, 0, 1, 2}, y{0, 0, 0, 0, 1, 1, 1}, z{0, 1, 2, 3, 2, 3, 4};
  auto* sc = new diagram::CXYZDataSet();
  ASSERT_NE(sc->CreateScattered("pts", x.data(), y.data(), z.data(), 6), 0);
  ASSERT_EQ(sc->ApplyCreationDefaults(0), 1);
  sets.push_back(sc);
  for (diagram::CXYZDataSet* ds : sets) {
    ds->SetLegendText("legend");
    ds->flags = diagram::DS_HIDDEN;
    const std::vector<uint8_t> bytes = StoreXyz(ds);
    auto* back = new diagram::CXYZDataSet();
    {
      fc::CMemFile f(bytes.data(), bytes.size());
      fc::CArchive ar(&f, fc::CArchive::load);
      back->NewSerialize(ar, 285);
    }
    EXPECT_EQ(back->GetLegendText(), "legend");
    EXPECT_EQ(back->GetInfoText(), ds->GetInfoText());
    EXPECT_EQ(back->flags, diagram::DS_HIDDEN);
    EXPECT_EQ(back->GetSummaryText(), ds->GetSummaryText());
    ISOCONFIG a, b;
    XYZ_GetISOCONFIG(ds->LibraryHandle(), &a);
    XYZ_GetISOCONFIG(back->LibraryHandle(), &b);
    ASSERT_EQ(a.n, b.n);
    for (int i = 0; i < a.n; ++i) EXPECT_EQ(a.levels[i].value, b.levels[i].value);
    // A cut blob ends in the archive's exception and makes no library data.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 10);
    auto* bad = new diagram::CXYZDataSet();
    fc::CMemFile f(cut.data(), cut.size());
    fc::CArchive ar(&f, fc::CArchive::load);
    EXPECT_THROW(bad->NewSerialize(ar, 285), fc::CArchiveException);
    EXPECT_EQ(bad->LibraryHandle(), 0);
    bad->Release();
    back->Release();
    ds->Release();
  }
}

TEST(XyzDataSet, PropertySheet) {
  XyzFixture f;
  ISOCONFIG before;
  XYZ_GetISOCONFIG(f.ds->LibraryHandle(), &before);
  // Headless: Cancel, nothing changes.
  CIsoSheet::SetEditor(nullptr);
  EXPECT_EQ(f.ds->EditProperties(), 0);
  std::string caption;
  size_t zCount = 0;
  CIsoSheet::SetEditor([&](CIsoSheet& s) {
    caption = s.caption;
    zCount = s.values.zValues.size();
    s.values.levelCount = 150;
    s.iso.n = 2;
    s.iso.levels[0].value = 3;
    s.iso.levels[1].value = 9;
    s.contours.exponential = true;
    s.contours.decimals = 2;
    s.markers.size1 = 0.25;
    return 1;
  });
  EXPECT_EQ(f.ds->EditProperties(), 1);
  // The editor is set through a static function and captures locals of this test by reference, so
  // it must be removed before they go.
  CIsoSheet::SetEditor(nullptr);
  EXPECT_EQ(caption, "3D Dataset Configuration : m");
  EXPECT_EQ(zCount, 20u);
  EXPECT_EQ(f.ds->levelCount, 99);
  ISOCONFIG iso;
  HULLCONFIG hull;
  SCATTERCONFIG sc;
  XYZ_GetISOCONFIG(f.ds->LibraryHandle(), &iso);
  XYZ_GetHULLCONFIG(f.ds->LibraryHandle(), &hull);
  XYZ_GetSCATTERCONFIG(f.ds->LibraryHandle(), &sc);
  EXPECT_EQ(iso.n, 2);
  // Exponential with 2 decimals is stored as ~2, which is -3, in all three configurations; the
  // marker size 0.25 becomes 25, a whole number of hundredths.
  EXPECT_EQ(iso.labelFormat, ~2);
  EXPECT_EQ(hull.labelDigits, ~2);
  EXPECT_EQ(sc.labelFormat, ~2);
  EXPECT_EQ(sc.bubbleMin, 25);
  // One undo step brings the levels back.
  f.page.GetUndoStack().Undo();
  XYZ_GetISOCONFIG(f.ds->LibraryHandle(), &iso);
  EXPECT_EQ(iso.n, before.n);
  EXPECT_EQ(iso.labelFormat, before.labelFormat);
}

}  // namespace

// ---- the area of a layer --------------------------------------------------------------

namespace {

// Every point a drawing reached (line ends, shape corners, text origins).
std::vector<GdiPoint> Reached(const GdiRecordDC& rec) {
  std::vector<GdiPoint> pts;
  for (const GdiRecord& r : rec.Records()) {
    switch (r.op) {
      case GdiOp::MoveTo: case GdiOp::LineTo: case GdiOp::Polyline: case GdiOp::Polygon:
      case GdiOp::PolyPolygon: case GdiOp::Rectangle: case GdiOp::ExtTextOut: {
        // For text, MoveTo and LineTo records only the first two arguments are taken as a point;
        // the arguments of the shapes are read as x, y pairs to the end.
        const size_t n = r.op == GdiOp::ExtTextOut || r.op == GdiOp::MoveTo || r.op == GdiOp::LineTo ? 2 : r.args.size();
        for (size_t i = 0; i + 1 < n && i + 1 < r.args.size(); i += 2) pts.push_back({r.args[i], r.args[i + 1]});
        break;
      }
      default: break;
    }
  }
  return pts;
}

}  // namespace

// A waterfall's slices behind the rectangle and a 3D box's labels and
// titles lie outside the layer rectangle; the layer's area holds them, so
// that a diagram placed by areas does not paint over its neighbour's.
TEST(LayerArea, HoldsWhatWaterfallsAndBoxesDraw) {
  // Kind 2 is a waterfall, once with its depth to the right and once to the left; kind 0 is the
  // box, turned three ways so that its labels lie at different sides.
  struct Case {
    int kind;
    double rotation;
    double depth[2];
  } cases[] = {{2, 0, {3, 2}}, {2, 0, {-3, 2}}, {0, 30, {0, 0}}, {0, 75, {0, 0}}, {0, 255, {0, 0}}};
  for (const Case& c : cases) {
    PageFixture f(c.kind);
    f.layer->waterfallWidth = c.depth[0];
    f.layer->waterfallHeight = c.depth[1];
    f.layer->waterfallLabelMode = 1;
    f.layer->view.rotation = c.rotation;
    f.layer->view.elevation = 25;
    for (int a = 0; a < 3; ++a) f.layer->Config(a).parts = 1;
    if (c.kind == 2) f.Add("ABC");
    if (CXTitle* t = f.layer->GetAxisList().GetXTitle()) t->SetText("a title along x");
    if (CZTitle* t = f.layer->GetAxisList().GetZTitle()) t->SetText("z");
    GdiRecordDC rec;
    f.Draw(&rec);
    f.layer->SetupGraphics(&rec);  // the axis blocks measure on it
    const GdiRectL area = f.layer->RecalcLayout();
    EXPECT_EQ(area, f.layer->GetArea());
    f.layer->ReleaseGraphics();
    const GdiRect lr = f.layer->GetRect();
    // At least one point has to leave the layer rectangle; otherwise the area could equal the
    // rectangle and the test would prove nothing.
    bool beyond = false;
    for (const GdiPoint& p : Reached(rec)) {
      beyond |= p.x < lr.left || p.x > lr.right || p.y > lr.top || p.y < lr.bottom;
      // One unit is spared for rounding, and min and max let the area's top and bottom come in
      // either order.
      EXPECT_TRUE(p.x >= area.left - 1 && p.x <= area.right + 1 && p.y >= std::min(area.top, area.bottom) - 1 &&
                  p.y <= std::max(area.top, area.bottom) + 1)
          << "kind " << c.kind << " rotation " << c.rotation << " at " << p.x << ", " << p.y;
    }
    EXPECT_TRUE(beyond) << "kind " << c.kind << " rotation " << c.rotation;
  }
}
