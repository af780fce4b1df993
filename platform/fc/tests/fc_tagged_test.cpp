// Tagged-field headers (both forms), string records, the end mark and
// integer arrays: exact bytes at every size boundary, and the reader's checks.
#include <filesystem>

#include "fc/fc_tagged.h"
#include "fc_test_util.h"

using namespace fc;
using namespace fctest;

namespace {

// One header with its tag, its size and the exact bytes it must take. The archive and
// compound-file tests run the same table, so both writers are held to the same lengths; the
// 16-bit-tag test fills the type with its own cases.
struct HeaderCase {
  uint16_t tag;
  uint32_t size;
  Bytes bytes;
};

// A tag below 255 takes one byte, a larger one 0xFF and then 16 bits, low byte first: 9009 is
// 0x2331, so FF 31 23. Sizes work alike with one more step: up to 254 one byte, up to 65534 0xFF
// and 16 bits, and from 65535 on FF FF FF and 32 bits, because 0xFFFF in the 16-bit place
// announces the longer form.
const HeaderCase kHeaders[] = {
    {0, 0, {0x00, 0x00}},
    {26, 0, {0x1A, 0x00}},
    {254, 254, {0xFE, 0xFE}},
    {255, 0, {0xFF, 0xFF, 0x00, 0x00}},
    {9009, 2, {0xFF, 0x31, 0x23, 0x02}},
    {26, 255, {0x1A, 0xFF, 0xFF, 0x00}},
    {26, 65534, {0x1A, 0xFF, 0xFE, 0xFF}},
    {26, 65535, {0x1A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
    {65535, 70000, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    {300, 0xFFFFFFFFu, {0xFF, 0x2C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
};

TEST(RecordHeader, BytesAtEverySizeBoundaryAndBack) {
  for (const auto& c : kHeaders) {
    Bytes b = stored([&](CArchive& ar) { WriteRecordHeader(ar, c.tag, c.size); });
    EXPECT_EQ(b, c.bytes) << c.tag << "/" << c.size;
    // The computed length must agree with what the writer really emits.
    EXPECT_EQ(RecordHeaderLength(c.tag, c.size), int(c.bytes.size()));
    // Reads the expected bytes rather than the written ones, so an error shared by writer and
    // reader cannot cancel out.
    loaded(c.bytes, [&](CArchive& ar) {
      uint16_t tag;
      uint32_t size;
      ReadRecordHeader(ar, &tag, &size);
      EXPECT_EQ(tag, c.tag);
      EXPECT_EQ(size, c.size);
    });
  }
}

// Here the tag is two bytes with no escape, so 100 becomes 64 00; the size keeps the stepped form
// of the newer header.
TEST(RecordHeader, OldFormHasA16BitTag) {
  const HeaderCase cases[] = {
      {100, 6, {0x64, 0x00, 0x06}},
      {300, 300, {0x2C, 0x01, 0xFF, 0x2C, 0x01}},
      {105, 70000, {0x69, 0x00, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stored([&](CArchive& ar) { WriteRecordHeader16(ar, c.tag, c.size); }), c.bytes);
    loaded(c.bytes, [&](CArchive& ar) {
      uint16_t tag;
      uint32_t size;
      ReadRecordHeader16(ar, &tag, &size);
      EXPECT_EQ(tag, c.tag);
      EXPECT_EQ(size, c.size);
    });
  }
}

TEST(RecordHeader, ExpectedHeaderRejectsAnotherTagOrSize) {
  Bytes b = {0x65, 0x14};  // 101, size 20
  // The matching case passes by not throwing.
  loaded(b, [](CArchive& ar) { ExpectRecordHeader(ar, 101, 20); });
  EXPECT_EQ(archive_cause([&] { loaded(b, [](CArchive& ar) { ExpectRecordHeader(ar, 100, 20); }); }),
            CArchiveException::badSchema);
  EXPECT_EQ(archive_cause([&] { loaded(b, [](CArchive& ar) { ExpectRecordHeader(ar, 101, 6); }); }),
            CArchiveException::badSchema);
  // Cut short inside the header: end of file, not garbage.
  EXPECT_EQ(archive_cause([] { loaded({0xFF, 0x31}, [](CArchive& ar) { ExpectRecordHeader(ar, 9009, 2); }); }),
            CArchiveException::endOfFile);
  // The size escape promises two bytes and only one follows.
  EXPECT_EQ(archive_cause([] { loaded({0x1A, 0xFF, 0xFF}, [](CArchive& ar) { ExpectRecordHeader(ar, 26, 0); }); }),
            CArchiveException::endOfFile);
}

TEST(RecordHeader, OnACompoundFileStream) {
  std::string path = (std::filesystem::current_path() / "stream-header.cfb").string();
  stg::StoragePtr root;
  ASSERT_EQ(stg::create_file(path, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_TRANSACTED, 512, &root),
            stg::S_OK);
  stg::StreamPtr s;
  ASSERT_EQ(root->create_stream("Img 1", stg::STGM_CREATE | stg::STGM_READWRITE, &s), stg::S_OK);
  // The return value is the number of bytes written.
  for (const auto& c : kHeaders) EXPECT_EQ(WriteStreamRecordHeader(*s, c.tag, c.size), int(c.bytes.size()));
  ASSERT_EQ(s->seek(0, stg::STREAM_SEEK_SET, nullptr), stg::S_OK);
  for (const auto& c : kHeaders) {
    uint16_t tag;
    uint32_t size;
    ASSERT_EQ(ReadStreamRecordHeader(*s, &tag, &size), 1);
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(size, c.size);
  }
  // At the end, or in the middle of a header, reading says so.
  uint16_t tag = 7;
  // Preset to nonzero so that the check below shows the tag being cleared when nothing could be
  // read.
  uint32_t size = 7;
  EXPECT_EQ(ReadStreamRecordHeader(*s, &tag, &size), 0);
  EXPECT_EQ(tag, 0);
  // The failed read left the position at the end, so these two bytes are appended: a tag escape
  // with only one of its two tag bytes.
  ASSERT_EQ(s->write("\xFF\x31", 2, nullptr), stg::S_OK);
  ASSERT_EQ(s->seek(-2, stg::STREAM_SEEK_END, nullptr), stg::S_OK);
  EXPECT_EQ(ReadStreamRecordHeader(*s, &tag, &size), 0);
  // The stream goes before its storage, and both before the file is deleted.
  s.reset();
  root.reset();
  std::filesystem::remove(path);
}

struct StringCase {
  size_t length;
  // The record size counts the length prefix as well as the characters: 254 characters and one
  // prefix byte make 255, which already needs the FF FF 00 form.
  Bytes head;  // header and length prefix
};

TEST(StringRecord, LengthPrefixesAtTheirBoundaries) {
  // The string prefix leaves its 16-bit form one value earlier than the header size does, since
  // 0xFFFE there marks a wide string. So 65533 has a 3-byte prefix and record size 65536, while
  // 65534 has a 7-byte prefix and size 65541 (0x10005).
  const StringCase cases[] = {
      {0, {0x72, 0x01, 0x00}},
      {1, {0x72, 0x02, 0x01}},
      {254, {0x72, 0xFF, 0xFF, 0x00, 0xFE}},
      {255, {0x72, 0xFF, 0x02, 0x01, 0xFF, 0xFF, 0x00}},
      {300, {0x72, 0xFF, 0x2F, 0x01, 0xFF, 0x2C, 0x01}},
      {65533, {0x72, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFD, 0xFF}},
      {65534, {0x72, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0x72, 0xFF, 0xFF, 0xFF, 0x77, 0x11, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    std::string s(c.length, 'x');
    // A 26-letter cycle does not divide the 4096-byte archive buffer, so a block lost or repeated
    // at a buffer edge would show.
    for (size_t i = 0; i < s.size(); ++i) s[i] = char('a' + i % 26);
    Bytes b = stored([&](CArchive& ar) { NewSerializeString(ar, &s); });
    // Must stop the test on failure, because the slice below relies on this length.
    ASSERT_EQ(b.size(), c.head.size() + c.length) << c.length;
    EXPECT_EQ(Bytes(b.begin(), b.begin() + long(c.head.size())), c.head) << c.length;
    // Old content must be replaced, also by the empty string.
    std::string back = "old";
    loaded(b, [&](CArchive& ar) { NewSerializeString(ar, &back); });
    EXPECT_EQ(back, s);
    // The plain framework string is the same bytes without the header.
    Bytes plain = stored([&](CArchive& ar) { ar << s; });
    EXPECT_EQ(Bytes(b.end() - long(plain.size()), b.end()), plain);
    // Only the prefix is decoded here; the characters stay unread.
    loaded(plain, [&](CArchive& ar) { EXPECT_EQ(ReadStringLength(ar), c.length); });
  }
}

TEST(StringRecord, ReaderChecksTagOnlyAndFailsCleanly) {
  std::string s;
  // The size field is not compared: a wrong size still reads the string.
  loaded({0x72, 0x09, 0x02, 'h', 'i'}, [&](CArchive& ar) { NewSerializeString(ar, &s); });
  EXPECT_EQ(s, "hi");
  EXPECT_EQ(archive_cause([&] { loaded({0x73, 0x03, 0x02, 'h', 'i'}, [&](CArchive& ar) { NewSerializeString(ar, &s); }); }),
            CArchiveException::badSchema);
  // The prefix claims five characters and two are present.
  EXPECT_EQ(archive_cause([&] { loaded({0x72, 0x03, 0x05, 'h', 'i'}, [&](CArchive& ar) { NewSerializeString(ar, &s); }); }),
            CArchiveException::endOfFile);
  // A damaged 32-bit length meets the end of the file, not a 4 GB allocation.
  Bytes huge = {0x72, 0x07, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b'};
  EXPECT_EQ(archive_cause([&] { loaded(huge, [&](CArchive& ar) { NewSerializeString(ar, &s); }); }),
            CArchiveException::endOfFile);
  // A wide string (marked by 0xFF 0xFFFE) reads as UTF-8.
  Bytes wide = {0x72, 0x0A, 0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 'b', 0, 0xFC, 0};
  // The count of 3 is in 16-bit units, six bytes in all; U+00FC turns into two UTF-8 bytes, so the
  // result has four.
  loaded(wide, [&](CArchive& ar) { NewSerializeString(ar, &s); });
  EXPECT_EQ(s, "ab\xC3\xBC");
}

TEST(EndMarkAndIntArray, BytesAndChecks) {
  EXPECT_EQ(stored([](CArchive& ar) { NewSerializeEndMark(ar); }), (Bytes{0x1A, 0x00}));
  loaded({0x1A, 0x00}, [](CArchive& ar) { NewSerializeEndMark(ar); });
  // In turn a nonzero size, another tag and an empty file. Any archive exception will do, as -1
  // means none was raised.
  for (Bytes bad : {Bytes{0x1A, 0x01, 0x00}, Bytes{0x1B, 0x00}, Bytes{}})
    EXPECT_NE(archive_cause([&] { loaded(bad, [](CArchive& ar) { NewSerializeEndMark(ar); }); }), -1);

  int32_t v[3] = {1, -2, 0x01020304};
  Bytes b = stored([&](CArchive& ar) { NewSerializeIntArray(ar, 3, v); });
  // Tag 298 (0x012A) needs the escape; the size is 3 * 4 = 12 bytes, and the values follow low
  // byte first.
  EXPECT_EQ(b, (Bytes{0xFF, 0x2A, 0x01, 0x0C, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
  int32_t back[3] = {};
  loaded(b, [&](CArchive& ar) { NewSerializeIntArray(ar, 3, back); });
  EXPECT_EQ(back[1], -2);
  EXPECT_EQ(back[2], 0x01020304);
  // Two integers call for a size of 8, but the header says 12, so the count must match exactly.
  EXPECT_EQ(archive_cause([&] { loaded(b, [&](CArchive& ar) { NewSerializeIntArray(ar, 2, back); }); }),
            CArchiveException::badSchema);
  // An empty array still writes its header, and a null pointer is accepted with count 0 in both
  // directions.
  EXPECT_EQ(stored([&](CArchive& ar) { NewSerializeIntArray(ar, 0, nullptr); }), (Bytes{0xFF, 0x2A, 0x01, 0x00}));
  loaded({0xFF, 0x2A, 0x01, 0x00}, [&](CArchive& ar) { NewSerializeIntArray(ar, 0, nullptr); });
}

}  // namespace
