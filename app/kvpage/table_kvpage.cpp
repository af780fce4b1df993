// The table pages of the kvpage tool: `kvpage tables OUTDIR` draws tables
// of every kind (merged regions, rotated and multi-line texts, formats,
// fills, the border commands, second texts, the guide lines of a selected
// table) to PNG and PDF; `kvpage table-edit OUTDIR` replays a session of
// mouse and command edits headlessly, one PNG a step.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "kvpage_errors.h"
#include "diagram/layer.h"
#include "model/page_view.h"
#include "model/shell_services.h"
#include "duv2a/duv2a.h"
#include "duv2a/duv2a_text.h"
#include "fc/fc_file.h"
#include "fc/fc_tagged.h"
#include "blocks/group_block.h"
#include "kvpage_blocks.h"
#include "lm_sl/quillet.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "blocks/rect_block.h"
#include "blocks/line_block.h"
#include "blocks/table_block.h"

namespace {

// The result is always false, so a caller can report and leave in one statement.
bool Fail(const std::string& what) {
  std::fprintf(stderr, "kvpage: %s\n", what.c_str());
  return false;
}

// A caption in page coordinates (left at x, baseline y, 0.1 mm, y up from
// the page's top edge at 0).
void Caption(HANDL gc, int x, int y, const std::string& text, int height = -28) {
  // The context arrives as the last block left it, so the transformation, alignment, angle, height
  // and weight are all set anew. Without this a caption could inherit the turn of a rotated cell.
  G_SetTransformation(gc, 0);
  G_SetTextAlign(gc, 4 | 0x20);
  G_TEXTSTYLE ts;
  G_GetTextStyle(gc, &ts);
  ts.angle = 0;
  ts.height = height;
  ts.weight = 400;
  G_SetTextStyle(gc, &ts);
  // The call takes centimetres from the page's lower left corner: x 100, y -120 becomes 1.0 and
  // (-120 + 2970) / 100 = 28.5.
  G_TextWithAlign(gc, GetSharedMeasureContext(), x / 100.0, (y + 2970) / 100.0, text.c_str(), nullptr);
}

// An A4 page in 0.1 mm units with one layer covering it, y running from -2970 at the bottom to 0
// at the top. The layer is tied to the page, so it must not outlive it; the member order sees to
// that.
struct Sheet {
  CDocPage page;
  CLayer layer;
  Sheet() {
    layer.SetPage(&page);
    layer.SetRect({0, -2970, 2100, 0});
    layer.xAxisPos = layer.yAxisPos = 0;
  }
  // The layer is destroyed before the page. Clearing the undo stack in the body drops its entries
  // while the blocks they may refer to still exist.
  ~Sheet() { page.GetUndoStack().Clear(); }
  // Builds a table whose upper left corner is at left, top. The layer keeps the block and the
  // returned pointer is only borrowed. A 3 by 3 table at 100, -150 gets the rectangle 100, -330,
  // 550, -150.
  CTableBlock* Add(int left, int top, int rows, int cols) {
    auto* t = new CTableBlock();
    t->SetSelected(0);
    layer.AddBlock(t);
    // A new table has one row and one column, so the loops start at 1 and add only what is
    // missing.
    for (int i = 1; i < rows; ++i) t->InsertRow(i);
    for (int i = 1; i < cols; ++i) t->InsertColumn(i);
    // Set before SetRect, so that the row heights add up to the height of the rectangle.
    for (auto& h : t->m_heights) h = 60;
    t->SetRect(left, top - 60 * rows, left + 150 * cols, top);
    t->RecalcLayout();
    return t;
  }
};

void SetText(CTableBlock* t, int r, int c, const std::string& text) {
  // Cells separate lines with CR LF, so each line feed gets a carriage return in front: "a\nb"
  // becomes a, CR, LF, b. Text that already has CR LF would get a second CR. The cell is written
  // directly, so the caller has to run RecalcLayout afterwards.
  std::string s;
  for (char ch : text) {
    if (ch == '\n') s += '\r';
    s += ch;
  }
  t->At(r, c).text = s;
}

// Texts that do not fit the cells that clip them, measured as the layout
// measures them: one line each ("clipped: table T row R column C: TEXT",
// 1-based), so that a demonstration page shows every text whole. Cells
// turned by other than a quarter turn have no upright extent to compare.
int ReportClippedCells(const CLayer& layer) {
  HANDL gc = GetSharedMeasureContext();
  if (!gc) return 0;
  // Only tables are counted, from the bottom-most block upwards, so the printed number is the
  // table's place in drawing order and other blocks leave no gaps in it.
  int table = 0, count = 0;
  const auto& blocks = layer.Blocks();
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    auto* t = dynamic_cast<CTableBlock*>(*it);
    if (!t) continue;
    ++table;
    for (int r = 0; r < t->m_rows; ++r)
      for (int c = 0; c < t->m_cols; ++c) {
        const TableCell& cell = t->At(r, c);
        GdiRectL rc;
        // The angle is in tenths of a degree, so 900 passes and 300 is skipped. The order of the
        // tests matters: rc is filled by GetCellRect, and only a cell that passes all of them goes
        // on to be measured.
        if (!(cell.flags & CELL_CLIP) || int16_t(cell.angle) % 900 != 0 || !t->GetCellRect(r, c, &rc, false) ||
            t->DisplayText(cell, false).empty())
          continue;
        int w = 0, h = 0;
        t->MeasureCell(gc, cell, &w, &h);
        // Absolute differences, because y grows upwards and the height can come out negative. A
        // text that fits exactly is not reported.
        if (w <= std::abs(rc.right - rc.left) && h <= std::abs(rc.bottom - rc.top)) continue;
        std::string text;
        // Keeps the report on one line: each CR becomes a space and each LF a bar, so two lines
        // read "three |lines".
        for (char ch : t->DisplayText(cell, false)) text += ch == '\r' ? ' ' : ch == '\n' ? '|' : ch;
        std::printf("clipped: table %d row %d column %d: %s\n", table, r + 1, c + 1, text.c_str());
        ++count;
      }
  }
  return count;
}

