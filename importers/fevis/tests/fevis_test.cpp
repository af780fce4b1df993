// FEVIS files assembled byte by byte (big-endian, from the layout tables),
// read and converted: header fields, channel headers, compressed samples,
// signal modes, both layouts, damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fevis/fevis.h"
#include "nc/lm_nc.h"

using namespace lm_nc;

namespace {

struct Be {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void i16(int v) { u8(uint8_t(uint16_t(v) >> 8)), u8(uint8_t(v)); }
  void i32(int32_t v) { i16(int(uint32_t(v) >> 16)), i16(int(v & 0xFFFF)); }
  void f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    i32(int32_t(u));
  }
  void text(const std::string& s, size_t width) {
    for (size_t k = 0; k < width; ++k) u8(k < s.size() ? uint8_t(s[k]) : 0);
  }
  void zeros(size_t n) { b.insert(b.end(), n, 0); }
  void put32(size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(uint32_t(v) >> (24 - 8 * k));
  }
};

struct Chan {
  int16_t phys = 0;
  std::string comment = "cyl 1", unit = "bar";
  int16_t mode = 0;
  float ref = 1, gain = 1, frac = 0, poly = 1.3f;
  int16_t whole = 0, ref_start = 0, ref_len = 180;
  int32_t osc_rate = 50000, ident = 0x01020304;
  std::vector<uint16_t> words;  // the stored samples (or compressed words)
  int32_t samples = -1;         // -1: the number of words
};

struct File {
  int16_t version = 14, cycles = 2, crank = 720, recorder = 0;
  int32_t spc = 8;  // 32 bits in the current layout, 16 in older ones
  int32_t data_format = 0, compressed = 0;
  float trigger_offset = 0;
  bool offsets = true;
  std::vector<Chan> chans;
};

// The current layout: magic, 344-byte header, per channel the 132-byte
// header, its cycle start table and its samples.
std::vector<uint8_t> current(const File& f) {
  Be o;
  o.u8(0x87), o.u8(0x77), o.u8(0x67), o.u8(0x57);
  o.i16(f.version), o.i16(0);
  o.text("tester", 16);
  for (int k = 0; k < 8; ++k) o.i16(2024 - k);
  o.text("run 7", 80);
  o.u8(3), o.u8(5);
  o.zeros(30);
  o.i16(11), o.i16(12), o.zeros(4);
  o.i32(f.spc);
  o.i16(f.cycles), o.i16(f.crank), o.i16(f.version <= 9 ? f.spc : 77);
  o.zeros(8 + 2 + 4);
  o.f32(1500.0f), o.f32(f.trigger_offset);
  o.zeros(8);
  o.i16(int(f.chans.size())), o.i16(f.recorder);
  o.i32(f.data_format), o.i32(f.compressed);
  o.zeros(8);
  size_t table = o.b.size();
  o.zeros(128);
  for (size_t i = 0; i < f.chans.size(); ++i) {
    const Chan& c = f.chans[i];
    if (f.offsets && i > 0) o.put32(table + 4 * i, int32_t(o.b.size()));
    int32_t cyc = f.cycles;
    o.i16(c.phys), o.i16(0);
    o.text(c.comment, 40);
    o.text(c.unit, 8);
    uint8_t id[4];
    std::memcpy(id, &c.ident, 4);
    for (uint8_t x : id) o.u8(x);
    o.zeros(12);
    o.i32(c.samples >= 0 ? c.samples : int32_t(c.words.size()));
    o.zeros(8);
    o.i16(c.mode), o.i32(0), o.i16(7), o.i32(c.osc_rate);
    o.f32(c.ref), o.f32(c.gain);
    o.i16(c.whole), o.i16(0);
    o.f32(c.frac), o.f32(3.5f), o.f32(0.25f);
    o.i16(c.ref_start), o.i16(c.ref_len);
    o.i32(-5);
    o.f32(c.poly);
    o.i32(cyc);
    for (int32_t k = 0; k <= cyc; ++k) o.i32(k * f.spc);
    for (uint16_t w : c.words) o.i16(w);
  }
  return o.b;
}

