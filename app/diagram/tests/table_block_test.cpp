// The table block: layout, drawing on the recording device, formats,
// storage (golden bytes, round trips, refused input), mouse drags, the
// border commands, grid operations and undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

#include "blocks/group_block.h"
#include "blocks/table_block.h"
#include "diagram/layer.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "model/axis_config.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "model/shell_services.h"
#include "lm_sl/ql_value.h"
#include "kvstore/kv_values.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace {

G_TEXTSTYLE t_font_placeholder() {
  G_TEXTSTYLE f{};
  f.height = -60;
  f.weight = 700;
  return f;
}

std::vector<uint8_t> Store(CTableBlock& t) {
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    t.NewSerialize(ar);
  }
  return f.Data();
}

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
  ~TableFixture() override { page.GetUndoStack().Clear(); }
  CTableBlock* Table(int rows, int cols) {
    auto* t = new CTableBlock();
    t->SetSelected(0);
    layer.AddBlock(t);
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
  EXPECT_EQ(b->At(1, 1).columnSpan, -1);
  EXPECT_EQ(b->At(0, 0).rowSpan, 1);
  EXPECT_EQ(b->At(2, 2).text2, "pi");
  EXPECT_EQ(b->m_widths, t->m_widths);
  EXPECT_EQ(b->m_heights, t->m_heights);
  b->SetSelected(0);
  layer.AddBlock(b);
  b->AddRef();
  std::vector<uint8_t> c = Store(*b);
  size_t k = 0;
  while (k < a.size() && k < c.size() && a[k] == c[k]) ++k;
  EXPECT_EQ(k, a.size()) << "first difference at byte " << k << " of " << a.size() << " / " << c.size();
  EXPECT_EQ(a.size(), c.size());
  b->Release();
}

// ---- golden bytes -------------------------------------------------------------------------

struct Bytes {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(uint8_t(v)); }
  void u16(uint32_t v) { u8(v), u8(v >> 8); }
  void u32(uint32_t v) { u16(v), u16(v >> 16); }
  // Record header: tags from 255 and sizes from 255 escape with 0xFF.
  void head(uint32_t tag, uint32_t size) {
    if (tag < 255) u8(tag); else u8(0xFF), u16(tag);
    if (size < 255) u8(size); else u8(0xFF), u16(size);
  }
  void str(const std::string& s) {
    head(114, uint32_t(s.size() + 1));
    u8(uint32_t(s.size()));
    for (char c : s) u8(uint8_t(c));
  }
  void rec281(uint32_t v) { head(281, 4), u32(v); }
};

TEST_F(TableFixture, MergedThreeByThreeStoresAsWrittenByHand) {
  CTableBlock* t = Table(3, 3);
  t->MergeCells(0, 0, 1, 1);
  t->At(0, 0).text = "A";
  t->At(2, 2).text2 = "z";
  t->At(2, 1).brush = 0;
  t->FindOrAddBrush(0x00FF00);  // unused: not stored
  for (int c = 0; c < 3; ++c) t->m_widths[size_t(c)] = 100 + c;
  std::vector<uint8_t> got = Store(*t);
  Bytes e;
  e.str("");
  e.rec281(0);                 // user value
  e.rec281(1);                 // one font
  e.head(104, 70);
  e.u16(0), e.u16(0), e.u16(0), e.u32(0);  // alignment, margin, angle, colour
  e.u32(uint32_t(-32)), e.u32(0), e.u32(0), e.u32(0), e.u32(400);
  e.u8(0), e.u8(0), e.u8(0), e.u8(0), e.u8(3), e.u8(2), e.u8(1), e.u8(0x22);
  for (int i = 0; i < 32; ++i) e.u8(i < 5 ? uint8_t("Arial"[i]) : 0);
  e.rec281(1);                 // one pen
  e.head(100, 6), e.u8(0), e.u8(1), e.u32(0);
  e.rec281(1), e.rec281(0xFFFFFF);  // one brush
  e.rec281(0);                 // no formats
  e.rec281(3), e.rec281(3);    // rows, columns
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      e.head(297, 25);
      e.u8(12), e.u8(1), e.u8(1), e.u8(1), e.u8(1);
      e.u16(r == 2 && c == 1 ? 0 : 1);  // brush
      e.u16(1);                          // font
      const bool in = r < 2 && c < 2;
      e.u16(uint16_t(r == 0 && c == 0 ? 1 : in ? -c : 0));  // column span
      e.u16(uint16_t(r == 0 && c == 0 ? 1 : in ? -r : 0));  // row span
      e.u16(0), e.u16(10), e.u16(5), e.u16(0), e.u32(1);
      e.str(r == 0 && c == 0 ? "A" : "");
      e.str(r == 2 && c == 2 ? "z" : "");
    }
  e.head(298, 12), e.u32(100), e.u32(101), e.u32(102);
  e.head(298, 12), e.u32(60), e.u32(60), e.u32(60);
  ASSERT_GE(got.size(), e.b.size());
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + long(e.b.size())), e.b);
  EXPECT_EQ(t->m_brushes.size(), 1u);
}

