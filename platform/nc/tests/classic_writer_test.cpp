// The classic writer against libnetcdf: the same definitions and values
// give the same bytes, in both classic versions.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nc/classic_writer.h"
#include "nc/lm_nc.h"

namespace fs = std::filesystem;

namespace {

// The process id keeps test runs going on at once in separate directories. The path is rebuilt on
// each call and nothing is created here, so a test calls create_directories before it writes.
fs::path temp_dir() { return fs::temp_directory_path() / ("classic_writer_test_" + std::to_string(getpid())); }

// TearDown runs once, after the last test, so files of one test stay on disk while the others run.
// remove_all takes a missing directory as nothing to do.
struct RemoveTempDir : ::testing::Environment {
  void TearDown() override { fs::remove_all(temp_dir()); }
};
// GoogleTest takes ownership of the environment and deletes it itself. The variable exists only so
// that the registration runs during static initialization, before the tests start.
[[maybe_unused]] auto* const g_cleanup = ::testing::AddGlobalTestEnvironment(new RemoveTempDir);

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `count` is in elements of `type`, not bytes: two doubles have a count of 2 and 16 bytes of
// values.
struct Att {
  int var;  // kGlobal or a variable
  std::string name;
  int type;
  std::vector<uint8_t> values;  // native bytes
  int count;
};
// `dims` holds positions in File::dims. They serve as dimension ids in both libraries, so this
// relies on ids being handed out from 0 in the order of definition.
struct Var {
  std::string name;
  int type;
  std::vector<int> dims;
};
// `start` and `count` are single numbers, passed by address where libnetcdf expects one entry per
// dimension, so a Put suits only variables of one dimension.
struct Put {
  int var;
  long start, count;
  std::vector<uint8_t> values;  // native bytes
};
// One case, replayed call for call by write_with_libnetcdf and write_with_writer. Both walk the
// lists in the same order: dimensions, variables, attributes, then values.
struct File {
  const char* what;
  std::vector<std::pair<std::string, long>> dims;
  std::vector<Var> vars;
  std::vector<Att> atts;  // after the variables they belong to
  std::vector<Put> puts;
};

template <class T>
std::vector<uint8_t> raw(std::initializer_list<T> v) {
  // The bytes stay in the machine's order, and T must have the size of the netCDF type they are
  // paired with.
  std::vector<uint8_t> r(v.size() * sizeof(T));
  std::memcpy(r.data(), std::data(v), r.size());
  return r;
}

void write_with_libnetcdf(const File& f, const std::string& path, int mode) {
  int id = lm_nc::nccreate(path.c_str(), mode);
  ASSERT_GE(id, 0);
  for (const auto& d : f.dims) ASSERT_GE(lm_nc::ncdimdef(id, d.first.c_str(), d.second), 0);
  for (const Var& v : f.vars)
    ASSERT_GE(lm_nc::ncvardef(id, v.name.c_str(), v.type, int(v.dims.size()), v.dims.data()), 0);
  for (const Att& a : f.atts)
    ASSERT_GE(lm_nc::ncattput(id, a.var, a.name.c_str(), a.type, a.count, a.values.data()), 0);
  // This comes before ncendef, which would otherwise write fill values into the variables as it
  // leaves define mode, including those that no Put reaches.
  lm_nc::ncsetfill(id, lm_nc::kNoFill);
  ASSERT_GE(lm_nc::ncendef(id), 0);
  for (const Put& p : f.puts) ASSERT_GE(lm_nc::ncvarput(id, p.var, &p.start, &p.count, p.values.data()), 0);
  ASSERT_GE(lm_nc::ncclose(id), 0);
}

void write_with_writer(const File& f, const std::string& path, int version) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  lm_nc::ClassicWriter w(version);
  for (const auto& d : f.dims) w.add_dim(d.first, uint64_t(d.second));
  for (const Var& v : f.vars) w.add_var(v.name, v.type, v.dims);
  for (const Att& a : f.atts) w.add_att(a.var, a.name, a.type, size_t(a.count), a.values.data());
  std::string why;
  // EXPECT instead of ASSERT from here on, so that a failure still reaches close(fd).
  EXPECT_TRUE(w.write_header(fd, &why)) << why;
  for (const Put& p : f.puts) EXPECT_TRUE(w.put(p.var, uint64_t(p.start), uint64_t(p.count), p.values.data()));
  // put may only gather values in memory, so finish has to come before the descriptor is closed.
  EXPECT_TRUE(w.finish());
  close(fd);
}

