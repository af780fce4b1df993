// Program start without a shell (private to lm_lib, for _system and tests).
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "lm_lib/lmlib_export.h"

namespace lmlib {

// Splits a command line by the rules of Windows programs: blanks and tabs
// separate, quotes group ("" inside quotes is a quote), backslashes are
// literal except before a quote (2n backslashes and a quote give n and a
// delimiting quote; 2n+1 give n and a literal quote).
LMLIB_API std::vector<std::string> split_command_line(std::string_view line);
// Starts the program args[0] (looked up along PATH) with the arguments, no
// shell, only descriptors 0 to 2 inherited; never waits, reaps it when it
// ends. False when it could not be started.
bool start_program(const std::vector<std::string>& args);

}  // namespace lmlib