TEST_F(TableFixture, BadStoredTablesAreRefusedAndRepaired) {
  CTableBlock* t = Table(2, 2);
  t->At(0, 0).text = "x";
  std::vector<uint8_t> good = Store(*t);
  // Rows are the second-to-last 281 record before the first cell: find the
  // rows record by its value pattern (FF 19 01 04 02 00 00 00, twice).
  const uint8_t pat[] = {0xFF, 0x19, 0x01, 0x04, 2, 0, 0, 0, 0xFF, 0x19, 0x01, 0x04, 2, 0, 0, 0};
  auto at = std::search(good.begin(), good.end(), std::begin(pat), std::end(pat)) - good.begin();
  ASSERT_LT(size_t(at), good.size());
  auto refused = [&](std::vector<uint8_t> bytes, int cause) {
    try {
      CTableBlock* b = Load(bytes);
      b->Release();
      ADD_FAILURE() << "read";
    } catch (const fc::CArchiveException& x) {
      EXPECT_EQ(x.m_cause, cause);
    }
  };
  std::vector<uint8_t> zero = good;
  zero[size_t(at) + 4] = 0;  // 0 rows
  refused(zero, fc::CArchiveException::badSchema);
  std::vector<uint8_t> huge = good;
  huge[size_t(at) + 7] = 0x7F, huge[size_t(at) + 15] = 0x7F;  // rows x columns beyond the bytes
  refused(huge, fc::CArchiveException::badSchema);
  std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
  refused(cut, fc::CArchiveException::endOfFile);
  // A span that leaves the grid is cut to it; covered cells that name no
  // anchor become plain.
  t->At(0, 1).columnSpan = 5;
  t->At(1, 0).columnSpan = -1;
  CTableBlock* b = Load(Store(*t));
  EXPECT_EQ(b->At(0, 1).columnSpan, 0);
  EXPECT_EQ(b->At(1, 0).columnSpan, 0);
  EXPECT_EQ(b->At(0, 0).text, "x");
  b->Release();
}

// ---- layout ------------------------------------------------------------------------------------

TEST_F(TableFixture, LayoutSizesRowsColumnsAndMergedRegions) {
  CTableBlock* t = Table(2, 3);
  int w = 0, h = 0, ww = 0, wh = 0;
  TableCell empty;
  t->MeasureCell(GetSharedMeasureContext(), empty, &ww, &wh);  // measured as "W"
  EXPECT_GT(ww, 20);
  EXPECT_GT(wh, 10);
  // Automatic width and height follow the text.
  t->At(0, 0).text = "a rather long text";
  t->At(0, 0).flags = CELL_AUTO_WIDTH | CELL_AUTO_HEIGHT;
  t->RecalcLayout();
  t->MeasureCell(GetSharedMeasureContext(), t->At(0, 0), &w, &h);
  EXPECT_EQ(t->m_widths[0], w);
  EXPECT_EQ(t->m_heights[0], h);
  EXPECT_GT(w, ww);
  // Rotated by 90 degrees: the row height comes from the text's width.
  t->At(1, 1).text = "a rather long text";
  t->At(1, 1).angle = 900;
  t->At(1, 1).flags = CELL_AUTO_HEIGHT;
  t->RecalcLayout();
  EXPECT_EQ(t->m_heights[1], w);  // width and height exchange, margins too
  // A merged region too narrow for its text widens its columns evenly,
  // the remainder and one more to the first.
  t->At(0, 0).flags = CELL_CLIP;
  t->m_widths = {100, 100, 100};
  t->MergeCells(1, 0, 2, 0);
  t->At(0, 1).text = "a rather long text";
  t->At(0, 1).flags = CELL_AUTO_WIDTH;
  t->RecalcLayout();
  const int need = w - 200;
  EXPECT_EQ(t->m_widths[1], 100 + need / 2 + need % 2 + 1);
  EXPECT_EQ(t->m_widths[2], 100 + need / 2);
  EXPECT_EQ(t->m_widths[0], 100);
  GdiRectL r = t->GetRect();
  EXPECT_EQ(r.right - r.left, t->m_widths[0] + t->m_widths[1] + t->m_widths[2]);
  EXPECT_EQ(r.bottom, -100);  // the upper edge stays
}

