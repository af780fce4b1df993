// The path and file functions: AbbreviatePathName, SplitPath, MakePath,
// GetFileAttributes, SetFileAttributes, IsFileText, GetTempPath,
// GetTempFileName, GetWindowsDirectory, FindFiles, GetFileTime,
// CompareFileTime.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ctime>
#include <string>
#include <vector>

#include "lib_args.h"
#include "lib_functions.h"
#include "lib_paths.h"
#include "lib_text.h"
#include "util/util_ini.h"
#include "xlib/x_crossing.h"
#include "xlib/x_file.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"
#include "xlib/x_reason.h"

using namespace lmlib;

namespace {

// A script path as the system wants it (UTF-8); empty (said once) for a
// name that lost a character on the way into the script.
std::string sys_path(const char* function, const char* p) { return system_file_name(function, p); }

// A system text (UTF-8) as a script text (Windows-1252).
std::string script_text(const std::string& s) {
  char* cp = x_utf8_to_locale(s.c_str());
  if (!cp) return s;
  std::string out(cp);
  x_free(cp);
  return out;
}

// Fills a string matrix element with a copy; false when memory runs out.
bool put(Datum* r, int64_t k, const std::string& s) {
  r[1].u.m.str[k] = ql_StrDup(s.c_str());
  return r[1].u.m.str[k] != nullptr;
}

Datum* free_and_fail(Datum* r, CallInfo* ci) {
  vn_FreeMatrix(&r[1]);
  x_free(r);
  return fail(ci, QL_E_NOMEM);
}

// Attribute bits of a path: 16 directory, 1 read-only (no write access),
// 2 hidden (a leading dot), 32 regular file, 128 when none applies; -1 when
// the path cannot be examined.
int attributes(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  int a = 0;
  if (S_ISDIR(st.st_mode)) a |= 16;
  if (S_ISREG(st.st_mode)) a |= 32;
  if (access(path.c_str(), W_OK) != 0) a |= 1;
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= 2;
  return a ? a : 128;
}

// Creation (birth where the file system keeps it, else change), access and
// write times as local date numbers; false when they cannot be read.
bool file_times(const std::string& path, double out[3]) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  struct statx_timestamp ts[3] = {(sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime, sx.stx_atime,
                                  sx.stx_mtime};
  for (int i = 0; i < 3; ++i) {
    time_t t = time_t(ts[i].tv_sec);
    struct tm tm;
    if (!localtime_r(&t, &tm)) return false;
    out[i] = ole_date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  return true;
}

std::string temp_dir() {
  const char* t = std::getenv("TMPDIR");
  std::string d = t && *t ? t : "/tmp";
  if (d.back() != '/') d += '/';
  return d;
}

}  // namespace

Datum* AbbreviatePathName_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 2 || ci->nargs > 3) return fail(ci, QL_E_NARGS);
  if (a[1].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  for (int k = 2; k <= ci->nargs; ++k)
    if (uint32_t e = check_number(a[k])) return fail(ci, e);
  int max_len = to_int(number_of(a[2]));
  bool keep = ci->nargs < 3 || number_of(a[3]) != 0;
  const MatrixDesc& m = a[1].u.m;
  Datum* r = new_strings(m.rows, m.cols);
  if (!r) return fail(ci, QL_E_NOMEM);
  for (int32_t k = 1; k <= m.count; ++k) {
    if (!m.str[k]) continue;
    std::string p(m.str[k]);
    if (p.size() > 259) p.resize(259);
    if (!put(r, k, abbreviate_path(p, max_len, keep))) return free_and_fail(r, ci);
  }
  return r;
}

Datum* SplitPath_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (a[1].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& m = a[1].u.m;
  Datum* r = new_strings(m.count, 4);
  if (!r) return fail(ci, QL_E_NOMEM);
  for (int32_t k = 1; k <= m.count; ++k) {
    auto parts = split_path(m.str[k] ? m.str[k] : "");
    for (int c = 0; c < 4; ++c)
      if (!put(r, k + int64_t(c) * m.count, parts[size_t(c)])) return free_and_fail(r, ci);
  }
  return r;
}

