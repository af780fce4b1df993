// lm_lib2: file-system and registry functions for scripts.
//
// The registry is the system's emulated one: HKEY_CURRENT_USER is the .reg
// file of the user's settings folder (the file the settings store keeps its
// registry-mode profile in), HKEY_LOCAL_MACHINE is /etc/korvane/registry.reg
// (writable only by root); the other four roots are empty and refuse
// writes. Every write takes the file's lock, reads the file afresh, changes
// it and replaces it atomically, so concurrent writers lose nothing. There
// is no remote registry: a computer name refuses the connection.
//
// Drives are the mounted file systems; space is asked of any path.
#include <dlfcn.h>
#include <fcntl.h>
#include <mntent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "reg_file.h"
#include "util/util_ini.h"
#include "xlib/x_atomic.h"
#include "xlib/x_crossing.h"
#include "xlib/x_error.h"
#include "xlib/x_text.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_reason.h"
#include "xlib/x_regular.h"

#define LMLIB2_FN(name) extern "C" __attribute__((visibility("default"))) Datum* name(Datum* args, CallInfo* ci)

using lib2::RegData;
using lib2::RegFile;

namespace {


Datum* fail(CallInfo* ci, int32_t code) {
  ci->error = code;
  return nullptr;
}

Datum* number(CallInfo* ci, double v) {
  Datum* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r || !ql_Number(&r[1], v)) {
    x_free(r);
    return fail(ci, QL_E_NOMEM);
  }
  return r;
}

Datum* text(CallInfo* ci, const std::string& s) {
  Datum* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r || !ql_String(&r[1], s.c_str())) {
    x_free(r);
    return fail(ci, QL_E_NOMEM);
  }
  return r;
}

// Argument checks in the library's order: count, then type, then shape.
bool want_count(CallInfo* ci, int n) {
  if (ci->nargs == n) return true;
  ci->error = QL_E_NARGS;
  return false;
}
bool want_text(Datum* a, int k, CallInfo* ci) {
  if (a[k].type != DT_STRING_MATRIX) return ci->error = QL_E_ARGTYPE, false;
  if (a[k].u.m.count != 1) return ci->error = QL_E_ARGFORMAT, false;
  return true;
}
bool want_number(Datum* a, int k, CallInfo* ci) {
  if (a[k].type == DT_REAL_SCALAR) return true;
  if (a[k].type != DT_REAL_MATRIX) return ci->error = QL_E_ARGTYPE, false;
  if (a[k].u.m.count != 1) return ci->error = QL_E_ARGFORMAT, false;
  return true;
}
const char* text_of(const Datum& d) { return d.u.m.str[1]; }
double number_of(const Datum& d) { return d.type == DT_REAL_SCALAR ? d.u.num : d.u.m.re[1]; }

// A key or value as scripts write it (Windows-1252) as the registry files
// name it (UTF-8). Out of memory is the call's std::bad_alloc.
std::string system_path(const char* s) { return xtext::locale_to_utf8(s); }

// A file or folder name as scripts write it, through the door of file names:
// "dir_\u2192" and "dir_\u2190" never become one folder.
std::optional<xtext::SystemName> file_name(const char* function, const char* s) {
  return xtext::name_for(function, xtext::ScriptText::of_bytes(s));
}

// A text of the registry or the system as scripts read it: converted when it
// is well-formed UTF-8 with a non-ASCII byte, else its bytes (Windows-1252
// already, as REGEDIT4 files hold them).
std::string script_text(const std::string& s) { return xtext::outside_to_script(s).bytes(); }

// ---- file system

// A Windows drive form ("c:", "c:\", "c:/x"): no such thing here.
bool drive_form(const char* s) {
  return ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')) && s[1] == ':' &&
         (s[2] == 0 || s[2] == '\\' || s[2] == '/');
}

double space_of(const char* path, bool free_space) {
  if (!path || !*path || drive_form(path)) return -1;
  const std::optional<xtext::SystemName> name = file_name(free_space ? "FS_GetFreeSpace" : "FS_GetTotalSpace", path);
  struct statvfs st{};
  if (!name || statvfs(name->c_str(), &st) != 0) return -1;
  unsigned long long blocks = free_space ? st.f_bavail : st.f_blocks;
  return double(blocks) * double(st.f_frsize);
}

