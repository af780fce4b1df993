// FEVIS to netCDF: the header fields as global attributes, a crank-angle
// variable and one float variable per channel over "Samples", the samples
// scaled to physical values and aligned to top dead centre.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "fevis/fevis.h"
#include "nc/lm_nc.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"

namespace fevis {
namespace {

// "netCDF data cannot be written" (or the definitions) with the library's
// reason (the system's for a failed write: a full disk, a file-size limit)
// when it gives one.
std::string not_written(const char* what = "netCDF data cannot be written") {
  const char* t = lm_nc::nclasterror();
  return t ? std::string(what) + ": " + t : std::string(what);
}


using namespace lm_nc;

constexpr double kScale = 0.0048828125;

// A system path as scripts see it, for "Origin" and the progress texts.
std::string script_text(const std::string& utf8) { return xtext::utf8_to_locale(utf8.c_str()); }

// A name of the file (Windows-1252) for a message, which is UTF-8.
std::string shown(const std::string& cp1252) { return xtext::locale_to_utf8(cp1252.c_str()); }

float to_float(double v) {
  if (v > 3.4028234663852886e38) return HUGE_VALF;
  if (v < -3.4028234663852886e38) return -HUGE_VALF;
  return float(v);
}

// Texts go with their terminating zero.
bool put_text(int id, int var, const char* name, const std::string& text) {
  const std::string bytes = ncchar_to_file(text.c_str(), text.size() + 1);
  return ncattput(id, var, name, kChar, int(bytes.size()), bytes.data()) >= 0;
}
template <class T>
bool put(int id, int var, const char* name, int type, const T& v) {
  return ncattput(id, var, name, type, 1, &v) >= 0;
}

// The channel fields from "SignalMode" to "Cycles".
bool put_channel_fields(int id, int var, const Channel& c) {
  bool ok = put(id, var, "SignalMode", kShort, c.signal_mode);
  ok = put(id, var, "Cyl_press_mode", kShort, c.cyl_press_mode) && ok;
  ok = put(id, var, "osc_smpl_rate", kLong, c.osc_rate) && ok;
  ok = put(id, var, "ref_wert", kFloat, c.ref) && ok;
  ok = put(id, var, "gain", kFloat, c.gain) && ok;
  ok = put(id, var, "ut_ganz_diff", kShort, c.whole_degrees) && ok;
  ok = put(id, var, "ut_frec_diff", kFloat, c.frac_degrees) && ok;
  ok = put(id, var, "Schubstangenverhaeltnis", kFloat, c.rod_ratio) && ok;
  ok = put(id, var, "RelDesachsierung", kFloat, c.crank_offset) && ok;
  ok = put(id, var, "RefStartGKW_Mean_PolytropExp", kShort, c.ref_start) && ok;
  ok = put(id, var, "RefLenGKW_Mean_PolytropExp", kShort, c.ref_len) && ok;
  ok = put(id, var, "osc_trigger_offs", kLong, c.osc_trigger) && ok;
  ok = put(id, var, "poly_expo", kFloat, c.poly_expo) && ok;
  ok = put(id, var, "Cycles", kLong, c.cycles) && ok;
  return ok;
}

// The environment variable "fevisaddrefchanNN" (NN the channel's number
// from 01) overrides channel a's reference value and switches it to signal
// mode 2; the attributes show the values the conversion used.
void apply_ref_override(int a, Channel* c) {
  char env[32];
  std::snprintf(env, sizeof env, "fevisaddrefchan%02d", a + 1);
  if (const char* e = std::getenv(env); e && *e) {
    c->ref = std::strtof(e, nullptr);
    c->signal_mode = 2;
  }
}

// The channel fields as the conversion uses them.
bool put_used_channel_fields(int id, int var, int a, Channel c) {
  apply_ref_override(a, &c);
  return put_channel_fields(id, var, c);
}

// "Chan_%d_%s" as netCDF takes it: the name keeps its Windows-1252 letters
// (the access layer writes them as UTF-8); "/", control bytes, the five
// code points Windows-1252 leaves undefined and trailing blanks become "_".
std::string channel_name(int id, const Channel& c) {
  std::string s = "Chan_" + std::to_string(int(c.phys) + 1) + "_" + c.unit;
  for (char& ch : s) {
    unsigned char u = static_cast<unsigned char>(ch);
    if (u == '/' || u < 0x20 || u == 0x7F || u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D) ch = '_';
  }
  for (size_t k = s.size(); k-- > 0 && s[k] == ' ';) s[k] = '_';
  int saved = ncseterroptions(0);
  std::string candidate = s;
  for (int k = 0; k <= 999 && ncvarid(id, candidate.c_str()) >= 0; ++k) candidate = s + std::to_string(k);
  ncseterroptions(saved);
  return candidate;
}

struct Shape {
  long dim_len = 0;         // length of "Samples"
  int64_t sample_count = 0;  // channel 0's number of samples
  float x_step = 0;
  int32_t cycles = 0;  // channel 0's cycles
};

// The physical values of channel a into `out` (at least `Shape`'s largest
// length, filled with NaN beyond what the signal mode computes).
bool channel_values(Reader& r, int a, const Shape& shape, std::vector<float>& out, std::vector<int16_t>& raw,
                    std::string* why) {
  const Header& h = r.header();
  const int64_t n = h.samples_per_cycle;
  const int64_t c = shape.cycles;
  Channel ch;
  for (int k = 0; k <= a; ++k) {
    if (!r.channel(k, &ch)) return *why = r.error(), false;
    if (ch.cycles < c - 1) return *why = "channel " + std::to_string(k + 1) + " has too few cycles", false;
  }
  apply_ref_override(a, &ch);
  const int mode = ch.signal_mode;
  const float ref = ch.ref;
  if (mode < 0 || mode > 6) return *why = "signal mode " + std::to_string(mode), false;
  if (n <= 0) return *why = "samples per cycle " + std::to_string(n), false;
  const int64_t m = mode >= 2 ? (h.recorder_mode ? 2 : c) : c;
  // A cycle and the cycles read must fit what the file's bytes can hold
  // (one cycle more is read, past the last, as padding) before the buffer
  // is made.
  const int64_t limit = int64_t(r.size()) * 3 + (int64_t(1) << 20);
  if (n > limit) return *why = "samples per cycle " + std::to_string(n), false;
  const int64_t raw_len = (std::max(c, m) + 1) * n;
  if (raw_len > limit + n) return *why = "more samples than the file can hold", false;
  raw.assign(size_t(raw_len), 0);
  int64_t got = 0;
  int64_t first = ch.cycle_start.empty() ? 0 : ch.cycle_start[0];
  if (ch.samples > 0 || first != 0) {
    if (!r.samples(ch, first, (c + 1) * n, raw.data(), &got)) return *why = r.error(), false;
  }
  // Samples start at top dead centre.
  const float C = h.crank_angle;
  if (C <= 0) return *why = "crank angle per cycle " + std::to_string(h.crank_angle), false;
  float t = float(ch.whole_degrees) + h.trigger_offset + ch.frac_degrees;
  if (t > C - 1) t -= C;
  else if (t <= -1) t += C;
  double off_d = std::trunc(double(n) / C * t);
  int64_t off = std::isfinite(off_d) && std::fabs(off_d) < 1e15 ? int64_t(off_d) : 0;
  if (off < 0) off += n;
  if (off >= n) off -= n;
  if (off < 0 || off >= n) off = 0;
  const int16_t* src = raw.data() + off;
  const double gain = ch.gain;
  std::fill(out.begin(), out.end(), std::numeric_limits<float>::quiet_NaN());
  auto store = [&](int64_t k, double v) {
    if (k < int64_t(out.size())) out[size_t(k)] = to_float(v);
  };
  if (mode == 0 || mode == 1) {
    int64_t w0 = 0, w1 = n;
    if (mode == 0) {
      w0 = int64_t(ch.ref_start) * n / int64_t(C);
      w1 = w0 + int64_t(ch.ref_len) * n / int64_t(C);
      if (w0 < 0 || w1 <= w0) w0 = 0, w1 = 8;
      // A window past the cycle's end is cut at it.
      w1 = std::min(w1, n);
      if (w0 >= w1) w0 = 0, w1 = std::min<int64_t>(8, n);
    }
    for (int64_t j = 0; j < c; ++j) {
      const int16_t* cyc = src + j * n;
      double sum = 0;
      for (int64_t k = w0; k < w1; ++k) sum += cyc[k] * gain * kScale;
      double mean = sum / double(w1 - w0);
      for (int64_t k = 0; k < n; ++k) store(j * n + k, double(ref) - mean + cyc[k] * gain * kScale);
    }
    return true;
  }
  const double base = mode == 4 ? 0.0 : 2047.0;
  for (int64_t k = 0; k < m * n; ++k) store(k, (src[k] - base) * gain * kScale + ref);
  return true;
}

// Writes one float value of the file header as its netCDF type.
bool put_header(int id, const Header& h, const std::string& path) {
  bool ok = put_text(id, kGlobal, "Origin", path);
  ok = put_text(id, kGlobal, "Source", mdfconv::short_maker_line()) && ok;
  ok = put_text(id, kGlobal, "Creator", "Korvane FEVIS Converter") && ok;
  ok = put(id, kGlobal, "FevisFileVersion", kShort, h.version) && ok;
  ok = put_text(id, kGlobal, "UserName", h.user) && ok;
  ok = ncattput(id, kGlobal, "FevisFileDate", kShort, 8, h.date) >= 0 && ok;
  ok = put_text(id, kGlobal, "Comment", h.comment) && ok;
  ok = put(id, kGlobal, "FevisBitMask1", kByte, h.bit_mask1) && ok;
  ok = put(id, kGlobal, "FevisBitMask", kByte, h.bit_mask) && ok;
  ok = put(id, kGlobal, "TestNo", kShort, h.test_no) && ok;
  ok = put(id, kGlobal, "MeasureNo", kShort, h.measure_no) && ok;
  ok = put(id, kGlobal, "SamplesPerCycle", kLong, h.samples_per_cycle) && ok;
  if (h.version >= 10) ok = put(id, kGlobal, "NumberOfCycles", kShort, h.cycles_160) && ok;
  ok = put(id, kGlobal, "CrankAnglePerCycle", kShort, h.crank_angle) && ok;
  if (h.version < 10) ok = put(id, kGlobal, "NumberOfCycles", kShort, h.cycles_164) && ok;
  ok = put(id, kGlobal, "RPM", kFloat, h.rpm) && ok;
  ok = put(id, kGlobal, "TriggerOffestToTDC", kFloat, h.trigger_offset) && ok;
  ok = put(id, kGlobal, "NumberOfChans", kShort, h.channels) && ok;
  ok = put(id, kGlobal, "RecorderMode", kShort, h.recorder_mode) && ok;
  ok = put(id, kGlobal, "DataFormatMode", kLong, h.data_format) && ok;
  ok = put(id, kGlobal, "Compressed", kLong, h.compressed) && ok;
  return ok;
}

struct Progress {
  const mdfconv::Hooks* hooks;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), last = start;
  void show(const std::string& text) {
    if (hooks && hooks->progress) hooks->progress(text);
  }
  bool cancelled() const { return hooks && hooks->cancel && hooks->cancel(); }
};

// The conversion into an open netCDF file in define mode; 1 or 0.
int convert(Reader& r, int id, const std::string& path, const mdfconv::Hooks* hooks, std::string* why) {
  Progress progress{hooks};
  const Header& h = r.header();
  if (h.data_format == 2) return *why = "data format mode 2 is not supported", 0;
  if (!put_header(id, h, path)) return *why = "netCDF attributes cannot be written", 0;
  if (h.channels <= 0) return *why = "the file has no channels", 0;
  Channel c0;
  if (!r.channel(0, &c0)) return *why = r.error(), 0;
  Shape shape;
  shape.cycles = c0.cycles;
  shape.sample_count = c0.samples;
  if (h.recorder_mode == 1) {
    shape.dim_len = c0.samples;
    shape.x_step = float(c0.osc_rate);
  } else {
    shape.dim_len = long(int64_t(c0.cycles) * h.samples_per_cycle);
    shape.x_step = h.samples_per_cycle ? float(h.crank_angle) / float(h.samples_per_cycle) : 0.0f;
  }
  if (shape.dim_len < 0 || uint64_t(shape.dim_len) > r.size() * 3 + (1u << 20))
    return *why = "dimension length " + std::to_string(shape.dim_len), 0;
  // Every length below comes from the file: none may exceed what its bytes
  // can hold (at most six samples in a compressed 16-bit word).
  const uint64_t limit = r.size() * 3 + (1u << 20);
  if (uint64_t(shape.sample_count) > limit) return *why = "number of samples " + std::to_string(shape.sample_count), 0;
  if (h.recorder_mode && uint64_t(std::max<int64_t>(c0.cycles, 2)) * uint64_t(std::max(h.samples_per_cycle, 0)) > limit)
    return *why = "more samples than the file can hold", 0;
  const int32_t samples_attr = int32_t(shape.sample_count);
  put(id, kGlobal, "Samples", kLong, samples_attr);
  put_used_channel_fields(id, kGlobal, 0, c0);
  int dim = ncdimdef(id, "Samples", shape.dim_len);
  if (dim < 0) return *why = "netCDF dimension Samples cannot be defined", 0;

  int ca_var = -1;
  std::vector<int> vars;
  for (int i = 0; i < h.channels; ++i) {
    Channel c;
    if (!r.channel(i, &c)) return *why = r.error(), 0;
    if (c.signal_mode == 0 && ca_var < 0) {
      ca_var = ncvardef(id, "CA", kFloat, 1, &dim);
      if (ca_var < 0) return *why = "netCDF variable CA cannot be defined", 0;
      put_text(id, ca_var, "units", "\xB0KW");
      put_text(id, ca_var, "long_name", "Kurbelwinkel [\xB0KW]");
      put_text(id, ca_var, "C_format", "%.1lf");
    }
    std::string name = channel_name(id, c);
    int var = ncvardef(id, name.c_str(), kFloat, 1, &dim);
    if (var < 0) return *why = "netCDF variable " + shown(name) + " cannot be defined", 0;
    vars.push_back(var);
    put(id, var, "ChanPhys", kShort, c.phys);
    put_text(id, var, "Comment", c.comment);
    put_text(id, var, "units", c.unit);
    if (h.version >= 14) put(id, var, "Identifier", kLong, c.identifier);
    put_text(id, var, "long_name", name);
    put(id, var, "Samples", kLong, samples_attr);
    put_used_channel_fields(id, var, i, c);
    if (c.signal_mode == 0) put_text(id, var, "C_format", "%.3lf");
    if (ncattput(id, var, "CycleStart", kLong, int(c.cycle_start.size()), c.cycle_start.data()) < 0)
      return *why = "netCDF attribute CycleStart cannot be written", 0;
    put_text(id, var, "XTitle", "CA");
    put_text(id, var, "XUnits", "degrees crank angle");
    float xs[2] = {0.0f, shape.x_step};
    if (ncattput(id, var, "XStart_XDelta", kFloat, 2, xs) < 0)
      return *why = "netCDF attribute XStart_XDelta cannot be written", 0;
  }
  ncsetfill(id, kNoFill);
  if (ncendef(id) < 0) return *why = not_written("netCDF definitions cannot be written"), 0;

  // One buffer for every variable, as long as the longest of the dimension,
  // the sample count and what a signal mode computes; the rest is NaN.
  const int64_t n = h.samples_per_cycle;
  int64_t computed = std::max<int64_t>(int64_t(shape.cycles), h.recorder_mode ? 2 : 0) * std::max<int64_t>(n, 0);
  int64_t len = std::max<int64_t>({int64_t(shape.dim_len), shape.sample_count, computed, 1});
  std::vector<float> buf;
  try {
    buf.assign(size_t(len), 0.0f);
  } catch (const std::bad_alloc&) {
    return *why = "out of memory", 0;
  }
  std::vector<int16_t> raw;  // one sample buffer for every channel
  bool ca_written = false;
  const long start = 0, count = shape.dim_len;
  for (int i = 0; i < h.channels; ++i) {
    if (progress.cancelled()) return *why = "cancelled", 0;
    Channel c;
    if (!r.channel(i, &c)) return *why = r.error(), 0;
    if (c.signal_mode == 0 && !ca_written && ca_var >= 0) {
      std::fill(buf.begin(), buf.end(), std::numeric_limits<float>::quiet_NaN());
      for (int64_t k = 0; k < shape.sample_count && k < len; ++k)
        buf[size_t(k)] = float(double(k) * h.crank_angle / double(n));
      if (count > 0 && ncvarput(id, ca_var, &start, &count, buf.data()) < 0)
        return *why = not_written(), 0;
      ca_written = true;
    }
    if (c.samples != c0.samples) return *why = "channel " + std::to_string(i + 1) + " differs in its samples", 0;
    if (!channel_values(r, i, shape, buf, raw, why)) return 0;
    if (count > 0 && ncvarput(id, vars[size_t(i)], &start, &count, buf.data()) < 0)
      return *why = not_written(), 0;
    if (progress.cancelled()) return *why = "cancelled", 0;
    auto now = std::chrono::steady_clock::now();
    if (now - progress.last > std::chrono::milliseconds(500)) {
      progress.last = now;
      progress.show(path + ", " + std::to_string((i + 1) * 100 / h.channels) + "%");
    }
  }
  return 1;
}

}  // namespace

