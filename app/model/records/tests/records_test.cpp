// The shared typed records: exact layouts, round trips of every record, the
// older forms the readers accept, and bad-schema rejection of another tag or
// size.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "records/records.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

using fc::CArchiveException;
using Bytes = std::vector<uint8_t>;

namespace {

// Runs fn on a storing archive over a memory file and returns the bytes. The archive is closed
// before the data is taken, so that nothing it may still hold is left out.
Bytes stored(const std::function<void(CArchive&)>& fn) {
  fc::CMemFile f;
  CArchive ar(&f, CArchive::store);
  fn(ar);
  ar.Close();
  return f.Data();
}

// Loads the bytes, checks that the reader used all of them, or gives the
// archive exception's cause (-1 for none).
int load(const Bytes& b, const std::function<void(CArchive&)>& fn, bool whole = true) {
  fc::CMemFile f(b.data(), b.size());
  CArchive ar(&f, CArchive::load);
  try {
    // Only archive exceptions become a return value. Any other exception passes through to the
    // caller, which the damage test at the end relies on.
    fn(ar);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  uint8_t extra;
  // Reached only when fn did not throw. Callers with damaged input pass false, since a changed
  // byte may let the readers finish before the end of the data.
  if (whole) {
    EXPECT_EQ(ar.Read(&extra, 1), 0u) << "bytes left after the record";
  }
  return -1;
}

// The values differ from each other, so two swapped fields would show. The flags have two
// different bytes to reveal their order, and the negative precision checks that the sign survives.
AXISRANGE sample_range() { return {0.5, 100.25, 1, 99, 10.5, 0x1005, 4, -3, 7}; }

LINEGEOMETRY sample_line() {
  LINEGEOMETRY g{};
  g.arrowFlags = 0x0102;
  for (int i = 0; i < 6; ++i) {
    // Gives -20, -9, 2, 13, 24, 35: negative and positive coordinates, none repeated in the end
    // triangle's 1000 to 1005.
    g.startTriangle[i] = i * 11 - 20;
    g.endTriangle[i] = 1000 + i;
  }
  g.arrowLength = 30;
  g.arrowWidth = -40;
  g.endPoints[0] = 100;
  g.endPoints[1] = -2970;
  g.endPoints[2] = 2100;
  g.endPoints[3] = 0x7FFFFFFF;
  return g;
}

bool same(const LINEGEOMETRY& a, const LINEGEOMETRY& b) {
  // Compared member by member, because memcmp over the whole struct would also compare the padding
  // after the 16-bit arrowFlags, whose contents are not defined.
  return a.arrowFlags == b.arrowFlags && !memcmp(a.startTriangle, b.startTriangle, sizeof a.startTriangle) &&
         !memcmp(a.endTriangle, b.endTriangle, sizeof a.endTriangle) && a.arrowLength == b.arrowLength &&
         a.arrowWidth == b.arrowWidth && !memcmp(a.endPoints, b.endPoints, sizeof a.endPoints);
}

bool same(const AXISRANGE& a, const AXISRANGE& b) {
  // Exact comparison of doubles is right here: they are stored in their full 8 bytes and must come
  // back unchanged.
  return a.minimum == b.minimum && a.maximum == b.maximum && a.tickMinimum == b.tickMinimum &&
         a.tickMaximum == b.tickMaximum && a.step == b.step && a.flags == b.flags && a.minorTicks == b.minorTicks &&
         a.precision == b.precision && a.intervalCount == b.intervalCount;
}

TEST(Records, AxisRangeLayoutAndOlderForm) {
  AXISRANGE r = sample_range();
  Bytes b = stored([&](CArchive& ar) { NewSerializeAxisRange(ar, &r); });
  ASSERT_EQ(b.size(), 4u + 47);
  // The longer header: 0xFF, then the tag with its low byte first (0x011F = 287), then the size.
  // Payload offsets below are therefore counted from byte 4.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0xFF, 0x1F, 0x01, 47}));
  double min;
  memcpy(&min, &b[4], 8);
  EXPECT_EQ(min, 0.5);
  EXPECT_EQ(b[4 + 40], 0x05);  // flags, low byte first
  EXPECT_EQ(b[4 + 41], 0x10);
  EXPECT_EQ(b[4 + 42], 4);     // minorTicks
  // -3 is 0xFFFD in 16 bits, so its low byte 0xFD comes first, at the odd offset 43 that follows
  // the single byte of minorTicks.
  EXPECT_EQ(b[4 + 43], 0xFD);  // precision -3
  EXPECT_EQ(b[4 + 45], 7);     // intervalCount
  AXISRANGE back{};
  EXPECT_EQ(load(b, [&](CArchive& ar) { NewSerializeAxisRange(ar, &back); }), -1);
  EXPECT_TRUE(same(back, r));

  // Record 105 (no intervalCount) reads through the same reader and leaves
  // intervalCount as it was.
  Bytes old = {105, 45};
  // The first 45 payload bytes of record 287 are exactly the body of 105, so the older record is
  // made by dropping the last two bytes and using the short header.
  old.insert(old.end(), b.begin() + 4, b.begin() + 4 + 45);
  back = {};
  // 12 differs from both the zero of a fresh struct and the stored 7, so either kind of
  // overwriting would be noticed.
  back.intervalCount = 12;
  EXPECT_EQ(load(old, [&](CArchive& ar) { NewSerializeAxisRange(ar, &back); }), -1);
  EXPECT_EQ(back.intervalCount, 12);
  EXPECT_EQ(back.precision, -3);

  // The old header form: 16-bit tag.
  Bytes o16 = stored([&](CArchive& ar) { SerializeAxisRange(ar, &r); });
  // The old form writes the tag as two bytes even when it would fit in one, which makes the header
  // three bytes long.
  EXPECT_EQ(Bytes(o16.begin(), o16.begin() + 3), (Bytes{105, 0, 45}));
  back = {};
  EXPECT_EQ(load(o16, [&](CArchive& ar) { SerializeAxisRange(ar, &back); }), -1);
  EXPECT_EQ(back.step, 10.5);
}

TEST(Records, LineGeometryWithAndWithoutAnchors) {
  LINEGEOMETRY g = sample_line();
  double anchors[2] = {1.5, 0.1};
  Bytes with = stored([&](CArchive& ar) { NewSerializeLineGeometry(ar, &g, anchors); });
  Bytes without = stored([&](CArchive& ar) { NewSerializeLineGeometry(ar, &g, nullptr); });
  // 0x010D is 269, and needs the four-byte header; tag 103 below fits the two-byte one.
  EXPECT_EQ(Bytes(with.begin(), with.begin() + 4), (Bytes{0xFF, 0x0D, 0x01, 82}));
  EXPECT_EQ(Bytes(without.begin(), without.begin() + 2), (Bytes{103, 74}));
  // 4 + 82 = 86 against 2 + 74 = 76.
  EXPECT_EQ(with.size() - without.size(), 10u);  // 8 bytes of floats, 2 more of header
  // Body of 103: 58 is the start of the end points.
  int32_t end_x;
  // Skips the 2 header bytes, the 58 bytes before the end points, and the start point's x and y (8
  // bytes), landing on the end x.
  memcpy(&end_x, &without[2 + 58 + 8], 4);
  EXPECT_EQ(end_x, 2100);

  LINEGEOMETRY back{};
  double got[2] = {-1, -1};
  EXPECT_EQ(load(with, [&](CArchive& ar) { NewSerializeLineGeometry(ar, &back, got); }), -1);
  EXPECT_TRUE(same(back, g));
  EXPECT_EQ(got[0], 1.5);
  // 1.5 is exact as a float and returns unchanged, but 0.1 is not, so the expected value has to
  // take the same detour through float.
  EXPECT_EQ(got[1], double(0.1f));  // narrowed to a float on the way
  back = {};
  got[0] = got[1] = -1;
  EXPECT_EQ(load(without, [&](CArchive& ar) { NewSerializeLineGeometry(ar, &back, got); }), -1);
  EXPECT_TRUE(same(back, g));
  EXPECT_EQ(got[0], -1);  // no anchors in record 103
  // Passing null for the anchors must still consume the two floats; the leftover check in load()
  // and the body's own length would show it if they were not read.
  EXPECT_EQ(load(with, [&](CArchive& ar) { NewSerializeLineGeometry(ar, &back, nullptr); }), -1);

  Bytes o16 = stored([&](CArchive& ar) { SerializeLineGeometry16(ar, &g); });
  EXPECT_EQ(Bytes(o16.begin(), o16.begin() + 3), (Bytes{103, 0, 74}));
  back = {};
  EXPECT_EQ(load(o16, [&](CArchive& ar) { SerializeLineGeometry16(ar, &back); }), -1);
  EXPECT_TRUE(same(back, g));
}

TEST(Records, TableCellAndItsTexts) {
  // The initializer follows the member order, so 0x090A is the format and -2 the column span,
  // while the bytes expected below follow the stored order.
  TABLECELL c{12, 1, 2, 3, 4, 0x0506, 0x0708, 0x090A, -2, 3, 10, 5, 0x01020304, 450, nullptr, nullptr};
  c.text = x_str_dup("3.14159");
  Bytes b = stored([&](CArchive& ar) { NewSerializeRec297(ar, &c); });
  // Header, 25 bytes, then "3.14159" and an empty string for the missing text.
  Bytes head = {0xFF, 0x29, 0x01, 25, 12, 1, 2, 3, 4, 0x06, 0x05, 0x08, 0x07, 0xFE, 0xFF, 3, 0,
                0xC2, 0x01, 10, 0, 5, 0, 0x0A, 0x09, 0x04, 0x03, 0x02, 0x01};
  // An assertion that stops the test, because the slices below would otherwise run past the end of
  // a shorter result.
  ASSERT_GE(b.size(), head.size());
  EXPECT_EQ(Bytes(b.begin(), b.begin() + long(head.size())), head);
  // Each string record holds a length byte and the characters: size 8 is 1 + 7 for "3.14159", and
  // size 1 is a lone zero length for the missing text.
  Bytes tail = {114, 8, 7, '3', '.', '1', '4', '1', '5', '9', 114, 1, 0};
  EXPECT_EQ(Bytes(b.begin() + long(head.size()), b.end()), tail);

  TABLECELL back{};
  back.text2 = x_str_dup("stale");  // an empty text read back leaves no text
  EXPECT_EQ(load(b, [&](CArchive& ar) { NewSerializeRec297(ar, &back); }), -1);
  EXPECT_STREQ(back.text, "3.14159");
  EXPECT_EQ(back.text2, nullptr);
  EXPECT_EQ(back.angle, 450);
  EXPECT_EQ(back.columnSpan, -2);
  EXPECT_EQ(back.format, 0x090A);
  EXPECT_EQ(back.flags, 0x01020304u);
  // The reader allocated this text and the cell owns it, so the test must free it. text2 needs no
  // release, as it was just checked to be null.
  x_free(back.text);
  x_free(c.text);
}

TEST(Records, SingleValuesAndLayerSettings) {
  double d = -12.375;
  uint16_t w = 0xBEEF;
  int32_t l = -123456;
  // 0xFFFFFFFF checks that all 32 bits of a value survive.
  REC102 r102{7, {1, 0xFFFFFFFF, 3}};
  REC279 r279{{1, 2, 3, 4, 5}, {8, 7, 6, 5, 4, 3, 2, 1}};
  Bytes b = stored([&](CArchive& ar) {
    NewSerializeRec136(ar, &d);
    NewSerializeRec149(ar, &w);
    NewSerializeRec281(ar, &l);
    NewSerializeRec102(ar, &r102);
    NewSerializeRec279(ar, &r279);
    NewSerializeEndMark(ar);
  });
  // Header plus payload for each record in turn. Tags 281 and 279 take the four-byte header, the
  // others the two-byte one, and the end mark is two bytes in all.
  EXPECT_EQ(b.size(), 2 + 8 + 2 + 2 + 4 + 4 + 2 + 14 + 4 + 18 + 2u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 2), (Bytes{136, 8}));
  double d2 = 0;
  uint16_t w2 = 0;
  int32_t l2 = 0;
  REC102 r102b{};
  REC279 r279b{};
  EXPECT_EQ(load(b,
                 [&](CArchive& ar) {
                   NewSerializeRec136(ar, &d2);
                   NewSerializeRec149(ar, &w2);
                   NewSerializeRec281(ar, &l2);
                   NewSerializeRec102(ar, &r102b);
                   NewSerializeRec279(ar, &r279b);
                   NewSerializeEndMark(ar);
                 }),
            -1);
  EXPECT_EQ(d2, d);
  EXPECT_EQ(w2, w);
  EXPECT_EQ(l2, l);
  EXPECT_EQ(r102b.value32[1], 0xFFFFFFFFu);
  EXPECT_EQ(r279b.value16[4], 5);
  EXPECT_EQ(r279b.value64[0], 8);
  Bytes o16 = stored([&](CArchive& ar) { SerializeRec102(ar, &r102); });
  EXPECT_EQ(Bytes(o16.begin(), o16.begin() + 3), (Bytes{102, 0, 14}));
  EXPECT_EQ(load(o16, [&](CArchive& ar) { SerializeRec102(ar, &r102b); }), -1);
}

// Every reader meets a record of another kind, a wrong size, and a record
// cut short: bad schema for the first two, end of file for the last.
TEST(Records, ReadersRejectAnotherTagOrSize) {
  AXISRANGE r{};
  LINEGEOMETRY g{};
  TABLECELL c{};
  REC102 r102{};
  REC279 r279{};
  double d;
  uint16_t w;
  int32_t l;
  struct Reader {
    const char* name;
    uint16_t tag;
    uint32_t size;
    std::function<void(CArchive&)> read;
  };
  // Each entry gives the tag and size of the reader's current form. The lambdas capture the
  // records above by reference, so those must live as long as the table.
  const Reader readers[] = {
      {"axis range", 287, 47, [&](CArchive& ar) { NewSerializeAxisRange(ar, &r); }},
      {"line geometry", 269, 82, [&](CArchive& ar) { NewSerializeLineGeometry(ar, &g, nullptr); }},
      {"table cell", 297, 25, [&](CArchive& ar) { NewSerializeRec297(ar, &c); }},
      {"102", 102, 14, [&](CArchive& ar) { NewSerializeRec102(ar, &r102); }},
      {"279", 279, 18, [&](CArchive& ar) { NewSerializeRec279(ar, &r279); }},
      {"136", 136, 8, [&](CArchive& ar) { NewSerializeRec136(ar, &d); }},
      {"149", 149, 2, [&](CArchive& ar) { NewSerializeRec149(ar, &w); }},
      {"281", 281, 4, [&](CArchive& ar) { NewSerializeRec281(ar, &l); }},
  };
  for (const auto& rd : readers) {
    auto with_header = [](uint16_t tag, uint32_t size, size_t payload) {
      Bytes b = stored([&](CArchive& ar) { WriteRecordHeader(ar, tag, size); });
      // Only the header is written through the archive; the payload is zero bytes of a length
      // chosen apart from the declared size, which is what allows a record to be cut short.
      b.resize(b.size() + payload, 0);
      return b;
    };
    // Another record's tag with this record's size, and this tag with another size.
    EXPECT_EQ(load(with_header(101, rd.size, rd.size), rd.read), CArchiveException::badSchema) << rd.name;
    // The payload grows along with the declared size, so the data does not run out and the failure
    // can come only from the header check.
    EXPECT_EQ(load(with_header(rd.tag, rd.size + 1, rd.size + 1), rd.read), CArchiveException::badSchema)
        << rd.name;
    // The header is accepted here and the fields run out: the axis range gets 23 of its 47 bytes,
    // record 149 one of its two.
    EXPECT_EQ(load(with_header(rd.tag, rd.size, rd.size / 2), rd.read), CArchiveException::endOfFile) << rd.name;
  }
  // The old-form readers check the same way.
  Bytes b = stored([&](CArchive& ar) { WriteRecordHeader16(ar, 287, 45); });
  b.resize(b.size() + 45);
  EXPECT_EQ(load(b, [&](CArchive& ar) { SerializeAxisRange(ar, &r); }), CArchiveException::badSchema);
  // A mismatch consumes only the header: the record can be read as what it is.
  Bytes range = stored([&](CArchive& ar) { NewSerializeAxisRange(ar, &r); });
  fc::CMemFile f(range.data(), range.size());
  CArchive ar(&f, CArchive::load);
  // After the throw the archive stands at the first payload byte, so the next double read is the
  // range's minimum.
  EXPECT_THROW(NewSerializeRec102(ar, &r102), CArchiveException);
  double min;
  ar >> min;
  EXPECT_EQ(min, r.minimum);
}

// A whole object's record sequence, cut short at every length and damaged at
// every byte: the readers end in an archive exception or read through, and
// never fail any other way.
TEST(Records, DamagedSequencesEndInArchiveErrors) {
  AXISRANGE r = sample_range();
  LINEGEOMETRY g = sample_line();
  double anchors[2] = {1, 2};
  TABLECELL c{};
  c.text = x_str_dup("cell");
  std::string name = "Layer 1";
  int32_t widths[3] = {10, 20, 30};
  // Storing needs a fixed order that the loading lambda below repeats call for call. The cell has
  // only its first text, so the sequence also contains an empty string record.
  auto sequence = [&](CArchive& ar) {
    NewSerializeString(ar, &name);
    NewSerializeAxisRange(ar, &r);
    NewSerializeLineGeometry(ar, &g, anchors);
    NewSerializeRec297(ar, &c);
    NewSerializeIntArray(ar, 3, widths);
    NewSerializeEndMark(ar);
  };
  Bytes good = stored(sequence);
  auto read_all = [&](const Bytes& b, bool whole) {
    // Declared outside the lambda so that texts already read are still reachable, and can be
    // freed, when a later record throws.
    TABLECELL back{};
    int cause = load(b, [&](CArchive& ar) {
      std::string n;
      AXISRANGE r2{};
      LINEGEOMETRY g2{};
      double a2[2];
      int32_t w2[3];
      NewSerializeString(ar, &n);
      NewSerializeAxisRange(ar, &r2);
      NewSerializeLineGeometry(ar, &g2, a2);
      NewSerializeRec297(ar, &back);
      NewSerializeIntArray(ar, 3, w2);
      NewSerializeEndMark(ar);
    }, whole);
    x_free(back.text);
    x_free(back.text2);
    return cause;
  };
  EXPECT_EQ(read_all(good, true), -1);
  // Every length from 0 to one byte short of the whole. The end mark comes last, so even the
  // longest of these must fail, and -1 is not accepted.
  for (size_t n = 0; n < good.size(); ++n) {
    int cause = read_all(Bytes(good.begin(), good.begin() + long(n)), true);
    EXPECT_TRUE(cause == CArchiveException::endOfFile || cause == CArchiveException::badSchema) << n;
  }
  for (size_t i = 0; i < good.size(); ++i) {
    // Three replacements for each byte: all bits clear, all bits set, and one more than the
    // original, which wraps from 255 to 0. The small step turns a tag, size or length into a near
    // neighbour.
    for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(good[i] + 1)}) {
      Bytes b = good;
      b[i] = v;
      try {
        // The result is ignored, since a changed coordinate still reads through while a changed
        // tag does not. load() has already caught archive exceptions, so whatever arrives in the
        // handler is of another kind.
        read_all(b, false);
      } catch (...) {
        ADD_FAILURE() << "not an archive exception at " << i;
      }
    }
  }
  x_free(c.text);
}

}  // namespace
