// The line block: arrow heads, hit zones and handles, flips, dragging,
// fitting, anchoring, undo of the script sets, stored forms, and the line
// dialog through a scripted editor.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "blocks/line_block.h"
#include "diagram/layer.h"
#include "blocks/style_dlgs.h"
#include "fc/fc_file.h"
#include "lm_sl/ql_value.h"
#include "fc/fc_tagged.h"
#include "model/axis_data.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "records/records.h"

namespace {

struct LineFixture : ::testing::Test {
  CDocPage page;
  CLayer layer;
  LineFixture() {
    kv_register_page_model();
    layer.SetPage(&page);
    layer.SetRect({0, -2000, 2000, 0});
    layer.SetupGraphics(nullptr);
  }
  ~LineFixture() override { layer.ReleaseGraphics(); }
  CLineBlock* Placed(int x1, int y1, int x2, int y2) {
    auto* l = new CLineBlock();
    l->SetRect(x1, y1, x2, y2);
    layer.AddBlock(l);
    return l;
  }
};

std::vector<uint8_t> Stored(CBlock& b) {
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    b.NewSerialize(ar);
    ar.Close();
  }
  return f.Detach();
}

void Load(CBlock& b, const std::vector<uint8_t>& bytes) {
  fc::CMemFile f(bytes.data(), bytes.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  b.NewSerialize(ar);
}

TEST(LineArrows, TrianglesInEightDirectionsAndLengthZero) {
  // From (0, 0) to eight points at distance 1000: the end head's tip lies on
  // the end point, its base 50 units back along the line.
  for (int k = 0; k < 8; ++k) {
    double a = k * M_PI / 4;
    CLineBlock l;
    l.SetRect(0, 0, int(std::lround(1000 * std::cos(a))), int(std::lround(1000 * std::sin(a))));
    l.m_arrows = 3;
    l.CalcArrows();
    EXPECT_EQ(l.m_endArrow[0], (GdiPoint{l.m_x2, l.m_y2})) << k;
    EXPECT_EQ(l.m_startArrow[0], (GdiPoint{0, 0})) << k;
    double bx = (l.m_endArrow[1].x + l.m_endArrow[2].x) / 2.0, by = (l.m_endArrow[1].y + l.m_endArrow[2].y) / 2.0;
    EXPECT_NEAR(std::hypot(bx - l.m_x2, by - l.m_y2), 50, 1.5) << k;
    double sx = (l.m_startArrow[1].x + l.m_startArrow[2].x) / 2.0, sy = (l.m_startArrow[1].y + l.m_startArrow[2].y) / 2.0;
    EXPECT_NEAR(std::hypot(sx, sy), 50, 1.5) << k;
    // The start head's base lies toward the end.
    EXPECT_GT(sx * std::cos(a) + sy * std::sin(a), 0) << k;
    EXPECT_NEAR(std::hypot(l.m_endArrow[1].x - l.m_endArrow[2].x, l.m_endArrow[1].y - l.m_endArrow[2].y), 24, 1.5);
  }
  // Exactly along x: (0,0), (-L, W/2), (-L, -(W/2)) moved to the end.
  GdiPoint t[3];
  ArrowTriangle(100, 0, 0, 50, 25, t);
  EXPECT_EQ(t[0], (GdiPoint{100, 0}));
  EXPECT_EQ(t[1], (GdiPoint{50, 12}));
  EXPECT_EQ(t[2], (GdiPoint{50, -12}));
  // Length zero: the angle is 0, both heads sit at the point.
  CLineBlock z;
  z.SetRect(10, 10, 10, 10);
  z.CalcArrows();
  EXPECT_EQ(z.m_endArrow[0], (GdiPoint{10, 10}));
  EXPECT_EQ(z.m_startArrow[1].x, 60);
}

TEST(LineGeometry, ZeroLengthRectangleHitZoneAndHandles) {
  CLineBlock l;
  l.SetRect(100, -100, 100, -100);
  EXPECT_EQ(l.GetRect(), (GdiRectL{100, -101, 101, -100}));
  GdiMeasureDC dc;
  dc.SetMapMode(GDI_MM_LOMETRIC);
  GdiRectL h = GetHandleExtent(&dc);
  ASSERT_GT(h.right, 0);
  // Both handles contain the point: the start handle wins.
  EXPECT_EQ(l.HitTestHandles(&dc, {100, -100}), 1);
  l.SetRect(0, 0, 1000, 0);
  EXPECT_EQ(l.HitTestHandles(&dc, {1000, 0}), 7);
  EXPECT_EQ(l.HitTestHandles(&dc, {500, 0}), 0);
  // The hit zone: w beyond each end, h to each side, right/bottom excluded.
  EXPECT_TRUE(l.HitTest(&dc, {500, 0}));
  EXPECT_TRUE(l.HitTest(&dc, {-h.right + 1, 0}));
  EXPECT_FALSE(l.HitTest(&dc, {-h.right - 2, 0}));
  EXPECT_FALSE(l.HitTest(&dc, {500, h.bottom + 2}));
  EXPECT_FALSE(l.HitTest(&dc, {1200, 0}));
  // A diagonal line is hit along its length only.
  l.SetRect(0, 0, 1000, 1000);
  EXPECT_TRUE(l.HitTest(&dc, {500, 500}));
  EXPECT_FALSE(l.HitTest(&dc, {500, 0}));
}

TEST(LineGeometry, FlipsKeepTheDrawing) {
  struct Case {
    uint16_t arrows, after;
  } cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}};
  for (const Case& c : cases) {
    CLineBlock l;
    l.SetRect(1, 2, 30, 40);
    l.m_arrows = c.arrows;
    l.FlipByHandle(1);
    EXPECT_EQ(l.m_arrows, c.after);
    EXPECT_EQ(l.m_x1, 30);
    EXPECT_EQ(l.m_y2, 2);
    l.FlipByHandle(7);
    EXPECT_EQ(l.m_x1, 30);
  }
}

