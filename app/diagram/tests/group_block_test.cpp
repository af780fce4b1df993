// The group block: fitting lines and nested groups, member order through
// storage, flips, moves, editing the top-most member, the group commands
// with undo, and the OBJ_LINK script methods (adding by handle, cycles,
// zero-size blocks, other types).
#include <gtest/gtest.h>

#include <vector>

#include "blocks/group_block.h"
#include "blocks/line_block.h"
#include "blocks/rect_block.h"
#include "model/obj_property_sheet.h"
#include "diagram/layer.h"
#include "fc/fc_file.h"
#include "lm_sl/ql_value.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "model/item_list.h"
#include "xlib/x_mem.h"

namespace {

struct GroupFixture : ::testing::Test {
  CDocPage page;
  CLayer layer;
  GroupFixture() {
    kv_register_page_model();
    layer.SetPage(&page);
    layer.SetRect({0, -2000, 2000, 0});
    layer.SetupGraphics(nullptr);
  }
  ~GroupFixture() override {
    page.GetUndoStack().Clear();
    layer.ReleaseGraphics();
  }
  CRectBlock* Rect(int l, int t, int r, int b, const char* name) {
    auto* x = new CRectBlock();
    x->SetRect(l, t, r, b);
    x->SetName(name);
    x->SetSelected(0);
    layer.AddBlock(x);
    return x;
  }
  CLineBlock* Line(int x1, int y1, int x2, int y2) {
    auto* x = new CLineBlock();
    x->SetRect(x1, y1, x2, y2);
    x->SetSelected(0);
    layer.AddBlock(x);
    return x;
  }
  CLinkBlock* GroupAll() {
    for (CBlock* b : layer.Blocks()) b->m_state |= BLOCK_SELECTED;
    EXPECT_EQ(GroupSelection(layer.GetBlockList(), nullptr), 1);
    return dynamic_cast<CLinkBlock*>(layer.Blocks().front());
  }
};

TEST_F(GroupFixture, ResizingScalesLinesAboutTheTopLeftAndKeepsDirection) {
  CLineBlock* l = Line(300, -100, 100, -300);  // right to left
  Rect(100, -300, 300, -100, "r");
  CLinkBlock* g = GroupAll();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->GetRect(), (GdiRectL{100, -300, 300, -100}));
  g->FitMembers({100, -300, 500, 100});  // twice as wide and tall
  EXPECT_EQ(l->m_x1, 500);
  EXPECT_EQ(l->m_y1, 100);
  EXPECT_EQ(l->m_x2, 100);
  EXPECT_EQ(l->m_y2, -300);
}

TEST_F(GroupFixture, NestedGroupsScaleByTheSameFactors) {
  Rect(0, -100, 100, 0, "a");
  Rect(100, -200, 200, -100, "b");
  CLinkBlock* inner = GroupAll();
  Rect(200, -200, 400, 0, "c");
  CLinkBlock* outer = GroupAll();
  ASSERT_TRUE(inner && outer);
  EXPECT_EQ(outer->GetRect(), (GdiRectL{0, -200, 400, 0}));
  outer->FitMembers({0, -400, 800, 0});
  EXPECT_EQ(inner->GetRect(), (GdiRectL{0, -400, 400, 0}));
  CBlock* b = inner->m_members.front();  // "b" on top
  EXPECT_EQ(b->GetName(), "b");
  EXPECT_EQ(b->GetRect(), (GdiRectL{200, -400, 400, -200}));
}

