// Other readers read what we write (olefile, gsf), and we read what gsf
// writes. Each check is skipped with a message when its tool is missing.
#include <filesystem>

#include "cfb_test_util.h"

using namespace stg;
using namespace cfbtest;
namespace fs = std::filesystem;

namespace {

const std::string kChecker = std::string(SOURCE_DIR) + "/olefile_check.py";

// The same interpreter path runs the checker later, so a module installed for another python does
// not count.
bool have_olefile() { return run("/usr/bin/python3 -c 'import olefile' 2>/dev/null") == 0; }
bool have_gsf() { return run("command -v gsf >/dev/null 2>&1") == 0; }

// A folder tree with files around the sector sizes and the mini-stream cutoff.
void make_tree(const fs::path& root, size_t big = 0) {
  fs::create_directories(root / "Storage A" / "Inner");
  fs::create_directories(root / "empty storage");
  const size_t sizes[] = {0, 1, 64, 100, 4095, 4096, 4097, 20000};
  uint32_t seed = 0;
  for (size_t n : sizes) {
    put_file((root / ("s" + std::to_string(n))).string(), pattern(n, ++seed));
    put_file((root / "Storage A" / "Inner" / ("i" + std::to_string(n))).string(), pattern(n, ++seed));
  }
  put_file((root / "Storage A" / "Contents").string(), pattern(3000, 99));
  if (big) put_file((root / "big").string(), pattern(big, 1234));
}

// Folders become storages by recursion, and an empty folder still leaves an empty storage. A
// failed ASSERT returns from this level only; the callers above it go on.
void write_tree(Storage& s, const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (e.is_directory()) {
      StoragePtr sub;
      ASSERT_EQ(s.create_storage(name, kNew, &sub), S_OK);
      write_tree(*sub, e.path());
    } else {
      write_stream(s, name, file_bytes(e.path().string()));
    }
  }
}

// Compares a storage with a folder, both ways.
void expect_same(Storage& s, const fs::path& dir) {
  size_t count = 0;
  for (auto& e : fs::directory_iterator(dir)) {
    ++count;
    std::string name = e.path().filename().string();
    if (e.is_directory()) {
      StoragePtr sub;
      ASSERT_EQ(s.open_storage(name, kRead, &sub), S_OK) << name;
      expect_same(*sub, e.path());
    } else {
      EXPECT_EQ(read_stream(s, name), file_bytes(e.path().string())) << name;
    }
  }
  std::vector<StatStg> elems;
  ASSERT_EQ(s.enum_elements(&elems), S_OK);
  EXPECT_EQ(elems.size(), count);
}

class Interop : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Interop, OlefileAndGsfReadOurFiles) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree);
  std::string file = dir.file("ours.cfb");
  {
    // The scope closes the storage before outside programs open the file.
    StoragePtr root;
    ASSERT_EQ(create_file(file, kNew, GetParam(), &root), S_OK);
    write_tree(*root, tree);
    ASSERT_EQ(root->commit(), S_OK);
  }
  bool checked = false;
  if (have_olefile()) {
    std::string out;
    EXPECT_EQ(run("/usr/bin/python3 " + kChecker + " '" + file + "' '" + tree.string() + "'", &out), 0) << out;
    // The checker prints the sector size it found, "OK 512" for instance, so a file of the right
    // contents but the wrong sector size fails here.
    EXPECT_EQ(out, "OK " + std::to_string(GetParam()) + "\n");
    checked = true;
  }
  if (have_gsf()) {
    std::string out;
    ASSERT_EQ(run("gsf list '" + file + "'", &out), 0);
    EXPECT_NE(out.find("Storage A/Inner/i4097"), std::string::npos) << out;
    EXPECT_NE(out.find("empty storage"), std::string::npos) << out;
    // The exit status of the pipe is that of cmp, so a failing gsf shows as a difference. That
    // works because none of these four files is empty.
    for (const char* p : {"s100", "s20000", "Storage A/Inner/i4096", "Storage A/Contents"})
      EXPECT_EQ(run("gsf cat '" + file + "' '" + p + "' | cmp -s - '" + (tree / p).string() + "'"), 0) << p;
    checked = true;
  }
  // One tool is enough for the test to count as run; it is skipped only when both are absent.
  if (!checked) GTEST_SKIP() << "neither python3-olefile nor gsf (libgsf-bin) is installed";
}

