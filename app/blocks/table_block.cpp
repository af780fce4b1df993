// The table block: lists, cells, layout, drawing and undo states.
#include "table_block.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "model/shell_services.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "model/snapshot_bytes.h"
#include "model/text_block.h"
#include "style_objects.h"
#include "xlib/x_ascii.h"
#include "xlib/x_mem.h"

// Keeps a table as a column-major cell grid, with row heights and column widths, and lists of
// fonts, pens, brushes and formats that cells name by one-based index. A merged region is held in
// the cells: the anchor stores how many further rows and columns it takes, a covered cell stores
// its offset back as zero or negative spans. Grid operations rebuild the cell array, repair the
// spans, then run the layout, which sets automatic sizes and refits the block rectangle. Drawing
// reads all of this in passes of fills, texts and borders. Undo saves either the sizes or a whole
// copy of the table.
FC_IMPLEMENT_SERIAL(CTableBlock, nullptr, 0)

namespace {

// Bounds one line of cell text, its closing zero included, both when measuring and when drawing.
constexpr size_t kLineBuffer = 2048;

// Compares the two records in their byte form, so padding inside the structs cannot make equal
// fonts look different.
bool SameFont(const G_TEXTSTYLE& a, const G_TEXTSTYLE& b) {
  uint8_t x[G_TEXTSTYLE_BYTES], y[G_TEXTSTYLE_BYTES];
  G_TextStyleToBytes(&a, x);
  G_TextStyleToBytes(&b, y);
  return std::memcmp(x, y, sizeof x) == 0;
}

bool SamePen(const G_LINESTYLE& a, const G_LINESTYLE& b) {
  return a.style == b.style && a.width == b.width && a.color == b.color;
}

G_TEXTSTYLE TableDefaultFont() {
  G_TEXTSTYLE f = DefaultFont();
  f.pitchAndFamily = 0x22;
  return f;
}

// The lines of a text, each cut to 2047 characters.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> out;
  char buf[kLineBuffer];
  const char* p = text.c_str();
  size_t n;
  // GetTextLine returns how far to advance to the next line, and 0 ends the loop.
  while ((n = GetTextLine(p, buf, sizeof buf)) != 0) {
    out.emplace_back(buf);
    p += n;
  }
  return out;
}

// A number read from the start of the text (strtod); whole: nothing but
// white space after it.
bool ReadNumber(const std::string& s, bool whole, double* v) {
  // The result goes to *v only on success, so a caller's value survives a failed read. With whole
  // set, "12 " gives 12 and "3.1x" fails; without it "3.1x" gives 3.1. An empty text fails either
  // way.
  const char* b = s.c_str();
  char* end = nullptr;
  double x = std::strtod(b, &end);
  if (end == b) return false;
  if (whole)
    for (const char* p = end; *p; ++p)
      if (!x_ascii_isspace(static_cast<unsigned char>(*p))) return false;
  *v = x;
  return true;
}

}  // namespace

// ---- construction -----------------------------------------------------------------------

void CTableBlock::SetDefaults() {
  // On empty lists these calls make entry 1 of the font, pen and brush lists. The -1 marks say
  // that nothing is selected in the drawing context yet.
  FindOrAddFont(TableDefaultFont());
  FindOrAddPen(G_LINESTYLE{0, 1, 0});
  FindOrAddBrush(0xFFFFFF);
  m_penInUse = m_fontInUse = -1;
}

// The object starts with one reference of its own, given back through Release, and with its own
// script handle. The starting rectangle runs downwards from y = 0 to y = -60, since y grows
// upwards here.
CTableBlock::CTableBlock() {
  SetDefaults();
  AddRef();
  m_handle = objreg_create_handle(OBJ_TABLE, this, nullptr);
  m_rect = {0, -60, 150, 0};
}

// The copy gets its own reference and handle and belongs to no page: the owner, the selected and
// inserted flags and the page of its maps are cleared. If the table data cannot be copied for lack
// of memory, it falls back to the default lists.
CTableBlock::CTableBlock(const CTableBlock& other) : CBlock(other) {
  AddRef();
  m_handle = objreg_create_handle(OBJ_TABLE, this, nullptr);
  m_penInUse = m_fontInUse = -1;
  if (!CopyTableData(other)) SetDefaults();
  m_owner = nullptr;
  m_state = uint16_t(m_state & ~(BLOCK_SELECTED | BLOCK_INSERTED));
  m_maps->SetPage(nullptr, nullptr);
}

CTableBlock::~CTableBlock() {
  FreeAllRecords();
  if (m_batchCopy) m_batchCopy->Release();
}

// Overwrites this table in place, keeping its handle. The undo batch mark and the second-text
// display are reset rather than taken from the source.
void CTableBlock::CopyTableFrom(const CTableBlock& src) {
  m_undoBatch = 0;
  m_showSecondTexts = 0;
  CBlock::CopyFrom(src);
  CopyTableData(src);
}

