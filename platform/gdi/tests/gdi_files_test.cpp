// Files of every back end on a full disk: each write is checked, a failed
// export names the path and the reason, and the previous file stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <unistd.h>

#include "file_limit.h"
#include "gdi/gdi.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Enough lines and text that every format takes more than a kilobyte.
void Draw(GdiDC& dc) {
  dc.SelectPen(GdiPen{GDI_PS_SOLID, 0, GdiRGB(200, 0, 0)});
  for (int i = 0; i < 60; ++i) {
    dc.MoveTo(i * 3, 0);
    dc.LineTo(200 - i * 2, 150 - (i * 7) % 150);
  }
  dc.TextOut(10, 20, "Full disk", -1);
}

struct Case {
  const char* name;
  std::function<bool(const std::string&)> write;
};

TEST(GdiFiles, AFullDiskLeavesThePreviousFileAndSaysWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case cases[] = {
      {"png", [](const std::string& p) { GdiImageDC d(200, 150); Draw(d); return d.Save(p.c_str()); }},
      {"jpg", [](const std::string& p) { GdiImageDC d(200, 150); Draw(d); return d.Save(p.c_str(), nullptr, 95); }},
      {"bmp", [](const std::string& p) { GdiImageDC d(200, 150); Draw(d); return d.Save(p.c_str()); }},
      {"pdf", [](const std::string& p) {
         GdiPdfDC d(p.c_str(), 60, 40, 300);
         Draw(d);
         return d.Ok() && d.Finish();
       }},
      {"svg", [](const std::string& p) {
         GdiSvgDC d(p.c_str(), 200, 150);
         Draw(d);
         return d.Ok() && d.Finish();
       }},
      {"emf", [](const std::string& p) { GdiRecordDC d(200, 150); Draw(d); return d.WriteEmf(p.c_str()); }},
  };
  // One folder per test run: two runs on one machine must not share it. The
  // death tests' children run this body again in new processes; they take
  // the parent's folder from the environment, so none leaves one behind.
  const char* inherited = std::getenv("KV_GDI_FULL_DISK_DIR");
  const fs::path dir = inherited ? fs::path(inherited)
                                 : fs::path(::testing::TempDir()) / ("gdi_full_disk." + std::to_string(getpid()));
  if (!inherited) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("KV_GDI_FULL_DISK_DIR", dir.c_str(), 1);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / (std::string("out.") + c.name)).string();
    // Without a limit the file is written whole (and is large enough).
    ASSERT_TRUE(c.write(path));
    ASSERT_GT(fs::file_size(path), 1024u);
    std::ofstream(path, std::ios::binary) << "previous";
    EXPECT_EXIT(
        {
          kv_limit_file_size(1024);
          bool ok = c.write(path);
          if (!ok) fprintf(stderr, "%s\n", GdiLastFileError().c_str());
          kv_child_exit(ok);
        },
        testing::ExitedWithCode(3), "out\\." + std::string(c.name) + ": File too large");
    EXPECT_EQ(ReadFile(path), "previous");
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(dir)) (void)e, ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
    fs::remove(path);
  }
  if (!inherited) {
    unsetenv("KV_GDI_FULL_DISK_DIR");
    fs::remove_all(dir);
  }
}

TEST(GdiFiles, BadPathsFailAtOnceAndSayWhy) {
  GdiPdfDC pdf("", 10, 10);
  EXPECT_FALSE(pdf.Ok());
  EXPECT_FALSE(pdf.Finish());
  GdiSvgDC svg("/nonexistent-dir/a.svg", 10, 10);
  EXPECT_FALSE(svg.Ok());
  EXPECT_EQ(GdiLastFileError(), "/nonexistent-dir/a.svg: No such file or directory");
  GdiImageDC img(4, 4);
  EXPECT_FALSE(img.Save(::testing::TempDir().c_str(), "PNG"));
  EXPECT_NE(GdiLastFileError().find(" cannot be written: it is a folder"), std::string::npos);
  GdiRecordDC rec;
  EXPECT_FALSE(rec.WriteEmf(""));
}

}  // namespace
