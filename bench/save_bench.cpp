// Saving a large document: N pages holding D datasets of P points each
// (single-precision points in the document's streams), then Ctrl+S after
// one page was edited (only that page written, every other stream copied)
// and Save As into a new file (fresh statistics, every page loaded and
// written). Best of several runs.
//   save_bench --pages N --datasets D --points P --file PATH
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "lm_data/lmdata.h"
#include "model/doc_page.h"
#include "storage/cfb.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"

namespace {

using XYSet = diagram::CXYDataSet;

// Milliseconds from a monotonic clock, so a change of the system time can't distort a run. The
// origin is arbitrary: only the difference of two calls means something.
double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Stands in for the message boxes so that no run waits for a user: a question is answered No,
// every other box gets 0.
int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }

}  // namespace

int main(int argc, char** argv) {
  int pages = 50, datasets = 200, points = 100000, runs = 3;
  std::string path = "/tmp/save_bench.zdx";
  // Options are read in pairs. A last option without a value is ignored, and so is an unknown
  // option together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pages") == 0) pages = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--datasets") == 0) datasets = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--points") == 0) points = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--file") == 0) path = argv[i + 1];
  }
  x_message_box_set_handler(QuietBox);
  {
    // This block ends before the timed runs, so the building document is destroyed before the
    // saved file is opened again.
    CZdxDoc doc;
    doc.OnNewDocument();
    // The points live in the document's streams from the start.
    const std::string scratch = path + ".scratch";
    stg::StoragePtr root;
    if (!stg::succeeded(stg::create_file(scratch, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_TRANSACTED, 512,
                                         &root)))
      return 1;
    // On POSIX an open file outlives its name, so the scratch storage needs no later cleanup, not
    // even after an early return.
    unlink(scratch.c_str());
    doc.SetRootStorage(root);
    // Points are 1-based and element 0 stays unused. The arrays are refilled for every dataset.
    std::vector<double> x(size_t(points) + 1), y(size_t(points) + 1);
    int made = 0;
    for (int p = 0; p < pages; ++p) {
      doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
      auto* layer = new CLayer();
      layer->SetRect({200, -2400, 1800, -300});
      doc.GetCurrentPage()->GetLayerList()->AddLayer(layer);
      // Shares what is left among the pages still to come, so the last page takes the whole rest
      // and the total is exact: 10 datasets on 4 pages give 2, 2, 3 and 3.
      const int here = (datasets - made) / (pages - p);
      for (int d = 0; d < here; ++d, ++made) {
        for (int i = 1; i <= points; ++i) {
          x[size_t(i)] = i;
          // Repeatable scatter between 0 and 100.002 that differs from set to set: point 1 is
          // 7.919 in the first set and 12.645 in the second, where 112648 % 100003 = 12645.
          y[size_t(i)] = (i * 7919 + made * 104729) % 100003 * 1e-3;
        }
        auto* ds = new XYSet();
        if (!ds->CreateData("bench", x.data(), y.data(), points, DS_FLOAT32)) return 1;
        layer->DataSets().AddDataSet(ds, 1);
        // Gives up the reference held since new; from here on the layer's list has to keep the set
        // alive until the document is saved.
        ds->Release();
      }
      // Drops any undo steps left from building this page, so they don't pile up over the pages.
      doc.GetCurrentPage()->GetUndoStack().Clear();
    }
    doc.ShowPage(0);
    if (!doc.DoSave(path, true)) {
      std::fprintf(stderr, "save_bench: %s\n", doc.LastError().c_str());
      return 1;
    }
  }
  double save = 1e30, saveAs = 1e30;
  const std::string other = path + ".as.zdx";
  for (int run = 0; run < runs; ++run) {
    {
      // A freshly opened document in each run, so no page edited or loaded earlier counts. The
      // file is the one the former run saved, so the layer's left edge moves on by 10 each time.
      CZdxDoc doc;
      if (!doc.OnOpenDocument(path)) return 1;
      CDocPage* page = doc.LoadPage(pages / 2);
      doc.ShowPage(pages / 2);
      CLayer* layer = page->GetLayerList()->Layers().back();
      GdiRect r = layer->GetRect();
      r.left += 10;
      layer->SetRect(r);
      // Marks the page as changed, so that the save has this page to write.
      page->SetModifiedFlag(1);
      // Opening, loading and editing are done by now; the clock covers DoSave alone.
      const double t0 = Now();
      if (!doc.DoSave(doc.GetPathName(), true)) return std::fprintf(stderr, "save_bench: %s\n", doc.LastError().c_str()), 1;
      save = std::min(save, Now() - t0);
    }
    {
      CZdxDoc doc;
      if (!doc.OnOpenDocument(path)) return 1;
      // Removes the former run's copy so that each Save As starts without an existing file. In the
      // first run there may be none, and the result is ignored.
      unlink(other.c_str());
      const double t0 = Now();
      if (!doc.DoSave(other, true)) return std::fprintf(stderr, "save_bench: %s\n", doc.LastError().c_str()), 1;
      saveAs = std::min(saveAs, Now() - t0);
    }
  }
  std::printf("korvane Ctrl+S (one page edited)  %9.1f ms\n", save);
  std::printf("korvane Save As (new file)        %9.1f ms\n", saveAs);
  return 0;
}