// Cycles of 8 samples at 2048 with 4096 at position 5.
std::vector<uint16_t> pulse_cycles(int cycles) {
  std::vector<uint16_t> w;
  for (int j = 0; j < cycles; ++j)
    for (int k = 0; k < 8; ++k) w.push_back(k == 5 ? 4096 : 2048);
  return w;
}

class Fevis : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fevis_testXXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string write(const char* name, const std::vector<uint8_t>& bytes) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return p;
  }
  std::vector<float> values(int id, const char* var, long n) {
    std::vector<float> v(static_cast<size_t>(n));
    long start = 0;
    EXPECT_GE(ncvarget(id, ncvarid(id, var), &start, &n, v.data()), 0) << var;
    return v;
  }
  std::string text_att(int id, int var, const char* name) {
    int type = 0, len = 0;
    if (ncattinq(id, var, name, &type, &len) < 0 || type != kChar) return "<none>";
    std::string s(size_t(len), '\0');
    ncattget(id, var, name, s.data());
    return s;
  }
  std::string dir_;
};

File two_channels() {
  File f;
  Chan p;
  p.words = pulse_cycles(3);
  Chan q;
  q.phys = 1, q.unit = "m/s", q.mode = 4, q.ref = 0, q.words.assign(24, 2047);
  f.chans = {p, q};
  return f;
}

}  // namespace

TEST_F(Fevis, CurrentLayoutConverted) {
  std::string in = write("a.fev", current(two_channels()));
  std::string nc = dir_ + "/a.nc";
  std::vector<std::string> shown;
  mdfconv::Hooks hooks;
  hooks.progress = [&](const std::string& s) { shown.push_back(s); };
  std::string why;
  ASSERT_EQ(fevis::fevis_to_netcdf(in, nc, 65547, hooks, &why), 1) << why;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], in + ": 0%");
  int id = ncopen(nc.c_str(), 0);
  ASSERT_GE(id, 0);
  long len = 0;
  ASSERT_GE(ncdiminq(id, ncdimid(id, "Samples"), nullptr, &len), 0);
  EXPECT_EQ(len, 16);  // cycles x samples per cycle
  // Signal mode 0: reference minus the window mean plus the sample.
  auto p = values(id, "Chan_1_bar", 16);
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(p[size_t(k)], k % 8 == 5 ? 11.0f : 1.0f) << k;
  // Signal mode 4: no 2047 offset.
  auto q = values(id, "Chan_2_m_s", 16);
  EXPECT_FLOAT_EQ(q[0], 2047 * 0.0048828125f);
  auto ca = values(id, "CA", 16);
  EXPECT_EQ(ca[3], 270.0f);
  int var = ncvarid(id, "CA");
  // The degree sign as UTF-8, which other programs read.
  EXPECT_EQ(text_att(id, var, "units"), std::string("\xC2\xB0KW\0", 5));
  EXPECT_EQ(text_att(id, var, "long_name"), std::string("Kurbelwinkel [\xC2\xB0KW]\0", 20));
  EXPECT_EQ(text_att(id, kGlobal, "Creator"), std::string("Korvane FEVIS Converter\0", 24));
  EXPECT_EQ(text_att(id, kGlobal, "UserName"), std::string("tester\0", 7));
  short cycles = 0, date[8] = {};
  int spc = 0;
  ncattget(id, kGlobal, "NumberOfCycles", &cycles);
  ncattget(id, kGlobal, "SamplesPerCycle", &spc);
  ncattget(id, kGlobal, "FevisFileDate", date);
  EXPECT_EQ(cycles, 2);
  EXPECT_EQ(spc, 8);
  EXPECT_EQ(date[7], 2017);
  var = ncvarid(id, "Chan_1_bar");
  int ident = 0, starts[3] = {};
  float poly = 0, xs[2] = {};
  ncattget(id, var, "Identifier", &ident);
  ncattget(id, var, "poly_expo", &poly);
  ncattget(id, var, "CycleStart", starts);
  ncattget(id, var, "XStart_XDelta", xs);
  EXPECT_EQ(ident, 0x01020304);  // the stored bytes as they are
  EXPECT_FLOAT_EQ(poly, 1.3f);
  EXPECT_EQ(starts[2], 16);
  EXPECT_EQ(xs[1], 90.0f);
  EXPECT_EQ(text_att(id, var, "C_format"), std::string("%.3lf\0", 6));
  EXPECT_EQ(text_att(id, ncvarid(id, "Chan_2_m_s"), "long_name"), std::string("Chan_2_m_s\0", 11));
  ncclose(id);
}