TEST(LineGeometry, EndTrackNeverLeavesAZeroLine) {
  CLineBlock l;
  l.BeginTrack(nullptr, 50, -50, 0);
  l.Track(nullptr, 50, -50, 0);
  l.EndTrack(nullptr, nullptr, 50, -50, 0);
  EXPECT_EQ(l.m_x2, 51);
  EXPECT_EQ(l.m_y2, -50);
  // Moving the whole line, and keeping the height.
  l.SetRect(0, 0, 100, 100);
  l.BeginTrack(nullptr, 0, 0, TRACK_RESIZE | TRACK_MOVE);
  l.EndTrack(nullptr, nullptr, 10, 20, TRACK_RESIZE | TRACK_MOVE);
  EXPECT_EQ(l.EndPointRect(), (GdiRectL{10, 20, 110, 120}));
  l.BeginTrack(nullptr, 0, 0, TRACK_RESIZE | TRACK_HORIZONTAL);
  l.EndTrack(nullptr, nullptr, 5, 7, TRACK_RESIZE | TRACK_HORIZONTAL);
  EXPECT_EQ(l.m_x2, 115);
  EXPECT_EQ(l.m_y2, 120);
}

TEST(LineGeometry, FittingKeepsDirectionAndZeroExtents) {
  CLineBlock l;
  l.SetRect(500, -100, 100, -300);  // right to left
  l.FitInto(0, -1000, 1000, 500);
  EXPECT_EQ(l.m_x1, 1000);
  EXPECT_EQ(l.m_y1, -500);
  EXPECT_EQ(l.m_x2, 0);
  EXPECT_EQ(l.m_y2, -1000);
  // Horizontal: scale 1 along the zero height.
  l.SetRect(100, -50, 300, -50);
  l.FitInto(0, -200, 50, 1000);
  EXPECT_EQ(l.m_y1, -200);
  EXPECT_EQ(l.m_y2, -200);
  EXPECT_EQ(l.m_x2, 50);
}

