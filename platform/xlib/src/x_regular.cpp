// Opening a file for reading only when it is a regular file (see the header).
#include "xlib/x_regular.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "xlib/x_interrupt.h"
#include "xlib/x_mem.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "xlib/x_error.h"
#include "xlib/x_reason.h"

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return x_said("it is a folder");
  if (S_ISFIFO(mode)) return x_said("it is a FIFO");
  if (S_ISCHR(mode)) return x_said("it is a character device");
  if (S_ISBLK(mode)) return x_said("it is a block device");
  if (S_ISSOCK(mode)) return x_said("it is a socket");
  return x_said("it is no file of data");
}

int fail(const char* path, int code, const char* why, x_error** error) {
  if (error) *error = x_error_new(X_FILE_ERROR_DOMAIN, code, "%s%s", path ? path : "", why);
  errno = code;
  return -1;
}

}  // namespace

int x_open_regular(const char* path, x_error** error) {
  if (error) *error = nullptr;
  if (!path || !*path) return fail(path, ENOENT, (std::string(": ") + x_reason(ENOENT)).c_str(), error);
  // Asked before it is opened: opening a FIFO, even without waiting, lets a
  // writer that waits on it go on, and a socket cannot be opened at all.
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    const std::string why = std::string(x_said(" is no regular file: ")) + kind_of(st.st_mode);
    return fail(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, why.c_str(), error);
  }
  // Asked again of what was opened, in case another file took the name
  // meanwhile; O_NONBLOCK keeps such a FIFO from holding the open.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    const std::string why = std::string(": ") + x_reason(code);
    return fail(path, code, why.c_str(), error);
  }
  if (fstat(fd, &st) != 0) {
    const int code = errno;
    close(fd);
    const std::string why = std::string(": ") + x_reason(code);
    return fail(path, code, why.c_str(), error);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    const std::string why = std::string(x_said(" is no regular file: ")) + kind_of(st.st_mode);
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

namespace {

// Whether a program writes to the FIFO open (non-blocking) at fd: its bytes
// are copied into a scratch pipe without being taken from it (tee); none
// to copy and no writer is the end of the FIFO, none to copy with a writer
// there is "try again". 1 written to, 0 not, -1 with errno when it cannot
// be told.
int fifo_has_writer(int fd) {
  int scratch[2];
  if (pipe2(scratch, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  ssize_t n;
  do {
    n = tee(fd, scratch[1], 1, SPLICE_F_NONBLOCK);
  } while (n < 0 && errno == EINTR && x_interrupt_retry(errno));
  const int code = errno;
  close(scratch[0]);
  close(scratch[1]);
  if (n > 0 || (n < 0 && code == EAGAIN)) return 1;
  if (n == 0) return 0;
  errno = code;
  return -1;
}

}  // namespace

int x_open_input(const char* path, x_error** error) {
  if (error) *error = nullptr;
  struct stat st;
  if (!path || !*path || stat(path, &st) != 0 || !S_ISFIFO(st.st_mode)) return x_open_regular(path, error);
  // O_NONBLOCK: a FIFO without a writer opens at once instead of waiting.
  int fd;
  do {
    fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && x_interrupt_retry(errno));
  if (fd < 0) {
    const int code = errno;
    const std::string why = std::string(": ") + x_reason(code);
    return fail(path, code, why.c_str(), error);
  }
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    // Another file took the name meanwhile: asked as any other.
    close(fd);
    return x_open_regular(path, error);
  }
  const int written = fifo_has_writer(fd);
  if (written <= 0) {
    const int code = written == 0 ? EPIPE : errno;
    close(fd);
    const std::string why = written == 0 ? std::string(x_said(" is no regular file: ")) + x_said("it is a FIFO no program writes to")
                                         : std::string(": ") + x_reason(code);
    return fail(path, code, why.c_str(), error);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

char* x_read_input(const char* path, size_t* length, x_error** error) {
  if (length) *length = 0;
  const int fd = x_open_input(path, error);
  if (fd < 0) return nullptr;
  std::string bytes;
  char buf[65536];
  for (;;) {
    // A request to stop ends the read between two chunks of a writer that
    // never pauses as much as in a wait for a slow one.
    const ssize_t n = x_read_or_stop(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, size_t(n));
      continue;
    }
    if (n == 0) break;
    const int code = errno;
    close(fd);
    const std::string why = std::string(": ") + x_reason(code);
    fail(path, code, why.c_str(), error);
    return nullptr;
  }
  close(fd);
  auto* out = static_cast<char*>(x_malloc(bytes.size() + 1));
  if (!out) {
    fail(path, ENOMEM, (std::string(": ") + x_reason(ENOMEM)).c_str(), error);
    return nullptr;
  }
  std::memcpy(out, bytes.data(), bytes.size());
  out[bytes.size()] = 0;
  if (length) *length = bytes.size();
  return out;
}

namespace {

ssize_t cookie_read(void* cookie, char* buf, size_t size) {
  return x_read_or_stop(int(reinterpret_cast<intptr_t>(cookie)), buf, size);
}

int cookie_close(void* cookie) { return close(int(reinterpret_cast<intptr_t>(cookie))); }

}  // namespace

FILE* x_fdopen_input(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return nullptr;
  if (S_ISREG(st.st_mode)) return fdopen(fd, "rb");
  cookie_io_functions_t io{};
  io.read = cookie_read;
  io.close = cookie_close;
  return fopencookie(reinterpret_cast<void*>(intptr_t(fd)), "rb", io);
}
