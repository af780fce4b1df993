// The page block base: tracking, handles, hit tests, anchoring, storage in
// all its stored forms, undo kinds and the property sheet.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "diagram/layer.h"
#include "model/obj_property_sheet.h"
#include "fc/fc_file.h"
#include "fc/fc_tagged.h"
#include "model/axis_data.h"
#include "model/block.h"
#include "model/doc_page.h"
#include "records/records.h"
#include "zd_doc/zd_doc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs fn on a storing archive over a memory file and returns the bytes. The document pointer is
// set before fn runs, because the block writer looks at it to decide whether a map list is
// written.
Bytes Stored(const std::function<void(fc::CArchive&)>& fn, void* document = nullptr) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  ar.m_pDocument = document;
  fn(ar);
  ar.Close();
  return f.Data();
}

// The reading counterpart of Stored. Exceptions thrown by fn pass through to the caller, which the
// bad-schema checks depend on.
void Loaded(const Bytes& b, const std::function<void(fc::CArchive&)>& fn, void* document = nullptr) {
  fc::CMemFile f(b.data(), b.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  ar.m_pDocument = document;
  fn(ar);
}

// The constructor takes a reference that no test gives back, so paired AddRef and Release calls by
// other holders cannot bring the count to zero, not even for blocks that live on the stack.
class TestBlock : public CBlock {
 public:
  TestBlock() { AddRef(); }
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  int AddRef() override { return CountedAddRef(); }
  int Release() override { return CountedRelease(); }
};

// The page is 2100 by 2970 logical units with y running from -2970 to 0. With axes of 0..10, one
// world unit is 210 across and 297 up, so world (5, 5) lies at (1050, -1485).
struct BlockFixture : ::testing::Test {
  CDocPage page;
  CLayer layer;
  BlockFixture() {
    layer.SetPage(&page);
    layer.SetRect({0, -2970, 2100, 0});
    layer.SetupGraphics(nullptr);  // a measuring context: 0..10 over the page
  }
  // The block reaches its page through the layer it is added to. Tests that need undo or the
  // property sheet use this, while a plain local TestBlock stays without a page.
  TestBlock* Placed(GdiRectL r) {
    auto* b = new TestBlock();
    b->SetRect(r.left, r.top, r.right, r.bottom);
    layer.AddBlock(b);
    return b;
  }
};

TEST_F(BlockFixture, EndTrackNormalisesAndKeepsAtLeastOneUnit) {
  TestBlock b;
  b.BeginTrack(nullptr, 100, 100, 0);
  EXPECT_EQ(b.GetRect(), (GdiRectL{100, 100, 100, 100}));
  b.Track(nullptr, 70, 60, 0);
  // The point given to EndTrack decides the result, not the last Track point (70, 60). It lies
  // below the start in both axes, so the edges are swapped into order.
  b.EndTrack(nullptr, nullptr, 50, 40, 0);
  EXPECT_EQ(b.GetRect(), (GdiRectL{50, 40, 100, 100}));

  b.BeginTrack(nullptr, 10, 10, 0);
  GdiRectL inv;
  // A click without movement leaves an empty rectangle. It is widened by one unit to the right and
  // one towards lower y, giving {10, 9, 11, 10}.
  b.EndTrack(&inv, nullptr, 10, 10, 0);
  EXPECT_EQ(b.GetRect(), (GdiRectL{10, 9, 11, 10}));
  EXPECT_EQ(inv, (GdiRectL{0, -1, 21, 20}));  // grown by 10

  // Move and one-axis resizes.
  b.SetRect(0, 0, 100, 100);
  b.BeginTrack(nullptr, 50, 50, TRACK_MOVE);
  b.EndTrack(nullptr, nullptr, 60, 45, TRACK_MOVE);
  EXPECT_EQ(b.GetRect(), (GdiRectL{10, -5, 110, 95}));
  // With the horizontal flag only x counts: the right edge follows to 130, while the pointer's y
  // change from 95 to 200 leaves the bottom at 95.
  b.BeginTrack(nullptr, 110, 95, TRACK_RESIZE | TRACK_HORIZONTAL);
  b.EndTrack(nullptr, nullptr, 130, 200, TRACK_RESIZE | TRACK_HORIZONTAL);
  EXPECT_EQ(b.GetRect(), (GdiRectL{10, -5, 130, 95}));
}

TEST_F(BlockFixture, RubberBandsAreDrawnUnderNotXor) {
  TestBlock b;
  b.SetRect(0, 0, 100, 100);
  GdiRecordDC rec;
  b.BeginTrack(&rec, 100, 100, TRACK_RESIZE);
  // Whatever BeginTrack drew is dropped, so the counts below belong to Track alone.
  rec.Clear();
  b.Track(&rec, 100, 100, TRACK_RESIZE);  // no movement: nothing drawn
  EXPECT_TRUE(rec.Records().empty());
  // Drawing the same outline twice with the not-xor pen restores the pixels. One step therefore
  // needs two rectangles, the old one to erase it and the new one to show it.
  b.Track(&rec, 120, 130, TRACK_RESIZE);
  int rects = 0;
  bool rop = false;
  for (const GdiRecord& r : rec.Records()) {
    rects += r.op == GdiOp::Rectangle;
    rop |= r.op == GdiOp::SetROP2 && r.args[0] == GDI_R2_NOTXORPEN;
  }
  EXPECT_EQ(rects, 2);  // erase, then draw
  EXPECT_TRUE(rop);
  EXPECT_EQ(b.GetRect(), (GdiRectL{0, 0, 120, 130}));
}

TEST_F(BlockFixture, SmallBlocksShowNoMiddleHandles) {
  int hw, hh;
  CBlock::HandleHalf(nullptr, &hw, &hh);
  ASSERT_GT(hh, 0);
  TestBlock b;
  // The block is only two handles high, so the side handles 8 and 4 are left out. The test is made
  // per axis: the width of 200 still leaves room for handle 2.
  b.SetRect(0, 0, 200, 4 * hh);  // dy = 2 hh: below three handle heights
  EXPECT_EQ(b.HitTestHandles(nullptr, {0, 2 * hh}), 0);
  EXPECT_EQ(b.HitTestHandles(nullptr, {200, 2 * hh}), 0);
  EXPECT_EQ(b.HitTestHandles(nullptr, {100, 0}), 2);  // wide enough for 2 and 6
  EXPECT_EQ(b.HitTestHandles(nullptr, {1, 1}), 1);
  EXPECT_EQ(b.HitTestHandles(nullptr, {200, 4 * hh}), 7);
  b.SetRect(0, 0, 200, 200);
  EXPECT_EQ(b.HitTestHandles(nullptr, {0, 100}), 8);
  EXPECT_EQ(b.HitTestHandles(nullptr, {200, 100}), 4);

  // Drawn marks: 1, 3, 5, 2, 6, 7 (no 8 and 4) for the flat block.
  b.SetRect(0, 0, 200, 4 * hh);
  GdiImageDC img(50, 50);
  GdiRecordDC rec;
  b.DrawSelection(&rec, 1);
  int marks = 0;
  for (const GdiRecord& r : rec.Records()) marks += r.op == GdiOp::Rectangle;
  EXPECT_EQ(marks, 6);
  // Attribute bit 0x100 suppresses the selection marks altogether.
  b.m_attributes = 0x100;
  rec.Clear();
  b.DrawSelection(&rec, 1);
  EXPECT_TRUE(rec.Records().empty());
}

TEST_F(BlockFixture, TransparentBlocksAreHitOnlyNearTheBorder) {
  int hw, hh;
  CBlock::HandleHalf(nullptr, &hw, &hh);
  TestBlock b;
  b.SetRect(0, 0, 100, 100);
  // Flag 2 alone makes the inside transparent to hits, and adding bit 4 makes it solid again. The
  // border still catches points up to hw + 1 outside: with hw = 4, x = -5 hits and x = -6 misses.
  b.m_style.styleFlags = 2;
  EXPECT_EQ(b.HitTest(nullptr, {50, 50}), 0);
  EXPECT_EQ(b.HitTest(nullptr, {1, 50}), 1);
  EXPECT_EQ(b.HitTest(nullptr, {-(hw + 1), 50}), 1);
  EXPECT_EQ(b.HitTest(nullptr, {-(hw + 2), 50}), 0);
  b.m_style.styleFlags = 6;
  EXPECT_EQ(b.HitTest(nullptr, {50, 50}), 1);
  b.m_style.styleFlags = 1;  // a gradient counts as filled
  EXPECT_EQ(b.HitTest(nullptr, {50, 50}), 1);
  EXPECT_EQ(b.HitTestInflated(nullptr, {100 + hw + 1, 50}), 1);
  // The plain test has no tolerance and leaves out the right edge: x = 100 is already outside a
  // block spanning 0..100.
  EXPECT_EQ(b.PtInBlock({100, 50}), 0);
}

TEST_F(BlockFixture, AnchoredBlocksFollowTheirPointClampedToThePage) {
  TestBlock* b = Placed({100, -500, 300, -400});
  b->m_state |= BLOCK_ANCHORED;
  // The block keeps its size of 200 by 100 from case to case, and only its position is derived.
  // Centred on (1050, -1485) it starts at 1050 - 100 = 950 and -1485 - 50 = -1535.
  struct Case {
    double wx, wy;
    uint16_t anchor;
    GdiRectL want;
  } cases[] = {
      {5, 5, 12, {1050, -1585, 1250, -1485}},     // left edge, bottom value at the point
      {5, 5, 2 | 0x10, {950, -1535, 1150, -1435}},  // centred
      {5, 5, 0, {850, -1485, 1050, -1385}},       // right edge, top value
      {1000, -1000, 12, {2100, -3070, 2300, -2970}},  // clamped to the right and bottom edges
      {-1000, 1000, 12, {-100, 0, 100, 100}},       // at most 100 beyond left and top
  };
  for (const Case& c : cases) {
    b->m_worldX = c.wx;
    b->m_worldY = c.wy;
    b->m_anchor = c.anchor;
    b->WorldToLogical();
    EXPECT_EQ(b->GetRect(), c.want) << c.wx << " " << c.anchor;
  }
  // Not anchored: the world point follows the rectangle.
  b->m_state = 0;
  b->m_anchor = 12;
  // This is the first anchored case backwards: left 1050 / 210 = 5, and bottom (-1485 + 2970) /
  // 297 = 5.
  b->SetRect(1050, -1585, 1250, -1485);
  b->WorldToLogical();
  EXPECT_NEAR(b->m_worldX, 5, 1e-9);
  EXPECT_NEAR(b->m_worldY, 5, 1e-9);
  layer.AxisData(1)->range.flags = 4;  // logarithmic y: the inverse transform applies
  layer.AxisData(1)->range.minimum = 1;
  layer.AxisData(1)->range.maximum = 1e10;
  // The graphics are set up again so that the transform takes in the changed range. The point is
  // halfway up an axis of ten decades, hence 10^5.
  layer.SetupGraphics(nullptr);
  b->LogicalToWorld();
  EXPECT_NEAR(b->m_worldY, 1e5, 1e-3);
}

TEST_F(BlockFixture, StoredBlocksReadBackButForSelection) {
  CZdxDoc doc;
  TestBlock a;
  a.m_state = 1 | 2 | 4;
  a.SetRect(-1234, -2000, 40000, 17);  // right beyond 16 bits
  a.m_attributes = 0x46;
  a.m_worldX = 0.1;
  a.m_worldY = -3.5;
  a.m_anchor = 0x12;
  a.m_style.styleFlags = 0x1F;
  a.m_style.shadowOffset = 150;  // stored above 100: reads back as 20
  // Storing loses detail on purpose of this check: state 7 comes back as 4 without bits 0 and 1,
  // the world point passes through a 4-byte float, and 40000 wraps in 16 bits to -25536, which is
  // not put back in order.
  Bytes bytes = Stored([&](fc::CArchive& ar) { a.NewSerialize(ar); }, &doc);
  EXPECT_EQ(bytes[0], 0xFF);  // tag 301
  TestBlock b;
  Loaded(bytes, [&](fc::CArchive& ar) { b.NewSerialize(ar); }, &doc);
  EXPECT_EQ(b.m_state, 4);
  EXPECT_EQ(b.GetRect(), (GdiRectL{-1234, -2000, int16_t(40000), 17}));
  EXPECT_EQ(b.m_attributes, 0x46);
  EXPECT_EQ(b.m_worldX, double(float(0.1)));
  EXPECT_EQ(b.m_worldY, -3.5);
  EXPECT_EQ(b.m_anchor, 0x12);
  EXPECT_EQ(b.m_style.styleFlags, 0x1Fu);
  EXPECT_EQ(b.m_style.shadowOffset, 20);
  // Without a document no map list travels; the reader then expects none.
  Bytes plain = Stored([&](fc::CArchive& ar) { a.NewSerialize(ar); });
  // Record 282 is a 4-byte header (0xFF, two tag bytes, one size byte) and record 281 the same
  // plus a 4-byte count, so 4 + 8 = 12 bytes. Writer and reader must agree on having a document,
  // or the reader looks for records that are not there.
  EXPECT_EQ(plain.size() + 12, bytes.size());  // 282/0 and 281/4 with 0
  TestBlock c;
  Loaded(plain, [&](fc::CArchive& ar) { c.NewSerialize(ar); });
  EXPECT_EQ(c.GetRect(), b.GetRect());
}

TEST_F(BlockFixture, EveryStoredFormReads) {
  CZdxDoc doc;
  BLOCKSTYLE style;
  style.fillColor = 0x123456;
  auto tail = [&](fc::CArchive& ar) { NewSerializeBlockStyle(ar, &style); };
  auto maps = [&](fc::CArchive& ar) {
    fc::WriteRecordHeader(ar, 282, 0);
    int32_t n = 0;
    NewSerializeRec281(ar, &n);
  };
  auto world = [](fc::CArchive& ar) { ar << uint16_t(3) << float(1.5) << float(2.5) << uint16_t(4); };
  // The stored order is left, top, bottom, right: 1, 2, 30, 40 reads back as {1, 2, 40, 30}. The
  // attributes follow.
  auto rect16 = [](fc::CArchive& ar) { ar << int16_t(1) << int16_t(2) << int16_t(30) << int16_t(40) << uint16_t(9); };
  // The header size covers the fixed fields only, not the maps or style after them. World and
  // rectangle take 12 + 10 = 22 bytes, record 268 has just the state before the rectangle (2 + 10
  // = 12), and record 110 uses 32-bit edges (16 + 2 = 18).
  struct Form {
    const char* name;
    std::function<void(fc::CArchive&)> write;
    uint16_t state;
    double wx;
  } forms[] = {
      {"301", [&](fc::CArchive& ar) { fc::WriteRecordHeader(ar, 301, 22); world(ar); rect16(ar); maps(ar); tail(ar); }, 1, 1.5},
      {"283", [&](fc::CArchive& ar) { fc::WriteRecordHeader(ar, 283, 22); world(ar); maps(ar); rect16(ar); tail(ar); }, 1, 1.5},
      {"267", [&](fc::CArchive& ar) { fc::WriteRecordHeader(ar, 267, 22); world(ar); rect16(ar); tail(ar); }, 1, 1.5},
      {"268", [&](fc::CArchive& ar) { fc::WriteRecordHeader(ar, 268, 12); ar << uint16_t(3); rect16(ar); tail(ar); }, 1, 0},
      {"110", [&](fc::CArchive& ar) { fc::WriteRecordHeader(ar, 110, 18); ar << int32_t(1) << int32_t(2) << int32_t(30) << int32_t(40) << uint16_t(9); tail(ar); }, 0, 0},
  };
  for (const Form& f : forms) {
    TestBlock b;
    // Starting with bits set shows that each form really replaces the state rather than leaving it
    // alone.
    b.m_state = 0x3F;
    Loaded(Stored(f.write, &doc), [&](fc::CArchive& ar) { b.NewSerialize(ar); }, &doc);
    // state 3 loses bits 0 and 1; record 110 sets 0 without a selection call
    EXPECT_EQ(b.m_state, f.name == std::string("110") ? 0 : (3 & ~3)) << f.name;
    EXPECT_EQ(b.GetRect(), (GdiRectL{1, 2, 40, 30})) << f.name;
    EXPECT_EQ(b.m_attributes, 9) << f.name;
    EXPECT_EQ(b.m_worldX, f.wx) << f.name;
    EXPECT_EQ(b.m_style.fillColor, 0x123456u) << f.name;
  }
  // Any other tag or size is refused with the bad-schema exception.
  for (auto bad : {std::pair<uint16_t, uint32_t>{301, 20}, {100, 6}, {268, 22}}) {
    // The three cases are a known tag with a wrong size, an unknown tag, and tag 268 with the size
    // that belongs to 267. Tag and size must match as a pair.
    TestBlock b;
    Bytes bytes = Stored([&](fc::CArchive& ar) {
      fc::WriteRecordHeader(ar, bad.first, bad.second);
      for (uint32_t i = 0; i < bad.second; ++i) ar << uint8_t(0);
    });
    // The value -1 stays if nothing is thrown, so a silently accepted record fails too.
    int cause = -1;
    try {
      Loaded(bytes, [&](fc::CArchive& ar) { b.NewSerialize(ar); });
    } catch (const fc::CArchiveException& e) {
      cause = e.m_cause;
    }
    EXPECT_EQ(cause, fc::CArchiveException::badSchema);
  }
  // A stored map list that is not empty cannot be read yet.
  Bytes withMaps = Stored([&](fc::CArchive& ar) {
    fc::WriteRecordHeader(ar, 301, 22);
    world(ar);
    rect16(ar);
    fc::WriteRecordHeader(ar, 282, 0);
    int32_t n = 1;
    NewSerializeRec281(ar, &n);
  });
  TestBlock m;
  EXPECT_THROW(Loaded(withMaps, [&](fc::CArchive& ar) { m.NewSerialize(ar); }, &doc), fc::CArchiveException);
}

TEST_F(BlockFixture, UndoKindsNeedAPageAndRestoreTheirState) {
  TestBlock loose;
  EXPECT_EQ(loose.SaveUndoState(UNDO_BLOCK_EDIT, 0), 0);
  TestBlock* b = Placed({0, 0, 100, 100});
  EXPECT_EQ(b->SaveUndoState(99, 0), 0);
  // Each save records the state before the change that follows it. This one holds the defaults and
  // {0, 0, 100, 100}; the move saved later holds {5, 5, 6, 6}, so the two undos step back through
  // both.
  ASSERT_EQ(b->SaveUndoState(UNDO_BLOCK_EDIT, 0), 1);
  b->m_style.fillColor = 1;
  b->m_anchor = 2;
  b->m_worldX = 7;
  b->SetRect(5, 5, 6, 6);
  ASSERT_EQ(b->SaveUndoState(UNDO_BLOCK_MOVE, 0), 1);
  b->SetRect(9, 9, 10, 10);
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Move Object");
  page.GetUndoStack().Undo();
  EXPECT_EQ(b->GetRect(), (GdiRectL{5, 5, 6, 6}));
  page.GetUndoStack().Undo();
  EXPECT_EQ(b->GetRect(), (GdiRectL{0, 0, 100, 100}));
  EXPECT_EQ(b->m_style.fillColor, 0xFFFFFFu);
  EXPECT_EQ(b->m_anchor, 12);
  EXPECT_EQ(b->m_worldX, 0);
  // Redo returns to {9, 9, 10, 10}, a rectangle set after the last save, so undoing must itself
  // capture the state it replaces.
  page.GetUndoStack().Redo();
  page.GetUndoStack().Redo();
  EXPECT_EQ(b->GetRect(), (GdiRectL{9, 9, 10, 10}));
  EXPECT_EQ(b->m_style.fillColor, 1u);
}

TEST_F(BlockFixture, PropertySheetEditsWithUndoOrCancels) {
  TestBlock* b = Placed({0, -200, 100, -100});
  GdiRectL inv{};
  EXPECT_EQ(b->EditProperties(&inv, 0, 0, nullptr), 0);  // headless: Cancel
  EXPECT_FALSE(page.GetUndoStack().CanUndo());
  // The editor function takes the place of the dialog and its return value that of the pressed
  // button. It is set on the class, so it must be cleared afterwards or later tests would inherit
  // it.
  CObjPropertySheet::SetEditor([](ObjPropertyPages& p) {
    EXPECT_EQ(p.caption, "Rectangle Object");
    EXPECT_TRUE(p.hasProtection);
    p.style.styleFlags = 0x0C;
    p.left = 300;  // reversed: normalised on the way in
    p.right = 200;
    p.attributes = 0x40;
    return int(IDOK);
  });
  EXPECT_EQ(b->EditProperties(&inv, 0, 0, nullptr), 1);
  CObjPropertySheet::SetEditor(nullptr);
  EXPECT_EQ(b->GetRect(), (GdiRectL{200, -200, 300, -100}));
  EXPECT_EQ(b->m_style.styleFlags, 0x0Cu);
  EXPECT_EQ(b->m_attributes, 0x40);
  EXPECT_EQ(inv, b->GetInvalidRect());
  EXPECT_TRUE(page.IsModified());
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Object");
  page.GetUndoStack().Undo();
  EXPECT_EQ(b->GetRect(), (GdiRectL{0, -200, 100, -100}));
  EXPECT_EQ(b->m_attributes, 0);
  // An owner without a graphics context refuses at once.
  layer.ReleaseGraphics();
  EXPECT_EQ(b->EditProperties(&inv, 0, 0, nullptr), 0);
}

TEST_F(BlockFixture, CopiesTakeNoHandleAndLeaveThePage) {
  TestBlock* a = Placed({1, 2, 3, 4});
  // A copy keeps the whole state, unlike a stored block, which loses bits 0 and 1.
  a->m_state = 7;
  TestBlock b;
  b.CopyFrom(*a);
  EXPECT_EQ(b.m_state, 7);
  EXPECT_EQ(b.GetRect(), a->GetRect());
  EXPECT_EQ(b.GetHandle(), 0);
  // The invalid rectangle of a shadowed block reaches the shadow.
  a->m_style.styleFlags |= 8;
  a->m_style.shadowOffset = 20;
  // The result is {-9, -28, 33, 14}: a margin of 10 on each side, plus the shadow's 20 to the
  // right and towards lower y.
  EXPECT_EQ(a->GetInvalidRect(), (GdiRectL{1 - 20 + 10, 2 - 20 - 10, 3 + 20 + 10, 4 + 20 - 10}));
}

}  // namespace
