// MDF to netCDF: one dimension per channel group, one variable per channel,
// the file, group and channel descriptions as attributes; and the netCDF
// target file that both converters write through.
#include "mdf/mdf_convert.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstring>
#include <map>
#include <new>
#include <unordered_set>
#include <memory>
#include <vector>

#include "mdf/mdf.h"
#include "nc/classic_writer.h"
#include "nc/lm_nc.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"
#include "kv_version.h"


namespace mdfconv {

const char* maker_line() { return "Korvane " KV_VERSION ", GPL-3.0-or-later"; }
const char* short_maker_line() { return "Korvane"; }

namespace {

std::string native(const std::string& cp1252) {
  char* u = x_locale_to_utf8(cp1252.c_str());
  std::string r = u ? u : cp1252;
  x_free(u);
  return r;
}

// A double as a float without undefined behaviour: out-of-range values
// become infinities.
float to_float(double v) {
  if (v > 3.4028234663852886e38) return HUGE_VALF;
  if (v < -3.4028234663852886e38) return -HUGE_VALF;
  return float(v);
}

mode_t process_umask() {
  mode_t m = umask(022);
  umask(m);
  return m;
}

}  // namespace

// ---- target file

bool NcTarget::make_temp(const std::string& path, int mode, std::string* error) {
  discard();
  if (path.empty()) {
    if (error) *error = "no netCDF file name";
    return false;
  }
  target_native_ = native(path);
  mode_ = mode;
  struct stat st;
  if ((mode & 4) && lstat(target_native_.c_str(), &st) == 0) {
    if (error) *error = target_native_ + ": file exists";
    return false;
  }
  std::string templ = target_native_ + ".tmpXXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd < 0) {
    if (error) *error = target_native_ + ": " + std::strerror(errno);
    return false;
  }
  fd_ = fd;
  temp_native_ = buf.data();
  return true;
}

int NcTarget::create(const std::string& path, int mode, std::string* error) {
  if (!make_temp(path, mode, error)) return -1;
  ::close(fd_);
  fd_ = -1;
  std::string suffix = temp_native_.substr(target_native_.size());
  id_ = lm_nc::nccreate((path + suffix).c_str(), mode & ~4);
  if (id_ < 0) {
    unlink(temp_native_.c_str());
    temp_native_.clear();
    if (error) *error = target_native_ + ": netCDF file cannot be created";
    return -1;
  }
  return id_;
}

int NcTarget::create_file(const std::string& path, int mode, std::string* error) {
  return make_temp(path, mode, error) ? fd_ : -1;
}

bool NcTarget::commit(std::string* error) {
  if (id_ < 0 && fd_ < 0) return false;
  int rc = id_ >= 0 ? lm_nc::ncclose(id_) : ::close(fd_);
  id_ = -1;
  fd_ = -1;
  if (rc < 0) {
    if (error) *error = target_native_ + ": netCDF file cannot be written";
    discard();
    return false;
  }
  chmod(temp_native_.c_str(), 0666 & ~process_umask());
  int r = (mode_ & 4) ? renameat2(AT_FDCWD, temp_native_.c_str(), AT_FDCWD, target_native_.c_str(), RENAME_NOREPLACE)
                      : rename(temp_native_.c_str(), target_native_.c_str());
  if (r != 0) {
    if (error) *error = target_native_ + ": " + std::strerror(errno);
    discard();
    return false;
  }
  temp_native_.clear();
  return true;
}

void NcTarget::discard() {
  if (id_ >= 0) {
    lm_nc::ncabort(id_);
    id_ = -1;
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_native_.empty()) {
    unlink(temp_native_.c_str());
    temp_native_.clear();
  }
}

// ---- names

