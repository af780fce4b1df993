// The record import's progress window: one step (QEvent::User + 5, sent)
// per valid record to the window a script names by its number; a number
// whose window has gone is ignored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <string>

#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"

namespace {

class StepCounter : public QWidget {
 public:
  int steps = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Type(QEvent::User + 5)) {
      ++steps;
      return true;
    }
    return QWidget::event(e);
  }
};

std::string import_script(uint32_t window) {
  return "loadlib(\"lm_ncdf\");\n"
         "id = nc_create(\"progress.nc\", 0);\n"
         "d = nc_dimdef(id, \"NumberOfSamples\", 3);\n"
         "nc_vardef(id, \"V\", 6, d);\n"
         "nc_endef(id);\n"
         "f = ObjCreate(\"OBJ_FILE\", \"progress.dbf\");\n"
         "ok = _XBaseReadRecords(id, f, 1, 3, 2, \"N\", " + std::to_string(window) + ");\n"
         "ObjDestroy(f);\n"
         "nc_close(id);\n"
         "if (ok != 1) { error }\n";
}

}  // namespace

TEST(Progress, OneStepPerValidRecord) {
  int argc = 1;
  char name[] = "ncdf_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  if (std::FILE* f = std::fopen("progress.dbf", "wb")) {
    std::fputs(" 1 *22 3 ", f);  // valid, deleted, valid
    std::fclose(f);
  }
  ScriptContext* ctx = ql_create();
  StepCounter w;
  w.show();
  uint32_t number = lmlib::window_number(&w);
  ASSERT_NE(number, 0u);
  EXPECT_EQ(ql_eval(ctx, import_script(number).c_str(), nullptr), 0u);
  EXPECT_EQ(w.steps, 2);
  // A window that has gone: its number is ignored.
  uint32_t stale = 0;
  {
    StepCounter gone;
    gone.show();
    stale = lmlib::window_number(&gone);
  }
  EXPECT_EQ(ql_eval(ctx, import_script(stale).c_str(), nullptr), 0u);
  EXPECT_EQ(ql_eval(ctx, import_script(0).c_str(), nullptr), 0u);
  EXPECT_EQ(w.steps, 2);
  ql_destroy(ctx);
  std::filesystem::remove("progress.dbf");
  std::filesystem::remove("progress.nc");
}
