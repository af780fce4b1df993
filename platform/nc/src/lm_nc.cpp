// The netCDF access layer over libnetcdf's version-2 interface: text
// conversion at the edge, the error options, and the operations of our own.
#include "nc/lm_nc.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "xlib/x_ascii.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"
#include "xlib/x_reason.h"
#include "xlib/x_regular.h"
#include "nc_extent.h"
#include "netcdf_calls.h"

namespace lm_nc {
namespace {

// The system's reason (errno) of the last failure the version-2 interface
// keeps only as "system error".
int g_system_error = 0;

// Reports a failure of a call made through the newer interface the way the
// version-2 functions do (ncerr, and a line on stderr when verbose).
int failed(const char* routine, int status) {
  if (const NetcdfCalls* nc = netcdf()) nc->nc_advise(routine, status, "");
  // A status above 0 is the system's errno (a full disk at the create),
  // which the version-2 interface keeps only as "system error": kept here
  // as kept() keeps it.
  if (status > 0) g_system_error = status;
  return -1;
}

bool has_high_bytes(const char* s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s) >= 0x80) return true;
  return false;
}

// A Windows-1252 text as UTF-8 for libnetcdf.
std::string to_utf8(const char* text) {
  if (!has_high_bytes(text)) return text;
  char* u = x_locale_to_utf8(text);
  if (!u) return text;  // out of memory: the bytes as they are
  std::string r = u;
  x_free(u);
  return r;
}

// A script's file name through the door of file names: none (said once,
// naming the function) when a character was lost on the way into the name,
// so that two names that lost different characters never become one file.
std::optional<xtext::SystemName> path_to_utf8(const char* function, const char* path) {
  return xtext::name_for(function, xtext::ScriptText::of_bytes(path));
}

// Nonzero when the whole text is well-formed UTF-8.
bool valid_utf8(const unsigned char* p) {
  while (*p) {
    unsigned char b = *p;
    int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0) return false;
    if (n == 1 && b < 0xC2) return false;  // overlong
    unsigned cp = n == 0 ? b : b & (0x3F >> n);
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    p += n + 1;
  }
  return true;
}

// A text from libnetcdf (a name or a path) into a Windows-1252 buffer of
// `size` bytes, cut to fit.
void from_file(const char* text, char* out, size_t size) {
  if (!out || size == 0) return;
  std::string r = text;
  if (has_high_bytes(text) && valid_utf8(reinterpret_cast<const unsigned char*>(text))) {
    if (char* l = x_utf8_to_locale(text)) {
      r = l;
      x_free(l);
    }
  }
  size_t n = std::min(r.size(), size - 1);
  std::memcpy(out, r.data(), n);
  out[n] = '\0';
}

// Runs a lookup by name: first with the name as UTF-8, then, for a name
// with 8-bit characters that was not found, with its bytes as they are
// (files whose names were written in Windows-1252). Only the last try may
// report, so a verbose caller sees one line per failed lookup.
template <class F>
int lookup(const char* name, F&& call) {
  if (!name) return -1;
  std::string u = to_utf8(name);
  if (u == name) return call(name);
  // only called with the library loaded
  int* opts = netcdf()->ncopts;
  int saved = *opts;
  *opts = 0;
  int r = call(u.c_str());
  *opts = saved;
  if (r != -1) return r;
  return call(name);
}

// The I/O block of classic files. libnetcdf takes the file system's block
// (4 KiB), so bulk transfers cost a system call per 4 KiB; a larger block
// costs single-value access little more than the same call.
// Measured on a 110 MB record import: 64 KiB takes half the time of 4 KiB.
size_t io_chunk_hint() { return 64 * 1024; }

// Classic files opened for reading: their length and where each variable's
// data ends. libnetcdf reads what lies past the end of a file cut short as
// zeros; reads of such a variable fail here instead.
struct Extents {
  uint64_t file_size = 0;
  std::vector<uint64_t> ends;
};
std::map<int, Extents> g_extents;

