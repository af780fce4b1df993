// Script hooks of blocks and item lists: the ellipse's context menu and the
// application's double-click callback run script functions.
#include <gtest/gtest.h>

#include <string>

#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/obj_property_sheet.h"
#include "lm_sl/quillet.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "model/text_block.h"
#include "model/item_list.h"
#include "model/page_view.h"

namespace {

// Global because the output callback is a lambda without captures; the fixture empties it, so no
// test sees the output of an earlier one.
std::string g_out;

struct HookFixture : ::testing::Test {
  ScriptContext* ctx = ql_create();
  CDocPage page;
  CLayerList layers{&page};
  CLayer* layer = new CLayer();
  CHeadlessView view{827, 1169, 100};
  HookFixture() {
    g_out.clear();
    ql_set_output_callback(ctx, [](ScriptContext*, const char* t, int n) { g_out.append(t, size_t(n)); });
    ql_set_abortable(ctx, 1);
    layers.AddLayer(layer);
    layer->SetRect({0, -2970, 2100, 0});
    page.GetUndoStack().Clear();
  }
  // This body runs before the members are destroyed, so the script context is gone before view,
  // layers and page.
  ~HookFixture() override {
    ql_destroy(ctx);
  }
  // The flush puts the output into g_out before returning. A text holding only a def prints
  // nothing yet, so tests flush again after calling a hook.
  void Run(const char* text) {
    ql_load_text(ctx, text);
    ql_run(ctx);
    ql_flush_buffer(ctx);
  }
};

TEST_F(HookFixture, EllipseContextMenuCallsTheScript) {
  auto* e = new CElipBlock();
  layer->AddBlock(e);
  EXPECT_EQ(e->OnShowMenu(10, 20, 0), 0);  // no such function yet
  Run("def EBOnShowMenu(h, x, y) { print x + y; return 0 }");
  // The 1 is not the script's return value, which is 0; it tells that the function was found and
  // run.
  EXPECT_EQ(e->OnShowMenu(10, 20, 0), 1);
  ql_flush_buffer(ctx);
  EXPECT_EQ(g_out, "   30.0000 \n");
}

TEST_F(HookFixture, TextContextMenuCallsTheScript) {
  auto* t = new CTextBlock();
  layer->AddBlock(t);
  // h > 0 is printed ahead of the difference, so the test looks for 50 - 20 = 30 inside the output
  // instead of comparing all of it.
  Run("def TBOnShowMenu(h, x, y) { print h > 0, x - y; return 0 }");
  EXPECT_EQ(t->OnShowMenu(50, 20, 0), 1);
  ql_flush_buffer(ctx);
  EXPECT_NE(g_out.find("30.0000"), std::string::npos);
}

TEST_F(HookFixture, DoubleClickAsksTheCallbackThenTheSheet) {
  auto* e = new CElipBlock();
  e->SetRect(100, -500, 500, -100);
  e->m_style.styleFlags = 6;
  e->SetSelected(0);
  layer->AddBlock(e);
  CBlockList& list = layer->GetBlockList();
  GdiPoint at = view.ToDevice({300, -300});
  // Starts at a value the call has to overwrite, so the 0 checked below was really written.
  int result = -1;
  // No callback: the property sheet runs (headless: Cancel).
  EXPECT_EQ(list.OnDoubleClick(&view, view.GetDC(), 0, at, &result), 1);
  EXPECT_EQ(result, 0);
  // The view's object mouse callback handles the click: no sheet.
  view.m_mouseHookAnswer = 1;
  int sheets = 0;
  // The lambda refers to the local sheets, so the editor must be removed before the test returns.
  CObjPropertySheet::SetEditor([&](ObjPropertyPages&) { return ++sheets, int(IDCANCEL); });
  result = -1;
  EXPECT_EQ(list.OnDoubleClick(&view, view.GetDC(), 0, at, &result), 1);
  EXPECT_EQ(sheets, 0);
  // Nothing under the point.
  EXPECT_EQ(list.OnDoubleClick(&view, view.GetDC(), 0, view.ToDevice({1500, -2000}), &result), 0);
  CObjPropertySheet::SetEditor(nullptr);
}

}  // namespace
