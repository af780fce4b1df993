// MDF to netCDF over a hand-assembled file, read back through the netCDF
// access layer: dimensions, names, attributes, values, and the file that
// never appears when the conversion fails or is cancelled.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "event/event_log.h"
#include "mdf/mdf_convert.h"
#include "mdf_bytes.h"
#include "nc/lm_nc.h"

using namespace mdftest;
using namespace lm_nc;

namespace {

// Group 1: time (with two trigger events), two channels named n.mot, one
// without a conversion block; group 2 has no records.
std::vector<uint8_t> engine_file() {
  DataGroup a;
  Group g;
  // Five bytes hold the 16-bit time and three 8-bit channels at bits 16, 24 and 32. The loop that
  // fills `a.data` has to keep this order and these widths.
  g.record_size = 5, g.records = 1500, g.comment = "engine";
  Chan t;
  t.name = "time", t.type = 1, t.bits = 16, t.conv = 0, t.params = {0, 0.01}, t.unit = "s";
  t.description = "sample time";
  Chan n1;
  n1.name = "n.mot", n1.first_bit = 16, n1.bits = 8, n1.conv = 0, n1.params = {0, 10}, n1.unit = "rpm";
  n1.comment = "speed";
  // The copy keeps the name and unit, which gives two channels the same name in one group. Only
  // the position, conversion and comment differ.
  Chan n2 = n1;
  n2.first_bit = 24, n2.params = {1, 1}, n2.comment = "";
  Chan raw;
  raw.name = "raw.x", raw.first_bit = 32, raw.bits = 8;
  g.chans = {t, n1, n2, raw};
  a.groups.push_back(g);
  for (int r = 0; r < 1500; ++r) {
    le(a.data, uint16_t(r));
    a.data.push_back(uint8_t(r % 200));
    a.data.push_back(uint8_t(r % 7));
    a.data.push_back(uint8_t(255 - r % 256));
  }
  // Three doubles per event, so this makes two events: the first values, 1.0 and 4.0, are read
  // back as trigger times and the last, 2.0 and 1.5, as post times.
  a.has_trigger = true, a.triggers = {1.0, 0.5, 2.0, 4.0, 0.25, 1.5}, a.trigger_comment = "rising";
  DataGroup b;
  Group e;
  e.record_size = 1;
  Chan k;
  // The name starts with a digit and ends in a byte beyond ASCII, which the variable name has to
  // cope with. The conversion turns raw 0 into 3 + 1 * 0 = 3, the value expected for this group
  // without records.
  k.name = "2nd\xE4", k.conv = 0, k.params = {3, 1}, k.unit = "bar";
  e.chans = {k};
  b.groups.push_back(e);
  return build({a, b}, 0, "bench run");
}

// Gives each test a new directory that at first holds only the input file, so counting its files
// shows whether a conversion left anything behind. The directory is removed after the test.
class Convert : public ::testing::Test {
 protected:
  void SetUp() override {
    event_log_set_echo(0);
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/mdf_ncXXXXXX";
    dir_ = mkdtemp(tmpl);
    mdf_ = dir_ + "/engine.dat";
    auto bytes = engine_file();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test opens it.
    std::ofstream(mdf_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  int files_in_dir() {
    // The count comes back as the shell's exit status, which holds only 0 to 255. `ls -A` also
    // lists names starting with a dot, so hidden temporary files are counted.
    std::string cmd = "exit $(ls -A '" + dir_ + "' | wc -l)";
    return WEXITSTATUS(std::system(cmd.c_str()));
  }
  std::string text_att(int id, int var, const char* name) {
    int type = 0, len = 0;
    if (ncattinq(id, var, name, &type, &len) < 0 || type != kChar) return "<none>";
    std::string s(size_t(len), '\0');
    ncattget(id, var, name, s.data());
    return s;
  }
  std::string dir_, mdf_;
};

}  // namespace

TEST_F(Convert, LayoutAttributesAndValues) {
  std::string nc = dir_ + "/engine.nc";
  std::vector<std::string> shown;
  mdfconv::Hooks hooks;
  hooks.progress = [&](const std::string& s) { shown.push_back(s); };
  std::string why;
  ASSERT_EQ(mdfconv::mdf_to_netcdf(mdf_, nc, 65547, hooks, &why), 1) << why;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], mdf_ + ", Group: 1, DataRead: 0");
  // The input and the finished netCDF file; a leftover temporary file would make it three.
  EXPECT_EQ(files_in_dir(), 2);

