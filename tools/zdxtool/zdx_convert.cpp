// Converting document files between 512- and 4096-byte sectors (see the header).
#include "zdx_convert.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "storage/cfb.h"
#include "xlib/x_ascii.h"
#include "xlib/x_atomic.h"
#include "xlib/x_regular.h"
#include "xlib/x_reason.h"
#include "xlib/x_utf8.h"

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

}  // namespace

void SetStepHook(std::function<int(Step)> hook) { g_hook = std::move(hook); }

void RemoveTemporaryFiles() { x_atomic_remove_temps(); }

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

namespace {

// What a name that is no regular file and no link holds, as a message says it.
const char* special_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
}

}  // namespace

bool ConvertFile(const std::string& path, uint32_t sector, std::string* why) {
  auto fail = [&](const char* what, const std::string& name, const std::string& reason) {
    *why = std::string("Failed to ") + what + " file '" + name + "': " + reason;
    return false;
  };
  auto said = [](x_error* e) {
    const int code = x_error_get_code(e);
    x_error_free(e);
    return code == EACCES ? std::string("it is read-only") : errno_text(code ? code : EIO);
  };
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return fail("open", path, errno_text(errno));
  if (S_ISLNK(st.st_mode)) return fail("open", path, "it is a symbolic link; convert the file it points to");
  if (!S_ISREG(st.st_mode)) return fail("open", path, "not a regular file");
  const std::string bak = path + ".bak";
  // What a run that was killed left beside the document and its backup
  // (the temporary files of both, which no living writer holds) goes first,
  // as every writer of the system removes it.
  // The backup's name is the tool's own: a link there is replaced when the
  // backup is made, never followed, also not to clean beside what it names.
  // Anything else there (a FIFO, a socket, a device, a folder) is not a
  // backup the tool made: it is refused before anything is written, with
  // what it is.
  struct stat at_bak;
  const bool bak_there = lstat(bak.c_str(), &at_bak) == 0;
  if (bak_there && !S_ISREG(at_bak.st_mode) && !S_ISLNK(at_bak.st_mode))
    return fail("create", bak, std::string("it is ") + special_kind(at_bak.st_mode) + ", not a regular file");
  x_atomic_remove_orphans(path.c_str());
  if (!bak_there || !S_ISLNK(at_bak.st_mode)) x_atomic_remove_orphans(bak.c_str());
  // The converted file is renamed over the old one, which needs only the
  // folder's permissions: the file's own are asked as every file replaced
  // whole asks them (a read-only file, another user's in a sticky folder).
  x_error* refused = nullptr;
  if (!x_atomic_may_replace(path.c_str(), &refused)) return fail("write", path, said(refused));

  // The new document replaces the old one at its commit, through the
  // system's writer (a fresh temporary file beside it, with the old file's
  // mode and owner); until then nothing of it is on disk under a name, and
  // dropped uncommitted it leaves nothing.
  stg::StoragePtr dst;
  const uint32_t create = stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_TRANSACTED;
  int e = injected(Step::Create);
  if (stg::Result r = e ? stg::S_OK : stg::create_file(path, create, sector, &dst); e || !stg::succeeded(r))
    return fail("create", path, e ? errno_text(e) : stg::result_text(r));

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
  if (int ce = injected(Step::Convert)) return fail("convert", path, errno_text(ce));
  {
    stg::Result r = src->copy_to(*dst);
    if (stg::succeeded(r)) r = copy_state_bits(*src, *dst);
    if (!stg::succeeded(r)) return fail("convert", path, stg::result_text(r));
  }

  // The backup: a second name of the old file (else a copy of it) under a
  // temporary name of NAME.bak, made before the document is replaced and
  // renamed over an older backup once it is.
  x_error* no_link = nullptr;
  int le = injected(Step::Link);
  x_atomic_file* backup = le ? nullptr : x_atomic_open_link(path.c_str(), bak.c_str(), &no_link);
  if (!backup) {
    if (!le) le = x_error_get_code(no_link);
    x_error_free(no_link);
    if (le != EPERM && le != EXDEV && le != EMLINK && le != EOPNOTSUPP) return fail("create", bak, errno_text(le));
    // No hard links here: a copy of the bytes.
    x_error* no_copy = nullptr;
    backup = x_atomic_open_own(bak.c_str(), &no_copy);
    if (!backup) return fail("create", bak, said(no_copy));
    int from = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool ok = from >= 0 && copy_bytes(from, x_atomic_fd(backup)) && fchmod(x_atomic_fd(backup), st.st_mode & 07777) == 0;
    const int ce = errno;
    if (from >= 0) close(from);
    if (!ok) {
      x_atomic_abort(backup);
      return fail("copy", path, errno_text(ce));
    }
  }

  // The document: written whole, flushed and renamed over the old file.
  int ce = injected(Step::Commit);
  stg::Result r = ce ? stg::S_OK : dst->commit();
  if (ce || !stg::succeeded(r)) {
    x_atomic_abort(backup);
    return fail("convert", path, ce ? errno_text(ce) : stg::result_text(r));
  }
  dst.reset();
  src.reset();

  x_error* moved = nullptr;
  int be = injected(Step::Backup);
  if (be) x_atomic_abort(backup);
  if (be || !x_atomic_commit(backup, &moved)) {
    if (!be) be = x_error_get_code(moved);
    x_error_free(moved);
    return fail("move", bak, errno_text(be ? be : EIO));
  }
  sync_folder(folder_of(path));
  return true;
}

