// The table block's stored form, mouse editing (moving, border drags, cell
// selection), the view commands on selected cells (clear, character format,
// alignment, fill, border lines) and the new-table script hook.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "model/shell_services.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "fc/fc_tagged.h"
#include "lm_sl/ql_extension.h"
#include "model/axis_config.h"
#include "model/drawfuncs.h"
#include "model/item_list.h"
#include "model/text_block.h"
#include "records/records.h"
#include "table_block.h"
#include "xlib/x_mem.h"
#include "kv_command_ids.h"

namespace {

// Both rectangles are normalized first, because taking the smaller left and the larger right gives
// the enclosing box only when left <= right and top <= bottom. The parameters are copies, so the
// caller's rectangles keep their orientation.
GdiRectL Unite(GdiRectL a, GdiRectL b) {
  NormalizeRect(&a);
  NormalizeRect(&b);
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Both rectangles must already be normalized. Edges count as inside, so a selection rectangle that
// just touches a border overlaps the cells on both sides of it.
bool Overlap(const GdiRectL& a, const GdiRectL& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The upper bound of the records a stored table can hold: every record takes
// at least `minBytes` of the file.
uint64_t MaxRecords(fc::CArchive& ar, uint64_t minBytes) {
  fc::CFile* f = ar.GetFile();
  // Without a file there is no length to check against; the limit is then one that no non-negative
  // 32-bit count exceeds.
  if (!f) return UINT32_MAX;
  return f->GetLength() / minBytes + 1;
}

// Reads a record count and throws before a loop or an allocation relies on it. With 72 bytes per
// record, a 7200-byte file allows at most 7200 / 72 + 1 = 101 records; a count of 102 or -1 is a
// bad schema.
int32_t ReadCount(fc::CArchive& ar, uint64_t minBytes) {
  int32_t n = 0;
  NewSerializeRec281(ar, &n);
  if (n < 0 || uint64_t(n) > MaxRecords(ar, minBytes)) fc::AfxThrowArchiveException(fc::CArchiveException::badSchema);
  return n;
}

}  // namespace

// ---- storage ----------------------------------------------------------------------------------

void CTableBlock::Serialize(fc::CArchive&) {}

// Rebuilds the four lists in the order in which the cells use their entries, and rewrites the cell
// indexes to match. Entries without a user disappear and equal ones merge: cells with fonts 3, 1,
// 3 end with 1, 2, 1, and the new list holds the old third font followed by the old first. The new
// lists stay local until the loop ends, since FontOf, PenOf, BrushOf and FormatOf still have to
// resolve old indexes against the member lists.
void CTableBlock::CompactLists() {
  std::vector<G_TEXTSTYLE> fonts;
  std::vector<G_LINESTYLE> pens;
  std::vector<uint32_t> brushes;
  std::vector<TableFormat> formats;
  // Fonts are equal when their byte forms are equal. The result is 1-based, like the indexes in
  // the cells.
  auto fontIndex = [&](const G_TEXTSTYLE& f) {
    uint8_t x[G_TEXTSTYLE_BYTES], y[G_TEXTSTYLE_BYTES];
    G_TextStyleToBytes(&f, x);
    for (size_t i = 0; i < fonts.size(); ++i) {
      G_TextStyleToBytes(&fonts[i], y);
      if (std::memcmp(x, y, sizeof x) == 0) return int(i + 1);
    }
    fonts.push_back(f);
    return int(fonts.size());
  };
  auto penIndex = [&](const G_LINESTYLE& p) {
    for (size_t i = 0; i < pens.size(); ++i)
      if (pens[i].style == p.style && pens[i].width == p.width && pens[i].color == p.color) return int(i + 1);
    pens.push_back(p);
    return int(pens.size());
  };
  for (TableCell& c : m_cells) {
    c.font = uint16_t(fontIndex(FontOf(c.font)));
    // Index 0 and a format of type none both end as 0, so type none does not enter the new list.
    const TableFormat* f = FormatOf(c.format);
    if (!f || f->type == TABLE_FORMAT_NONE) {
      c.format = 0;
    } else {
      auto it = std::find(formats.begin(), formats.end(), *f);
      if (it == formats.end()) formats.push_back(*f), it = formats.end() - 1;
      c.format = uint16_t(it - formats.begin() + 1);
    }
    if (const uint32_t* b = BrushOf(c.brush)) {
      auto it = std::find(brushes.begin(), brushes.end(), *b);
      if (it == brushes.end()) brushes.push_back(*b), it = brushes.end() - 1;
      c.brush = uint16_t(it - brushes.begin() + 1);
    } else {
      // 0 stands for no fill and has no list entry.
      c.brush = 0;
    }
    // The four pen bytes are rewritten in place. A byte of 0 means no line and is left alone, so
    // it does not turn into a reference to a pen.
    for (uint8_t* p : {&c.topPen, &c.bottomPen, &c.leftPen, &c.rightPen})
      if (*p) {
        const G_LINESTYLE* pen = PenOf(*p);
        *p = pen ? uint8_t(penIndex(*pen)) : 0;
      }
  }
  // Without cells no font would have been collected. The list still gets one entry, taken while
  // the old list is in place.
  if (fonts.empty()) fonts.push_back(FontOf(1));
  m_fonts.swap(fonts);
  m_pens.swap(pens);
  m_brushes.swap(brushes);
  m_formats.swap(formats);
  // The remembered indexes refer to the old lists; after the swap the same number may mean another
  // font or pen, so both are set to a value that no list entry has.
  m_fontInUse = m_penInUse = -1;
}

namespace {

// Copies everything except the two texts. The storing code points those at the cell's own strings,
// so the record does not own them.
void ToRecord(const TableCell& c, TABLECELL* r) {
  r->alignment = c.alignment;
  r->topPen = c.topPen;
  r->bottomPen = c.bottomPen;
  r->leftPen = c.leftPen;
  r->rightPen = c.rightPen;
  r->brush = c.brush;
  r->font = c.font;
  r->format = c.format;
  r->columnSpan = c.columnSpan;
  r->rowSpan = c.rowSpan;
  r->horizontalMargin = c.hMargin;
  r->verticalMargin = c.vMargin;
  r->flags = c.flags;
  r->angle = c.angle;
}

// The counterpart of ToRecord, with the texts included. They are copied into the cell's strings, a
// null text becoming an empty one, so the caller can free the record's buffers right afterwards.
void FromRecord(const TABLECELL& r, TableCell* c) {
  c->alignment = r.alignment;
  c->topPen = r.topPen;
  c->bottomPen = r.bottomPen;
  c->leftPen = r.leftPen;
  c->rightPen = r.rightPen;
  c->brush = r.brush;
  c->font = r.font;
  c->format = r.format;
  c->columnSpan = r.columnSpan;
  c->rowSpan = r.rowSpan;
  c->hMargin = r.horizontalMargin;
  c->vMargin = r.verticalMargin;
  c->flags = r.flags;
  c->angle = r.angle;
  c->text = r.text ? r.text : "";
  c->text2 = r.text2 ? r.text2 : "";
}

}  // namespace

// Stores or reads the table, depending on the archive's direction. Both halves must keep the same
// order: name, user value, fonts, pens, brushes, formats, row and column counts, cells, widths,
// heights, then the base block. A field added to one half has to be added at the same place in the
// other.
void CTableBlock::NewSerialize(fc::CArchive& ar) {
  if (ar.IsStoring()) {
    // Must come before anything is written: it changes the lists as well as the cell indexes, and
    // both are stored below. Storing therefore renumbers the live table too.
    CompactLists();
    std::string name = GetName();
    fc::NewSerializeString(ar, &name);
    int32_t v = m_userValue;
    NewSerializeRec281(ar, &v);
    v = int32_t(m_fonts.size());
    NewSerializeRec281(ar, &v);
    for (const G_TEXTSTYLE& f : m_fonts) {
      // The font goes out inside a text format record, whose angle, alignment and margin are set
      // to 0 because a cell holds these itself.
      TEXTFORMAT tf{};
      static_cast<G_TEXTSTYLE&>(tf) = f;
      tf.angle = 0;
      tf.alignment = 0;
      tf.margin = 0;
      NewSerializeRec104(ar, &tf);
    }
    v = int32_t(m_pens.size());
    NewSerializeRec281(ar, &v);
    // The loop variable is a copy, so the record function gets a pointer it may write through
    // without touching the list.
    for (G_LINESTYLE p : m_pens) NewSerializeRec100(ar, &p);
    v = int32_t(m_brushes.size());
    NewSerializeRec281(ar, &v);
    for (uint32_t b : m_brushes) {
      int32_t c = int32_t(b);
      NewSerializeRec281(ar, &c);
    }
    v = int32_t(m_formats.size());
    NewSerializeRec281(ar, &v);
    for (const TableFormat& f : m_formats) {
      int32_t t = f.type;
      NewSerializeRec281(ar, &t);
      std::string s = f.text;
      fc::NewSerializeString(ar, &s);
    }
    v = m_rows;
    NewSerializeRec281(ar, &v);
    v = m_cols;
    NewSerializeRec281(ar, &v);
    // Cells are written column by column, as they lie in memory (index = row + column * rows).
    // Reading appends them in the same sequence, so this order is part of the stored form.
    for (const TableCell& c : m_cells) {
      TABLECELL r{};
      ToRecord(c, &r);
      // The texts go as the record's own string records.
      r.text = const_cast<char*>(c.text.empty() ? nullptr : c.text.c_str());
      // The pointers borrow the strings of the cell for the duration of the call, so nothing is
      // freed after writing.
      r.text2 = const_cast<char*>(c.text2.empty() ? nullptr : c.text2.c_str());
      NewSerializeRec297(ar, &r);
    }
    fc::NewSerializeIntArray(ar, m_cols, m_widths.data());
    fc::NewSerializeIntArray(ar, m_rows, m_heights.data());
    CBlock::NewSerialize(ar);
    return;
  }
  // Reading builds everything aside first, so that a bad record leaves the
  // table as it was.
  std::string name;
  fc::NewSerializeString(ar, &name);
  int32_t user = 0;
  NewSerializeRec281(ar, &user);
  std::vector<G_TEXTSTYLE> fonts;
  std::vector<G_LINESTYLE> pens;
  std::vector<uint32_t> brushes;
  std::vector<TableFormat> formats;
  std::vector<TableCell> cells;
  CTableBlock scratch;  // find-or-add of the lists
  scratch.DropHandle();
  // Whatever a new table starts with in these lists would shift the stored entries: with one
  // default font left in, the first stored font would become number 2 while the cells still say 1.
  scratch.m_fonts.clear();
  scratch.m_pens.clear();
  scratch.m_brushes.clear();
  for (int32_t i = 0, n = ReadCount(ar, 72); i < n; ++i) {
    TEXTFORMAT tf{};
    NewSerializeRec104(ar, &tf);
    G_TEXTSTYLE f = tf;
    // The angle belongs to the cell. Left in the font, it would make otherwise equal fonts
    // different list entries.
    f.angle = 0;
    scratch.FindOrAddFont(f);
  }
  for (int32_t i = 0, n = ReadCount(ar, 8); i < n; ++i) {
    G_LINESTYLE p{};
    NewSerializeRec100(ar, &p);
    scratch.FindOrAddPen(p);
  }
  for (int32_t i = 0, n = ReadCount(ar, 6); i < n; ++i) {
    int32_t c = 0;
    NewSerializeRec281(ar, &c);
    scratch.FindOrAddBrush(uint32_t(c));
  }
  for (int32_t i = 0, n = ReadCount(ar, 10); i < n; ++i) {
    int32_t t = 0;
    NewSerializeRec281(ar, &t);
    TableFormat f;
    // Just the low byte of the stored number counts as the type.
    f.type = uint8_t(t & 0xFF);
    fc::NewSerializeString(ar, &f.text);
    // An entry of type none is not added; FindOrAddFormat returns 0 for it.
    scratch.FindOrAddFormat(f);
  }
  int32_t rows = 0, cols = 0;
  NewSerializeRec281(ar, &rows);
  NewSerializeRec281(ar, &cols);
  // The limit 0x7FFF keeps row and column distances within the 16-bit spans of a cell. The product
  // is formed in 64 bits and compared with the file length at 31 bytes per cell, so a short file
  // cannot ask for a huge grid in the reservation below.
  if (rows <= 0 || cols <= 0 || rows > 0x7FFF || cols > 0x7FFF ||
      uint64_t(rows) * uint64_t(cols) > MaxRecords(ar, 31))
    fc::AfxThrowArchiveException(fc::CArchiveException::badSchema);
  std::vector<int32_t> widths, heights;
  try {
    cells.reserve(size_t(rows) * size_t(cols));
    widths.resize(size_t(cols));
    heights.resize(size_t(rows));
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported as an archive exception, the same type that bad data
    // raises here.
    fc::AfxThrowArchiveException(fc::CArchiveException::genericException);
  }
  for (int64_t i = 0; i < int64_t(rows) * cols; ++i) {
    TABLECELL r{};
    try {
      NewSerializeRec297(ar, &r);
    } catch (...) {
      // The record may already hold a text when reading it fails, so both buffers are released
      // before the exception goes on.
      x_free(r.text);
      x_free(r.text2);
      throw;
    }
    TableCell c;
    FromRecord(r, &c);
    x_free(r.text);
    x_free(r.text2);
    cells.push_back(std::move(c));
  }
  fc::NewSerializeIntArray(ar, cols, widths.data());
  fc::NewSerializeIntArray(ar, rows, heights.data());
  // The last read from the archive. The table's own members change after this line, so an
  // exception in any record before it leaves the grid and the lists untouched.
  CBlock::NewSerialize(ar);
  SetName(name.c_str());
  m_userValue = user;
  // The swaps hand the old contents to the local objects, which destroy them on return.
  m_fonts.swap(scratch.m_fonts);
  if (m_fonts.empty()) m_fonts.push_back(FontOf(1));
  m_pens.swap(scratch.m_pens);
  m_brushes.swap(scratch.m_brushes);
  m_formats.swap(scratch.m_formats);
  m_cells.swap(cells);
  m_widths.swap(widths);
  m_heights.swap(heights);
  m_rows = rows;
  m_cols = cols;
  // The old selection may name rows or columns that the new grid does not have.
  m_sel = CellRange();
  m_fontInUse = m_penInUse = -1;
  // Spans that leave the grid or name no anchor are cleared, then every
  // region is marked again from its anchor.
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_cols; ++c) {
      TableCell& x = At(r, c);
      // A span reaching past the grid is cut at the last column. With 4 columns, an anchor in
      // column 2 with span 5 gets 4 - 1 - 2 = 1; in the last column the span becomes 0. Rows are
      // treated alike.
      if (x.columnSpan > 0 && c + x.columnSpan >= m_cols) x.columnSpan = int16_t(m_cols - 1 - c);
      if (x.rowSpan > 0 && r + x.rowSpan >= m_rows) x.rowSpan = int16_t(m_rows - 1 - r);
      // A cell cannot start a region in one direction and be covered in the other, so mixed signs
      // turn it into a plain cell.
      if ((x.columnSpan > 0 && x.rowSpan < 0) || (x.columnSpan < 0 && x.rowSpan > 0)) x.columnSpan = x.rowSpan = 0;
    }
  RemarkRegions();
}

// ---- hit tests and tracking -----------------------------------------------------------------------

int CTableBlock::HitTest(GdiDC*, GdiPoint pt) {
  // A hit on the table's body must not continue as a border drag, so both border indexes are
  // reset. BeginTrackKeys chooses what to drag by them.
  m_rowBorderInDrag = m_colBorderInDrag = -1;
  GdiRectL r = GetRect();
  NormalizeRect(&r);
  return pt.x >= r.left && pt.x <= r.right && pt.y >= r.top && pt.y <= r.bottom;
}

// Finds what a press at the point would drag and leaves the answer in m_trackHandle and the border
// indexes, which BeginTrackKeys, Track and EndTrack go by. Corners (11) come first, then column
// borders (9), then row borders (10); 0 means nothing was hit. Where a column and a row border
// cross, the column wins.
int CTableBlock::HitTestHandles(GdiDC* dc, GdiPoint pt) {
  m_rowBorderInDrag = m_colBorderInDrag = -1;
  GdiRectL h = GetHandleExtent(dc);
  // At least one unit of reach remains even when the handle extent is zero. Borders use a quarter
  // of it: an extent of 20 catches corners within 20 units but borders within 5.
  const int hw = std::max(1, h.right), hh = std::max(1, h.bottom);
  GdiRectL r = GetRect();
  NormalizeRect(&r);
  const GdiPoint corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
  for (const GdiPoint& c : corners)
    if (std::abs(pt.x - c.x) <= hw && std::abs(pt.y - c.y) <= hh) return m_trackHandle = 11;
  // Borders are tried from the last one down, so of two within reach the later wins. A column of
  // width 0 can thus be pulled open again, since dragging border k widens column k - 1.
  if (pt.y >= r.top && pt.y <= r.bottom)
    for (int k = m_cols; k >= 0; --k)
      if (std::abs(pt.x - ColumnBorderX(k)) <= hw / 4) {
        m_colBorderInDrag = k;
        return m_trackHandle = 9;
      }
  if (pt.x >= r.left && pt.x <= r.right)
    for (int k = m_rows; k >= 0; --k)
      if (std::abs(pt.y - RowBorderY(k)) <= hh / 4) {
        m_rowBorderInDrag = k;
        return m_trackHandle = 10;
      }
  return m_trackHandle = 0;
}

// Draws with an inverting raster operation, so a second call with the same state erases the first.
// Callers therefore call it once before and once after changing the rectangle or the drag
// position; a change without the first call leaves a stale frame on screen.
void CTableBlock::DrawTrackFrame(GdiDC* dc) {
  if (!dc) return;
  const int rop = dc->SetROP2(GDI_R2_NOTXORPEN);
  GdiPen op = dc->SelectPen(GdiPen{GDI_PS_DOT, 0, 0});
  // The null brush keeps the interior of the rectangle from being inverted along with its outline.
  GdiBrush ob = dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  GdiRectL r = GetRect();
  dc->Rectangle(r.left, r.top, r.right, r.bottom);
  if (m_trackHandle != 11 && (m_rowBorderInDrag >= 0 || m_colBorderInDrag >= 0)) {
    GdiRectL a = m_viewArea;
    // A view area of zero width counts as not set.
    if (a.left == a.right) {
      a = GetRect();
      NormalizeRect(&a);
      a = {a.left - 500, a.top - 500, a.right + 500, a.bottom + 500};
    }
    if (m_rowBorderInDrag >= 0)
      DrawBorderLine(dc, a.left, m_rowDragPos, a.right, m_rowDragPos);
    else
      DrawBorderLine(dc, m_colDragPos, a.top, m_colDragPos, a.bottom);
  }
  dc->SelectBrush(ob);
  dc->SelectPen(op);
  dc->SetROP2(rop);
}

// Prepares one drag from the result of the last HitTestHandles or HitTest: a border drag when a
// border index is set, a move for a corner, otherwise a cell selection. The flags and keys are
// kept because Track and EndTrack refer to the values at the start.
int CTableBlock::BeginTrackKeys(GdiDC* dc, int x, int y, int flags, int keys) {
  m_trackFlags = flags;
  m_trackKeys = keys;
  // With flag 0x4000 the base block tracks the rectangle, and EndTrack later sizes the first cell
  // to it. The low byte of the flags is dropped for the base.
  if (flags & 0x4000) return CBlock::BeginTrack(dc, x, y, flags & 0xFF00);
  m_trackOrigin = {x, y};
  m_trackPrev = GetRect();
  const bool ctrl = keys & 8;
  const int h = m_trackHandle;
  if (m_rowBorderInDrag >= 0 && h != 11) {
    const int k = std::min(m_rowBorderInDrag, m_rows);
    const int pos = RowBorderY(k);
    // m_rowDragPos follows the mouse while m_dragStart stays, so that EndTrack can work out the
    // whole distance.
    m_rowDragPos = m_dragStart = pos;
    // The y axis points up, so border 0 has the largest y. The lower limit leaves the first row 5
    // units: at y 1000 with height 60 it is 1000 - 60 + 5 = 945, and 60 + (945 - 1000) = 5.
    if (k == 0) {
      m_rowDragMax = 5000;
      m_rowDragMin = pos - m_heights[0] + 5;
    } else if (k < m_rows) {
      // The row above the border keeps at least 5 units. With Ctrl the row below pays for the
      // change, so it limits the drag as well. Without Ctrl the limit is -10000, which EndTrack
      // also reads as the sign that the row below keeps its height; the two places must use the
      // same number.
      m_rowDragMax = pos + m_heights[size_t(k - 1)] - 5;
      m_rowDragMin = ctrl ? pos - m_heights[size_t(k)] + 5 : -10000;
    } else {
      m_rowDragMax = pos + m_heights[size_t(k - 1)] - 5;
      m_rowDragMin = ctrl ? pos - 5000 : -10000;
    }
    DrawTrackFrame(dc);
  } else if (m_colBorderInDrag >= 0 && h != 11) {
    const int k = std::min(m_colBorderInDrag, m_cols);
    const int pos = ColumnBorderX(k);
    m_colDragPos = m_dragStart = pos;
    if (k == 0) {
      // Columns mirror the rows with x growing to the right; here the value 10000 in m_colDragMax
      // marks a drag without Ctrl.
      m_colDragMin = -5000;
      m_colDragMax = pos + m_widths[0] - 5;
    } else if (k < m_cols) {
      m_colDragMin = pos - m_widths[size_t(k - 1)] + 5;
      m_colDragMax = ctrl ? pos + m_widths[size_t(k)] - 5 : 10000;
    } else {
      m_colDragMin = pos - m_widths[size_t(k - 1)] + 5;
      m_colDragMax = ctrl ? pos + 5000 : 10000;
    }
    DrawTrackFrame(dc);
  } else {
    m_rowBorderInDrag = m_colBorderInDrag = -1;
    // A cell selection starts as a single point, and Track stretches it to the mouse. A corner
    // move does not use this rectangle.
    if (!((flags & TRACK_RESIZE) && (flags & TRACK_MOVE) && h == 11)) m_dragRect = {x, y, x, y};
    DrawTrackFrame(dc);
  }
  return 1;
}

int CTableBlock::Track(GdiDC* dc, int x, int y, int flags) {
  if (m_trackFlags & 0x4000) return CBlock::Track(dc, x, y, flags & 0xFF00);
  // Without movement there is nothing to redraw, and erasing and drawing the same line would just
  // flicker.
  if (x == m_trackOrigin.x && y == m_trackOrigin.y) return 1;
  const int dx = x - m_trackOrigin.x, dy = y - m_trackOrigin.y;
  if (m_rowBorderInDrag >= 0) {
    DrawTrackFrame(dc);
    // std::clamp needs its lower limit not above the upper one. With Ctrl and two rows of height 3
    // the limits are pos + 2 and pos - 2, so the smaller is taken as the lower one.
    m_rowDragPos = std::clamp(m_rowDragPos + dy, std::min(m_rowDragMin, m_rowDragMax), m_rowDragMax);
    DrawTrackFrame(dc);
  } else if (m_colBorderInDrag >= 0) {
    DrawTrackFrame(dc);
    m_colDragPos = std::clamp(m_colDragPos + dx, m_colDragMin, std::max(m_colDragMin, m_colDragMax));
    DrawTrackFrame(dc);
  } else if ((flags & TRACK_RESIZE) && (flags & TRACK_MOVE) && m_trackHandle == 11) {
    DrawTrackFrame(dc);
    GdiRectL r = GetRect();
    SetRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
    DrawTrackFrame(dc);
  } else {
    m_dragRect.right = x;
    m_dragRect.bottom = y;
    // With Ctrl held at the start, the present selection is included. As the result replaces
    // m_sel, such a selection can grow during the drag but not shrink.
    CellRange range = CellRangeFromRect(m_dragRect, m_trackKeys & 8);
    if (!range.Empty() && !(range == m_sel)) {
      // The old selection has to be erased while m_sel still describes it, because drawing it
      // again is what removes it.
      DrawCellSelection(dc);
      m_sel = range;
      DrawCellSelection(dc);
    }
  }
  // Distances are taken from the previous point, not from the start of the drag, so the origin
  // moves along.
  m_trackOrigin = {x, y};
  return 1;
}

// Ends the drag that BeginTrackKeys began and returns the area to repaint, also through `out` when
// given. A border drag changes the sizes here for the first time, since Track moves just the line;
// a cell selection was already set by Track and needs no step of its own.
GdiRectL CTableBlock::EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags) {
  if (m_trackFlags & 0x4000) {
    CBlock::EndTrack(nullptr, dc, x, y, flags & 0xFF00);
    GdiRectL r = GetRect();
    NormalizeRect(&r);
    // A rectangle under 50 units in both directions, such as a plain click, becomes 200 wide and
    // 50 high with its upper left corner kept. From left 100 and bottom 1000 it gets x 100 to 300
    // and y 950 to 1000.
    if (r.bottom - r.top < 50 && r.right - r.left < 50) r = {r.left, r.bottom - 50, r.left + 200, r.bottom};
    SetRect(r.left, r.top, r.right, r.bottom);
    // The first row and the first column take the whole rectangle, so this path counts on a table
    // of one cell.
    m_heights[0] = r.bottom - r.top;
    m_widths[0] = r.right - r.left;
    m_trackFlags = 0;
    CallTableOnNewCallback(GetHandle());
    GdiRectL none{0, 0, 0, 0};
    if (out) *out = none;
    return none;
  }
  const int h = m_trackHandle;
  if (m_rowBorderInDrag >= 0 && h != 11) {
    const int k = std::min(m_rowBorderInDrag, m_rows);
    // The point of release may differ from the last one Track saw, so the remaining distance is
    // added under the same limits.
    const int p = std::clamp(m_rowDragPos + (y - m_trackOrigin.y), std::min(m_rowDragMin, m_rowDragMax), m_rowDragMax);
    const int o = m_dragStart;
    // The sizes must be recorded before the lines below change them.
    SaveUndoState(UNDO_TABLE_SIZES, 0);
    if (k == 0) {
      m_heights[0] += p - o;
      GdiRectL r = GetRect();
      NormalizeRect(&r);
      // The upper edge moves to the new position. From 1000 to 1020 the first row grows from 60 to
      // 80 and the rows below it stay where they are.
      SetRect(r.left, r.top, r.right, p);
    } else if (k < m_rows) {
      // Moving a border down lowers y, hence o - p: from 940 to 920 a row of 60 becomes 80. With
      // Ctrl the row below gives up the same 20, so the borders after it do not move.
      m_heights[size_t(k - 1)] += o - p;
      if (m_rowDragMin != -10000) m_heights[size_t(k)] -= o - p;
    } else {
      m_heights[size_t(k - 1)] += o - p;
    }
    DrawTrackFrame(dc);
    RecalcLayout();
    // Cleared between the two calls, so that the second draws the plain frame without a border
    // line.
    m_rowBorderInDrag = -1;
    DrawTrackFrame(dc);
  } else if (m_colBorderInDrag >= 0 && h != 11) {
    const int k = std::min(m_colBorderInDrag, m_cols);
    const int p = std::clamp(m_colDragPos + (x - m_trackOrigin.x), m_colDragMin, std::max(m_colDragMin, m_colDragMax));
    const int o = m_dragStart;
    SaveUndoState(UNDO_TABLE_SIZES, 0);
    if (k == 0) {
      // The left edge works the other way round: moving it to a smaller x widens the first column.
      m_widths[0] += o - p;
      GdiRectL r = GetRect();
      NormalizeRect(&r);
      SetRect(p, r.top, r.right, r.bottom);
    } else if (k < m_cols) {
      m_widths[size_t(k - 1)] += p - o;
      if (m_colDragMax != 10000) m_widths[size_t(k)] -= p - o;
    } else {
      m_widths[size_t(k - 1)] += p - o;
    }
    DrawTrackFrame(dc);
    RecalcLayout();
    m_colBorderInDrag = -1;
    DrawTrackFrame(dc);
  } else if ((flags & TRACK_RESIZE) && (flags & TRACK_MOVE) && h == 11) {
    const int dx = x - m_trackOrigin.x, dy = y - m_trackOrigin.y;
    GdiRectL r = GetRect();
    r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    NormalizeRect(&r);
    SetRect(r.left, r.top, r.right, r.bottom);
  }
  m_trackOrigin = {x, y};
  LogicalToWorld();
  m_undoBatch = 0;
  m_trackFlags = 0;
  GdiRectL inv = GetInvalidRect();
  if (out) *out = inv;
  return inv;
}