// The instances run as SectorSizes/Interop, so the plain TEST cases named Interop form a suite of
// their own without a parameter.
INSTANTIATE_TEST_SUITE_P(SectorSizes, Interop, ::testing::Values(512u, 4096u));

TEST(Interop, CfbtoolListsAndExtracts) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree);
  std::string file = dir.file("tool.cfb");
  std::string tool = CFBTOOL_PATH;
  ASSERT_EQ(run("'" + tool + "' create --sector 4096 '" + tree.string() + "' '" + file + "'"), 0);
  std::string out;
  ASSERT_EQ(run("'" + tool + "' list '" + file + "'", &out), 0);
  // The listing starts with the root, and storages carry a trailing slash and size 0, which tells
  // them from empty streams.
  EXPECT_EQ(out.substr(0, 4), "/ 0\n");
  EXPECT_NE(out.find("Storage A/Inner/i4097 4097\n"), std::string::npos) << out;
  EXPECT_NE(out.find("empty storage/ 0\n"), std::string::npos) << out;
  ASSERT_EQ(run("'" + tool + "' extract '" + file + "' 'Storage A/Inner/i20000' '" + dir.file("x") + "'"), 0);
  // Seed 16 comes from make_tree: i20000 is the second file of the eighth size. Changing the sizes
  // or their order there changes this number.
  EXPECT_EQ(file_bytes(dir.file("x")), pattern(20000, 16));
  EXPECT_NE(run("'" + tool + "' extract '" + file + "' 'nothing' '" + dir.file("y") + "' 2>/dev/null"), 0);
  // The file extracted above holds bare stream bytes, not a compound file, so listing it must
  // fail.
  EXPECT_NE(run("'" + tool + "' list '" + dir.file("x") + "' 2>/dev/null"), 0);
}

TEST(Interop, WeReadWhatGsfWrites) {
  if (!have_gsf()) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  // 9 MiB are 18432 sectors of 512 bytes. A FAT sector maps 128 of them, so at least 144 are
  // needed, more than the 109 the header can name.
  make_tree(tree, 9 << 20);  // large enough for DIFAT sectors
  std::string file = dir.file("gsf.cfb");
  // Changing into the tree first makes the stored names relative to it. The output path must then
  // be absolute, and the star stays outside the quotes so that the shell expands it.
  ASSERT_EQ(run("cd '" + tree.string() + "' && gsf createole '" + file + "' * >/dev/null 2>&1"), 0);
  StoragePtr root;
  ASSERT_EQ(open_file(file, kRead, &root), S_OK);
  expect_same(*root, tree);
}

TEST(Interop, OlefileReadsALargeFileWithDifat) {
  if (!have_olefile()) GTEST_SKIP() << "python3-olefile is not installed";
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree, 9 << 20);
  std::string file = dir.file("large.cfb");
  {
    StoragePtr root;
    ASSERT_EQ(create_file(file, kNew, 512, &root), S_OK);
    write_tree(*root, tree);
    ASSERT_EQ(root->commit(), S_OK);
  }
  std::string out;
  EXPECT_EQ(run("/usr/bin/python3 " + kChecker + " '" + file + "' '" + tree.string() + "'", &out), 0) << out;
}

}  // namespace