TEST(TableFormats, NumbersAndDates) {
  CTableBlock t;
  TableCell c;
  c.format = uint16_t(t.FindOrAddFormat({TABLE_FORMAT_NUMBER, "%.2f"}));
  c.text = "3.14159";
  EXPECT_EQ(t.DisplayText(c, false), "3.14");
  c.text = "3.1x";
  EXPECT_EQ(t.DisplayText(c, false), "3.1x");
  EXPECT_EQ(t.DisplayText(c, true), "3.10");
  struct Case {
    uint8_t type;
    const char* format;
    const char* text;
    const char* shown;
  } cases[] = {
      {2, "%s%n", "2.5", "2.5"},              // refused: raw text
      {2, "%.2f and %.2f", "2.5", "2.5"},     // two conversions
      {2, "%123f", "2.5", "2.5"},             // width of three digits
      {2, "%% %+8.1e V", "-12.5", "% -1.2e+01 V"},
      {2, "%08.3f", "-1", "-001.000"},
      {3, "%d %B %Y", "0", "30 December 1899"},
      {3, "%A %d.%m.%y %H:%M:%S %p", "45000.75", "Wednesday 15.03.23 18:00:00 PM"},
      {3, "%j %U %W %w %a %b %I %%", "45000", "074 11 11 3 Wed Mar 12 %"},
      {3, "%Y-%m-%d", "2024-03-01 12:30", "2024-03-01"},
      {3, "%Y-%m-%d", "01.03.2024", "2024-03-01"},
      {3, "%Q", "0", "0"},                    // unknown conversion
      {3, "%Y", "-700000", "-700000"},        // year outside 100..9999
      {3, "%Y", "not a date", "not a date"},
  };
  for (const Case& k : cases) {
    TableCell x;
    x.format = uint16_t(t.FindOrAddFormat({k.type, k.format}));
    x.text = k.text;
    EXPECT_EQ(t.DisplayText(x, false), k.shown) << k.format << " on " << k.text;
  }
}

// ---- drawing -----------------------------------------------------------------------------------

TEST_F(TableFixture, DrawingFramesRegionsOnceAndHidesCoveredTexts) {
  CTableBlock* t = Table(3, 3);
  t->MergeCells(0, 0, 1, 1);
  t->At(0, 0).text = "anchor";
  t->At(1, 1).text = "hidden";
  t->At(2, 2).text = "shown";
  t->At(2, 2).font = 257;  // low 8 bits: font 1
  t->FindOrAddFont([] {
    G_TEXTSTYLE f = t_font_placeholder();
    return f;
  }());
  EXPECT_EQ(&t->FontOf(257), &t->m_fonts[0]);
  EXPECT_EQ(&t->FontOf(99), &t->m_fonts.back());
  EXPECT_EQ(t->PenOf(0), nullptr);
  GdiRecordDC rec;
  rec.SetMapMode(GDI_MM_LOMETRIC);
  HANDL gc = layer.SetupGraphics(&rec);
  t->Draw(&rec, gc);
  layer.ReleaseGraphics();
  int segments = 0, fills = 0;
  std::string texts;
  for (const GdiRecord& r : rec.Records()) {
    if (r.op == GdiOp::Polyline) segments += int(r.args.size() / 2) - 1;
    if (r.op == GdiOp::Rectangle) ++fills;
    if (r.op == GdiOp::ExtTextOut) texts += r.text + "|";
  }
  // The region's frame (2 lines), then per further cell its top and left
  // and the table's outer right and bottom lines: 18 lines in all.
  EXPECT_EQ(segments, 18);
  EXPECT_EQ(fills, 6);  // one per drawn cell: the region is one
  EXPECT_NE(texts.find("anchor"), std::string::npos);
  EXPECT_NE(texts.find("shown"), std::string::npos);
  EXPECT_EQ(texts.find("hidden"), std::string::npos);
}

TEST_F(TableFixture, ThreeLinesInTheMiddleCentreAsABlock) {
  CTableBlock* t = Table(1, 1);
  t->m_heights[0] = 300;
  t->RecalcLayout();
  t->At(0, 0).text = "one\r\ntwo\r\nthree";
  t->At(0, 0).alignment = 18;
  t->At(0, 0).topPen = t->At(0, 0).leftPen = t->At(0, 0).rightPen = t->At(0, 0).bottomPen = 0;
  GdiRecordDC rec;
  rec.SetMapMode(GDI_MM_LOMETRIC);
  HANDL gc = layer.SetupGraphics(&rec);
  t->Draw(&rec, gc);
  const GdiRectL r = t->GetRect();
  const int centre = (r.top + r.bottom) / 2;  // the records hold logical points
  layer.ReleaseGraphics();
  std::vector<int> ys;
  for (const GdiRecord& x : rec.Records())
    if (x.op == GdiOp::ExtTextOut) ys.push_back(x.args[1]);
  ASSERT_EQ(ys.size(), 3u);
  EXPECT_NEAR(ys[1] - ys[0], ys[2] - ys[1], 1);
  const int step = ys[0] - ys[1];  // lines go down the page
  EXPECT_GT(step, 20);
  // The middle line sits on the cell's middle (within half a line, as the
  // text origin is the top of its box), so the block is centred.
  EXPECT_NEAR(ys[1], centre, step / 2 + 1);
  EXPECT_NEAR((ys[0] + ys[2]) / 2, ys[1], 1);
}

