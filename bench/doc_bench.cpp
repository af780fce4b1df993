// Documents: writes a document of N pages (two diagrams and ten blocks a
// page), then times opening it (lazy: the active page only) and saving it
// after one page changed, best of several runs.
//   doc_bench --pages N --file PATH
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "blocks/rect_block.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "model/item_list.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"

namespace {

// Milliseconds on the steady clock, which never steps back; only the difference between two calls
// has a meaning.
double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Answers every question box with No and any other kind with 0, without waiting for a person. It
// is installed before the first document exists.
int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }

// Puts three rectangles and two ellipses in each layer. The second layer lies 1300 units lower, at
// -2700 to -1600 against -1400 to -300, so the two don't overlap.
void Fill(CDocPage* page) {
  CLayerList* list = page->GetLayerList();
  for (int d = 0; d < 2; ++d) {
    auto* layer = new CLayer();
    layer->SetRect({200, -1400 - d * 1300, 1800, -300 - d * 1300});
    list->AddLayer(layer);
    for (int b = 0; b < 5; ++b) {
      CBlock* block = b % 2 ? static_cast<CBlock*>(new CElipBlock()) : new CRectBlock();
      block->SetRect(300 + b * 250, -900 - d * 1300, 500 + b * 250, -700 - d * 1300);
      block->SetName(("block " + std::to_string(b)).c_str());
      layer->AddBlock(block);
    }
  }
  page->GetUndoStack().Clear();
}

}  // namespace

int main(int argc, char** argv) {
  int pages = 200;
  std::string path = "/tmp/doc_bench.zdx";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pages") == 0) pages = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--file") == 0) path = argv[i + 1];
  }
  x_message_box_set_handler(QuietBox);
  {
    // The enclosing braces destroy this document before the timed runs, each of which opens the
    // file with a document of its own.
    CZdxDoc doc;
    doc.OnNewDocument();
    for (int i = 0; i < pages; ++i) {
      // ShowPage must follow AddPage, because Fill works on whichever page is current.
      int at = doc.AddPage(doc.NewPageEntry(), true);
      doc.ShowPage(at);
      Fill(doc.GetCurrentPage());
    }
    doc.ShowPage(0);
    if (!doc.DoSave(path, true)) {
      std::fprintf(stderr, "doc_bench: %s\n", doc.LastError().c_str());
      return 1;
    }
  }
  double open = 1e30, save = 1e30;
  for (int run = 0; run < 5; ++run) {
    CZdxDoc doc;
    double t0 = Now();
    if (!doc.OnOpenDocument(path)) return 1;
    double t1 = Now();
    open = std::min(open, t1 - t0);
    // Loaded between the two timed spans, so neither figure includes it. With 200 pages this is
    // index 100.
    CDocPage* page = doc.LoadPage(pages / 2);
    // back() and front() need a non-empty list; Fill gave every page two layers of five blocks.
    page->GetLayerList()->Layers().back()->GetBlockList().Items().front()->OffsetRect(10, 0);
    page->SetModifiedFlag(1);
    double t2 = Now();
    if (!doc.OnSaveDocument("")) return 1;
    save = std::min(save, Now() - t2);
  }
  std::printf("korvane open (lazy)      %8.2f ms\n", open);
  std::printf("korvane save (one page)  %8.2f ms\n", save);
  return 0;
}