// Texts of a file written on Windows (Windows-1252): the comment and unit
// reach the netCDF attributes as UTF-8, as does the variable's name, made
// from the unit, which lm_nc gives back as the script's bytes.
TEST_F(Fevis, TextsBeyondAscii) {
  const std::string t = "\xE4 \xFC \xDF \x80 \xB7";  // "ä ü ß € ·"
  const std::string unit = "\xE4\xFC\xDF\x80\xB7";   // the unit field holds 8 bytes
  File f;
  Chan c;
  c.comment = t, c.unit = unit, c.words = pulse_cycles(2);
  f.chans = {c};
  std::string in = write("t.fev", current(f)), nc = dir_ + "/t.nc", why;
  ASSERT_EQ(fevis::fevis_to_netcdf(in, nc, 65547, {}, &why), 1) << why;
  int id = ncopen(nc.c_str(), 0);
  ASSERT_GE(id, 0);
  const std::string name = "Chan_1_" + unit;
  int var = ncvarid(id, name.c_str());
  ASSERT_GE(var, 0);
  const std::string z(1, '\0');
  const std::string u = "\xC3\xA4 \xC3\xBC \xC3\x9F \xE2\x82\xAC \xC2\xB7";
  const std::string u_unit = "\xC3\xA4\xC3\xBC\xC3\x9F\xE2\x82\xAC\xC2\xB7";
  EXPECT_EQ(text_att(id, var, "Comment"), u + z);
  EXPECT_EQ(text_att(id, var, "units"), u_unit + z);
  EXPECT_EQ(text_att(id, var, "long_name"), "Chan_1_" + u_unit + z);
  char back[kNameSize] = {};
  ASSERT_GE(ncvarinq(id, var, back, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(back), name);
  ncclose(id);
  std::ifstream file(nc, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(file), {}};
  EXPECT_NE(bytes.find("Chan_1_" + u_unit), std::string::npos);
}

TEST_F(Fevis, SignalModes) {
  const struct {
    int16_t mode;
    uint16_t raw;
    float gain, ref;
    double expected;
  } cases[] = {{2, 2047, 1, 0, 0},       {3, 2047, 1, 0, 0},        {4, 2047, 1, 0, 9.9951171875},
               {5, 2048, 2, 1, 1.009765625}, {6, 1047, 1, 0, -4.8828125}, {1, 100, 1, 7, 7}};
  for (const auto& c : cases) {
    File f;
    Chan ch;
    ch.mode = c.mode, ch.gain = c.gain, ch.ref = c.ref, ch.words.assign(24, c.raw);
    f.chans = {ch};
    std::string nc = dir_ + "/m.nc";
    ASSERT_EQ(fevis::fevis_to_netcdf(write("m.fev", current(f)), nc, 65547, {}), 1) << c.mode;
    int id = ncopen(nc.c_str(), 0);
    EXPECT_NEAR(values(id, "Chan_1_bar", 16)[9], c.expected, 1e-6) << c.mode;
    ncclose(id);
  }
  File bad;
  Chan ch;
  ch.mode = 7, ch.words.assign(24, 0);
  bad.chans = {ch};
  std::string why;
  EXPECT_EQ(fevis::fevis_to_netcdf(write("bad.fev", current(bad)), dir_ + "/bad.nc", 65547, {}, &why), 0);
  EXPECT_EQ(why, "signal mode 7");
  EXPECT_NE(access((dir_ + "/bad.nc").c_str(), F_OK), 0);
}

TEST_F(Fevis, CompressedSamples) {
  File f;
  f.compressed = 1;
  Chan c;
  // 0x2345: first word, a literal 0x345; 0x2841: +1, -1; 0x1FFF ignored
  // in literal mode; 0x6... six 2-bit deltas; 0x4... four 3-bit deltas.
  c.words = {0x2345, 0x2841, 0x0100, 0x1FFF, 0x6555, 0x4FFF, 0x4007};
  c.samples = 14;
  f.cycles = 1;
  f.spc = 7;
  f.chans = {c};
  fevis::Reader r;
  auto bytes = current(f);
  r.open_memory(bytes.data(), bytes.size());
  ASSERT_TRUE(r.read_header());
  fevis::Channel ch;
  ASSERT_TRUE(r.channel(0, &ch));
  std::vector<int16_t> s(14);
  int64_t got = 0;
  ASSERT_TRUE(r.samples(ch, 0, 14, s.data(), &got)) << r.error();
  ASSERT_EQ(got, 14);
  std::vector<int16_t> want = {0x345, 0x346, 0x345, 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106,
                               0x103, 0x100, 0xFD, 0xFA};
  EXPECT_EQ(s, want);
  // From a later start index; and a start past the samples fails.
  ASSERT_TRUE(r.samples(ch, 3, 2, s.data(), &got));
  EXPECT_EQ(got, 2);
  EXPECT_EQ(s[0], 0x100);
  EXPECT_FALSE(r.samples(ch, 14, 1, s.data(), &got));
  // A channel claiming more samples than its words give fails.
  f.chans[0].samples = 40;
  bytes = current(f);
  fevis::Reader r2;
  r2.open_memory(bytes.data(), bytes.size());
  ASSERT_TRUE(r2.read_header());
  EXPECT_FALSE(r2.channel(0, &ch));
}

TEST_F(Fevis, HeaderVersions) {
  File f = two_channels();
  f.version = 15;
  EXPECT_FALSE(fevis::is_fevis_file(write("v15.fev", current(f))));
  f.version = 9;
  std::string p = write("v9.fev", current(f));
  ASSERT_TRUE(fevis::is_fevis_file(p));
  fevis::Reader r;
  ASSERT_TRUE(r.open(p));
  ASSERT_TRUE(r.read_header());
  EXPECT_EQ(r.header().samples_per_cycle, 8);
  EXPECT_EQ(r.header().number_of_cycles(), 8);  // both from the int16 at 164
  f.version = 14;
  f.data_format = 2;
  std::string why;
  EXPECT_EQ(fevis::fevis_to_netcdf(write("df2.fev", current(f)), dir_ + "/df2.nc", 65547, {}, &why), 0);
  EXPECT_NE(access((dir_ + "/df2.nc").c_str(), F_OK), 0);
  EXPECT_FALSE(fevis::is_fevis_file(dir_ + "/missing.fev"));
}

TEST_F(Fevis, RecorderModeAndReferenceFromTheEnvironment) {
  File f = two_channels();
  f.recorder = 1;
  f.chans[0].mode = 2;
  std::string nc = dir_ + "/r.nc";
  setenv("fevisaddrefchan02", "5.5", 1);
  ASSERT_EQ(fevis::fevis_to_netcdf(write("r.fev", current(f)), nc, 65547, {}), 1);
  unsetenv("fevisaddrefchan02");
  int id = ncopen(nc.c_str(), 0);
  long len = 0;
  ncdiminq(id, ncdimid(id, "Samples"), nullptr, &len);
  EXPECT_EQ(len, 24);  // the sample count in recorder mode
  auto q = values(id, "Chan_2_m_s", 24);
  EXPECT_FLOAT_EQ(q[0], 5.5f);  // mode 2 with the reference from the environment
  EXPECT_TRUE(std::isnan(q[20]));  // two cycles computed, the rest NaN
  float xs[2];
  ncattget(id, ncvarid(id, "Chan_1_bar"), "XStart_XDelta", xs);
  EXPECT_EQ(xs[1], 50000.0f);
  EXPECT_LT(ncvarid(id, "CA"), 0);  // no channel in signal mode 0
  // The attributes show the mode and reference the values were computed
  // with: channel 2's from the environment, channel 1's (and the global
  // copy of channel 1's) from the header.
  struct {
    int var;
    short mode;
    float ref;
  } used[] = {{ncvarid(id, "Chan_2_m_s"), 2, 5.5f}, {ncvarid(id, "Chan_1_bar"), 2, 1.0f}, {-1, 2, 1.0f}};
  for (const auto& u : used) {
    short mode = -1;
    float ref = -1;
    EXPECT_EQ(ncattget(id, u.var, "SignalMode", &mode), 0) << u.var;
    EXPECT_EQ(ncattget(id, u.var, "ref_wert", &ref), 0) << u.var;
    EXPECT_EQ(mode, u.mode) << u.var;
    EXPECT_EQ(ref, u.ref) << u.var;
  }
  ncclose(id);
}

// The older layout: header fields in sequence, channels one after another
// without offsets.
TEST_F(Fevis, OlderLayout) {
  Be o;
  o.zeros(10);
  o.text("old", 16);
  for (int k = 0; k < 8; ++k) o.i16(k);
  o.zeros(16);
  o.i16(3), o.i16(4), o.i16(6);               // test, measurement, version 6
  o.u8(0x87), o.u8(0x77), o.u8(0x67), o.u8(0x57);
  o.i32(0);                                   // not compressed
  o.i32(0);                                   // data format mode
  o.i16(2), o.zeros(2), o.i16(3), o.i16(720), o.i16(8);  // channels, cycles, crank angle, samples per cycle
  o.f32(2000), o.u8(0), o.zeros(4), o.f32(0), o.zeros(24);
  for (int c = 0; c < 2; ++c) {
    o.zeros(4);                                // version 5 and 6 skip the sample count
    o.f32(c ? 2.0f : 1.0f), o.f32(1.0f), o.zeros(2), o.i16(0), o.zeros(2), o.f32(0);
    o.f32(3.5f), o.f32(0.25f);
    o.i16(c ? 2 : 0), o.zeros(2);
    o.u8(3), o.text("bar", 3);
    for (uint16_t w : pulse_cycles(3)) o.i16(w);
  }
  std::string in = write("old.fev", o.b);
  std::string nc = dir_ + "/old.nc";
  std::string why;
  ASSERT_EQ(fevis::fevis_to_netcdf(in, nc, 65547, {}, &why), 1) << why;
  int id = ncopen(nc.c_str(), 0);
  auto a = values(id, "Chan_1_bar", 16);
  // Reference window of 8 degrees, under one sample here: the first 8
  // samples instead, mean 2304 x k.
  EXPECT_FLOAT_EQ(a[5], 9.75f);
  EXPECT_FLOAT_EQ(a[0], -0.25f);
  auto b = values(id, "Chan_2_bar", 16);
  EXPECT_FLOAT_EQ(b[0], 2.0f + 1.0f * 0.0048828125f);  // mode 2: (2048 - 2047) x k + ref
  ncclose(id);
}

// Every cut of a file, and some damaged counts, give 0, never a crash.
TEST_F(Fevis, DamagedFiles) {
  File f = two_channels();
  auto whole = current(f);
  for (size_t cut = 0; cut + 1 < whole.size(); cut += 3) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
    int id = nccreate_diskless("cut.nc");
    ASSERT_GE(id, 0);
    EXPECT_EQ(fevis::fevis_to_open_netcdf(part.data(), part.size(), id), 0) << cut;
    ncabort(id);
  }
  f.cycles = 30000;
  f.spc = 30000;
  auto huge = current(f);
  int id = nccreate_diskless("huge.nc");
  EXPECT_EQ(fevis::fevis_to_open_netcdf(huge.data(), huge.size(), id), 0);
  ncabort(id);
}

// Sizes the header claims are checked against the file before anything is
// allocated for them: no cycles and a billion and a half samples per cycle.
TEST_F(Fevis, ClaimedSizesBeyondTheFileAreRefused) {
  File f = two_channels();
  f.cycles = 0;
  f.spc = 1700000000;
  std::string in = write("claim.fev", current(f));
  std::string why;
  EXPECT_EQ(fevis::fevis_to_netcdf(in, dir_ + "/claim.nc", 65547, mdfconv::Hooks{}, &why), 0);
  EXPECT_NE(why.find("samples per cycle"), std::string::npos) << why;
}

// The script tests' fixture is this test's file, kept in the tree;
// KV_UPDATE_FIXTURES=1 writes it anew.
TEST(FevisFixture, ScriptFixtureIsTheBuiltFile) {
  std::string p = std::string(SOURCE_DIR) + "/tests/data/pulse.fev";
  auto bytes = current(two_channels());
  if (const char* u = std::getenv("KV_UPDATE_FIXTURES"); u && *u == '1')
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> kept(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(kept, bytes);
}
