// Test helper for conversions that report progress in a window a script
// names: a widget that keeps every title it is given, an abort hook the
// test switches, and a script run that gives back the global "result".
#pragma once
#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "lm_sl/ql_debug.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"

class TitleRecorder : public QWidget {
 public:
  std::vector<std::string> seen;

 protected:
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::WindowTitleChange) seen.push_back(windowTitle().toStdString());
    QWidget::changeEvent(e);
  }
};

inline int g_progress_abort = 0;
inline int progress_abort_hook(ScriptContext*) { return g_progress_abort; }

inline double run_for_result(ScriptContext* ctx, const std::string& text) {
  ExceptionInfo* info = nullptr;
  EXPECT_EQ(ql_eval(ctx, text.c_str(), &info), 0u) << (info ? info->message : "");
  if (info) free_exception_info(info);
  double v = -1;
  ql_get_global_scalar(ctx, "result", &v);
  return v;
}