// ---- cell selection -----------------------------------------------------------------------------

bool CTableBlock::CellFromPoint(GdiPoint pt, int* row, int* col) const {
  // Covered cells are refused by GetCellRect, while an anchor reports its whole region, so a point
  // in a merged region yields the anchor. Edges count as inside; on a shared border the cell met
  // first wins, the lower row and then the lower column. Without a hit, row and col are left
  // unset.
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_cols; ++c) {
      GdiRectL rc;
      if (!GetCellRect(r, c, &rc, false)) continue;
      NormalizeRect(&rc);
      if (pt.x >= rc.left && pt.x <= rc.right && pt.y >= rc.top && pt.y <= rc.bottom) {
        *row = r;
        *col = c;
        return true;
      }
    }
  return false;
}

// Returns the smallest range around all cells the rectangle touches, optionally with the present
// selection. It is a bounding box: cell (0,0) selected and cell (2,3) touched give rows 0 to 2 and
// columns 0 to 3, twelve cells. When nothing is touched or included, the range is empty.
CellRange CTableBlock::CellRangeFromRect(GdiRectL q, bool withSelection) const {
  NormalizeRect(&q);
  CellRange u;
  auto add = [&](const CellRange& x) {
    if (u.Empty()) {
      u = x;
      return;
    }
    u.firstCol = std::min(u.firstCol, x.firstCol);
    u.firstRow = std::min(u.firstRow, x.firstRow);
    u.lastCol = std::max(u.lastCol, x.lastCol);
    u.lastRow = std::max(u.lastRow, x.lastRow);
  };
  if (withSelection && !m_sel.Empty()) add(m_sel);
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_cols; ++c) {
      GdiRectL rc;
      CellRange reg;
      if (!GetCellRect(r, c, &rc, false, &reg)) continue;
      NormalizeRect(&rc);
      if (Overlap(rc, q)) add(reg);
    }
  return u;
}

