// CTableBlock: the page block that shows a grid of formatted cells. Rows
// and columns have their own heights and widths (0.1 mm); cells may be
// merged into rectangular regions; every cell has a text (and a second
// text), alignment, margins, angle, optional number or date format, fill
// and four border pens. Fonts, pens, fills and formats live in four lists
// that cells refer to by 1-based index. Script type OBJ_TABLE.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "duv2a/duv2a.h"
#include "model/block.h"
#include "obj/objreg.h"
#include "blocks/blocks_export.h"

struct CHARFORMAT;
class CTableBlock;

// Cell flags.
enum : uint32_t { CELL_CLIP = 1, CELL_AUTO_WIDTH = 2, CELL_AUTO_HEIGHT = 4 };

// Undo kinds of the table (3, 4 and 7 are those of every block).
enum { UNDO_TABLE_SIZES = 3, UNDO_TABLE_CONTENT = 5 };

// Format types: 1 none (never kept in the list), 2 number, 3 date.
enum : uint8_t { TABLE_FORMAT_NONE = 1, TABLE_FORMAT_NUMBER = 2, TABLE_FORMAT_DATE = 3 };

struct TableFormat {
  uint8_t type = TABLE_FORMAT_NONE;
  std::string text;  // empty: none
  bool operator==(const TableFormat& o) const { return type == o.type && text == o.text; }
};

struct TableCell {
  uint8_t alignment = 12;  // text-alignment flags: top, left
  uint8_t topPen = 1, bottomPen = 1, leftPen = 1, rightPen = 1;
  uint16_t brush = 1;
  uint16_t font = 1;
  uint16_t format = 0;
  int16_t columnSpan = 0;  // anchor: further columns; covered: -(distance to anchor)
  int16_t rowSpan = 0;
  uint16_t hMargin = 10;
  uint16_t vMargin = 5;
  uint32_t flags = CELL_CLIP;
  uint16_t angle = 0;  // tenths of a degree, counter-clockwise
  std::string text;    // lines separated by CR LF; empty: none
  std::string text2;   // shown instead while the table shows second texts

  bool IsAnchor() const { return columnSpan > 0 || rowSpan > 0; }
  bool IsCovered() const { return columnSpan < 0 || rowSpan < 0; }
  // The angle in degrees (the 16 bits read as signed tenths).
  double Degrees() const { return int16_t(angle) / 10.0; }
};

// A cell range, 0-based and inclusive.
struct CellRange {
  int firstCol = -1, firstRow = 0, lastCol = 0, lastRow = 0;
  bool Empty() const { return firstCol < 0; }
  bool operator==(const CellRange&) const = default;
};

class BLOCKS_API CTableBlock : public CBlock {
  FC_DECLARE_SERIAL(CTableBlock)

 public:
  CTableBlock();
  CTableBlock(const CTableBlock& other);
  ~CTableBlock() override;
  CTableBlock& operator=(const CTableBlock&) = delete;

  int AddRef() override { return CountedAddRef(); }
  int Release() override { return CountedRelease(); }

  // ---- copying
  // The block part and the table data of the source; the batch and
  // second-text flags cleared.
  void CopyTableFrom(const CTableBlock& src);
  // Grid, texts, sizes, selection, drag state, user value, and the four
  // lists rebuilt by find-or-add. false (table unchanged) out of memory.
  bool CopyTableData(const CTableBlock& src);

  // ---- lists (1-based indexes, found or appended)
  int FindOrAddFont(const G_TEXTSTYLE& font);
  int FindOrAddPen(const G_LINESTYLE& pen);
  int FindOrAddBrush(uint32_t color);
  int FindOrAddFormat(const TableFormat& format);  // 0 for type 1
  // Entries by cell index after the index rules of drawing: fonts take the
  // low 8 bits, 0 the first and beyond the count the last; the others null
  // for 0 and the last beyond the count.
  const G_TEXTSTYLE& FontOf(int index) const;
  const G_LINESTYLE* PenOf(int index) const;
  const uint32_t* BrushOf(int index) const;
  const TableFormat* FormatOf(int index) const;