// ---- mouse --------------------------------------------------------------------------------------

struct Drag {
  CTableBlock* t;
  int Run(GdiPoint from, GdiPoint to, int keys) {
    const int h = t->HitTestHandles(nullptr, from);
    t->BeginTrackKeys(nullptr, from.x, from.y, TRACK_RESIZE | TRACK_MOVE, keys);
    t->Track(nullptr, to.x, to.y, TRACK_RESIZE | TRACK_MOVE);
    t->EndTrack(nullptr, nullptr, to.x, to.y, TRACK_RESIZE | TRACK_MOVE);
    return h;
  }
};

TEST_F(TableFixture, BorderDragsKeepFiveUnitsAndCtrlKeepsTheHeight) {
  CTableBlock* t = Table(3, 2);
  Drag d{t};
  const int x = t->ColumnBorderX(0) + 40;
  const int y1 = t->RowBorderY(1);
  EXPECT_EQ(d.Run({x, y1}, {x, y1 - 10}, 0), 10);
  EXPECT_EQ(t->m_heights, (std::vector<int32_t>{70, 60, 60}));
  EXPECT_EQ(t->GetRect().top, -100 - 190);
  const int y2 = t->RowBorderY(2);
  d.Run({x, y2}, {x, y2 - 10}, 8);  // Ctrl: the row below gives the space
  EXPECT_EQ(t->m_heights, (std::vector<int32_t>{70, 70, 50}));
  EXPECT_EQ(t->GetRect().top, -100 - 190);
  d.Run({x, t->RowBorderY(1)}, {x, t->RowBorderY(1) + 500}, 0);  // up past row 1
  EXPECT_EQ(t->m_heights[0], 5);
  const int yc = t->RowBorderY(0) - 3;
  const int c1 = t->ColumnBorderX(1);
  EXPECT_EQ(d.Run({c1, yc}, {c1 - 400, yc}, 0), 9);
  EXPECT_EQ(t->m_widths[0], 5);
  EXPECT_EQ(t->m_widths[1], 150);
  // A drag on a corner handle moves the table.
  GdiRectL before = t->GetRect();
  EXPECT_EQ(d.Run({before.left, before.bottom}, {before.left + 30, before.bottom - 20}, 0), 11);
  EXPECT_EQ(t->GetRect().left, before.left + 30);
  EXPECT_EQ(t->GetRect().bottom, before.bottom - 20);
  // Undo of a border drag brings the sizes back (kind 3).
  page.GetUndoStack().Undo();
  page.GetUndoStack().Undo();
  EXPECT_EQ(t->m_widths[0], 150);
  EXPECT_EQ(t->m_heights, (std::vector<int32_t>{70, 70, 50}));
}

TEST_F(TableFixture, ClickWithTheToolMakesATwentyByFiveTable) {
  auto* t = new CTableBlock();
  t->SetSelected(0);
  layer.AddBlock(t);
  t->BeginTrack(nullptr, 300, -400, 0x4000);
  t->EndTrack(nullptr, nullptr, 302, -401, 0x4000);
  GdiRectL r = t->GetRect();
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 50);
  EXPECT_EQ(r.bottom, -400);
  EXPECT_EQ(t->m_widths[0], 200);
  EXPECT_EQ(t->m_heights[0], 50);
}

