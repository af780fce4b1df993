// Benchmark driver for the measurement importers (bench/mdf.sh runs it).
//   mdf_bench gen-mdf OUT [GROUPS_PER_DG]  ~170 MB, 183 groups, 36,424 channels
//                                           (GROUPS_PER_DG > 1: unsorted)
//   mdf_bench open FILE                    best of 5 opens, ms
//   mdf_bench read FILE                    every channel of every group into memory, s and MB/s
//   mdf_bench read-values FILE             the same, one MDF_ReadValue per value
//   mdf_bench gen-fevis OUT [compressed]   16 channels x 871 cycles x 3600 samples
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/mdf_bytes.h"
#include "event/event_log.h"
#include "mdf/mdf.h"

using namespace mdftest;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds elapsed from a until the call, on the steady clock, so a change of the system time does
// not distort a measurement.
double seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// Works in two passes: the first describes all groups and channels, the second fills each data
// group's record bytes. build then joins both into one image in memory, which is written in a
// single call.
int gen_mdf(const char* out, int per_dg) {
  const int groups = 183, channels = 36424;
  std::vector<DataGroup> dgs;
  uint32_t records = 2300;
  for (int g = 0; g < groups; ++g) {
    if (g % per_dg == 0) {
      dgs.emplace_back();
      dgs.back().record_ids = per_dg > 1 ? 1 : 0;
    }
    // Spreads the remainder over the first groups: 36424 / 183 is 199 with 7 left over, so groups
    // 0 to 6 get 200 channels and the others 199.
    int n = channels / groups + (g < channels % groups ? 1 : 0);
    Group gr;
    gr.record_id = uint16_t(g % per_dg + 1);
    // Eight bytes for the time double plus two per data channel, so 200 channels give 406 bytes.
    // The record id byte is not counted here.
    gr.record_size = uint16_t(8 + 2 * (n - 1));
    gr.records = records;
    Chan t;
    t.name = "time", t.type = 1, t.bits = 64, t.data_type = 3, t.unit = "s", t.conv = 0, t.params = {0, 1};
    gr.chans.push_back(t);
    for (int c = 1; c < n; ++c) {
      Chan ch;
      ch.name = "G" + std::to_string(g) + "_c" + std::to_string(c);
      // Data channels are packed directly behind the 64-bit time value: channel 1 starts at bit
      // 64, channel 2 at bit 80. The second pass must append the values in this same order.
      ch.first_bit = uint16_t(64 + 16 * (c - 1)), ch.bits = 16, ch.conv = 0, ch.params = {-10, 0.01}, ch.unit = "V";
      gr.chans.push_back(ch);
    }
    dgs.back().groups.push_back(gr);
  }
  // Records: interleaved round robin inside each data group.
  for (DataGroup& d : dgs) {
    // Every group has the same number of records, so the round robin ends evenly. With one group
    // per data group the inner loop runs once and the records simply follow each other.
    for (uint32_t r = 0; r < records; ++r)
      for (size_t k = 0; k < d.groups.size(); ++k) {
        const Group& gr = d.groups[k];
        if (d.record_ids) d.data.push_back(uint8_t(gr.record_id));
        le(d.data, double(r) * 0.001);
        // The pattern depends only on record and channel number, so repeated runs generate the
        // same data.
        for (size_t c = 1; c < gr.chans.size(); ++c) le(d.data, uint16_t((r * 7 + c * 13) & 0xFFFF));
      }
  }
  auto bytes = build(dgs, 0, "benchmark");
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  std::printf("%s: %.1f MB, %d groups, %d channels\n", out, double(bytes.size()) / 1e6, groups, channels);
  return 0;
}

int open_file(const char* path) {
  double best = 1e300;
  for (int k = 0; k < 5; ++k) {
    // Resets the library before each pass, outside the timed span.
    MDF_Init("bench");
    MdfFile* f = nullptr;
    auto t = Clock::now();
    if (MDF_OpenFile(&f, path, MDF_READ) != 0) return std::fprintf(stderr, "%s\n", MDF_ErrorText()), 1;
    uint16_t n;
    MDF_GroupCount(f, &n);
    MDF_CloseFile(f);
    // The time covers open, group count and close; keeping the minimum drops passes slowed by
    // other load.
    best = std::min(best, seconds(t));
  }
  std::printf("open: %.1f ms\n", best * 1e3);
  return 0;
}

// Both modes fill the same per-group arrays, so their times differ by the way of reading. The
// clock also covers opening, allocating and closing.
int read_all(const char* path, bool per_value) {
  struct stat st;
  if (stat(path, &st) != 0) return 1;
  MDF_Init("bench");
  auto t = Clock::now();
  MdfFile* f = nullptr;
  if (MDF_OpenFile(&f, path, MDF_READ) != 0) return std::fprintf(stderr, "%s\n", MDF_ErrorText()), 1;
  uint16_t groups = 0;
  MDF_GroupCount(f, &groups);
  // Sums the last value of each channel. Printed at the end, it lets the two modes be compared on
  // the same file.
  double check = 0;
  size_t values = 0;
  for (int g = 1; g <= groups; ++g) {
    MdfGroup* gr;
    if (MDF_OpenGroup(&gr, f, g, MDF_READ) != 0) return 1;
    uint16_t n = 0;
    uint32_t records = 0;
    MDF_GroupChannelCount(gr, &n);
    MDF_GroupRecordCount(gr, &records);
    std::vector<MdfChannel*> cs(n);
    std::vector<std::vector<double>> data(n);
    for (auto& v : data) v.resize(records);
    for (int c = 0; c < n; ++c) MDF_OpenChannel(&cs[size_t(c)], gr, c + 1);
    if (per_value) {
      // Records must be the outer loop: a second read of a channel in the same record moves the
      // whole group on, so each channel is read once before that happens.
      for (uint32_t r = 0; r < records; ++r)
        for (int c = 0; c < n; ++c) MDF_ReadValue(cs[size_t(c)], &data[size_t(c)][r]);
    } else {
      std::vector<double*> out(n);
      for (int c = 0; c < n; ++c) out[size_t(c)] = data[size_t(c)].data();
      if (MDF_ReadBlock(gr, 0, int32_t(records), n, cs.data(), out.data()) != 0) return 1;
    }
    for (auto& v : data) check += v.back(), values += v.size();
    MDF_CloseGroup(gr);
  }
  MDF_CloseFile(f);
  double s = seconds(t);
  // The rate is based on the file's size on disk, not on the larger amount of doubles produced.
  std::printf("read all (%s): %.2f s, %.0f MB/s (%zu values, check %.3f)\n",
              per_value ? "value by value" : "block by block", s, double(st.st_size) / 1e6 / s, values, check);
  return 0;
}

