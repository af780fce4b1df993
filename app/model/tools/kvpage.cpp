// kvpage: the page model from the command line. `kvpage blocks OUTDIR`
// draws a page of ellipse blocks to PNG and PDF, then runs a fixed series of
// edits, undos and redos and prints the Edit menu texts after each step.
#include <cstdio>
#include <cstring>
#include <string>

#include "diagram/layer.h"
#include "duv2a/duv2a.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "shell/brenvik_settings.h"
#include "shell/shell_services.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kvpage blocks OUTDIR\n");
  return 2;
}

struct Sample {
  const char* label;
  uint32_t flags;
  int steps;  // gradient stripes for this one
};

// One ellipse per sample, in a grid of three columns.
void BuildPage(CLayer& layer) {
  static const Sample kSamples[] = {
      {"transparent, frame", 0x02, 50},     {"filled", 0x06, 50},
      {"gradient, 2 bands", 0x07, 2},       {"gradient, 7 bands", 0x07, 7},
      {"gradient, 64 bands", 0x07, 64},     {"shadow, transparent", 0x0A, 50},
      {"shadow, filled", 0x0E, 50},         {"no frame, filled", 0x04, 50},
      {"thick frame, gradient", 0x07, 12}};
  int i = 0;
  for (const Sample& s : kSamples) {
    auto* e = new CElipBlock();
    int col = i % 3, row = i / 3;
    int left = 150 + col * 620, top = -900 - row * 800;
    e->SetRect(left, top, left + 520, top + 600 - (i % 2) * 150);
    e->m_style.styleFlags = s.flags;
    e->m_style.fillColor = 0x40C0F0;
    e->m_style.gradientStart = 0xFFFFFF;
    e->m_style.gradientEnd = i == 4 ? 0x802000 : 0x2060C0;
    e->m_style.pen = {0, i == 8 ? 12 : 4, 0x303030};
    e->SetSelected(0);
    e->SetName(s.label);
    layer.AddBlock(e);
    ++i;
  }
}

void DrawPage(CLayer& layer, GdiDC* dc) {
  dc->SetMapMode(GDI_MM_LOMETRIC);
  HANDL gc = layer.SetupGraphics(dc);
  static const int kSteps[] = {50, 50, 2, 7, 64, 50, 50, 50, 12};
  int i = 0;
  for (auto it = layer.Blocks().rbegin(); it != layer.Blocks().rend(); ++it) {
    CBlock* b = *it;
    GetBrenvikSettings().general.gradientSteps = kSteps[i++ % 9];
    b->Draw(dc, gc);
    // The label under each ellipse, on the shared measuring context.
    GdiRectL r = b->GetRect();
    G_SetTransformation(gc, 0);
    G_TextWithAlign(gc, GetSharedMeasureContext(), r.left / 100.0, (r.top + 2970 - 60) / 100.0,
                    b->GetName().c_str(), nullptr);
    G_SetTransformation(gc, 1);
  }
  GetBrenvikSettings().general.gradientSteps = 50;
}

int Blocks(const std::string& dir) {
  CDocPage page;
  CLayer layer;
  layer.SetPage(&page);
  layer.SetRect({0, -2970, 2100, 0});
  BuildPage(layer);

  const int dpi = 100;
  GdiImageDC img(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), dpi);
  DrawPage(layer, &img);
  layer.ReleaseGraphics();
  std::string png = dir + "/blocks.png", pdf = dir + "/blocks.pdf";
  if (!img.Save(png.c_str())) {
    std::fprintf(stderr, "kvpage: cannot write %s\n", png.c_str());
    return 1;
  }
  {
    GdiPdfDC doc(pdf.c_str(), 210, 297, 600);
    if (!doc.Ok()) {
      std::fprintf(stderr, "kvpage: cannot write %s\n", pdf.c_str());
      return 1;
    }
    DrawPage(layer, &doc);
    layer.ReleaseGraphics();
    if (!doc.Finish()) {
      std::fprintf(stderr, "kvpage: cannot write %s\n", pdf.c_str());
      return 1;
    }
  }
  // Edits need the data window (anchoring); measure on a screen context.
  layer.SetupGraphics(nullptr);
  std::printf("wrote %s and %s\n", png.c_str(), pdf.c_str());

  // Fixed edits, undos and redos with the menu texts after each step.
  CUndoStack& undo = page.GetUndoStack();
  // The first two ellipses built (the list holds the front-most first).
  CBlock* a = layer.Blocks()[layer.Blocks().size() - 1];
  CBlock* b = layer.Blocks()[layer.Blocks().size() - 2];
  auto show = [&](const char* step) {
    GdiRectL r = a->GetRect();
    std::printf("%-28s | %-28s | %-28s | A at %d,%d flags %u, B flags %u\n", step,
                UndoMenuText(undo).c_str(), RedoMenuText(undo).c_str(), r.left, r.top,
                unsigned(a->m_style.styleFlags), unsigned(b->m_style.styleFlags));
  };
  show("start");
  a->SaveUndoState(UNDO_BLOCK_MOVE, 0);
  a->OffsetRect(100, -50);
  show("move A");
  a->SaveUndoState(UNDO_BLOCK_EDIT, 0);
  a->m_style.styleFlags |= 0x04;
  show("fill A");
  undo.AppendStart("Edit Objects");
  a->SaveUndoState(UNDO_BLOCK_EDIT, 0);
  a->m_style.styleFlags |= 0x08;
  b->SaveUndoState(UNDO_BLOCK_EDIT, 0);
  b->m_style.styleFlags &= ~0x02u;
  undo.AppendEnd();
  show("group: shadow A, B frameless");
  undo.Undo();
  show("undo");
  undo.Undo();
  show("undo");
  undo.Redo();
  show("redo");
  undo.Undo();
  undo.Undo();
  show("undo twice");
  undo.Undo();
  show("undo (nothing left)");
  undo.Redo();
  undo.Redo();
  undo.Redo();
  show("redo three times");
  undo.Redo();
  show("redo (nothing left)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  kv_register_page_model();
  std::string cmd = argv[1];
  if (cmd == "blocks" && argc == 3) return Blocks(argv[2]);
  return Usage();
}