  int id = ncopen(nc.c_str(), 0);
  ASSERT_GE(id, 0);
  long len = 0;
  char name[kNameSize];
  ASSERT_GE(ncdiminq(id, ncdimid(id, "group1"), name, &len), 0);
  EXPECT_EQ(len, 1500);
  ASSERT_GE(ncdiminq(id, ncdimid(id, "group2"), name, &len), 0);
  EXPECT_EQ(len, 1);  // a group without records
  EXPECT_EQ(text_att(id, kGlobal, "Origin"), mdf_ + '\0');
  // The length is given because a string built from a literal alone stops at the first zero byte,
  // and the stored zero would go unchecked.
  EXPECT_EQ(text_att(id, kGlobal, "Creator"), std::string("Korvane-MDF Converter 2.2.4\0", 28));
  EXPECT_EQ(text_att(id, kGlobal, "Date"), std::string("05:03:2024\0", 11));
  EXPECT_EQ(text_att(id, kGlobal, "Text"), std::string("bench run\0", 10));
  EXPECT_EQ(text_att(id, kGlobal, "Name"), std::string("Tester\0", 7));
  EXPECT_EQ(text_att(id, kGlobal, "Group1_Comment"), std::string("engine\0", 7));
  // An empty group comment still yields an attribute holding one zero byte, whereas a channel
  // without a conversion block has no `units` at all.
  EXPECT_EQ(text_att(id, kGlobal, "Group2_Comment"), std::string("\0", 1));