// The layer's blocks without its axes and grid, the bottom-most first.
void DrawBlocks(CLayer& layer, GdiDC* dc, HANDL gc) {
  // The list has its top-most block first, so it is walked backwards to paint that one last.
  const auto& blocks = layer.Blocks();
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) (*it)->Draw(dc, gc);
}

// Runs the same drawing twice, once on a bitmap and once on a PDF page, so draw must set up all it
// needs and leave nothing behind that would change the second run. The PNG comes first; when it
// cannot be saved, no PDF is begun.
bool WriteBoth(const std::string& dir, const std::string& name, const std::function<void(GdiDC*)>& draw) {
  const int dpi = 100;
  // At 100 dpi A4 comes to 826 by 1169 pixels, the fractions being cut off.
  GdiImageDC img(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), dpi);
  // Units of 0.1 mm with y upwards on both devices, which lets one set of coordinates serve both.
  img.SetMapMode(GDI_MM_LOMETRIC);
  draw(&img);
  const std::string png = dir + "/" + name + ".png", pdf = dir + "/" + name + ".pdf";
  if (!img.Save(png.c_str())) return Fail(CannotWrite(png));
  GdiPdfDC doc(pdf.c_str(), 210, 297, 600);
  if (!doc.Ok()) return Fail(CannotWrite(pdf));
  doc.SetMapMode(GDI_MM_LOMETRIC);
  draw(&doc);
  // The PDF is completed here, so a write that fails this late still ends in an error and not in
  // the "wrote" line.
  if (!doc.Finish()) return Fail(CannotWrite(pdf));
  std::printf("wrote %s and %s\n", png.c_str(), pdf.c_str());
  return true;
}

// The border commands in menu order with their captions.
const struct {
  // The ids follow each other without a gap; TableEditPages counts through the same range instead
  // of using this table.
  int id;
  const char* name;
} kBorderCommands[] = {{33820, "Outside border"}, {33821, "All lines"},       {33822, "Top line"},
                       {33823, "Left line"},      {33824, "Inside horizontal"}, {33825, "All inside lines"},
                       {33826, "No border"},      {33827, "Bottom line"},     {33828, "Right line"},
                       {33829, "Inside vertical"}};

}  // namespace

