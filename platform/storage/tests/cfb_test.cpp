// Compound files: round trips at both sector sizes, element operations and
// their errors, name order, and the safety of commits.
#include <algorithm>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "cfb_test_util.h"

using namespace stg;
using namespace cfbtest;

namespace {

// Sixteen consecutive values make a lost or swapped byte visible. Seed 50 gives 50 to 65, which
// does not overlap the 1 to 16 of seed 1.
Clsid make_clsid(uint8_t seed) {
  Clsid c;
  for (int i = 0; i < 16; ++i) c.bytes[i] = uint8_t(seed + i);
  return c;
}

// Reads a little-endian header field, lowest byte first; the four bytes from off must lie inside
// b.
uint32_t le32_at(const std::vector<uint8_t>& b, size_t off) {
  return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
         uint32_t(b[off + 3]) << 24;
}

// Sizes around the sector sizes and the 4096-byte mini-stream cutoff.
const size_t kSizes[] = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 8191, 8192, 70001};

class RoundTrip : public ::testing::TestWithParam<uint32_t> {};

// The sector size is the test parameter. Each size is written twice, in the root and two storages
// down, then read after the file has been closed and opened again.
TEST_P(RoundTrip, StreamsAroundTheCutoffInNestedStorages) {
  const uint32_t ss = GetParam();
  ScratchDir dir;
  std::string path = dir.file("a.cfb");
  {
    StoragePtr root, a, b;
    ASSERT_EQ(create_file(path, kNew, ss, &root), S_OK);
    ASSERT_EQ(root->set_class(make_clsid(1)), S_OK);
    ASSERT_EQ(root->create_storage("A", kNew, &a), S_OK);
    ASSERT_EQ(a->create_storage("B", kNew, &b), S_OK);
    ASSERT_EQ(b->set_class(make_clsid(50)), S_OK);
    // Each stream takes the next seed, so the reading loop below has to visit the streams in this
    // same order: the k-th size has 2k - 1 in the root and 2k in B.
    uint32_t seed = 0;
    for (size_t n : kSizes) {
      write_stream(*root, "r" + std::to_string(n), pattern(n, ++seed));
      write_stream(*b, "b" + std::to_string(n), pattern(n, ++seed));
    }
    ASSERT_EQ(root->commit(), S_OK);
  }
  uint16_t version = 0;
  ASSERT_TRUE(is_compound_file(path, &version));
  // The major version goes with the sector size: 3 for 512 bytes and 4 for 4096.
  EXPECT_EQ(version, ss == 512 ? 3 : 4);
  auto bytes = file_bytes(path);
  // The file ends on a sector boundary, so the last sector is written in full even when a stream
  // fills part of it.
  EXPECT_EQ(bytes.size() % ss, 0u);

  StoragePtr root, a, b;
  ASSERT_EQ(open_file(path, kRead, &root), S_OK);
  EXPECT_EQ(root->sector_size(), ss);
  StatStg st;
  ASSERT_EQ(root->stat(&st), S_OK);
  EXPECT_EQ(st.clsid, make_clsid(1));
  ASSERT_EQ(root->open_storage("A", kRead, &a), S_OK);
  ASSERT_EQ(a->open_storage("B", kRead, &b), S_OK);
  ASSERT_EQ(b->stat(&st), S_OK);
  EXPECT_EQ(st.clsid, make_clsid(50));
  // No time was set by the test, so creating the storage must have recorded one.
  EXPECT_NE(st.ctime, 0u);
  uint32_t seed = 0;
  for (size_t n : kSizes) {
    EXPECT_EQ(read_stream(*root, "r" + std::to_string(n)), pattern(n, ++seed)) << n;
    EXPECT_EQ(read_stream(*b, "b" + std::to_string(n)), pattern(n, ++seed)) << n;
  }
  std::vector<StatStg> elems;
  ASSERT_EQ(root->enum_elements(&elems), S_OK);
  // The root holds 14 streams and the storage A, so 15 elements; what lies deeper in B is not
  // listed here.
  EXPECT_EQ(elems.size(), std::size(kSizes) + 1);
}

