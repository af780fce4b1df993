// Converting document files between 512- and 4096-byte sectors (see the header).
#include "zdx_convert.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "storage/cfb.h"
#include "xlib/x_ascii.h"
#include "xlib/x_atomic.h"
#include "xlib/x_regular.h"
#include "xlib/x_reason.h"

namespace zdxtool {
namespace {

std::function<int(Step)> g_hook;

// The errno a test wants the step to fail with, or 0.
int injected(Step s) { return g_hook ? g_hook(s) : 0; }

std::string errno_text(int e) { return x_reason(e); }

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string random_suffix() {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 8; ++i) s += digits[rng() % (sizeof digits - 1)];
  return s;
}

// Makes a new empty file under a fresh name `base` + ".XXXXXXXX.tmp"; an
// existing file or link of that name is never opened. -1 with errno.
int create_exclusive(const std::string& base, std::string* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = base + "." + random_suffix() + ".tmp";
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      *path = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool sync_folder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// Copies the state bits of `src` and of every storage below it onto the
// elements of the same names in `dst` (the storage copy carries class ids
// and streams, not state bits).
stg::Result copy_state_bits(stg::Storage& src, stg::Storage& dst) {
  stg::StatStg st;
  if (stg::Result r = src.stat(&st); !stg::succeeded(r)) return r;
  if (stg::Result r = dst.set_state_bits(st.state_bits, 0xFFFFFFFFu); !stg::succeeded(r)) return r;
  std::vector<stg::StatStg> children;
  if (stg::Result r = src.enum_elements(&children); !stg::succeeded(r)) return r;
  for (const stg::StatStg& c : children) {
    if (c.type != stg::STGTY_STORAGE) continue;
    stg::StoragePtr from, to;
    if (stg::Result r = src.open_storage(c.name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &from);
        !stg::succeeded(r))
      return r;
    if (stg::Result r = dst.open_storage(c.name, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &to);
        !stg::succeeded(r))
      return r;
    if (stg::Result r = copy_state_bits(*from, *to); !stg::succeeded(r)) return r;
  }
  return stg::S_OK;
}

// Writes the file `from` (open) into the new file descriptor `to`, flushed.
bool copy_bytes(int from, int to) {
  char buf[1 << 16];
  if (lseek(from, 0, SEEK_SET) < 0) return false;
  for (;;) {
    ssize_t got = read(from, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buf + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
    }
  }
  return fsync(to) == 0;
}

// A stream's name as messages show it: quoted, control characters as
// octal escapes; the summary information by what it is.
std::string shown_name(const std::string& name) {
  if (name == "\005SummaryInformation") return "the summary information";
  std::string out = "\"";
  for (unsigned char c : name) {
    if (c >= 0x20 && c != 0x7F) {
      out += char(c);
      continue;
    }
    char esc[8];
    std::snprintf(esc, sizeof esc, "\\%03o", c);
    out += esc;
  }
  return out + "\"";
}

// The temporary files of the conversion under way, in fixed slots that a
// signal handler reads (RemoveTemporaryFiles): a slot counts once its path
// is whole (state 2).
struct PendingSlot {
  std::atomic<int> state{0};
  char path[4096];
};
PendingSlot g_pending[4];

int pending_add(const std::string& path) {
  if (path.size() >= sizeof g_pending[0].path) return -1;
  for (int i = 0; i < 4; ++i) {
    int unused = 0;
    if (!g_pending[i].state.compare_exchange_strong(unused, 1)) continue;
    std::memcpy(g_pending[i].path, path.c_str(), path.size() + 1);
    g_pending[i].state.store(2);
    return i;
  }
  return -1;
}

// Removes the temporary files of a conversion that did not finish, also
// when a signal ends the program halfway.
struct Leftovers {
  std::vector<std::pair<std::string, int>> paths;
  ~Leftovers() {
    for (const auto& p : paths) {
      unlink(p.first.c_str());
      if (p.second >= 0) g_pending[p.second].state.store(0);
    }
  }
  void add(const std::string& p) { paths.emplace_back(p, pending_add(p)); }
  void keep(const std::string& p) {
    for (auto it = paths.begin(); it != paths.end(); ++it)
      if (it->first == p) {
        if (it->second >= 0) g_pending[it->second].state.store(0);
        paths.erase(it);
        return;
      }
  }
};

}  // namespace

void SetStepHook(std::function<int(Step)> hook) { g_hook = std::move(hook); }

void RemoveTemporaryFiles() {
  for (PendingSlot& p : g_pending)
    if (p.state.load() == 2) unlink(p.path);
  // The storage writes the new document beside its temporary file first.
  x_atomic_remove_temps();
}

uint32_t SectorSizeOf(const std::string& path, std::string* why) {
  why->clear();
  // A FIFO or a device is refused before anything reads it: opening a FIFO
  // waits for a writer, and a device may never end.
  x_error* refused = nullptr;
  const int fd = x_open_regular(path.c_str(), &refused);
  if (fd < 0) {
    const int code = x_error_get_code(refused);
    const std::string said = x_error_get_message(refused) ? x_error_get_message(refused) : "";
    x_error_free(refused);
    // The record names the path first; here it is quoted as in the tool's
    // other messages.
    if ((code == EINVAL || code == EISDIR) && said.compare(0, path.size(), path) == 0)
      *why = "'" + path + "'" + said.substr(path.size());
    else
      *why = "cannot read '" + path + "': " + errno_text(code);
    return 0;
  }
  close(fd);
  uint16_t version = 0;
  if (!stg::is_compound_file(path, &version)) return 0;
  return version == 3 ? 512 : 4096;
}

bool ConvertFile(const std::string& path, uint32_t sector, std::string* why) {
  auto fail = [&](const char* what, const std::string& name, const std::string& reason) {
    *why = std::string("Failed to ") + what + " file '" + name + "': " + reason;
    return false;
  };
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return fail("open", path, errno_text(errno));
  if (S_ISLNK(st.st_mode)) return fail("open", path, "it is a symbolic link; convert the file it points to");
  if (!S_ISREG(st.st_mode)) return fail("open", path, "not a regular file");
  // The converted file is renamed over the old one, which needs only the
  // folder's permissions: the file's own are asked as every file replaced
  // whole asks them (a read-only file, another user's in a sticky folder).
  x_error* refused = nullptr;
  if (!x_atomic_may_replace(path.c_str(), &refused)) {
    const int code = x_error_get_code(refused);
    x_error_free(refused);
    return fail("write", path, code == EACCES ? "it is read-only" : errno_text(code));
  }

  stg::StoragePtr src;
  if (stg::Result r = stg::open_file(path, stg::STGM_READ | stg::STGM_SHARE_DENY_WRITE, &src); !stg::succeeded(r))
    return fail("open", path, stg::result_text(r));
  // The file opened must be the one checked: no link swapped in meanwhile.
  struct stat again;
  if (lstat(path.c_str(), &again) != 0 || again.st_ino != st.st_ino || again.st_dev != st.st_dev)
    return fail("open", path, "the file changed while it was opened");
  // A stream the file does not hold whole (cut short, or its chain
  // overwritten) would be copied as zeros into a file that looks whole:
  // the damage would no longer show anywhere. The program refuses to open
  // such a document; it is not converted either.
  std::vector<std::string> damaged;
  if (stg::Result r = src->find_damaged_streams(&damaged); !stg::succeeded(r))
    return fail("convert", path, stg::result_text(r));
  if (!damaged.empty()) {
    std::string names;
    for (const std::string& n : damaged) names += (names.empty() ? "" : ", ") + shown_name(n);
    return fail("convert", path,
                "the file is damaged (cut short or overwritten) and does not hold these streams whole: " + names);
  }

  Leftovers left;
  std::string tmp;
  int e = injected(Step::CreateTemp);
  int tfd = e ? (errno = e, -1) : create_exclusive(path, &tmp);
  if (tfd < 0) return fail("create", path + ".*.tmp", errno_text(errno));
  close(tfd);
  left.add(tmp);
  {
    stg::StoragePtr dst;
    stg::Result r = stg::create_file(tmp, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, sector, &dst);
    if (!stg::succeeded(r)) return fail("create", tmp, stg::result_text(r));
    if (int ce = injected(Step::Convert)) return fail("convert", path, errno_text(ce));
    r = src->copy_to(*dst);
    if (stg::succeeded(r)) r = copy_state_bits(*src, *dst);
    if (stg::succeeded(r)) r = dst->commit();
    if (!stg::succeeded(r)) return fail("convert", path, stg::result_text(r));
  }
  src.reset();

  // On disk, with the old file's mode, before it takes the old name.
  {
    int fd = open(tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int se = fd < 0 ? errno : injected(Step::Sync);
    if (!se && fchmod(fd, st.st_mode & 07777) != 0) se = errno;
    if (!se && geteuid() == 0 && fchown(fd, st.st_uid, st.st_gid) != 0) se = errno;
    if (!se && fsync(fd) != 0) se = errno;
    if (fd >= 0) close(fd);
    if (se) return fail("write", tmp, errno_text(se));
  }

  // The backup: a new name for the old file (else a copy of it), then
  // renamed over an older backup in one step.
  const std::string bak = path + ".bak";
  std::string baktmp;
  for (int attempt = 0; attempt < 100 && baktmp.empty(); ++attempt) {
    std::string name = bak + "." + random_suffix() + ".tmp";
    int le = injected(Step::Link);
    if (!le && link(path.c_str(), name.c_str()) == 0) {
      baktmp = name;
      left.add(baktmp);
      break;
    }
    if (!le) le = errno;
    if (le == EEXIST) continue;
    // No hard links here: a copy of the bytes.
    int from = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0) return fail("copy", path, errno_text(errno));
    int to = create_exclusive(bak, &name);
    if (to < 0) {
      int ce = errno;
      close(from);
      return fail("create", bak + ".*.tmp", errno_text(ce));
    }
    left.add(name);
    bool ok = copy_bytes(from, to) && fchmod(to, st.st_mode & 07777) == 0;
    int ce = errno;
    close(from);
    close(to);
    if (!ok) return fail("copy", path, errno_text(ce));
    baktmp = name;
  }
  if (baktmp.empty()) return fail("create", bak + ".*.tmp", errno_text(EEXIST));
  int be = injected(Step::BackupRename);
  if (be || rename(baktmp.c_str(), bak.c_str()) != 0) return fail("move", bak, errno_text(be ? be : errno));
  left.keep(baktmp);

  int re = injected(Step::Rename);
  if (re || rename(tmp.c_str(), path.c_str()) != 0) return fail("move", tmp, errno_text(re ? re : errno));
  left.keep(tmp);
  sync_folder(folder_of(path));
  return true;
}

std::vector<std::string> ExpandWord(const std::string& word) {
  if (word.find_first_of("*?") == std::string::npos) return {word};
  size_t slash = word.rfind('/');
  std::string prefix = slash == std::string::npos ? std::string() : word.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? word : word.substr(slash + 1);
  std::string folder = prefix.empty() ? "." : prefix;
  // Letters match regardless of case, ASCII ones only: both sides folded
  // here rather than by FNM_CASEFOLD, whose folding follows the locale.
  const std::string folded = x_ascii_lowered(pattern);
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (fnmatch(folded.c_str(), x_ascii_lowered(e->d_name).c_str(), FNM_PERIOD) != 0) continue;
    struct stat st;
    std::string full = prefix + e->d_name;
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(full);
  }
  closedir(d);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int c = x_ascii_casecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

}  // namespace zdxtool