// ---- registry

const char* const kRoots[] = {"HKEY_CLASSES_ROOT",  "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE",
                              "HKEY_USERS",         "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
constexpr int kClassesRoot = 0;

struct RegState {
  int root = -1;            // index into kRoots; -1 not connected
  std::string key;          // below the root, without outer backslashes (UTF-8)
  std::string computer;
  int status = 0;           // errno of the last registry call, 0 when it worked
};
RegState g_reg;

// The file of a root; empty for the roots that hold nothing.
std::string root_file(int root) {
  if (root == 1) return util::util_config_dir() + "/registry.reg";
  if (root == 2) return "/etc/korvane/registry.reg";
  return {};
}

int effective_root() { return g_reg.root < 0 ? kClassesRoot : g_reg.root; }

std::string full_path(int root, const std::string& key) {
  return key.empty() ? std::string(kRoots[root]) : std::string(kRoots[root]) + "\\" + key;
}

// A key path as scripts give it: one leading and one trailing backslash
// go, "/" is no separator in the registry.
std::string clean_path(const char* s) {
  std::string p = s ? system_path(s) : "";
  if (!p.empty() && p.back() == '\\') p.pop_back();
  if (!p.empty() && p.front() == '\\') p.erase(0, 1);
  return p;
}

// The root's file whole. Whatever the name holds is read through the one
// read of pipes: a FIFO put in the file's place is read as it comes and a
// request to stop ends the read (EINTR), amid a writer's burst too; one no
// program writes to is refused at once instead of waited on.
bool read_text(const std::string& path, std::string* out, bool* missing) {
  *missing = false;
  out->clear();
  x_error* refused = nullptr;
  const int fd = x_open_input(path.c_str(), &refused);
  if (fd < 0) {
    g_reg.status = x_error_get_code(refused);
    x_error_free(refused);
    *missing = g_reg.status == ENOENT;
    return *missing;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = x_read_or_stop(fd, buf, sizeof buf);
    if (n < 0) {
      g_reg.status = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    out->append(buf, size_t(n));
  }
  close(fd);
  return true;
}

// The root's file as it is now; an absent file is an empty registry.
bool load_root(int root, RegFile* f) {
  std::string path = root_file(root);
  f->keys.clear();
  if (path.empty()) return true;
  std::string s;
  bool missing = false;
  if (!read_text(path, &s, &missing)) return false;
  if (missing) return true;
  if (!f->Parse(s)) {
    g_reg.status = EINVAL;
    return false;
  }
  return true;
}

// Changes the root's file under its lock: `change` returns whether it
// changed anything (false: nothing to write) and sets *ok.
bool modify_root(int root, const std::function<bool(RegFile&, bool*)>& change) {
  std::string path = root_file(root);
  if (path.empty()) {
    g_reg.status = EACCES;
    return false;
  }
  if (root == 1 && !util::util_make_config_dir()) {
    g_reg.status = errno ? errno : EACCES;
    return false;
  }
  // The lock lives in a file of its own: the registry file itself is
  // replaced by every write.
  std::string lock_path = path + ".lock";
  int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) {
    g_reg.status = errno;
    return false;
  }
  // Another program holding the lock is waited for, unless a signal asks to stop.
  while (flock(lock, LOCK_EX) != 0) {
    if (x_interrupt_retry(errno)) continue;
    g_reg.status = errno;
    close(lock);
    return false;
  }
  bool ok = false;
  RegFile f;
  if (load_root(root, &f)) {
    bool changed = change(f, &ok);
    if (ok && changed) {
      std::string out = f.Serialize();
      x_error* err = nullptr;
      if (!x_file_write_atomic(path.c_str(), out.data(), out.size(), &err)) {
        ok = false;
        g_reg.status = err ? x_error_get_code(err) : EIO;
        x_log_error("registry: %s", err ? x_error_get_message(err) : path.c_str());
      }
      if (err) x_error_free(err);
    }
  }
  flock(lock, LOCK_UN);
  close(lock);
  if (ok) g_reg.status = 0;
  return ok;
}

const lib2::RegKey* current_key(const RegFile& f) {
  return f.Find(full_path(effective_root(), g_reg.key));
}

// A RegSave that fails says why, once, on the event log, naming the file,
// and answers 0; the registry's own status keeps the errno as every call's.
Datum* save_refused(CallInfo* ci, int status, const std::string& message) {
  g_reg.status = status;
  x_log_error("RegSave: %s", message.c_str());
  return number(ci, 0);
}

// A sentence of the runtime's (already in the interface's language) with
// its one or two texts put in.
std::string sentence(const char* format, const std::string& a, const char* b = "") {
  const int n = std::snprintf(nullptr, 0, format, a.c_str(), b);
  std::string text(size_t(n > 0 ? n : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, a.c_str(), b);
  return text;
}

// Why the root's file could not be read, after load_root failed.
// The whole sentence in the interface's language; a folder in the file's
// place is said as every reader of a named file says it.
std::string unreadable_root(int root) {
  const std::string path = root_file(root);
  const int err = g_reg.status ? g_reg.status : EIO;
  const char* format = err == EINVAL ? x_said("the registry file %s is not a .reg file")
                                     : x_said("the registry file %s cannot be read: %s");
  const char* why = err == EISDIR ? x_said("it is a folder, not a file") : x_reason(err);
  return sentence(format, path, why);
}

// .reg text of the current key and its subkeys into a new file; an
// existing file is never replaced.
// The text is written beside the file and linked in under its name only
// when whole, so the name holds the complete file or nothing: a writer
// killed halfway leaves a temporary file that the next save to that name
// removes, never a cut file under the name (which every later save would
// then refuse as existing). An existing name, even a dangling link, stays.
// Empty when saved, else why not (the file named).
std::string save_to(const std::string& file, const RegFile& f) {
  struct stat st;
  if (lstat(file.c_str(), &st) == 0) {
    g_reg.status = EEXIST;
    return sentence(x_said("%s exists and is left as it is"), file);
  }
  std::string out = f.Serialize();
  x_error* why = nullptr;
  x_atomic_file* a = x_atomic_open(file.c_str(), &why);
  if (a) {
    x_atomic_no_replace(a);
    x_atomic_write(a, out.data(), out.size());
    if (x_atomic_commit(a, &why)) return {};
  }
  g_reg.status = x_error_get_code(why) ? x_error_get_code(why) : EIO;
  std::string said = why && x_error_get_message(why) ? x_error_get_message(why) : "";
  x_error_free(why);
  if (g_reg.status == EEXIST) return sentence(x_said("%s exists and is left as it is"), file);
  return said.empty() ? file + ": " + x_reason(g_reg.status) : said;
}

std::string host_name() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

// ---- registration

const char g_own_anchor = 0;

std::string own_path() {
  Dl_info info{};
  if (dladdr(&g_own_anchor, &info) && info.dli_fname && info.dli_fname[0] == '/') return info.dli_fname;
  return "lm_lib2";
}

struct Row {
  const char* name;
  const char* export_name;
  int max_args;
};

const Row kRows[] = {
    {"FS_MakeDirectory", "FS_MakeDirectory_", 1},
    {"FS_GetTotalSpace", "FS_GetTotalSpace_", 1},
    {"FS_GetFreeSpace", "FS_GetFreeSpace_", 1},
    {"FS_GetFileSystemList", "FS_GetFileSystemList_", 0},
    {"RegConnect", "RegConnect_", 2},
    {"RegOpen", "RegOpen_", 1},
    {"RegSave", "RegSave_", 1},
    {"RegSetValue", "RegSetValue_", 2},
    {"RegCreate", "RegCreate_", 1},
    {"RegDelete", "RegDelete_", 1},
    {"RegGetValue", "RegGetValue_", 1},
    {"RegEnumerateKeys", "RegEnumerateKeys_", 1},
    {"RegEnumerateValues", "RegEnumerateValues_", 1},
    {"RegCurReg", "RegCurReg_", 0},
    {"RegCurKey", "RegCurKey_", 0},
    {"RegCurComputer", "RegCurComputer_", 0},
};

}  // namespace

// ---- file-system functions

// Creates every folder of the path in turn ("/" and "\" both separate);
// 1 when the last one was created, 0 when it failed or existed.
LMLIB2_FN(FS_MakeDirectory_) {
  if (!want_count(ci, 1) || !want_text(args, 1, ci)) return nullptr;
  const char* s = text_of(args[1]);
  if (!s) return number(ci, 0);
  const std::optional<xtext::SystemName> name = file_name("FS_MakeDirectory", s);
  if (!name) return number(ci, 0);
  std::string path = name->utf8();
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || path.back() != '/') path += '/';
  std::string built;
  int result = 0;
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    built += path.substr(start, i - start);
    start = i + 1;
    if (!built.empty() && built.back() != ':' && built.back() != '/') result = mkdir(built.c_str(), 0777) == 0;
    if (built.empty() || built.back() != '/') built += '/';
  }
  return number(ci, result);
}