TEST_F(TableFixture, CellSelectionByClicksAndRanges) {
  CTableBlock* t = Table(3, 3);
  t->MergeCells(1, 1, 2, 2);
  GdiRectL c;
  t->GetCellRect(0, 0, &c, false);
  const GdiPoint p00{c.left + 5, c.bottom - 5};
  EXPECT_EQ(t->SelectCellAt(nullptr, 1, p00), 0);  // the table is not selected
  t->m_state |= BLOCK_SELECTED;
  EXPECT_EQ(t->SelectCellAt(nullptr, 1 | 4, p00), 0);  // Shift
  EXPECT_EQ(t->SelectCellAt(nullptr, 1, p00), 1);
  EXPECT_EQ(t->m_sel, (CellRange{0, 0, 0, 0}));
  t->GetCellRect(2, 2, &c, true);
  EXPECT_EQ(t->SelectCellAt(nullptr, 1 | 8, {c.right - 5, c.top + 5}), 0);  // Ctrl: extends by the region
  EXPECT_EQ(t->m_sel, (CellRange{0, 0, 2, 2}));
  EXPECT_EQ(t->SelectCellAt(nullptr, 2, p00), 1);  // right click inside keeps it
  EXPECT_EQ(t->m_sel, (CellRange{0, 0, 2, 2}));
  t->GetCellRect(1, 1, &c, false);
  EXPECT_EQ(t->CellRangeFromRect({c.left + 1, c.top + 1, c.left + 2, c.top + 2}, false), (CellRange{1, 1, 2, 2}));
  t->SetSelected(0);
  EXPECT_TRUE(t->m_sel.Empty());
}

// ---- commands -----------------------------------------------------------------------------------

TEST_F(TableFixture, BorderCommandsAddMissingLinesOrRemovePresentOnes) {
  CTableBlock* t = Table(3, 3);
  auto pens = [&] {
    std::string s;
    for (const TableCell& c : t->m_cells) s += char('0' + c.topPen), s += char('0' + c.leftPen);
    return s;
  };
  EXPECT_EQ(t->GetFrameLineState(33820), 0);  // no selection
  // 1 x 1 in the middle: "Inside horizontal" and "Inside vertical" do not apply.
  t->m_sel = {1, 1, 1, 1};
  EXPECT_EQ(t->GetFrameLineState(33824), 2);
  EXPECT_EQ(t->GetFrameLineState(33825), 2);
  EXPECT_EQ(t->GetFrameLineState(33829), 2);
  EXPECT_EQ(t->GetFrameLineState(33820), 0);  // all four lines present
  t->SetFrameLines(33820, 0xFF, 2, 0);         // removes them
  EXPECT_EQ(t->At(1, 1).topPen + t->At(1, 1).leftPen + t->At(2, 1).topPen + t->At(1, 2).leftPen, 0);
  EXPECT_EQ(t->GetFrameLineState(33820), 1);
  t->SetFrameLines(33820, 0xFF, 2, 0);  // adds them with the new pen
  EXPECT_EQ(t->At(2, 1).topPen, 2);
  EXPECT_EQ(t->m_pens.size(), 2u);
  // 2 x 2 at the bottom right: bottom and right lines are the cells' own.
  t->m_sel = {1, 1, 2, 2};
  EXPECT_EQ(t->GetFrameLineState(33825), 0);
  t->SetFrameLines(33826, 0, 1, 0);  // No border
  EXPECT_EQ(t->At(2, 2).bottomPen + t->At(2, 2).rightPen + t->At(1, 1).topPen + t->At(1, 1).leftPen, 0);
  t->At(2, 2).topPen = 1;
  EXPECT_EQ(t->GetFrameLineState(33824), 1);  // one inside line missing
  t->SetFrameLines(33824, 0, 1, 0);
  EXPECT_EQ(t->At(2, 1).topPen, 1);
  t->SetFrameLines(33827, 0, 1, 0);
  t->SetFrameLines(33828, 0, 1, 0);
  EXPECT_EQ(t->At(2, 2).bottomPen, 1);
  EXPECT_EQ(t->At(1, 2).rightPen, 1);
  // 3 x 3: everything, then the inside lines off again.
  t->m_sel = {0, 0, 2, 2};
  EXPECT_EQ(t->GetFrameLineState(33821), 1);
  t->SetFrameLines(33821, 0, 1, 0);
  EXPECT_EQ(pens(), "111111111111111111");
  EXPECT_EQ(t->GetFrameLineState(33825), 0);
  t->SetFrameLines(33825, 0, 1, 0);
  EXPECT_EQ(pens(), "110101100000100000");
  t->SetFrameLines(33822, 0, 1, 0);  // top lines present: removed
  t->SetFrameLines(33823, 0, 1, 0);
  t->SetFrameLines(33829, 0, 1, 0);  // inside vertical missing: added
  EXPECT_EQ(pens(), "000000010101010101");
}

