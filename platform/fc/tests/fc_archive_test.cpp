// The archive: little-endian numbers, framework strings, object tags, its
// direction checks, buffering, and the files under it.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "fc/fc_archive.h"
#include "fc_test_util.h"

using namespace fc;
using namespace fctest;

namespace {

// Compares against literal bytes, because a round trip alone would also pass if both directions
// shared the same wrong byte order.
TEST(Archive, NumbersAreLittleEndianWithExplicitWidths) {
  Bytes b = stored([](CArchive& ar) {
    ar << uint8_t(0x12) << int16_t(-2) << uint32_t(0xA1B2C3D4u) << int32_t(-1) << 1.5f << -2.0;
    ar.WriteUInt64(0x0102030405060708ull);
  });
  // int16_t(-2) is 0xFFFE and so FE FF; 1.5f is 0x3FC00000 and so 00 00 C0 3F; -2.0 is seven zero
  // bytes and then C0. All values together make 31 bytes.
  Bytes want = {0x12, 0xFE, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F,
                0, 0, 0, 0, 0, 0, 0, 0xC0, 8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(b, want);
  loaded(b, [](CArchive& ar) {
    uint8_t a;
    int16_t s;
    uint32_t u;
    int32_t i;
    float f;
    double d;
    ar >> a >> s >> u >> i >> f >> d;
    EXPECT_EQ(a, 0x12);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(u, 0xA1B2C3D4u);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.0);
    EXPECT_EQ(ar.ReadUInt64(), 0x0102030405060708ull);
    // All 31 bytes are used up by now, so even a single byte more must raise endOfFile.
    EXPECT_EQ(archive_cause([&] { ar >> a; }), CArchiveException::endOfFile);
  });
}

TEST(Archive, DirectionIsChecked) {
  // The causes name what the archive is, not what was tried: writing to a loading archive is
  // readOnly, reading from a storing one is writeOnly.
  EXPECT_EQ(archive_cause([] { loaded({1, 2}, [](CArchive& ar) { ar << uint8_t(1); }); }),
            CArchiveException::readOnly);
  EXPECT_EQ(archive_cause([] {
              stored([](CArchive& ar) {
                uint8_t v;
                ar >> v;
              });
            }),
            CArchiveException::writeOnly);
}

// The same four bytes are stored twice. Leaving the scope normally writes them to the file;
// leaving it by an exception drops them, so a half-finished record is not flushed on the way out.
TEST(Archive, DestructionFlushesUnlessAnExceptionUnwinds) {
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    ar << uint32_t(7);
  }
  EXPECT_EQ(f.GetLength(), 4u);
  CMemFile g;
  try {
    CArchive ar(&g, CArchive::store);
    ar << uint32_t(7);
    AfxThrowArchiveException(CArchiveException::genericException);
  } catch (const CArchiveException&) {
  }
  // The four bytes were still in the archive's buffer when the exception passed through.
  EXPECT_EQ(g.GetLength(), 0u);
}

// A memory file reserved for a large archive keeps every byte, in order,
// whatever the pieces; one attached to bytes reads them in place and refuses
// to write.
TEST(Archive, MemoryFilesReserveAndAttach) {
  // 9 MiB lies above the 4 MiB from which CMemFile rounds and advises its blocks, so the test runs
  // through LargeBlockCapacity and AdviseLargeBlock.
  std::vector<uint8_t> big(size_t(9) << 20);
  // The multiplication scatters the values, so a piece that is missing or in the wrong place shows
  // up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 2654435761u >> 13);
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    ar << uint32_t(0x01020304);
    // Reserving after the first number has been stored checks that bytes written earlier survive.
    // The 4 extra bytes are for the closing number.
    ar.Reserve(big.size() + 4);
    for (size_t at = 0; at < big.size(); at += 32768) ar.Write(big.data() + at, std::min<size_t>(32768, big.size() - at));
    ar << uint32_t(0x05060708);
    ar.Close();
  }
  const std::vector<uint8_t>& d = f.Data();
  ASSERT_EQ(d.size(), big.size() + 8);
  // The low byte comes first, so 0x01020304 begins with 4 and the closing 0x05060708 ends with 5.
  EXPECT_EQ(d[0], 4);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), d.begin() + 4));
  EXPECT_EQ(d.back(), 5);
  CMemFile in;
  // The bytes still belong to f, which therefore has to outlive in and must not be written to
  // meanwhile.
  in.Attach(d.data(), d.size());
  EXPECT_EQ(in.GetLength(), d.size());
  CArchive ar(&in, CArchive::load);
  uint32_t head = 0, tail = 0;
  std::vector<uint8_t> back(big.size());
  ar >> head;
  ar.ReadExact(back.data(), back.size());
  ar >> tail;
  EXPECT_EQ(head, 0x01020304u);
  EXPECT_EQ(tail, 0x05060708u);
  EXPECT_TRUE(back == big);
  EXPECT_EQ(ar.BytesLeft(), 0u);
  EXPECT_THROW(in.Write("x", 1), CFileException);
  EXPECT_EQ(in.GetLength(), d.size());
}

