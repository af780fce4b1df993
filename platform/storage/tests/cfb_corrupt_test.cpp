// Damaged compound files: truncated, overwritten and hand-broken tables and
// directories give result codes, never a crash, a hang or a huge allocation.
#include <algorithm>
#include <cstring>

#include "cfb_test_util.h"

using namespace stg;
using namespace cfbtest;

namespace {

// The value goes out lowest byte first, the order compound files use, so 0x00FFFFFF becomes FF FF
// FF 00. The caller keeps the four bytes from off inside b.
void put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + size_t(i)] = uint8_t(v >> (8 * i));
}
// Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the sign
// bit of int.
uint32_t get32(const std::vector<uint8_t>& b, size_t off) {
  return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}

// A small file: streams in and out of the mini stream and one sub-storage.
std::vector<uint8_t> sample_file(uint32_t ss) {
  ScratchDir dir;
  std::string path = dir.file("sample.cfb");
  StoragePtr root, sub;
  EXPECT_EQ(create_file(path, kNew, ss, &root), S_OK);
  // At 300 bytes this stays below the 4096-byte cutoff and goes to the mini stream, as does the
  // 70-byte sub/x; the streams of 9000 and 5000 bytes get sector chains of their own.
  write_stream(*root, "small", pattern(300, 1));
  write_stream(*root, "big", pattern(9000, 2));
  EXPECT_EQ(root->create_storage("sub", kNew, &sub), S_OK);
  write_stream(*sub, "x", pattern(70, 3));
  write_stream(*sub, "y", pattern(5000, 4));
  sub.reset();
  // file_bytes reads the disk while root is still open, so the changes must be committed first.
  EXPECT_EQ(root->commit(), S_OK);
  return file_bytes(path);
}

// Damage may show at opening or not until the streams are read, so a failed open gives the result
// and otherwise the walk does.
Result open_and_walk(const std::vector<uint8_t>& bytes) {
  StoragePtr root;
  if (Result r = open_memory(bytes.data(), bytes.size(), &root); r != S_OK) return r;
  return walk_all(*root);
}

// Offset of the directory entry of an (ASCII) name.
size_t entry_of(const std::vector<uint8_t>& b, uint32_t ss, const std::string& name) {
  // The header fills the space of one sector, so sector n starts at (n + 1) * ss: directory sector
  // 3 of a 512-byte-sector file lies at 2048. The search covers this one sector, which is 4
  // entries at 512 bytes and 32 at 4096.
  size_t dir = (size_t(get32(b, 48)) + 1) * ss;
  for (size_t e = 0; e < ss / 128; ++e) {
    size_t off = dir + e * 128;
    // Names are UTF-16 and the length at byte 64 counts bytes with the terminator, so "big" is
    // stored as 2 * 4 = 8.
    bool same = b[off + 64] == 2 * (name.size() + 1);
    for (size_t k = 0; same && k < name.size(); ++k) same = b[off + 2 * k] == uint8_t(name[k]);
    if (same) return off;
  }
  ADD_FAILURE() << "no entry " << name;
  // ADD_FAILURE does not stop the caller, so it still gets an offset it can index with.
  return dir;
}

TEST(CorruptFile, SampleIsReadable) {
  for (uint32_t ss : {512u, 4096u}) {
    size_t streams = 0;
    auto bytes = sample_file(ss);
    StoragePtr root;
    ASSERT_EQ(open_memory(bytes.data(), bytes.size(), &root), S_OK);
    ASSERT_EQ(walk_all(*root, &streams), S_OK);
    EXPECT_EQ(streams, 4u);
  }
}

