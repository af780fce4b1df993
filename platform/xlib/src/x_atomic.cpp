// Whole-or-nothing file replacement: a temporary file beside the target,
// flushed and renamed over it.
#include "xlib/x_atomic.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_reason.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

struct x_atomic_file {
  std::string target, temp;
  int fd = -1;
  int err = 0;  // the first failure, errno value
  bool no_replace = false;
  bool keep_mode = false;  // the old file's permission bits, given at the commit
  mode_t mode = 0;
  int live = -1;  // its slot among the live temporary files, or -1
};

namespace {

// x_atomic_test_fallback: 0 the rename that refuses to replace, 1 a hard
// link, 2 an empty file claiming the name.
std::atomic<int> g_test_fallback{0};

// A folder under the name is said as every reader of a named file says it,
// in the runtime's words; the system's own ("Is a directory") would speak
// of a directory in English and German alike.
x_error* file_error(const std::string& path, int err) {
  if (err == EISDIR)
    return x_error_new(X_FILE_ERROR_DOMAIN, err, x_said("%s cannot be written: %s"), path.c_str(),
                       x_said("it is a folder"));
  return x_error_new(X_FILE_ERROR_DOMAIN, err, "%s: %s", path.c_str(), x_reason(err));
}

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the file they name, even a dangling one; a loop
// ends with ELOOP as the system would.
int resolve_links(std::string* path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string link(size_t(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    ssize_t n = readlink(path->c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (size_t(n) >= link.size()) return ENAMETOOLONG;
    link.resize(size_t(n));
    if (link.empty()) return ENOENT;
    // A relative link from a bare name stays relative as it is (messages
    // name the folder as the user would).
    if (link[0] != '/' && path->find('/') != std::string::npos) link = folder_of(*path) + "/" + link;
    *path = link;
  }
  return ELOOP;
}

// Temporary files are named TARGET.XXXXXX.kvtmp~ (six random characters
// of [a-z0-9]). A target whose name leaves no room for that under the
// folder's longest name has its name cut, so it is still written beside
// itself, on the same file system. The writer holds a write lock on its
// temporary file until the file is renamed or removed: one nobody holds was
// left by a writer that was killed, and the next write of the target removes
// it. The locks are open-file-description record locks, which belong to the
// descriptor x_atomic_open made (a library that opens the file again by name
// and closes it does not drop them) and do not meet flock locks (HDF5 locks
// the files it writes with flock, the compound files lock theirs).
constexpr char kTempTag[] = ".kvtmp~";
constexpr size_t kRandom = 7;  // "." and six characters
constexpr size_t kTempExtra = kRandom + sizeof kTempTag - 1;

std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part of the target's name its temporary files begin with: the whole
// name, or as much of it as leaves room for the suffix (not cutting a UTF-8
// character in two).
std::string temp_stem(const std::string& target) {
  long name_max = pathconf(folder_of(target).c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = 255;
  std::string base = base_of(target);
  if (base.size() + kTempExtra <= size_t(name_max)) return base;
  size_t keep = size_t(name_max) > kTempExtra ? size_t(name_max) - kTempExtra : 1;
  while (keep > 1 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  return base.substr(0, keep);
}

std::string temp_folder(const std::string& target) {
  size_t slash = target.rfind('/');
  return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

bool is_temp_of(const char* name, const std::string& stem) {
  const size_t n = std::strlen(name);
  if (n != stem.size() + kTempExtra || std::strncmp(name, stem.data(), stem.size()) != 0) return false;
  const char* r = name + stem.size();
  if (r[0] != '.') return false;
  for (size_t i = 1; i < kRandom; ++i)
    if (!((r[i] >= 'a' && r[i] <= 'z') || (r[i] >= '0' && r[i] <= '9'))) return false;
  return std::strcmp(r + kRandom, kTempTag) == 0;
}

// The descriptor still names the file at `path` (a cleaner may have removed
// it between its creation and its lock).
bool same_file(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A lock over the whole file, of the descriptor's open file description;
// false when it is held elsewhere or the file system takes none.
bool lock_file(int fd, short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Removes the temporary files of `target` that no living writer holds.
// Files it cannot open or lock (another user's, a file system without
// locks) stay.
void remove_orphans(const std::string& target) {
  const std::string stem = temp_stem(target);
  const std::string folder = temp_folder(target);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const dirent* e = readdir(dir)) {
    if (!is_temp_of(e->d_name, stem)) continue;
    const std::string path = folder + e->d_name;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lock_file(fd, F_RDLCK) && same_file(fd, path))
      unlink(path.c_str());
    close(fd);
  }
  closedir(dir);
}

// A name for a temporary file beside `target` (`stem` its folder and
// stem), new at each call of the process; the caller makes it with O_EXCL
// or link and takes another when it exists.
std::string temp_name(const std::string& stem, int attempt) {
  static std::atomic<unsigned> counter{0};
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned long long seed = (unsigned long long)getpid() * 1000003ull ^ (unsigned long long)time(nullptr) * 7919ull ^
                            (unsigned long long)counter.fetch_add(1) * 2654435761ull ^ (unsigned long long)attempt;
  std::string suffix = ".";
  for (int i = 0; i < 6; ++i, seed /= 36) suffix += digits[seed % 36];
  return stem + suffix + kTempTag;
}

// A temporary name beside the target that no one else uses; opened with
// O_EXCL, and with 0666 so that the kernel applies the umask (asking the
// umask would change it for every thread of the process for a moment), and
// locked (see above).
int open_temp(const std::string& target, std::string* temp) {
  const std::string stem = temp_folder(target) + temp_stem(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = temp_name(stem, attempt);
    int fd = open(temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fd;
    }
    // Held by a cleaner that found it unlocked, or removed by one: that
    // one is gone or going; take another name. A file system without
    // locks is written all the same (nothing is then removed as orphan).
    if (!lock_file(fd, F_WRLCK) ? errno == EAGAIN || errno == EACCES : !same_file(fd, *temp)) {
      close(fd);
      continue;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// A temporary name of `target` given to the existing file `existing` (a
// hard link), opened and locked as open_temp's files are. The file may be
// held already (a lock of another writer of it): cleaners pass it by all the
// same, so it is kept without a lock of its own; one its user may not write
// is opened for reading, unlocked.
int link_temp(const std::string& existing, const std::string& target, std::string* temp) {
  const std::string stem = temp_folder(target) + temp_stem(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = temp_name(stem, attempt);
    if (link(existing.c_str(), temp->c_str()) != 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    int fd = open(temp->c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = open(temp->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      unlink(temp->c_str());
      errno = err;
      return -1;
    }
    (void)lock_file(fd, F_WRLCK);
    // Removed by a cleaner before the lock: take another name.
    if (!same_file(fd, *temp)) {
      close(fd);
      continue;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// The temporary files being written, for x_atomic_remove_temps, which a
// signal handler calls: fixed slots that it reads without locks or
// allocation. A slot is taken (1) while its path is copied in and counts
// only once complete (2).
constexpr int kLiveSlots = 32;
struct LiveSlot {
  std::atomic<int> state{0};
  char path[4096];
};
LiveSlot g_live[kLiveSlots];

int live_add(const std::string& path) {
  if (path.size() >= sizeof g_live[0].path) return -1;
  for (int i = 0; i < kLiveSlots; ++i) {
    int unused = 0;
    if (!g_live[i].state.compare_exchange_strong(unused, 1)) continue;
    std::memcpy(g_live[i].path, path.c_str(), path.size() + 1);
    g_live[i].state.store(2);
    return i;
  }
  return -1;  // more at once than slots: that one is not removed on a signal
}

void live_drop(int slot) {
  if (slot >= 0) g_live[slot].state.store(0);
}

// What a file that is not a regular one is, for the refusal.
const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return x_said("it is a FIFO, not a regular file");
  if (S_ISCHR(mode)) return x_said("it is a character device, not a regular file");
  if (S_ISBLK(mode)) return x_said("it is a block device, not a regular file");
  if (S_ISSOCK(mode)) return x_said("it is a socket, not a regular file");
  return x_said("it is not a regular file");
}

// Whether the file at `target` (links followed, `old` its status) may be
// replaced by a new file renamed over it; 0, or an errno value with the
// reason in *why. A rename needs only the folder's permissions, so the
// file's own are asked as opening it for writing would ask them (the
// effective user; root passes as it does for open). Only regular files are
// replaced: a FIFO, a device or a socket is a channel to something else,
// which a new file under its name would cut off (as root, /dev/null would
// become a file). In a sticky folder only the file's owner, the folder's
// owner and root may take its name; the rename would fail at the end,
// after everything was written.
int refusal(const std::string& target, const struct stat& old, std::string* why) {
  if (!S_ISREG(old.st_mode)) {
    *why = std::string(kind_of(old.st_mode)) + x_said(", and is left as it is");
    return EINVAL;
  }
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    const int err = errno;
    *why = err == EACCES ? std::string(x_said("it is read-only")) : std::string(x_reason(err));
    return err;
  }
  const std::string folder = folder_of(target);
  struct stat dir;
  const uid_t me = geteuid();
  if (me != 0 && stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) && old.st_uid != me && dir.st_uid != me) {
    *why = x_said("the folder %s is sticky and the file belongs to another user: only its owner may replace it");
    why->replace(why->find("%s"), 2, folder);
    return EPERM;
  }
  return 0;
}

bool may_replace(const std::string& given, const std::string& target, const struct stat& old, x_error** error) {
  std::string why;
  const int err = refusal(target, old, &why);
  if (err && error) *error = x_error_new(X_FILE_ERROR_DOMAIN, err, x_said("%s cannot be written: %s"), given.c_str(), why.c_str());
  return err == 0;
}

void fsync_folder(const std::string& path) {
  int dfd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  (void)fsync(dfd);  // some file systems refuse; the rename has happened
  close(dfd);
}

}  // namespace

namespace {

// A name of the writer's own (x_atomic_open_own) that is a symbolic link:
// the link is replaced, which asks only the folder; in a sticky folder a
// link of another user is refused as a file of another user is, before
// anything is written. 0 or an errno value with *error.
int own_link_refused(const std::string& given, const struct stat& link, x_error** error) {
  const std::string folder = folder_of(given);
  struct stat dir;
  const uid_t me = geteuid();
  if (me == 0 || stat(folder.c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX) || link.st_uid == me || dir.st_uid == me)
    return 0;
  if (error) {
    std::string why = x_said("the folder %s is sticky and the file belongs to another user: only its owner may replace it");
    why.replace(why.find("%s"), 2, folder);
    *error = x_error_new(X_FILE_ERROR_DOMAIN, EPERM, x_said("%s cannot be written: %s"), given.c_str(), why.c_str());
  }
  return EPERM;
}

// The first steps of x_atomic_open, x_atomic_open_own and
// x_atomic_open_link: the target (its links followed when `follow`) asked
// whether it may be replaced, then the temporary files a killed writer left
// of it removed. Without `follow` a link at the name is no file to ask:
// *exists is false and the commit replaces the link itself. Null with
// *error.
x_atomic_file* begin(const std::string& given, bool follow, struct stat* old, bool* exists, x_error** error) {
  auto fail = [&](int err) -> x_atomic_file* {
    if (error) *error = file_error(given, err);
    return nullptr;
  };
  if (given.empty()) return fail(ENOENT);
  auto* f = new (std::nothrow) x_atomic_file;
  if (!f) return fail(ENOMEM);
  f->target = given;
  if (!follow) {
    if (lstat(given.c_str(), old) == 0 && S_ISLNK(old->st_mode)) {
      if (own_link_refused(given, *old, error)) {
        delete f;
        return nullptr;
      }
      *exists = false;
      remove_orphans(f->target);
      return f;
    }
  } else if (int err = resolve_links(&f->target)) {
    delete f;
    return fail(err);
  }
  *exists = stat(f->target.c_str(), old) == 0;
  if (*exists && S_ISDIR(old->st_mode)) {
    delete f;
    return fail(EISDIR);
  }
  if (*exists && !may_replace(given, f->target, *old, error)) {
    delete f;
    return nullptr;
  }
  remove_orphans(f->target);
  return f;
}

// SIGINT, SIGTERM and SIGHUP wait while a temporary file is made and
// recorded among the live ones, so that a handler that removes them
// (x_atomic_end_on_signals) never comes between the two and misses it.
// The errno of what ran meanwhile is kept.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    sigset_t stop;
    sigemptyset(&stop);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, sig);
    pthread_sigmask(SIG_BLOCK, &stop, &old_);
  }
  ~StopSignalsHeld() {
    const int saved = errno;
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = saved;
  }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// The refusal of a temporary file that could not be made, `err` its errno.
x_atomic_file* no_temp(const std::string& given, x_atomic_file* f, int err, x_error** error) {
  // The file may well be writable: it is the folder that takes no new
  // file beside it.
  const std::string folder = folder_of(f->target);
  delete f;
  if (!error) return nullptr;
  if (err != EACCES && err != EROFS && err != EPERM)
    *error = file_error(given, err);
  else
    *error = x_error_new(X_FILE_ERROR_DOMAIN, err, x_said("%s: the folder %s cannot take a new file: %s"), given.c_str(),
                         folder.c_str(), x_reason(err));
  return nullptr;
}

}  // namespace

namespace {

x_atomic_file* open_new(const char* path, bool follow, x_error** error) {
  const std::string given = path ? path : "";
  struct stat old;
  bool exists = false;
  x_atomic_file* f = begin(given, follow, &old, &exists, error);
  if (!f) return nullptr;
  {
    StopSignalsHeld held;
    f->fd = open_temp(f->target, &f->temp);
    if (f->fd >= 0) f->live = live_add(f->temp);
  }
  if (f->fd < 0) return no_temp(given, f, errno, error);
  if (exists) {
    // Until the commit the owner may also read and write it, so that a
    // writer that opens it again by name (x_atomic_temp) can, also in place
    // of a read-only file; no one else gets more than the old file gave.
    f->keep_mode = true;
    f->mode = old.st_mode & 07777;
    (void)fchmod(f->fd, f->mode | S_IRUSR | S_IWUSR);
    (void)fchown(f->fd, old.st_uid, old.st_gid);  // allowed for root or the same owner only
    (void)fchmod(f->fd, f->mode | S_IRUSR | S_IWUSR);  // chown may clear set-id bits
  }
  return f;
}

}  // namespace

x_atomic_file* x_atomic_open(const char* path, x_error** error) { return open_new(path, true, error); }

x_atomic_file* x_atomic_open_own(const char* path, x_error** error) { return open_new(path, false, error); }

x_atomic_file* x_atomic_open_link(const char* existing, const char* path, x_error** error) {
  const std::string from = existing ? existing : "";
  struct stat src;
  const int bad = from.empty() ? ENOENT : lstat(from.c_str(), &src) != 0 ? errno : !S_ISREG(src.st_mode) ? EINVAL : 0;
  if (bad) {
    if (error) *error = file_error(from, bad);
    return nullptr;
  }
  const std::string given = path ? path : "";
  struct stat old;
  bool exists = false;
  // The backup's name is the writer's own: a link there is replaced.
  x_atomic_file* f = begin(given, false, &old, &exists, error);
  if (!f) return nullptr;
  {
    StopSignalsHeld held;
    f->fd = link_temp(from, f->target, &f->temp);
    if (f->fd >= 0) f->live = live_add(f->temp);
  }
  if (f->fd < 0) {
    const int err = errno;
    // No hard links here: said as such, for the caller's copy.
    if (err == EPERM || err == EXDEV || err == EMLINK || err == EOPNOTSUPP) {
      delete f;
      if (error) *error = file_error(given, err);
      return nullptr;
    }
    return no_temp(given, f, err, error);
  }
  return f;
}

void x_atomic_remove_orphans(const char* path) {
  std::string target = path ? path : "";
  if (target.empty() || resolve_links(&target) != 0) return;
  remove_orphans(target);
}

int x_atomic_may_replace(const char* path, x_error** error) {
  const std::string given = path ? path : "";
  auto fail = [&](int err) {
    if (error) *error = file_error(given, err);
    return 0;
  };
  if (given.empty()) return fail(ENOENT);
  std::string target = given;
  if (int err = resolve_links(&target)) return fail(err);
  struct stat old;
  if (stat(target.c_str(), &old) != 0) return 1;
  if (S_ISDIR(old.st_mode)) return fail(EISDIR);
  return may_replace(given, target, old, error) ? 1 : 0;
}

int x_atomic_fd(const x_atomic_file* f) { return f ? f->fd : -1; }

const char* x_atomic_target(const x_atomic_file* f) { return f ? f->target.c_str() : ""; }

const char* x_atomic_temp(const x_atomic_file* f) { return f ? f->temp.c_str() : ""; }

void x_atomic_no_replace(x_atomic_file* f) {
  if (f) f->no_replace = true;
}

void x_atomic_test_fallback(int level) { g_test_fallback.store(level < 0 ? 0 : level > 2 ? 2 : level); }

void x_atomic_fail(x_atomic_file* f, int err) {
  if (f && !f->err) f->err = err ? err : EIO;
}

int x_atomic_write(x_atomic_file* f, const void* data, size_t n) {
  if (!f) return 0;
  if (f->err) return 0;
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = write(f->fd, p, n);
    if (w < 0 && x_interrupt_retry(errno)) continue;
    if (w <= 0) {
      f->err = w < 0 ? errno : ENOSPC;
      return 0;
    }
    p += w;
    n -= size_t(w);
  }
  return 1;
}

namespace {

bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Puts the file `temp` under the name `target` only while that name is
// free: 0, or EEXIST (the file there stays) or another errno value. The
// rename that refuses to replace where the file system has it; else a hard
// link (which fails on an existing name), the temporary name then dropped;
// where neither exists, the name is claimed with an empty file made
// exclusively and the temporary renamed over that file of its own.
int move_no_replace(const std::string& temp, const std::string& target) {
  const int level = g_test_fallback.load();
  if (level == 0) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!unsupported(errno)) return errno;
  }
  if (level <= 1) {
    if (link(temp.c_str(), target.c_str()) == 0) {
      unlink(temp.c_str());
      return 0;
    }
    if (errno != EPERM && !unsupported(errno)) return errno;
  }
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  struct stat mine;
  const bool known = fstat(fd, &mine) == 0;
  close(fd);
  if (rename(temp.c_str(), target.c_str()) == 0) return 0;
  const int err = errno;
  // The empty file goes again, unless another program has replaced it.
  struct stat now;
  if (known && lstat(target.c_str(), &now) == 0 && now.st_ino == mine.st_ino && now.st_dev == mine.st_dev)
    unlink(target.c_str());
  return err;
}

int commit(x_atomic_file* f, bool keep_open, x_error** error) {
  if (!f) {
    if (error) *error = file_error("", EINVAL);
    return -1;
  }
  int err = f->err;
  if (!err && f->keep_mode) (void)fchmod(f->fd, f->mode);
  if (!err && fsync(f->fd) != 0) err = errno;
  // The lock goes with the last descriptor: a copy keeps the temporary file
  // locked until it has its name (a close may report a late write error).
  int lock = !keep_open && !err ? fcntl(f->fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (!keep_open || err) {
    if (close(f->fd) != 0 && !err) err = errno;
    f->fd = -1;
  }
  if (!err && f->no_replace) err = move_no_replace(f->temp, f->target);
  else if (!err && rename(f->temp.c_str(), f->target.c_str()) != 0) err = errno;
  if (err) {
    unlink(f->temp.c_str());
    live_drop(f->live);
    if (f->fd >= 0) close(f->fd);
    if (lock >= 0) close(lock);
    if (error) *error = file_error(f->target, err);
    delete f;
    return -1;
  }
  // A rename between two names of one file does nothing: the temporary
  // name of a link to the target's own file stays, and goes here.
  if (same_file(keep_open ? f->fd : lock, f->temp)) unlink(f->temp.c_str());
  live_drop(f->live);
  if (lock >= 0) close(lock);
  fsync_folder(f->target);
  int fd = keep_open ? f->fd : 0;
  delete f;
  return fd;
}

}  // namespace

int x_atomic_commit(x_atomic_file* f, x_error** error) { return commit(f, false, error) == 0; }

int x_atomic_commit_keep_open(x_atomic_file* f, x_error** error) { return commit(f, true, error); }

void x_atomic_abort(x_atomic_file* f) {
  if (!f) return;
  unlink(f->temp.c_str());  // before the lock goes
  live_drop(f->live);
  if (f->fd >= 0) close(f->fd);
  delete f;
}

void x_atomic_remove_temps(void) {
  for (LiveSlot& s : g_live)
    if (s.state.load() == 2) unlink(s.path);
}

namespace {

void end_on_signal(int sig) {
  x_atomic_remove_temps();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns, the signal unblocked
}

}  // namespace

void x_atomic_end_on_signals(void) {
  static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction sa {};
  sa.sa_handler = end_on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
  for (int sig : kSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

int x_file_write_atomic(const char* path, const void* data, size_t n, x_error** error) {
  x_atomic_file* f = x_atomic_open(path, error);
  if (!f) return 0;
  x_atomic_write(f, data, n);
  return x_atomic_commit(f, error);
}