// The extents of a classic file at `path`, its header read in growing
// pieces (most are a few hundred bytes). False for a classic file whose
// header does not hold together; true, with no extents, for other files.
bool ReadExtents(const std::string& path, Extents* e, bool* classic) {
  *classic = false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return true;
  struct stat st {};
  bool ok = true;
  if (fstat(fileno(f), &st) == 0 && st.st_size >= 4) {
    e->file_size = uint64_t(st.st_size);
    std::vector<uint8_t> head;
    constexpr size_t kMaxHeader = size_t(64) << 20;
    for (size_t want = 64 << 10;; want *= 4) {
      const size_t n = size_t(std::min<uint64_t>(std::min(want, kMaxHeader), e->file_size));
      head.resize(n);
      if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(head.data(), 1, n, f) != n) break;
      if (std::memcmp(head.data(), "CDF", 3) != 0) break;
      *classic = true;
      ok = ClassicDataEnds(head.data(), n, &e->ends);
      if (ok || n == e->file_size || n == kMaxHeader) break;
    }
  }
  std::fclose(f);
  return ok;
}

// The version-2 interface keeps only "system error" for a failed read or
// write; the system's own reason (errno) is taken right after the call.
int kept(int rc) {
  if (rc == -1) {
    const NetcdfCalls* nc = netcdf_if_loaded();
    if (nc && *nc->ncerr == NC_SYSERR) g_system_error = errno;
  }
  return rc;
}

bool same_text(const char* a, const char* b) { return x_ascii_casecmp(a, b) == 0; }

}  // namespace

// `nc`, the library's functions, loaded with the first call that needs
// them; when it cannot be loaded the call fails as any other does.
#define NC_CALLS_OR(failure)         \
  const NetcdfCalls* nc = netcdf(); \
  if (!nc) return failure

// ---- files

namespace {

int create(const NetcdfCalls* nc, const xtext::SystemName& path, int mode) {
  const int legacy = 0x1 | 0x2 | 0x8 | 0x10 | 0x10000;
  const int allowed = NC_NOCLOBBER | NC_SHARE | NC_64BIT_OFFSET | NC_64BIT_DATA | NC_NETCDF4 | NC_CLASSIC_MODEL;
  if (mode & legacy) mode = (mode & ~legacy) | NC_64BIT_OFFSET;
  if (mode & ~allowed) return failed("nccreate", NC_EINVAL);
  size_t hint = io_chunk_hint();
  int id = -1;
  int status = nc->nc__create(path.c_str(), mode, 0, &hint, &id);
  return status == NC_NOERR ? id : failed("nccreate", status);
}

}  // namespace

int nccreate(const char* path, int mode) {
  NC_CALLS_OR(-1);
  if (!path) return -1;
  const std::optional<xtext::SystemName> file = path_to_utf8("nc_create", path);
  return file ? create(nc, *file, mode) : -1;
}

int nccreate_native(const char* path, int mode) {
  NC_CALLS_OR(-1);
  if (!path) return -1;
  // A host's name is the system's already.
  return create(nc, xtext::system_name(xtext::SystemText::of_utf8(path)), mode);
}

int nccreate_diskless(const char* path) {
  NC_CALLS_OR(-1);
  if (!path) return -1;
  const std::optional<xtext::SystemName> file = path_to_utf8("nc_create", path);
  if (!file) return -1;
  int id = -1;
  int status = nc->nc_create(file->c_str(), NC_CLOBBER | NC_DISKLESS, &id);
  return status == NC_NOERR ? id : failed("nccreate", status);
}

int ncopen(const char* path, int mode) {
  NC_CALLS_OR(-1);
  if (!path) return -1;
  if (mode & ~(NC_WRITE | NC_SHARE)) return failed("ncopen", NC_EINVAL);
  size_t hint = io_chunk_hint();
  int id = -1;
  const std::optional<xtext::SystemName> name = path_to_utf8("nc_open", path);
  if (!name) return -1;
  const std::string& file = name->utf8();
  // A netCDF file is read at places of its choosing: a FIFO or device is
  // none, and opening a FIFO would wait for a writer that may never come.
  // Said as every reader of a named file says it: what the file is.
  const std::string refused = x_not_regular_input(file.c_str());
  if (!refused.empty()) {
    x_log_error("nc_open: %s", refused.c_str());
    return -1;
  }
  // A classic header whose counts the file cannot hold is refused here:
  // libnetcdf would spend minutes and gigabytes on it first.
  Extents e;
  bool classic = false;
  if (!ReadExtents(file, &e, &classic)) return failed("ncopen", NC_ENOTNC);
  int status = nc->nc__open(file.c_str(), mode, &hint, &id);
  if (status != NC_NOERR) return failed("ncopen", status);
  g_extents.erase(id);
  if (classic && !(mode & NC_WRITE)) g_extents[id] = std::move(e);
  return id;
}

