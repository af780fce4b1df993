// Stand-in for the editors' file services.
#include "user_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "util/util_profile.h"

namespace {

bool make_dirs(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos < dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool readable_file(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), R_OK) == 0;
}

}  // namespace

std::string GetUserHomeDirectory() {
  char buf[1024];
  util_get_profile_string("Settings", "User-Home-Directory", "", buf, sizeof buf);
  std::string home = buf;
  if (home.empty()) {
    const char* h = std::getenv("HOME");
    if (!h || !*h) return "";
    home = std::string(h) + "/Korvane/";
  }
  if (home.back() != '/') home.push_back('/');
  if (const char* user = std::getenv("KORVANE_USER_NAME"); user && *user) home += std::string(user) + "/";
  make_dirs(home.substr(0, home.size() - 1));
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
  if (!name || !*name) return false;
  std::string n = name;
  if (n.find('/') != std::string::npos) {
    if (!readable_file(n)) return false;
    *path = n;
    return true;
  }
  std::string home = GetUserHomeDirectory(), prog = ProgramFolder();
  std::vector<std::string> dirs;
  if (!home.empty()) dirs.push_back(home + "script/");
  dirs.push_back(prog + "script/");
  if (!home.empty()) dirs.push_back(home);
  dirs.push_back(prog);
  if (const char* p = std::getenv("PATH")) {
    std::string all = p;
    for (size_t s = 0; s <= all.size();) {
      size_t e = all.find(':', s);
      if (e == std::string::npos) e = all.size();
      if (e > s) dirs.push_back(all.substr(s, e - s) + "/");
      s = e + 1;
    }
  }
  for (const std::string& d : dirs) {
    if (!readable_file(d + n)) continue;
    *path = d + n;
    return true;
  }
  return false;
}