void CTableBlock::DrawCellSelection(GdiDC* dc) {
  if (!dc || m_sel.Empty()) return;
  const int rop = dc->SetROP2(GDI_R2_NOTXORPEN);
  GdiPen op = dc->SelectPen(GdiPen{GDI_PS_DOT, 0, 0xFFFFFF});
  // Under this raster operation the black brush inverts the interior, whereas the white pen leaves
  // pixels as they are. Drawing twice restores the screen.
  GdiBrush ob = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, 0, 0});
  for (int r = m_sel.firstRow; r <= m_sel.lastRow; ++r)
    for (int c = m_sel.firstCol; c <= m_sel.lastCol; ++c) {
      GdiRectL rc;
      // A merged region is drawn once, through its anchor. Drawing it for its covered cells too
      // would invert it several times and could cancel it out.
      if (GetCellRect(r, c, &rc, false)) dc->Rectangle(rc.left, rc.top, rc.right, rc.bottom);
    }
  dc->SelectBrush(ob);
  dc->SelectPen(op);
  dc->SetROP2(rop);
}

// Needs a selected block and refuses key flag 4. A plain click replaces the selection and returns
// 1; with Ctrl the range is extended to the cell and the result is 0.
int CTableBlock::SelectCellAt(GdiDC* dc, int keys, GdiPoint pt) {
  if ((keys & 4) || !(m_state & BLOCK_SELECTED)) return 0;
  // Without key flag 1, a point inside the selection leaves it alone, so a whole range stays
  // selected rather than shrinking to the cell under the point.
  if (!(keys & 1) && !m_sel.Empty()) {
    int r, c;
    if (CellFromPoint(pt, &r, &c) && r >= m_sel.firstRow && r <= m_sel.lastRow && c >= m_sel.firstCol &&
        c <= m_sel.lastCol)
      return 1;
  }
  int r, c;
  if (!CellFromPoint(pt, &r, &c)) return 0;
  const TableCell& cell = At(r, c);
  DrawCellSelection(dc);
  if (!(keys & 8)) {
    // An anchor selects its whole region: one at column 1 with span 2 gives columns 1 to 3. A
    // plain cell has span 0 and selects itself.
    m_sel = {c, r, c + std::max<int>(cell.columnSpan, 0), r + std::max<int>(cell.rowSpan, 0)};
    DrawCellSelection(dc);
    return 1;
  }
  if (m_sel.Empty()) {
    m_sel = {c, r, c, r};
  } else {
    m_sel.firstCol = std::min(m_sel.firstCol, c);
    m_sel.firstRow = std::min(m_sel.firstRow, r);
    m_sel.lastCol = std::max(m_sel.lastCol, c + std::max<int>(cell.columnSpan, 0));
    m_sel.lastRow = std::max(m_sel.lastRow, r + std::max<int>(cell.rowSpan, 0));
  }
  DrawCellSelection(dc);
  return 0;
}