TEST(Archive, BufferBoundariesDoNotSplitValues) {
  // A tiny buffer puts every value across a refill.
  Bytes b = stored(
      [](CArchive& ar) {
        // Each round stores 1 + 4 + 8 = 13 bytes. 13 and 16 share no factor, so the rounds start
        // at every offset within a 16-byte buffer and each kind of value gets split.
        for (uint32_t i = 0; i < 1000; ++i) ar << uint8_t(i) << uint32_t(i * 7919) << double(i) / 3;
        std::vector<uint8_t> big(10000, 0xAB);
        ar.Write(big.data(), big.size());
      },
      16);
  EXPECT_EQ(b.size(), 1000u * 13 + 10000);
  loaded(
      b,
      [](CArchive& ar) {
        for (uint32_t i = 0; i < 1000; ++i) {
          uint8_t a;
          uint32_t u;
          double d;
          ar >> a >> u >> d;
          ASSERT_EQ(a, uint8_t(i));
          ASSERT_EQ(u, i * 7919);
          // Exact comparison of doubles is right here: the bits are stored unchanged and the same
          // division is done again.
          ASSERT_EQ(d, double(i) / 3);
        }
        // Asks for one byte more than is left, so that the short count can be told from a full
        // read.
        std::vector<uint8_t> big(10001);
        EXPECT_EQ(ar.Read(big.data(), big.size()), 10000u);  // short at the end, no exception
      },
      16);
}

TEST(Archive, FrameworkStrings) {
  // The lengths sit on both sides of each change of prefix: 254 is the last with 1 byte, 255 the
  // first with 3, 65533 the last with 3 and 65534 the first with 7.
  for (size_t n : {size_t(0), size_t(254), size_t(255), size_t(65533), size_t(65534), size_t(100000)}) {
    std::string s(n, 'q');
    Bytes b = stored([&](CArchive& ar) { ar << s; });
    size_t prefix = n < 255 ? 1 : n < 65534 ? 3 : 7;
    EXPECT_EQ(b.size(), prefix + n);
    std::string back;
    loaded(b, [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(back, s);
  }
}

// A small serialisable class for the object tags.
class CSample : public CObject {
  FC_DECLARE_SERIAL(CSample)
 public:
  int32_t value = 0;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) ar << value;
    else ar >> value;
  }
};
// The last argument is the schema number. It appears as 01 00 after the FF FF of a new class in
// the bytes below, and a file that says 9 is refused.
FC_IMPLEMENT_SERIAL(CSample, nullptr, 1)

class COther : public CObject {
  // Never stored; it serves only as the wrong class to ask for when the file holds a CSample.
  FC_DECLARE_SERIAL(COther)
 public:
  void Serialize(CArchive&) override {}
};
FC_IMPLEMENT_SERIAL(COther, nullptr, 0)