LMLIB2_FN(FS_GetTotalSpace_) {
  if (!want_count(ci, 1) || !want_text(args, 1, ci)) return nullptr;
  return number(ci, space_of(text_of(args[1]), false));
}

LMLIB2_FN(FS_GetFreeSpace_) {
  if (!want_count(ci, 1) || !want_text(args, 1, ci)) return nullptr;
  return number(ci, space_of(text_of(args[1]), true));
}

namespace {
std::string g_mounts_file = "/proc/self/mounts";
}  // namespace

// Tests list the mount points of a file of their own (the format of
// /proc/self/mounts); null goes back to the system's.
extern "C" __attribute__((visibility("default"))) void lm_lib2_use_mounts_file(const char* path) {
  g_mounts_file = path ? path : "/proc/self/mounts";
}

// The mount points that have a size, sorted, each ending in "/", as
// scripts write them (Windows-1252). A mount point whose name does not
// come back the same from a script's text (a character Windows-1252
// lacks) would name another folder or none: it is left out, and said.
LMLIB2_FN(FS_GetFileSystemList_) {
  (void)args;
  if (!want_count(ci, 0)) return nullptr;
  std::vector<std::string> roots;
  std::string unheld;
  if (FILE* m = setmntent(g_mounts_file.c_str(), "r")) {
    struct mntent entry{};
    char buf[4096];
    while (getmntent_r(m, &entry, buf, sizeof buf)) {
      struct statvfs st{};
      if (statvfs(entry.mnt_dir, &st) != 0 || st.f_blocks == 0) continue;
      std::string dir = entry.mnt_dir;
      if (dir.back() != '/') dir += '/';
      const std::string held = script_text(dir);
      if (system_path(held.c_str()) != dir) {
        unheld += (unheld.empty() ? "" : ", ") + dir;
        continue;
      }
      roots.push_back(held);
    }
    endmntent(m);
  }
  if (!unheld.empty())
    x_log_warning(unheld.find(", ") == std::string::npos
                      ? x_said("FS_GetFileSystemList: %s cannot be held in a script's text and is left out")
                      : x_said("FS_GetFileSystemList: %s cannot be held in a script's text and are left out"),
                  unheld.c_str());
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  if (roots.empty()) return text(ci, "");
  Datum* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r) return fail(ci, QL_E_NOMEM);
  r[1].type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&r[1].u.m, int32_t(roots.size()), 1)) {
    x_free(r);
    return fail(ci, QL_E_NOMEM);
  }
  for (size_t k = 0; k < roots.size(); ++k) {
    r[1].u.m.str[k + 1] = ql_StrDup(roots[k].c_str());
    if (!r[1].u.m.str[k + 1]) {
      vn_FreeMatrix(&r[1]);
      x_free(r);
      return fail(ci, QL_E_NOMEM);
    }
  }
  return r;
}

