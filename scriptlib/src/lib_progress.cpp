// Progress texts in script windows, for libraries without Qt Widgets.
#include "lm_lib/lm_progress.h"

#include <QWidget>

#include "lm_lib/lm_windows.h"

namespace lmlib {

bool show_progress_text(uint32_t window, const char* text) {
  QWidget* w = window_from_number(window);
  if (!w) return false;
  w->setWindowTitle(text_to_screen(text));
  w->repaint();
  return true;
}

}  // namespace lmlib
