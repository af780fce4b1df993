// kvpage's messages about files it cannot write.
#include "kvpage_errors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "gdi/gdi.h"

std::string TargetProblem(const std::string& path) {
  if (path.empty()) return std::string("an empty path: ") + std::strerror(ENOENT);
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return folder + ": " + std::strerror(ENOTDIR);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return folder + ": " + std::strerror(errno);
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path + ": " + std::strerror(EISDIR);
  return "";
}

std::string CannotWrite(const std::string& path) {
  const std::string told = GdiLastFileError();
  if (told.compare(0, path.size() + 2, path + ": ") == 0) return "cannot write " + told;
  const std::string why = TargetProblem(path);
  // A folder's reason names the folder; the file's own reason follows its name.
  if (why.compare(0, path.size() + 2, path + ": ") == 0) return "cannot write " + why;
  return "cannot write " + path + (why.empty() ? "" : ": " + why);
}
