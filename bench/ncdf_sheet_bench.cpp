// The netCDF worksheet over a large file: the dialog from opening to its
// first painted grid, PageDown and Ctrl+End each with its repaint, and one
// undo step of 10,000 cells written by SetValuesRange.
// Usage: ncdf_sheet_bench FILE   (FILE: one dimension, float columns; it is
// written to by the last step)
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QStringList>
#include <QUndoStack>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <ctime>

#include "ncdf/ncdf_host.h"
#include "ncdf_dialog.h"
#include "ncdf_grid.h"
#include "util/util_profile.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The process's processor time in ms: on a loaded machine the wall time
// also holds the waits for a processor.
double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Paints the grid's cells into an image (the offscreen platform may skip
// painting windows nobody sees).
void paint(ncdf::CNCBrowserGrid* grid) {
  static QImage image;
  if (image.size() != grid->size()) image = QImage(grid->size(), QImage::Format_ARGB32_Premultiplied);
  grid->render(&image);
}

// One key into the grid and the repaint it causes; its time in ms.
double key_and_paint(ncdf::CNCBrowserGrid* grid, Qt::Key key, Qt::KeyboardModifiers mods) {
  auto t = Clock::now();
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(grid, &press);
  paint(grid);
  return ms_since(t);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ncdf_sheet_bench FILE\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::string profile = std::string(argv[1]) + ".ini";
  util_set_profile_location(profile.c_str(), nullptr);
  Init_NetCDF_DLL();

  auto t0 = Clock::now();
  double c0 = cpu_ms();
  auto* dlg = new ncdf::CNCBrowserDlg(QString::fromLocal8Bit(argv[1]));
  ncdf::SetCurrentDialog(dlg);
  if (!dlg->OpenFile() || !dlg->Create()) {
    std::fprintf(stderr, "ncdf_sheet_bench: cannot open %s\n", argv[1]);
    return 1;
  }
  dlg->resize(1000, 700);
  dlg->show();
  ncdf::CNCBrowserGrid* grid = dlg->grid();
  paint(grid);
  double open_ms = ms_since(t0);
  double open_cpu = cpu_ms() - c0;
  std::printf("rows %d, columns %d, %d rows on screen\n", grid->record_count(), grid->column_count(),
              grid->rowAt(grid->viewport()->height() - 1) - grid->rowAt(0) + 1);
  std::printf("open to first paint     %8.1f ms (processor %.1f ms)\n", open_ms, open_cpu);

  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, 0));
  double worst = 0, sum = 0, c1 = cpu_ms();
  for (int k = 0; k < 100; ++k) {
    double t = key_and_paint(grid, Qt::Key_PageDown, Qt::NoModifier);
    worst = std::max(worst, t);
    sum += t;
  }
  std::printf("PageDown x 100          %8.2f ms mean, %.2f ms worst (processor %.2f ms mean)\n", sum / 100, worst,
              (cpu_ms() - c1) / 100);
  double end_ms = key_and_paint(grid, Qt::Key_End, Qt::ControlModifier);
  std::printf("Ctrl+End                %8.2f ms (row %d)\n", end_ms, grid->CurrentRow());

  int cols = std::min(grid->column_count(), 20);
  int rows = 10000 / std::max(cols, 1);
  QStringList texts;
  for (int k = 0; k < rows * cols; ++k) texts << QString::number(k * 0.5);
  auto t1 = Clock::now();
  int ok = grid->SetValuesRange(1, 1, rows, cols, texts);
  paint(grid);
  double set_ms = ms_since(t1);
  std::printf("SetValuesRange %d cells %8.1f ms (%s, %d undo step)\n", rows * cols, set_ms, ok ? "stored" : "refused",
              grid->undo_stack()->count());
  auto t2 = Clock::now();
  grid->undo_stack()->undo();
  std::printf("its undo                %8.1f ms\n", ms_since(t2));
  dlg->OnClose();
  ncdf::SetCurrentDialog(nullptr);
  delete dlg;
  std::remove(profile.c_str());
  return 0;
}
