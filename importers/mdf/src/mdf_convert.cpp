// MDF to netCDF: one dimension per channel group, one variable per channel,
// the file, group and channel descriptions as attributes; and the netCDF
// target file that both converters write through.
#include "mdf/mdf_convert.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cmath>
#include <chrono>
#include <cstring>
#include <new>
#include <unordered_set>
#include <memory>
#include <vector>

#include "mdf/mdf.h"
#include "mdf_status.h"
#include "nc/classic_writer.h"
#include "nc/lm_nc.h"
#include "xlib/x_atomic.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"
#include "xlib/x_reason.h"
#include "kv_version.h"


namespace mdfconv {

const char* maker_line() { return "Korvane " KV_VERSION ", GPL-3.0-or-later"; }
const char* short_maker_line() { return "Korvane"; }

namespace {

// A system path as scripts see it, for the "Origin" attribute and the
// progress texts.
std::string script_text(const std::string& utf8) {
  char* l = x_utf8_to_locale(utf8.c_str());
  std::string r = l ? l : utf8;
  x_free(l);
  return r;
}

// A double as a float without undefined behaviour: out-of-range values
// become infinities.
float to_float(double v) {
  if (v > 3.4028234663852886e38) return HUGE_VALF;
  if (v < -3.4028234663852886e38) return -HUGE_VALF;
  return float(v);
}

}  // namespace

// ---- target file

bool NcTarget::make_temp(const std::string& path, int mode, std::string* error) {
  discard();
  if (path.empty()) {
    if (error) *error = "no netCDF file name";
    return false;
  }
  target_native_ = path;
  struct stat st;
  if ((mode & 4) && lstat(target_native_.c_str(), &st) == 0) {
    if (error) *error = target_native_ + ": file exists";
    return false;
  }
  x_error* why = nullptr;
  file_ = x_atomic_open(target_native_.c_str(), &why);
  if (!file_) {
    // The refusal names the file and says why (also a protected or special
    // file, or a folder that takes no new file).
    if (error) *error = why ? x_error_get_message(why) : target_native_ + ": " + x_reason(ENOMEM);
    x_error_free(why);
    return false;
  }
  if (mode & 4) x_atomic_no_replace(file_);
  return true;
}

int NcTarget::create(const std::string& path, int mode, std::string* error) {
  if (!make_temp(path, mode, error)) return -1;
  // libnetcdf truncates the file it is given and writes into it, so the
  // permissions set on it stay.
  id_ = lm_nc::nccreate_native(x_atomic_temp(file_), mode & ~4);
  if (id_ < 0) {
    discard();
    if (error) *error = target_native_ + ": netCDF file cannot be created";
    return -1;
  }
  return id_;
}

int NcTarget::create_file(const std::string& path, int mode, std::string* error) {
  return make_temp(path, mode, error) ? x_atomic_fd(file_) : -1;
}

bool NcTarget::commit(std::string* error, const Hooks* hooks) {
  if (!file_) return false;
  if (id_ >= 0) {
    const int rc = lm_nc::ncclose(id_);
    id_ = -1;
    if (rc < 0) {
      if (error) *error = target_native_ + ": netCDF file cannot be written";
      discard();
      return false;
    }
  }
  // Closing flushes the last data and may take a while: a cancel that came
  // meanwhile is still taken.
  if (hooks && hooks->cancel && hooks->cancel()) {
    if (error) *error = "cancelled";
    discard();
    return false;
  }
  x_error* why = nullptr;
  x_atomic_file* file = file_;
  file_ = nullptr;
  if (!x_atomic_commit(file, &why)) {
    if (error) *error = target_native_ + ": " + x_reason(x_error_get_code(why));
    x_error_free(why);
    return false;
  }
  return true;
}

void NcTarget::discard() {
  if (id_ >= 0) {
    lm_nc::ncabort(id_);
    id_ = -1;
  }
  x_atomic_abort(file_);
  file_ = nullptr;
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
  // A text with its terminating zero.
  bool text(int var, const char* name, const std::string& t) {
    const std::string bytes = lm_nc::ncchar_to_file(t.c_str(), t.size() + 1);
    return att(var, name, lm_nc::kChar, int(bytes.size()), bytes.data());
  }
  // Leaves the definitions; false with `why` set.
  virtual bool end(std::string* why) = 0;
  virtual bool put(int var, long start, long count, const void* values) = 0;
  // After the last values; false when the file cannot be completed.
  virtual bool finish() { return true; }
  // Why the last put or finish failed, "" when not known.
  virtual std::string reason() const { return ""; }
  // "netCDF data cannot be written", with the reason when there is one.
  std::string put_failed() const {
    const std::string r = reason();
    return r.empty() ? "netCDF data cannot be written" : "netCDF data cannot be written: " + r;
  }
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
    const char* t = lm_nc::nclasterror();
    *why = t ? std::string("netCDF definitions cannot be written: ") + t : "netCDF definitions cannot be written";
    return false;
  }
  bool put(int var, long start, long count, const void* values) override {
    return lm_nc::ncvarput(id_, var, &start, &count, values) >= 0;
  }
  std::string reason() const override {
    const char* t = lm_nc::nclasterror();
    return t ? t : "";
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
  std::string reason() const override { return w_.last_errno() ? x_reason(w_.last_errno()) : ""; }

 private:
  int fd_;
  lm_nc::ClassicWriter w_;
  int version_;
};

struct Progress {
  const Hooks& hooks;
  std::chrono::steady_clock::time_point last{};
  bool shown = false;
  // True when the caller asked to stop; `text_of_now` makes the text
  // (only when one is shown).
  template <class Text>
  bool check(const Text& text_of_now) {
    if (hooks.cancel && hooks.cancel()) return true;
    if (!hooks.progress) return false;
    auto now = std::chrono::steady_clock::now();
    if (!shown || now - last > std::chrono::milliseconds(500)) {
      shown = true;
      last = now;
      hooks.progress(text_of_now());
    }
    return false;
  }
};

struct ChannelVar {
  int varid;
  bool is_double;
};

// One conversion's MDF state, closed whatever way the conversion ends. The
// values open each group and its channels again, in the order the
// definitions did (channels opened in order cost little; 36,000 channel
// handles held open from the definitions to the values cost more).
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
  // Closing a group closes its channels.
  void close_group() {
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
  if (int16_t st = MDF_OpenFile(&s.file, mdf_path.c_str(), MDF_READ)) return mdf_failed(st);
  const std::string shown = script_text(mdf_path);
  if (!out->text(lm_nc::kGlobal, "Origin", shown) || !out->text(lm_nc::kGlobal, "Source", maker_line()) ||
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
  // vars[group][channel - 1]: the variable of each channel (varid -1: none)
  std::vector<std::vector<ChannelVar>> vars(size_t(groups) + 1);
  std::unordered_set<std::string> names;
  for (int gn = 1; gn <= groups; ++gn) {
    if (int16_t st = MDF_OpenGroup(&s.group, s.file, gn, MDF_READ)) {
      s.group = nullptr;
      // A damaged group (counts beyond its data) fails the conversion: its
      // file converted without it would pass for whole.
      if (st == mdf::kFileFormat) return mdf_failed(st);
      continue;
    }
    MdfGroup* group = s.group;
    std::vector<ChannelVar>& gvars = vars[size_t(gn)];
    const char* tcomment = nullptr;
    uint16_t tcount = 0;
    const double* events = nullptr;
    if (MDF_TriggerInfo(group, &tcomment, &tcount, &events) != 0) tcount = 0, tcomment = nullptr, events = nullptr;
    const char* gcomment = "";
    MDF_GroupComment(group, &gcomment);
    out->text(lm_nc::kGlobal, ("Group" + std::to_string(gn) + "_Comment").c_str(), gcomment ? gcomment : "");
    uint32_t records = 0;
    uint16_t nch = 0;
    MDF_GroupRecordCount(group, &records);
    MDF_GroupChannelCount(group, &nch);
    int dim = out->dim("group" + std::to_string(gn), records ? long(records) : 1);
    if (dim < 0) {
      why = "netCDF dimension group" + std::to_string(gn) + " cannot be defined";
      return 0;
    }
    for (int cn = 1; cn <= nch; ++cn) {
      MdfChannel* ch = nullptr;
      if (MDF_OpenChannel(&ch, group, cn) != 0) continue;
      uint16_t ctype = 0;
      const char *name = "", *desc = "", *ccomment = "";
      MDF_ChannelInfo(ch, &ctype, nullptr, nullptr, &name, &desc, &ccomment);
      std::string formatted = "G" + std::to_string(gn) + "_" + name;
      std::string vname = unique_name(names, valid_name(formatted));
      bool dbl = hooks.double_time && ctype == 1;
      int var = vname.empty() ? -1 : out->var(vname, dbl ? lm_nc::kDouble : lm_nc::kFloat, dim);
      if (var < 0) continue;  // no variable: the channel is left out
      names.insert(vname);
      gvars.resize(size_t(cn), ChannelVar{-1, false});
      gvars[size_t(cn - 1)] = {var, dbl};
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
  // One pool for every group (fresh memory for each would cost a page
  // fault per page of values), not cleared: every value is written before
  // it is read.
  std::unique_ptr<std::byte[]> pool;
  size_t pool_size = 0;
  for (int gn = 1; gn <= groups; ++gn) {
    const std::vector<ChannelVar>& gvars = vars[size_t(gn)];
    if (MDF_OpenGroup(&s.group, s.file, gn, MDF_READ) != 0) {
      s.group = nullptr;
      continue;
    }
    uint32_t records = 0;
    MDF_GroupRecordCount(s.group, &records);
    uint64_t total = records ? records : 1;
    std::vector<MdfChannel*>& chans = s.channels;
    std::vector<void*> outs;
    std::vector<uint8_t> as_float;
    std::vector<int> varids;
    uint16_t nch = 0;
    MDF_GroupChannelCount(s.group, &nch);
    for (int cn = 1; cn <= nch; ++cn) {
      MdfChannel* ch = nullptr;
      if (MDF_OpenChannel(&ch, s.group, cn) != 0) continue;
      const ChannelVar* v = size_t(cn) <= gvars.size() ? &gvars[size_t(cn - 1)] : nullptr;
      if (!v || v->varid < 0) continue;  // no variable (the group closes the channel)
      chans.push_back(ch);
      as_float.push_back(!v->is_double);
      varids.push_back(v->varid);
    }
    const size_t nopen = chans.size();
    // The records are taken in blocks of 1024 (progress and Escape are
    // checked before each, and before each record of the last short one),
    // but read and written many blocks at a time, up to some 32 MB of
    // values: each variable's values then go to the file in one piece
    // rather than in scattered pieces of 4 KB. The values come out of the
    // records as the variable's type.
    const uint64_t chunk =
        std::max<uint64_t>(1, (uint64_t(32) << 20) / (sizeof(double) * kBlock * std::max<size_t>(nopen, 1))) * kBlock;
    const uint64_t held = std::min<uint64_t>(chunk, total);
    if (pool_size < held * nopen * sizeof(double)) {
      pool_size = size_t(held * nopen * sizeof(double));
      pool.reset(new std::byte[pool_size]);
    }
    for (size_t k = 0; k < nopen; ++k) outs.push_back(pool.get() + k * held * sizeof(double));
    int16_t st = MDF_SeekRecord(s.group, 0, MDF_SEEK_SET);
    if (st < 0) return mdf_failed(st);
    for (uint64_t from = 0; from < total; from += chunk) {
      const uint64_t count = std::min<uint64_t>(chunk, total - from);
      for (uint64_t start = from; start < from + count; start += kBlock) {
        uint64_t n = std::min<uint64_t>(kBlock, total - start);
        auto text = [&]() {
          return shown + ", Group: " + std::to_string(gn) + ", DataRead: " + std::to_string(values_read);
        };
        if (n == uint64_t(kBlock) && progress.check(text)) return why = "cancelled", 0;
        if (records == 0) {
          // No record: each channel's one value comes from the empty record.
          for (size_t k = 0; k < nopen; ++k) {
            double v = 0;
            if ((st = MDF_ReadValue(chans[k], &v)) != 0) return mdf_failed(st);
            if (as_float[k]) *static_cast<float*>(outs[k]) = to_float(v);
            else *static_cast<double*>(outs[k]) = v;
            ++values_read;
          }
          continue;
        }
        if (n == uint64_t(kBlock)) {
          values_read += (long long)(n * nopen);
          continue;
        }
        for (uint64_t r = 0; r < n; ++r, values_read += (long long)nopen)
          if (progress.check(text)) return why = "cancelled", 0;
      }
      if (records != 0) {
        st = MDF_ReadBlockAs(s.group, int32_t(from), int32_t(count), int(nopen), chans.data(), outs.data(),
                             as_float.data());
        if (st != 0) return mdf_failed(st);
      }
      for (size_t k = 0; k < nopen; ++k) {
        if (!out->put(varids[k], long(from), long(count), outs[k])) {
          why = out->put_failed();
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
    why = out->put_failed();
    return 0;
  }
  return target.commit(&why, &hooks) ? 1 : 0;
}

}  // namespace
}  // namespace mdfconv
