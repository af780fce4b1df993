// Files, paths, error records and atoms.
#include "xlib/x_error.h"
#include "xlib/x_file.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_mem.h"
#include "xlib/x_regular.h"
#include "xlib/x_str.h"
#include "xlib/x_reason.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// ---- atoms

namespace {
// The lock guards both containers, which must agree: index maps each text to its position in texts
// plus one.
struct AtomTable {
  std::mutex lock;
  std::deque<std::string> texts;  // atom n is texts[n - 1]; a deque keeps them in place
  std::unordered_map<std::string, x_atom> index;
};
AtomTable& atoms() {
  static AtomTable* t = new AtomTable;  // lives to the end of the process
  return *t;
}
}  // namespace

// Equal texts get the same atom, so atoms can be compared instead of strings. The first text gets
// 1; 0 stands for a null text or lack of memory.
x_atom x_atom_from_string(const char* text) {
  if (!text) return 0;
  AtomTable& t = atoms();
  std::lock_guard<std::mutex> g(t.lock);
  try {
    auto it = t.index.find(text);
    if (it != t.index.end()) return it->second;
    t.texts.emplace_back(text);
    auto atom = static_cast<x_atom>(t.texts.size());
    try {
      t.index.emplace(t.texts.back(), atom);
    } catch (...) {
      // Without this the text would hold a number that the index does not know, and the next try
      // would store it twice.
      t.texts.pop_back();
      throw;
    }
    return atom;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// The pointer stays good after the lock is released, because a text with an atom is never changed
// or removed.
const char* x_atom_to_string(x_atom atom) {
  AtomTable& t = atoms();
  std::lock_guard<std::mutex> g(t.lock);
  if (atom == 0 || atom > t.texts.size()) return nullptr;
  return t.texts[atom - 1].c_str();
}

// ---- error records

struct x_error {
  x_atom domain;
  int code;
  char* message;
};

// The record owns its formatted message. If the message cannot be made, the record is freed too,
// so a record that is returned always has one.
x_error* x_error_new(const char* domain, int code, const char* fmt, ...) {
  auto* e = static_cast<x_error*>(x_malloc(sizeof(x_error)));
  if (!e) return nullptr;
  e->domain = x_atom_from_string(domain ? domain : "");
  e->code = code;
  va_list ap;
  va_start(ap, fmt);
  e->message = fmt ? x_str_vprintf(fmt, ap) : x_str_dup("");
  va_end(ap);
  if (!e->message) {
    x_free(e);
    return nullptr;
  }
  return e;
}

void x_error_free(x_error* e) {
  if (!e) return;
  x_free(e->message);
  x_free(e);
}

void x_error_clear(x_error** e) {
  if (!e) return;
  x_error_free(*e);
  *e = nullptr;
}

int x_error_get_code(const x_error* e) { return e ? e->code : 0; }

// The text belongs to the atom table, not to the record, so it may be used after x_error_free. The
// message, in contrast, is freed with the record.
const char* x_error_get_domain(const x_error* e) {
  const char* s = e ? x_atom_to_string(e->domain) : nullptr;
  return s ? s : "";
}

x_atom x_error_get_domain_atom(const x_error* e) { return e ? e->domain : 0; }
const char* x_error_get_message(const x_error* e) { return e ? e->message : ""; }

// ---- files

struct x_file {
  std::FILE* fp;
};

x_file* x_file_open(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  auto* f = static_cast<x_file*>(x_malloc(sizeof(x_file)));
  if (!f) {
    errno = ENOMEM;
    return nullptr;
  }
  f->fp = std::fopen(path, mode);
  if (!f->fp) {
    // Freeing the record may change errno, which the caller needs for the reason of the failure.
    int saved = errno;
    x_free(f);
    errno = saved;
    return nullptr;
  }
  return f;
}

// Succeeds only if all n bytes arrive; a short read at the end of the file returns 0 without
// telling how many came. Zero bytes succeed even with a null buffer.
int x_file_read(x_file* f, void* buffer, size_t n) {
  if (!f || (!buffer && n)) return 0;
  return std::fread(buffer, 1, n, f->fp) == n;
}

int x_file_write(x_file* f, const void* buffer, size_t n) {
  if (!f || (!buffer && n)) return 0;
  return std::fwrite(buffer, 1, n, f->fp) == n;
}

int x_file_seek(x_file* f, long long offset) {
  return f && offset >= 0 && fseeko(f->fp, off_t(offset), SEEK_SET) == 0;
}

long long x_file_tell(x_file* f) { return f ? (long long)ftello(f->fp) : -1; }

// The record is freed even if closing fails, so it must not be used again. The result matters
// after writing, since buffered bytes may only reach the file here.
int x_file_close(x_file* f) {
  if (!f) return 0;
  int ok = std::fclose(f->fp) == 0;
  x_free(f);
  return ok;
}

namespace {
// Why a file of this kind is not read; null for a regular file.
const char* not_regular(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return x_said("it is a folder, not a file");
  if (S_ISFIFO(mode)) return x_said("it is a FIFO, not a regular file");
  if (S_ISCHR(mode)) return x_said("it is a character device, not a regular file");
  if (S_ISBLK(mode)) return x_said("it is a block device, not a regular file");
  if (S_ISSOCK(mode)) return x_said("it is a socket, not a regular file");
  return x_said("it is not a regular file");
}

// Sets errno last, so nothing called before can overwrite it.
int refuse(mode_t mode, const char** why) {
  if (why) *why = not_regular(mode);
  errno = S_ISDIR(mode) ? EISDIR : EINVAL;
  return -1;
}
}  // namespace

// Returns a descriptor the caller must close, or -1 with errno set. The reason in why is set only
// when the file is of the wrong kind; for other failures it stays null and errno tells the cause.
int x_file_open_regular(const char* path, const char** why) {
  if (why) *why = nullptr;
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  struct stat st;
  // Looking before opening keeps FIFOs and devices from being opened at all in the usual case, as
  // opening alone can have an effect on them.
  if (stat(path, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return refuse(st.st_mode, why);
  // Without waiting, in case the name was given to a FIFO since the look
  // above; what was opened is asked again.
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && x_interrupt_retry(errno));
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // If fstat itself failed, st still holds the regular mode from the first look, so the test
    // below picks the errno saved here. Otherwise the file has changed its kind and is refused.
    const int code = errno;
    close(fd);
    if (S_ISREG(st.st_mode)) {
      errno = code;
      return -1;
    }
    return refuse(st.st_mode, why);
  }
  const int flags = fcntl(fd, F_GETFL);
  // Not waiting was needed for the open only; later reads should block as usual.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// The stream of an open descriptor, or null with the descriptor closed and
// errno kept from fdopen.
static FILE* stream_of(int fd) {
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    const int code = errno;
    close(fd);
    errno = code;
  }
  return f;
}

FILE* x_file_fopen_regular(const char* path, const char** why) { return stream_of(x_file_open_regular(path, why)); }

// Only a FIFO takes the path through x_open_input. Everything else, a null or missing path
// included, goes to x_file_open_regular, which sets errno and the reason.
int x_file_open_input(const char* path, const char** why) {
  if (why) *why = nullptr;
  struct stat st;
  if (!path || stat(path, &st) != 0 || !S_ISFIFO(st.st_mode)) return x_file_open_regular(path, why);
  x_error* refused = nullptr;
  const int fd = x_open_input(path, &refused);
  if (fd >= 0) return fd;
  // Read before the record is freed, and put into errno only after that.
  const int code = x_error_get_code(refused);
  x_error_free(refused);
  if (why && code == EPIPE) *why = x_said("it is a FIFO no program writes to");
  else if (code == EINVAL || code == EISDIR) return x_file_open_regular(path, why);  // another file took the name
  errno = code;
  return -1;
}

FILE* x_file_fopen_input(const char* path, const char** why) {
  const int fd = x_file_open_input(path, why);
  if (fd < 0) return nullptr;
  // A FIFO's stream reads through x_read_or_stop: a request to stop ends it.
  FILE* f = x_fdopen_input(fd);
  // No stream has taken the descriptor, so it must be closed here, with errno kept across the
  // close.
  if (!f) {
    const int code = errno;
    close(fd);
    errno = code;
  }
  return f;
}

// Returns null so that a caller can record the error and leave in one statement.
static char* read_fail(x_error** error, int code, const char* path) {
  if (error) *error = x_error_new(X_FILE_ERROR_DOMAIN, code, "%s: %s", path ? path : "(null)", x_reason(code));
  return nullptr;
}

// Returns a block to be released with x_free. A zero byte is added after the text and not counted
// in length; a file with zero bytes inside needs length to be read in full.
char* x_file_read_text(const char* path, size_t* length, x_error** error) {
  if (length) *length = 0;
  if (error) *error = nullptr;
  if (!path) return read_fail(error, EINVAL, path);
  const char* why = nullptr;
  std::FILE* fp = x_file_fopen_regular(path, &why);
  // A reason means the file was of the wrong kind, and its sentence says more than errno would.
  if (!fp && why) {
    if (error) *error = x_error_new(X_FILE_ERROR_DOMAIN, errno, "%s: %s", path, why);
    return nullptr;
  }
  if (!fp) return read_fail(error, errno, path);
  struct stat st;
  int code = fstat(fileno(fp), &st) != 0 ? errno : 0;
  if (code) {
    std::fclose(fp);
    return read_fail(error, code, path);
  }
  // Read in chunks rather than trusting the size: a file that changes
  // while being read reports a size that is not what arrives.
  size_t cap = st.st_size > 0 ? size_t(st.st_size) + 1 : 4096, len = 0;
  auto* buf = static_cast<char*>(x_malloc(cap));
  if (!buf) {
    std::fclose(fp);
    return read_fail(error, ENOMEM, path);
  }
  for (;;) {
    // One byte is kept for the closing zero. A file of 10 bytes starts with cap 11: the first read
    // takes 10, the buffer then doubles to 22, and the next read returns 0 and ends the loop.
    if (len + 1 >= cap) {
      // The limit keeps the doubling from overflowing. After a failed realloc the old block is
      // still owned and must be freed.
      auto* bigger = cap < size_t(-1) / 4 ? static_cast<char*>(x_realloc(buf, cap * 2)) : nullptr;
      if (!bigger) {
        x_free(buf);
        std::fclose(fp);
        return read_fail(error, ENOMEM, path);
      }
      buf = bigger;
      cap *= 2;
    }
    size_t got = std::fread(buf + len, 1, cap - 1 - len, fp);
    len += got;
    if (got == 0) break;
  }
  int failed = std::ferror(fp);
  // Taken before fclose, which may change it. If the read failed but errno is 0, EIO is reported.
  code = errno;
  std::fclose(fp);
  if (failed) {
    x_free(buf);
    return read_fail(error, code ? code : EIO, path);
  }
  buf[len] = '\0';
  if (length) *length = len;
  return buf;
}

// With the signal ignored, a write beyond the file size limit fails with an error instead of
// ending the process.
void x_ignore_file_size_signal(void) { signal(SIGXFSZ, SIG_IGN); }

int x_file_is_dir(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// On POSIX systems remove also deletes an empty folder.
int x_file_delete(const char* path) { return path && std::remove(path) == 0; }

// ---- paths

char* x_path_get_filename_without_extension(const char* path) {
  if (!path) return nullptr;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  const char* dot = std::strrchr(name, '.');
  // A dot at the start belongs to the name: ".profile" stays whole, while "a/b.tar.gz" gives
  // "b.tar". A path that ends in a separator gives an empty string.
  size_t n = (dot && dot != name) ? size_t(dot - name) : std::strlen(name);
  auto* out = static_cast<char*>(x_malloc(n + 1));
  if (!out) return nullptr;
  std::memcpy(out, name, n);
  out[n] = '\0';
  return out;
}

// ---- search lists

char** x_path_list_split(const char* list) {
  if (!list) return nullptr;
  // One more than the colons is an upper bound, since empty parts are skipped. "/a::/b" counts 3
  // parts, gets room for 4 pointers and fills 2 of them before the closing null.
  size_t parts = 1;
  for (const char* p = list; *p; ++p) parts += *p == ':';
  auto** out = static_cast<char**>(x_malloc((parts + 1) * sizeof(char*)));
  if (!out) return nullptr;
  size_t n = 0;
  for (const char* start = list;;) {
    const char* end = std::strchr(start, ':');
    size_t len = end ? size_t(end - start) : std::strlen(start);
    if (len > 0) {
      char* folder = static_cast<char*>(x_malloc(len + 1));
      if (!folder) {
        // The array must end in null before it is freed, because x_path_list_free stops there and
        // the later entries are not set.
        out[n] = nullptr;
        x_path_list_free(out);
        return nullptr;
      }
      std::memcpy(folder, start, len);
      folder[len] = '\0';
      out[n++] = folder;
    }
    if (!end) break;
    start = end + 1;
  }
  out[n] = nullptr;
  return out;
}

void x_path_list_free(char** folders) {
  if (!folders) return;
  for (char** p = folders; *p; ++p) x_free(*p);
  x_free(folders);
}