// Definitions and values beyond the writer's buffers: thousands of
// variables with names of every length modulo 4, their attributes given
// right after each (and some much later), 2 MB of them and attributes of
// 600 KB, and a double variable of 560 KB that starts 4 bytes into a piece
// of the file and is written in one call.
File beyond_the_buffers() {
  File f{"beyond the writer's buffers", {{"n", 70000}, {"m", 5}}, {}, {}, {}};
  // Five floats take 20 bytes, which is not a multiple of the 8 bytes of the doubles defined next.
  f.vars.push_back({"f", lm_nc::kFloat, {1}});
  f.vars.push_back({"big", lm_nc::kDouble, {0}});
  f.puts.push_back({0, 0, 5, raw<float>({1, 2, 3, 4, 5})});
  std::vector<double> big(70000);
  // Neighbouring values differ (-7, -6.75, -6.5 and so on), so a piece written at the wrong place
  // changes the bytes. Steps of a quarter are exact in a double.
  for (size_t k = 0; k < big.size(); ++k) big[k] = double(k) * 0.25 - 7;
  f.puts.push_back({1, 0, long(big.size()), std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(big.data()),
                                                                  reinterpret_cast<const uint8_t*>(big.data() + big.size()))});
  for (int k = 0; k < 3000; ++k) {
    const int var = int(f.vars.size());
    // The lengths for k = 0 to 3 are 2, 3, 4 and 5 ("v0", "vx1", "vxx2", "vxxx3"), which already
    // covers each remainder modulo 4 and so each amount of name padding.
    const std::string name = "v" + std::string(size_t(k % 7), 'x') + std::to_string(k);
    // Every third variable is of shorts: its 5 values take 10 bytes and need 2 of padding, while
    // the floats need none.
    f.vars.push_back({name, k % 3 ? lm_nc::kFloat : lm_nc::kShort, {1}});
    const std::string title = name + std::string(700, char('a' + k % 26));  // 2 MB of definitions in all
    f.atts.push_back({var, "title", lm_nc::kChar, std::vector<uint8_t>(title.begin(), title.end()), int(title.size())});
    f.atts.push_back({var, "scale_factor", lm_nc::kDouble, raw<double>({double(k)}), 1});
    // Six attributes (k = 0, 500, up to 2500) go to variable 0 after those of later variables. The
    // header keeps attributes inside their variable's entry, so the writer cannot simply append
    // them in the order given.
    if (k % 500 == 0) f.atts.push_back({0, "later" + std::to_string(k), lm_nc::kShort, raw<short>({short(k)}), 1});
  }
  // 600001 is one more than a multiple of 4, so 3 bytes of padding follow the value.
  f.atts.push_back({lm_nc::kGlobal, "long", lm_nc::kChar, std::vector<uint8_t>(600001, 'L'), 600001});
  // Variable 5 is the one made with k = 3, as two variables precede the loop. The 150001 elements
  // of 4 bytes have every byte equal to 3, so their byte order does not matter here.
  f.atts.push_back({5, "long", lm_nc::kLong, std::vector<uint8_t>(4 * 150001, 3), 150001});
  f.atts.push_back({lm_nc::kGlobal, "after", lm_nc::kByte, raw<uint8_t>({1, 2, 3}), 3});
  f.puts.push_back({2, 0, 5, raw<short>({1, 2, 3, 4, 5})});
  // Variable 3 (k = 1) has 5 floats; this writes elements 1 to 3 and leaves the first and last
  // unwritten.
  f.puts.push_back({3, 1, 3, raw<float>({9, 8, 7})});
  return f;
}

}  // namespace

TEST(ClassicWriter, VersionOfCreateMode) {
  const struct {
    int mode, version;
  } cases[] = {{0, 1},     {4, 1},      {0x800, 1},  {0x100, 1}, {65547, 2}, {0x8, 2},
               {0x200, 2}, {0x204, 2},  {0x20, 0},   {0x1000, 0}, {0x1100, 0}, {0x4000, 0}};
  // The mode is printed in decimal on failure, so 0x800 shows as 2048.
  for (const auto& c : cases) EXPECT_EQ(lm_nc::classic_version(c.mode), c.version) << c.mode;
}

