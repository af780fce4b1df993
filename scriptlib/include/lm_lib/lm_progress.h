// Progress texts of long script functions (converters, readers) shown in a
// script window named by its number; for libraries that have no Qt Widgets
// of their own.
#pragma once
#include <cstdint>
#include "lm_lib/lmlib_export.h"

namespace lmlib {

// Sets the title of the live window with this number to `text` (a script
// text, shown as text_to_screen shows it) and repaints that window alone: no
// events are dispatched, so nothing re-enters the interpreter. False when
// the number names no live window.
LMLIB_API bool show_progress_text(uint32_t window, const char* text);

}  // namespace lmlib

// The two above under C names, for libraries that look them up with dlsym
// in a process where lm_lib is loaded: 1 when the window is live; 1 when the
// title was set.
extern "C" {
LMLIB_API int lmlib_progress_window_live(uint32_t window);
LMLIB_API int lmlib_progress_text(uint32_t window, const char* text);
}