// ---- registry functions

LMLIB2_FN(RegConnect_) {
  if (ci->nargs != 1 && ci->nargs != 2) return number(ci, 0);
  for (int k = 1; k <= ci->nargs; ++k)
    if (!want_text(args, k, ci)) return nullptr;
  const char* name = text_of(args[1]);
  int root = -1;
  for (int i = 0; i < 6 && name; ++i)
    if (std::strcmp(name, kRoots[i]) == 0) root = i;
  if (root < 0) return number(ci, 0);
  g_reg.root = -1;
  g_reg.key.clear();
  g_reg.computer.clear();
  const char* computer = ci->nargs == 2 ? text_of(args[2]) : nullptr;
  if (computer && *computer) {
    g_reg.status = ENOSYS;
    return number(ci, 0);
  }
  g_reg.root = root;
  g_reg.computer = host_name();
  g_reg.status = 0;
  return number(ci, 1);
}

LMLIB2_FN(RegOpen_) {
  if (!want_count(ci, 1) || !want_text(args, 1, ci)) return nullptr;
  std::string path = clean_path(text_of(args[1]));
  g_reg.key.clear();
  RegFile f;
  if (!load_root(effective_root(), &f)) return number(ci, 0);
  if (!path.empty() && !f.Exists(full_path(effective_root(), path))) {
    g_reg.status = ENOENT;
    return number(ci, 0);
  }
  g_reg.key = path;
  g_reg.status = 0;
  return number(ci, 1);
}