// Everything that may run out of memory is built in local vectors first and swapped in afterwards,
// so a failed copy returns false with the old cells, sizes and lists still in place.
bool CTableBlock::CopyTableData(const CTableBlock& src) {
  try {
    std::vector<TableCell> cells = src.m_cells;
    std::vector<int32_t> widths = src.m_widths, heights = src.m_heights;
    std::vector<G_TEXTSTYLE> fonts;
    std::vector<G_LINESTYLE> pens;
    std::vector<uint32_t> brushes;
    std::vector<TableFormat> formats;
    for (const auto& f : src.m_fonts)
      if (std::none_of(fonts.begin(), fonts.end(), [&](const G_TEXTSTYLE& g) { return SameFont(f, g); }))
        fonts.push_back(f);
    for (const auto& p : src.m_pens)
      if (std::none_of(pens.begin(), pens.end(), [&](const G_LINESTYLE& q) { return SamePen(p, q); }))
        pens.push_back(p);
    for (uint32_t b : src.m_brushes)
      if (std::find(brushes.begin(), brushes.end(), b) == brushes.end()) brushes.push_back(b);
    for (const auto& f : src.m_formats)
      if (f.type != TABLE_FORMAT_NONE && std::find(formats.begin(), formats.end(), f) == formats.end())
        formats.push_back(f);
    m_cells.swap(cells);
    m_widths.swap(widths);
    m_heights.swap(heights);
    m_fonts.swap(fonts);
    m_pens.swap(pens);
    m_brushes.swap(brushes);
    m_formats.swap(formats);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A table keeps at least one font, because font index 0 means the first entry.
  if (m_fonts.empty()) m_fonts.push_back(TableDefaultFont());
  m_rows = src.m_rows;
  m_cols = src.m_cols;
  m_sel = src.m_sel;
  m_dragRect = src.m_dragRect;
  m_colDragPos = src.m_colDragPos, m_colDragMax = src.m_colDragMax, m_colDragMin = src.m_colDragMin;
  m_rowDragPos = src.m_rowDragPos, m_rowDragMin = src.m_rowDragMin, m_rowDragMax = src.m_rowDragMax;
  m_rowBorderInDrag = src.m_rowBorderInDrag;
  m_colBorderInDrag = src.m_colBorderInDrag;
  m_userValue = src.m_userValue;
  m_penInUse = m_fontInUse = -1;
  return true;
}

// ---- lists ---------------------------------------------------------------------------------

int CTableBlock::FindOrAddFont(const G_TEXTSTYLE& font) {
  for (size_t i = 0; i < m_fonts.size(); ++i)
    if (SameFont(m_fonts[i], font)) return int(i + 1);
  m_fonts.push_back(font);
  return int(m_fonts.size());
}

int CTableBlock::FindOrAddPen(const G_LINESTYLE& pen) {
  for (size_t i = 0; i < m_pens.size(); ++i)
    if (SamePen(m_pens[i], pen)) return int(i + 1);
  m_pens.push_back(pen);
  return int(m_pens.size());
}

int CTableBlock::FindOrAddBrush(uint32_t color) {
  for (size_t i = 0; i < m_brushes.size(); ++i)
    if (m_brushes[i] == color) return int(i + 1);
  m_brushes.push_back(color);
  return int(m_brushes.size());
}

// A format of type none is not stored: its index is 0, which FormatOf answers with null.
int CTableBlock::FindOrAddFormat(const TableFormat& format) {
  if (format.type == TABLE_FORMAT_NONE) return 0;
  for (size_t i = 0; i < m_formats.size(); ++i)
    if (m_formats[i] == format) return int(i + 1);
  m_formats.push_back(format);
  return int(m_formats.size());
}

// Gives a usable font for every index: the low byte counts, 0 means the first font and an index
// past the end means the last. With three fonts, index 7 gives the third. The reference points
// into m_fonts, so adding a font may invalidate it.
const G_TEXTSTYLE& CTableBlock::FontOf(int index) const {
  static const G_TEXTSTYLE fallback = TableDefaultFont();
  if (m_fonts.empty()) return fallback;
  index &= 0xFF;
  if (index == 0) return m_fonts.front();
  if (size_t(index) > m_fonts.size()) return m_fonts.back();
  return m_fonts[size_t(index) - 1];
}

// Unlike fonts, index 0 means no pen and gives null, which the border drawing takes as an edge
// without a line. An index past the end is held to the last pen. BrushOf and FormatOf follow the
// same rule.
const G_LINESTYLE* CTableBlock::PenOf(int index) const {
  if (index <= 0 || m_pens.empty()) return nullptr;
  return &m_pens[std::min(size_t(index), m_pens.size()) - 1];
}

const uint32_t* CTableBlock::BrushOf(int index) const {
  if (index <= 0 || m_brushes.empty()) return nullptr;
  return &m_brushes[std::min(size_t(index), m_brushes.size()) - 1];
}

const TableFormat* CTableBlock::FormatOf(int index) const {
  if (index <= 0 || m_formats.empty()) return nullptr;
  return &m_formats[std::min(size_t(index), m_formats.size()) - 1];
}

// ---- cells ---------------------------------------------------------------------------------

TableCell* CTableBlock::GetCell(int row, int col) {
  if (!Inside(row, col)) return nullptr;
  TableCell& c = At(row, col);
  return c.IsCovered() ? nullptr : &c;
}

// A covered cell's spans are offsets to its anchor: at row 2, column 3 with rowSpan -1 and
// columnSpan -2 the anchor is row 1, column 1. The two outputs are written only when a cell is
// returned, so callers may preset them.
TableCell* CTableBlock::GetAnchorCell(int row, int col, int* anchorRow, int* anchorCol) {
  if (!Inside(row, col)) return nullptr;
  TableCell& c = At(row, col);
  if (c.IsAnchor()) {
    if (anchorRow) *anchorRow = row;
    if (anchorCol) *anchorCol = col;
    return &c;
  }
  if (!c.IsCovered()) return nullptr;
  // Positive spans are held to 0 here, so a damaged covered cell cannot point forwards.
  const int r = row + std::min<int>(c.rowSpan, 0), k = col + std::min<int>(c.columnSpan, 0);
  if (!Inside(r, k)) return nullptr;
  if (anchorRow) *anchorRow = r;
  if (anchorCol) *anchorCol = k;
  return &At(r, k);
}

namespace {
// Sizes summed wide and held to the 32-bit range: a stored or scripted table
// may give sizes whose sum no int holds.
int32_t Held(long long v) { return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

// Border 0 is the upper edge and each row lies below the one before, so heights are subtracted.
// With the upper edge at 0 and heights 50 and 70, border 2 is at -120. A k beyond the last row
// gives the lower edge.
int CTableBlock::RowBorderY(int k) const {
  GdiRectL r = GetRect();
  long long y = std::max(r.top, r.bottom);
  for (int i = 0; i < k && i < m_rows; ++i) y -= m_heights[size_t(i)];
  return Held(y);
}

int CTableBlock::ColumnBorderX(int k) const {
  GdiRectL r = GetRect();
  long long x = std::min(r.left, r.right);
  for (int i = 0; i < k && i < m_cols; ++i) x += m_widths[size_t(i)];
  return Held(x);
}

// The rectangle of one grid cell, spans ignored. Its top field holds the lower y and its bottom
// field the upper y: row 1 of rows 50 high under an upper edge at 0 has top -100 and bottom -50.
// The row and column must lie inside the grid.
GdiRectL CTableBlock::GetCellOrigin(int row, int col) const {
  const int x = ColumnBorderX(col), y = RowBorderY(row);
  return {x, Held((long long)y - m_heights[size_t(row)]), Held((long long)x + m_widths[size_t(col)]), y};
}

// For a covered cell the answer depends on the flag: false refuses it, which lets the drawing
// loops visit a region once, at its anchor; true gives the rectangle and range of the whole
// region.
bool CTableBlock::GetCellRect(int row, int col, GdiRectL* rect, bool covered, CellRange* range) const {
  if (!Inside(row, col)) return false;
  const TableCell* c = &At(row, col);
  if (c->IsCovered()) {
    if (!covered) return false;
    row += std::min<int>(c->rowSpan, 0);
    col += std::min<int>(c->columnSpan, 0);
    if (!Inside(row, col)) return false;
    c = &At(row, col);
  }
  // Spans are cut at the table's edge, so a span that is too long cannot read sizes past the end.
  const int lastRow = std::min(m_rows - 1, row + std::max<int>(c->rowSpan, 0));
  const int lastCol = std::min(m_cols - 1, col + std::max<int>(c->columnSpan, 0));
  GdiRectL r = GetCellOrigin(row, col);
  // The anchor's left and upper edges stay put; the region grows downwards and to the right by the
  // sizes of the further rows and columns.
  long long top = r.top, right = r.right;
  for (int i = row + 1; i <= lastRow; ++i) top -= m_heights[size_t(i)];
  for (int k = col + 1; k <= lastCol; ++k) right += m_widths[size_t(k)];
  r.top = Held(top);
  r.right = Held(right);
  if (rect) *rect = r;
  if (range) *range = {col, row, lastCol, lastRow};
  return true;
}

// ---- formats -------------------------------------------------------------------------------

std::string CTableBlock::DisplayText(const TableCell& cell, bool measuring) const {
  std::string text = cell.text;
  if (measuring && text.empty()) return "W";
  const TableFormat* f = FormatOf(cell.format);
  if (!f || f->text.empty()) return text;
  double v = 0;
  std::string out;
  if (f->type == TABLE_FORMAT_NUMBER) {
    // Measuring takes the number at the start ("3.1x" measures as 3.10);
    // drawing formats only a text that is the number.
    if (ReadNumber(text, !measuring, &v) && FormatTableNumber(f->text, v, &out)) return out;
  } else if (f->type == TABLE_FORMAT_DATE) {
    if (ReadNumber(text, !measuring, &v)) {
      if (FormatTableDate(f->text, v, &out)) return out;
    } else if (!measuring && ParseTableDate(text, &v) && FormatTableDate(f->text, v, &out)) {
      return out;
    }
  }
  return text;
}

// ---- layout --------------------------------------------------------------------------------

const G_TEXTSTYLE& CTableBlock::SelectCellFont(HANDL gc, int index, double degrees) {
  const G_TEXTSTYLE& f = FontOf(index);
  if ((index & 0xFF) != m_fontInUse || degrees != m_angleInUse) {
    G_TEXTSTYLE s = f;
    s.angle = degrees;
    if (gc) G_SetTextStyle(gc, &s);
    // The shared measuring context gets the same font, because the aligned text output also takes
    // that context.
    HANDL shared = GetSharedMeasureContext();
    if (shared && shared != gc) G_SetTextStyle(shared, &s);
    m_fontInUse = index & 0xFF;
    m_angleInUse = degrees;
  }
  return f;
}

void CTableBlock::MeasureCell(HANDL gc, const TableCell& cell, int* width, int* height) {
  std::string text = DisplayText(cell, true);
  // Text is measured with transformation 0, and the caller's transformation is put back
  // afterwards.
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 0);
  SelectCellFont(gc, cell.font, cell.Degrees());
  double w = 0, h = 0;
  G_LexTextStart();
  for (const std::string& line : TextLines(text)) {
    double ext[2] = {0, 0};
    G_GetTextExt(gc, line.c_str(), ext, nullptr);
    w = std::max(w, ext[0]);
    h += ext[1];
  }
  G_LexTextStart();
  if (save >= 0) G_SetTransformation(gc, save);
  // Text extents are scaled by 100 to the unit of the margins, which count on both sides. An
  // extent of 1.5 by 0.5 with margins of 10 gives 170 by 70, or 70 by 170 when the cell has an
  // angle.
  int W = int(2 * int(cell.hMargin) + w * 100), H = int(2 * int(cell.vMargin) + h * 100);
  if (cell.angle != 0) std::swap(W, H);
  *width = W;
  *height = H;
}

// Order matters: row heights, then widths from unmerged cells, then merged regions, which compare
// their text with the widths just found, and last the rectangle from the sums. Without a measuring
// context the stored sizes are kept and only the rectangle is refitted.
GdiRectL CTableBlock::RecalcLayout() {
  // The shared context may hold a font set elsewhere, so the first cell must set its own.
  m_fontInUse = -1;
  HANDL gc = GetSharedMeasureContext();
  if (gc) {
    for (int r = 0; r < m_rows; ++r) {
      // -1 means that no cell in the row asks for an automatic height; the stored height then
      // stays.
      int best = -1;
      for (int c = 0; c < m_cols; ++c) {
        const TableCell& cell = At(r, c);
        // Cells merged over several rows are left out, since their text height does not belong to
        // one row.
        if (!(cell.flags & CELL_AUTO_HEIGHT) || cell.rowSpan != 0 || cell.text.empty()) continue;
        int w, h;
        MeasureCell(gc, cell, &w, &h);
        best = std::max(best, std::max(h, 0));
      }
      if (best >= 0) m_heights[size_t(r)] = best;
    }
    for (int c = 0; c < m_cols; ++c) {
      int best = -1;
      for (int r = 0; r < m_rows; ++r) {
        const TableCell& cell = At(r, c);
        if (!(cell.flags & CELL_AUTO_WIDTH) || cell.columnSpan != 0 || cell.text.empty()) continue;
        int w, h;
        MeasureCell(gc, cell, &w, &h);
        best = std::max(best, w);
      }
      if (best >= 0) m_widths[size_t(c)] = best;
    }
    // Merged columns: a region whose text needs more than its columns get
    // widens them evenly (the remainder and 1 to the anchor's column), and
    // the pass starts again; each pass makes one region fit, so it ends.
    for (int guard = 0; guard < m_rows * m_cols + 1; ++guard) {
      bool widened = false;
      for (int c = 0; c < m_cols && !widened; ++c) {
        for (int r = 0; r < m_rows && !widened; ++r) {
          const TableCell& cell = At(r, c);
          if (!(cell.flags & CELL_AUTO_WIDTH) || cell.columnSpan <= 0 || cell.text.empty()) continue;
          const int span = std::min<int>(cell.columnSpan, m_cols - 1 - c);
          int w, h;
          MeasureCell(gc, cell, &w, &h);
          long long sum = 0;
          for (int k = c; k <= c + span; ++k) sum += m_widths[size_t(k)];
          if (w > m_widths[size_t(c)] && w > sum) {
            // With three columns of 30 and a text needing 100, need is 10: each column gains 3 and
            // the anchor's column 1 + 1 more, giving 35, 33 and 33. The sum of 101 is no longer
            // too small, so this region is not widened again.
            const long long need = w - sum;
            for (int k = c; k <= c + span; ++k) m_widths[size_t(k)] = Held(m_widths[size_t(k)] + need / (span + 1));
            m_widths[size_t(c)] = Held(m_widths[size_t(c)] + need % (span + 1) + 1);
            widened = true;
          }
        }
      }
      if (!widened) break;
    }
  }
  long long W = 0, H = 0;
  for (int32_t w : m_widths) W += w;
  for (int32_t h : m_heights) H += h;
  // The bound of 1 << 30 keeps the sizes within an int for AlignInRect, and negative sums become
  // 0.
  W = std::clamp<long long>(W, 0, 1 << 30);
  H = std::clamp<long long>(H, 0, 1 << 30);
  GdiRectL cur = GetRect();
  NormalizeRect(&cur);
  // The new size is placed against the current rectangle as m_anchor says, so the block may grow
  // in another direction than right and down.
  GdiRectL r = AlignInRect(cur, int(W), int(H), m_anchor);
  SetRect(r.left, r.top, r.right, r.bottom);
  LogicalToWorld();
  return GetRect();
}

// ---- drawing -------------------------------------------------------------------------------

void CTableBlock::SelectBorderPen(HANDL gc, int index) {
  if (index == m_penInUse) return;
  const G_LINESTYLE* p = PenOf(index);
  if (!p) return;
  G_SetLine(gc, p->style | 0x2100, p->width, p->color);
  m_penInUse = index;
}

// Works in world coordinates around the cell's centre: the lines are placed as if the text were
// level, then each start point is turned about the centre by the cell's angle.
void CTableBlock::DrawCellText(GdiDC*, HANDL gc, const GdiRectL& rect, const TableCell& cell) {
  std::string text;
  // A second text replaces the normal one only while the table shows second texts and the cell has
  // one; it is drawn as stored, without the cell's format.
  bool second = m_showSecondTexts && !cell.text2.empty();
  if (second)
    text = cell.text2;
  else
    text = DisplayText(cell, false);
  if (text.empty()) return;
  G_SetTransformation(gc, 0);
  double x0, y0, x1, y1;
  G_LCtoWC(gc, rect.left, rect.top, &x0, &y0);
  G_LCtoWC(gc, rect.right, rect.bottom, &x1, &y1);
  double W = std::fabs(x1 - x0), H = std::fabs(y1 - y0);
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  G_SetTextAlign(gc, cell.alignment);
  const double deg = cell.Degrees();
  if (second) {
    // Second texts draw small: the font at 1.8 mm.
    G_TEXTSTYLE s = FontOf(cell.font);
    s.height = -18;
    s.angle = deg;
    G_SetTextStyle(gc, &s);
    if (HANDL shared = GetSharedMeasureContext(); shared && shared != gc) G_SetTextStyle(shared, &s);
    // This font was set past the cache in SelectCellFont, so the cache is cleared; otherwise the
    // next cell with the same index would keep the small size.
    m_fontInUse = -1;
  } else {
    SelectCellFont(gc, cell.font, deg);
  }
  HANDL shared = GetSharedMeasureContext();
  if (shared) G_SetTextAlign(shared, cell.alignment);
  G_LexTextStart();
  const std::vector<std::string> lines = TextLines(text);
  double step = 0, widest = -1, total = 0;
  for (const std::string& line : lines) {
    double ext[2] = {0, 0};
    G_GetTextExt(gc, line.c_str(), ext, nullptr);
    if (ext[0] > widest) {
      widest = ext[0];
      step = ext[1];
    }
    total += ext[1];
  }
  // The turned text runs along the cell's other side, so width and height change places before the
  // margins and edges are applied.
  if (cell.angle != 0) std::swap(W, H);
  const double hm = cell.hMargin / 100.0, vm = cell.vMargin / 100.0;
  double x = cx, y = cy;
  // The horizontal bits are tested in a fixed order: centre (2) wins over right (1), and right
  // over left (4). With none set the centre stays.
  if (cell.alignment & 2)
    x = cx;
  else if (cell.alignment & 1)
    x = cx + W / 2 - hm;
  else if (cell.alignment & 4)
    x = cx - W / 2 + hm;
  if (cell.alignment & 0x10)
    y = cy + total / 2 - step / 2;
  else if (cell.alignment & 0x20)
    y = cy - H / 2 + vm + total - step;
  else if (cell.alignment & 8)
    y = cy + H / 2 - vm;
  G_LexTextStart();
  GdiRect clip{rect.left, rect.top, rect.right, rect.bottom};
  // The cell rectangle has its lower y in top, so the order is settled before it serves as a clip.
  if (clip.top > clip.bottom) std::swap(clip.top, clip.bottom);
  for (const std::string& line : lines) {
    double px = x, py = y;
    RotatePoint(cx, cy, &px, &py, deg);
    G_TextWithAlign(gc, shared, px, py, line.c_str(), (cell.flags & CELL_CLIP) ? &clip : nullptr);
    y -= step;
  }
  G_LexTextStart();
  if (second) m_fontInUse = -1;
}

void CTableBlock::DrawBorderLine(GdiDC* dc, int x1, int y1, int x2, int y2) {
  dc->MoveTo(x1, y1);
  dc->LineTo(x2, y2);
}

// Each cell draws its left and top edges; right and bottom edges are drawn only where the cell or
// region reaches the last column or row, since inside the grid the next cell's left or top edge
// stands there. With guides set, plain lines go through dc just where no pen draws.
void CTableBlock::DrawCellBorders(HANDL gc, const GdiRectL& rect, int row, int col, bool guides, GdiDC* dc) {
  const TableCell& c = At(row, col);
  const bool lastCol = col + std::max<int>(c.columnSpan, 0) >= m_cols - 1;
  const bool lastRow = row + std::max<int>(c.rowSpan, 0) >= m_rows - 1;
  const int L = std::min(rect.left, rect.right), R = std::max(rect.left, rect.right);
  const int lo = std::min(rect.top, rect.bottom), up = std::max(rect.top, rect.bottom);
  // P1 (left, lower), P2 (right, lower), P3 (right, upper), P4 (left, upper).
  const int px[6] = {0, L, R, R, L, L}, py[6] = {0, lo, lo, up, up, lo};
  auto line = [&](int pen, int from, int to) {
    if (guides) {
      // Guide lines: where no pen draws.
      if (pen == 0 || !PenOf(pen))
        for (int i = from; i < to; ++i) DrawBorderLine(dc, px[i], py[i], px[i + 1], py[i + 1]);
      return;
    }
    if (pen == 0 || !PenOf(pen)) return;
    SelectBorderPen(gc, pen);
    double wx[6], wy[6];
    for (int i = from; i <= to; ++i) G_LCtoWC(gc, px[i], py[i], &wx[i], &wy[i]);
    G_ResetPolyline();
    G_Polyline(gc, wx, wy, from, to);
  };
  if (lastCol) line(c.rightPen, 2, 3);
  if (c.leftPen != c.topPen) {
    line(c.leftPen, 4, 5);
    line(c.topPen, 3, 4);
  } else {
    // With the same pen on top and left, both edges go out as one polyline, so they join at the
    // corner.
    line(c.leftPen, 3, 5);
  }
  if (lastRow) line(c.bottomPen, 1, 2);
}

// Three passes over the whole grid: all fills, then all texts, then all borders. Drawn cell by
// cell, a later cell's fill could cover its neighbour's border or text. The caller's background
// mode and transformation are put back at the end.
void CTableBlock::Draw(GdiDC* dc, HANDL gc) {
  if (!dc || !gc) return;
  const int oldMode = dc->SetBkMode(GDI_TRANSPARENT);
  GdiRectL rc;
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_cols; ++c) {
      const TableCell& cell = At(r, c);
      const uint32_t* color = BrushOf(cell.brush);
      if (!color || !GetCellRect(r, c, &rc, false)) continue;
      dc->SetBkMode(GDI_OPAQUE);
      G_SetSolidBrush(gc, *color);
      G_SetLine(gc, 0, 1, *color);
      GdiBrush ob = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, *color, 0});
      // The fill is drawn without an outline; the edges belong to the border pass.
      GdiPen op = dc->SelectPen(GdiPen{GDI_PS_NULL, 0, *color});
      dc->Rectangle(rc.left, rc.top, rc.right, rc.bottom);
      dc->SelectPen(op);
      dc->SelectBrush(ob);
    }
  dc->SetBkMode(GDI_TRANSPARENT);
  m_fontInUse = -1;
  const int save = G_GetTransformation(gc);
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_cols; ++c)
      if (GetCellRect(r, c, &rc, false)) DrawCellText(dc, gc, rc, At(r, c));
  G_SetTransformation(gc, 0);
  // The fills changed the line setting, so the first border must set its pen again.
  m_penInUse = -1;
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_cols; ++c)
      if (GetCellRect(r, c, &rc, false)) DrawCellBorders(gc, rc, r, c, false, dc);
  m_penInUse = -1;
  if (save >= 0) G_SetTransformation(gc, save);
  dc->SetBkMode(oldMode);
}

