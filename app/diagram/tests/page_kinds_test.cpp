// A document with every kind of page item the block factory makes (the
// model's text block and ellipse, the blocks' rectangle, line, picture,
// group and table, the diagram's axes, tick labels and titles) on layers
// of every kind: saved, opened and saved again, it comes back the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "blocks/group_block.h"
#include "blocks/line_block.h"
#include "blocks/picture_block.h"
#include "blocks/rect_block.h"
#include "blocks/table_block.h"
#include "diagram/axis_list.h"
#include "diagram/axis_titles.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "model/item_list.h"
#include "model/text_block.h"
#include "storage/cfb.h"
#include "stream_bytes.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"

namespace {

int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }

// The class tags of a layer's blocks, axis blocks and z title, in list
// order.
std::vector<uint16_t> Tags(CLayer& layer) {
  std::vector<uint16_t> tags;
  for (CBlock* b : layer.Blocks()) tags.push_back(ItemClassTag(b));
  for (CBlock* b : layer.GetAxisList().Items()) tags.push_back(ItemClassTag(b));
  if (CBlock* z = layer.GetAxisList().GetZTitle()) tags.push_back(ItemClassTag(z));
  return tags;
}

// Per layer of the current page: its kind, then its items' tags.
std::vector<std::vector<uint16_t>> Contents(CZdxDoc& doc) {
  std::vector<std::vector<uint16_t>> out;
  for (CLayer* l : doc.GetCurrentPage()->GetLayerList()->Layers()) {
    std::vector<uint16_t> row{uint16_t(l->kind)};
    for (uint16_t t : Tags(*l)) row.push_back(t);
    out.push_back(row);
  }
  return out;
}

template <class T>
T* Place(CLayer& layer, T* block, int left, int top) {
  block->SetRect(left, top, left + 200, top + 100);
  block->SetSelected(0);
  layer.AddBlock(block);
  return block;
}

TEST(PageKinds, EveryKindSavesOpensAndSavesAgainUnchanged) {
  kv_register_page_model();
  x_message_box_set_handler(QuietBox);
  char tmpl[] = "/tmp/kvkindsXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string first = dir + "/first.zdx", second = dir + "/second.zdx";
  std::vector<std::vector<uint16_t>> made;
  {
    CZdxDoc doc;
    doc.OnNewDocument();
    doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
    CDocPage* page = doc.GetCurrentPage();
    CLayerList* layers = page->GetLayerList();
    // Layers of the four kinds: 3D, plane, stacked (waterfall), polar.
    for (int kind = 0; kind <= 3; ++kind) {
      auto* l = new CLayer();
      l->SetPage(page);
      layers->AddLayer(l);
      l->kind = kind;
      l->SetRect(GdiRect{200 + 100 * kind, -1500, 1400 + 100 * kind, -400});
    }
    CLayer& l = *layers->Layers()[1];
    auto* text = Place(l, new CTextBlock(), 300, -500);
    text->SetText("kinds");
    Place(l, new CElipBlock(), 300, -700);
    Place(l, new CRectBlock(), 300, -900);
    Place(l, new CLineBlock(), 600, -500);
    Place(l, new CTableBlock(), 600, -700);
    Place(l, new CMetaBlock(&doc), 600, -900);
    // A group of two rectangles.
    Place(l, new CRectBlock(), 900, -500)->m_state |= BLOCK_SELECTED;
    Place(l, new CRectBlock(), 900, -700)->m_state |= BLOCK_SELECTED;
    ASSERT_EQ(GroupSelection(l.GetBlockList(), nullptr), 1);
    // A stored page keeps no selection.
    l.GetBlockList().DeselectAll(nullptr);
    for (CLayer* each : layers->Layers()) each->RecalcLayout();
    page->SetModifiedFlag(1);
    made = Contents(doc);
    ASSERT_TRUE(doc.DoSave(first, true)) << doc.LastError();
  }
  // Every tag the page holds has a kind the factory makes.
  std::vector<uint16_t> all;
  for (const auto& row : made) all.insert(all.end(), row.begin() + 1, row.end());
  for (uint16_t tag : {TAG_TEXT, TAG_ELLIPSE, TAG_RECT, TAG_LINE, TAG_TABLE, TAG_PICTURE, TAG_GROUP, TAG_XAXIS,
                       TAG_YAXIS, TAG_XLABEL, TAG_YLABEL, TAG_XTITLE, TAG_YTITLE, TAG_ZTITLE})
    EXPECT_NE(std::find(all.begin(), all.end(), tag), all.end()) << tag;
  {
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(first)) << doc.LastError();
    EXPECT_EQ(Contents(doc), made);
    doc.GetCurrentPage()->SetModifiedFlag(1);
    ASSERT_TRUE(doc.DoSave(second, true)) << doc.LastError();
  }
  CZdxDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(second)) << doc.LastError();
  EXPECT_EQ(Contents(doc), made);
  // The page's stored form is the same byte for byte.
  const std::vector<uint8_t> a = StreamBytes(first, "Page 0"), b = StreamBytes(second, "Page 0");
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  const std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