void CTableBlock::DrawGuideLines(GdiDC* dc) {
  if (!dc) return;
  const int rop = dc->SetROP2(GDI_R2_NOTXORPEN);
  GdiPen op = dc->SelectPen(GdiPen{GDI_PS_DOT, 0, 0x7F7F7F});
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_cols; ++c) {
      GdiRectL rc;
      if (GetCellRect(r, c, &rc, false)) DrawCellBorders(0, rc, r, c, true, dc);
    }
  dc->SelectPen(op);
  dc->SetROP2(rop);
}

void CTableBlock::DrawSelection(GdiDC* dc, int show) {
  // Selection marks belong on the screen, so PDF and printer contexts are left out.
  if (!dc || (m_attributes & 0x100) || dc->Kind() == GdiKind::Pdf || dc->Kind() == GdiKind::Printer) return;
  DrawGuideLines(dc);
  GdiRectL h = GetHandleExtent(dc);
  GdiRectL r = GetRect();
  NormalizeRect(&r);
  const int rop = dc->SetROP2(GDI_R2_NOTXORPEN);
  GdiPen op = dc->SelectPen(GdiPen{GDI_PS_SOLID, 0, 0});
  GdiBrush ob = dc->SelectBrush(show ? GdiBrush{GDI_BS_SOLID, 0x00FFFF, 0} : GdiBrush{GDI_BS_NULL, 0, 0});
  const GdiPoint corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
  // The handle extent is relative to a corner, so it is added to each of the four.
  for (const GdiPoint& c : corners) dc->Rectangle(c.x + h.left, c.y + h.top, c.x + h.right, c.y + h.bottom);
  dc->SelectBrush(ob);
  dc->SelectPen(op);
  dc->SetROP2(rop);
  if (show) DrawCellSelection(dc);
}

