// The access layer: creation modes, failures that return instead of
// exiting, text conversion at the edge and the operations of our own.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "nc/lm_nc.h"

namespace fs = std::filesystem;

namespace {

fs::path temp_dir() { return fs::temp_directory_path() / ("lm_nc_test_" + std::to_string(getpid())); }

std::string temp_path(const char* name) {
  fs::create_directories(temp_dir());
  return (temp_dir() / name).string();
}

struct RemoveTempDir : ::testing::Environment {
  void TearDown() override { fs::remove_all(temp_dir()); }
};
[[maybe_unused]] auto* const g_cleanup = ::testing::AddGlobalTestEnvironment(new RemoveTempDir);

int file_format(const std::string& path) {
  int id = lm_nc::ncopen(path.c_str(), 0);
  if (id < 0) return -1;
  int f = lm_nc::ncgetoption(id, "format");
  lm_nc::ncclose(id);
  return f;
}

}  // namespace

TEST(LmNc, CreationModes) {
  struct Case {
    int mode;
    int format;  // -1: refused
  } cases[] = {
      {0, NC_FORMAT_CLASSIC},         {65547, NC_FORMAT_64BIT_OFFSET}, {0x8, NC_FORMAT_64BIT_OFFSET},
      {0x200, NC_FORMAT_64BIT_OFFSET}, {0x20, NC_FORMAT_64BIT_DATA},   {0x1000, NC_FORMAT_NETCDF4},
      {0x1100, NC_FORMAT_NETCDF4_CLASSIC}, {0x4000, -1},               {0x8000, -1},
  };
  for (const Case& c : cases) {
    std::string path = temp_path(("mode" + std::to_string(c.mode) + ".nc").c_str());
    fs::remove(path);
    int id = lm_nc::nccreate(path.c_str(), c.mode);
    if (c.format < 0) {
      EXPECT_EQ(id, -1) << c.mode;
      EXPECT_FALSE(fs::exists(path)) << c.mode;
      continue;
    }
    ASSERT_GE(id, 0) << c.mode;
    EXPECT_EQ(lm_nc::ncdimdef(id, "n", 3), 0);
    EXPECT_EQ(lm_nc::ncclose(id), 0);
    // The file really is on the disk (the legacy 0x8 once meant "diskless").
    EXPECT_EQ(file_format(path), c.format) << c.mode;
  }
  // No-clobber refuses an existing file.
  std::string path = temp_path("mode0.nc");
  EXPECT_EQ(lm_nc::nccreate(path.c_str(), 4), -1);
  EXPECT_EQ(lm_nc::ncopen(path.c_str(), 0x8), -1);
}