int ncredef(int id) {
  NC_CALLS_OR(-1);
  return kept(nc->ncredef(id));
}
int ncendef(int id) {
  NC_CALLS_OR(-1);
  return kept(nc->ncendef(id));
}
int ncclose(int id) {
  NC_CALLS_OR(-1);
  g_extents.erase(id);
  return kept(nc->ncclose(id));
}
int ncsync(int id) {
  NC_CALLS_OR(-1);
  return kept(nc->ncsync(id));
}
int ncabort(int id) {
  NC_CALLS_OR(-1);
  g_extents.erase(id);
  return nc->ncabort(id);
}

int ncinquire(int id, int* ndims, int* nvars, int* ngatts, int* recdim) {
  NC_CALLS_OR(-1);
  return nc->ncinquire(id, ndims, nvars, ngatts, recdim);
}

int ncsetfill(int id, int mode) {
  NC_CALLS_OR(-1);
  return nc->ncsetfill(id, mode);
}

// ---- dimensions

int ncdimdef(int id, const char* name, long length) {
  NC_CALLS_OR(-1);
  if (!name) return -1;
  return nc->ncdimdef(id, to_utf8(name).c_str(), length);
}

int ncdimid(int id, const char* name) {
  NC_CALLS_OR(-1);
  return lookup(name, [id, nc](const char* n) { return nc->ncdimid(id, n); });
}

int ncdiminq(int id, int dim, char* name, long* length) {
  NC_CALLS_OR(-1);
  char buf[NC_MAX_NAME + 1] = "";
  if (nc->ncdiminq(id, dim, name ? buf : nullptr, length) == -1) return -1;
  from_file(buf, name, kNameSize);
  return dim;
}

int ncdimrename(int id, int dim, const char* name) {
  NC_CALLS_OR(-1);
  if (!name) return -1;
  return nc->ncdimrename(id, dim, to_utf8(name).c_str());
}

// ---- variables

int ncvardef(int id, const char* name, int type, int ndims, const int* dimids) {
  NC_CALLS_OR(-1);
  if (!name) return -1;
  if (ndims < 0 || ndims > kMaxVarDims || (ndims > 0 && !dimids)) return failed("ncvardef", NC_EMAXDIMS);
  return nc->ncvardef(id, to_utf8(name).c_str(), nc_type(type), ndims, dimids);
}

int ncvarid(int id, const char* name) {
  NC_CALLS_OR(-1);
  return lookup(name, [id, nc](const char* n) { return nc->ncvarid(id, n); });
}

int ncvarinq(int id, int var, char* name, int* type, int* ndims, int* dimids, int* natts) {
  NC_CALLS_OR(-1);
  // The dimension count first, so that no file can overrun the caller's buffer.
  int nd = 0;
  int status = nc->nc_inq_varndims(id, var, &nd);
  if (status != NC_NOERR) return failed("ncvarinq", status);
  if (dimids && nd > kMaxVarDims) return failed("ncvarinq", NC_EMAXDIMS);
  char buf[NC_MAX_NAME + 1] = "";
  nc_type t = NC_NAT;
  if (nc->ncvarinq(id, var, name ? buf : nullptr, &t, ndims, dimids, natts) == -1) return -1;
  if (type) *type = int(t);
  from_file(buf, name, kNameSize);
  return var;
}

int ncvarrename(int id, int var, const char* name) {
  NC_CALLS_OR(-1);
  if (!name) return -1;
  return nc->ncvarrename(id, var, to_utf8(name).c_str());
}

int ncvarput1(int id, int var, const long* index, const void* value) {
  NC_CALLS_OR(-1);
  return kept(nc->ncvarput1(id, var, index, value));
}
int ncvarget1(int id, int var, const long* index, void* value) {
  NC_CALLS_OR(-1);
  if (ncvarcomplete(id, var) == -1) return -1;
  return nc->ncvarget1(id, var, index, value);
}
int ncvarput(int id, int var, const long* start, const long* count, const void* data) {
  NC_CALLS_OR(-1);
  return kept(nc->ncvarput(id, var, start, count, data));
}
int ncvarget(int id, int var, const long* start, const long* count, void* data) {
  NC_CALLS_OR(-1);
  if (ncvarcomplete(id, var) == -1) return -1;
  return nc->ncvarget(id, var, start, count, data);
}

