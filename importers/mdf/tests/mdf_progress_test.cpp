// MDF_to_netCDF from a script: the progress text in the window the script
// names, and Escape through the host's abort hook (no file left).
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <string>

#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"

namespace {

int g_abort = 0;
int abort_hook(ScriptContext*) { return g_abort; }

class Titles : public QWidget {
 public:
  std::vector<std::string> seen;

 protected:
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::WindowTitleChange) seen.push_back(windowTitle().toStdString());
    QWidget::changeEvent(e);
  }
};

double run(ScriptContext* ctx, const std::string& text) {
  ExceptionInfo* info = nullptr;
  EXPECT_EQ(ql_eval(ctx, text.c_str(), &info), 0u) << (info ? info->message : "");
  if (info) free_exception_info(info);
  double v = -1;
  ql_get_global_scalar(ctx, "result", &v);
  return v;
}

}  // namespace

TEST(MdfProgress, WindowTextAndEscape) {
  int argc = 1;
  char name[] = "mdf_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ScriptContext* ctx = ql_create();
  ql_set_abortable(ctx, 1);
  ql_set_abort_callback(ctx, abort_hook);
  Titles w;
  w.show();
  std::string number = std::to_string(lmlib::window_number(&w));
  std::string mdf = std::string(SOURCE_DIR) + "/tests/data/engine.dat";
  std::filesystem::remove("progress.nc");
  run(ctx, "loadlib(\"lm_mdf\");");
  EXPECT_EQ(run(ctx, "result = MDF_to_netCDF(\"" + mdf + "\", \"progress.nc\", " + number + ");"), 1);
  ASSERT_FALSE(w.seen.empty());
  EXPECT_EQ(w.seen.front(), mdf + ", Group: 1, DataRead: 0");
  EXPECT_TRUE(std::filesystem::exists("progress.nc"));
  // A number that names no window: no progress, the conversion still runs.
  w.seen.clear();
  EXPECT_EQ(run(ctx, "result = MDF_to_netCDF(\"" + mdf + "\", \"progress.nc\", 123456789);"), 1);
  EXPECT_TRUE(w.seen.empty());
  g_abort = 1;
  std::filesystem::remove("progress.nc");
  EXPECT_EQ(run(ctx, "result = MDF_to_netCDF(\"" + mdf + "\", \"progress.nc\", " + number + ");"), 0);
  EXPECT_FALSE(std::filesystem::exists("progress.nc"));
  g_abort = 0;
  ql_destroy(ctx);
}
