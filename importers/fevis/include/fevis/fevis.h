// FEVIS indicating files (cylinder pressure over crank angle, per engine
// cycle): the big-endian reader and the converter to netCDF of lm_fevis.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mdf/mdf_convert.h"
#include "fevis/fevis_export.h"

namespace fevis {

// The file header of either layout; fields a layout does not carry are 0.
struct Header {
  bool current_layout = false;  // starts with 0x87 0x77 0x67 0x57
  int16_t version = 0;
  std::string user;
  int16_t date[8] = {};
  std::string comment;
  uint8_t bit_mask1 = 0, bit_mask = 0;
  int16_t test_no = 0, measure_no = 0;
  int32_t samples_per_cycle = 0;
  int16_t cycles_160 = 0, crank_angle = 0, cycles_164 = 0;
  float rpm = 0, trigger_offset = 0;
  int16_t channels = 0, recorder_mode = 0;
  int32_t data_format = 0, compressed = 0;
  int32_t offsets[32] = {};
  // "NumberOfCycles": the int16 at 160 from version 10, else the one at 164.
  int16_t number_of_cycles() const { return version >= 10 ? cycles_160 : cycles_164; }
};

struct Channel {
  int16_t phys = 0;
  std::string comment, unit;
  int32_t identifier = 0;  // the stored bytes as they are (an opaque id)
  int32_t samples = 0;
  int16_t signal_mode = 0, cyl_press_mode = 0;
  int32_t osc_rate = 0;
  float ref = 0, gain = 0;
  int16_t whole_degrees = 0;
  float frac_degrees = 0, rod_ratio = 0, crank_offset = 0;
  int16_t ref_start = 0, ref_len = 8;
  int32_t osc_trigger = 0;
  float poly_expo = 0;
  int32_t cycles = 0;
  std::vector<int32_t> cycle_start;  // cycles + 1 sample indices
  uint64_t data_pos = 0;             // file position of the first sample
};

// Reads a FEVIS file from disk or from memory. Every read is checked: a
// damaged file gives false with a message, never a crash.
class FEVIS_API Reader {
 public:
  Reader();
  ~Reader();
  bool open(const std::string& native_path);
  void open_memory(const uint8_t* data, size_t size);
  bool read_header();
  const Header& header() const { return h_; }
  // The header, cycle table and data position of channel i (0-based).
  bool channel(int i, Channel* out);
  // `count` samples of a channel from sample index `start`, plain or
  // delta-compressed; *got receives how many were delivered. Fewer than
  // asked is no failure when the channel ends first, exactly as many as it
  // holds.
  bool samples(const Channel& c, int64_t start, int64_t count, int16_t* out, int64_t* got);
  const std::string& error() const { return error_; }
  uint64_t size() const { return size_; }

 private:
  bool fail(const std::string& why);
  bool read(void* p, size_t n);
  bool seek(uint64_t pos);
  bool i16(int16_t* v);
  bool i32(int32_t* v);
  bool f32(float* v);
  bool skip(uint64_t n);
  bool skip_samples(const Channel& c);
  bool read_channel_header(int i, Channel* c);

  FILE* file_ = nullptr;
  const uint8_t* mem_ = nullptr;
  uint64_t size_ = 0, pos_ = 0, after_header_ = 0;
  Header h_;
  std::vector<Channel> channels_;  // read so far, in order
  std::vector<uint64_t> ends_;     // where each channel's samples end
  std::string error_;
  std::vector<uint8_t> scratch_;  // raw sample bytes, reused
};

// True when the file's header reads (either layout, with its checks).
FEVIS_API bool is_fevis_file(const std::string& native_path);

// Converts a FEVIS file into a new netCDF file: one float variable per
// channel over the dimension "Samples", a crank-angle variable "CA".
// Paths are the system's (UTF-8); scripts convert theirs before they call.
// 1 when converted, 0 otherwise (no file left; `error` says why in UTF-8).
FEVIS_API int fevis_to_netcdf(const std::string& fevis_path, const std::string& nc_path, int create_mode,
                    const mdfconv::Hooks& hooks, std::string* error = nullptr);
// The same from bytes in memory into an open netCDF file in define mode
// (for fuzzing); 1 or 0.
FEVIS_API int fevis_to_open_netcdf(const uint8_t* data, size_t size, int nc_id);

}  // namespace fevis