GdiRectL CTableBlock::GetInvalidRect() const {
  GdiRectL r = GetRect();
  NormalizeRect(&r);
  int grow = 50, shift = 0;
  if (m_style.styleFlags & 8) {
    // A shadow widens the area mostly to the right and towards smaller y. With an offset of 40,
    // shift is 20 and grow 30: the left side gains 10 and the right side 50.
    shift = m_style.shadowOffset / 2;
    grow = shift + 10;
  }
  return {r.left - grow + shift, r.top - grow - shift, r.right + grow + shift, r.bottom + grow - shift};
}

int CTableBlock::SetSelected(int flag) {
  CBlock::SetSelected(flag);
  // Deselecting the block also drops the cell selection, so the next selection starts without a
  // current cell.
  if (!flag) m_sel = CellRange();
  return flag;
}

int CTableBlock::GetHandleOfType(const char* typeName) const {
  return typeName && x_ascii_casecmp(typeName, "OBJ_TABLE") == 0 ? m_handle : 0;
}

int CTableBlock::OnShowMenu(int x, int y, int) { return ShowScriptMenu("TableOnShowMenu", GetHandle(), x, y); }

// ---- undo ----------------------------------------------------------------------------------

int CTableBlock::SaveUndoState(int kind, int noStackEntry) {
  CDocPage* page = GetPage();
  if (!page) return 0;
  // Within an undo batch, single steps save nothing unless they are called with noStackEntry.
  if (m_undoBatch && !noStackEntry) return 0;
  const int id = (kind == UNDO_TABLE_SIZES || kind == UNDO_BLOCK_EDIT) ? 10020
               : kind == UNDO_TABLE_CONTENT ? 10007 : kind == UNDO_BLOCK_NAME ? 10056 : 0;
  if (!id) return 0;
  if (kind == UNDO_BLOCK_EDIT || kind == UNDO_BLOCK_NAME) {
    if (!noStackEntry) AppendStackEntry(LoadResString(id).c_str());
    // The stack entry was already made above if wanted, so the base class is told to add none.
    return CBlock::SaveUndoState(kind, 1);
  }
  snapshot::Packer k;
  CTableBlock* copy = nullptr;
  try {
    if (kind == UNDO_TABLE_SIZES) {
      // The layout is rows, columns, heights, widths and four rectangle values, 4 bytes each: 2
      // rows and 3 columns take 8 + 20 + 16 = 44 bytes. RestoreUndoState reads them in the same
      // order.
      k.u32(uint32_t(m_rows));
      k.u32(uint32_t(m_cols));
      for (int32_t h : m_heights) k.u32(uint32_t(h));
      for (int32_t w : m_widths) k.u32(uint32_t(w));
      GdiRectL r = GetRect();
      for (int32_t v : {r.left, r.top, r.right, r.bottom}) k.u32(uint32_t(v));
    } else {
      copy = new CTableBlock(*this);
      // The copy lives only inside the undo record, so it gives up the script handle that its
      // constructor made.
      copy->DropHandle();
      k.u32(uint32_t(reinterpret_cast<uintptr_t>(copy)));
      // The pointer is always written as two 32-bit halves, low half first, so the block data
      // starts at byte 8 whatever the pointer size.
      k.u32(uint32_t(uint64_t(reinterpret_cast<uintptr_t>(copy)) >> 32));
      k.out += PackBlockEdit(*this);
    }
  } catch (const std::bad_alloc&) {
    if (copy) copy->Release();
    return 0;
  }
  void* data = x_malloc(k.out.size());
  if (!data) {
    if (copy) copy->Release();
    return 0;
  }
  std::memcpy(data, k.out.data(), k.out.size());
  if (!noStackEntry) AppendStackEntry(LoadResString(id).c_str());
  if (!AddUndoRecord(kind, data, int(k.out.size()))) {
    x_free(data);
    if (copy) copy->Release();
    return 0;
  }
  return 1;
}