  // The second channel with the same name gets a 0 appended, and the dots become underscores. The
  // `title` attribute keeps the original spelling.
  int n1 = ncvarid(id, "G1_n_mot"), n2 = ncvarid(id, "G1_n_mot0"), raw = ncvarid(id, "G1_raw_x");
  int time = ncvarid(id, "G1_time"), second = ncvarid(id, "G2_2nda");
  ASSERT_GE(n1, 0);
  ASSERT_GE(n2, 0);
  ASSERT_GE(raw, 0);
  ASSERT_GE(time, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(text_att(id, n1, "title"), std::string("n.mot\0", 6));
  EXPECT_EQ(text_att(id, n1, "units"), std::string("rpm\0", 4));
  EXPECT_EQ(text_att(id, n1, "long_name"), std::string("n.mot [rpm]\0", 12));
  EXPECT_EQ(text_att(id, n1, "Comment"), std::string("speed\0", 6));
  EXPECT_EQ(text_att(id, n1, "Type"), std::string("Data Channel\0\0", 14));
  EXPECT_EQ(text_att(id, raw, "units"), "<none>");
  // Without a unit the long name is the group prefix and the channel name, with the dot kept; with
  // a unit it is the name and the unit in brackets.
  EXPECT_EQ(text_att(id, raw, "long_name"), std::string("G1_raw.x\0", 9));
  EXPECT_EQ(text_att(id, time, "Type"), std::string("Time Channel\0\0", 14));
  EXPECT_EQ(text_att(id, time, "Description"), std::string("sample time\0", 12));
  EXPECT_EQ(text_att(id, time, "tr_condition"), std::string("rising\0", 7));
  double trig[2] = {}, post[2] = {};
  ASSERT_EQ(ncattget(id, time, "tr_trig_time", trig), 0);
  ASSERT_EQ(ncattget(id, time, "tr_trig_post", post), 0);
  EXPECT_EQ(trig[1], 4.0);
  EXPECT_EQ(post[1], 1.5);
  short wc = 0;
  ASSERT_EQ(ncattget(id, time, "tr_wincount", &wc), 0);
  EXPECT_EQ(wc, 2);
  EXPECT_EQ(text_att(id, n1, "tr_condition"), "<none>");
  double scale = 0;
  ASSERT_EQ(ncattget(id, n1, "scale_factor", &scale), 0);
  // The channel's factor of 10 is already applied to the stored values, so the scale has to be 1
  // or readers would apply it twice.
  EXPECT_EQ(scale, 1.0);

  int type = 0;
  ncvarinq(id, time, nullptr, &type, nullptr, nullptr, nullptr);
  EXPECT_EQ(type, kFloat);
  std::vector<float> v(1500);
  long start = 0, count = 1500;
  ASSERT_EQ(ncvarget(id, n1, &start, &count, v.data()), 0);
  // 1234 % 200 = 34, times 10 gives 340.
  EXPECT_EQ(v[1234], float(1234 % 200 * 10));
  ASSERT_EQ(ncvarget(id, time, &start, &count, v.data()), 0);
  EXPECT_FLOAT_EQ(v[1499], 14.99f);
  ASSERT_EQ(ncvarget(id, raw, &start, &count, v.data()), 0);
  // 1030 % 256 = 6, so the raw value 249 arrives unchanged.
  EXPECT_EQ(v[1030], float(255 - 1030 % 256));
  float one = 0;
  count = 1;
  ASSERT_EQ(ncvarget(id, second, &start, &count, &one), 0);
  EXPECT_EQ(one, 3.0f);  // the conversion of a zero raw value
  ncclose(id);
}

// Channel texts of a measurement file written on Windows (Windows-1252)
// reach the netCDF attributes as UTF-8, which other programs read, from
// both writers; the variable's name is made of ASCII letters.
TEST_F(Convert, TextsBeyondAsciiGoAsUtf8) {
  const std::string t = "\xE4 \xFC \xDF \x80 \xB7";  // "ä ü ß € ·"
  const std::string u = "\xC3\xA4 \xC3\xBC \xC3\x9F \xE2\x82\xAC \xC2\xB7";
  DataGroup a;
  Group g;
  g.record_size = 1, g.records = 3, g.comment = t;
  Chan c;
  c.name = t, c.conv = 0, c.params = {0, 1}, c.unit = t, c.comment = t, c.description = t;
  g.chans = {c};
  a.groups.push_back(g);
  a.data = {1, 2, 3};
  auto bytes = build({a}, 0, t);
  std::string in = dir_ + "/texts.dat";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  for (int mode : {65547, 0}) {
    std::string nc = dir_ + "/texts" + std::to_string(mode) + ".nc", why;
    ASSERT_EQ(mdfconv::mdf_to_netcdf(in, nc, mode, {}, &why), 1) << why;
    int id = ncopen(nc.c_str(), 0);
    ASSERT_GE(id, 0);
    // Each of the nine characters becomes one: the letters turn into a, u and s, while the spaces,
    // the euro sign and the dot turn into underscores.
    int var = ncvarid(id, "G1_a_u_s____");
    ASSERT_GE(var, 0) << mode;
    const std::string z(1, '\0');
    EXPECT_EQ(text_att(id, kGlobal, "Text"), u + z);
    EXPECT_EQ(text_att(id, kGlobal, "Group1_Comment"), u + z);
    for (const char* name : {"title", "units", "Comment", "Description"})
      EXPECT_EQ(text_att(id, var, name), u + z) << name << " " << mode;
    EXPECT_EQ(text_att(id, var, "long_name"), u + " [" + u + "]" + z);
    ncclose(id);
  }
}

TEST_F(Convert, DoubleTime) {
  std::string nc = dir_ + "/t.nc";
  mdfconv::Hooks hooks;
  hooks.double_time = true;
  ASSERT_EQ(mdfconv::mdf_to_netcdf(mdf_, nc, 65547, hooks), 1);
  int id = ncopen(nc.c_str(), 0);
  int type = 0;
  ncvarinq(id, ncvarid(id, "G1_time"), nullptr, &type, nullptr, nullptr, nullptr);
  EXPECT_EQ(type, kDouble);
  double v = 0;
  long at = 1499;
  ncvarget1(id, ncvarid(id, "G1_time"), &at, &v);
  // An exact comparison: a value that had passed through float would differ from 14.99 as a
  // double.
  EXPECT_EQ(v, 14.99);
  ncclose(id);
}

// No netCDF file, and no temporary one, after a failure or a cancel; an
// existing file stays as it was.
TEST_F(Convert, NothingLeftBehind) {
  std::string nc = dir_ + "/out.nc";
  mdfconv::Hooks cancel;
  // Asks to stop the first time the converter checks.
  cancel.cancel = [] { return true; };
  std::string why;
  EXPECT_EQ(mdfconv::mdf_to_netcdf(mdf_, nc, 65547, cancel, &why), 0);
  EXPECT_EQ(why, "cancelled");
  // Only the input is left. The same count after the missing input shows that failing to open
  // leaves nothing either.
  EXPECT_EQ(files_in_dir(), 1);
  EXPECT_EQ(mdfconv::mdf_to_netcdf(dir_ + "/missing.dat", nc, 65547, {}, &why), 0);
  EXPECT_EQ(why, "could not open file " + dir_ + "/missing.dat");
  EXPECT_EQ(files_in_dir(), 1);
  {
    std::ofstream(nc) << "keep";
  }
  EXPECT_EQ(mdfconv::mdf_to_netcdf(mdf_, nc, 4, {}, &why), 0);  // no clobber
  EXPECT_EQ(files_in_dir(), 2);
  std::ifstream in(nc);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  EXPECT_EQ(mdfconv::mdf_to_netcdf(mdf_, nc, 65547, {}, &why), 1);  // replaced
  struct stat st;
  ASSERT_EQ(stat(nc.c_str(), &st), 0);
  // The mask can only be read by setting it, so it is set to 0 and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  // The replaced file has the permissions of a normally created one: a mask of 022 gives 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// Covers the rules for names: a leading digit gets an underscore in front, umlauts and sharp s
// become plain letters, other characters become underscores, an empty name stays empty, and long
// names are cut to 125 characters.
TEST(ValidName, Cases) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"G1_n.mot", "G1_n_mot"},
               {"1abc", "_1abc"},
               {"\xC4\xD6\xDC\xE4\xF6\xFC\xDF", "AOUaous"},
               {"a b/c\xB0", "a_b_c_"},
               {"", ""}};
  for (auto& c : cases) EXPECT_EQ(mdfconv::valid_name(c.in), c.out) << c.in;
  EXPECT_EQ(mdfconv::valid_name(std::string(200, 'x')).size(), 125u);
}

