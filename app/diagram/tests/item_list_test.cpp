// Item lists through the headless page view: creating with the tools,
// selecting, Shift-selecting, dragging, resizing by handles, arrow keys,
// z-order, deletion, undo, protection bits and storage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocks/rect_block.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_file.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "model/item_list.h"
#include "obj/objreg.h"
#include "model/page_view.h"

namespace {

struct ListFixture : ::testing::Test {
  CDocPage page;
  CLayerList layers{&page};
  CLayer* layer = new CLayer();
  CHeadlessView view{827, 1169, 100};
  CBlockList* list = nullptr;
  GdiDC* dc = view.GetDC();
  ListFixture() {
    layers.AddLayer(layer);
    layer->SetRect({0, -2970, 2100, 0});
    list = &layer->GetBlockList();
    page.GetUndoStack().Clear();
  }
  CBlock* Rect(GdiRectL r, uint32_t flags = 6) {
    auto* b = new CRectBlock();
    b->SetRect(r.left, r.top, r.right, r.bottom);
    b->m_style.styleFlags = flags;
    b->SetSelected(0);
    list->InsertFront(b);
    return b;
  }
  GdiPoint D(int x, int y) { return view.ToDevice({x, y}); }
  void Press(int x, int y, int keys = MK_LBUTTON) { list->OnButtonDown(&view, dc, keys, D(x, y)); }
  void Move(int x, int y, int keys = MK_LBUTTON) { list->OnMouseMove(&view, dc, keys, D(x, y)); }
  void Release(int x, int y, int keys = 0) { list->OnButtonUp(&view, dc, keys, D(x, y)); }
  void Drag(GdiPoint a, GdiPoint b, int keys = MK_LBUTTON) {
    Press(a.x, a.y, keys);
    Move((a.x + b.x) / 2, (a.y + b.y) / 2, keys);
    Move(b.x, b.y, keys);
    Release(b.x, b.y, keys);
  }
  CUndoStack& Undo() { return page.GetUndoStack(); }
};

TEST_F(ListFixture, CreatingWithTheToolsIsOneUndoStep) {
  EXPECT_EQ(list->SetTool(&view, dc, 3), 1);   // a table: kept for the next press
  EXPECT_EQ(list->GetTool(), 3);
  EXPECT_EQ(list->SetTool(&view, dc, 14), 0);  // grouping nothing does nothing
  EXPECT_EQ(list->GetTool(), 0);
  ASSERT_EQ(list->SetTool(&view, dc, 9), 1);
  Drag({210, -490}, {590, -810});
  ASSERT_EQ(list->Items().size(), 1u);
  CBlock* e = list->Items()[0];
  EXPECT_NE(dynamic_cast<CElipBlock*>(e), nullptr);
  EXPECT_EQ(e->GetRect(), (GdiRectL{200, -800, 600, -500}));  // snapped to the grid of 50
  EXPECT_TRUE(e->m_style.styleFlags & 4);                       // tool 9: filled
  EXPECT_EQ(list->GetCurrent(), e);
  EXPECT_EQ(list->GetTool(), 0);
  EXPECT_TRUE(page.IsModified());
  EXPECT_EQ(Undo().GetUndoName(), "Create Object");
  Undo().Undo();
  EXPECT_TRUE(list->Items().empty());
  Undo().Redo();
  ASSERT_EQ(list->Items().size(), 1u);
  EXPECT_EQ(list->Items()[0], e);

  list->SetTool(&view, dc, 6);
  Drag({1000, -1000}, {1200, -1100});
  EXPECT_NE(dynamic_cast<CRectBlock*>(list->Items()[0]), nullptr);
  EXPECT_FALSE(list->Items()[0]->m_style.styleFlags & 4);  // tool 6: transparent
}

TEST_F(ListFixture, SelectShiftSelectAndMoveByDragging) {
  CBlock* a = Rect({100, -500, 300, -300});
  CBlock* b = Rect({500, -500, 700, -300});
  Press(200, -400);
  Release(200, -400);
  EXPECT_EQ(list->GetCurrent(), a);
  EXPECT_EQ(list->m_dragMode, 0);
  Press(600, -400, MK_LBUTTON | MK_SHIFT);
  Release(600, -400);
  EXPECT_EQ(list->GetSelection().size(), 2u);
  EXPECT_EQ(list->GetCurrent(), b);
  // Dragging both: one undo group.
  Drag({600, -400}, {650, -450});
  EXPECT_EQ(a->GetRect(), (GdiRectL{150, -550, 350, -350}));
  EXPECT_EQ(b->GetRect(), (GdiRectL{550, -550, 750, -350}));
  EXPECT_EQ(Undo().GetUndoName(), "Move Objects");
  Undo().Undo();
  EXPECT_EQ(a->GetRect(), (GdiRectL{100, -500, 300, -300}));
  EXPECT_EQ(b->GetRect(), (GdiRectL{500, -500, 700, -300}));
  // Shift on a selected item deselects it.
  Press(200, -400, MK_LBUTTON | MK_SHIFT);
  Release(200, -400);
  EXPECT_EQ(list->GetSelection().size(), 1u);
  // A press below the drag threshold and its release move nothing.
  Press(600, -400);
  Move(601, -401);
  Release(601, -401);
  EXPECT_EQ(b->GetRect(), (GdiRectL{500, -500, 700, -300}));
  // The drag delay (timer 5) starts a drag without moving the pointer far.
  Press(600, -400);
  EXPECT_TRUE(view.m_timer);
  list->OnTimer5(&view, dc);
  EXPECT_EQ(list->m_dragMode, 2);
  Move(700, -400);
  Release(700, -400);
  EXPECT_EQ(b->GetRect(), (GdiRectL{600, -500, 800, -300}));
}

TEST_F(ListFixture, ResizingByHandles) {
  CBlock* a = Rect({100, -1000, 700, -400});
  list->Select(a, nullptr);
  // Handle 7: the corner at (right, bottom value).
  Drag({700, -400}, {900, -300});
  EXPECT_EQ(a->GetRect(), (GdiRectL{100, -1000, 900, -300}));
  // Handle 2: the middle of the top value, vertical only.
  Drag({500, -1000}, {800, -1200});
  EXPECT_EQ(a->GetRect(), (GdiRectL{100, -1200, 900, -300}));
  // Handle 8: the middle of the left edge, horizontal only.
  Drag({100, -750}, {0, -900});
  EXPECT_EQ(a->GetRect(), (GdiRectL{0, -1200, 900, -300}));
  // Handle 1: the corner at (left, top value).
  Drag({0, -1200}, {50, -1100});
  EXPECT_EQ(a->GetRect(), (GdiRectL{50, -1100, 900, -300}));
  Undo().Undo();
  EXPECT_EQ(a->GetRect(), (GdiRectL{0, -1200, 900, -300}));
}

TEST_F(ListFixture, ArrowKeysMoveAndShiftResizes) {
  CBlock* a = Rect({100, -500, 300, -300});
  list->Select(a, nullptr);
  list->OnKeyDown(&view, dc, 39, 0);       // right
  list->OnKeyDown(&view, dc, 39, 0x4000);  // a repeat
  list->OnKeyUp(&view, dc, 0);
  EXPECT_EQ(a->GetRect(), (GdiRectL{200, -500, 400, -300}));
  list->OnKeyDown(&view, dc, 40, 0);  // down: y decreases
  list->OnKeyUp(&view, dc, 0);
  EXPECT_EQ(a->GetRect(), (GdiRectL{200, -550, 400, -350}));
  list->OnKeyDown(&view, dc, 39, MK_SHIFT);
  list->OnKeyUp(&view, dc, 0);
  EXPECT_EQ(a->GetRect(), (GdiRectL{200, -550, 450, -350}));
  Undo().Undo();
  Undo().Undo();
  Undo().Undo();
  EXPECT_EQ(a->GetRect(), (GdiRectL{100, -500, 300, -300}));
  // Position protected: selected, but keys and handles leave it.
  a->m_attributes = 2;
  list->OnKeyDown(&view, dc, 39, 0);
  list->OnKeyUp(&view, dc, 0);
  EXPECT_EQ(a->GetRect(), (GdiRectL{100, -500, 300, -300}));
  Drag({300, -300}, {500, -200});
  EXPECT_EQ(a->GetRect(), (GdiRectL{100, -500, 300, -300}));
}

TEST_F(ListFixture, StatusBarShowsThePositionAndTheSizeInCentimetres) {
  CBlock* a = Rect({100, -1000, 700, -400});
  list->Select(a, nullptr);
  Move(1500, -1500, 0);
  GdiPoint at = D(1500, -1500);
  dc->DPtoLP(&at, 1);
  EXPECT_EQ(view.m_status, FormatCursorPosition(at, nullptr) + " ");
  EXPECT_EQ(view.m_status.substr(0, 6), "x=15.0");
  // Resizing by the corner: the point and the item's size.
  Press(700, -400);
  Move(900, -300);
  EXPECT_EQ(view.m_status, "x= 9.00, y=-3.00   (dx= 8.00, dy= 7.00) ");
  Release(900, -300);
  // An arrow key: the item's position.
  list->OnKeyDown(&view, dc, 39, 0);
  EXPECT_EQ(view.m_status.substr(0, 2), "x=");
  list->OnKeyUp(&view, dc, 0);
}

TEST_F(ListFixture, FullyProtectedItemsCannotBeHit) {
  CBlock* a = Rect({100, -500, 300, -300});
  a->m_attributes = 7;
  Press(200, -400);
  Release(200, -400);
  EXPECT_FALSE(list->HasCurrent());
}

TEST_F(ListFixture, ZOrderCommands) {
  CBlock* c = Rect({0, -100, 100, 0});
  CBlock* b = Rect({0, -100, 100, 0});
  CBlock* a = Rect({0, -100, 100, 0});  // front
  list->Select(a, nullptr);
  EXPECT_FALSE(list->CanBringForward());
  EXPECT_EQ(list->SetTool(&view, dc, 10), 0);  // one layer up from the front
  EXPECT_FALSE(Undo().CanUndo());
  EXPECT_EQ(list->SetTool(&view, dc, 11), 1);  // one layer down
  EXPECT_EQ(list->Items(), (std::deque<CBlock*>{b, a, c}));
  EXPECT_EQ(list->SetTool(&view, dc, 13), 1);  // to the back
  EXPECT_EQ(list->Items(), (std::deque<CBlock*>{b, c, a}));
  EXPECT_EQ(Undo().GetUndoName(), "Send To Back");
  list->Select(nullptr, nullptr);
  list->Select(c, nullptr);
  list->Select(b, nullptr);
  EXPECT_EQ(list->SetTool(&view, dc, 12), 0);  // b and c are in front already
  Undo().Undo();
  Undo().Undo();
  EXPECT_EQ(list->Items(), (std::deque<CBlock*>{a, b, c}));
}

TEST_F(ListFixture, UndoOfADeleteRestoresOrderAndSelection) {
  CBlock* c = Rect({0, -100, 100, 0});
  CBlock* b = Rect({200, -100, 300, 0});
  CBlock* a = Rect({400, -100, 500, 0});
  list->Select(c, nullptr);
  list->Select(a, nullptr);
  EXPECT_EQ(list->DeleteSelection(&view, dc), 1);
  EXPECT_EQ(list->Items(), (std::deque<CBlock*>{b}));
  EXPECT_EQ(objreg_is_detached(a->GetHandle()), 1);
  EXPECT_EQ(Undo().GetUndoName(), "Delete Object");
  Undo().Undo();
  EXPECT_EQ(list->Items(), (std::deque<CBlock*>{a, b, c}));
  EXPECT_EQ(list->GetSelection().size(), 2u);
  EXPECT_TRUE(a->m_state & 1);
  EXPECT_FALSE(b->m_state & 1);
  EXPECT_EQ(objreg_is_detached(a->GetHandle()), 0);
  list->Select(nullptr, nullptr);
  EXPECT_EQ(list->DeleteSelection(&view, dc), 0);
  // Area selection.
  list->SelectInRect(dc, {-10, -110, 310, 10});
  EXPECT_EQ(list->GetSelection().size(), 2u);
}

TEST_F(ListFixture, StoredListsKeepTheirOrder) {
  CBlock* c = Rect({0, -100, 100, 0});
  CBlock* b = new CElipBlock();
  b->SetRect(5, 6, 7, 8);
  list->InsertFront(b);
  CBlock* a = Rect({10, -100, 110, 0});
  a->SetName("A");
  c->SetName("C");
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    list->NewSerialize(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes = f.Data();
  EXPECT_EQ(bytes[4], TAG_RECT);  // C, the back-most, comes first
  CBlockList copy;
  {
    fc::CMemFile in(bytes.data(), bytes.size());
    fc::CArchive ar(&in, fc::CArchive::load);
    copy.NewSerialize(ar);
  }
  ASSERT_EQ(copy.Items().size(), 3u);
  EXPECT_EQ(copy.Items()[0]->GetName(), "A");
  EXPECT_NE(dynamic_cast<CElipBlock*>(copy.Items()[1]), nullptr);
  EXPECT_EQ(copy.Items()[2]->GetName(), "C");
  EXPECT_TRUE(copy.Items()[0]->m_state & BLOCK_INSERTED);
  // An unknown class stops the reading, naming its tag.
  std::vector<uint8_t> text = {0xFF, 116, 0, 2, 1, 0, 0xFF, 0x2C, 0x01, 0};  // tag 300
  CBlockList none;
  fc::CMemFile in(text.data(), text.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  try {
    none.NewSerialize(ar);
    FAIL() << "no exception";
  } catch (const fc::CArchiveException& e) {
    EXPECT_EQ(e.m_cause, fc::CArchiveException::badSchema);
    EXPECT_EQ(e.m_strFileName, "tag 300");
  }
}

}  // namespace