namespace {
// Null for another kind of record, for one too short to hold the pointer, and for one whose
// pointer was cleared. The caller gets no reference of its own; the record still holds the copy.
CTableBlock* SavedCopy(const UNDORECORD* r) {
  if (!r || r->kind != UNDO_TABLE_CONTENT || !r->data || r->size < 8) return nullptr;
  snapshot::Unpacker u{static_cast<const uint8_t*>(r->data), size_t(r->size)};
  uint64_t lo = u.u32(), hi = u.u32();
  return reinterpret_cast<CTableBlock*>(uintptr_t(lo | hi << 32));
}
}  // namespace

// Drops the record's reference to the saved table before the base class handles the rest. Clearing
// the pointer makes SavedCopy return null from then on, so the copy cannot be released twice.
void CTableBlock::FreeUndoRecord(UNDORECORD* record) {
  if (!record) return;
  if (CTableBlock* copy = SavedCopy(record)) {
    copy->Release();
    // The pointer is gone with the copy.
    std::memset(record->data, 0, 8);
  }
  CBlock::FreeUndoRecord(record);
}

void CTableBlock::RestoreUndoState(UNDORECORD* record) {
  if (!record || !record->data) return;
  snapshot::Unpacker u{static_cast<const uint8_t*>(record->data), size_t(record->size)};
  switch (record->kind) {
    case UNDO_TABLE_SIZES: {
      const int rows = int(u.u32()), cols = int(u.u32());
      if (!u.ok || rows != m_rows || cols != m_cols) {
        // The grid changed since: the sizes do not apply, the rectangle does.
        if (u.ok && uint64_t(record->size) >= 8 + 4ull * (uint64_t(uint32_t(rows)) + uint32_t(cols)) + 16) {
          // Jumps over the saved sizes to the rectangle. For a record of 2 rows and 3 columns that
          // is byte 28; the length test above makes sure the 16 rectangle bytes are there.
          u.at = 8 + 4 * (size_t(rows) + size_t(cols));
        } else {
          break;
        }
      } else {
        for (int i = 0; i < rows; ++i) m_heights[size_t(i)] = int32_t(u.u32());
        for (int i = 0; i < cols; ++i) m_widths[size_t(i)] = int32_t(u.u32());
      }
      GdiRectL r;
      r.left = int32_t(u.u32());
      r.top = int32_t(u.u32());
      r.right = int32_t(u.u32());
      r.bottom = int32_t(u.u32());
      if (u.ok) SetRect(r.left, r.top, r.right, r.bottom);
      // Columns and rows with automatic sizes are measured again, so the restored numbers last
      // only where no cell asks for an automatic size.
      RecalcLayout();
      break;
    }
    case UNDO_TABLE_CONTENT: {
      CTableBlock* copy = SavedCopy(record);
      if (!copy) break;
      UNDORECORD block;
      block.kind = UNDO_BLOCK_EDIT;
      // The base class sees only the part after the pointer, wrapped as a block edit record of its
      // own. The table data is then taken from the copy, which stays with the record.
      block.data = static_cast<uint8_t*>(record->data) + 8;
      block.size = record->size - 8;
      CBlock::RestoreUndoState(&block);
      CopyTableData(*copy);
      break;
    }
    default: CBlock::RestoreUndoState(record); break;
  }
}