// ---- attributes

int ncattput(int id, int var, const char* name, int type, int length, const void* data) {
  NC_CALLS_OR(-1);
  if (!name) return -1;
  return kept(nc->ncattput(id, var, to_utf8(name).c_str(), nc_type(type), length, data));
}

int ncattinq(int id, int var, const char* name, int* type, int* length) {
  NC_CALLS_OR(-1);
  nc_type t = NC_NAT;
  int r = lookup(name, [&](const char* n) { return nc->ncattinq(id, var, n, &t, length); });
  if (r == -1) return -1;
  if (type) *type = int(t);
  return 0;
}

int ncattget(int id, int var, const char* name, void* data) {
  NC_CALLS_OR(-1);
  return lookup(name, [&](const char* n) { return nc->ncattget(id, var, n, data); }) == -1 ? -1 : 0;
}

std::string ncchar_to_file(const char* text, size_t length) {
  std::string out;
  if (!text) return out;
  out.reserve(length);
  for (size_t k = 0; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[k]);
    if (b < 0x80) {
      out += xtext::leaving_byte(char(b));
      continue;
    }
    char u[4];
    out.append(u, x_utf8_encode(x_cp1252_to_unicode(b), u));
  }
  return out;
}

std::string ncchar_from_file(const char* bytes, size_t length) {
  if (!bytes) return {};
  const std::string raw(bytes, strnlen(bytes, length));
  char* local = x_outside_to_locale(raw.c_str());
  if (!local) return raw;  // out of memory: the bytes as they are
  std::string out = local;
  x_free(local);
  return out;
}

int ncvarget_double(int id, int var, const long* start, const long* count, double* data) {
  NC_CALLS_OR(-1);
  int nd = 0;
  int status = nc->nc_inq_varndims(id, var, &nd);
  if (status != NC_NOERR) return failed("ncvarget", status);
  if (nd > kMaxVarDims) return failed("ncvarget", NC_EMAXDIMS);
  size_t s[kMaxVarDims + 1] = {}, c[kMaxVarDims + 1] = {};
  for (int k = 0; k < nd; ++k) {
    if (!start || !count || start[k] < 0 || count[k] < 0) return failed("ncvarget", NC_EINVALCOORDS);
    s[k] = size_t(start[k]);
    c[k] = size_t(count[k]);
  }
  status = nc->nc_get_vara_double(id, var, s, c, data);
  return status == NC_NOERR ? 0 : failed("ncvarget", status);
}

int ncattget_double(int id, int var, const char* name, double* data) {
  NC_CALLS_OR(-1);
  return lookup(name, [&](const char* n) {
    int status = nc->nc_get_att_double(id, var, n, data);
    return status == NC_NOERR ? 0 : failed("ncattget", status);
  });
}

char* ncattget_text(int id, int var, const char* name) {
  NC_CALLS_OR(nullptr);
  char* result = nullptr;
  lookup(name, [&](const char* n) {
    size_t len = 0;
    int status = nc->nc_inq_attlen(id, var, n, &len);
    if (status != NC_NOERR) return failed("ncattget", status);
    std::vector<char*> texts(len ? len : 1, nullptr);
    status = nc->nc_get_att_string(id, var, n, texts.data());
    if (status != NC_NOERR) return failed("ncattget", status);
    std::string joined;
    for (size_t k = 0; k < len; ++k) {
      if (k) joined += '\n';
      if (texts[k]) joined += texts[k];
    }
    nc->nc_free_string(len, texts.data());
    std::string local = joined;
    if (has_high_bytes(joined.c_str()) && valid_utf8(reinterpret_cast<const unsigned char*>(joined.c_str()))) {
      if (char* l = x_utf8_to_locale(joined.c_str())) {
        local = l;
        x_free(l);
      }
    }
    result = static_cast<char*>(x_malloc(local.size() + 1));
    if (!result) return -1;
    std::memcpy(result, local.c_str(), local.size() + 1);
    return 0;
  });
  return result;
}

const char* nctypename(int type) {
  static const char* const kNames[] = {"byte",   "char",  "short", "long",  "float",  "double",
                                       "ubyte",  "ushort", "uint", "int64", "uint64", "string"};
  return type >= 1 && type <= 12 ? kNames[type - 1] : "user-defined";
}