TEST_F(GroupFixture, MemberOrderSurvivesStorageAndUngroupIsUndone) {
  Rect(0, -100, 100, 0, "bottom");
  Rect(50, -150, 150, -50, "middle");
  Line(0, 0, 200, -200)->SetName("top");
  CLinkBlock* g = GroupAll();
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    g->NewSerialize(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes = f.Detach();
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  auto* back = new CLinkBlock();
  back->NewSerialize(ar);
  ASSERT_EQ(back->m_members.size(), 3u);
  EXPECT_EQ(back->m_members[0]->GetName(), "top");
  EXPECT_EQ(back->m_members[2]->GetName(), "bottom");
  EXPECT_TRUE(dynamic_cast<CLineBlock*>(back->m_members[0]));
  back->Release();
  // Ungroup, then undo: the group holds its members again.
  page.GetUndoStack().Clear();
  layer.GetBlockList().Select(g, nullptr);
  ASSERT_EQ(UngroupSelection(layer.GetBlockList(), nullptr), 1);
  EXPECT_EQ(layer.Blocks().size(), 3u);
  EXPECT_EQ(layer.Blocks().front()->GetName(), "top");
  page.GetUndoStack().Undo();
  ASSERT_EQ(layer.Blocks().size(), 1u);
  EXPECT_EQ(dynamic_cast<CLinkBlock*>(layer.Blocks().front())->m_members.size(), 3u);
}

TEST_F(GroupFixture, FlipsMovesAndTracking) {
  Rect(0, -100, 100, 0, "a");
  Rect(100, -200, 200, -100, "b");
  CLinkBlock* g = GroupAll();
  GdiRectL u = g->OffsetRect(10, -10);
  EXPECT_EQ(u, (GdiRectL{0, -210, 210, 0}));
  EXPECT_EQ(g->m_members.back()->GetRect(), (GdiRectL{10, -110, 110, -10}));
  // A resize by the lower-right corner: right and bottom follow the mouse.
  g->SaveReferenceRect();
  g->BeginTrack(nullptr, 210, -10, TRACK_RESIZE);
  g->EndTrack(nullptr, nullptr, 410, -10, TRACK_RESIZE);
  EXPECT_EQ(g->GetRect(), (GdiRectL{10, -210, 410, -10}));
  EXPECT_EQ(g->m_members.front()->GetRect(), (GdiRectL{210, -210, 410, -110}));
  g->FlipByHandle(5);
  EXPECT_EQ(g->GetRect().left, 410);
  g->FlipByHandle(4);
  EXPECT_EQ(g->GetRect().left, 410);
}

// Script helpers.
struct Args {
  std::vector<Datum> d;
  explicit Args(std::vector<double> v) : d(2) {
    d[1].type = DT_REAL_MATRIX;
    vn_AllocRealMatrix(&d[1].u.m, 1, int(v.size()));
    for (size_t i = 0; i < v.size(); ++i) d[1].u.m.re[i + 1] = v[i];
  }
  Args() : d(1) {}
  ~Args() {
    if (d.size() > 1) vn_FreeMatrix(&d[1]);
  }
};

intptr_t Call(int h, int msg, int id, Args& a, int32_t* code = nullptr) {
  ObjStatus st{0, int(a.d.size()) - 1};
  intptr_t r = 0;
  objreg_call(h, msg, id, a.d.data(), &st, &r);
  if (code) *code = st.error;
  return r;
}

std::vector<double> Numbers(intptr_t r) {
  std::vector<double> v;
  auto* d = reinterpret_cast<Datum*>(r);
  if (!d) return v;
  if (d[1].type == DT_REAL_SCALAR) v.push_back(d[1].u.num);
  if (d[1].type == DT_REAL_MATRIX)
    for (int i = 1; i <= d[1].u.m.count; ++i) v.push_back(d[1].u.m.re[i]);
  vn_FreeMatrix(&d[1]);
  x_free(d);
  return v;
}

TEST_F(GroupFixture, ScriptAddsByHandleAndRefusesCycles) {
  Args none;
  ObjStatus st{0, 0};
  intptr_t gh = 0;
  objreg_call_type(OBJ_LINK, OBJ_MSG_CREATE, 0, none.d.data(), &st, &gh);
  ASSERT_GT(gh, 0);
  auto* g = static_cast<CLinkBlock*>(objreg_lookup(int(gh)));
  layer.AddBlock(g);
  // Get 20 of an empty group: nothing, no error.
  int32_t code = 0;
  EXPECT_EQ(Call(int(gh), OBJ_MSG_GET, 20, none, &code), 0);
  EXPECT_EQ(code, 0);
  // A zero-size rectangle becomes the 1 cm square at (3, -4) .. (4, -3) cm.
  intptr_t rh = 0;
  objreg_call_type(OBJ_RECT, OBJ_MSG_CREATE, 0, none.d.data(), &st, &rh);
  CLineBlock* line = Line(0, 0, 500, -500);
  Args add({double(rh), double(line->GetHandle()), double(layer.GetHandle()), double(rh)});
  EXPECT_EQ(Call(int(gh), OBJ_MSG_SET, 20, add), 0);  // the layer handle ends it
  ASSERT_EQ(g->m_members.size(), 2u);
  EXPECT_EQ(static_cast<CBlock*>(objreg_lookup(int(rh)))->GetRect(), (GdiRectL{300, -400, 400, -300}));
  EXPECT_EQ(layer.Blocks().size(), 1u);  // the line left the layer
  EXPECT_EQ(Numbers(Call(int(gh), OBJ_MSG_GET, 20, none)), (std::vector<double>{double(rh), double(line->GetHandle())}));
  // The group itself, and a group holding it, are refused.
  Args self({double(gh)});
  EXPECT_EQ(Call(int(gh), OBJ_MSG_SET, 20, self), 0);
  intptr_t oh = 0;
  objreg_call_type(OBJ_LINK, OBJ_MSG_CREATE, 0, none.d.data(), &st, &oh);
  Args inner({double(gh)});
  // A group on no page does not take one that lies in a layer of a page
  // (the page's undo steps keep that one); a group of the same page does.
  EXPECT_EQ(Call(int(oh), OBJ_MSG_SET, 20, inner), 0);
  layer.AddBlock(static_cast<CBlock*>(objreg_lookup(int(oh))));
  EXPECT_EQ(Call(int(oh), OBJ_MSG_SET, 20, inner), 1);
  Args cycle({double(oh)});
  EXPECT_EQ(Call(int(gh), OBJ_MSG_SET, 20, cycle), 0);
  // Set 2 beyond 42 cm is refused; set 3 fits the members.
  Args wide({0, -10, 85, 0});
  EXPECT_EQ(Call(int(gh), OBJ_MSG_SET, 2, wide), 0);
  Args place({0, -10, 10, 10});
  EXPECT_EQ(Call(int(gh), OBJ_MSG_SET, 3, place), 1);
  EXPECT_EQ(g->GetRect(), (GdiRectL{0, -1000, 1000, 0}));
  // Get 22 frees the line; get 21 empties the group.
  Args out({double(line->GetHandle())});
  EXPECT_EQ(Numbers(Call(int(gh), OBJ_MSG_GET, 22, out)), (std::vector<double>{1}));
  EXPECT_EQ(g->m_members.size(), 1u);
  EXPECT_FALSE(GroupOf(line));
  line->Release();
  EXPECT_EQ(Numbers(Call(int(gh), OBJ_MSG_GET, 21, none)), (std::vector<double>{1}));
  EXPECT_TRUE(g->m_members.empty());
  Args bad({1, 2, 3});
  Call(int(gh), OBJ_MSG_SET, 2, bad, &code);
  EXPECT_EQ(code, int32_t(0xE0000008));
  objreg_call(int(oh), OBJ_MSG_DESTROY, 0, none.d.data(), &st, &rh);
}

}  // namespace