std::string valid_name(const std::string& text) {
  std::string s = text.substr(0, 125);
  if (!s.empty() && s[0] >= '0' && s[0] <= '9') s.insert(s.begin(), '_');
  for (char& ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') continue;
    switch (c) {
      case 0xC4: ch = 'A'; break;
      case 0xD6: ch = 'O'; break;
      case 0xDC: ch = 'U'; break;
      case 0xE4: ch = 'a'; break;
      case 0xF6: ch = 'o'; break;
      case 0xFC: ch = 'u'; break;
      case 0xDF: ch = 's'; break;
      default: ch = '_';
    }
  }
  return s;
}

namespace {

// The name unless a variable has it: then the name with 0, 1, ... 999; an
// empty text when all of those are taken too.
std::string unique_name(const std::unordered_set<std::string>& taken, const std::string& name) {
  std::string candidate = name;
  for (int k = 0; k <= 999 && taken.count(candidate); ++k) candidate = name + std::to_string(k);
  return taken.count(candidate) ? std::string() : candidate;
}

// Where a conversion writes its definitions and values: libnetcdf, or for
// the classic formats a writer of our own that makes the same file in one
// pass (libnetcdf's definitions take time quadratic in the variables, some
// 36,000 channels in a large measurement file).
class Sink {
 public:
  virtual ~Sink() = default;
  virtual int dim(const std::string& name, long length) = 0;
  virtual int var(const std::string& name, int type, int dim) = 0;
  virtual bool att(int var, const char* name, int type, int count, const void* values) = 0;
  bool text(int var, const char* name, const std::string& t) {
    return att(var, name, lm_nc::kChar, int(t.size() + 1), t.c_str());
  }
  // Leaves the definitions; false with `why` set.
  virtual bool end(std::string* why) = 0;
  virtual bool put(int var, long start, long count, const void* values) = 0;
  // After the last values; false when the file cannot be completed.
  virtual bool finish() { return true; }
};

class LibSink : public Sink {
 public:
  explicit LibSink(int id) : id_(id) {}
  int dim(const std::string& name, long length) override { return lm_nc::ncdimdef(id_, name.c_str(), length); }
  int var(const std::string& name, int type, int dim) override {
    return lm_nc::ncvardef(id_, name.c_str(), type, 1, &dim);
  }
  bool att(int var, const char* name, int type, int count, const void* values) override {
    return lm_nc::ncattput(id_, var, name, type, count, values) >= 0;
  }
  bool end(std::string* why) override {
    lm_nc::ncsetfill(id_, lm_nc::kNoFill);  // every value is written
    if (lm_nc::ncendef(id_) >= 0) return true;
    *why = "netCDF definitions cannot be written";
    return false;
  }
  bool put(int var, long start, long count, const void* values) override {
    return lm_nc::ncvarput(id_, var, &start, &count, values) >= 0;
  }

 private:
  int id_;
};

class ClassicSink : public Sink {
 public:
  ClassicSink(int fd, int version) : fd_(fd), w_(version), version_(version) {}
  int dim(const std::string& name, long length) override {
    // libnetcdf's limits of a dimension's length
    if (length < 0 || uint64_t(length) > (version_ == 1 ? 0x7FFFFFFCu : 0xFFFFFFFCu)) return -1;
    return w_.add_dim(name, uint64_t(length));
  }
  int var(const std::string& name, int type, int dim) override { return w_.add_var(name, type, {dim}); }
  bool att(int var, const char* name, int type, int count, const void* values) override {
    w_.add_att(var, name, type, size_t(count), values);
    return true;
  }
  bool end(std::string* why) override {
    std::string detail;
    if (w_.write_header(fd_, &detail)) return true;
    *why = "netCDF definitions cannot be written: " + detail;
    return false;
  }
  bool put(int var, long start, long count, const void* values) override {
    return w_.put(var, uint64_t(start), uint64_t(count), values);
  }
  bool finish() override { return w_.finish(); }