// Every operation misused in a child, also after asking for "exit on
// error": the child must reach its end and say so.
TEST(LmNc, FailuresNeverEndTheProcess) {
  std::string path = temp_path("misuse.nc");
  std::string missing = temp_path("does-not-exist.nc");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    EXPECT_EQ(lm_nc::ncseterroptions(1), 0);
    EXPECT_EQ(lm_nc::ncseterroptions(-1), 0);  // the exit bit never takes hold
    long idx[2] = {0, 0}, cnt[2] = {1, 1};
    double d = 0;
    char name[lm_nc::kNameSize], buf[lm_nc::kPathSize];
    int n = 0, ids[lm_nc::kMaxVarDims];
    int bad = 12345;
    int results[] = {
        lm_nc::ncopen(missing.c_str(), 0), lm_nc::ncopen(nullptr, 0), lm_nc::nccreate("/nonexistent-dir/x.nc", 0),
        lm_nc::ncredef(bad), lm_nc::ncendef(bad), lm_nc::ncclose(bad), lm_nc::ncsync(bad), lm_nc::ncabort(bad),
        lm_nc::ncinquire(bad, &n, &n, &n, &n), lm_nc::ncsetfill(bad, 256), lm_nc::ncdimdef(bad, "d", 1), lm_nc::ncdimid(bad, "d"),
        lm_nc::ncdiminq(bad, 0, name, nullptr), lm_nc::ncdimrename(bad, 0, "e"), lm_nc::ncvardef(bad, "v", 6, 0, nullptr),
        lm_nc::ncvarid(bad, "v"), lm_nc::ncvarinq(bad, 0, name, &n, &n, ids, &n), lm_nc::ncvarrename(bad, 0, "w"),
        lm_nc::ncvarput1(bad, 0, idx, &d), lm_nc::ncvarget1(bad, 0, idx, &d), lm_nc::ncvarput(bad, 0, idx, cnt, &d),
        lm_nc::ncvarget(bad, 0, idx, cnt, &d), lm_nc::ncattput(bad, -1, "a", 6, 1, &d), lm_nc::ncattinq(bad, -1, "a", &n, &n),
        lm_nc::ncattget(bad, -1, "a", &d), lm_nc::ncattname(bad, -1, 0, name), lm_nc::ncattrename(bad, -1, "a", "b"),
        lm_nc::ncattdel(bad, -1, "a"), lm_nc::ncfilename(bad, buf), lm_nc::ncvarcopy(bad, 0, bad), lm_nc::ncsetoption(bad, "fill", 0),
        lm_nc::ncgetoption(bad, "format"), lm_nc::ncvardef(bad, nullptr, 6, 0, nullptr)};
    int failures = 0;
    for (int r : results) failures += r == -1;
    // Misuse of a good id: data mode, unknown names, out-of-range data.
    int id = lm_nc::nccreate(path.c_str(), 0);
    int dim = lm_nc::ncdimdef(id, "n", 2);
    int var = lm_nc::ncvardef(id, "v", 6, 1, &dim);
    failures += lm_nc::ncvarput1(id, var, idx, &d) == -1;  // still in define mode
    failures += lm_nc::ncendef(id) == 0;
    long far[1] = {5};
    failures += lm_nc::ncvarput1(id, var, far, &d) == -1;
    failures += lm_nc::ncdimdef(id, "m", 3) == -1;  // not in define mode
    failures += lm_nc::ncsetoption(id, "format", 1) == -1;
    failures += lm_nc::ncgetoption(id, "nonsense") == -1;
    failures += lm_nc::ncclose(id) == 0;
    std::string msg = failures == int(sizeof results / sizeof *results) + 7 ? "ok" : "count " + std::to_string(failures);
    (void)!write(fds[1], msg.data(), msg.size());
    _exit(0);
  }
  close(fds[1]);
  char out[64] = {};
  ssize_t got = read(fds[0], out, sizeof out - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_STREQ(got > 0 ? out : "", "ok");
}

TEST(LmNc, NamesAndPathsCrossAsWindows1252) {
  std::string path = temp_path("\xD6lsorten.nc");  // "Ölsorten" in Windows-1252
  int id = lm_nc::nccreate(path.c_str(), 0);
  ASSERT_GE(id, 0);
  EXPECT_TRUE(fs::exists(temp_path("\xC3\x96lsorten.nc")));  // UTF-8 on the disk
  int dim = lm_nc::ncdimdef(id, "L\xE4nge", 4);
  int var = lm_nc::ncvardef(id, "\xD6l", lm_nc::kDouble, 1, &dim);
  ASSERT_GE(var, 0);
  const char bytes[] = "\xE4\xF6\xFC";  // char attribute data pass unchanged
  EXPECT_EQ(lm_nc::ncattput(id, var, "Einheit \xB0" "C", lm_nc::kChar, 3, bytes), 0);
  // libnetcdf holds UTF-8.
  char raw[NC_MAX_NAME + 1];
  nc_inq_varname(id, var, raw);
  EXPECT_STREQ(raw, "\xC3\x96l");
  char name[lm_nc::kNameSize];
  int type = 0, ndims = 0, dims[lm_nc::kMaxVarDims], natts = 0;
  EXPECT_EQ(lm_nc::ncvarinq(id, var, name, &type, &ndims, dims, &natts), var);
  EXPECT_STREQ(name, "\xD6l");
  EXPECT_EQ(type, lm_nc::kDouble);
  EXPECT_EQ(ndims, 1);
  EXPECT_EQ(natts, 1);
  EXPECT_EQ(lm_nc::ncvarid(id, "\xD6l"), var);
  EXPECT_EQ(lm_nc::ncdimid(id, "L\xE4nge"), dim);
  long len = 0;
  EXPECT_EQ(lm_nc::ncdiminq(id, dim, name, &len), dim);
  EXPECT_STREQ(name, "L\xE4nge");
  EXPECT_EQ(len, 4);
  EXPECT_EQ(lm_nc::ncattname(id, var, 0, name), 0);
  EXPECT_STREQ(name, "Einheit \xB0" "C");
  int alen = 0;
  EXPECT_EQ(lm_nc::ncattinq(id, var, "Einheit \xB0" "C", &type, &alen), 0);
  char got[4] = {};
  EXPECT_EQ(lm_nc::ncattget(id, var, "Einheit \xB0" "C", got), 0);
  EXPECT_STREQ(got, bytes);
  // A name longer than our buffers is cut, not overrun.
  std::string longname(200, 'x');
  int lv = -1;
  ASSERT_EQ(nc_def_var(id, longname.c_str(), NC_INT, 0, nullptr, &lv), NC_NOERR);
  EXPECT_EQ(lm_nc::ncvarinq(id, lv, name, nullptr, nullptr, nullptr, nullptr), lv);
  EXPECT_EQ(std::string(name), std::string(lm_nc::kNameSize - 1, 'x'));
  char buf[lm_nc::kPathSize];
  EXPECT_EQ(lm_nc::ncfilename(id, buf), 0);
  EXPECT_EQ(std::string(buf), path);
  EXPECT_EQ(lm_nc::ncclose(id), 0);
  EXPECT_GE(lm_nc::ncopen(path.c_str(), 0), 0);
}