TEST_P(RoundTrip, ChangingAnOpenFileKeepsUnchangedStreams) {
  // The second commit copies the unchanged streams out of the first file.
  const uint32_t ss = GetParam();
  ScratchDir dir;
  std::string path = dir.file("b.cfb");
  {
    StoragePtr root;
    ASSERT_EQ(create_file(path, kNew, ss, &root), S_OK);
    // Multiples of 997 give an empty s0, mini-stream sizes up to s4 with 3988 bytes, and sector
    // chains from s5 with 4985.
    for (int i = 0; i < 20; ++i) write_stream(*root, "s" + std::to_string(i), pattern(size_t(i) * 997, i));
    ASSERT_EQ(root->commit(), S_OK);
  }
  {
    StoragePtr root;
    ASSERT_EQ(open_file(path, kRW, &root), S_OK);
    StreamPtr st;
    ASSERT_EQ(root->open_stream("s7", kRW, &st), S_OK);
    ASSERT_EQ(st->seek(10, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(st->write("xyz", 3, nullptr), S_OK);
    ASSERT_EQ(root->destroy_element("s3"), S_OK);
    ASSERT_EQ(root->commit(), S_OK);
    // The open stream goes on working on the new file.
    ASSERT_EQ(st->write("!", 1, nullptr), S_OK);
    ASSERT_EQ(root->commit(), S_OK);
  }
  StoragePtr root;
  ASSERT_EQ(open_file(path, kRead, &root), S_OK);
  for (int i = 0; i < 20; ++i) {
    auto want = pattern(size_t(i) * 997, i);
    if (i == 3) {
      StreamPtr st;
      EXPECT_EQ(root->open_stream("s3", kRead, &st), STG_E_FILENOTFOUND);
      continue;
    }
    // Both writes together changed bytes 10 to 13 of s7; the rest must still be the first file's
    // data.
    if (i == 7) memcpy(want.data() + 10, "xyz!", 4);
    EXPECT_EQ(read_stream(*root, "s" + std::to_string(i)), want) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, RoundTrip, ::testing::Values(512u, 4096u));

TEST(CompoundFile, RandomEditsMatchAModel) {
  // Overlapping writes, writes past the end, truncations and extensions,
  // with commits in between, against a plain byte vector per stream.
  ScratchDir dir;
  std::string path = dir.file("edits.cfb");
  StoragePtr root;
  ASSERT_EQ(create_file(path, kNew, 512, &root), S_OK);
  // Each stream has a byte vector that gets the same edits. The stream handles stay open across
  // commits, so the test also covers streams whose file is replaced beneath them.
  std::vector<std::vector<uint8_t>> model(3);
  std::vector<StreamPtr> streams(3);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(root->create_stream("s" + std::to_string(i), kNew, &streams[i]), S_OK);
  uint32_t x = 99;
  // Gives a value from 0 to n - 1, so n must not be 0; the callers pass constants or a size with
  // something added. The low bits are shifted out because they repeat quickly in this generator.
  auto rnd = [&x](uint32_t n) {
    x = x * 1103515245u + 12345;
    return (x >> 8) % n;
  };
  for (int op = 1; op <= 700; ++op) {
    int k = int(rnd(3));
    auto& m = model[size_t(k)];
    auto& st = streams[size_t(k)];
    uint32_t what = rnd(10);
    if (what < 7) {
      // The position can be up to 199 bytes past the end. The model's resize fills such a gap with
      // zeros, and the stream has to do the same.
      uint64_t pos = rnd(uint32_t(m.size() + 200));
      // A choice of 0 writes up to 8999 bytes, enough to carry a stream over the 4096-byte cutoff
      // at once; the others stay below 300 and may be empty.
      auto bytes = pattern(rnd(what == 0 ? 9000 : 300), uint32_t(op));
      ASSERT_EQ(st->seek(int64_t(pos), STREAM_SEEK_SET, nullptr), S_OK);
      ASSERT_EQ(st->write(bytes.data(), uint32_t(bytes.size()), nullptr), S_OK);
      // An empty write must not lengthen the stream, even when the position is past its end, so
      // the model stays as it is.
      if (!bytes.empty()) {
        if (pos + bytes.size() > m.size()) m.resize(pos + bytes.size());
        std::copy(bytes.begin(), bytes.end(), m.begin() + long(pos));
      }
    } else if (what < 9) {
      // The new size may be smaller or up to 4999 bytes larger. Bytes gained after a cut must be
      // zeros, as in the vector, and not the old data.
      uint64_t size = rnd(uint32_t(m.size() + 5000));
      ASSERT_EQ(st->set_size(size), S_OK);
      m.resize(size);
    } else {
      ASSERT_EQ(root->commit(), S_OK);
    }
    if (op % 100 == 0) {
      for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> got(model[size_t(i)].size());
        uint32_t n = 0;
        // Moving the position does not disturb the edits, since each write seeks first.
        ASSERT_EQ(streams[size_t(i)]->seek(0, STREAM_SEEK_SET, nullptr), S_OK);
        ASSERT_EQ(streams[size_t(i)]->read(got.data(), uint32_t(got.size()), &n), S_OK);
        ASSERT_EQ(n, got.size());
        ASSERT_EQ(got, model[size_t(i)]) << "stream " << i << " after op " << op;
      }
    }
  }
  // The handles and the root are released after a last commit, so the final comparison reads the
  // file and not state held in memory.
  streams.clear();
  ASSERT_EQ(root->commit(), S_OK);
  root.reset();
  ASSERT_EQ(open_file(path, kRead, &root), S_OK);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read_stream(*root, "s" + std::to_string(i)), model[size_t(i)]);
}

TEST(CompoundFile, DeepStoragesAndManySiblings) {
  ScratchDir dir;
  std::string path = dir.file("deep.cfb");
  std::vector<std::string> names;
  // 7919 has no factor in common with 1000, so the 300 numbers are all different and come in
  // scattered order: 0, 919, 838 and so on. The two spellings mix upper and lower case among the
  // siblings.
  for (int i = 0; i < 300; ++i) names.push_back((i % 2 ? "Item" : "iTEM_") + std::to_string(i * 7919 % 1000));
  {
    StoragePtr root;
    ASSERT_EQ(create_file(path, kNew, 512, &root), S_OK);
    for (auto& n : names) write_stream(*root, n, pattern(n.size() * 100, uint32_t(n.size())));
    StoragePtr s = root;
    // s moves down one storage per round, so level39 ends up 40 below the root. The data sizes
    // grow by 300 and pass the mini-stream cutoff at level 14, with 4200 bytes.
    for (int d = 0; d < 40; ++d) {
      StoragePtr sub;
      ASSERT_EQ(s->create_storage("level" + std::to_string(d), kNew, &sub), S_OK);
      write_stream(*sub, "data", pattern(size_t(d) * 300, uint32_t(d)));
      s = sub;
    }
    // Nesting has a bound, the same for writing and reading.
    StoragePtr t = s;
    // Counting goes on from the 40 levels above. 214 more storages succeed, and the one that would
    // be number 255 is refused.
    int depth = 40;
    Result r = S_OK;
    while (r == S_OK) {
      StoragePtr sub;
      r = t->create_storage("x", kNew, &sub);
      if (r == S_OK) t = sub, ++depth;
    }
    EXPECT_EQ(r, STG_E_INVALIDFUNCTION);
    EXPECT_EQ(depth, 254);
    // The chain at its full depth is written here, so the open below also shows that a reader
    // accepts what the writer allowed.
    ASSERT_EQ(root->commit(), S_OK);
  }
  StoragePtr root;
  ASSERT_EQ(open_file(path, kRead, &root), S_OK);
  std::vector<StatStg> elems;
  ASSERT_EQ(root->enum_elements(&elems), S_OK);
  // The root has the 300 streams and level0; the other levels lie inside it.
  ASSERT_EQ(elems.size(), names.size() + 1);
  // Name order: shorter first, then by upper case.
  for (size_t i = 1; i < elems.size(); ++i) {
    const auto& a = elems[i - 1].name;
    const auto& b = elems[i].name;
    // ASCII capitals, as the format compares names (never the locale's).
    auto upper = [](std::string s) {
      for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      return s;
    };
    const std::string ua = upper(a), ub = upper(b);
    // The comparison is strict, so two names equal but for case would fail as well.
    EXPECT_TRUE(a.size() < b.size() || (a.size() == b.size() && ua < ub)) << a << " " << b;
  }
  for (auto& n : names) EXPECT_EQ(read_stream(*root, n), pattern(n.size() * 100, uint32_t(n.size())));
  StoragePtr s = root;
  for (int d = 0; d < 40; ++d) {
    StoragePtr sub;
    // Created as level and data, opened as LEVEL and Data: lookups through the whole chain ignore
    // case.
    ASSERT_EQ(s->open_storage("LEVEL" + std::to_string(d), kRead, &sub), S_OK) << d;
    EXPECT_EQ(read_stream(*sub, "Data"), pattern(size_t(d) * 300, uint32_t(d)));
    s = sub;
  }
}

TEST(CompoundFile, LargeFileNeedsDifatSectors) {
  // With 512-byte sectors the header names 109 FAT sectors (about 7 MB of
  // file); beyond that the FAT sectors are listed in DIFAT sectors.
  ScratchDir dir;
  std::string path = dir.file("large.cfb");
  // 18432 sectors of data need at least 144 FAT sectors at 128 entries each, so 35 or more must be
  // listed outside the header.
  auto big = pattern(9 << 20, 77);
  {
    StoragePtr root;
    ASSERT_EQ(create_file(path, kNew, 512, &root), S_OK);
    write_stream(*root, "big", big);
    write_stream(*root, "small", pattern(100, 1));
    ASSERT_EQ(root->commit(), S_OK);
  }
  auto bytes = file_bytes(path);
  EXPECT_GT(le32_at(bytes, 72), 0u);   // DIFAT sector count
  EXPECT_GT(le32_at(bytes, 44), 109u);  // FAT sector count
  StoragePtr root;
  ASSERT_EQ(open_file(path, kRead, &root), S_OK);
  EXPECT_EQ(read_stream(*root, "big"), big);
  EXPECT_EQ(read_stream(*root, "small"), pattern(100, 1));
}

TEST(CompoundFile, NamesAreCheckedAndCompareWithoutCase) {
  ScratchDir dir;
  StoragePtr root;
  // Transacted mode, and no commit follows, so the names are checked against the open storage and
  // not after a round trip.
  ASSERT_EQ(create_file(dir.file("n.cfb"), kNew | STGM_TRANSACTED, 512, &root), S_OK);
  StreamPtr st;
  // The last name has 32 characters. An entry has room for 32 UTF-16 units with the terminator, so
  // 31 is the longest name, which the next creation uses.
  const char* bad[] = {"", "a/b", "a\\b", "a:b", "a!b", "0123456789012345678901234567890X"};
  for (const char* n : bad) EXPECT_EQ(root->create_stream(n, kNew, &st), STG_E_INVALIDNAME) << n;
  EXPECT_EQ(root->create_stream("0123456789012345678901234567890", kNew, &st), S_OK);
  // A control character is a valid first character. The hex escape ends before the S only because
  // S is not a hex digit.
  EXPECT_EQ(root->create_stream("\x05SummaryInformation", kNew, &st), S_OK);
  EXPECT_EQ(root->create_stream("Grüße", kNew, &st), S_OK);
  // An element can be open once at a time, so the handle is released before each further open of
  // the same name.
  st.reset();
  EXPECT_EQ(root->open_stream("GRÜSSE", kRead, &st), STG_E_FILENOTFOUND);  // ß has no one-unit upper case
  EXPECT_EQ(root->open_stream("GRÜßE", kRead, &st), S_OK);
  st.reset();
  EXPECT_EQ(root->create_stream("Contents", kNew, &st), S_OK);
  st.reset();
  EXPECT_EQ(root->open_stream("CONTENTS", kRead, &st), S_OK);
  st.reset();
  // This mode lacks STGM_CREATE, so a name that differs only in case is refused and does not
  // replace the stream.
  EXPECT_EQ(root->create_stream("contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &st),
            STG_E_FILEALREADYEXISTS);
}

TEST(CompoundFile, ElementOperationsAndTheirErrors) {
  ScratchDir dir;
  std::string path = dir.file("ops.cfb");
  StoragePtr root;
  ASSERT_EQ(create_file(path, kNew, 512, &root), S_OK);
  StreamPtr s1, s2;
  ASSERT_EQ(root->create_stream("one", kNew, &s1), S_OK);
  // Elements are open once at a time.
  EXPECT_EQ(root->open_stream("one", kRead, &s2), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->rename_element("one", "two"), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->open_stream("none", kRead, &s2), STG_E_FILENOTFOUND);
  StoragePtr sub;
  // The name exists but belongs to a stream, and opening it as a storage reports it as not found.
  EXPECT_EQ(root->open_storage("one", kRead, &sub), STG_E_FILENOTFOUND);
  // Destroying an open element leaves the open object reverted.
  ASSERT_EQ(root->destroy_element("one"), S_OK);
  EXPECT_EQ(s1->write("x", 1, nullptr), STG_E_REVERTED);
  uint32_t got;
  char c;
  EXPECT_EQ(s1->read(&c, 1, &got), STG_E_REVERTED);
  EXPECT_EQ(root->destroy_element("one"), STG_E_FILENOTFOUND);
  // Renaming.
  s1.reset();
  write_stream(*root, "a", pattern(10, 1));
  write_stream(*root, "b", pattern(20, 2));
  // b already exists and names compare without case, so B is taken.
  EXPECT_EQ(root->rename_element("a", "B"), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(root->rename_element("a", "bad/name"), STG_E_INVALIDNAME);
  // The new name matches only the element being renamed, which must not count as a collision with
  // itself.
  EXPECT_EQ(root->rename_element("a", "A"), S_OK);  // a change of case only
  EXPECT_EQ(root->rename_element("A", "c"), S_OK);
  // Replacing with STGM_CREATE.
  write_stream(*root, "c", pattern(5, 9));
  EXPECT_EQ(read_stream(*root, "c"), pattern(5, 9));
  // Storages: destroy removes everything inside.
  StoragePtr st1, st2;
  ASSERT_EQ(root->create_storage("S", kNew, &st1), S_OK);
  ASSERT_EQ(st1->create_storage("T", kNew, &st2), S_OK);
  write_stream(*st2, "deep", pattern(3, 3));
  st2.reset();
  ASSERT_EQ(root->destroy_element("S"), S_OK);
  // st1 was open on S when it was destroyed, so it is reverted just like the stream above.
  EXPECT_EQ(st1->create_stream("x", kNew, &s1), STG_E_REVERTED);
  ASSERT_EQ(root->commit(), S_OK);
  // The open storage locks the file, so the handles are let go before it is opened again.
  root.reset();
  st1.reset();
  ASSERT_EQ(open_file(path, kRead, &root), S_OK);
  std::vector<StatStg> elems;
  ASSERT_EQ(root->enum_elements(&elems), S_OK);
  // one and S were destroyed and a became c, which leaves b and c.
  ASSERT_EQ(elems.size(), 2u);
  EXPECT_EQ(elems[0].name, "b");
  EXPECT_EQ(elems[1].name, "c");
  EXPECT_EQ(elems[1].size, 5u);
}

TEST(CompoundFile, DocumentSaveSequence) {
  // The document writes "Contents.2", then swaps it in through renames with
  // a commit after each step.
  ScratchDir dir;
  std::string path = dir.file("doc.cfb");
  StoragePtr root;
  ASSERT_EQ(create_file(path, kNew, 512, &root), S_OK);
  write_stream(*root, "Contents", pattern(100, 1));
  ASSERT_EQ(root->commit(), S_OK);
  for (uint32_t round = 2; round < 5; ++round) {
    write_stream(*root, "Contents.2", pattern(100 * round, round));
    ASSERT_EQ(root->commit(), S_OK);
    // The result is not checked: in the first round there is no Contents.bak yet. Later it must
    // go, because a rename onto an existing name is refused.
    root->destroy_element("Contents.bak");
    ASSERT_EQ(root->commit(), S_OK);
    // At each commit of a round at least two complete copies exist, under two of the names
    // Contents, Contents.2 and Contents.bak, so an interruption between steps loses no saved
    // document.
    ASSERT_EQ(root->rename_element("Contents", "Contents.bak"), S_OK);
    ASSERT_EQ(root->commit(), S_OK);
    ASSERT_EQ(root->rename_element("Contents.2", "Contents"), S_OK);
    ASSERT_EQ(root->commit(), S_OK);
  }
  root.reset();
  ASSERT_EQ(open_file(path, kRead, &root), S_OK);
  // The last round is 4, so Contents has its 400 bytes and the backup those of round 3.
  EXPECT_EQ(read_stream(*root, "Contents"), pattern(400, 4));
  EXPECT_EQ(read_stream(*root, "Contents.bak"), pattern(300, 3));
}

TEST(CompoundFile, SeekSetSizeAndReadAtTheEnd) {
  ScratchDir dir;
  StoragePtr root;
  ASSERT_EQ(create_file(dir.file("s.cfb"), kNew | STGM_TRANSACTED, 4096, &root), S_OK);
  StreamPtr st;
  ASSERT_EQ(root->create_stream("s", kNew, &st), S_OK);
  uint64_t pos = 0;
  // Seeking past the end is allowed and does not change the size; the write that follows does, to
  // 5000 + 3.
  ASSERT_EQ(st->seek(5000, STREAM_SEEK_SET, &pos), S_OK);
  ASSERT_EQ(st->write("end", 3, nullptr), S_OK);
  StatStg info;
  ASSERT_EQ(st->stat(&info), S_OK);
  EXPECT_EQ(info.size, 5003u);
  // A position before the start is refused, while three back from the end of 5003 gives 5000.
  EXPECT_EQ(st->seek(-1, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(st->seek(-3, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos, 5000u);
  char buf[10];
  uint32_t got = 0;
  // Asking for 10 bytes with 3 left succeeds and reports 3. At the end the same call succeeds with
  // 0, so callers must look at the count and not at the result code.
  ASSERT_EQ(st->read(buf, 10, &got), S_OK);
  EXPECT_EQ(got, 3u);
  ASSERT_EQ(st->read(buf, 10, &got), S_OK);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(st->seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(st->read(buf, 4, &got), S_OK);
  EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));  // the gap reads as zeros
  ASSERT_EQ(st->set_size(10), S_OK);
  ASSERT_EQ(st->stat(&info), S_OK);
  EXPECT_EQ(info.size, 10u);
}

TEST(CompoundFile, ReadOnlyAccessRefusesChanges) {
  ScratchDir dir;
  std::string path = dir.file("ro.cfb");
  {
    StoragePtr root;
    ASSERT_EQ(create_file(path, kNew, 512, &root), S_OK);
    write_stream(*root, "s", pattern(10, 1));
  }
  // The storage was released without a commit, which writes it in direct mode; this copy is what
  // the end of the test compares with.
  auto before = file_bytes(path);
  StoragePtr root;
  ASSERT_EQ(open_file(path, kRead, &root), S_OK);
  StreamPtr st;
  EXPECT_EQ(root->create_stream("t", kNew, &st), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->open_stream("s", kRW, &st), STG_E_ACCESSDENIED);
  // The refused open above must not leave the element marked as open, or this one would fail too.
  ASSERT_EQ(root->open_stream("s", kRead, &st), S_OK);
  EXPECT_EQ(st->write("x", 1, nullptr), STG_E_ACCESSDENIED);
  EXPECT_EQ(st->set_size(0), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->destroy_element("s"), STG_E_ACCESSDENIED);
  // Even with nothing to write, a commit through a read-only storage is refused.
  EXPECT_EQ(root->commit(), STG_E_ACCESSDENIED);
  root.reset();
  st.reset();
  EXPECT_EQ(file_bytes(path), before);
}

TEST(CompoundFile, DirectModeKeepsChangesTransactedModeDropsThem) {
  ScratchDir dir;
  std::string path = dir.file("m.cfb");
  {
    StoragePtr root;
    ASSERT_EQ(create_file(path, kNew, 512, &root), S_OK);
    write_stream(*root, "kept", pattern(10, 1));
  }  // released without a commit: direct mode writes the change
  {
    StoragePtr root;
    // The flag is the one difference from the block above: released without a commit, the new
    // stream must not reach the file.
    ASSERT_EQ(open_file(path, kRW | STGM_TRANSACTED, &root), S_OK);
    write_stream(*root, "dropped", pattern(10, 2));
  }
  StoragePtr root;
  ASSERT_EQ(open_file(path, kRead, &root), S_OK);
  EXPECT_EQ(read_stream(*root, "kept"), pattern(10, 1));
  StreamPtr st;
  EXPECT_EQ(root->open_stream("dropped", kRead, &st), STG_E_FILENOTFOUND);
}

TEST(CompoundFile, CreatingOverAFileReplacesItOnlyAtCommit) {
  ScratchDir dir;
  std::string path = dir.file("c.cfb");
  {
    StoragePtr root;
    ASSERT_EQ(create_file(path, kNew, 512, &root), S_OK);
    write_stream(*root, "old", pattern(10, 1));
  }
  auto before = file_bytes(path);
  StoragePtr root;
  // Without STGM_CREATE an existing file is refused at once, not at the commit.
  EXPECT_EQ(create_file(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 512, &root), STG_E_FILEALREADYEXISTS);
  // The new sector size differs from the old file's 512, so the check after reopening shows which
  // file is on disk.
  ASSERT_EQ(create_file(path, kNew | STGM_TRANSACTED, 4096, &root), S_OK);
  write_stream(*root, "new", pattern(10, 2));
  // The new stream exists in the storage, yet the path must still hold the old file byte for byte.
  EXPECT_EQ(file_bytes(path), before);
  ASSERT_EQ(root->commit(), S_OK);
  root.reset();
  ASSERT_EQ(open_file(path, kRead, &root), S_OK);
  EXPECT_EQ(root->sector_size(), 4096u);
  EXPECT_EQ(read_stream(*root, "new"), pattern(10, 2));
}

// Without STGM_CREATE a new name is claimed once: nothing is under it until
// the first commit, and that commit leaves a file that came there meanwhile
// (another writer's, committed first) as it is, also when the refused
// storage is released in direct mode. With STGM_CREATE it is replaced.
TEST(CompoundFile, ANewNameIsClaimedOnce) {
  const struct {
    const char* what;
    uint32_t mode;
  } cases[] = {{"direct", kRW}, {"transacted", kRW | STGM_TRANSACTED}};
  // Both modes must behave alike; they differ in that releasing a direct storage writes its
  // pending changes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::string path = dir.file("new.cfb");
    StoragePtr first, second;
    ASSERT_EQ(create_file(path, c.mode, 512, &first), S_OK);
    // The first creation left nothing on disk, so the second one finds the name free and succeeds
    // too.
    ASSERT_EQ(create_file(path, c.mode, 512, &second), S_OK);
    write_stream(*first, "one", pattern(10, 1));
    write_stream(*second, "two", pattern(10, 2));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // no empty file holds the name
    ASSERT_EQ(second->commit(), S_OK);
    const auto theirs = file_bytes(path);
    EXPECT_EQ(first->commit(), STG_E_FILEALREADYEXISTS);
    // In direct mode this release could write the refused changes after all, so the file is
    // compared again afterwards.
    first.reset();
    EXPECT_EQ(file_bytes(path), theirs);
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
    // One file means that the refused commit left no temporary file beside it.
    EXPECT_EQ(files, 1u);
    // Later commits of the file that holds the name replace it as usual.
    write_stream(*second, "three", pattern(10, 3));
    ASSERT_EQ(second->commit(), S_OK);
    second.reset();
    ASSERT_EQ(open_file(path, kRead, &second), S_OK);
    EXPECT_EQ(read_stream(*second, "three"), pattern(10, 3));
    StreamPtr st;
    EXPECT_EQ(second->open_stream("one", kRead, &st), STG_E_FILENOTFOUND);
    second.reset();
    // A file of any kind that came under the name stays too; with
    // STGM_CREATE it is replaced.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(create_file(path, c.mode, 512, &first), S_OK);
    ASSERT_EQ(create_file(path, c.mode | STGM_CREATE, 512, &second), S_OK);
    // A plain text file shows that the refusal depends on the name being taken, not on what the
    // file contains.
    put_file(path, {'t', 'e', 'x', 't'});
    EXPECT_EQ(first->commit(), STG_E_FILEALREADYEXISTS);
    first.reset();
    EXPECT_EQ(file_bytes(path), std::vector<uint8_t>({'t', 'e', 'x', 't'}));
    ASSERT_EQ(second->commit(), S_OK);
    EXPECT_TRUE(is_compound_file(path, nullptr));
  }
}

TEST(CompoundFile, FailedCommitLeavesTheOldFileAndNoTemporaryFile) {
  // A stream whose chain is damaged cannot be copied into the new file: the
  // commit fails and the file on disk stays as it was.
  ScratchDir dir;
  std::string path = dir.file("f.cfb");
  {
    StoragePtr root;
    ASSERT_EQ(create_file(path, kNew, 512, &root), S_OK);
    write_stream(*root, "big", pattern(5000, 1));  // sectors after the mini stream
    // This small stream is undamaged and is the one changed later, to give the commit something to
    // write.
    write_stream(*root, "other", pattern(10, 2));
  }
  auto bytes = file_bytes(path);
  // The big stream's directory entry: start sector at 116. Point it beyond the file.
  uint32_t dir_sector = le32_at(bytes, 48);
  size_t dir_off = (dir_sector + 1) * 512;
  bool patched = false;
  // The first 512-byte directory sector has four entries, enough for the root and both streams.
  // Names are UTF-16, so the second letter is at byte 2.
  for (size_t e = 0; e < 4; ++e) {
    size_t off = dir_off + e * 128;
    if (bytes[off] == 'b' && bytes[off + 2] == 'i') {
      // The low half of the start sector becomes 0xFFF0. In a file this small the high half is
      // zero, which makes it sector 65520, far beyond the end.
      bytes[off + 116] = 0xF0;
      bytes[off + 117] = 0xFF;
      patched = true;
    }
  }
  ASSERT_TRUE(patched);
  put_file(path, bytes);
  StoragePtr root;
  // In transacted mode the release further down does not try to write the changes again.
  ASSERT_EQ(open_file(path, kRW | STGM_TRANSACTED, &root), S_OK);
  StreamPtr st;
  EXPECT_EQ(root->open_stream("big", kRead, &st), STG_E_DOCFILECORRUPT);
  // Without a change the commit would have nothing to do and would not copy the damaged stream at
  // all.
  write_stream(*root, "other", pattern(20, 3));
  EXPECT_EQ(root->commit(), STG_E_DOCFILECORRUPT);
  root.reset();
  EXPECT_EQ(file_bytes(path), bytes);
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
  // The single file is the old one; the new file begun by the failed commit must have been
  // removed.
  EXPECT_EQ(files, 1u);
}

TEST(CompoundFile, CommitsKeepLinksAndSkipUnchangedFiles) {
  ScratchDir dir;
  std::string target = dir.file("target.cfb");
  std::string link = dir.file("link.cfb");
  {
    StoragePtr root;
    ASSERT_EQ(create_file(target, kNew, 512, &root), S_OK);
    write_stream(*root, "s", pattern(10, 1));
  }
  std::filesystem::create_symlink(target, link);
  struct stat before, after;
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  StoragePtr root;
  ASSERT_EQ(open_file(link, kRW, &root), S_OK);
  ASSERT_EQ(root->commit(), S_OK);  // nothing changed: the file is not rewritten
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  // A rewritten file would come as a new one with another inode, so an equal inode shows that the
  // commit left it in place.
  EXPECT_EQ(before.st_ino, after.st_ino);
  write_stream(*root, "t", pattern(10, 2));
  ASSERT_EQ(root->commit(), S_OK);
  root.reset();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // The change is looked for under the target's own name, which shows that the commit went through
  // the link and replaced the file behind it.
  ASSERT_EQ(open_file(target, kRead, &root), S_OK);
  EXPECT_EQ(read_stream(*root, "t"), pattern(10, 2));
}

TEST(CompoundFile, OpenFilesAreLockedAgainstOtherWriters) {
  ScratchDir dir;
  std::string path = dir.file("lock.cfb");
  StoragePtr writer, other;
  ASSERT_EQ(create_file(path, kNew, 512, &writer), S_OK);
  write_stream(*writer, "s", pattern(10, 1));
  ASSERT_EQ(writer->commit(), S_OK);  // the new file is locked as well
  EXPECT_EQ(open_file(path, kRW, &other), STG_E_SHAREVIOLATION);
  // A writer shuts out readers as well as other writers, and creating over the file is refused
  // too, although that would replace it.
  EXPECT_EQ(open_file(path, kRead, &other), STG_E_SHAREVIOLATION);
  EXPECT_EQ(create_file(path, kNew, 512, &other), STG_E_SHAREVIOLATION);
  // Priority mode is the exception and reads the last committed state beside the writer.
  ASSERT_EQ(open_file(path, kRead | STGM_PRIORITY, &other), S_OK);
  EXPECT_EQ(read_stream(*other, "s"), pattern(10, 1));
  other.reset();
  writer.reset();
  StoragePtr reader1, reader2;
  ASSERT_EQ(open_file(path, kRead, &reader1), S_OK);
  // Readers share the file with each other but keep a writer out until both have been released.
  EXPECT_EQ(open_file(path, kRead, &reader2), S_OK);
  EXPECT_EQ(open_file(path, kRW, &other), STG_E_SHAREVIOLATION);
  reader1.reset();
  reader2.reset();
  EXPECT_EQ(open_file(path, kRW, &other), S_OK);
}

TEST(CompoundFile, CopyToConvertsTheSectorSize) {
  ScratchDir dir;
  StoragePtr a, b, sub;
  ASSERT_EQ(create_file(dir.file("a.cfb"), kNew, 512, &a), S_OK);
  ASSERT_EQ(a->set_class(make_clsid(7)), S_OK);
  ASSERT_EQ(a->create_storage("sub", kNew, &sub), S_OK);
  write_stream(*sub, "x", pattern(9000, 1));
  write_stream(*a, "y", pattern(90, 2));
  sub.reset();
  ASSERT_EQ(a->commit(), S_OK);
  ASSERT_EQ(create_file(dir.file("b.cfb"), kNew, 4096, &b), S_OK);
  // One call carries over the class id, the storage and the streams, including a 90-byte stream
  // from the mini stream; the target keeps its own sector size.
  ASSERT_EQ(a->copy_to(*b), S_OK);
  ASSERT_EQ(b->commit(), S_OK);
  b.reset();
  ASSERT_EQ(open_file(dir.file("b.cfb"), kRead, &b), S_OK);
  EXPECT_EQ(b->sector_size(), 4096u);
  StatStg st;
  b->stat(&st);
  EXPECT_EQ(st.clsid, make_clsid(7));
  ASSERT_EQ(b->open_storage("sub", kRead, &sub), S_OK);
  EXPECT_EQ(read_stream(*sub, "x"), pattern(9000, 1));
  EXPECT_EQ(read_stream(*b, "y"), pattern(90, 2));
}

// Large copies into another file refer to the source's bytes until the
// other file commits; whatever the source does meanwhile (changes, commits,
// closes), the copy holds the bytes as they were when it was made.
TEST(CompoundFile, CopiesIntoAnotherFileKeepTheBytesOfTheirTime) {
  ScratchDir dir;
  // The odd 77 bytes keep the scratch stream from ending on a sector boundary of either size.
  const std::vector<uint8_t> committed = pattern(3 << 20, 1), scratch = pattern((2 << 20) + 77, 2),
                             patch = pattern(300000, 3);
  std::vector<uint8_t> mixed = committed;
  // Bytes 1000000 to 1299999 come from the patch, the rest from the committed pattern, matching
  // the write made through the stream below.
  std::copy(patch.begin(), patch.end(), mixed.begin() + 1000000);
  StoragePtr a, b;
  ASSERT_EQ(create_file(dir.file("a.cfb"), kNew, 512, &a), S_OK);
  write_stream(*a, "file", committed);
  write_stream(*a, "mixed", committed);
  // This commit puts both streams into the file, so that later writes are held apart from them.
  ASSERT_EQ(a->commit(), S_OK);
  // After the commit: one stream wholly in the scratch file, one partly.
  write_stream(*a, "scratch", scratch);
  {
    StreamPtr st;
    ASSERT_EQ(a->open_stream("mixed", kRW, &st), S_OK);
    ASSERT_EQ(st->seek(1000000, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(st->write(patch.data(), uint32_t(patch.size()), nullptr), S_OK);
  }
  ASSERT_EQ(create_file(dir.file("b.cfb"), kNew, 4096, &b), S_OK);
  ASSERT_EQ(a->copy_to(*b), S_OK);
  // A piece from the middle, after bytes of the other file's own.
  {
    StreamPtr from, to;
    ASSERT_EQ(a->open_stream("mixed", kRead, &from), S_OK);
    ASSERT_EQ(b->create_stream("piece", kNew, &to), S_OK);
    // Four bytes of its own come first, so the copied range starts at offset 4 and does not line
    // up with sectors in either file.
    ASSERT_EQ(to->write("head", 4, nullptr), S_OK);
    // The range from 900000 to 2400000 takes 100000 committed bytes, the 300000 of the patch and
    // 1100000 committed bytes again, crossing both borders.
    ASSERT_EQ(from->seek(900000, STREAM_SEEK_SET, nullptr), S_OK);
    uint64_t read = 0, written = 0;
    ASSERT_EQ(from->copy_to(*to, 1500000, &read, &written), S_OK);
    EXPECT_EQ(read, 1500000u);
    EXPECT_EQ(written, 1500000u);
  }
  // The source changes everything, commits, writes again and goes away.
  write_stream(*a, "file", pattern(3 << 20, 9));
  write_stream(*a, "mixed", pattern(100, 9));
  write_stream(*a, "scratch", pattern(5 << 20, 9));
  ASSERT_EQ(a->commit(), S_OK);
  write_stream(*a, "scratch", pattern(4 << 20, 8));
  a.reset();
  ASSERT_EQ(b->commit(), S_OK);
  b.reset();
  ASSERT_EQ(open_file(dir.file("b.cfb"), kRead, &b), S_OK);
  // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of values.
  EXPECT_TRUE(read_stream(*b, "file") == committed);
  EXPECT_TRUE(read_stream(*b, "mixed") == mixed);
  EXPECT_TRUE(read_stream(*b, "scratch") == scratch);
  std::vector<uint8_t> piece = {'h', 'e', 'a', 'd'};
  piece.insert(piece.end(), mixed.begin() + 900000, mixed.begin() + 2400000);
  EXPECT_TRUE(read_stream(*b, "piece") == piece);
  // The same streams written through memory give a file of the same size.
  StoragePtr c;
  ASSERT_EQ(create_file(dir.file("c.cfb"), kNew, 4096, &c), S_OK);
  write_stream(*c, "file", committed);
  write_stream(*c, "mixed", mixed);
  write_stream(*c, "scratch", scratch);
  write_stream(*c, "piece", piece);
  ASSERT_EQ(c->commit(), S_OK);
  // Equal sizes show that the copied ranges take the same number of sectors as data written
  // directly.
  EXPECT_EQ(std::filesystem::file_size(dir.file("b.cfb")), std::filesystem::file_size(dir.file("c.cfb")));
}

TEST(CompoundFile, OpeningFailuresHaveTheirCodes) {
  ScratchDir dir;
  StoragePtr root;
  EXPECT_EQ(open_file(dir.file("missing.cfb"), kRead, &root), STG_E_FILENOTFOUND);
  // 2000 bytes are more than a header, so the refusal comes from the contents and not from the
  // length.
  put_file(dir.file("text.txt"), std::vector<uint8_t>(2000, 'x'));
  EXPECT_EQ(open_file(dir.file("text.txt"), kRead, &root), STG_E_INVALIDHEADER);
  put_file(dir.file("empty"), {});
  EXPECT_EQ(open_file(dir.file("empty"), kRead, &root), STG_E_INVALIDHEADER);
  // A folder exists but cannot hold a header, so it gets the same code as a file that is not a
  // compound file.
  EXPECT_EQ(open_file(dir.path().string(), kRead, &root), STG_E_INVALIDHEADER);
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  EXPECT_EQ(open_file(dir.file("pipe"), kRead, &root), STG_E_INVALIDHEADER);  // and does not block
  // Only 512 and 4096 are used as sector sizes; 1024 is refused although it is a power of two.
  EXPECT_EQ(create_file(dir.file("x.cfb"), kNew, 1024, &root), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(create_file(dir.file("nofolder/x.cfb"), kNew, 512, &root), STG_E_PATHNOTFOUND);
  // Starting from 9 shows that the version is set to 0 on failure and not left untouched.
  uint16_t v = 9;
  EXPECT_FALSE(is_compound_file(dir.file("text.txt"), &v));
  EXPECT_EQ(v, 0);
}

}  // namespace

// Readers that keep what they read (the dataset library keeps pieces of data
// streams) rely on these: every change anywhere in the file renews the stamp
// seen through any of its storages, reading does not, and no storage object
// or file ever shares an id or stamp with another.
TEST(CompoundFile, StampsChangeWithEveryChangeAndIdsNeverRepeat) {
  ScratchDir dir;
  StoragePtr root, sub;
  ASSERT_EQ(create_file(dir.file("s.cfb"), kNew, 512, &root), S_OK);
  ASSERT_EQ(root->create_storage("Sub", kNew, &sub), S_OK);
  write_stream(*root, "Data 1", pattern(100, 1));
  StreamPtr s;
  struct Step {
    const char* what;
    bool changes;
    std::function<Result()> run;
  };
  // The steps run in order and share s. It is opened first and closed before the rename, which an
  // open element would refuse, and is then reused for the streams Data 3 and Data 2.
  const std::vector<Step> steps = {
      {"open", false, [&] { return root->open_stream("Data 1", kRW, &s); }},
      {"read", false, [&] { uint8_t b[8]; return s->read(b, 8, nullptr); }},
      {"seek", false, [&] { return s->seek(50, STREAM_SEEK_SET, nullptr); }},
      {"stat", false, [&] { StatStg st; return s->stat(&st); }},
      {"write", true, [&] { return s->write("ab", 2, nullptr); }},
      {"write nothing", false, [&] { return s->write("", 0, nullptr); }},
      {"set size", true, [&] { return s->set_size(20); }},
      {"close", false, [&] { s.reset(); return S_OK; }},
      {"list", false, [&] { std::vector<StatStg> v; return root->enum_elements(&v); }},
      {"rename", true, [&] { return root->rename_element("Data 1", "Data 2"); }},
      {"create in a storage", true, [&] { return sub->create_stream("Data 3", kNew, &s); }},
      {"write in a storage", true, [&] { return s->write("xyz", 3, nullptr); }},
      {"replace", true, [&] { s.reset(); return root->create_stream("Data 2", kNew, &s); }},
      {"destroy", true, [&] { s.reset(); return root->destroy_element("Data 2"); }},
      {"class", true, [&] { return root->set_class(Clsid{}); }},
      {"commit", true, [&] { return root->commit(); }},
  };
  for (const Step& step : steps) {
    const uint64_t before = root->stamp();
    // A step that failed could pass for one that changes nothing, so success is required first.
    ASSERT_TRUE(succeeded(step.run())) << step.what;
    // The check works both ways: a change must renew the stamp, and a step such as a read or an
    // empty write must leave it.
    EXPECT_EQ(root->stamp() != before, step.changes) << step.what;
    EXPECT_EQ(sub->stamp(), root->stamp()) << step.what;  // one file, one stamp
  }
  // Refused changes change nothing.
  StoragePtr readOnly;
  ASSERT_EQ(root->commit(), S_OK);
  // The id is kept as a number, since the storage it belongs to is closed before the comparison.
  const uint64_t id = root->id();
  std::string path = dir.file("s.cfb");
  root.reset();
  sub.reset();
  ASSERT_EQ(open_file(path, kRead, &readOnly), S_OK);
  const uint64_t stamp = readOnly->stamp();
  EXPECT_FALSE(succeeded(readOnly->destroy_element("Sub")));
  EXPECT_EQ(readOnly->stamp(), stamp);
  // Another storage object of the same file, or of a file opened again in
  // the place of a closed one, is another id and stamp.
  StoragePtr again;
  ASSERT_EQ(readOnly->open_storage("Sub", kRead, &again), S_OK);
  EXPECT_NE(again->id(), readOnly->id());
  EXPECT_NE(readOnly->id(), id);
  // Both storages are released so that the file is really closed; opened again with the same
  // bytes, it must still show a new stamp.
  readOnly.reset();
  again.reset();
  ASSERT_EQ(open_file(path, kRead, &readOnly), S_OK);
  EXPECT_NE(readOnly->stamp(), stamp);
}