// ---- grid operations -------------------------------------------------------------------------

void CTableBlock::RemarkRegions() {
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_cols; ++c) {
      TableCell& a = At(r, c);
      if (!a.IsAnchor()) continue;
      const int cs = std::min<int>(std::max<int>(a.columnSpan, 0), m_cols - 1 - c);
      const int rs = std::min<int>(std::max<int>(a.rowSpan, 0), m_rows - 1 - r);
      for (int i = r; i <= r + rs; ++i)
        for (int k = c; k <= c + cs; ++k)
          if ((i != r || k != c) && At(i, k).IsAnchor()) UnmergeCells(i, k);
      for (int i = r; i <= r + rs; ++i)
        for (int k = c; k <= c + cs; ++k) {
          // For an anchor at row 1, column 1 spanning one more row and two more columns, the cell
          // at row 2, column 3 gets columnSpan -2 and rowSpan -1. The anchor itself gets 0 here
          // and its real spans just after the loop.
          At(i, k).columnSpan = int16_t(c - k);
          At(i, k).rowSpan = int16_t(r - i);
        }
      a.columnSpan = int16_t(cs);
      a.rowSpan = int16_t(rs);
    }
  // A covered cell that names no anchor covering it becomes plain.
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_cols; ++c) {
      TableCell& x = At(r, c);
      if (!x.IsCovered()) continue;
      const int ar = r + std::min<int>(x.rowSpan, 0), ac = c + std::min<int>(x.columnSpan, 0);
      bool ok = Inside(ar, ac) && x.rowSpan <= 0 && x.columnSpan <= 0;
      if (ok) {
        const TableCell& a = At(ar, ac);
        ok = a.IsAnchor() && ar + a.rowSpan >= r && ac + a.columnSpan >= c;
      }
      if (!ok) x.columnSpan = x.rowSpan = 0;
    }
}