// ---- commands on the selected cells ---------------------------------------------------------------

template <class F>
void CTableBlock::ForSelected(F f) {
  // Calls f on the selected cells that are not covered; a merged region is thus handled once, by
  // its anchor. The range is cut to the grid, so an index beyond it does not reach At.
  if (m_sel.Empty()) return;
  for (int r = std::max(0, m_sel.firstRow); r <= std::min(m_sel.lastRow, m_rows - 1); ++r)
    for (int c = std::max(0, m_sel.firstCol); c <= std::min(m_sel.lastCol, m_cols - 1); ++c)
      if (!At(r, c).IsCovered()) f(At(r, c));
}

int CTableBlock::ClearSelectedTexts() {
  if (m_sel.Empty()) return 0;
  // The contents are recorded before they change. The second texts are not cleared.
  RecordContent();
  ForSelected([](TableCell& c) { c.text.clear(); });
  RecalcLayout();
  return 1;
}

int CTableBlock::GetCharFormat(void* p) {
  auto* cf = static_cast<CHARFORMAT*>(p);
  // The first cell must not be covered: ForSelected would skip it, and the record would then start
  // from some other cell.
  if (!cf || m_sel.Empty() || !Inside(m_sel.firstRow, m_sel.firstCol) || !Inside(m_sel.lastRow, m_sel.lastCol) ||
      At(m_sel.firstRow, m_sel.firstCol).IsCovered())
    return 0;
  // A record that already holds a format is narrowed where the selection
  // differs from it; an empty one is filled from the first cell.
  ForSelected([&](TableCell& c) {
    TEXTFORMAT tf{};
    static_cast<G_TEXTSTYLE&>(tf) = FontOf(c.font);
    TextFormatToCharFormat(tf, cf);
  });
  return 1;
}

