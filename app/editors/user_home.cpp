// The user's home folder and the script file search.
#include "user_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "event/event_log.h"
#include "model/app_services.h"
#include "util/util_profile.h"
#include "xlib/x_text.h"

namespace {

constexpr size_t kMaxUserName = 100;

bool is_directory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and the folders above it; true when it exists afterwards.
bool make_dirs(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos < dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return is_directory(dir);
}

void report(const char* what, const std::string& detail) {
  std::string text = std::string(x_get_text("korvane", what)) + " " + detail;
  event_log_add(EVENT_ERROR, x_get_text("korvane", "User-Directory"), text.c_str());
}

// Creates the folder (given with its trailing "/") or says why not.
void check_folder(const std::string& dir) {
  if (dir.size() > 1 && !make_dirs(dir.substr(0, dir.size() - 1))) report("Cannot create:", dir);
}

bool readable_file(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), R_OK) == 0;
}

}  // namespace

bool IsValidUserName(const char* name) {
  if (!name || !*name) return false;
  size_t n = strnlen(name, kMaxUserName + 1);
  if (n > kMaxUserName || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  for (const char* p = name; *p; ++p) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string GetUserHomeDirectory() {
  char buf[1024];
  util_get_profile_string("Settings", "User-Home-Directory", "", buf, sizeof buf);
  std::string home = buf;
  if (home.empty()) {
    const char* h = std::getenv("HOME");
    if (!h || !*h) return "";
    home = std::string(h);
    if (home.back() != '/') home.push_back('/');
    home += "Korvane/";
  }
  if (home.back() != '/') home.push_back('/');
  check_folder(home);
  const char* user = std::getenv("KORVANE_USER_NAME");
  if (!user || !*user) return home;
  // The user's folder lies below the home folder, never beside or above it.
  if (!IsValidUserName(user)) {
    report("Invalid user name:", std::string(user, strnlen(user, kMaxUserName)));
    return home;
  }
  home += std::string(user) + "/";
  check_folder(home);
  return home;
}

std::string ProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string p(buf, size_t(n));
  return p.substr(0, p.rfind('/') + 1);
}

bool FindScriptFile(const char* name, std::string* path) {
  if (!name || !*name || !path) return false;
  std::string n = name;
  if (n.find('/') != std::string::npos) {
    if (!readable_file(n)) return false;
    *path = n;
    return true;
  }
  // Only the user's and the program's folders: a script is never picked up
  // from wherever the environment's search path happens to point.
  // The program directory is the installation folder (above bin/), where
  // the shipped scripts lie.
  std::string home = GetUserHomeDirectory(), prog = zdxapp::GetProgramDirectory();
  std::vector<std::string> dirs;
  if (!home.empty()) dirs.push_back(home + "script/");
  if (!prog.empty()) dirs.push_back(prog + "script/");
  if (!home.empty()) dirs.push_back(home);
  if (!prog.empty()) dirs.push_back(prog);
  for (const std::string& d : dirs) {
    if (!readable_file(d + n)) continue;
    *path = d + n;
    return true;
  }
  return false;
}