TEST(CorruptFile, EveryTruncationGivesAnErrorOrLessData) {
  for (uint32_t ss : {512u, 4096u}) {
    auto full = sample_file(ss);
    for (size_t n = 0; n < full.size(); n += (n < 1024 ? 7 : 61)) {
      std::vector<uint8_t> part(full.begin(), full.begin() + long(n));
      Result r = open_and_walk(part);
      // Below 512 bytes the header itself is incomplete and the code is fixed; past that it
      // depends on what the cut removed.
      if (n < 512) EXPECT_EQ(r, STG_E_INVALIDHEADER) << n;
      else EXPECT_TRUE(r == S_OK || r == STG_E_DOCFILECORRUPT || r == STG_E_INVALIDHEADER) << n << " " << r;
    }
  }
}

TEST(CorruptFile, EveryTruncationNamesTheStreamsItCut) {
  // A cut file may still open, reading zeros or failing part-way through a
  // stream: the streams not held whole are named, and every stream not
  // named reads back exactly as written.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> streams = {
      {"small", pattern(300, 1)}, {"big", pattern(9000, 2)}, {"sub/x", pattern(70, 3)}, {"sub/y", pattern(5000, 4)}};
  for (uint32_t ss : {512u, 4096u}) {
    auto full = sample_file(ss);
    size_t opened = 0, named = 0;
    std::vector<size_t> cuts;
    for (size_t n = 512; n < full.size(); n += 61) cuts.push_back(n);
    // Steps of 61 can pass over the full size, and the uncut file is the case where no stream may
    // be named.
    cuts.push_back(full.size());
    for (size_t n : cuts) {
      std::vector<uint8_t> part(full.begin(), full.begin() + long(n));
      StoragePtr root;
      if (open_memory(part.data(), part.size(), &root) != S_OK) continue;
      ++opened;
      std::vector<std::string> damaged;
      ASSERT_EQ(root->find_damaged_streams(&damaged), S_OK);
      if (!damaged.empty()) ++named;
      if (n == full.size()) {
        EXPECT_TRUE(damaged.empty());
      }
      for (const auto& [name, bytes] : streams) {
        if (std::find(damaged.begin(), damaged.end(), name) != damaged.end()) continue;
        StoragePtr sub;
        Storage* in = root.get();
        std::string leaf = name;
        // Streams are named by their path from the root, so sub/x is read as x inside sub. The
        // handle lives in this loop body and keeps the storage open for the read.
        if (name.rfind("sub/", 0) == 0) {
          ASSERT_EQ(root->open_storage("sub", kRead, &sub), S_OK) << n;
          in = sub.get();
          leaf = name.substr(4);
        }
        EXPECT_EQ(read_stream(*in, leaf), bytes) << "cut at " << n << ": " << name;
      }
    }
    // The uncut file accounts for one opening, so at least one shortened file must open too, and
    // one must name damage; otherwise the skips above could leave nothing tested.
    EXPECT_GT(opened, 1u);
    EXPECT_GT(named, 0u);
  }
}

TEST(CorruptFile, OverwrittenBytesNeverCrash) {
  // Every byte of the header, FAT and directory set to a few telling values,
  // then many random multi-byte damages over the whole file.
  for (uint32_t ss : {512u, 4096u}) {
    auto good = sample_file(ss);
    // The header, the used start of the FAT and the directory entries.
    std::vector<size_t> at;
    for (size_t i = 0; i < 512; ++i) at.push_back(i);
    for (size_t i = 0; i < 128; ++i) at.push_back(ss + i);
    size_t dir = (size_t(get32(good, 48)) + 1) * ss;
    // Six entries are the root, small, big, sub, x and y. At 512 bytes they span two directory
    // sectors, taken here to be adjacent.
    for (size_t i = 0; i < 6 * 128; ++i) at.push_back(dir + i);
    for (size_t i : at) {
      for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(good[i] ^ 1)}) {
        auto b = good;
        b[i] = v;
        // The result is ignored because a changed byte may be harmless or fatal; what counts is
        // that the call returns.
        open_and_walk(b);
      }
    }
    // A fixed seed repeats the same damage on each run, so a failing round can be found again. The
    // shifts below drop the low bits, which have short periods in this kind of generator.
    uint32_t x = 12345;
    for (int round = 0; round < 1500; ++round) {
      auto b = good;
      for (int k = 0; k < 4; ++k) {
        x = x * 1103515245u + 12345;
        size_t at = (x >> 8) % b.size();
        x = x * 1103515245u + 12345;
        b[at] = uint8_t(x >> 16);
      }
      open_and_walk(b);
    }
  }
}

