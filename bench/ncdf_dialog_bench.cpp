// The netCDF dialog on a large file, offscreen: _NC_dialog to the first
// paint of the expanded dialog (SortChannels on), then one key typed into
// an axis box of every variable name. Prints "open S" and "key S" in seconds.
//   ncdf_dialog_bench FILE.nc
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <string>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "ncdf/ncdf_dialog_ids.h"
#include "ncdf/ncdf_host.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ScriptContext* ctx = ql_create();
  std::string text = std::string("loadlib(\"lm_ncdf\");\n");
  ql_load_text(ctx, text.c_str());
  while (ql_run(ctx)) {
  }
  QElapsedTimer t;
  t.start();
  ql_load_text(ctx, (std::string("h = _NC_dialog(\"") + argv[1] + "\");\n").c_str());
  while (ql_run(ctx)) {
  }
  auto* dlg = static_cast<QWidget*>(GetNCBrowserWnd());
  if (!dlg) return 1;
  dlg->findChild<QPushButton*>(QString::number(ncdf::kIdExpand))->click();  // ">>": the lists and the grid
  dlg->repaint();
  QApplication::processEvents();
  double open = t.nsecsElapsed() / 1e9;
  auto* combo = dlg->findChild<QComboBox*>(QString::number(ncdf::kIdX));
  combo->setFocus();
  combo->lineEdit()->clear();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::NoModifier, "v");
  t.restart();
  QApplication::sendEvent(combo->lineEdit(), &press);
  double key = t.nsecsElapsed() / 1e9;
  std::printf("open %.4f\nkey %.4f\nitems %d\n", open, key, combo->count());
  ql_load_text(ctx, "NC_DlgClose();\n");
  while (ql_run(ctx)) {
  }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ql_destroy(ctx);
  return 0;
}