// Texts of char attributes go into files as UTF-8 and come back as the
// Windows-1252 text written, every byte of it but the lost character's,
// which leaves as the '?' it is shown as; bytes from Windows read as the
// text they are.
TEST(LmNc, CharAttributeTextsAreUtf8InFiles) {
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != 0x1A) all += char(b);
  const std::string file = lm_nc::ncchar_to_file(all.data(), all.size());
  EXPECT_EQ(lm_nc::ncchar_from_file(file.data(), file.size()), all);
  struct Case {
    std::string text, file;
  } cases[] = {
      {"\xB0KW", "\xC2\xB0KW"},
      {"2nd \xE4", "2nd \xC3\xA4"},
      {"\x80", "\xE2\x82\xAC"},
      {std::string("a\0\xB0", 3), std::string("a\0\xC2\xB0", 4)},  // zero bytes go along
      {"plain", "plain"},
  };
  EXPECT_EQ(lm_nc::ncchar_to_file("\x1A m", 3), "? m");
  for (const Case& c : cases) {
    EXPECT_EQ(lm_nc::ncchar_to_file(c.text.data(), c.text.size()), c.file) << c.text;
    // Reading stops at the first zero byte; a file from Windows holds the
    // text's own bytes.
    const std::string text = c.text.substr(0, c.text.find('\0'));
    EXPECT_EQ(lm_nc::ncchar_from_file(c.file.data(), c.file.size()), text) << c.text;
    EXPECT_EQ(lm_nc::ncchar_from_file(text.data(), text.size()), text) << c.text;
  }
}

TEST(LmNc, OptionsAndCopy) {
  std::string a = temp_path("copy-a.nc"), b = temp_path("copy-b.nc");
  int in = lm_nc::nccreate(a.c_str(), 0);
  int dim = lm_nc::ncdimdef(in, "n", 3);
  int var = lm_nc::ncvardef(in, "v", lm_nc::kDouble, 1, &dim);
  double one = 1;
  lm_nc::ncattput(in, var, "scale", lm_nc::kDouble, 1, &one);
  EXPECT_EQ(lm_nc::ncgetoption(in, "fill"), 0);
  EXPECT_EQ(lm_nc::ncsetoption(in, "FILL", lm_nc::kNoFill), 0);
  EXPECT_EQ(lm_nc::ncgetoption(in, "fill"), lm_nc::kNoFill);
  EXPECT_EQ(lm_nc::ncsetoption(in, "fill", 7), -1);
  EXPECT_EQ(lm_nc::ncgetoption(in, "format"), NC_FORMAT_CLASSIC);
  EXPECT_EQ(lm_nc::ncsetoption(in, "format", 2), -1);
  lm_nc::ncendef(in);
  long start = 0, count = 3;
  double data[3] = {1.5, 2.5, 3.5};
  EXPECT_EQ(lm_nc::ncvarput(in, var, &start, &count, data), 0);
  int out = lm_nc::nccreate(b.c_str(), 0);
  lm_nc::ncdimdef(out, "n", 3);
  EXPECT_EQ(lm_nc::ncvarcopy(in, var, out), 0);
  lm_nc::ncendef(out);
  int copied = lm_nc::ncvarid(out, "v");
  ASSERT_GE(copied, 0);
  double back[3] = {};
  EXPECT_EQ(lm_nc::ncvarget(out, copied, &start, &count, back), 0);
  EXPECT_EQ(back[2], 3.5);
  int type = 0, len = 0;
  EXPECT_EQ(lm_nc::ncattinq(out, copied, "scale", &type, &len), 0);
  EXPECT_EQ(lm_nc::ncvarcopy(in, 99, out), -1);
  lm_nc::ncclose(in);
  lm_nc::ncclose(out);
  // Error options: -1 queries, 2 is kept, 1 is dropped.
  EXPECT_EQ(lm_nc::ncseterroptions(2), 0);
  EXPECT_EQ(lm_nc::ncseterroptions(-1), 2);
  EXPECT_EQ(lm_nc::ncseterroptions(3), 2);
  EXPECT_EQ(lm_nc::ncseterroptions(0), 2);
  EXPECT_EQ(lm_nc::ncseterroptions(-1), 0);
}