 private:
  int fd_;
  lm_nc::ClassicWriter w_;
  int version_;
};

struct Progress {
  const Hooks& hooks;
  std::chrono::steady_clock::time_point last{};
  bool shown = false;
  // True when the caller asked to stop.
  bool check(const std::string& text_of_now) {
    if (hooks.cancel && hooks.cancel()) return true;
    auto now = std::chrono::steady_clock::now();
    if (hooks.progress && (!shown || now - last > std::chrono::milliseconds(500))) {
      shown = true;
      last = now;
      hooks.progress(text_of_now);
    }
    return false;
  }
};

struct ChannelVar {
  int varid;
  bool is_double;
};

// One conversion's MDF state, closed whatever way the conversion ends.
struct Session {
  MdfFile* file = nullptr;
  MdfGroup* group = nullptr;
  std::vector<MdfChannel*> channels;
  Session() { MDF_Init(""); }
  ~Session() {
    close_group();
    if (file) MDF_CloseFile(file);
    MDF_Exit();
  }
  void close_group() {
    for (MdfChannel* c : channels) MDF_CloseChannel(c);
    channels.clear();
    if (group) MDF_CloseGroup(group);
    group = nullptr;
  }
};

}  // namespace

namespace {
int convert(const std::string& mdf_path, const std::string& nc_path, int create_mode, const Hooks& hooks,
            std::string* error);
}

int mdf_to_netcdf(const std::string& mdf_path, const std::string& nc_path, int create_mode, const Hooks& hooks,
                  std::string* error) {
  try {
    return convert(mdf_path, nc_path, create_mode, hooks, error);
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
    return 0;
  }
}

