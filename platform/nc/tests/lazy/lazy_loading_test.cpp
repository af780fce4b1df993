// libnetcdf comes into the process with the first call that needs it: a
// classic file written with ClassicWriter leaves it out, and the options set
// before it came are the ones it starts with. A program of its own that
// does not link the library.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "nc/classic_writer.h"
#include "nc/lm_nc.h"

namespace {

bool netcdf_in_process() {
  std::ifstream maps("/proc/self/maps");
  std::string text(std::istreambuf_iterator<char>(maps), {});
  return text.find("libnetcdf") != std::string::npos;
}

TEST(LazyNetcdf, ComesWithTheFirstCallThatNeedsIt) {
  ASSERT_FALSE(netcdf_in_process()) << "loaded at start";

  // what the converters do: a classic file in one pass
  char path[] = "/tmp/nc_lazy_test_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  lm_nc::ClassicWriter w(lm_nc::classic_version(0));
  int dim = w.add_dim("n", 3);
  int var = w.add_var("x", lm_nc::kDouble, {dim});
  const char title[] = "lazy";
  w.add_att(lm_nc::kGlobal, "title", lm_nc::kChar, 4, title);
  std::string error;
  ASSERT_TRUE(w.write_header(fd, &error)) << error;
  const double values[3] = {1, 2, 3};
  ASSERT_TRUE(w.put(var, 0, 3, values));
  ASSERT_TRUE(w.finish());
  close(fd);
  // the options and the type names need no library either
  EXPECT_EQ(lm_nc::ncseterroptions(lm_nc::kVerbose), 0);
  EXPECT_STREQ(lm_nc::nctypename(lm_nc::kDouble), "double");
  EXPECT_EQ(lm_nc::ncloaderror(), nullptr);
  EXPECT_FALSE(netcdf_in_process()) << "loaded by a classic write";

  // reading the file back loads it, verbose as set before it came
  int id = lm_nc::ncopen(path, 0);
  ASSERT_GE(id, 0);
  EXPECT_TRUE(netcdf_in_process());
  EXPECT_EQ(lm_nc::ncloaderror(), nullptr);
  double got[3] = {};
  long start = 0, count = 3;
  EXPECT_EQ(lm_nc::ncvarget(id, lm_nc::ncvarid(id, "x"), &start, &count, got), 0);
  EXPECT_EQ(got[2], 3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lm_nc::ncvarid(id, "absent"), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr(), "") << "the verbose option set before loading was lost";
  lm_nc::ncseterroptions(0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lm_nc::ncvarid(id, "absent"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(lm_nc::ncclose(id), 0);
  std::remove(path);

  // the names cannot change once it is loaded
  EXPECT_EQ(lm_nc::nclibrarynames("libnetcdf.so"), -1);
}

}  // namespace
