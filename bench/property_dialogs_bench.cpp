// Speed of the property dialogs' lists beside Qt's own plain lists of the
// same size: the marker and hatch pop-ups painted open (the pictures drawn
// through the graphics library), and the undo drop-down opened over a page
// whose undo list holds 1000 groups of 10 changes (12 000 entries) beside a
// plain QListWidget of its 1000 lines. Best of five runs, in ms, with the
// load average at the start.
//   property_dialogs_bench
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "dialogs/style_combos.h"
#include "dialogs/undo_dlg.h"
#include "model/doc_page.h"
#include "model/undo.h"

namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double Best(const std::function<void()>& run) {
  double best = 1e300;
  for (int k = 0; k < 5; ++k) {
    const double t0 = NowMs();
    run();
    const double t = NowMs() - t0;
    if (t < best) best = t;
  }
  return best;
}

// Opens the combo's pop-up and paints it once into a picture.
void PaintPopup(QComboBox* box) {
  box->showPopup();
  QWidget* popup = box->view()->window();
  popup->grab();
  box->hidePopup();
}

struct Entry : CUndoObject {
  int SaveUndoState(int, int) override { return 1; }
  void RestoreUndoState(UNDORECORD*) override {}
  int Release() override { return --m_refCount; }
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  std::printf("load average (1 min): %.2f\n", load);

  CMarkerStyleComboBox markers;
  markers.Fill(4);
  QComboBox plainMarkers;
  for (int k = 0; k < 21; ++k) plainMarkers.addItem(QString("Marker %1").arg(k));
  CHatchComboBox hatches;
  hatches.Fill(2);
  QComboBox plainHatches;
  for (int k = 0; k < 6; ++k) plainHatches.addItem(QString("Hatch %1").arg(k));
  PaintPopup(&markers);  // warm-up: fonts and styles
  PaintPopup(&plainMarkers);
  std::printf("marker pop-up (21 pictures):  %.2f ms   plain QComboBox of 21 texts: %.2f ms\n",
              Best([&] { PaintPopup(&markers); }), Best([&] { PaintPopup(&plainMarkers); }));
  std::printf("hatch pop-up (6 pictures):    %.2f ms   plain QComboBox of 6 texts:  %.2f ms\n",
              Best([&] { PaintPopup(&hatches); }), Best([&] { PaintPopup(&plainHatches); }));

  CDocPage page;
  CUndoStack& stack = page.GetUndoStack();
  stack.SetCapacity(1024);
  Entry entry;
  for (int g = 0; g < 1000; ++g) {
    stack.AppendStart(("Group " + std::to_string(g)).c_str());
    for (int k = 0; k < 10; ++k) stack.AppendObject("change", &entry);
    stack.AppendEnd();
  }
  std::printf("undo entries: %zu, lines: %zu\n", stack.UndoEntries().size(), CUndoDlg::Lines(stack, 1).size());
  const double undo = Best([&] {
    CUndoDlg dlg(&stack, 1);
    dlg.show();
    dlg.grab();
    dlg.hide();
  });
  const double plain = Best([&] {
    QListWidget list;
    for (int g = 0; g < 1000; ++g) list.addItem(QString("Group %1").arg(g));
    list.resize(220, 180);
    list.show();
    list.grab();
  });
  std::printf("undo drop-down opened:        %.2f ms   plain QListWidget of its lines: %.2f ms\n", undo, plain);
  stack.Clear();
  return 0;
}