GdiRectL CTableBlock::SetCharFormat(const void* p) {
  const auto* cf = static_cast<const CHARFORMAT*>(p);
  GdiRectL before = GetInvalidRect();
  if (!cf || m_sel.Empty()) return before;
  RecordContent();
  ForSelected([&](TableCell& c) {
    // The change starts from the cell's own font, so cells with different fonts are converted one
    // by one and may end with different list entries. The angle is taken out again because the
    // cell holds it.
    TEXTFORMAT tf{};
    static_cast<G_TEXTSTYLE&>(tf) = FontOf(c.font);
    CharFormatToTextFormat(*cf, &tf);
    G_TEXTSTYLE f = tf;
    f.angle = 0;
    c.font = uint16_t(FindOrAddFont(f));
  });
  m_fontInUse = -1;
  RecalcLayout();
  // The layout may have changed the table's size, so the area before and the area after both need
  // repainting.
  return Unite(before, GetInvalidRect());
}

// Returns the common alignment byte of the selection, 1000 when the cells differ and 0 without a
// usable selection. Covered cells do not take part in the comparison.
int CTableBlock::GetCellAlignment() const {
  if (m_sel.Empty() || !Inside(m_sel.firstRow, m_sel.firstCol) || !Inside(m_sel.lastRow, m_sel.lastCol)) return 0;
  const int first = At(m_sel.firstRow, m_sel.firstCol).alignment;
  for (int r = m_sel.firstRow; r <= m_sel.lastRow; ++r)
    for (int c = m_sel.firstCol; c <= m_sel.lastCol; ++c)
      if (!At(r, c).IsCovered() && At(r, c).alignment != first) return 1000;
  return first;
}