TEST(CorruptFile, BrokenStructuresHaveClearResults) {
  const uint32_t ss = 512;
  auto good = sample_file(ss);
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"FAT chain loops on itself",
       [](std::vector<uint8_t>& b) {
         // The FAT is sector 0, so the entry of sector n is at 512 + 4 * n. With a start of 5,
         // entry 6 at 536 is set to 5 and the chain runs 5, 6, 5 without end, while 9000 bytes
         // need 18 sectors.
         uint32_t start = get32(b, entry_of(b, 512, "big") + 116);
         put32(b, 512 + 4 * (start + 1), start);  // second sector points back to the first
       }},
      {"stream starts beyond the file",
       [](std::vector<uint8_t>& b) { put32(b, entry_of(b, 512, "big") + 116, 0x00FFFFFF); }},
      {"stream larger than its chain",
       [](std::vector<uint8_t>& b) { put32(b, entry_of(b, 512, "big") + 120, 0xFFFFFFF0); }},
      {"mini stream entry beyond the mini stream",
       [](std::vector<uint8_t>& b) { put32(b, entry_of(b, 512, "small") + 116, 0x10000); }},
      {"directory child points to itself",
       [](std::vector<uint8_t>& b) {
         size_t e = entry_of(b, 512, "small");
         // Entries link by index, not by offset: 256 bytes into the directory is entry 2. Field 68
         // is the left sibling, so the entry now leads back to itself.
         put32(b, e + 68, uint32_t((e - (size_t(get32(b, 48)) + 1) * 512) / 128));
       }},
      {"directory sibling out of range",
       [](std::vector<uint8_t>& b) { put32(b, entry_of(b, 512, "big") + 72, 5000); }},
      {"FAT sector count larger than the file",
       [](std::vector<uint8_t>& b) { put32(b, 44, 0x7FFFFFFF); }},
      {"FAT sector number beyond the file",
       [](std::vector<uint8_t>& b) { put32(b, 76, 0x00FFFFFF); }},
      {"DIFAT chain claimed but beyond the file",
       [](std::vector<uint8_t>& b) {
         // Two FAT sectors are claimed, but the second header slot at 80 is marked free, so the
         // reader has to follow the DIFAT chain, whose first sector at 68 is beyond the file.
         put32(b, 44, 2);
         put32(b, 80, 0xFFFFFFFF);
         put32(b, 68, 0x00FFFFFF);
         put32(b, 72, 1);
       }},
      {"directory chain loops",
       [](std::vector<uint8_t>& b) { put32(b, 512 + 4 * get32(b, 48), get32(b, 48)); }},
      {"root entry is not a root",
       [](std::vector<uint8_t>& b) { b[(size_t(get32(b, 48)) + 1) * 512 + 66] = 1; }},
      {"name length odd", [](std::vector<uint8_t>& b) { b[entry_of(b, 512, "big") + 64] = 7; }},
  };
  for (const Case& c : cases) {
    // Each case starts from an undamaged copy, so the code it gets comes from its own damage
    // alone.
    auto b = good;
    c.damage(b);
    EXPECT_EQ(open_and_walk(b), STG_E_DOCFILECORRUPT) << c.what;
  }
  auto b = good;
  b[26] = 5;  // unknown major version
  EXPECT_EQ(open_and_walk(b), STG_E_INVALIDHEADER);
  b = good;
  // A shift of 10 means 1024-byte sectors, while version 3 goes with 9, which is 512 bytes.
  b[30] = 10;  // sector shift that does not fit the version
  EXPECT_EQ(open_and_walk(b), STG_E_INVALIDHEADER);
}

}  // namespace
