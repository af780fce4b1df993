// Tables: a 200 x 50 table with merged regions, texts and automatic sizes;
// times RecalcLayout, drawing it to a 2000 x 1400 PNG, and scripted cell
// sets in one undo batch (set 219, then set 203 per cell) for 10^4 and
// 2 x 10^4 cells (linear: the second about twice the first). Best of runs.
//   table_bench OUT.png
#include <chrono>
#include <cstdio>
#include <string>

#include "blocks/table_block.h"
#include "diagram/layer.h"
#include "lm_sl/ql_value.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "kvstore/kv_values.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace {

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Expects a new table of one row and one column: the loops start at 1, so 199 inserts make 200
// rows. For 200 x 50 the merging below starts at columns 1, 13, 25 and 37 of 20 rows, which gives
// 80 regions that don't overlap.
void Build(CTableBlock* t, int rows, int cols) {
  for (int i = 1; i < rows; ++i) t->InsertRow(i);
  for (int i = 1; i < cols; ++i) t->InsertColumn(i);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      TableCell& x = t->At(r, c);
      x.text = "r" + std::to_string(r + 1) + " c" + std::to_string(c + 1);
      // Every fifth column and every seventh row hold automatic cells; where they cross, as in the
      // first cell, a cell has both flags.
      if (c % 5 == 0) x.flags |= CELL_AUTO_WIDTH;
      if (r % 7 == 0) x.flags |= CELL_AUTO_HEIGHT;
    }
  // A merged region every tenth row: three columns wide, two rows high.
  for (int r = 0; r + 1 < rows; r += 10)
    for (int c = 1; c + 2 < cols; c += 12) t->MergeCells(c, r, c + 2, r + 1);
}

// Adds a table of 50 columns to the layer and returns the milliseconds for setting each of its
// cells once. The cell count should be a multiple of 50, as the rows are cells / 50: 10000 gives
// 200 rows. The table stays on the layer afterwards.
double Batch(CLayer& layer, int cells) {
  auto* t = new CTableBlock();
  t->SetSelected(0);
  layer.AddBlock(t);
  const int rows = cells / 50;
  for (int i = 1; i < rows; ++i) t->InsertRow(i);
  for (int i = 1; i < 50; ++i) t->InsertColumn(i);
  // The inserted rows and columns must not leave undo steps behind that would weigh on the timed
  // batch.
  layer.GetPage()->GetUndoStack().Clear();
  Datum* mode = CreateRealMatrix(1, 1);
  // A value built by hand in the layout CreateRealMatrix gives: slot 0 unused, the matrix in slot
  // 1.
  Datum* text = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  text[1].type = DT_STRING_MATRIX;
  vn_AllocStringMatrix(&text[1].u.m, 1, 1);
  text[1].u.m.str[1] = x_str_dup("3.14159");
  Datum* pos = CreateRealMatrix(1, 2);
  Datum args[3];
  // The second field is the number of arguments, 1 for the batch switch and 2 for a cell. It is
  // set again before each call, so nothing from the former call remains.
  ObjStatus st{0, 1};
  const double t0 = Now();
  mode[1].u.m.re[1] = 1;
  // The args entries are plain copies that share the matrices of mode, text and pos. They own
  // nothing, so only those three are freed at the end.
  args[1] = mode[1];
  t->ScriptSetProperty(219, args, &st);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= 50; ++c) {
      pos[1].u.m.re[1] = r;
      pos[1].u.m.re[2] = c;
      args[1] = text[1];
      args[2] = pos[1];
      st = {0, 2};
      t->ScriptSetProperty(203, args, &st);
    }
  // Property 219 with 0 closes the batch that 1 opened. It lies inside the timing, so the work of
  // closing counts too.
  mode[1].u.m.re[1] = 0;
  args[1] = mode[1];
  st = {0, 1};
  t->ScriptSetProperty(219, args, &st);
  const double ms = Now() - t0;
  KvFreeValue(mode);
  KvFreeValue(text);
  KvFreeValue(pos);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "table_bench.png";
  kv_register_page_model();
  // The page is declared before the layer, so the layer is destroyed first, while the page it
  // points to still exists.
  CDocPage page;
  CLayer layer;
  layer.SetPage(&page);
  layer.SetRect({0, -2970, 2100, 0});
  auto* t = new CTableBlock();
  t->SetSelected(0);
  layer.AddBlock(t);
  Build(t, 200, 50);
  page.GetUndoStack().Clear();
  double layout = 1e9;
  for (int i = 0; i < 5; ++i) {
    const double t0 = Now();
    t->RecalcLayout();
    layout = std::min(layout, Now() - t0);
  }
  // Read after the layout, since automatic widths and heights can change the table's size.
  GdiRectL r = t->GetRect();
  double draw = 1e9;
  for (int i = 0; i < 3; ++i) {
    const double t0 = Now();
    GdiImageDC img(2000, 1400, 96);
    img.SetMapMode(GDI_MM_ANISOTROPIC);
    // Maps the table onto the whole image with y turned round: r.bottom falls on row 0 and r.top
    // on row 1400.
    img.SetWindowOrg(r.left, r.bottom);
    img.SetWindowExt(r.right - r.left, r.top - r.bottom);
    img.SetViewportOrg(0, 0);
    img.SetViewportExt(2000, 1400);
    // The graphics context is valid for this image only, so it is set up and released around each
    // drawing.
    HANDL gc = layer.SetupGraphics(&img);
    t->Draw(&img, gc);
    layer.ReleaseGraphics();
    if (!img.Save(out)) return std::fprintf(stderr, "cannot write %s\n", out), 1;
    draw = std::min(draw, Now() - t0);
  }
  // The smaller batch runs first, and its table is still on the layer while the larger one is
  // timed.
  const double b1 = Batch(layer, 10000), b2 = Batch(layer, 20000);
  std::printf("table 200 x 50: %d x %d units\n", r.right - r.left, r.bottom - r.top);
  std::printf("layout  %.1f ms\n", layout);
  std::printf("draw    %.1f ms (PNG 2000 x 1400)\n", draw);
  std::printf("batch   10^4 cells %.1f ms, 2 x 10^4 cells %.1f ms (ratio %.2f)\n", b1, b2, b2 / b1);
  // Empties the undo stack while the layer and its tables still exist; the page would otherwise
  // outlive them with its steps.
  page.GetUndoStack().Clear();
  return 0;
}