// Growing byte buffer that stores numbers with the high byte first, whatever the host's byte
// order: i16(0x1234) appends 0x12, then 0x34.
struct Be {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void i16(int v) { u8(uint8_t(uint16_t(v) >> 8)), u8(uint8_t(v)); }
  void i32(int32_t v) { i16(int(uint32_t(v) >> 16)), i16(int(v & 0xFFFF)); }
  void f32(float f) {
    uint32_t u;
    // Copies the bit pattern, so the float is stored unconverted.
    std::memcpy(&u, &f, 4);
    i32(int32_t(u));
  }
  void zeros(size_t n) { b.insert(b.end(), n, 0); }
};

int gen_fevis(const char* out, bool compressed) {
  const int chans = 16, spc = 3600, cycles = 870;
  // cycles is the number of the last cycle, counted from 0, hence the + 1: 871 x 3600 = 3,135,600
  // samples per channel.
  const int32_t samples = (cycles + 1) * spc;
  Be o;
  o.u8(0x87), o.u8(0x77), o.u8(0x67), o.u8(0x57);
  o.i16(14), o.i16(0);
  o.zeros(16 + 16 + 80 + 2 + 30 + 8);
  o.i32(spc), o.i16(cycles), o.i16(720), o.i16(0);
  o.zeros(14);
  o.f32(2000), o.f32(0);
  o.zeros(8);
  o.i16(chans), o.i16(0), o.i32(0), o.i32(compressed ? 1 : 0);
  o.zeros(8 + 128);
  for (int c = 0; c < chans; ++c) {
    o.i16(c), o.i16(0);
    o.zeros(40);
    o.u8('b'), o.u8('a'), o.u8('r'), o.zeros(5);
    o.zeros(16);
    o.i32(samples);
    o.zeros(8);
    o.i16(2), o.i32(0), o.i16(0), o.i32(0);
    o.f32(1.0f), o.f32(0.5f);
    o.zeros(16);
    o.i16(0), o.i16(8), o.i32(0), o.f32(1.3f), o.i32(cycles);
    // One start index per cycle, the last included: 0, 3600, up to 3,132,000.
    for (int k = 0; k <= cycles; ++k) o.i32(k * spc);
    int v = 2000;
    if (!compressed) {
      for (int32_t k = 0; k < samples; ++k) o.i16(2000 + (k * 7 + c) % 97);
      continue;
    }
    // A literal, then words of two 6-bit deltas.
    o.i16(v);
    // Sample 0 is the literal, so the deltas start at 1. The sample count is even, so the second
    // delta of the last word lies past the final sample.
    for (int32_t k = 1; k < samples; k += 2) {
      // Deltas run from -4 to 4 and cancel out over nine samples, so the signal stays near 2000
      // instead of drifting.
      int d1 = (k % 9) - 4, d2 = ((k + 1) % 9) - 4;
      // Sign and magnitude, not two's complement: bit 0x20 marks a negative delta, so -3 becomes
      // 0x23.
      auto field = [](int d) { return unsigned(d < 0 ? 0x20 | -d : d); };
      // The earlier delta sits in the low six bits. For k = 1 the deltas -3 and -2 give 0x2000 |
      // 0x23 | 0x22 << 6 = 0x28A3.
      o.i16(int(0x2000 | field(d1) | field(d2) << 6));
    }
  }
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(o.b.data()), long(o.b.size()));
  std::printf("%s: %.1f MB, %d channels of %d samples%s\n", out, double(o.b.size()) / 1e6, chans, samples,
              compressed ? ", compressed" : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  event_log_set_echo(0);
  if (argc >= 3 && !std::strcmp(argv[1], "gen-mdf")) return gen_mdf(argv[2], argc > 3 ? std::atoi(argv[3]) : 1);
  if (argc == 3 && !std::strcmp(argv[1], "open")) return open_file(argv[2]);
  if (argc == 3 && !std::strcmp(argv[1], "read")) return read_all(argv[2], false);
  if (argc == 3 && !std::strcmp(argv[1], "read-values")) return read_all(argv[2], true);
  // Any further argument turns compression on; its text is not checked.
  if (argc >= 3 && !std::strcmp(argv[1], "gen-fevis")) return gen_fevis(argv[2], argc > 3);
  std::fputs(
      "usage: mdf_bench gen-mdf OUT [GROUPS_PER_DG] | open F | read F | read-values F | gen-fevis OUT [compressed]\n",
      stderr);
  return 2;
}