// libnetcdf reads what lies past the end of a file cut short as zeros: the
// layer refuses reads of a variable whose data the file no longer holds
// (and says so before anyone allocates for it), and keeps reading those it
// holds whole.
TEST(LmNc, FilesCutShortRefuseTheMissingData) {
  std::string path = temp_path("cut.nc");
  int id = lm_nc::nccreate(path.c_str(), 0);
  int n = lm_nc::ncdimdef(id, "n", 4), m = lm_nc::ncdimdef(id, "m", 1000), rec = lm_nc::ncdimdef(id, "t", 0);
  int a = lm_nc::ncvardef(id, "a", lm_nc::kDouble, 1, &n);
  int b = lm_nc::ncvardef(id, "b", lm_nc::kDouble, 1, &m);
  int r = lm_nc::ncvardef(id, "r", lm_nc::kShort, 1, &rec);
  lm_nc::ncendef(id);
  std::vector<double> values(1000);
  for (size_t k = 0; k < values.size(); ++k) values[k] = double(k) + 0.5;
  long start = 0, four = 4, all = 1000, recs = 3;
  short shorts[3] = {7, 8, 9};
  ASSERT_EQ(lm_nc::ncvarput(id, a, &start, &four, values.data()), 0);
  ASSERT_EQ(lm_nc::ncvarput(id, b, &start, &all, values.data()), 0);
  ASSERT_EQ(lm_nc::ncvarput(id, r, &start, &recs, shorts), 0);
  lm_nc::ncclose(id);
  const auto whole = fs::file_size(path);
  struct Case {
    uintmax_t size;
    bool a, b, r;  // reads whole
  } cases[] = {{whole, true, true, true}, {whole - 2, true, true, false}, {whole - 500, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    fs::resize_file(path, c.size);
    id = lm_nc::ncopen(path.c_str(), 0);
    ASSERT_GE(id, 0);
    std::vector<double> back(1000);
    short sb[3] = {};
    EXPECT_EQ(lm_nc::ncvarget(id, a, &start, &four, back.data()) == 0, c.a);
    EXPECT_EQ(lm_nc::ncvarget(id, b, &start, &all, back.data()) == 0, c.b);
    EXPECT_EQ(lm_nc::ncvarcomplete(id, b) == 0, c.b);
    long last = 999;
    double one = 0;
    EXPECT_EQ(lm_nc::ncvarget1(id, b, &last, &one) == 0, c.b);
    EXPECT_EQ(lm_nc::ncvarget(id, r, &start, &recs, sb) == 0, c.r);
    if (c.b) {
      EXPECT_EQ(one, 999.5);
    }
    lm_nc::ncclose(id);
  }
  // A 136-byte header that claims 2^31 - 1 doubles.
  id = lm_nc::ncopen(KV_NC_TEST_DATA "/huge-claim.nc", 0);
  ASSERT_GE(id, 0);
  EXPECT_EQ(lm_nc::ncvarcomplete(id, 0), -1);
  lm_nc::ncclose(id);
  // A header whose second dimension name claims 4 GB: refused at once, not
  // after libnetcdf has tried for minutes.
  EXPECT_EQ(lm_nc::ncopen(KV_NC_TEST_DATA "/header-counts-beyond-file.nc", 0), -1);
  // A global attribute named with 300 bytes: libnetcdf would copy the whole
  // name into a caller's buffer of NC_MAX_NAME + 1 bytes when asked for it.
  EXPECT_EQ(lm_nc::ncopen(KV_NC_TEST_DATA "/attribute-name-too-long.nc", 0), -1);
}