TEST_F(LineFixture, AnchoredLineStaysOnThePage) {
  // Linear axes 0..10 over the layer; an anchor above the top of the page.
  CLineBlock* l = Placed(0, 0, 200, -100);
  l->m_worldX = 5;
  l->m_worldY = 100;  // far above
  l->m_endX = 6;
  l->m_endY = 100;
  l->m_state |= BLOCK_ANCHORED;
  l->WorldToLogical();
  EXPECT_EQ(l->m_y1, 100);   // 1 cm above the top edge
  EXPECT_EQ(l->m_y2, 0);     // the previous extent kept
  EXPECT_EQ(l->m_x1, 1000);
  // Log y: the anchors follow the decade positions.
  CAxisData* y = layer.AxisData(1);
  y->range.flags = AXIS_LOG;
  y->range.minimum = y->range.tickMinimum = 1;
  y->range.maximum = y->range.tickMaximum = 100;
  layer.SetupGraphics(nullptr);
  l->m_worldY = 10;
  l->m_endY = 100;
  l->WorldToLogical();
  EXPECT_EQ(l->m_y1, -1000);
  EXPECT_EQ(l->m_y2, 0);
  // Back from the end points.
  l->m_state = uint16_t(l->m_state & ~BLOCK_ANCHORED);
  l->SetRect(0, -1500, 2000, -500);
  l->LogicalToWorld();
  EXPECT_NEAR(l->m_worldY, std::pow(10, 0.5), 1e-9);
  EXPECT_NEAR(l->m_endX, 10, 1e-9);
}

TEST_F(LineFixture, StoredFormsDifferByTheAnchors) {
  CLineBlock* l = Placed(10, -20, 300, -400);
  l->m_arrows = 2;
  ASSERT_EQ(l->m_startArrow[1].x, 0);
  l->m_pen = {2, 3, 0x0000FF};
  l->SetName("arrow");
  std::vector<uint8_t> plain = Stored(*l);
  // The tail, byte by byte: record 103 (74 bytes) and the pen (record 100).
  l->CalcArrows();
  std::vector<uint8_t> want = {103, 74, 2, 0};
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) want.push_back(uint8_t(uint32_t(v) >> (8 * k)));
  };
  // The triangles as stored are those of the last draw: none yet.
  for (int k = 0; k < 12; ++k) i32(0);
  for (int v : {50, 25, 10, -20, 300, -400}) i32(v);
  for (uint8_t b : {100, 6, 2, 3, 0xFF, 0, 0, 0}) want.push_back(b);
  ASSERT_GE(plain.size(), want.size());
  EXPECT_EQ(std::vector<uint8_t>(plain.end() - long(want.size()), plain.end()), want);
  l->m_state |= BLOCK_ANCHORED;
  l->m_endX = 1.5;
  l->m_endY = 2.5;
  std::vector<uint8_t> anchored = Stored(*l);
  // Record 269 holds 8 bytes more than record 103 (82 against 74), and its
  // tag above 254 takes the 3-byte form of the header.
  EXPECT_EQ(anchored.size(), plain.size() + 8 + 2);
  CLineBlock back;
  Load(back, anchored);
  EXPECT_EQ(back.m_x2, 300);
  EXPECT_EQ(back.m_y2, -400);
  EXPECT_EQ(back.m_arrows, 2);
  EXPECT_EQ(back.m_pen.color, 0x0000FFu);
  EXPECT_EQ(back.m_endY, 2.5);
  EXPECT_EQ(back.GetName(), "arrow");
  // A record of another size is refused.
  std::vector<uint8_t> bad = plain;
  for (size_t i = 0; i + 1 < bad.size(); ++i)
    if (bad[i] == 103 && bad[i + 1] == 74) {
      bad[i + 1] = 73;
      break;
    }
  CLineBlock reject;
  EXPECT_THROW(Load(reject, bad), fc::CArchiveException);
}

TEST_F(LineFixture, OldFormIsRead) {
  // Block part (rectangle, attributes, old style records), the name, then
  // record 103 and the pen with 16-bit tags.
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    ar << int32_t(0) << int32_t(-50) << int32_t(100) << int32_t(0) << uint16_t(0);
    BLOCKSTYLE s;
    SerializeBlockStyle(ar, &s);
    ar << std::string("old");
    LINEGEOMETRY g{};
    g.arrowFlags = 1;
    g.arrowLength = 40;
    g.arrowWidth = 20;
    g.endPoints[0] = 0, g.endPoints[1] = 0, g.endPoints[2] = 100, g.endPoints[3] = -50;
    G_LINESTYLE pen{0, 2, 0x00FF00};
    fc::WriteRecordHeader16(ar, 103, 74);
    ar << g.arrowFlags;
    for (int v : g.startTriangle) ar << int32_t(v);
    for (int v : g.endTriangle) ar << int32_t(v);
    ar << g.arrowLength << g.arrowWidth;
    for (int v : g.endPoints) ar << int32_t(v);
    fc::WriteRecordHeader16(ar, 100, 6);
    ar << uint8_t(pen.style) << uint8_t(pen.width) << pen.color;
    ar.Close();
  }
  std::vector<uint8_t> bytes = f.Detach();
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  CLineBlock l;
  l.Serialize(ar);
  EXPECT_EQ(l.GetName(), "old");
  EXPECT_EQ(l.m_x2, 100);
  EXPECT_EQ(l.m_y2, -50);
  EXPECT_EQ(l.m_arrowLength, 40);
  EXPECT_EQ(l.m_pen.width, 2);
}