// The script tests' fixture is this test's file, kept in the tree;
// KV_UPDATE_FIXTURES=1 writes it anew.
TEST(Fixture, ScriptFixtureIsTheBuiltFile) {
  std::string p = std::string(SOURCE_DIR) + "/tests/data/engine.dat";
  auto bytes = engine_file();
  // Writing comes before reading, so an updating run compares against the new file. Without the
  // variable, a change to `engine_file` fails here until the fixture is renewed.
  if (const char* u = std::getenv("KV_UPDATE_FIXTURES"); u && *u == '1')
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> kept(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(kept, bytes);
}

namespace {

// The file written again by libnetcdf from what it reads in `from`: the
// same dimensions, attributes and variables in the same order, then every
// variable's values (no fill values, as the converter asks).
bool relay_through_libnetcdf(const std::string& from, const std::string& to, int mode) {
  int in = ncopen(from.c_str(), 0), out = nccreate(to.c_str(), mode);
  if (in < 0 || out < 0) return false;
  int ndims = 0, nvars = 0, ngatts = 0, recdim = -1;
  ncinquire(in, &ndims, &nvars, &ngatts, &recdim);
  char name[kNameSize];
  auto copy_atts = [&](int var, int count) {
    for (int k = 0; k < count; ++k) {
      int type = 0, len = 0;
      ncattname(in, var, k, name);
      ncattinq(in, var, name, &type, &len);
      // Eight bytes per element fit the widest type, double, and the extra byte keeps the buffer
      // from being empty for an attribute of length 0.
      std::vector<char> v(size_t(len) * 8 + 1);
      ncattget(in, var, name, v.data());
      if (ncattput(out, var, name, type, len, v.data()) < 0) return false;
    }
    return true;
  };
  for (int d = 0; d < ndims; ++d) {
    long len = 0;
    ncdiminq(in, d, name, &len);
    // The new id has to equal the old one, because the variables below are defined with the
    // dimension ids read from the input.
    if (ncdimdef(out, name, len) != d) return false;
  }
  if (!copy_atts(kGlobal, ngatts)) return false;
  std::vector<long> lengths(static_cast<size_t>(nvars));
  std::vector<int> types(static_cast<size_t>(nvars));
  for (int v = 0; v < nvars; ++v) {
    int nd = 0, dims[kMaxVarDims], natts = 0;
    ncvarinq(in, v, name, &types[size_t(v)], &nd, dims, &natts);
    if (nd != 1 || ncvardef(out, name, types[size_t(v)], 1, dims) != v || !copy_atts(v, natts)) return false;
    // The length is looked up last because this call overwrites `name`, which until then holds the
    // variable's name.
    ncdiminq(in, dims[0], name, &lengths[size_t(v)]);
  }
  ncsetfill(out, kNoFill);
  // Definitions end here; in a classic file the values can only be written after this call.
  if (ncendef(out) < 0) return false;
  for (int v = 0; v < nvars; ++v) {
    long start = 0, count = lengths[size_t(v)];
    // Used as raw storage: 8 bytes per value are enough for both float and double variables, and
    // the data is passed on in the variable's own type.
    std::vector<double> values(static_cast<size_t>(count));
    if (ncvarget(in, v, &start, &count, values.data()) < 0 ||
        ncvarput(out, v, &start, &count, values.data()) < 0)
      return false;
  }
  ncclose(in);
  // Closing writes out what is still buffered, so its status counts as part of the result. The
  // bytes may only be compared after this.
  return ncclose(out) >= 0;
}

// Reads in binary mode and keeps zero bytes, so the strings compare the complete files.
std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The classic files are written without libnetcdf: they must be the bytes
// libnetcdf writes for the same content (header layout, attribute order,
// variable offsets, big-endian values, the group without records).
TEST_F(Convert, ClassicFilesAreTheBytesLibnetcdfWrites) {
  for (int mode : {0, 65547}) {
    for (bool double_time : {false, true}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + (double_time ? ", double time" : ""));
      const std::string nc = dir_ + "/ours.nc", ref = dir_ + "/ref.nc";
      mdfconv::Hooks hooks;
      hooks.double_time = double_time;
      std::string why;
      ASSERT_EQ(mdfconv::mdf_to_netcdf(mdf_, nc, mode, hooks, &why), 1) << why;
      std::remove(ref.c_str());
      // The reference is made from our own output, so this checks the layout and encoding of the
      // file; whether the values are right is for the tests above.
      ASSERT_TRUE(relay_through_libnetcdf(nc, ref, mode));
      const std::string ours = bytes_of(nc), theirs = bytes_of(ref);
      // 1500 records of 4 channels at 4 bytes are 24000 bytes. This keeps two empty or cut-off
      // files from passing as equal.
      EXPECT_GT(ours.size(), 1500u * 4 * 4);
      EXPECT_EQ(ours.size(), theirs.size());
      // Comparing inside EXPECT_TRUE reports only true or false, where EXPECT_EQ would print both
      // binary files on a mismatch.
      EXPECT_TRUE(ours == theirs);
    }
  }
}