TEST(Archive, ObjectsCarryClassTagsAndBackReferences) {
  CSample a, b;
  a.value = 5;
  b.value = 6;
  Bytes bytes = stored([&](CArchive& ar) {
    ar.WriteObject(&a);
    ar.WriteObject(&b);
    ar.WriteObject(&a);
    ar.WriteObject(nullptr);
  });
  // FF FF opens a class not seen before, followed by its schema, the length of its name and the
  // name. The class takes index 1 and the object a index 2. The high bit marks a class reference,
  // so 0x8001 means a new object of class 1, while 0x0002 means the object a itself.
  Bytes want = {0xFF, 0xFF, 0x01, 0x00, 0x07, 0x00, 'C', 'S', 'a', 'm', 'p', 'l', 'e', 5, 0, 0, 0,
                0x01, 0x80, 6, 0, 0, 0,   // class seen before (index 1)
                0x02, 0x00,               // object seen before (index 2)
                0x00, 0x00};              // null
  EXPECT_EQ(bytes, want);
  loaded(bytes, [](CArchive& ar) {
    // Reads in the order of storing. The class argument demands a certain class; the calls without
    // one take whatever the file names.
    CObject* x = ar.ReadObject(&CSample::classCSample);
    CObject* y = ar.ReadObject();
    CObject* z = ar.ReadObject();
    EXPECT_EQ(ar.ReadObject(), nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(static_cast<CSample*>(x)->value, 5);
    EXPECT_EQ(static_cast<CSample*>(y)->value, 6);
    EXPECT_EQ(z, x);
    // z is the same object as x, so two deletes free everything and a third would free x twice.
    delete x;
    delete y;
  });
  // Unknown class, wrong schema, wrong class, dangling index.
  Bytes unknown = {0xFF, 0xFF, 0x00, 0x00, 0x03, 0x00, 'C', 'Z', 'Z'};
  // Same bytes as a valid CSample except for the schema number, so only that can be the reason for
  // the refusal.
  Bytes schema = {0xFF, 0xFF, 0x09, 0x00, 0x07, 0x00, 'C', 'S', 'a', 'm', 'p', 'l', 'e', 5, 0, 0, 0};
  // Index 5 refers to something never read, once as an object and, with the high bit set in the
  // next array, as a class.
  Bytes dangling = {0x05, 0x00};
  Bytes dangling_class = {0x05, 0x80};
  EXPECT_EQ(archive_cause([&] { loaded(unknown, [](CArchive& ar) { ar.ReadObject(); }); }), CArchiveException::badClass);
  EXPECT_EQ(archive_cause([&] { loaded(schema, [](CArchive& ar) { ar.ReadObject(); }); }), CArchiveException::badSchema);
  EXPECT_EQ(archive_cause([&] { loaded(bytes, [](CArchive& ar) { ar.ReadObject(&COther::classCOther); }); }),
            CArchiveException::badClass);
  EXPECT_EQ(archive_cause([&] { loaded(dangling, [](CArchive& ar) { ar.ReadObject(); }); }), CArchiveException::badIndex);
  EXPECT_EQ(archive_cause([&] { loaded(dangling_class, [](CArchive& ar) { ar.ReadObject(); }); }),
            CArchiveException::badIndex);
}

TEST(DiskFile, SafeWriteReplacesOnlyAtClose) {
  namespace fs = std::filesystem;
  fs::path dir = fs::current_path() / "safe-write";
  // Removes what an interrupted run may have left behind, since the files in the folder are
  // counted later.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string path = (dir / "options.inb").string();
  {
    CFile f;
    ASSERT_TRUE(f.Open(path, CFile::modeCreate | CFile::modeWrite));
    CArchive ar(&f, CArchive::store);
    ar << uint32_t(1);
    // The archive must be closed before its file: this pushes the buffered bytes into the
    // temporary file, and f.Close() then renames it over the target.
    ar.Close();
    f.Close();
  }
  auto size_of = [&] { return fs::file_size(path); };
  EXPECT_EQ(size_of(), 4u);
  {
    // Abandoned half-way (an exception while storing): the old file stays.
    CFile f;
    ASSERT_TRUE(f.Open(path, CFile::modeCreate | CFile::modeWrite));
    // With a buffer of 16 bytes most of the 400 bytes leave the archive before the size check, so
    // the check shows that they went to a file other than the target.
    CArchive ar(&f, CArchive::store, 16);
    for (int i = 0; i < 100; ++i) ar << uint32_t(i);
    EXPECT_EQ(size_of(), 4u);
  }
  // f was never closed. Locals die in reverse order, first the archive and then the file, whose
  // destructor aborts the safe write.
  EXPECT_EQ(size_of(), 4u);
  size_t files = 0;
  for (auto& e : fs::directory_iterator(dir)) (void)e, ++files;
  // Only the target itself may be left; a forgotten temporary file would make it two.
  EXPECT_EQ(files, 1u);
  {
    CFile f;
    ASSERT_TRUE(f.Open(path, CFile::modeCreate | CFile::modeWrite));
    CArchive ar(&f, CArchive::store);
    ar << 1.0 << 2.0;
    ar.Close();
    f.Close();
  }
  EXPECT_EQ(size_of(), 16u);
  CFile f;
  ASSERT_TRUE(f.Open(path, CFile::modeRead));
  CArchive ar(&f, CArchive::load);
  double a, b;
  ar >> a >> b;
  EXPECT_EQ(b, 2.0);
  CFileException err;
  CFile missing;
  EXPECT_FALSE(missing.Open((dir / "none").string(), CFile::modeRead, &err));
  EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
  // The folder "no" does not exist, so the safe write cannot create its temporary file. This
  // failure comes out of the x_atomic_open branch, the one before from plain open().
  EXPECT_FALSE(missing.Open((dir / "no" / "x").string(), CFile::modeCreate | CFile::modeWrite, &err));
  EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
  fs::remove_all(dir);
}

TEST(StreamFile, ArchiveOverACompoundFileStream) {
  std::string path = (std::filesystem::current_path() / "archive-stream.cfb").string();
  // The same flags serve for creating the compound file and the stream in it.
  constexpr uint32_t kNew = stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;
  stg::StoragePtr root;
  ASSERT_EQ(stg::create_file(path, kNew, 4096, &root), stg::S_OK);
  {
    COleStreamFile f;
    ASSERT_TRUE(f.CreateStream(*root, "Contents", kNew));
    CArchive ar(&f, CArchive::store);
    ar << std::string("hello") << uint16_t(400);
    ar.Close();
    f.Close();
  }
  {
    COleStreamFile f;
    CFileException err;
    EXPECT_FALSE(f.OpenStream(*root, "Missing", stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &err));
    EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
    // For streams m_lOsError holds the storage result rather than an errno.
    EXPECT_EQ(err.m_lOsError, stg::STG_E_FILENOTFOUND);
    ASSERT_TRUE(f.OpenStream(*root, "Contents", stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE));
    // One byte of length, five of "hello" and two of the number make 8.
    EXPECT_EQ(f.GetLength(), 8u);
    CArchive ar(&f, CArchive::load);
    std::string s;
    uint16_t v;
    ar >> s >> v;
    EXPECT_EQ(s, "hello");
    EXPECT_EQ(v, 400);
  }
  // The stream objects ended with their scopes above; releasing the root comes last, before the
  // file is removed.
  root.reset();
  std::filesystem::remove(path);
}

}  // namespace

