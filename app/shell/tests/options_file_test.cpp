// The global options file: its bytes, the old contour tag, damaged files,
// round trips and a failed save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "blocks/rect_block.h"
#include "diagram/layer.h"
#include "fc/fc_file.h"
#include "model/block_script.h"
#include "model/options_file.h"

namespace {

// Checks how CBrenvikSettings is written to bytes and read back, both in memory and through files
// on disk. Bytes gives the serialized image that most cases compare, patch at known offsets or cut
// short before handing it to LoadBytes. The file cases put their paths under one shared temporary
// folder and look at the return value, the path the object reports and what is left on disk.
// SetDefaults comes before each load or save, and a load that fails is expected to leave the
// defaults behind.
std::vector<uint8_t> Bytes(CBrenvikSettings& s) {
  fc::CMemFile out;
  fc::CArchive ar(&out, fc::CArchive::store);
  s.Serialize(ar);
  ar.Close();
  return out.Data();
}

std::string TempDir() {
  // The static initializer runs once per process, so the cases share one folder and must use
  // different file names. mkdtemp fills in the X characters in place, which is why the template is
  // a writable array.
  static std::string dir = [] {
    char tmpl[] = "/tmp/kvoptsXXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

std::vector<uint8_t> ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class OptionsFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kv_register_page_model(); }
};

TEST_F(OptionsFile, DefaultFileStartsWithItsRecords) {
  CBrenvikSettings s;
  s.SetDefaults();
  const std::vector<uint8_t> b = Bytes(s);
  // Numbers after an 0xFF byte are two bytes, low byte first: 0x32 0x01 is 306, the contour tag,
  // and 0x58 0x10 is 4184, the length of the contour record that starts at offset 12.
  const uint8_t head[] = {0xFF, 0x31, 0x23, 0x02, 0xD2, 0x00, 0xFF, 0x32, 0x01, 0xFF, 0x58, 0x10};
  // Guards the fixed offsets below: 12 bytes of head, 4184 of contour record, then 4 bytes of
  // general header and its 60 bytes of data.
  ASSERT_GT(b.size(), 12u + 4184u + 64u);
  EXPECT_EQ(0, std::memcmp(b.data(), head, sizeof head));
  const uint8_t general[] = {0xFF, 0x05, 0x01, 0x3C, 10, 0, 0, 0, 50, 0, 0, 0, 20, 0, 0, 0, 20, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(b.data() + 12 + 4184, general, sizeof general));
  // Gradient stripes at offset 36, item-list timer at 56.
  EXPECT_EQ(50, b[12 + 4184 + 4 + 36]);
  EXPECT_EQ(250, b[12 + 4184 + 4 + 56]);
  // The end record closes the file.
  EXPECT_EQ(26, b[b.size() - 2]);
  EXPECT_EQ(0, b[b.size() - 1]);
  // The contour record's defaults: show isolines 1, label orientation 8.
  EXPECT_EQ(1, b[12 + 4180]);
  EXPECT_EQ(8, b[12 + 4164]);
}

TEST_F(OptionsFile, RoundTripKeepsRecordsAndRuntimeWords) {
  CBrenvikSettings s;
  s.SetDefaults();
  s.general.handleRect[2] = 7;
  s.general.reserved[1] = -3;
  s.general.drawingGrid = 33;
  s.iso.n = 2;
  s.iso.levels[1].value = 4.5;
  s.xy2d.symbol.size = 0.7;
  // Negative and descending coordinates show that the rectangle comes back as stored, with its
  // signs and corner order.
  s.defaultRect->m_rect = GdiRectL{1, -2, 300, -400};
  const std::string path = TempDir() + "/round.inb";
  ASSERT_EQ(1, s.Save(path.c_str()));
  CBrenvikSettings t;
  t.SetDefaults();
  ASSERT_EQ(1, t.Load(path));
  EXPECT_EQ(path, t.GetPath());
  EXPECT_EQ(7, t.general.handleRect[2]);
  EXPECT_EQ(-3, t.general.reserved[1]);
  EXPECT_EQ(33, t.general.drawingGrid);
  EXPECT_EQ(2, t.iso.n);
  EXPECT_DOUBLE_EQ(4.5, t.iso.levels[1].value);
  EXPECT_DOUBLE_EQ(0.7, t.xy2d.symbol.size);
  EXPECT_EQ(0, t.xy1d.xValuesFlag);
  EXPECT_EQ(1, t.xy2d.xValuesFlag);
  EXPECT_EQ((GdiRectL{1, -2, 300, -400}), t.defaultRect->m_rect);
  // Default objects never carry script handles.
  EXPECT_EQ(0, t.defaultLayer->GetHandle());
  EXPECT_EQ(0, t.defaultRect->GetHandle());
  // Blocks come back with their load-time state; from there on the bytes
  // are a fixed point.
  const std::vector<uint8_t> once = Bytes(t);
  CBrenvikSettings u;
  u.SetDefaults();
  ASSERT_EQ(1, u.LoadBytes(once.data(), once.size()));
  EXPECT_EQ(once, Bytes(u));
  // A copy writes the same bytes.
  CBrenvikSettings c(t);
  EXPECT_EQ(Bytes(t), Bytes(c));
  EXPECT_EQ(0, c.defaultLayer->GetHandle());
}

TEST_F(OptionsFile, OldContourTagTurnsIsolinesOn) {
  CBrenvikSettings s;
  s.SetDefaults();
  s.iso.showIsolines = 0;
  std::vector<uint8_t> b = Bytes(s);
  ASSERT_EQ(0x32, b[7]);
  // Only the low byte changes: 306 is 0x0132 and 262 is 0x0106, so the high byte at b[8] stays 1.
  b[7] = 0x06;  // 262 in place of 306
  CBrenvikSettings t;
  t.SetDefaults();
  // The file and the target both hold 0, so after a successful load the 1 can come only from the
  // handling of the old tag.
  t.iso.showIsolines = 0;
  ASSERT_EQ(1, t.LoadBytes(b.data(), b.size()));
  EXPECT_EQ(1, t.iso.showIsolines);
  b[7] = 0x07;  // 263: refused
  EXPECT_EQ(0, t.LoadBytes(b.data(), b.size()));
}

TEST_F(OptionsFile, EveryTruncationGivesTheDefaults) {
  CBrenvikSettings s;
  s.SetDefaults();
  s.general.diagramGrid = 77;
  const std::vector<uint8_t> b = Bytes(s);
  CBrenvikSettings t;
  t.SetDefaults();
  for (size_t n = 0; n < b.size(); ++n) {
    // The cut file and the target both hold 77, so 50 proves that the defaults were restored, not
    // that the object was left alone or half loaded.
    t.general.diagramGrid = 77;
    ASSERT_EQ(0, t.LoadBytes(b.data(), n)) << n;
    ASSERT_EQ(50, t.general.diagramGrid) << n;
    ASSERT_TRUE(t.defaultLayer && t.defaultRect && t.defaultEllipse && t.defaultLine && t.defaultText) << n;
  }
  EXPECT_EQ(1, t.LoadBytes(b.data(), b.size()));
  EXPECT_EQ(77, t.general.diagramGrid);
}

TEST_F(OptionsFile, MissingFileGivesDefaults) {
  CBrenvikSettings t;
  t.SetDefaults();
  t.general.drawingGrid = 5;
  // The folder "none" does not exist, so the expected path requires ".." to be folded in the text.
  // The path is kept although the load fails.
  EXPECT_EQ(0, t.Load(TempDir() + "/none/../absent.inb"));
  EXPECT_EQ(10, t.general.drawingGrid);
  EXPECT_EQ(TempDir() + "/absent.inb", t.GetPath());
}

TEST_F(OptionsFile, FailedSaveKeepsTheOldFile) {
  CBrenvikSettings s;
  s.SetDefaults();
  // A folder in the file's place cannot be replaced.
  const std::string folder = TempDir() + "/folder.inb";
  mkdir(folder.c_str(), 0755);
  EXPECT_EQ(0, s.Save(folder.c_str()));
  struct stat st {};
  EXPECT_EQ(0, stat(folder.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Root ignores folder permissions, so the rest could not fail as intended. The folder check
  // above has already run by then.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string dir = TempDir() + "/ro";
  mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/korvane.inb";
  ASSERT_EQ(1, s.Save(path.c_str()));
  const std::vector<uint8_t> before = ReadFile(path);
  chmod(dir.c_str(), 0555);
  // Makes the new content differ from the saved file, so an overwrite would show in the final
  // comparison.
  s.general.drawingGrid = 99;
  EXPECT_EQ(0, s.Save(path.c_str()));
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(before, ReadFile(path));
}

TEST_F(OptionsFile, SaveWithoutPathGoesToTheHomeFolder) {
  SetOptionsHomeFolder([] { return TempDir(); });
  CBrenvikSettings s;
  s.SetDefaults();
  ASSERT_EQ(1, s.Save(nullptr));
  EXPECT_EQ(TempDir() + "/korvane.inb", s.GetPath());
  SetOptionsHomeFolder(nullptr);
}

}  // namespace