int ncattname(int id, int var, int n, char* name) {
  NC_CALLS_OR(-1);
  char buf[NC_MAX_NAME + 1] = "";
  if (nc->ncattname(id, var, n, buf) == -1) return -1;
  from_file(buf, name, kNameSize);
  return n;
}

int ncattnum(int id, int var, const char* name) {
  NC_CALLS_OR(-1);
  return lookup(name, [&](const char* n) {
    int num = -1;
    return nc->nc_inq_attid(id, var, n, &num) == NC_NOERR ? num : -1;
  });
}

int ncattrename(int id, int var, const char* name, const char* new_name) {
  NC_CALLS_OR(-1);
  if (!new_name) return -1;
  std::string u = to_utf8(new_name);
  return lookup(name, [&](const char* n) { return nc->ncattrename(id, var, n, u.c_str()); }) == -1 ? -1 : 0;
}

int ncattdel(int id, int var, const char* name) {
  NC_CALLS_OR(-1);
  return lookup(name, [&](const char* n) { return nc->ncattdel(id, var, n); }) == -1 ? -1 : 0;
}

// ---- operations of this layer

int ncseterroptions(int options) {
  int previous = g_options;
  if (options == -1) return previous;
  g_options = options & NC_VERBOSE;  // NC_FATAL would exit() on the next failure
  if (const NetcdfCalls* nc = netcdf_if_loaded()) *nc->ncopts = g_options;
  return previous;
}

int ncvarcomplete(int id, int var) {
  auto it = g_extents.find(id);
  if (it == g_extents.end() || var < 0 || size_t(var) >= it->second.ends.size()) return 0;
  return it->second.ends[size_t(var)] > it->second.file_size ? failed("ncvarget", NC_ETRUNC) : 0;
}

int ncfilename(int id, char* buffer) {
  NC_CALLS_OR(-1);
  size_t len = 0;
  int status = nc->nc_inq_path(id, &len, nullptr);
  if (status != NC_NOERR) return failed("ncfilename", status);
  std::vector<char> path(len + 1, '\0');
  status = nc->nc_inq_path(id, &len, path.data());
  if (status != NC_NOERR) return failed("ncfilename", status);
  from_file(path.data(), buffer, kPathSize);
  return 0;
}

int ncvarcopy(int in, int var, int out) {
  NC_CALLS_OR(-1);
  int status = nc->nc_copy_var(in, var, out);
  return status == NC_NOERR ? 0 : failed("ncvarcopy", status);
}

int ncsetoption(int id, const char* option, int value) {
  NC_CALLS_OR(-1);
  if (!option) return -1;
  if (same_text(option, "fill")) {
    if (value != NC_FILL && value != NC_NOFILL) return failed("ncsetoption", NC_EINVAL);
    return nc->ncsetfill(id, value);
  }
  return failed("ncsetoption", NC_EINVAL);
}

int ncgetoption(int id, const char* option) {
  NC_CALLS_OR(-1);
  if (!option) return -1;
  if (same_text(option, "fill")) {
    // libnetcdf only tells the mode while setting it: set and set back.
    int old = NC_FILL;
    int status = nc->nc_set_fill(id, NC_FILL, &old);
    if (status != NC_NOERR) return failed("ncgetoption", status);
    nc->nc_set_fill(id, old, nullptr);
    return old;
  }
  if (same_text(option, "format")) {
    int format = 0;
    int status = nc->nc_inq_format(id, &format);
    return status == NC_NOERR ? format : failed("ncgetoption", status);
  }
  return failed("ncgetoption", NC_EINVAL);
}

const char* nclasterror() {
  const NetcdfCalls* nc = netcdf_if_loaded();
  if (!nc || *nc->ncerr == 0) return nullptr;
  if (*nc->ncerr == NC_SYSERR && g_system_error > 0) return x_reason(g_system_error);
  return nc->nc_strerror(*nc->ncerr);
}

int nclaststatus() {
  const NetcdfCalls* nc = netcdf_if_loaded();
  if (!nc) return 0;
  if (*nc->ncerr == NC_SYSERR) return g_system_error > 0 ? g_system_error : EIO;
  return *nc->ncerr;
}

void ncclearerror() {
  g_system_error = 0;
  if (const NetcdfCalls* nc = netcdf_if_loaded()) *nc->ncerr = 0;
}

}  // namespace lm_nc
