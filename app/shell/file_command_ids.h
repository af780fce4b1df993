// The File menu's print commands, answered by the page document when one is
// active and by the application otherwise.
#pragma once
#include "dialogs/shell_base.h"  // ID_FILE_PRINT_DIRECT

enum : int { ID_FILE_PRINT_SETUP = 57606, ID_FILE_PRINT = 57607 };
