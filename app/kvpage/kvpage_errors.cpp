// kvpage's messages about files it cannot write.
#include "kvpage_errors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "gdi/gdi.h"
#include "xlib/x_atomic.h"
#include "xlib/x_regular.h"
#include "xlib/x_reason.h"

std::string TargetProblem(const std::string& path) {
  if (path.empty()) return std::string("an empty path: ") + x_reason(ENOENT);
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return folder + ": " + x_reason(errno);
  if (!S_ISDIR(st.st_mode)) return folder + ": " + x_reason(ENOTDIR);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return folder + ": " + x_reason(errno);
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path + ": " + x_reason(EISDIR);
  // What the shared writers refuse to replace (a FIFO, a device, a socket,
  // a read-only file, another user's file in a sticky folder), in their words.
  x_error* refused = nullptr;
  if (!x_atomic_may_replace(path.c_str(), &refused)) {
    std::string said = refused && x_error_get_message(refused) ? x_error_get_message(refused) : "";
    const int code = refused ? x_error_get_code(refused) : EINVAL;
    x_error_free(refused);
    const std::string lead = path + " cannot be written: ";
    if (said.compare(0, lead.size(), lead) == 0) return path + ": " + said.substr(lead.size());
    return path + ": " + (said.empty() ? std::string(x_reason(code)) : said);
  }
  return "";
}

std::string NotAnInputFile(const std::string& path) { return x_not_regular_input(path.c_str()); }

std::string CannotWrite(const std::string& path) {
  const std::string told = GdiLastFileError();
  if (told.compare(0, path.size() + 2, path + ": ") == 0) return "cannot write " + told;
  const std::string why = TargetProblem(path);
  // A folder's reason names the folder; the file's own reason follows its name.
  if (why.compare(0, path.size() + 2, path + ": ") == 0) return "cannot write " + why;
  return "cannot write " + path + (why.empty() ? "" : ": " + why);
}