TEST_F(LineFixture, UndoOfSetsAndRefusals) {
  CLineBlock* l = Placed(0, 0, 100, -100);
  CUndoStack& undo = page.GetUndoStack();
  undo.Clear();
  l->SaveUndoState(UNDO_BLOCK_EDIT, 0);
  l->m_arrowLength = 200;
  l->m_arrows = 3;
  l->SetRect(5, 5, 6, 6);
  l->SaveUndoState(UNDO_BLOCK_MOVE, 0);
  l->SetRect(7, 7, 8, 8);
  EXPECT_EQ(undo.StepCount(), 2);
  EXPECT_EQ(undo.GetUndoName(), "Move Line");
  undo.Undo();
  EXPECT_EQ(undo.GetUndoName(), "Edit Line");
  EXPECT_EQ(l->m_x1, 5);
  undo.Undo();
  EXPECT_EQ(l->m_arrowLength, 50);
  EXPECT_EQ(l->m_arrows, 0);
  EXPECT_EQ(l->m_x2, 100);
  EXPECT_EQ(l->m_y2, -100);
  undo.Redo();
  EXPECT_EQ(l->m_arrowLength, 200);
}

TEST_F(LineFixture, LineDialogThroughAnEditor) {
  CLineBlock* l = Placed(0, 0, 100, -100);
  page.GetUndoStack().Clear();
  int calls = 0;
  CLineDlg::SetEditor([&](CLineDlg::Fields& f, int error) {
    ++calls;
    if (calls == 1) {
      EXPECT_EQ(error, 0);
      EXPECT_DOUBLE_EQ(f.x2, 1.0);
      f.arrowLength = 25;  // 250 units: refused
      return 1;
    }
    EXPECT_EQ(error, 11148);
    f.arrowLength = 2.25;
    f.endArrow = true;
    f.x2 = 2.5;
    return 1;
  });
  GdiRectL inv{};
  EXPECT_EQ(l->EditProperties(&inv, 0, 0, nullptr), 1);
  CLineDlg::SetEditor(nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(l->m_arrowLength, 23);
  EXPECT_EQ(l->m_arrows, 2);
  EXPECT_EQ(l->m_x2, 250);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
  // Without an editor: Cancel, nothing changes.
  EXPECT_EQ(l->EditProperties(&inv, 0, 0, nullptr), 0);
}

}  // namespace

namespace {

TEST_F(LineFixture, RefusedSetsRecordNothing) {
  CLineBlock* l = Placed(0, 0, 100, -100);
  CUndoStack& undo = page.GetUndoStack();
  undo.Clear();
  auto set = [&](int id, std::vector<double> v) {
    std::vector<Datum> d(2);
    d[1].type = DT_REAL_MATRIX;
    vn_AllocRealMatrix(&d[1].u.m, 1, int(v.size()));
    for (size_t i = 0; i < v.size(); ++i) d[1].u.m.re[i + 1] = v[i];
    ObjStatus st{0, 1};
    intptr_t r = 0;
    objreg_call(l->GetHandle(), OBJ_MSG_SET, id, d.data(), &st, &r);
    vn_FreeMatrix(&d[1]);
    return r;
  };
  struct Case {
    int id;
    std::vector<double> v;
  } refused[] = {{23, {20.01}}, {24, {-0.1}}, {2, {5, 1, 4, 2}}, {2, {0, 0, 42.01, 1}}, {6, {12345}},
                 {3, {std::nan(""), 0, 1, 1}}};
  for (const Case& c : refused) {
    EXPECT_EQ(set(c.id, c.v), 0) << c.id;
    EXPECT_EQ(undo.StepCount(), 0) << c.id;
  }
  EXPECT_EQ(set(23, {20}), 1);
  EXPECT_EQ(undo.StepCount(), 1);
  EXPECT_EQ(l->m_arrowLength, 200);
  EXPECT_TRUE(page.IsModified());
}

}  // namespace
