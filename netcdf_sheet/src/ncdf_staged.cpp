#include "ncdf_staged.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "nc/lm_nc.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"

namespace ncdf {
namespace {

struct Staged {
  std::string target;  // the name the script gave (Windows-1252), for messages
  std::string native;  // the target as the file system names it
  std::string temp;    // the file written, beside the target
  bool no_clobber = false;
  bool failed = false;  // a write failed and said so
};

// Only the user-interface thread runs scripts that reach lm_ncdf. Files a
// script never closed are not put in place: their temporary files go when
// the library is unloaded or the program ends.
struct StagedFiles {
  std::map<int, Staged> files;
  ~StagedFiles() {
    for (const auto& f : files) unlink(f.second.temp.c_str());
  }
};

std::map<int, Staged>& staged() {
  static StagedFiles all;
  return all.files;
}

std::string native_path(const char* path) {
  char* u = x_locale_to_utf8(path);
  if (!u) return path;
  std::string r = u;
  x_free(u);
  return r;
}

mode_t process_umask() {
  mode_t m = umask(0);
  umask(m);
  return m;
}

std::string reason() {
  const char* why = lm_nc::nclasterror();
  return why ? why : "the netCDF library refused it";
}

}  // namespace

int staged_create(const char* path, int mode) {
  const std::string native = native_path(path);
  struct stat st;
  const bool no_clobber = (mode & 4) != 0;
  // The library's own refusals (no-clobber over a file, bits it does not
  // take) come as they would without the temporary file.
  if (no_clobber && lstat(native.c_str(), &st) == 0) return lm_nc::nccreate(path, mode);
  std::vector<char> templ(native.begin(), native.end());
  const std::string suffix = ".tmpXXXXXX";
  templ.insert(templ.end(), suffix.begin(), suffix.end());
  templ.push_back('\0');
  const int fd = mkstemp(templ.data());
  if (fd < 0) {
    // A folder that cannot take the new file cannot take the file either:
    // the library says so as it always did.
    return lm_nc::nccreate(path, mode);
  }
  ::close(fd);
  const std::string temp = templ.data();
  // The path as the script gave it, with the same suffix: the layer converts
  // it to the same native name.
  const int id = lm_nc::nccreate((std::string(path) + temp.substr(native.size())).c_str(), mode & ~4);
  if (id < 0) {
    unlink(temp.c_str());
    return -1;
  }
  staged()[id] = Staged{path, native, temp, no_clobber, false};
  return id;
}

void before_write() { lm_nc::ncclearerror(); }

int write_result(const char* function, int id, int rc) {
  if (rc != -1) return rc;
  auto it = staged().find(id);
  // Refusals of the call itself (a bad index, a variable that is not
  // there) are the script's to test; the system refusing the file's bytes
  // loses the file.
  if (it == staged().end() || it->second.failed || lm_nc::nclaststatus() <= 0) return rc;
  it->second.failed = true;
  x_log_error("%s: %s cannot be written: %s", function, it->second.target.c_str(), reason().c_str());
  return rc;
}

int staged_close(int id) {
  auto it = staged().find(id);
  if (it == staged().end()) return lm_nc::ncclose(id);
  Staged s = std::move(it->second);
  staged().erase(it);
  lm_nc::ncclearerror();
  if (lm_nc::ncclose(id) == -1) {
    unlink(s.temp.c_str());
    if (!s.failed) x_log_error("nc_close: %s cannot be written: %s", s.target.c_str(), reason().c_str());
    x_log_error("nc_close: %s is not replaced", s.target.c_str());
    return -1;
  }
  if (s.failed) {
    // Data the script was told were refused are missing from the file.
    unlink(s.temp.c_str());
    x_log_error("nc_close: %s is not replaced", s.target.c_str());
    return -1;
  }
  chmod(s.temp.c_str(), 0666 & ~process_umask());
  const int r = s.no_clobber ? renameat2(AT_FDCWD, s.temp.c_str(), AT_FDCWD, s.native.c_str(), RENAME_NOREPLACE)
                             : rename(s.temp.c_str(), s.native.c_str());
  if (r != 0) {
    const int e = errno;
    unlink(s.temp.c_str());
    x_log_error("nc_close: %s cannot be written: %s", s.target.c_str(), std::strerror(e));
    return -1;
  }
  return 0;
}

const char* staged_name(int id) {
  auto it = staged().find(id);
  return it == staged().end() ? nullptr : it->second.target.c_str();
}

int staged_abort(int id) {
  auto it = staged().find(id);
  const int rc = lm_nc::ncabort(id);
  if (it != staged().end()) {
    unlink(it->second.temp.c_str());
    staged().erase(it);
  }
  return rc;
}

}  // namespace ncdf
