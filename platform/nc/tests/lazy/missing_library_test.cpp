// When libnetcdf cannot be loaded, every call that needs it fails as any
// failure does (-1), the first one says why on stderr, nothing crashes, and
// what needs no library (the classic writer, the options) still works. A
// program of its own: the library must not have been loaded before its name
// changes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "nc/classic_writer.h"
#include "nc/lm_nc.h"

namespace {

TEST(MissingNetcdf, EveryCallThatNeedsItFailsNamingIt) {
  EXPECT_EQ(lm_nc::nclibrarynames(nullptr), -1);
  ASSERT_EQ(lm_nc::nclibrarynames("libkv-no-such-netcdf.so.19"), 0);
  EXPECT_EQ(lm_nc::ncloaderror(), nullptr);  // not tried yet
  EXPECT_EQ(lm_nc::ncseterroptions(lm_nc::kVerbose), 0);

  const std::string said = "netCDF cannot be loaded: libkv-no-such-netcdf.so.19";
  testing::internal::CaptureStderr();
  EXPECT_EQ(lm_nc::ncopen("/tmp/nothing.nc", 0), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.substr(0, said.size()), said);
  ASSERT_NE(lm_nc::ncloaderror(), nullptr);
  EXPECT_EQ(std::string(lm_nc::ncloaderror()).substr(0, said.size()), said);

  char name[lm_nc::kNameSize] = "unchanged";
  long length = 7;
  double d = 5;
  long start = 0, count = 1;
  struct Case {
    const char* what;
    std::function<int()> call;
  } cases[] = {
      {"nccreate", [] { return lm_nc::nccreate("/tmp/nc_missing_never.nc", 0); }},
      {"nccreate_diskless", [] { return lm_nc::nccreate_diskless("m.nc"); }},
      {"nccreate_native", [] { return lm_nc::nccreate_native("/tmp/nc_missing_never.nc", 0); }},
      {"ncopen", [] { return lm_nc::ncopen("/tmp/nothing.nc", 0); }},
      {"ncclose", [] { return lm_nc::ncclose(0); }},
      {"ncabort", [] { return lm_nc::ncabort(0); }},
      {"ncdimid", [] { return lm_nc::ncdimid(0, "t"); }},
      {"ncdiminq", [&] { return lm_nc::ncdiminq(0, 0, name, &length); }},
      {"ncvarid", [] { return lm_nc::ncvarid(0, "x\xe9"); }},
      {"ncvarinq", [&] { return lm_nc::ncvarinq(0, 0, name, nullptr, nullptr, nullptr, nullptr); }},
      {"ncvarget", [&] { return lm_nc::ncvarget(0, 0, &start, &count, &d); }},
      {"ncvarget_double", [&] { return lm_nc::ncvarget_double(0, 0, &start, &count, &d); }},
      {"ncattget_double", [&] { return lm_nc::ncattget_double(0, lm_nc::kGlobal, "a", &d); }},
      {"ncattget_text", [] { return lm_nc::ncattget_text(0, lm_nc::kGlobal, "a") ? 0 : -1; }},
      {"ncfilename", [&] { return lm_nc::ncfilename(0, name); }},
      {"ncgetoption", [] { return lm_nc::ncgetoption(0, "format"); }},
      {"ncvarcopy", [] { return lm_nc::ncvarcopy(0, 0, 1); }},
  };
  testing::internal::CaptureStderr();
  for (auto& c : cases) EXPECT_EQ(c.call(), -1) << c.what;
  // said once, on the first failure: no second attempt, no line per call
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(name, "unchanged");
  EXPECT_EQ(length, 7);
  EXPECT_EQ(d, 5);
  std::FILE* f = std::fopen("/tmp/nc_missing_never.nc", "rb");
  EXPECT_EQ(f, nullptr) << "a file was created";
  if (f) std::fclose(f);

  // the options and the classic writer need no library
  EXPECT_EQ(lm_nc::ncseterroptions(-1), lm_nc::kVerbose);
  char path[] = "/tmp/nc_missing_test_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  lm_nc::ClassicWriter w(1);
  int var = w.add_var("x", lm_nc::kDouble, {w.add_dim("n", 1)});
  std::string error;
  EXPECT_TRUE(w.write_header(fd, &error)) << error;
  EXPECT_TRUE(w.put(var, 0, 1, &d));
  EXPECT_TRUE(w.finish());
  close(fd);
  std::remove(path);

  // once loading has been tried the names stay
  EXPECT_EQ(lm_nc::nclibrarynames("libnetcdf.so.19"), -1);
  EXPECT_EQ(lm_nc::ncopen("/tmp/nothing.nc", 0), -1);
}

}  // namespace