#include "fc/fc_codepage.h"

namespace {

TEST(CodePage, EveryByteRoundTripsAndKnownCharactersMap) {
  // Every byte but 0x1A, which stands for a character lost on the way in
  // and shows as '?'.
  std::string all;
  // Byte 0 is left out as well, so 254 bytes make the round trip.
  for (int b = 1; b < 256; ++b)
    if (b != 0x1A) all += char(b);
  EXPECT_EQ(Cp1252ToUtf8("\x1A"), "?");
  std::string utf8 = Cp1252ToUtf8(all);
  // Starts as true so that the check below proves the call has set it to false.
  bool lossy = true;
  EXPECT_EQ(Utf8ToCp1252(utf8, &lossy), all);
  EXPECT_FALSE(lossy);
  // The literal is split after \xB0 because the C would otherwise be read as another hex digit of
  // the escape.
  EXPECT_EQ(Cp1252ToUtf8("\x80 \xB0" "C \xFC"), "\xE2\x82\xAC \xC2\xB0" "C \xC3\xBC");  // euro, degree, u-umlaut
  EXPECT_EQ(Utf8ToCp1252("\xE2\x88\x9A", &lossy), "\x1A");  // square root: not in the code page
  EXPECT_TRUE(lossy);
  // This call also leaves out the lossy pointer, which may be null.
  EXPECT_EQ(Utf8ToCp1252("a\xFF" "b"), "a\xFF" "b");  // not UTF-8: bytes kept
}

}  // namespace