// Fills one sheet with all the tables first and draws it afterwards through a single function,
// once per output. A clipped text is only printed; the result is 1 solely when a file could not be
// written.
int TablePages(const std::string& dir) {
  Sheet s;
  // Collected while the tables are built, because a caption needs a graphics context and that
  // exists only during drawing.
  std::vector<std::pair<GdiPoint, std::string>> captions;
  // 1: a 3 x 3 table with its top-left 2 x 2 merged, a filled header.
  {
    CTableBlock* t = s.Add(100, -150, 3, 3);
    // Both corners are inclusive: 0, 0 to 1, 1 covers four cells, and the text set in 0, 1 below
    // is one of those hidden.
    t->MergeCells(0, 0, 1, 1);
    SetText(t, 0, 0, "merged 2 x 2");
    SetText(t, 0, 1, "hidden (covered)");
    SetText(t, 0, 2, "top right");
    SetText(t, 2, 0, "left");
    SetText(t, 2, 1, "middle");
    SetText(t, 2, 2, "right");
    t->At(0, 0).alignment = 18;
    // Cells refer to brushes by index into the table's own list. Asking for a colour again finds
    // the existing entry, and the index has to fit 16 bits.
    t->At(0, 0).brush = uint16_t(t->FindOrAddBrush(0xF0D0A0));
    t->At(0, 2).brush = uint16_t(t->FindOrAddBrush(0xA0E0F0));
    t->RecalcLayout();
    captions.push_back({{100, -120}, "Merged region (2 x 2 of 3 x 3): one frame, covered text hidden"});
  }
  // 2: rotated and multi-line texts with automatic sizes.
  {
    CTableBlock* t = s.Add(1100, -150, 2, 3);
    SetText(t, 0, 0, "rotated 90");
    t->At(0, 0).angle = 900;
    t->At(0, 0).alignment = 18;
    // Assigned, not added, so the flags the cell had before are gone. Without CELL_CLIP this cell
    // is also left out of the clipping report.
    t->At(0, 0).flags = CELL_AUTO_HEIGHT;
    SetText(t, 0, 1, "three\nlines\nmiddle");
    t->At(0, 1).alignment = 18;
    t->At(0, 1).flags = CELL_AUTO_HEIGHT | CELL_AUTO_WIDTH;
    SetText(t, 0, 2, "30 degrees");
    t->At(0, 2).angle = 300;
    t->At(0, 2).alignment = 18;
    // The texts of the lower row set their columns' widths, so that the
    // cells, which clip, show them whole.
    SetText(t, 1, 0, "bottom right");
    t->At(1, 0).alignment = 33;
    t->At(1, 0).flags = CELL_AUTO_WIDTH | CELL_CLIP;
    SetText(t, 1, 1, "x_{1}^{2} markup");
    t->At(1, 1).flags = CELL_AUTO_WIDTH | CELL_CLIP;
    SetText(t, 1, 2, "auto width: a longer text");
    t->At(1, 2).flags = CELL_AUTO_WIDTH | CELL_CLIP;
    t->RecalcLayout();
    captions.push_back({{1100, -120}, "Rotated, multi-line, automatic sizes"});
  }
  // 3: number and date formats.
  {
    CTableBlock* t = s.Add(100, -700, 5, 3);
    const int num = t->FindOrAddFormat({TABLE_FORMAT_NUMBER, "%.2f"});
    const int sci = t->FindOrAddFormat({TABLE_FORMAT_NUMBER, "%+10.3e V"});
    // In printf %s and %n take pointers, while a cell has only a number to pass; the row's label
    // calls the format refused.
    const int bad = t->FindOrAddFormat({TABLE_FORMAT_NUMBER, "%s%n"});
    const int date = t->FindOrAddFormat({TABLE_FORMAT_DATE, "%d %B %Y"});
    const int stamp = t->FindOrAddFormat({TABLE_FORMAT_DATE, "%a %Y-%m-%d %H:%M"});
    const char* labels[5] = {"%.2f", "%+10.3e V", "%s%n (refused)", "%d %B %Y", "%a %Y-%m-%d %H:%M"};
    const int formats[5] = {num, sci, bad, date, stamp};
    const char* texts[5][2] = {{"3.14159", "3.1x"}, {"12345.678", "-0.001"}, {"2.5", "text"},
                               {"0", "2024-03-01"}, {"45000.75", "01.03.2024 12:30"}};
    for (int r = 0; r < 5; ++r) {
      SetText(t, r, 0, labels[r]);
      t->At(r, 0).brush = uint16_t(t->FindOrAddBrush(0xE8E8E8));
      for (int c = 1; c < 3; ++c) {
        SetText(t, r, c, texts[r][c - 1]);
        // Formats belong to the row: column 0 shows the format string itself, and both texts
        // beside it go through that format. The second text of the first and third rows, 3.1x and
        // text, is not a plain number.
        t->At(r, c).format = uint16_t(formats[r]);
        t->At(r, c).alignment = 17;
      }
    }
    // Three columns of 380 from x 100 end at 1240, just short of the fills table at 1250.
    for (auto& w : t->m_widths) w = 380;
    t->RecalcLayout();
    captions.push_back({{100, -670}, "Formats: 3.14159 as 3.14, a refused format, dates"});
  }
  // 4: fills.
  {
    CTableBlock* t = s.Add(1250, -700, 2, 4);
    const uint32_t colors[8] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x808080, 0xFFFFFF};
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 4; ++c) {
        t->At(r, c).brush = uint16_t(t->FindOrAddBrush(colors[r * 4 + c]));
        // Labelled as colours are written, red first (the value holds
        // red in its lowest byte).
        const uint32_t v = colors[r * 4 + c];
        char buf[16];
        // Takes the lowest byte first: 0x0000FF is printed as FF0000, which is red.
        std::snprintf(buf, sizeof buf, "%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
        SetText(t, r, c, buf);
        t->At(r, c).alignment = 18;
      }
    // Index 0 stands for no fill. It replaces the white brush the loop has just given this cell,
    // and the text below replaces its colour code.
    t->At(1, 3).brush = 0;
    SetText(t, 1, 3, "no fill");
    for (auto& w : t->m_widths) w = 200;
    t->RecalcLayout();
    captions.push_back({{1250, -670}, "Fills (the last cell unfilled)"});
  }
  // 5: the border commands on the middle 2 x 2 of a 4 x 4 table whose
  // lines were all removed, each command once with a 0.5 mm red pen.
  for (int i = 0; i < 10; ++i) {
    // Five tables to a line: i 7 is column 2 of the second line, at x 880 and y -1720. Four
    // columns of 80 take 320 of the 390 step.
    const int x = 100 + (i % 5) * 390, y = -1300 - (i / 5) * 420;
    CTableBlock* t = s.Add(x, y, 4, 4);
    for (auto& w : t->m_widths) w = 80;
    for (auto& h : t->m_heights) h = 70;
    t->RecalcLayout();
    // SetFrameLines works on the cells in m_sel. The whole table is selected to remove its lines,
    // then the middle block for the command being shown.
    t->m_sel = {0, 0, 3, 3};
    t->SetFrameLines(33826, 0, 1, 0);
    t->m_sel = {1, 1, 2, 2};
    // The brush is looked up once and its index shared by the four cells.
    t->At(1, 1).brush = t->At(1, 2).brush = t->At(2, 1).brush = t->At(2, 2).brush =
        uint16_t(t->FindOrAddBrush(0xF0F0F0));
    // "No border" would change nothing on a table without lines, so the block first gets all its
    // lines in black for the command to remove.
    if (kBorderCommands[i].id == 33826) t->SetFrameLines(33821, 0, 5, 0);
    t->SetFrameLines(kBorderCommands[i].id, 0x0000C0, 5, 0);
    // Back to the default selection, so the example's working selection does not stay with the
    // table.
    t->m_sel = CellRange();
    captions.push_back({{x, y + 30}, kBorderCommands[i].name});
  }
  // 6: second texts and 7: a selected unframed table with guide lines.
  CTableBlock* second = s.Add(100, -2300, 2, 2);
  SetText(second, 0, 0, "first text");
  second->At(0, 0).text2 = "second text (1.8 mm)";
  SetText(second, 0, 1, "no second");
  SetText(second, 1, 0, "shown:");
  second->At(1, 0).text2 = "second";
  second->m_showSecondTexts = 1;
  for (auto& w : second->m_widths) w = 300;
  second->RecalcLayout();
  captions.push_back({{100, -2270}, "Second texts shown"});
  CTableBlock* guides = s.Add(1100, -2300, 3, 3);
  guides->m_sel = {0, 0, 2, 2};
  guides->SetFrameLines(33826, 0, 1, 0);
  guides->m_sel = {0, 0, 2, 0};
  guides->SetFrameLines(33827, 0, 3, 0);
  SetText(guides, 0, 0, "only a line");
  SetText(guides, 0, 1, "under row 1");
  // Only the first two cells of the top row size their columns by their text; the flags of the
  // third stay as they were.
  for (int c = 0; c < 2; ++c) guides->At(0, c).flags = CELL_AUTO_WIDTH | CELL_CLIP;
  guides->MergeCells(1, 1, 2, 2);
  SetText(guides, 1, 1, "merged");
  guides->At(1, 1).alignment = 18;
  guides->RecalcLayout();
  // The state bit is set directly, without the layer's selection list, and the draw function asks
  // for this table's selection marks by name.
  guides->m_state |= BLOCK_SELECTED;
  // Set last, since the border commands above used m_sel for their own ranges.
  guides->m_sel = {0, 2, 0, 2};
  captions.push_back({{1100, -2270}, "Selected table: guide lines, handles, cell selected"});
  auto draw = [&](GdiDC* dc) {
    // The context belongs to one device, so it is set up and released within each run. The
    // captions follow the blocks and lie on top of them.
    HANDL gc = s.layer.SetupGraphics(dc);
    DrawBlocks(s.layer, dc, gc);
    guides->DrawSelection(dc, 1);
    for (const auto& c : captions) Caption(gc, c.first.x, c.first.y, c.second);
    Caption(gc, 100, -60, "Table blocks", -45);
    s.layer.ReleaseGraphics();
  };
  // Measures the finished layouts, so it must come after the last RecalcLayout. It uses the shared
  // measuring context and needs no output device.
  ReportClippedCells(s.layer);
  return WriteBoth(dir, "tables", draw) ? 0 : 1;
}