GdiRectL CTableBlock::SetCellHAlignment(int value) {
  if (m_sel.Empty()) return GetRect();
  RecordContent();
  // The low three bits hold the horizontal part and the rest is kept. From 12 with value 2: 12 &
  // ~7 = 8, and 8 | 2 = 10.
  ForSelected([&](TableCell& c) { c.alignment = uint8_t((c.alignment & ~7) | (value & 7)); });
  return GetRect();
}

GdiRectL CTableBlock::SetCellAlignment(int value) {
  if (m_sel.Empty()) return GetRect();
  RecordContent();
  ForSelected([&](TableCell& c) { c.alignment = uint8_t(value); });
  return GetRect();
}

int CTableBlock::AlignmentOfCommand(int command) {
  // The bytes combine 8, 16 or 32 for the vertical part with 4, 2 or 1 for the horizontal one.
  // Command 32974 is entry 4, that is 18 = 16 + 2.
  static const int kBytes[9] = {12, 10, 9, 20, 18, 17, 36, 34, 33};
  return command >= 32970 && command <= 32978 ? kBytes[command - 32970] : 0;
}

GdiRectL CTableBlock::SetSelectedCellsColor(uint32_t color) {
  if (m_sel.Empty()) return GetRect();
  RecordContent();
  // A value above 24 bits means no fill and gives index 0. The color is looked up once, as all
  // selected cells get the same index.
  const uint16_t brush = color >= 0x1000000 ? 0 : uint16_t(FindOrAddBrush(color));
  ForSelected([&](TableCell& c) { c.brush = brush; });
  return GetRect();
}