// Makes every cell of the region plain by zeroing its spans; the texts stay as they are. Works
// only from the anchor and returns 0 for a covered cell.
int CTableBlock::UnmergeCells(int row, int col) {
  if (!Inside(row, col)) return 0;
  TableCell& a = At(row, col);
  if (!a.IsAnchor()) return 0;
  const int cs = std::min<int>(std::max<int>(a.columnSpan, 0), m_cols - 1 - col);
  const int rs = std::min<int>(std::max<int>(a.rowSpan, 0), m_rows - 1 - row);
  for (int i = row; i <= row + rs; ++i)
    for (int k = col; k <= col + cs; ++k) At(i, k).columnSpan = At(i, k).rowSpan = 0;
  return 1;
}

// Takes the column before the row, unlike the cell methods. A single cell, a reversed range or one
// outside the grid is refused with 0 and nothing changes.
int CTableBlock::MergeCells(int firstCol, int firstRow, int lastCol, int lastRow) {
  if (firstCol == lastCol && firstRow == lastRow) return 0;
  if (!Inside(firstRow, firstCol) || !Inside(lastRow, lastCol) || lastCol < firstCol || lastRow < firstRow) return 0;
  // Regions anchored in the range are undone first, since parts of them may reach outside it and
  // would otherwise point to a cell that is no longer their anchor.
  for (int r = firstRow; r <= lastRow; ++r)
    for (int c = firstCol; c <= lastCol; ++c)
      if (At(r, c).IsAnchor()) UnmergeCells(r, c);
  for (int r = firstRow; r <= lastRow; ++r)
    for (int c = firstCol; c <= lastCol; ++c) {
      At(r, c).columnSpan = int16_t(firstCol - c);
      At(r, c).rowSpan = int16_t(firstRow - r);
    }
  At(firstRow, firstCol).columnSpan = int16_t(lastCol - firstCol);
  At(firstRow, firstCol).rowSpan = int16_t(lastRow - firstRow);
  // Regions cut by the range lose their covered cells' anchor: re-marked.
  RemarkRegions();
  return 1;
}