// Replays one editing session on a single table. The script is loaded first so that its hook
// exists when the table is created; each edit then works on the result of the one before and shot
// saves a picture of it. The undo stack is emptied once the 3 by 3 table stands, and the session
// ends by undoing back to that point.
int TableEditPages(const std::string& dir) {
  // The new-table hook of the script.
  ScriptContext* ctx = ql_create();
  // The text comes with a length, so it is written by count and not as a terminated string.
  ql_set_output_callback(ctx, [](ScriptContext*, const char* t, int n) { std::fwrite(t, 1, size_t(n), stdout); });
  ql_load_text(ctx,
               "def TableOnNewCallback(h) { ObjSet(h, 225, 7); ObjSet(h, 202, \"made by the tool\"); return 1 }");
  // Running the script is what defines the hook; loading the text alone does not execute the def.
  ql_run(ctx);
  ql_flush_buffer(ctx);
  // After the first failed picture rc stays 1 and the tests below skip the remaining pictures,
  // while the edits themselves still run.
  int rc = 0;
  {
    Sheet s;
    CHeadlessView view(827, 1169, 100);
    GdiDC* dc = view.GetDC();
    // The view's DC serves only for tracking and hit tests. With this mapping it uses the same 0.1
    // mm coordinates as the table; the pictures are drawn on an image of their own.
    dc->SetMapMode(GDI_MM_LOMETRIC);
    int step = 0;
    CTableBlock* t = nullptr;
    bool highlight = true;
    // Draws the current state on a fresh image, with the row and column sizes as a second caption,
    // and returns false with a message when the file cannot be saved. It sees t, highlight and
    // step by reference, so later changes to them show in later pictures.
    auto shot = [&](const std::string& what) {
      char name[64];
      // The name carries its leading slash for joining with dir; the printout skips it with name +
      // 1.
      std::snprintf(name, sizeof name, "/table-edit-%02d.png", step++);
      const int dpi = 100;
      GdiImageDC img(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), dpi);
      img.SetMapMode(GDI_MM_LOMETRIC);
      HANDL gc = s.layer.SetupGraphics(&img);
      DrawBlocks(s.layer, &img, gc);
      if (t && (t->m_state & BLOCK_SELECTED)) t->DrawSelection(&img, highlight ? 1 : 0);
      Caption(gc, 100, -100, what, -40);
      if (t) {
        std::string sizes = "rows";
        for (int h : t->m_heights) sizes += " " + std::to_string(h);
        sizes += ", columns";
        for (int w : t->m_widths) sizes += " " + std::to_string(w);
        Caption(gc, 100, -160, sizes);
      }
      s.layer.ReleaseGraphics();
      if (!img.Save((dir + name).c_str())) return Fail(CannotWrite(dir + name));
      std::printf("%s %s\n", name + 1, what.c_str());
      return true;
    };
    // A click with the table tool: 200 x 50, then the hook.
    t = new CTableBlock();
    t->SetSelected(0);
    s.layer.AddBlock(t);
    // Begin and end at the same point make a click and not a drag, so the table gets its default
    // size. The printout below tests for the 7 that the hook stores, so the hook must have run by
    // the time EndTrack returns.
    t->BeginTrack(dc, 300, -400, 0x4000);
    t->EndTrack(nullptr, dc, 300, -400, 0x4000);
    std::printf("TableOnNewCallback ran: %s (user value %d, text \"%s\")\n", t->m_userValue == 7 ? "yes" : "no",
                t->m_userValue, t->At(0, 0).text.c_str());
    // Without this bit shot would leave out the selection marks, as the block was created
    // unselected.
    t->m_state |= BLOCK_SELECTED;
    if (!shot("click with the table tool: a 200 x 50 table")) rc = 1;
    // Grown by script to 3 x 3 with texts.
    for (int i = 1; i < 3; ++i) t->InsertRow(i), t->InsertColumn(i);
    for (auto& h : t->m_heights) h = 80;
    for (auto& w : t->m_widths) w = 250;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) SetText(t, r, c, "r" + std::to_string(r + 1) + " c" + std::to_string(c + 1));
    t->RecalcLayout();
    // Makes the 3 by 3 table the starting point of the undo history; without this the last loop
    // would go on undoing the steps that built it.
    s.page.GetUndoStack().Clear();
    if (!rc && !shot("three rows and columns")) rc = 1;
    // Plays a complete resize drag: press at from, one move to to, release there. The modifier
    // keys are passed with the press. The handle found at the start point is returned, though the
    // calls below do not use it.
    auto drag = [&](GdiPoint from, GdiPoint to, int keys) {
      const int h = t->HitTestHandles(dc, from);
      t->BeginTrackKeys(dc, from.x, from.y, TRACK_RESIZE | TRACK_MOVE, keys);
      t->Track(dc, to.x, to.y, TRACK_RESIZE | TRACK_MOVE);
      t->EndTrack(nullptr, dc, to.x, to.y, TRACK_RESIZE | TRACK_MOVE);
      return h;
    };
    // The point lies on the lower border of row 1, 30 units in from the table's left edge.
    // Dragging it 100 down asks for a row of 180 instead of 80.
    const int b1 = t->RowBorderY(1), x0 = t->ColumnBorderX(0) + 30;
    drag({x0, b1}, {x0, b1 - 100}, 0);
    if (!rc && !shot("border under row 1 dragged down 1 cm: row 1 taller, rows below move")) rc = 1;
    // Read again, because the drag before has moved this border.
    const int b2 = t->RowBorderY(2);
    drag({x0, b2}, {x0, b2 - 100}, 8);
    if (!rc && !shot("with Ctrl: row 2 taller, row 3 shorter, the table keeps its height")) rc = 1;
    // 20 units below the top edge, so the point is on a column border and away from the row
    // borders.
    const int c1 = t->ColumnBorderX(1), y0 = t->RowBorderY(0) - 20;
    drag({c1, y0}, {c1 - 1000, y0}, 0);
    if (!rc && !shot("column border dragged far left: column 1 stops at 5 units")) rc = 1;
    const int c1b = t->ColumnBorderX(1);
    // Column 1 is 5 wide after the drag above, so 245 to the right brings it back to its 250.
    drag({c1b, y0}, {c1b + 245, y0}, 0);
    // Even rows again (as a script would set them), then cell selection.
    for (auto& h : t->m_heights) h = 100;
    t->RecalcLayout();
    if (!rc && !shot("rows set to 1 cm each")) rc = 1;
    GdiRectL cell;
    t->GetCellRect(1, 1, &cell, false);
    // The middle of the cell, worked out from its rectangle; the average holds whichever way y
    // runs.
    t->SelectCellAt(dc, 1, {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
    if (!rc && !shot("cell r2 c2 selected by a click")) rc = 1;
    t->GetCellRect(2, 2, &cell, false);
    t->SelectCellAt(dc, 1 | 8, {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
    if (!rc && !shot("Ctrl-click on r3 c3 extends the selection")) rc = 1;
    // The alignment commands and the border commands on the selection.
    t->SetCellAlignment(CTableBlock::AlignmentOfCommand(32974));
    if (!rc && !shot("command 32974 \"Center\"")) rc = 1;
    // The border commands drawn without the highlight, so that the lines show.
    highlight = false;
    for (int cmd = 33820; cmd <= 33829; ++cmd) {
      // Asked before the command is applied, so the printed state describes the lines the command
      // finds. The commands are not undone in between, and each picture shows the sum of those so
      // far.
      const int state = t->GetFrameLineState(cmd);
      t->SetFrameLines(cmd, 0x0000C0, 5, 0);
      if (!rc && !shot("command " + std::to_string(cmd) + " (state " + std::to_string(state) + ")")) rc = 1;
    }
    highlight = true;
    // Each alignment replaces the one before, so the single picture after the loop shows the last
    // command alone.
    for (int cmd = 32970; cmd <= 32978; ++cmd) t->SetCellAlignment(CTableBlock::AlignmentOfCommand(cmd));
    if (!rc && !shot("commands 32970 to 32978 in turn: ends bottom right")) rc = 1;
    t->SetSelectedCellsColor(0xC0F0C0);
    if (!rc && !shot("fill colour on the selection")) rc = 1;
    // Delete clears the texts and keeps the table.
    s.layer.GetBlockList().Select(t, nullptr);
    // True only if the deletion did something and the layer still has a block, which is what the
    // wording "table kept" claims.
    const int cleared = s.layer.GetBlockList().DeleteSelection(&view, nullptr) && !s.layer.Blocks().empty();
    if (!rc && !shot(std::string("Delete: texts cleared (") + (cleared ? "table kept" : "nothing") + ")")) rc = 1;
    // The loop after this stops at three steps, or sooner when the stack runs empty.
    int undone = 0;
    while (s.page.GetUndoStack().CanUndo() && undone < 3) s.page.GetUndoStack().Undo(), ++undone;
    if (!rc && !shot("three undo steps: the texts come back, the fill goes")) rc = 1;
    while (s.page.GetUndoStack().CanUndo()) s.page.GetUndoStack().Undo();
    t->m_sel = CellRange();
    if (!rc && !shot("everything undone: the 3 x 3 table as built")) rc = 1;
  }
  // The script goes last, after the block above has destroyed the sheet and its table.
  ql_destroy(ctx);
  return rc;
}

// A layer of tables and a group holding a table for the store round trip.
void AddTableSamples(CLayer& layer) {
  auto* t = new CTableBlock();
  t->SetSelected(0);
  layer.AddBlock(t);
  t->InsertRow(1);
  t->InsertRow(2);
  t->InsertColumn(1);
  t->InsertColumn(2);
  t->MergeCells(0, 0, 1, 1);
  t->At(0, 0).text = "merged\r\nregion";
  t->At(2, 2).text = "3.14159";
  t->At(2, 2).text2 = "pi";
  t->At(2, 2).format = uint16_t(t->FindOrAddFormat({TABLE_FORMAT_NUMBER, "%.2f"}));
  t->At(1, 2).brush = uint16_t(t->FindOrAddBrush(0x80C0FF));
  // Pens are indexed with 8 bits, formats and brushes with 16, so a table's pen list has to stay
  // within 255.
  t->At(2, 0).topPen = uint8_t(t->FindOrAddPen({2, 3, 0xFF}));
  t->m_userValue = 42;
  t->SetName("roundtrip_table");
  t->SetRect(200, -800, 650, -600);
  t->RecalcLayout();
  // Not added to the layer: this table and the rectangle block below reach it only as members of
  // the group.
  auto* inner = new CTableBlock();
  inner->At(0, 0).text = "in a group";
  inner->SetRect(1000, -800, 1150, -740);
  inner->SetSelected(0);
  auto* r = new CRectBlock();
  r->SetSelected(0);
  r->SetRect(1000, -900, 1300, -820);
  auto* g = new CLinkBlock();
  g->SetSelected(0);
  layer.AddBlock(g);
  g->AddMember(r);
  g->AddMember(inner);
  // Taken once both members are in: their rectangles together span 1000 to 1300 across and -900 to
  // -740 in height.
  GdiRectL u = g->UnionOfMembers(false);
  g->SetRect(u.left, u.top, u.right, u.bottom);
  // Follows SetRect, so the reference is the group's final rectangle and not the one it had before
  // its members were measured.
  g->SaveReferenceRect();
}