// Calls f on every pen byte the border command addresses.
void CTableBlock::ForEachAddressedLine(int command, const std::function<void(uint8_t&)>& f) {
  // A border between two cells is addressed through the upper pen of the lower cell or the left
  // pen of the right one; bottom and right pens serve at the edge of the grid. GetFrameLineState
  // and SetFrameLines both go through here, so they agree on the lines of a command.
  if (m_sel.Empty()) return;
  const int r0 = std::max(0, m_sel.firstRow), r1 = std::min(m_sel.lastRow, m_rows - 1);
  const int c0 = std::max(0, m_sel.firstCol), c1 = std::min(m_sel.lastCol, m_cols - 1);
  // A region counts with its full span: in a grid of 5 rows, an anchor in row 3 with row span 1
  // reaches row 4, the last one.
  auto reachesLastRow = [&](int r, int c) { return r + std::max<int>(At(r, c).rowSpan, 0) >= m_rows - 1; };
  auto reachesLastCol = [&](int r, int c) { return c + std::max<int>(At(r, c).columnSpan, 0) >= m_cols - 1; };
  // The non-covered cell below (right of) the range at that column (row).
  auto below = [&](int c) -> TableCell* {
    if (r1 + 1 >= m_rows) return nullptr;
    int ar = r1 + 1, ac = c;
    // A covered neighbour is replaced by its anchor. Two columns above one merged region therefore
    // pass the same pen to f twice, so f must tolerate repeats.
    if (At(ar, ac).IsCovered()) GetAnchorCell(ar, ac, &ar, &ac);
    return &At(ar, ac);
  };
  auto right = [&](int r) -> TableCell* {
    if (c1 + 1 >= m_cols) return nullptr;
    int ar = r, ac = c1 + 1;
    if (At(ar, ac).IsCovered()) GetAnchorCell(ar, ac, &ar, &ac);
    return &At(ar, ac);
  };
  auto bottomLines = [&] {
    for (int c = c0; c <= c1; ++c) {
      if (reachesLastRow(r1, c))
        f(At(r1, c).bottomPen);
      else if (TableCell* b = below(c))
        f(b->topPen);
    }
  };
  auto rightLines = [&] {
    for (int r = r0; r <= r1; ++r) {
      if (reachesLastCol(r, c1))
        f(At(r, c1).rightPen);
      else if (TableCell* x = right(r))
        f(x->leftPen);
    }
  };
  switch (command) {
    case kvcmd::ID_BORDER_OUTSIDE_BORDER:
      for (int c = c0; c <= c1; ++c) f(At(r0, c).topPen);
      for (int r = r0; r <= r1; ++r) f(At(r, c0).leftPen);
      bottomLines();
      rightLines();
      break;
    case kvcmd::ID_BORDER_ALL_LINES:
    case kvcmd::ID_BORDER_NO_BORDER:
      // All four pens of the cells are addressed, and below them the facing pens of the
      // neighbours: a line left in a neighbour's pen would otherwise remain on the outer border.
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
          TableCell& x = At(r, c);
          f(x.topPen);
          f(x.bottomPen);
          f(x.leftPen);
          f(x.rightPen);
        }
      for (int c = c0; c <= c1; ++c)
        if (TableCell* b = below(c)) f(b->topPen);
      for (int r = r0; r <= r1; ++r)
        if (TableCell* x = right(r)) f(x->leftPen);
      break;
    case kvcmd::ID_BORDER_TOP_LINE:
      for (int c = c0; c <= c1; ++c) f(At(r0, c).topPen);
      break;
    case kvcmd::ID_BORDER_LEFT_LINE:
      for (int r = r0; r <= r1; ++r) f(At(r, c0).leftPen);
      break;
    case kvcmd::ID_BORDER_INSIDE_HORIZONTAL:
      // Starting at the second row leaves out the upper edge: a range of 3 rows has 2 inner lines,
      // the upper pens of its second and third rows.
      for (int r = r0 + 1; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) f(At(r, c).topPen);
      break;
    case kvcmd::ID_BORDER_ALL_INSIDE_LINES:
      for (int r = r0 + 1; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) f(At(r, c).topPen);
      for (int r = r0; r <= r1; ++r)
        for (int c = c0 + 1; c <= c1; ++c) f(At(r, c).leftPen);
      break;
    case kvcmd::ID_BORDER_BOTTOM_LINE: bottomLines(); break;
    case kvcmd::ID_BORDER_RIGHT_LINE: rightLines(); break;
    case kvcmd::ID_BORDER_INSIDE_VERTICAL:
      for (int r = r0; r <= r1; ++r)
        for (int c = c0 + 1; c <= c1; ++c) f(At(r, c).leftPen);
      break;
    default: break;
  }
}

// Returns 2 when the command does not apply, 1 when at least one addressed line has no pen and 0
// when all have one. SetFrameLines uses this to switch lines on or off.
int CTableBlock::GetFrameLineState(int command) const {
  if (m_sel.Empty()) return 0;
  const bool oneRow = m_sel.firstRow == m_sel.lastRow, oneCol = m_sel.firstCol == m_sel.lastCol;
  // These commands address lines between cells, which do not exist in a single row, a single cell
  // or a single column respectively.
  if ((command == 33824 && oneRow) || (command == 33825 && oneRow && oneCol) || (command == 33829 && oneCol)) return 2;
  if (command == 33826) return 1;
  if (command < 33820 || command > 33829) return 2;
  int missing = 0;
  // The walk is not const, but this callback just counts pens of 0. A pen counted twice does not
  // matter, since the result depends on zero or not zero.
  const_cast<CTableBlock*>(this)->ForEachAddressedLine(command, [&](uint8_t& p) { missing += p == 0; });
  return missing ? 1 : 0;
}

GdiRectL CTableBlock::SetFrameLines(int command, uint32_t color, int width, int style) {
  if (m_sel.Empty()) return GetRect();
  RecordContent();
  const int state = GetFrameLineState(command);
  if (state == 2) return GetRect();
  uint8_t value = 0;
  // State 1 sets the pen on all addressed lines, even on those that had another one; state 0
  // removes them all. Command 33826 reports state 1 too but is excluded here, so its value stays 0
  // and it clears the lines.
  if (state == 1 && command != 33826) {
    const int index = FindOrAddPen(G_LINESTYLE{style, width, color});
    // Cells hold pen indexes in one byte. Uncapped, index 256 would wrap to 0, which means no
    // line.
    value = uint8_t(std::min(index, 255));
  }
  ForEachAddressedLine(command, [&](uint8_t& p) { p = value; });
  m_penInUse = -1;
  return GetRect();
}

// ---- the new-table hook --------------------------------------------------------------------------

double CTableBlock::CallTableOnNewCallback(int handle) {
  Datum* args = nullptr;
  CallInfo ci{};
  if (!ql_CreateArgs(&args, 1, 0, 1, &ci)) return 0;
  // Argument arrays are used from index 1, here for the table's handle. If the number cannot be
  // stored, the arguments are freed before leaving.
  if (!ql_Number(&args[1], handle)) {
    ql_FreeArgs(args, nullptr, &ci);
    return 0;
  }
  Datum* results = nullptr;
  const int ran = vn_ExecuteFunction("TableOnNewCallback", args, &results, &ci);
  double value = 0;
  // A result is used when the call ran and returned a real matrix with at least one element; its
  // first element is at index 1. Anything else leaves the value at 0.
  if (ran && results && results[1].type == DT_REAL_MATRIX && results[1].u.m.count >= 1) value = results[1].u.m.re[1];
  // The results are handed over for freeing just when the function ran.
  ql_FreeArgs(args, ran ? results : nullptr, &ci);
  return value;
}
