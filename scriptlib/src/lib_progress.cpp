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

// The same for libraries that find lm_lib in the process rather than link
// it (the converters, whose command-line program loads no Qt): C names, which
// dlsym finds whatever the C++ signatures become.
extern "C" {
LMLIB_API int lmlib_progress_window_live(uint32_t window) { return lmlib::window_from_number(window) != nullptr; }
LMLIB_API int lmlib_progress_text(uint32_t window, const char* text) {
  return lmlib::show_progress_text(window, text) ? 1 : 0;
}
}
