// The installation folder of the running program.
#pragma once
#include <string>
#include "util/util_export.h"

namespace util {

// The folder above the program's folder, with a trailing "/" (for
// /opt/kv/bin/korvane it is /opt/kv/); recomputed on each call, empty when
// the program's path cannot be read. Help, viewer and scripts lie below it.
UTIL_API std::string ProgramDirectory();
// The same for a given program path.
UTIL_API std::string ProgramDirectoryOf(const std::string& programPath);

}  // namespace util