  // ---- cells
  TableCell& At(int row, int col) { return m_cells[size_t(row) + size_t(col) * size_t(m_rows)]; }
  const TableCell& At(int row, int col) const { return m_cells[size_t(row) + size_t(col) * size_t(m_rows)]; }
  bool Inside(int row, int col) const { return row >= 0 && col >= 0 && row < m_rows && col < m_cols; }
  // Null for a covered cell (or outside).
  TableCell* GetCell(int row, int col);
  // The anchor of the region holding the cell (the cell itself for an
  // anchor), with its position; null for a plain cell.
  TableCell* GetAnchorCell(int row, int col, int* anchorRow = nullptr, int* anchorCol = nullptr);
  // The rectangle of the cell, widened to its region for an anchor; for a
  // covered cell only with `covered` (then the anchor's region). false
  // outside the grid or for a covered cell without the flag. The range, when
  // asked, receives the region's cells.
  bool GetCellRect(int row, int col, GdiRectL* rect, bool covered, CellRange* range = nullptr) const;
  // The single cell's rectangle from the table rectangle.
  GdiRectL GetCellOrigin(int row, int col) const;
  // Position of border k: rows from the upper edge, columns from the left.
  int RowBorderY(int k) const;
  int ColumnBorderX(int k) const;

  // ---- layout and drawing
  GdiRectL RecalcLayout();
  // The size the cell's text needs (0.1 mm), measured on the context.
  void MeasureCell(HANDL gc, const TableCell& cell, int* width, int* height);
  // The text a cell shows after its format (raw text where the format does
  // not apply), and the one it is measured with.
  std::string DisplayText(const TableCell& cell, bool measuring) const;

  // ---- grid operations (scripts): 1 done, 0 refused or out of memory
  int InsertRow(int p);
  int InsertColumn(int p);
  int DeleteRow(int t);
  int DeleteColumn(int t);
  int InsertLine(bool columns, int p);
  int DeleteLine(bool columns, int t);
  int MergeCells(int firstCol, int firstRow, int lastCol, int lastRow);
  int UnmergeCells(int row, int col);
  void RemarkRegions();
  // Moves the current cell (1 left, 2 right, 3 up, 4 down); the cell that is
  // current afterwards, or null without a selection.
  TableCell* MoveCurrentCell(int direction);

  // ---- editing (table_edit.cpp)
  int ClearSelectedContent() override { return ClearSelectedTexts(); }
  int ClearSelectedTexts();
  int GetCharFormat(void* cf) override;
  GdiRectL SetCharFormat(const void* cf) override;
  int GetAlignment() const override { return GetCellAlignment(); }
  GdiRectL SetAlignment(int value) override { return SetCellHAlignment(value); }
  int GetCellAlignment() const;
  GdiRectL SetCellHAlignment(int value);
  GdiRectL SetCellAlignment(int value);
  GdiRectL SetSelectedCellsColor(uint32_t color);
  int GetFrameLineState(int command) const;
  GdiRectL SetFrameLines(int command, uint32_t color, int width, int style);
  // The alignment byte of view commands 32970..32978, 0 for another id.
  static int AlignmentOfCommand(int command);
  int SelectCellAt(GdiDC* dc, int keys, GdiPoint pt);
  // The cell under the point (region-widened), false when none.
  bool CellFromPoint(GdiPoint pt, int* row, int* col) const;
  CellRange CellRangeFromRect(GdiRectL r, bool withSelection) const;
  void CompactLists();
  void DrawCellSelection(GdiDC* dc);
  void DrawGuideLines(GdiDC* dc);
  // Track with key flags (the block base's slot has none).
  int BeginTrackKeys(GdiDC* dc, int x, int y, int flags, int keys);
  // Runs the script function "TableOnNewCallback" with the handle; its
  // result (0 without the function or without a number).
  static double CallTableOnNewCallback(int handle);