TEST(ClassicWriter, SameBytesAsLibnetcdf) {
  const std::string text = "odd text";  // 9 bytes with its terminator
  const File files[] = {
      {"global attributes only",
       {},
       {},
       {{lm_nc::kGlobal, "Origin", lm_nc::kChar, raw<char>({'a', 'b', 'c', 0}), 4},
        {lm_nc::kGlobal, "x", lm_nc::kDouble, raw<double>({1.5, -2e300}), 2},
        {lm_nc::kGlobal, "wins", lm_nc::kShort, raw<short>({-3}), 1},
        {lm_nc::kGlobal, "empty", lm_nc::kChar, {}, 0}},
       {}},
      {"variables, partly written, one never",
       {{"group1", 5}, {"group2", 1}, {"odd", 3}},
       {{"G1_time", lm_nc::kDouble, {0}},
        {"G1_speed", lm_nc::kFloat, {0}},
        {"G2_never", lm_nc::kFloat, {1}},
        {"s", lm_nc::kShort, {2}},
        {"G2_last", lm_nc::kFloat, {1}}},
       {{0, "title", lm_nc::kChar, std::vector<uint8_t>(text.begin(), text.end() + 1), 9},
        {lm_nc::kGlobal, "Group1_Comment", lm_nc::kChar, raw<char>({0}), 1},
        {1, "scale_factor", lm_nc::kDouble, raw<double>({1.0}), 1},
        {1, "Type", lm_nc::kChar, std::vector<uint8_t>(14, 'D'), 14},
        {3, "w", lm_nc::kShort, raw<short>({1, 2, 3}), 3}},
       {{0, 0, 2, raw<double>({0.5, 1e-9})},
        {0, 2, 3, raw<double>({2, 3, -4})},
        {1, 1, 4, raw<float>({1.f, -0.f, 3.25f, 1e30f})},
        {3, 0, 3, raw<short>({-1, 7, 300})},
        {4, 0, 1, raw<float>({42.f})}}},
      {"a short variable last, its values not filling the padding",
       {{"n", 3}},
       {{"f", lm_nc::kFloat, {0}}, {"s", lm_nc::kShort, {0}}},
       {},
       {{0, 0, 3, raw<float>({1, 2, 3})}, {1, 0, 3, raw<short>({4, 5, 6})}}},
      beyond_the_buffers(),
  };
  fs::create_directories(temp_dir());
  for (const File& f : files) {
    // The two modes map to versions 1 and 2, so each case is compared in both header layouts, with
    // 4-byte and 8-byte data offsets.
    for (int mode : {0, 65547}) {
      SCOPED_TRACE(std::string(f.what) + ", mode " + std::to_string(mode));
      const std::string ref = (temp_dir() / "ref.nc").string(), ours = (temp_dir() / "ours.nc").string();
      fs::remove(ref);
      write_with_libnetcdf(f, ref, mode);
      write_with_writer(f, ours, lm_nc::classic_version(mode));
      const std::string a = bytes_of(ref), b = bytes_of(ours);
      EXPECT_EQ(a.size(), b.size());
      // Comparing to a bool keeps a mismatch from printing megabytes of binary; the sizes checked
      // above give the first hint.
      EXPECT_TRUE(a == b);
    }
  }
}

TEST(ClassicWriter, RefusesWhatTheVersionCannotHold) {
  fs::create_directories(temp_dir());
  const std::string path = (temp_dir() / "big.nc").string();
  const struct {
    int version;
    uint64_t length;
    bool fits;
  } cases[] = {{2, 0x3FFFFFFF, true}, {2, 0x40000000, false}, {1, 0x20000000, false}, {1, 0x1000, true}};
  // A float takes 4 bytes: 0x3FFFFFFF of them make 0xFFFFFFFC bytes, which still fits 32 bits, and
  // one more makes 2^32. In version 1, 0x20000000 floats make 2^31 bytes, past a signed 32-bit
  // offset. No values are put, so the large cases need no such space on disk.
  for (const auto& c : cases) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    lm_nc::ClassicWriter w(c.version);
    w.add_var("x", lm_nc::kFloat, {w.add_dim("n", c.length)});
    std::string why;
    EXPECT_EQ(w.write_header(fd, &why), c.fits) << c.length;
    if (!c.fits) {
      EXPECT_EQ(why, "variable x is too large for a classic netCDF file");
    }
    close(fd);
  }
}

