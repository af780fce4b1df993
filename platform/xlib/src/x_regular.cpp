// Opening a file for reading only when it is a regular file (see the header).
#include "xlib/x_regular.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "xlib/x_error.h"

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISCHR(mode)) return "it is a character device";
  if (S_ISBLK(mode)) return "it is a block device";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is no file of data";
}

int fail(const char* path, int code, const char* why, x_error** error) {
  if (error) *error = x_error_new(X_FILE_ERROR_DOMAIN, code, "%s%s", path ? path : "", why);
  errno = code;
  return -1;
}

}  // namespace

int x_open_regular(const char* path, x_error** error) {
  if (error) *error = nullptr;
  if (!path || !*path) return fail(path, ENOENT, ": No such file or directory", error);
  // Asked before it is opened: opening a FIFO, even without waiting, lets a
  // writer that waits on it go on, and a socket cannot be opened at all.
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    const std::string why = std::string(" is no regular file: ") + kind_of(st.st_mode);
    return fail(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, why.c_str(), error);
  }
  // Asked again of what was opened, in case another file took the name
  // meanwhile; O_NONBLOCK keeps such a FIFO from holding the open.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    const std::string why = std::string(": ") + std::strerror(code);
    return fail(path, code, why.c_str(), error);
  }
  if (fstat(fd, &st) != 0) {
    const int code = errno;
    close(fd);
    const std::string why = std::string(": ") + std::strerror(code);
    return fail(path, code, why.c_str(), error);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    const std::string why = std::string(" is no regular file: ") + kind_of(st.st_mode);
    return fail(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, why.c_str(), error);
  }
  // Reads of a regular file never wait; the flag only mattered for open.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int x_is_regular_file(const char* path, x_error** error) {
  const int fd = x_open_regular(path, error);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}
