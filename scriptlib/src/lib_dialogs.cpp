// The open script dialogs as the main frame asks about them. The dialog
// engine keeps its stack here; until it exists no dialog is ever open.
#include "lib_functions.h"

namespace lmlib {

int dialog_has_help() { return 0; }
int enable_dialogs() { return 0; }

}  // namespace lmlib
