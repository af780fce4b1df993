// ExcelRead's progress window and its interruption through the host's
// abort hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <string>

#include "lm_lib/lm_windows.h"
#include "script_progress.h"

TEST(BiffProgress, WindowTextAndInterrupt) {
  int argc = 1;
  char name[] = "biff_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ScriptContext* ctx = ql_create();
  ql_set_abortable(ctx, 1);
  ql_set_abort_callback(ctx, progress_abort_hook);
  TitleRecorder w;
  w.show();
  std::string number = std::to_string(lmlib::window_number(&w));
  // 3000 cells: the clock is looked at after 1024 of them.
  run_for_result(ctx, "loadlib(\"lm_biff\"); result = ExcelWrite(\"progress.xls\", [1:300]' * [1:10]);");
  EXPECT_EQ(run_for_result(ctx, "<n, s, k> = ExcelRead2(\"progress.xls\", 1, " + number + "); result = n[300; 10];"), 3000);
  ASSERT_FALSE(w.seen.empty());
  EXPECT_EQ(w.seen.front().rfind("Read fields: ", 0), 0u) << w.seen.front();
  EXPECT_EQ(w.windowTitle().toStdString(), " ");
  g_progress_abort = 1;
  w.seen.clear();
  // A later read within 300 ms does not look at the hook; wait a little.
  QThread::msleep(350);
  EXPECT_EQ(run_for_result(ctx, "<n, s, k> = ExcelRead2(\"progress.xls\", 1, " + number + "); result = k;"), 999);
  EXPECT_NE(std::find(w.seen.begin(), w.seen.end(), "Interrupt ... Please Wait"), w.seen.end());
  EXPECT_EQ(w.windowTitle().toStdString(), " ");
  g_progress_abort = 0;
  ql_destroy(ctx);
  std::filesystem::remove("progress.xls");
}