TEST(ClassicWriter, FailedWritesAreReported) {
  fs::create_directories(temp_dir());
  const std::string path = (temp_dir() / "fail.nc").string();
  auto define = [](lm_nc::ClassicWriter* w) {
    w->add_att(lm_nc::kGlobal, "title", lm_nc::kChar, 3, "abc");
    w->add_var("x", lm_nc::kFloat, {w->add_dim("n", 100000)});
  };
  {  // the header
    // Creates the file empty, since the read-only open below does not create one.
    close(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    // Writing to a read-only descriptor fails with EBADF, whose text write_header must hand back
    // in `why`.
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    lm_nc::ClassicWriter w(1);
    define(&w);
    std::string why;
    EXPECT_FALSE(w.write_header(fd, &why));
    EXPECT_EQ(why, std::strerror(EBADF));
    close(fd);
  }
  {  // values gathered in the buffer, then the rest
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    lm_nc::ClassicWriter w(1);
    define(&w);
    EXPECT_TRUE(w.write_header(fd, nullptr));
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // The writer keeps the same descriptor number, but from here it leads to /dev/full, where each
    // write fails for lack of space. The header has to be written first, while the descriptor
    // still leads to the real file.
    dup2(full, fd);
    close(full);
    const std::vector<float> values(100000, 1.f);
    // These 40 bytes succeed although the device takes nothing, because they have not left memory
    // yet. The 360000 bytes of the next call force a write, and its failure must surface there and
    // again in finish.
    EXPECT_TRUE(w.put(0, 0, 10, values.data()));            // gathered
    EXPECT_FALSE(w.put(0, 10, 90000, values.data()));       // more than the buffer holds
    EXPECT_FALSE(w.finish());
    close(fd);
  }
}

// More variables than a block of them holds (some 40,000), read back
// through libnetcdf.
TEST(ClassicWriter, FiftyThousandVariables) {
  fs::create_directories(temp_dir());
  const std::string path = (temp_dir() / "many.nc").string();
  constexpr int kVars = 50000;
  {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    lm_nc::ClassicWriter w(2);
    const int dim = w.add_dim("one", 1);
    for (int k = 0; k < kVars; ++k) {
      w.add_var("v" + std::to_string(k), lm_nc::kLong, {dim});
      const int value = -k;
      // `value` is gone after this pass of the loop, so add_att has to take the bytes before it
      // returns. Using k as the variable's id relies on ids counting up from 0.
      w.add_att(k, "k", lm_nc::kLong, 1, &value);
    }
    ASSERT_TRUE(w.write_header(fd, nullptr));
    for (int k = 0; k < kVars; ++k) ASSERT_TRUE(w.put(k, 0, 1, &k));
    ASSERT_TRUE(w.finish());
    close(fd);
  }
  int id = lm_nc::ncopen(path.c_str(), 0);
  ASSERT_GE(id, 0);
  int ndims = 0, nvars = 0, natts = 0, recdim = 0;
  ASSERT_GE(lm_nc::ncinquire(id, &ndims, &nvars, &natts, &recdim), 0);
  EXPECT_EQ(nvars, kVars);
  int wrong = 0;
  for (int k = 0; k < kVars; ++k) {
    char name[lm_nc::kNameSize] = "";
    // Neither start value can match what is expected (-k is at most 0, k at least 0), so a call
    // that stores nothing is counted as wrong.
    int att = 1, value = -1;
    long at = 0;
    // The name, attribute and value are checked together and mismatches only counted, so a broken
    // file gives one failure instead of up to 50000.
    if (lm_nc::ncvarinq(id, k, name, nullptr, nullptr, nullptr, nullptr) < 0 || name != "v" + std::to_string(k) ||
        lm_nc::ncattget(id, k, "k", &att) < 0 || att != -k || lm_nc::ncvarget1(id, k, &at, &value) < 0 || value != k)
      ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  lm_nc::ncclose(id);
}