TEST_F(TableFixture, SelectionCommandsAlignColourClearAndFormat) {
  CTableBlock* t = Table(2, 2);
  t->At(0, 0).text = "a";
  t->At(1, 1).text = "b";
  t->At(1, 1).text2 = "second";
  EXPECT_EQ(t->ClearSelectedTexts(), 0);
  EXPECT_EQ(t->GetCellAlignment(), 0);
  t->m_sel = {0, 0, 1, 1};
  t->SetCellAlignment(CTableBlock::AlignmentOfCommand(32974));
  EXPECT_EQ(t->GetCellAlignment(), 18);
  t->At(1, 0).alignment = 9;
  EXPECT_EQ(t->GetCellAlignment(), 1000);
  t->SetCellHAlignment(1);
  EXPECT_EQ(t->At(0, 0).alignment, 17);
  EXPECT_EQ(t->At(1, 0).alignment, 9);
  t->SetSelectedCellsColor(0x1000000);
  EXPECT_EQ(t->At(0, 1).brush, 0);
  t->SetSelectedCellsColor(0x00FF00);
  EXPECT_EQ(t->At(0, 1).brush, 2);
  // Character format: the first cell fills it, differing cells narrow it.
  G_TEXTSTYLE bold = t->m_fonts[0];
  bold.weight = 700;
  t->At(1, 1).font = uint16_t(t->FindOrAddFont(bold));
  CHARFORMAT cf;
  EXPECT_EQ(t->GetCharFormat(&cf), 1);
  EXPECT_EQ(cf.dwMask & CFM_BOLD, 0u);
  EXPECT_NE(cf.dwMask & CFM_FACE, 0u);
  EXPECT_EQ(cf.yHeight, HeightToTwips(-32));
  CHARFORMAT set;
  set.dwMask = CFM_BOLD | CFM_SIZE;
  set.dwEffects = CFE_BOLD;
  set.yHeight = 240;
  t->SetCharFormat(&set);
  EXPECT_EQ(t->FontOf(t->At(0, 0).font).weight, 700);
  EXPECT_EQ(t->FontOf(t->At(0, 0).font).height, TwipsToHeight(240));
  EXPECT_EQ(t->At(0, 0).font, t->At(1, 1).font);
  // Delete clears the texts, keeps the second texts and the table.
  layer.GetBlockList().Select(t, nullptr);
  t->m_sel = {0, 0, 1, 1};
  EXPECT_EQ(layer.GetBlockList().DeleteSelection(nullptr, nullptr), 1);
  EXPECT_EQ(layer.Blocks().size(), 1u);
  EXPECT_EQ(t->At(0, 0).text, "");
  EXPECT_EQ(t->At(1, 1).text2, "second");
  page.GetUndoStack().Undo();
  EXPECT_EQ(t->At(0, 0).text, "a");
}

// ---- grid operations ----------------------------------------------------------------------------

// Column operations are row operations on the transposed table: after the
// same steps, every cell's spans and text must mirror.
TEST_F(TableFixture, ColumnOperationsMirrorRowOperations) {
  CTableBlock* r = Table(5, 3);
  CTableBlock* c = Table(3, 5);
  r->MergeCells(0, 1, 1, 3);  // columns 0..1 of rows 1..3
  c->MergeCells(1, 0, 3, 1);  // the transpose
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 3; ++j) r->At(i, j).text = c->At(j, i).text = std::to_string(i * 10 + j);
  const struct {
    bool insert;
    int at;
  } steps[] = {{true, 2}, {true, 0}, {false, 1}, {true, 6}, {false, 2}, {false, 0}, {true, 4}};
  for (const auto& s : steps) {
    EXPECT_EQ(s.insert ? r->InsertRow(s.at) : r->DeleteRow(s.at), s.insert ? c->InsertColumn(s.at) : c->DeleteColumn(s.at));
    ASSERT_EQ(r->m_rows, c->m_cols);
    ASSERT_EQ(r->m_cols, c->m_rows);
    for (int i = 0; i < r->m_rows; ++i)
      for (int j = 0; j < r->m_cols; ++j) {
        SCOPED_TRACE(testing::Message() << "step at " << s.at << ", cell " << i << "," << j);
        EXPECT_EQ(r->At(i, j).rowSpan, c->At(j, i).columnSpan);
        EXPECT_EQ(r->At(i, j).columnSpan, c->At(j, i).rowSpan);
        EXPECT_EQ(r->At(i, j).text, c->At(j, i).text);
      }
  }
}

