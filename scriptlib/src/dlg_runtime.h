// The open script dialogs, for the library's exports and for tests.
#pragma once
#include "lm_lib/lm_lib.h"
#include "lm_lib/lmlib_export.h"

class QDialog;

namespace lmlib::dlg {

// Number of script dialogs open now (nested ones included).
LMLIB_API int open_dialogs();
// The dialog at a nesting level (0 the outermost); null outside.
LMLIB_API QDialog* dialog_at(int level);

}  // namespace lmlib::dlg
