// The start every GUI test suite shares (the shell's, the dialogs', the
// editors'): one QApplication for the process (the first suite makes it)
// and the page model's classes.
#pragma once
#include <QApplication>

#include "model/block_script.h"

inline void EnsureGuiTestApp() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char arg0[] = "gui_tests";
    static char* argv[] = {arg0, nullptr};
    new QApplication(argc, argv);
  }
  kv_register_page_model();
}