// Rows and columns are one operation with the two indices swapped: `i`
// counts the lines inserted or deleted, `j` the cells across them.
namespace {
struct LineAxis {
  bool columns;
  int16_t& Span(TableCell& cell) const { return columns ? cell.columnSpan : cell.rowSpan; }
};
}  // namespace

int CTableBlock::InsertRow(int p) { return InsertLine(false, p); }
int CTableBlock::InsertColumn(int p) { return InsertLine(true, p); }
int CTableBlock::DeleteRow(int t) { return DeleteLine(false, t); }
int CTableBlock::DeleteColumn(int t) { return DeleteLine(true, t); }

// Puts a line before index p, held to 0..n, where n appends at the end. The new grid is built
// beside the old one and swapped in, then the regions crossing the new line are lengthened.
int CTableBlock::InsertLine(bool columns, int p) {
  const LineAxis ax{columns};
  const int n = columns ? m_cols : m_rows, m = columns ? m_rows : m_cols;
  p = std::clamp(p, 0, n);
  // Spans are 16-bit, so a line count above 0x7FFF could need offsets they cannot hold.
  if (n >= 0x7FFF) return 0;
  std::vector<TableCell> cells;
  std::vector<int32_t> sizes;
  try {
    cells.resize(size_t(n + 1) * size_t(m));
    sizes.resize(size_t(n + 1));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Comes after the memory is secured and before the first change, so a failed insertion leaves
  // neither a record nor a changed table.
  RecordContent();
  const int nn = n + 1, newRows = columns ? m_rows : nn;
  auto cellAt = [&](int i, int j) -> TableCell& { return columns ? At(j, i) : At(i, j); };
  auto newAt = [&](int i, int j) -> TableCell& {
    // Cells are stored column by column with the new row count as stride: in a grid of 3 rows, row
    // 1 of column 2 is at 1 + 2 * 3 = 7.
    return columns ? cells[size_t(j) + size_t(i) * size_t(newRows)] : cells[size_t(i) + size_t(j) * size_t(newRows)];
  };
  // The new line takes its formatting from the line it pushes on, or from the last line when
  // appended; its texts are cleared below.
  const int src = p < n ? p : n - 1;
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < nn; ++i) {
      TableCell& d = newAt(i, j);
      if (i < p) {
        d = cellAt(i, j);
      } else if (i > p) {
        d = cellAt(i - 1, j);
      } else {
        d = cellAt(src, j);
        d.text.clear();
        d.text2.clear();
        // At either end of the table no region can run across the new line, so its spans start at
        // 0.
        if (p == 0 || p == n) d.columnSpan = d.rowSpan = 0;
      }
    }
  std::vector<int32_t>& old = columns ? m_widths : m_heights;
  // A new row starts 5 mm high; a new column as wide as the one it copies.
  const int32_t fresh = columns ? old[size_t(src)] : 50;
  // Heights 30 and 40 with a new row at 1 become 30, 50, 40.
  for (int i = 0; i < nn; ++i) sizes[size_t(i)] = i < p ? old[size_t(i)] : i > p ? old[size_t(i - 1)] : fresh;
  m_cells.swap(cells);
  old.swap(sizes);
  (columns ? m_cols : m_rows) = nn;
  // Regions that the new line cuts grow by one line: covered cells beyond it
  // kept their distances, so the anchor before it gains the line.
  const TableCell* prev = nullptr;
  for (int j = 0; j < m; ++j) {
    int ar = -1, ac = -1;
    TableCell* a = columns ? GetAnchorCell(j, p, &ar, &ac) : GetAnchorCell(p, j, &ar, &ac);
    const int ai = columns ? ac : ar;
    // A region anchored in row 0 with rowSpan 2 gets 3 when a row is inserted at 1. The test
    // against prev stops a region several cells wide from growing once for each cell across.
    if (a && ai < p && a != prev && ax.Span(*a) >= 1 && ai + ax.Span(*a) >= p) ax.Span(*a) = int16_t(ax.Span(*a) + 1);
    prev = a;
  }
  // Covered cells beyond the new line point one line too short.
  for (int j = 0; j < m; ++j)
    for (int i = p + 1; i < nn; ++i) {
      TableCell& x = cellAt(i, j);
      if (ax.Span(x) < 0 && i + ax.Span(x) < p) ax.Span(x) = int16_t(ax.Span(x) - 1);
    }
  // The spans must be settled before the layout, which reads them to tell merged cells from single
  // ones.
  RemarkRegions();
  RecalcLayout();
  return 1;
}