LMLIB2_FN(RegCreate_) {
  if (!want_count(ci, 1) || !want_text(args, 1, ci)) return nullptr;
  if (g_reg.root < 0) return number(ci, 0);
  std::string path = clean_path(text_of(args[1]));
  std::string full = full_path(g_reg.root, path);
  bool ok = modify_root(g_reg.root, [&](RegFile& f, bool* done) {
    *done = true;
    if (f.Find(full)) return false;
    f.Ensure(full);
    return true;
  });
  if (ok) g_reg.key = path;
  return number(ci, ok);
}

LMLIB2_FN(RegDelete_) {
  if (!want_count(ci, 1) || !want_text(args, 1, ci)) return nullptr;
  std::string path = clean_path(text_of(args[1]));
  // The root itself is never deleted.
  if (path.empty() || g_reg.root < 0) return number(ci, 0);
  std::string full = full_path(g_reg.root, path);
  bool ok = modify_root(g_reg.root, [&](RegFile& f, bool* done) {
    *done = f.Remove(full);
    return *done;
  });
  if (ok && (lib2::iequal(g_reg.key, path) ||
             (g_reg.key.size() > path.size() && g_reg.key[path.size()] == '\\' &&
              lib2::iequal(g_reg.key.substr(0, path.size()), path))))
    g_reg.key.clear();
  return number(ci, ok);
}

LMLIB2_FN(RegSave_) {
  if (!want_count(ci, 1) || !want_text(args, 1, ci)) return nullptr;
  const char* file = text_of(args[1]);
  if (!file || !*file) return save_refused(ci, EINVAL, "no file name given");
  // The name is refused before anything else: it names no file at all
  // (the door has said so).
  const std::optional<xtext::SystemName> name = file_name("RegSave", file);
  if (!name) return number(ci, 0);
  const std::string& path = name->utf8();
  // What stands under the name is asked before the registry: a folder there
  // is said as every writer says it, connected or not, so that a script
  // learns of it before it connects and saves again.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return save_refused(ci, EISDIR, sentence(x_said("%s cannot be written: %s"), path, x_said("it is a folder")));
  if (g_reg.root < 0)
    return save_refused(ci, ENOTCONN, sentence(x_said("%s: no registry root is connected (RegConnect first)"), path));
  RegFile f;
  if (!load_root(g_reg.root, &f)) return save_refused(ci, g_reg.status, path + ": " + unreadable_root(g_reg.root));
  std::string full = full_path(g_reg.root, g_reg.key);
  if (!g_reg.key.empty() && !f.Exists(full))
    return save_refused(ci, ENOENT, path + ": the key " + full + " no longer exists");
  const std::string why = save_to(path, f.Subtree(full));
  if (!why.empty()) return save_refused(ci, g_reg.status, why);
  g_reg.status = 0;
  return number(ci, 1);
}