namespace {

TEST_F(GroupFixture, EditingReachesTheTopMostMemberOnly) {
  CRectBlock* below = Rect(0, -400, 400, 0, "below");
  CRectBlock* above = Rect(100, -300, 300, -100, "above");
  below->m_style.styleFlags = above->m_style.styleFlags = 0x06;
  CLinkBlock* g = GroupAll();
  page.GetUndoStack().Clear();
  int edited = 0;
  CObjPropertySheet::SetEditor([&](ObjPropertyPages& p) {
    ++edited;
    EXPECT_EQ(p.name, "above");
    p.style.fillColor = 0x123456;
    return IDOK;
  });
  GdiRectL inv{};
  EXPECT_EQ(g->EditProperties(&inv, 200, -200, nullptr), 1);
  EXPECT_EQ(edited, 1);
  EXPECT_EQ(above->m_style.fillColor, 0x123456u);
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Objects");
  // A protected member on top blocks editing, even over an editable one.
  above->m_attributes |= 1;
  EXPECT_EQ(g->EditProperties(&inv, 200, -200, nullptr), 0);
  EXPECT_EQ(edited, 1);
  // Nothing under the point.
  EXPECT_EQ(g->EditProperties(&inv, 900, -900, nullptr), 0);
  CObjPropertySheet::SetEditor(nullptr);
}

}  // namespace