int CTableBlock::DeleteLine(bool columns, int t) {
  const LineAxis ax{columns};
  const int n = columns ? m_cols : m_rows, m = columns ? m_rows : m_cols;
  // The last remaining row or column is never deleted, so the grid cannot become empty.
  if (n <= 1 || t < 0 || t >= n) return 0;
  std::vector<TableCell> cells;
  std::vector<int32_t> sizes;
  try {
    cells.resize(size_t(n - 1) * size_t(m));
    sizes.reserve(size_t(n - 1));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Saved before the loop below, which already changes anchors in the old grid.
  RecordContent();
  auto cellAt = [&](int i, int j) -> TableCell& { return columns ? At(j, i) : At(i, j); };
  const TableCell* prev = nullptr;
  for (int j = 0; j < m; ++j) {
    int ar = -1, ac = -1;
    TableCell* a = columns ? GetAnchorCell(j, t, &ar, &ac) : GetAnchorCell(t, j, &ar, &ac);
    if (!a || a == prev || ax.Span(*a) < 1) {
      prev = a;
      continue;
    }
    prev = a;
    const int ai = columns ? ac : ar, aj = columns ? ar : ac;
    if (ai != t) {
      // A region that starts before the deleted line loses one line: rows 0 to 2 with rowSpan 2
      // become rowSpan 1 when row 1 goes.
      ax.Span(*a) = int16_t(ax.Span(*a) - 1);
    } else {
      // The next cell takes over as the region's anchor, with the texts.
      TableCell moved = *a;
      ax.Span(moved) = int16_t(ax.Span(*a) - 1);
      // The span is at least 1 here, so the region has a line after t to receive its anchor. The
      // texts and formatting move along and survive the deletion.
      cellAt(t + 1, aj) = moved;
      a->columnSpan = a->rowSpan = 0;
      prev = &cellAt(t + 1, aj);
    }
  }
  const int nn = n - 1, newRows = columns ? m_rows : nn;
  for (int j = 0; j < m; ++j)
    for (int i = 0, k = 0; i < n; ++i) {
      if (i == t) continue;
      TableCell& d = columns ? cells[size_t(j) + size_t(k) * size_t(newRows)] : cells[size_t(k) + size_t(j) * size_t(newRows)];
      d = std::move(cellAt(i, j));
      // Covered cells beyond the line that pointed before it come one closer.
      if (i > t && ax.Span(d) < 0 && i + ax.Span(d) < t) ax.Span(d) = int16_t(ax.Span(d) + 1);
      ++k;
    }
  std::vector<int32_t>& old = columns ? m_widths : m_heights;
  for (int i = 0; i < n; ++i)
    if (i != t) sizes.push_back(old[size_t(i)]);
  m_cells.swap(cells);
  old.swap(sizes);
  (columns ? m_cols : m_rows) = nn;
  RemarkRegions();
  // The selection keeps its indices but is pulled back inside the smaller grid.
  if (!m_sel.Empty()) {
    m_sel.firstRow = std::min(m_sel.firstRow, m_rows - 1);
    m_sel.lastRow = std::min(m_sel.lastRow, m_rows - 1);
    m_sel.firstCol = std::min(m_sel.firstCol, m_cols - 1);
    m_sel.lastCol = std::min(m_sel.lastCol, m_cols - 1);
  }
  RecalcLayout();
  return 1;
}

// Moves the selection one step: 1 left, 2 right, 3 up, 4 down, and any other value stays. The
// result is a single cell, and a covered target is replaced by its region's anchor. Returns null
// when nothing is selected.
TableCell* CTableBlock::MoveCurrentCell(int direction) {
  if (m_sel.Empty()) return nullptr;
  int c = m_sel.firstCol, r = m_sel.firstRow;
  if (!Inside(r, c)) return nullptr;
  const TableCell& cur = At(r, c);
  switch (direction) {
    case 1:
      if (c > 0) --c;
      break;
    case 2:
      // Steps over the whole region: from column 1 with columnSpan 2 in a table of 6 columns it
      // goes to column 4. When the region reaches the last column, the step below lands on a
      // covered cell of the same region and so leads back to the anchor.
      if (cur.columnSpan > 0 && c + cur.columnSpan < m_cols - 1)
        c += cur.columnSpan + 1;
      else if (c < m_cols - 1)
        ++c;
      break;
    case 3:
      if (r > 0) --r;
      break;
    case 4:
      if (cur.rowSpan > 0 && r + cur.rowSpan < m_rows - 1)
        r += cur.rowSpan + 1;
      else if (r < m_rows - 1)
        ++r;
      break;
    default: break;
  }
  // Preset to the target itself, because GetAnchorCell leaves the outputs alone when it finds no
  // anchor.
  int ar = r, ac = c;
  if (At(r, c).IsCovered()) GetAnchorCell(r, c, &ar, &ac);
  m_sel = {ac, ar, ac, ar};
  return &At(ar, ac);
}