TEST_F(TableFixture, InsertsAndDeletesThroughMergedRegions) {
  CTableBlock* t = Table(4, 2);
  // Rows 1..3 (0-based 0..2) merged in column 0.
  t->MergeCells(0, 0, 0, 2);
  t->At(0, 0).text = "region";
  t->InsertRow(1);  // between the region's rows 1 and 2
  EXPECT_EQ(t->m_rows, 5);
  EXPECT_EQ(t->At(0, 0).rowSpan, 3);
  EXPECT_EQ(t->At(3, 0).rowSpan, -3);
  EXPECT_EQ(t->At(4, 0).rowSpan, 0);
  EXPECT_EQ(t->m_heights[1], 50);
  t->DeleteRow(0);  // the anchor row: the cell below takes over with the text
  EXPECT_EQ(t->At(0, 0).text, "region");
  EXPECT_EQ(t->At(0, 0).rowSpan, 2);
  EXPECT_EQ(t->At(2, 0).rowSpan, -2);
  // Insert row 0 on a table whose first row is merged across both columns.
  CTableBlock* u = Table(2, 2);
  u->MergeCells(0, 0, 1, 0);
  u->At(0, 0).brush = uint16_t(u->FindOrAddBrush(0xFF));
  u->InsertRow(0);
  EXPECT_EQ(u->At(0, 0).columnSpan, 0);
  EXPECT_EQ(u->At(0, 0).brush, 2);  // the formatting of the old first row
  EXPECT_EQ(u->At(1, 0).columnSpan, 1);
  EXPECT_EQ(u->At(1, 1).columnSpan, -1);
  // Columns the same way, and the last row or column stays.
  u->InsertColumn(1);
  EXPECT_EQ(u->At(1, 0).columnSpan, 2);
  EXPECT_EQ(u->DeleteColumn(0), 1);
  EXPECT_EQ(u->At(1, 0).columnSpan, 1);
  CTableBlock* one = Table(1, 1);
  EXPECT_EQ(one->DeleteRow(0), 0);
  EXPECT_EQ(one->DeleteColumn(0), 0);
  // Merge and unmerge.
  EXPECT_EQ(u->MergeCells(0, 0, 0, 0), 0);
  EXPECT_EQ(u->UnmergeCells(1, 0), 1);
  EXPECT_EQ(u->At(1, 1).columnSpan, 0);
  EXPECT_EQ(u->UnmergeCells(1, 0), 0);
}

TEST_F(TableFixture, CurrentCellMovesStopAtEdgesAndJumpRegions) {
  CTableBlock* t = Table(3, 3);
  EXPECT_EQ(t->MoveCurrentCell(2), nullptr);  // no selection
  t->MergeCells(0, 0, 1, 1);
  t->m_sel = {0, 0, 0, 0};
  struct Step {
    int direction, col, row;
  } steps[] = {{1, 0, 0}, {3, 0, 0}, {2, 2, 0}, {2, 2, 0}, {4, 2, 1}, {1, 0, 0}, {4, 0, 2}, {4, 0, 2}, {7, 0, 2}};
  for (const Step& s : steps) {
    t->MoveCurrentCell(s.direction);
    EXPECT_EQ(t->m_sel, (CellRange{s.col, s.row, s.col, s.row})) << "direction " << s.direction;
  }
}

TEST_F(TableFixture, ContentUndoRestoresGridListsAndName) {
  CTableBlock* t = Table(2, 2);
  t->At(0, 0).text = "before";
  t->SetName("t1");
  t->InsertRow(2);
  t->At(2, 1).text = "after";
  t->FindOrAddBrush(0x123);
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), LoadResString(10007));
  page.GetUndoStack().Undo();
  EXPECT_EQ(t->m_rows, 2);
  EXPECT_EQ(t->At(0, 0).text, "before");
  EXPECT_EQ(t->m_brushes.size(), 1u);
  EXPECT_EQ(t->GetName(), "t1");
  page.GetUndoStack().Redo();
  EXPECT_EQ(t->m_rows, 3);
  EXPECT_EQ(t->At(2, 1).text, "after");
  // While a batch runs nothing is recorded.
  const int steps = page.GetUndoStack().StepCount();
  t->m_undoBatch = 1;
  t->InsertColumn(0);
  EXPECT_EQ(page.GetUndoStack().StepCount(), steps);
  t->m_undoBatch = 0;
}

// ---- script methods that need a page -------------------------------------------------------------

struct Script {
  CTableBlock* t;
  Datum args[4]{};
  ObjStatus st{};
  explicit Script(CTableBlock* table) : t(table) {}
  intptr_t Set(int id, double v) {
    Datum* a = CreateRealMatrix(1, 1);
    a[1].u.m.re[1] = v;
    args[1] = a[1];
    st = {0, 1};
    intptr_t rc = t->ScriptSetProperty(id, args, &st);
    vn_FreeRealMatrix(&args[1].u.m);
    x_free(a);
    return rc;
  }
  intptr_t SetText(const char* text, int row, int col) {
    Datum* s = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
    s[1].type = DT_STRING_MATRIX;
    vn_AllocStringMatrix(&s[1].u.m, 1, 1);
    s[1].u.m.str[1] = x_str_dup(text);
    Datum* p = CreateRealMatrix(1, 2);
    p[1].u.m.re[1] = row;
    p[1].u.m.re[2] = col;
    args[1] = s[1];
    args[2] = p[1];
    st = {0, 2};
    intptr_t rc = t->ScriptSetProperty(203, args, &st);
    KvFreeValue(s);
    KvFreeValue(p);
    return rc;
  }
};