namespace {

// The layer answers the group a block lies in (block get 1002) through the
// group commands and their undo and redo: the innermost group of a member,
// 0 for a block of the layer's own list and for the group itself there.
TEST_F(GroupFixture, LayerAnswersTheGroupOfEachBlockThroughGroupingUndoAndRedo) {
  CRectBlock* a = Rect(0, -100, 100, 0, "a");
  CRectBlock* b = Rect(100, -200, 200, -100, "b");
  CLinkBlock* inner = GroupAll();
  ASSERT_TRUE(inner);
  CRectBlock* c = Rect(200, -200, 400, 0, "c");
  CLinkBlock* outer = GroupAll();
  ASSERT_TRUE(outer);
  page.GetUndoStack().Clear();
  const int none = 0, in = inner->GetHandle(), out = outer->GetHandle();
  struct Row {
    const char* step;
    int a, b, c, inner, outer;
    std::vector<const CBlock*> listed;  // the layer's list, top-most first
  };
  const Row rows[] = {
      {"grouped twice", in, in, out, out, none, {outer}},
      {"outer ungrouped", in, in, none, none, none, {c, inner}},
      {"ungrouping undone", in, in, out, out, none, {outer}},
      {"ungrouping redone", in, in, none, none, none, {c, inner}},
  };
  for (const Row& r : rows) {
    const std::string step = r.step;
    if (step == "outer ungrouped") {
      layer.GetBlockList().DeselectAll(nullptr);
      layer.GetBlockList().Select(outer, nullptr);
      ASSERT_EQ(UngroupSelection(layer.GetBlockList(), nullptr), 1);
    } else if (step == "ungrouping undone") {
      ASSERT_EQ(page.GetUndoStack().Undo(), 1);
    } else if (step == "ungrouping redone") {
      ASSERT_EQ(page.GetUndoStack().Redo(), 1);
    }
    EXPECT_EQ(std::vector<const CBlock*>(layer.Blocks().begin(), layer.Blocks().end()), r.listed) << step;
    EXPECT_EQ(inner->m_members.size(), 2u) << step;
    EXPECT_EQ(layer.GetGroupHandle(a), r.a) << step;
    EXPECT_EQ(layer.GetGroupHandle(b), r.b) << step;
    EXPECT_EQ(layer.GetGroupHandle(c), r.c) << step;
    EXPECT_EQ(layer.GetGroupHandle(inner), r.inner) << step;
    // The outer group is gone from the page once ungrouped; while it lies
    // in the layer's list it answers 0.
    if (r.c) {
      EXPECT_EQ(layer.GetGroupHandle(outer), r.outer) << step;
    }
  }
  // The grouping itself undone: every block lies in the layer's list.
  page.GetUndoStack().Clear();
  layer.GetBlockList().DeselectAll(nullptr);
  for (CBlock* x : {static_cast<CBlock*>(inner), static_cast<CBlock*>(c)}) x->m_state |= BLOCK_SELECTED;
  CLinkBlock* again = GroupAll();
  ASSERT_TRUE(again);
  EXPECT_EQ(layer.GetGroupHandle(c), again->GetHandle());
  ASSERT_EQ(page.GetUndoStack().Undo(), 1);
  EXPECT_EQ(layer.GetGroupHandle(c), 0);
  EXPECT_EQ(layer.GetGroupHandle(inner), 0);
  EXPECT_EQ(layer.GetGroupHandle(a), in);
  ASSERT_EQ(page.GetUndoStack().Redo(), 1);
  ASSERT_EQ(layer.Blocks().size(), 1u);
  EXPECT_EQ(layer.Blocks().front(), again);
  EXPECT_EQ(again->m_members.size(), 2u);
  EXPECT_EQ(layer.GetGroupHandle(c), again->GetHandle());
  EXPECT_EQ(layer.GetGroupHandle(inner), again->GetHandle());
  // Undone and redone once more: the same.
  ASSERT_EQ(page.GetUndoStack().Undo(), 1);
  EXPECT_EQ(layer.Blocks().size(), 2u);
  ASSERT_EQ(page.GetUndoStack().Redo(), 1);
  EXPECT_EQ(again->m_members.size(), 2u);
  EXPECT_EQ(layer.GetGroupHandle(c), again->GetHandle());
}

}  // namespace