Datum* MakePath_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (a[1].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& m = a[1].u.m;
  if (m.count != 4) return fail(ci, QL_E_ARGFORMAT);
  auto part = [&](int k) { return std::string_view(m.str[k] ? m.str[k] : ""); };
  return or_no_memory(new_text(make_path(part(1), part(2), part(3), part(4)).c_str()), ci);
}

Datum* GetFileAttributes_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (a[1].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& m = a[1].u.m;
  Datum* r = new_real(m.rows, m.cols);
  if (!r) return fail(ci, QL_E_NOMEM);
  for (int32_t k = 1; k <= m.count; ++k) r[1].u.m.re[k] = m.str[k] ? attributes(sys_path("GetFileAttributes", m.str[k])) : -1;
  return r;
}

Datum* SetFileAttributes_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_text(a[1])) return fail(ci, e);
  if (uint32_t e = check_number(a[2])) return fail(ci, e);
  int ok = 0;
  if (text_of(a[1])) {
    std::string p = sys_path("SetFileAttributes", text_of(a[1]));
    struct stat st;
    if (stat(p.c_str(), &st) == 0) {
      // Read-only is the absence of write permission; the other bits have
      // no counterpart here.
      mode_t mode = st.st_mode & 07777;
      if (low32(number_of(a[2])) & 1) mode &= mode_t(~0222);
      else mode |= S_IWUSR;
      ok = chmod(p.c_str(), mode) == 0;
    }
  }
  return or_no_memory(new_number(ok), ci);
}

Datum* IsFileText_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_text(a[1])) return fail(ci, e);
  int text = 0;
  if (text_of(a[1])) {
    // A folder, FIFO or device holds no text file: 0 at once, never a wait.
    if (FILE* f = x_file_fopen_regular(sys_path("IsFileText", text_of(a[1])).c_str(), nullptr)) {
      char buf[4096];
      size_t n = std::fread(buf, 1, sizeof buf, f);
      std::fclose(f);
      text = n > 0 && std::memchr(buf, 0, n) == nullptr;
    }
  }
  return or_no_memory(new_number(text), ci);
}

Datum* GetTempPath_(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  return or_no_memory(new_text(script_text(temp_dir()).c_str()), ci);
}

Datum* GetTempFileName_(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  std::string tmpl = temp_dir() + "~KVXXXXXX";
  std::vector<char> b(tmpl.begin(), tmpl.end());
  b.push_back('\0');
  int fd = mkstemp(b.data());
  if (fd < 0) return or_no_memory(new_text(""), ci);
  close(fd);  // the named file stays, empty
  return or_no_memory(new_text(script_text(b.data()).c_str()), ci);
}

Datum* GetWindowsDirectory_(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  return or_no_memory(new_text(script_text(util::util_config_dir() + "/").c_str()), ci);
}