LMLIB2_FN(RegSetValue_) {
  if (!want_count(ci, 2) || !want_text(args, 1, ci)) return nullptr;
  std::string raw;
  if (args[2].type == DT_STRING_MATRIX) {
    if (args[2].u.m.count < 1) return fail(ci, QL_E_ARGFORMAT);
    const char* s = args[2].u.m.str[1] ? args[2].u.m.str[1] : "";
    raw = s[0] == '%' ? RegFile::EncodeExpand(system_path(s + 1)) : RegFile::EncodeString(system_path(s));
  } else {
    if (!want_number(args, 2, ci)) return nullptr;
    double v = std::trunc(number_of(args[2]));
    // A number that no 32-bit value holds is refused, not cut.
    if (!(v >= -2147483648.0 && v <= 4294967295.0)) return number(ci, 0);
    raw = RegFile::EncodeDword(v < 0 ? uint32_t(int32_t(v)) : uint32_t(v));
  }
  if (g_reg.root < 0) return number(ci, 0);
  const char* n = text_of(args[1]);
  std::string name = n ? system_path(n) : "";
  std::string full = full_path(g_reg.root, g_reg.key);
  bool ok = modify_root(g_reg.root, [&](RegFile& f, bool* done) {
    if (!g_reg.key.empty() && !f.Exists(full)) return *done = false;
    *done = true;
    lib2::RegKey& k = f.Ensure(full);
    for (lib2::RegValue& v : k.values)
      if (lib2::iequal(v.name, name)) {
        if (v.raw == raw) return false;
        v.raw = raw;
        return true;
      }
    k.values.push_back({name, raw});
    return true;
  });
  return number(ci, ok);
}

LMLIB2_FN(RegGetValue_) {
  if (!want_count(ci, 1) || !want_text(args, 1, ci)) return nullptr;
  const char* n = text_of(args[1]);
  const std::string name = n ? system_path(n) : "";
  RegFile f;
  if (!load_root(effective_root(), &f)) return text(ci, "");
  const lib2::RegKey* k = current_key(f);
  if (!k) return text(ci, "");
  for (const lib2::RegValue& v : k->values) {
    if (!lib2::iequal(v.name, name)) continue;
    RegData d = RegFile::Decode(v.raw);
    if (d.kind == RegData::DWORD) return number(ci, double(d.dword));
    if (d.kind == RegData::STRING || d.kind == RegData::EXPAND) return text(ci, script_text(d.text));
    return text(ci, "");
  }
  g_reg.status = ENOENT;
  return text(ci, "");
}

namespace {
// The 0-based index of an enumeration; -1 for none.
long index_of(Datum* a) {
  double v = std::trunc(number_of(a[1]));
  return v >= 0 && v < 1e9 ? long(v) : -1;
}
}  // namespace

LMLIB2_FN(RegEnumerateKeys_) {
  if (!want_count(ci, 1) || !want_number(args, 1, ci)) return nullptr;
  long i = index_of(args);
  RegFile f;
  if (i < 0 || !load_root(effective_root(), &f)) return text(ci, "");
  std::vector<std::string> names = f.Children(full_path(effective_root(), g_reg.key));
  return text(ci, size_t(i) < names.size() ? script_text(names[size_t(i)]) : "");
}

LMLIB2_FN(RegEnumerateValues_) {
  if (!want_count(ci, 1) || !want_number(args, 1, ci)) return nullptr;
  long i = index_of(args);
  RegFile f;
  if (i < 0 || !load_root(effective_root(), &f)) return text(ci, "");
  const lib2::RegKey* k = current_key(f);
  if (!k || size_t(i) >= k->values.size()) return text(ci, "");
  return text(ci, script_text(k->values[size_t(i)].name));
}

LMLIB2_FN(RegCurReg_) {
  (void)args;
  if (!want_count(ci, 0)) return nullptr;
  return text(ci, g_reg.root < 0 ? "" : kRoots[g_reg.root]);
}

LMLIB2_FN(RegCurKey_) {
  (void)args;
  if (!want_count(ci, 0)) return nullptr;
  return text(ci, script_text(g_reg.key));
}

LMLIB2_FN(RegCurComputer_) {
  (void)args;
  if (!want_count(ci, 0)) return nullptr;
  return text(ci, script_text(g_reg.computer));
}

extern "C" __attribute__((visibility("default"))) int ql_autoload(ScriptContext* ctx) {
  std::string path = own_path();
  for (const Row& r : kRows) ql_register_function(ctx, path.c_str(), r.export_name, r.name, r.max_args, 1);
  return 1;
}