static int fevis_to_netcdf_unguarded(const std::string& fevis_path, const std::string& nc_path, int create_mode,
                                     const mdfconv::Hooks& hooks, std::string* error) {
  std::string why_buf;
  std::string& why = error ? *error : why_buf;
  why.clear();
  if (hooks.cancel && hooks.cancel()) return why = "cancelled", 0;
  Reader r;
  if (!r.open(fevis_path)) return why = r.error(), 0;
  const std::string path = script_text(fevis_path);
  if (hooks.progress) hooks.progress(path + ": 0%");
  if (!r.read_header()) return why = fevis_path + ": " + r.error(), 0;
  if (r.header().data_format == 2) return why = "data format mode 2 is not supported", 0;
  mdfconv::NcTarget target;
  int id = target.create(nc_path, create_mode, &why);
  if (id < 0) return 0;
  if (!convert(r, id, path, &hooks, &why)) return 0;
  return target.commit(&why, &hooks) ? 1 : 0;
}

int fevis_to_netcdf(const std::string& fevis_path, const std::string& nc_path, int create_mode,
                    const mdfconv::Hooks& hooks, std::string* error) {
  try {
    return fevis_to_netcdf_unguarded(fevis_path, nc_path, create_mode, hooks, error);
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
    return 0;
  }
}

int fevis_to_open_netcdf(const uint8_t* data, size_t size, int nc_id) {
  try {
    Reader r;
    r.open_memory(data, size);
    if (!r.read_header()) return 0;
    std::string why;
    return convert(r, nc_id, "(memory)", nullptr, &why);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace fevis