Datum* FindFiles_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 1 || ci->nargs > 2) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_text(a[1])) return fail(ci, e);
  if (ci->nargs == 2)
    if (uint32_t e = check_number(a[2])) return fail(ci, e);
  if (!text_of(a[1])) return or_no_memory(new_text(""), ci);
  uint32_t mask = ci->nargs == 2 ? low32(number_of(a[2])) : 0xFFFFFFFFu;
  std::string pattern = sys_path("FindFiles", text_of(a[1]));
  size_t slash = pattern.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
  std::string glob = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  struct Entry {
    std::string name;
    unsigned long long size;
    int attr;
  };
  std::vector<Entry> found;
  std::string unheld;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      if (fnmatch(glob.c_str(), e->d_name, 0) != 0) continue;
      // Every name listed opens the file it names: one that does not come
      // back the same from a script's text (a character Windows-1252
      // lacks, bytes that are not UTF-8) would open another file or none.
      // (Checked without the path functions' own refusal, which would say
      // each such name as an error besides the one warning below.)
      const std::optional<xtext::SystemName> back =
          xtext::to_system_name(xtext::ScriptText::of_bytes(script_text(e->d_name)));
      if (!back || back->utf8() != e->d_name) {
        unheld += std::string(unheld.empty() ? "" : ", ") + shown_system_text(e->d_name);
        continue;
      }
      std::string full = (dir == "." && slash == std::string::npos ? "" : dir) + e->d_name;
      int attr = attributes(full);
      if (attr < 0 || (uint32_t(attr) & mask) == 0) continue;
      struct stat st;
      unsigned long long size = stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
      found.push_back({e->d_name, size, attr});
    }
    closedir(d);
  }
  if (!unheld.empty())
    x_log_warning(unheld.find(", ") == std::string::npos
                      ? x_said("FindFiles: %s: %s cannot be held in a script's text and is left out")
                      : x_said("FindFiles: %s: %s cannot be held in a script's text and are left out"),
                  dir.c_str(), unheld.c_str());
  if (found.empty()) return or_no_memory(new_text(""), ci);
  int32_t n = int32_t(found.size());
  Datum* r = new_strings(n, 3);
  if (!r) return fail(ci, QL_E_NOMEM);
  for (int32_t i = 0; i < n; ++i) {
    char size[32], attr[16];
    // Sizes in full 64 bits: the low 32 bits alone are wrong above 4 GiB.
    std::snprintf(size, sizeof size, " %llu", found[size_t(i)].size);
    std::snprintf(attr, sizeof attr, " %u", unsigned(found[size_t(i)].attr));
    if (!put(r, i + 1, script_text(found[size_t(i)].name)) || !put(r, n + i + 1, size) ||
        !put(r, 2 * int64_t(n) + i + 1, attr))
      return free_and_fail(r, ci);
  }
  return r;
}

Datum* GetFileTime_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (a[1].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& m = a[1].u.m;
  Datum* r = new_real(m.count, 3);
  if (!r) return fail(ci, QL_E_NOMEM);
  for (int32_t k = 1; k <= m.count; ++k) {
    double t[3] = {0, 0, 0};
    if (!m.str[k] || !file_times(sys_path("GetFileTime", m.str[k]), t)) t[0] = t[1] = t[2] = 0;
    for (int c = 0; c < 3; ++c) r[1].u.m.re[k + int64_t(c) * m.count] = t[c];
  }
  return r;
}

Datum* CompareFileTime_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 2 || ci->nargs > 3) return fail(ci, QL_E_NARGS);
  if (a[1].type != DT_STRING_MATRIX || a[2].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  if (ci->nargs == 3)
    if (uint32_t e = check_number(a[3])) return fail(ci, e);
  int which = ci->nargs == 3 ? to_int(number_of(a[3])) : 3;
  int col = which == 1 ? 0 : which == 2 ? 1 : 2;
  const MatrixDesc &m1 = a[1].u.m, &m2 = a[2].u.m;
  Datum* r = new_real(m1.count, 1);
  if (!r) return fail(ci, QL_E_NOMEM);
  for (int32_t k = 1; k <= m1.count; ++k) {
    double t1[3], t2[3];
    // Compared by the exact file times, not their rounded date numbers.
    struct statx s1, s2;
    auto read = [&](const char* p, struct statx* sx, double* t) {
      if (!p) return false;
      const std::string path = sys_path("CompareFileTime", p);
      return !path.empty() && file_times(path, t) &&
             statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, sx) == 0;
    };
    bool ok1 = read(m1.str[k], &s1, t1);
    bool ok2 = k <= m2.count && read(m2.str[k], &s2, t2);
    double v;
    if (!ok1 && ok2) {
      v = -1;
    } else if (!ok2) {
      v = 1;
    } else {
      auto pick = [&](const struct statx& s) {
        const struct statx_timestamp& t =
            col == 0 ? ((s.stx_mask & STATX_BTIME) ? s.stx_btime : s.stx_ctime) : col == 1 ? s.stx_atime : s.stx_mtime;
        return std::make_pair(t.tv_sec, t.tv_nsec);
      };
      auto x = pick(s1), y = pick(s2);
      v = x < y ? -1 : x > y ? 1 : 0;
    }
    r[1].u.m.re[k] = v;
  }
  return r;
}