namespace {

// One character of a name as the matcher counts it: a UTF-8 sequence, or a
// single byte where the bytes are no UTF-8.
size_t char_len(const std::string& s, size_t at, uint32_t* cp) {
  const size_t n = x_utf8_decode(s.data() + at, s.size() - at, cp);
  if (n) return n;
  *cp = static_cast<unsigned char>(s[at]);
  return 1;
}

uint32_t fold(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// A bracket expression at p[at] ('['): whether it takes `c`; *end is past
// its ']'. False with *end == at when it is not closed (the '[' is then an
// ordinary character).
bool bracket(const std::string& p, size_t at, uint32_t c, size_t* end) {
  size_t i = at + 1;
  const bool negate = i < p.size() && (p[i] == '!' || p[i] == '^');
  if (negate) ++i;
  bool hit = false;
  for (bool first = true; i < p.size(); first = false) {
    if (p[i] == ']' && !first) {
      *end = i + 1;
      return hit != negate;
    }
    uint32_t lo, hi;
    i += char_len(p, i, &lo);
    hi = lo;
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      ++i;
      i += char_len(p, i, &hi);
    }
    if ((fold(c) >= fold(lo) && fold(c) <= fold(hi)) || (c >= lo && c <= hi)) hit = true;
  }
  *end = at;
  return false;
}

// One pattern element at p[*pi] against the name's character `c`: true,
// and *pi past the element, when it takes `c`.
bool element_takes(const std::string& p, size_t* pi, uint32_t c) {
  if (p[*pi] == '?') {
    ++*pi;
    return true;
  }
  if (p[*pi] == '[') {
    size_t end = *pi;
    const bool hit = bracket(p, *pi, c, &end);
    if (end != *pi) {
      if (hit) *pi = end;
      return hit;
    }
    if (c != '[') return false;
    ++*pi;
    return true;
  }
  uint32_t want;
  const size_t len = char_len(p, *pi, &want);
  if (fold(want) != fold(c)) return false;
  *pi += len;
  return true;
}

// Matches the name against the pattern, a character at a time: '*' any run
// of characters, '?' one character (a letter beyond ASCII is one, however
// many bytes it takes), '[...]' one of a set; ASCII letters without regard
// to case. A leading '.' of the name is matched only by a '.'.
// Only the last star is ever gone back to: a mismatch lets it take one
// character more and goes on from there, since what an earlier star would
// take instead the later one can take as well. So the time grows with the
// name times the pattern at worst, never with the number of stars.
bool matches(const std::string& p, const std::string& n) {
  size_t pi = 0, ni = 0;
  size_t star = std::string::npos, star_ni = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      while (pi < p.size() && p[pi] == '*') ++pi;
      if (pi == p.size()) return true;
      star = pi;
      star_ni = ni;
      continue;
    }
    uint32_t c;
    const size_t step = char_len(n, ni, &c);
    if (pi < p.size() && element_takes(p, &pi, c)) {
      ni += step;
      continue;
    }
    if (star == std::string::npos) return false;
    uint32_t skip;
    star_ni += char_len(n, star_ni, &skip);
    pi = star;
    ni = star_ni;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool name_matches(const std::string& pattern, const std::string& name) {
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
  return matches(pattern, name);
}

}  // namespace

std::vector<std::string> ExpandWord(const std::string& word) {
  // A word that names a file is that file, whatever characters its name
  // holds ("N_?.zdx" may be a real name); only a word naming nothing is a
  // pattern.
  struct stat named;
  if (word.find_first_of("*?") == std::string::npos || lstat(word.c_str(), &named) == 0) return {word};
  size_t slash = word.rfind('/');
  std::string prefix = slash == std::string::npos ? std::string() : word.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? word : word.substr(slash + 1);
  std::string folder = prefix.empty() ? "." : prefix;
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (!name_matches(pattern, e->d_name)) continue;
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

std::string FileKey(const std::string& path) {
  // The folder as the system resolves it, and the name in it: "a.zdx",
  // "./a.zdx" and "sub/../a.zdx" are one file; two hard links are two
  // names, each converted.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) return path;
  std::string key = std::string(real) + "/" + name;
  std::free(real);
  return key;
}

}  // namespace zdxtool