namespace {

int convert(const std::string& mdf_path, const std::string& nc_path, int create_mode, const Hooks& hooks,
            std::string* error) {
  std::string why_buf;
  std::string& why = error ? *error : why_buf;
  why.clear();
  NcTarget target;
  std::unique_ptr<Sink> out;
  if (int version = lm_nc::classic_version(create_mode & ~4)) {
    int fd = target.create_file(nc_path, create_mode, &why);
    if (fd < 0) return 0;
    out = std::make_unique<ClassicSink>(fd, version);
  } else {
    int id = target.create(nc_path, create_mode, &why);
    if (id < 0) return 0;
    out = std::make_unique<LibSink>(id);
  }
  Session s;
  auto mdf_failed = [&](int16_t st) {
    const char* t = MDF_ErrorText();
    why = *t ? t : "MDF status " + std::to_string(st);
    return 0;
  };
  if (int16_t st = MDF_OpenFile(&s.file, native(mdf_path).c_str(), MDF_READ)) return mdf_failed(st);
  if (!out->text(lm_nc::kGlobal, "Origin", mdf_path) || !out->text(lm_nc::kGlobal, "Source", maker_line()) ||
      !out->text(lm_nc::kGlobal, "Creator", "Korvane-MDF Converter 2.2.4")) {
    why = "netCDF attributes cannot be written";
    return 0;
  }
  const char *date, *time, *comment, *author, *org, *project, *subject;
  if (MDF_HeaderInfo(s.file, &date, &time, &comment, &author, &org, &project, &subject) == 0) {
    out->text(lm_nc::kGlobal, "Date", date);
    out->text(lm_nc::kGlobal, "Time", time);
    out->text(lm_nc::kGlobal, "Text", comment);
    out->text(lm_nc::kGlobal, "Name", author);
    out->text(lm_nc::kGlobal, "Division", org);
    out->text(lm_nc::kGlobal, "Project", project);
    out->text(lm_nc::kGlobal, "Subject", subject);
  }
  uint16_t groups = 0;
  if (int16_t st = MDF_GroupCount(s.file, &groups)) return mdf_failed(st);

  // ---- definitions
  std::map<std::pair<int, int>, ChannelVar> vars;
  std::unordered_set<std::string> names;
  for (int gn = 1; gn <= groups; ++gn) {
    if (MDF_OpenGroup(&s.group, s.file, gn, MDF_READ) != 0) {
      s.group = nullptr;
      continue;
    }
    const char* tcomment = nullptr;
    uint16_t tcount = 0;
    const double* events = nullptr;
    if (MDF_TriggerInfo(s.group, &tcomment, &tcount, &events) != 0) tcount = 0, tcomment = nullptr, events = nullptr;
    const char* gcomment = "";
    MDF_GroupComment(s.group, &gcomment);
    out->text(lm_nc::kGlobal, ("Group" + std::to_string(gn) + "_Comment").c_str(), gcomment ? gcomment : "");
    uint32_t records = 0;
    uint16_t nch = 0;
    MDF_GroupRecordCount(s.group, &records);
    MDF_GroupChannelCount(s.group, &nch);
    int dim = out->dim("group" + std::to_string(gn), records ? long(records) : 1);
    if (dim < 0) {
      why = "netCDF dimension group" + std::to_string(gn) + " cannot be defined";
      return 0;
    }
    for (int cn = 1; cn <= nch; ++cn) {
      MdfChannel* ch = nullptr;
      if (MDF_OpenChannel(&ch, s.group, cn) != 0) continue;
      s.channels.push_back(ch);
      uint16_t ctype = 0;
      const char *name = "", *desc = "", *ccomment = "";
      MDF_ChannelInfo(ch, &ctype, nullptr, nullptr, &name, &desc, &ccomment);
      std::string formatted = "G" + std::to_string(gn) + "_" + name;
      std::string vname = unique_name(names, valid_name(formatted));
      bool dbl = hooks.double_time && ctype == 1;
      int var = vname.empty() ? -1 : out->var(vname, dbl ? lm_nc::kDouble : lm_nc::kFloat, dim);
      if (var < 0) continue;  // no variable: the channel is left out
      names.insert(vname);
      vars[{gn, cn}] = {var, dbl};
      out->text(var, "title", name);
      std::string long_name = formatted;
      uint16_t conv;
      const char* unit = "";
      if (MDF_ChannelConversion(ch, &conv, &unit, nullptr) == 0) {
        out->text(var, "units", unit);
        long_name = std::string(name) + " [" + unit + "]";
      }
      const double one = 1.0, zero = 0.0;
      out->att(var, "scale_factor", lm_nc::kDouble, 1, &one);
      out->att(var, "add_offset", lm_nc::kDouble, 1, &zero);
      out->text(var, "long_name", long_name);
      out->text(var, "Description", desc);
      if (!out->text(var, "Comment", ccomment)) {
        why = "netCDF attribute Comment of " + vname + " cannot be written";
        return 0;
      }
      if (ctype == 0 || ctype == 1)
        out->att(var, "Type", lm_nc::kChar, 14, ctype == 0 ? "Data Channel\0" : "Time Channel\0");
      if (ctype == 1 && tcount > 0 && events) {
        std::vector<double> t(tcount), pre(tcount), post(tcount);
        for (int k = 0; k < tcount; ++k) t[size_t(k)] = events[3 * k], pre[size_t(k)] = events[3 * k + 1],
                                        post[size_t(k)] = events[3 * k + 2];
        out->att(var, "tr_trig_time", lm_nc::kDouble, tcount, t.data());
        out->att(var, "tr_trig_pre", lm_nc::kDouble, tcount, pre.data());
        out->att(var, "tr_trig_post", lm_nc::kDouble, tcount, post.data());
        out->text(var, "tr_condition", tcomment ? tcomment : "");
        short wc = short(tcount);
        out->att(var, "tr_wincount", lm_nc::kShort, 1, &wc);
      }
    }
    s.close_group();
  }
  if (!out->end(&why)) return 0;

  // ---- data
  Progress progress{hooks};
  long long values_read = 0;
  constexpr int kBlock = 1024;
  std::vector<double> pool;
  std::vector<float> fbuf;
  for (int gn = 1; gn <= groups; ++gn) {
    if (MDF_OpenGroup(&s.group, s.file, gn, MDF_READ) != 0) {
      s.group = nullptr;
      continue;
    }
    uint32_t records = 0;
    uint16_t nch = 0;
    MDF_GroupRecordCount(s.group, &records);
    MDF_GroupChannelCount(s.group, &nch);
    uint64_t total = records ? records : 1;
    struct Open {
      MdfChannel* ch;
      ChannelVar var;
      double* values;
    };
    std::vector<Open> open;
    for (int cn = 1; cn <= nch; ++cn) {
      MdfChannel* ch = nullptr;
      if (MDF_OpenChannel(&ch, s.group, cn) != 0) continue;
      s.channels.push_back(ch);
      auto it = vars.find({gn, cn});
      if (it == vars.end()) continue;
      open.push_back({ch, it->second, nullptr});
    }
    // The records are taken in blocks of 1024 (progress and Escape are
    // checked before each, and before each record of the last short one),
    // but read and written many blocks at a time, up to some 32 MB of
    // values: each variable's values then go to the file in one piece
    // rather than in scattered pieces of 4 KB.
    const uint64_t chunk =
        std::max<uint64_t>(1, (uint64_t(32) << 20) / (sizeof(double) * kBlock * std::max<size_t>(open.size(), 1))) *
        kBlock;
    const uint64_t held = std::min<uint64_t>(chunk, total);
    // One pool for every group: fresh memory for each would cost a page
    // fault per page of values.
    if (pool.size() < held * open.size()) pool.resize(size_t(held * open.size()));
    for (size_t k = 0; k < open.size(); ++k) open[k].values = pool.data() + k * held;
    int16_t st = MDF_SeekRecord(s.group, 0, MDF_SEEK_SET);
    if (st < 0) return mdf_failed(st);
    if (fbuf.size() < held) fbuf.resize(size_t(held));
    std::vector<MdfChannel*> chans(open.size());
    std::vector<double*> outs(open.size());
    for (uint64_t from = 0; from < total; from += chunk) {
      const uint64_t count = std::min<uint64_t>(chunk, total - from);
      for (uint64_t start = from; start < from + count; start += kBlock) {
        uint64_t n = std::min<uint64_t>(kBlock, total - start);
        auto text = [&]() {
          return mdf_path + ", Group: " + std::to_string(gn) + ", DataRead: " + std::to_string(values_read);
        };
        if (n == uint64_t(kBlock) && progress.check(text())) return why = "cancelled", 0;
        if (records == 0) {
          // No record: each channel's one value comes from the empty record.
          for (Open& o : open) {
            if ((st = MDF_ReadValue(o.ch, &o.values[0])) != 0) return mdf_failed(st);
            ++values_read;
          }
          continue;
        }
        for (uint64_t r = 0; r < n; ++r, values_read += (long long)open.size())
          if (n < uint64_t(kBlock) && progress.check(text())) return why = "cancelled", 0;
      }
      if (records != 0) {
        for (size_t k = 0; k < open.size(); ++k) chans[k] = open[k].ch, outs[k] = open[k].values;
        st = MDF_ReadBlock(s.group, int32_t(from), int32_t(count), int(open.size()), chans.data(), outs.data());
        if (st != 0) return mdf_failed(st);
      }
      for (Open& o : open) {
        bool ok;
        if (o.var.is_double) {
          ok = out->put(o.var.varid, long(from), long(count), o.values);
        } else {
          for (uint64_t r = 0; r < count; ++r) fbuf[r] = to_float(o.values[r]);
          ok = out->put(o.var.varid, long(from), long(count), fbuf.data());
        }
        if (!ok) {
          why = "netCDF data cannot be written";
          return 0;
        }
      }
    }
    s.close_group();
  }
  s.close_group();
  if (s.file) {
    MDF_CloseFile(s.file);
    s.file = nullptr;
  }
  if (!out->finish()) {
    why = "netCDF data cannot be written";
    return 0;
  }
  return target.commit(&why) ? 1 : 0;
}

}  // namespace
}  // namespace mdfconv
