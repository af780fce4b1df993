// The installation folder of the running program (see the header).
#include "util/program_dir.h"

#include <limits.h>
#include <unistd.h>

namespace util {

std::string ProgramDirectoryOf(const std::string& programPath) {
  const size_t slash = programPath.rfind('/');
  if (slash == std::string::npos) return {};
  // The program's folder without its "/", then cut after the "/" in front
  // of its last name; the root folder has no parent and stays.
  const std::string folder = programPath.substr(0, slash);
  const size_t up = folder.rfind('/');
  if (up == std::string::npos) return folder.empty() ? "/" : std::string();
  return folder.substr(0, up + 1);
}

std::string ProgramDirectory() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return ProgramDirectoryOf(std::string(buf, size_t(n)));
}

}  // namespace util
