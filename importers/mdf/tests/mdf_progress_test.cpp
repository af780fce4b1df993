// MDF_to_netCDF from a script: the progress text in the window the script
// names, and Escape through the host's abort hook or the drawing layer's
// key poll (no file left).
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <string>

#include "gdi/gdi.h"
#include "lm_lib/lm_windows.h"
#include "script_progress.h"

TEST(MdfProgress, WindowTextAndEscape) {
  int argc = 1;
  char name[] = "mdf_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ScriptContext* ctx = ql_create();
  ql_set_abortable(ctx, 1);
  ql_set_abort_callback(ctx, progress_abort_hook);
  TitleRecorder w;
  w.show();
  std::string number = std::to_string(lmlib::window_number(&w));
  std::string mdf = std::string(SOURCE_DIR) + "/tests/data/engine.dat";
  std::filesystem::remove("progress.nc");
  run_for_result(ctx, "loadlib(\"lm_mdf\");");
  EXPECT_EQ(run_for_result(ctx, "result = MDF_to_netCDF(\"" + mdf + "\", \"progress.nc\", " + number + ");"), 1);
  ASSERT_FALSE(w.seen.empty());
  EXPECT_EQ(w.seen.front(), mdf + ", Group: 1, DataRead: 0");
  EXPECT_TRUE(std::filesystem::exists("progress.nc"));
  // A number that names no window: no progress, the conversion still runs.
  w.seen.clear();
  EXPECT_EQ(run_for_result(ctx, "result = MDF_to_netCDF(\"" + mdf + "\", \"progress.nc\", 123456789);"), 1);
  EXPECT_TRUE(w.seen.empty());
  g_progress_abort = 1;
  std::filesystem::remove("progress.nc");
  EXPECT_EQ(run_for_result(ctx, "result = MDF_to_netCDF(\"" + mdf + "\", \"progress.nc\", " + number + ");"), 0);
  EXPECT_FALSE(std::filesystem::exists("progress.nc"));
  g_progress_abort = 0;
  // Escape as the drawing layer sees it (the desktop's key poll).
  gdi_set_escape_poll([]() -> int { return 1; });
  EXPECT_EQ(run_for_result(ctx, "result = MDF_to_netCDF(\"" + mdf + "\", \"progress.nc\", " + number + ");"), 0);
  EXPECT_FALSE(std::filesystem::exists("progress.nc"));
  gdi_set_escape_poll(nullptr);
  EXPECT_EQ(run_for_result(ctx, "result = MDF_to_netCDF(\"" + mdf + "\", \"progress.nc\", 0);"), 1);
  ql_destroy(ctx);
}