namespace {

TEST(Interop, FragmentedFileOfAnotherWriter) {
  // Chains interleaved sector by sector, a split directory and shuffled mini
  // sectors: a layout our writer never makes, checked by olefile as well.
  if (run("/usr/bin/python3 -c 'import struct' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  std::string file = dir.file("fragmented.cfb");
  // The script writes both the compound file and the folder with the expected contents.
  ASSERT_EQ(run("/usr/bin/python3 " + std::string(SOURCE_DIR) + "/make_fragmented.py '" + file + "' '" +
                tree.string() + "'"),
            0);
  if (have_olefile()) {
    std::string out;
    // olefile confirms the generated file before our reader sees it, so a failure further down
    // points to our side.
    ASSERT_EQ(run("/usr/bin/python3 " + kChecker + " '" + file + "' '" + tree.string() + "'", &out), 0) << out;
  }
  {
    StoragePtr root, sub;
    ASSERT_EQ(open_file(file, kRead, &root), S_OK);
    expect_same(*root, tree);
    StatStg st;
    ASSERT_EQ(root->stat(&st), S_OK);
    EXPECT_EQ(st.clsid.bytes[0], 0x10);
    ASSERT_EQ(root->open_storage("sub", kRead, &sub), S_OK);
    ASSERT_EQ(sub->stat(&st), S_OK);
    // The text form reverses the bytes of the first three fields, so this is the id whose stored
    // bytes run from 0x40 up to 0x4F.
    EXPECT_EQ(st.clsid.text(), "{43424140-4544-4746-4849-4A4B4C4D4E4F}");
    EXPECT_EQ(st.ctime, 131000000000000000ull);
  }
  // Changed and written by us, it still reads the same elsewhere.
  {
    StoragePtr root;
    ASSERT_EQ(open_file(file, kRW, &root), S_OK);
    // The commit has to carry the other streams over from the fragmented layout while this one
    // gets new contents.
    write_stream(*root, "Beta", pattern(6000, 5));
    ASSERT_EQ(root->commit(), S_OK);
  }
  // The reference folder must follow the edit, or the comparisons below would look for the earlier
  // contents.
  put_file((tree / "Beta").string(), pattern(6000, 5));
  StoragePtr root;
  ASSERT_EQ(open_file(file, kRead, &root), S_OK);
  expect_same(*root, tree);
  if (have_olefile()) {
    std::string out;
    EXPECT_EQ(run("/usr/bin/python3 " + kChecker + " '" + file + "' '" + tree.string() + "'", &out), 0) << out;
  }
}

}  // namespace

namespace {

TEST(Interop, LargeFileWith4096ByteSectorsNeedsDifat) {
  // With 4096-byte sectors the header's 109 FAT sectors reach about 457 MB.
  // A stream extended with set_size is written as a hole, so the file costs
  // little disk space and time.
  ScratchDir dir;
  std::string file = dir.file("huge.cfb");
  // 470 MiB are 120320 sectors of 4096 bytes. At 1024 sectors for each FAT sector that takes 118,
  // nine more than the header holds.
  const uint64_t big = 470ull << 20;
  {
    StoragePtr root;
    ASSERT_EQ(create_file(file, kNew, 4096, &root), S_OK);
    StreamPtr st;
    ASSERT_EQ(root->create_stream("zeros", kNew, &st), S_OK);
    ASSERT_EQ(st->set_size(big), S_OK);
    // Five bytes back from the end the write replaces the last five zeros, so the size stays
    // exactly big.
    ASSERT_EQ(st->seek(-5, STREAM_SEEK_END, nullptr), S_OK);
    ASSERT_EQ(st->write("tail!", 5, nullptr), S_OK);
    write_stream(*root, "small", pattern(100, 3));
    ASSERT_EQ(root->commit(), S_OK);
  }
  // file_size gives the logical length, holes included, not the space used on disk.
  EXPECT_GT(fs::file_size(file), big);
  std::ifstream f(file, std::ios::binary);
  uint8_t head[76] = {};
  f.read(reinterpret_cast<char*>(head), sizeof head);
  // The low 16 bits of the count at 72 are enough here: one DIFAT sector has room for the nine
  // extra entries.
  uint32_t difat = uint32_t(head[72]) | uint32_t(head[73]) << 8;
  EXPECT_GT(difat, 0u);
  StoragePtr root;
  ASSERT_EQ(open_file(file, kRead, &root), S_OK);
  EXPECT_EQ(read_stream(*root, "small"), pattern(100, 3));
  StreamPtr st;
  ASSERT_EQ(root->open_stream("zeros", kRead, &st), S_OK);
  char buf[8] = {};
  uint32_t got = 0;
  ASSERT_EQ(st->seek(-8, STREAM_SEEK_END, nullptr), S_OK);
  ASSERT_EQ(st->read(buf, 8, &got), S_OK);
  // The length is passed because the literal starts with zero bytes, where a plain C string would
  // end.
  EXPECT_EQ(std::string(buf, 8), std::string("\0\0\0tail!", 8));
  if (have_olefile()) {
    std::string out;
    // olefile reads a whole stream when it opens one: only the small one here.
    std::string py =
        "import olefile,sys; o=olefile.OleFileIO(sys.argv[1]);"
        " print(o.get_size('zeros'), len(o.openstream('small').read()))";
    // The script stands in double quotes for the shell, so its own strings use single quotes.
    EXPECT_EQ(run("/usr/bin/python3 -c \"" + py + "\" '" + file + "'", &out), 0) << out;
    EXPECT_EQ(out, std::to_string(big) + " 100\n");
  }
}

}  // namespace