  // ---- slots
  void Serialize(fc::CArchive& ar) override;
  void NewSerialize(fc::CArchive& ar) override;
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  void FreeUndoRecord(UNDORECORD* record) override;
  int OnShowMenu(int x, int y, int reserved) override;
  int GetHandleOfType(const char* typeName) const override;
  int EditProperties(GdiRectL*, int, int, void*) override { return 0; }
  void Draw(GdiDC* dc, HANDL gc) override;
  int BeginTrack(GdiDC* dc, int x, int y, int flags) override { return BeginTrackKeys(dc, x, y, flags, 0); }
  int Track(GdiDC* dc, int x, int y, int flags) override;
  GdiRectL EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags) override;
  void DrawTrackFrame(GdiDC* dc) override;
  int HitTestHandles(GdiDC* dc, GdiPoint pt) override;
  int HitTest(GdiDC* dc, GdiPoint pt) override;
  void DrawSelection(GdiDC* dc, int show) override;
  GdiRectL GetInvalidRect() const override;
  int SetSelected(int flag) override;

  // ---- script methods (table_script.cpp)
  intptr_t ScriptGetProperty(int id, struct Datum* args, ObjStatus* status);
  intptr_t ScriptSetProperty(int id, struct Datum* args, ObjStatus* status);

  // ---- data
  std::vector<G_TEXTSTYLE> m_fonts;
  std::vector<G_LINESTYLE> m_pens;
  std::vector<uint32_t> m_brushes;
  std::vector<TableFormat> m_formats;
  int m_colDragPos = 0, m_colDragMax = 0, m_colDragMin = 0;
  int m_rowDragPos = 0, m_rowDragMin = 0, m_rowDragMax = 0;
  CellRange m_sel;
  GdiRectL m_dragRect{0, 0, 0, 0};
  int m_rowBorderInDrag = -1;
  int m_colBorderInDrag = -1;
  int m_rows = 1, m_cols = 1;
  std::vector<int32_t> m_widths{150};
  std::vector<int32_t> m_heights{60};
  std::vector<TableCell> m_cells{TableCell()};
  int32_t m_userValue = 0;
  int m_undoBatch = 0;
  int m_showSecondTexts = 0;
  int m_penInUse = 0, m_fontInUse = 0;
  double m_angleInUse = 0;
  // Tracking state of one drag: the handle code the list gave it, the key
  // flags at its start, the rectangle before it and the border's start.
  int m_trackHandle = 0;
  int m_trackKeys = 0;
  int m_trackFlags = 0;
  GdiRectL m_trackPrev{0, 0, 0, 0};
  int m_dragStart = 0;
  // The client area a border line is drawn across (logical units; empty:
  // the table's rectangle grown by 5 cm).
  GdiRectL m_viewArea{0, 0, 0, 0};

 private:
  void SetDefaults();
  const G_TEXTSTYLE& SelectCellFont(HANDL gc, int index, double degrees);
  void SelectBorderPen(HANDL gc, int index);
  void DrawCellText(GdiDC* dc, HANDL gc, const GdiRectL& rect, const TableCell& cell);
  void DrawCellBorders(HANDL gc, const GdiRectL& rect, int row, int col, bool guides, GdiDC* dc);
  void DrawBorderLine(GdiDC* dc, int x1, int y1, int x2, int y2);
  bool PackContent(std::string* out);
  // Records undo kind 5 for a change of contents.
  void RecordContent() { SaveUndoState(UNDO_TABLE_CONTENT, 0); }
  template <class F>
  void ForSelected(F f);
  void ForEachAddressedLine(int command, const std::function<void(uint8_t&)>& f);
  CTableBlock* m_batchCopy = nullptr;  // the table before a script batch (set 219)
  UNDORECORD* m_batchRecord = nullptr;  // the undo record the batch began with

  friend struct TableScript;
};

// The cell text after the number or date format (empty result: the raw text
// is shown). Type 2: printf text around one floating-point conversion; type
// 3: strftime-style date of an automation date.
bool FormatTableNumber(const std::string& format, double value, std::string* out);
bool FormatTableDate(const std::string& format, double oleDate, std::string* out);
// A date and time read from text ("2024-03-01 12:30", "01.03.2024",
// "3/1/2024 12:30:15"); false when it is none.
bool ParseTableDate(const std::string& text, double* oleDate);

intptr_t ObjTableCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
