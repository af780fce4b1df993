// The table block: layout, drawing on the recording device, formats,
// storage (golden bytes, round trips, refused input), mouse drags, the
// border commands, grid operations and undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "blocks/table_block.h"
#include "diagram/layer.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "model/axis_config.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "shell/shell_services.h"

namespace {

// Exercises a table block through a page and layer fixture and through in-memory archives. Store
// writes a block to bytes and Load builds a new block from them, so storage can be checked both
// field by field and byte by byte. The fixture builds grids of a chosen size and hands them over
// with an empty undo stack.
std::vector<uint8_t> Store(CTableBlock& t) {
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    t.NewSerialize(ar);
  }
  return f.Data();
}

// The caller gets the new block with its reference. If reading throws, that reference is released
// first and the exception passes on, so a failed load leaves no block behind.
CTableBlock* Load(const std::vector<uint8_t>& bytes) {
  auto* t = new CTableBlock();
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  try {
    t->NewSerialize(ar);
  } catch (...) {
    t->Release();
    throw;
  }
  return t;
}

struct TableFixture : ::testing::Test {
  CDocPage page;
  CLayer layer;
  TableFixture() {
    kv_register_page_model();
    layer.SetPage(&page);
    layer.SetRect({0, -2000, 2000, 0});
  }
  // Runs before the members are destroyed, so the undo entries go while both layer and page still
  // exist.
  ~TableFixture() override { page.GetUndoStack().Clear(); }
  CTableBlock* Table(int rows, int cols) {
    auto* t = new CTableBlock();
    t->SetSelected(0);
    layer.AddBlock(t);
    // A new block already has one row and one column, so both loops start at 1: Table(3, 3)
    // inserts two of each.
    for (int i = 1; i < rows; ++i) t->InsertRow(i);
    for (int i = 1; i < cols; ++i) t->InsertColumn(i);
    for (auto& h : t->m_heights) h = 60;
    t->SetRect(100, -500, 100, -100);
    t->RecalcLayout();
    page.GetUndoStack().Clear();
    return t;
  }
};

TEST_F(TableFixture, NewTableIsOneFramedWhiteCell) {
  CTableBlock t;
  EXPECT_EQ(t.m_rows, 1);
  EXPECT_EQ(t.m_cols, 1);
  EXPECT_EQ(t.m_widths[0], 150);
  EXPECT_EQ(t.m_heights[0], 60);
  EXPECT_EQ(t.m_fonts.size(), 1u);
  EXPECT_EQ(t.m_fonts[0].height, -32);
  EXPECT_EQ(t.m_fonts[0].pitchAndFamily, 0x22);
  ASSERT_EQ(t.m_pens.size(), 1u);
  EXPECT_EQ(t.m_brushes, std::vector<uint32_t>{0xFFFFFF});
  const TableCell& c = t.At(0, 0);
  EXPECT_EQ(c.alignment, 12);
  EXPECT_EQ(c.topPen + c.bottomPen + c.leftPen + c.rightPen, 4);
  EXPECT_EQ(c.hMargin, 10);
  EXPECT_EQ(c.vMargin, 5);
  EXPECT_EQ(c.flags, 1u);
  EXPECT_TRUE(t.m_sel.Empty());
  EXPECT_EQ(t.GetHandleOfType("obj_table"), t.GetHandle());
  EXPECT_EQ(t.GetHandleOfType("OBJ_RECT"), 0);
}

TEST_F(TableFixture, StoredTableReadsBackAndWritesTheSameBytes) {
  CTableBlock* t = Table(3, 3);
  t->MergeCells(0, 0, 1, 1);
  t->At(0, 0).text = "merged\r\nregion";
  t->At(1, 1).text = "covered keeps its text";
  t->At(2, 2).text = "3.14159";
  t->At(2, 2).text2 = "pi";
  t->At(2, 2).format = uint16_t(t->FindOrAddFormat({TABLE_FORMAT_NUMBER, "%.2f"}));
  t->FindOrAddFormat({TABLE_FORMAT_DATE, "%Y"});  // unused: compacted away
  t->FindOrAddBrush(0x123456);                      // unused
  t->At(1, 2).brush = uint16_t(t->FindOrAddBrush(0x80C0FF));
  t->At(2, 0).topPen = uint8_t(t->FindOrAddPen({2, 3, 0xFF}));
  t->m_userValue = 42;
  t->SetName("stored_table");
  std::vector<uint8_t> a = Store(*t);
  // Storing compacts the block itself: only "%.2f" is left of two formats, and only white and
  // 0x80C0FF of three brushes.
  EXPECT_EQ(t->m_formats.size(), 1u);
  EXPECT_EQ(t->m_brushes.size(), 2u);
  t->SetName("");
  CTableBlock* b = Load(a);
  EXPECT_EQ(b->GetName(), "stored_table");
  EXPECT_EQ(b->m_rows, 3);
  EXPECT_EQ(b->m_cols, 3);
  EXPECT_EQ(b->m_userValue, 42);
  EXPECT_EQ(b->At(0, 0).text, "merged\r\nregion");
  EXPECT_EQ(b->At(1, 1).text, "covered keeps its text");
  // Spans count the extra cells. Merging rows 0 to 1 gives the first cell rowSpan 1, and a covered
  // cell is marked with -1.
  EXPECT_EQ(b->At(1, 1).columnSpan, -1);
  EXPECT_EQ(b->At(0, 0).rowSpan, 1);
  EXPECT_EQ(b->At(2, 2).text2, "pi");
  EXPECT_EQ(b->m_widths, t->m_widths);
  EXPECT_EQ(b->m_heights, t->m_heights);
  b->SetSelected(0);
  layer.AddBlock(b);
  // Keeps the block alive for this test until the Release at the end, whatever the layer does with
  // its own reference.
  b->AddRef();
  std::vector<uint8_t> c = Store(*b);
  // Finds the first differing byte for the message. A full match of a could still be a mere prefix
  // of c, hence the separate size check.
  size_t k = 0;
  while (k < a.size() && k < c.size() && a[k] == c[k]) ++k;
  EXPECT_EQ(k, a.size()) << "first difference at byte " << k << " of " << a.size() << " / " << c.size();
  EXPECT_EQ(a.size(), c.size());
  b->Release();
}

}  // namespace