TEST_F(TableFixture, BatchDroppedWithAnotherObjectsEntryBetween) {
  CTableBlock* t = Table(2, 2);
  CTableBlock* other = Table(1, 1);
  Script s(t), o(other);
  t->At(0, 0).text = "kept";
  EXPECT_EQ(s.Set(219, 1), 1);
  const int steps = page.GetUndoStack().StepCount();
  EXPECT_EQ(s.SetText("changed", 1, 1), 1);
  EXPECT_EQ(o.SetText("other", 1, 1), 1);  // another object's step on top
  EXPECT_EQ(s.SetText("again", 1, 2), 1);
  EXPECT_EQ(page.GetUndoStack().StepCount(), steps + 1);
  EXPECT_EQ(s.Set(219, 2), 1);
  EXPECT_EQ(t->At(0, 0).text, "kept");
  EXPECT_EQ(t->At(0, 1).text, "");
  // The batch's entry is gone; the other object's step is still there and
  // undoes only its own change.
  EXPECT_EQ(page.GetUndoStack().StepCount(), steps);
  EXPECT_FALSE(page.GetUndoStack().CanRedo());
  EXPECT_EQ(other->At(0, 0).text, "other");
  page.GetUndoStack().Undo();
  EXPECT_EQ(other->At(0, 0).text, "");
  EXPECT_EQ(t->At(0, 0).text, "kept");
  // A kept batch is one undo step.
  EXPECT_EQ(s.Set(219, 1), 1);
  s.SetText("x", 1, 1);
  s.SetText("y", 2, 2);
  EXPECT_EQ(s.Set(219, 0), 1);
  EXPECT_EQ(t->m_undoBatch, 0);
  page.GetUndoStack().Undo();
  EXPECT_EQ(t->At(0, 0).text, "kept");
  EXPECT_EQ(t->At(1, 1).text, "");
}

TEST_F(TableFixture, VerticalMarginsAreHundredthsAndNegativeValuesLeaveThem) {
  CTableBlock* t = Table(1, 2);
  Datum* f = CreateRealMatrix(1, 1);
  Datum* v = CreateRealMatrix(1, 2);
  f[1].u.m.re[1] = 2;
  v[1].u.m.re[1] = 0.5;
  v[1].u.m.re[2] = -0.3;
  Datum args[3] = {{}, f[1], v[1]};
  ObjStatus st{0, 2};
  EXPECT_EQ(t->ScriptSetProperty(218, args, &st), 1);
  EXPECT_EQ(t->At(0, 0).vMargin, 50);
  EXPECT_EQ(t->At(0, 1).vMargin, 5);
  KvFreeValue(f);
  KvFreeValue(v);
}

// Writes the seeds of the table fuzz target when KV_TABLE_SEEDS names a
// folder (a maintenance step, not a check).
TEST_F(TableFixture, FuzzSeeds) {
  const char* dir = std::getenv("KV_TABLE_SEEDS");
  if (!dir) GTEST_SKIP() << "KV_TABLE_SEEDS not set";
  CTableBlock* t = Table(3, 3);
  t->MergeCells(0, 0, 1, 1);
  t->At(0, 0).text = "A\r\nB";
  t->At(2, 2).text = "3.14159";
  t->At(2, 2).format = uint16_t(t->FindOrAddFormat({TABLE_FORMAT_NUMBER, "%.2f"}));
  t->At(2, 1).text = "0";
  t->At(2, 1).format = uint16_t(t->FindOrAddFormat({TABLE_FORMAT_DATE, "%d %B %Y"}));
  t->At(1, 2).angle = 900;
  t->At(1, 2).flags = CELL_AUTO_HEIGHT | CELL_AUTO_WIDTH;
  t->At(1, 2).text = "rotated";
  auto save = [&](const std::string& name, uint8_t which, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputc(which, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  save("table", 0, Store(*t));
  auto* g = new CLinkBlock();
  g->SetSelected(0);
  layer.AddBlock(g);
  auto* inner = new CTableBlock(*t);
  g->AddMember(inner);
  fc::CMemFile gf;
  {
    fc::CArchive ar(&gf, fc::CArchive::store);
    g->NewSerialize(ar);
  }
  save("group_with_table", 1, gf.Data());
  fc::CMemFile lf;
  {
    fc::CArchive ar(&lf, fc::CArchive::store);
    layer.GetBlockList().NewSerialize(ar);
  }
  save("list_with_tables", 2, lf.Data());
}

}  // namespace
