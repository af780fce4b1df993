// Timings of the page view's commands on a diagram holding 20 datasets of
// N points (default 1e5) in a 1920x1080 page window: undo and redo of a
// move of the diagram, each with the repaint it causes; Copy Diagram in one
// document and Paste in a second; beside them the same diagram serialised
// to a file (the clipboard's bytes written out).
//   view_commands_bench [POINTS]
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/block_script.h"
#include "diagram/clipboard.h"
#include "model/doc_page.h"
#include "model/options_file.h"
#include "shell/page_window.h"
#include "shell/view_commands.h"
#include "storage/cfb.h"
#include "zd_doc/zd_doc.h"

namespace {

struct Scratch {
  std::string path;
  stg::StoragePtr root;
  bool Open(const char* stem) {
    path = std::filesystem::temp_directory_path().string() + "/" + stem + std::to_string(getpid()) + ".zdx";
    return stg::succeeded(
        stg::create_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE, 512, &root));
  }
  ~Scratch() {
    root.reset();
    if (!path.empty()) std::remove(path.c_str());
  }
};

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

double Ms(QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::unique_ptr<CZdxViewWnd> View(CZdxDoc* doc) {
  auto v = std::make_unique<CZdxViewWnd>(doc, doc->GetCurrentPage());
  v->resize(1920, 1080);
  v->show();
  Settle();
  v->OnInitialUpdate();
  v->OnActivateView(true);
  v->viewport()->repaint();
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kv_register_page_model();
  const int points = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;
  Scratch sa, sb;
  if (!sa.Open("kvcmd-a") || !sb.Open("kvcmd-b")) return 1;
  CZdxDoc a, b;
  a.OnNewDocument();
  a.SetRootStorage(sa.root);
  a.AddPage(a.NewPageEntry(), true);
  a.ShowPage(0);
  b.OnNewDocument();
  b.SetRootStorage(sb.root);
  b.AddPage(b.NewPageEntry(), true);
  b.ShowPage(0);
  CDocPage* page = a.GetCurrentPage();
  auto* l = new CLayer(GetBrenvikSettings().DefaultLayer());
  l->SetRect(GdiRect{200, -1250, 1700, -250});
  page->GetLayerList()->AddLayer(l);
  std::vector<double> y(size_t(points) + 1);
  for (int d = 0; d < 20; ++d) {
    for (int i = 1; i <= points; ++i) y[size_t(i)] = std::sin(i * 6.283 * (d + 1) / points) + d;
    auto* ds = new diagram::CXYDataSet();
    if (!ds->CreateData("curve", nullptr, y.data(), points, 9)) return 1;
    l->DataSets().AddDataSet(ds, 1);
    ds->Release();
  }
  l->DataSets().DeselectAll(nullptr, 0, 0);
  l->RecalcLayout();
  page->GetLayerList()->Select(l, nullptr);
  auto va = View(&a);

  // A move of the diagram, then undo and redo with the repaint each causes.
  std::vector<double> undo, redo;
  for (int k = 0; k < 5; ++k) {
    l->SaveUndoState(3, 0);
    l->SetRect(GdiRect{200 + 10 * (k + 1), -1250, 1700 + 10 * (k + 1), -250});
    l->RecalcLayout();
    va->viewport()->repaint();
    QElapsedTimer t;
    t.start();
    RunViewCommand(va.get(), 57643);
    va->viewport()->repaint();
    undo.push_back(Ms(t));
    t.restart();
    RunViewCommand(va.get(), 57644);
    va->viewport()->repaint();
    redo.push_back(Ms(t));
  }
  std::printf("diagram of 20 x %d points, 1920x1080 view\n", points);
  std::printf("  undo of a move + repaint:   median %8.2f ms\n", Median(undo));
  std::printf("  redo of a move + repaint:   median %8.2f ms\n", Median(redo));

  // Copy Diagram here, Paste in the second document.
  QElapsedTimer t;
  t.start();
  RunViewCommand(va.get(), 32848);
  const double copy = Ms(t);
  auto vb = View(&b);
  t.restart();
  RunViewCommand(vb.get(), 57637);
  const double paste = Ms(t);
  const size_t pasted = b.GetCurrentPage()->GetLayerList()->Layers().size();
  std::printf("  Copy Diagram:               %8.2f ms\n", copy);
  std::printf("  Paste in a second document: %8.2f ms (%zu layers there)\n", paste, pasted);

  // The peer: the same diagram serialised and written to a file.
  const std::string out = std::filesystem::temp_directory_path().string() + "/kvcmd-" + std::to_string(getpid());
  t.restart();
  const std::vector<uint8_t> bytes = CopyLayerData(*l);
  if (std::FILE* f = std::fopen(out.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const double file = Ms(t);
  std::remove(out.c_str());
  std::printf("  diagram serialised to a file: %6.2f ms (%zu bytes)\n", file, bytes.size());
  vb.reset();
  va.reset();
  return 0;
}
