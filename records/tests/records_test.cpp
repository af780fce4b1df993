// The shared typed records: exact layouts, round trips of every record, the
// older forms the readers accept, and bad-schema rejection of another tag or
// size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "records/records.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

using fc::CArchiveException;
using Bytes = std::vector<uint8_t>;

namespace {

// Runs the writer against a memory file and returns what it produced, so tests can compare exact
// bytes or hand them to load().
Bytes stored(const std::function<void(CArchive&)>& fn) {
  fc::CMemFile f;
  CArchive ar(&f, CArchive::store);
  fn(ar);
  // Closing pushes out what the archive still buffers; the data must not be taken before.
  ar.Close();
  return f.Data();
}

// Loads the bytes, checks that the reader used all of them, or gives the
// archive exception's cause (-1 for none).
int load(const Bytes& b, const std::function<void(CArchive&)>& fn, bool whole = true) {
  fc::CMemFile f(b.data(), b.size());
  CArchive ar(&f, CArchive::load);
  try {
    // Only archive exceptions are turned into a result. Any other kind passes through to the
    // caller, which the test of damaged sequences relies on.
    fn(ar);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  uint8_t extra;
  if (whole) {
    // Reading one more byte must give nothing. This catches a reader that consumes too little; it
    // is skipped after an exception, where the position means nothing.
    EXPECT_EQ(ar.Read(&extra, 1), 0u) << "bytes left after the record";
  }
  return -1;
}

// Values in member order, chosen to be told apart: flags whose two bytes differ show the byte
// order, and a negative precision shows that the sign survives.
AXISRANGE sample_range() { return {0.5, 100.25, 1, 99, 10.5, 0x1005, 4, -3, 7}; }

LINEGEOMETRY sample_line() {
  LINEGEOMETRY g{};
  g.arrowFlags = 0x0102;
  for (int i = 0; i < 6; ++i) {
    // Gives -20, -9, 2, 13, 24, 35, so negative coordinates are covered and a swapped pair would
    // show.
    g.startTriangle[i] = i * 11 - 20;
    g.endTriangle[i] = 1000 + i;
  }
  g.arrowLength = 30;
  g.arrowWidth = -40;
  g.endPoints[0] = 100;
  g.endPoints[1] = -2970;
  g.endPoints[2] = 2100;
  // The largest 32-bit value, to show that no coordinate is narrowed on the way.
  g.endPoints[3] = 0x7FFFFFFF;
  return g;
}

// Compares member by member, because the struct can have padding behind the 16-bit arrowFlags
// whose bytes are not defined. The arrays have none, so memcmp is right for them.
bool same(const LINEGEOMETRY& a, const LINEGEOMETRY& b) {
  return a.arrowFlags == b.arrowFlags && !memcmp(a.startTriangle, b.startTriangle, sizeof a.startTriangle) &&
         !memcmp(a.endTriangle, b.endTriangle, sizeof a.endTriangle) && a.arrowLength == b.arrowLength &&
         a.arrowWidth == b.arrowWidth && !memcmp(a.endPoints, b.endPoints, sizeof a.endPoints);
}

// Exact comparison of the doubles is intended: they are stored as their 8 bytes, so a round trip
// must not change them.
bool same(const AXISRANGE& a, const AXISRANGE& b) {
  return a.minimum == b.minimum && a.maximum == b.maximum && a.tickMinimum == b.tickMinimum &&
         a.tickMaximum == b.tickMaximum && a.step == b.step && a.flags == b.flags && a.minorTicks == b.minorTicks &&
         a.precision == b.precision && a.intervalCount == b.intervalCount;
}

TEST(Records, AxisRangeLayoutAndOlderForm) {
  AXISRANGE r = sample_range();
  Bytes b = stored([&](CArchive& ar) { NewSerializeAxisRange(ar, &r); });
  ASSERT_EQ(b.size(), 4u + 47);
  // Tag 287 is 0x11F and does not fit the one-byte form: 0xFF announces a 16-bit tag, low byte
  // first, and the size follows.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0xFF, 0x1F, 0x01, 47}));
  double min;
  // Copied and not cast, as offset 4 in the vector need not be aligned for a double.
  memcpy(&min, &b[4], 8);
  EXPECT_EQ(min, 0.5);
  EXPECT_EQ(b[4 + 40], 0x05);  // flags, low byte first
  EXPECT_EQ(b[4 + 41], 0x10);
  EXPECT_EQ(b[4 + 42], 4);     // minorTicks
  EXPECT_EQ(b[4 + 43], 0xFD);  // precision -3
  EXPECT_EQ(b[4 + 45], 7);     // intervalCount
  AXISRANGE back{};
  EXPECT_EQ(load(b, [&](CArchive& ar) { NewSerializeAxisRange(ar, &back); }), -1);
  EXPECT_TRUE(same(back, r));

  // Record 105 (no intervalCount) reads through the same reader and leaves
  // intervalCount as it was.
  Bytes old = {105, 45};
  // Builds the older record from the newer one's payload by leaving off the last two bytes, the
  // intervalCount.
  old.insert(old.end(), b.begin() + 4, b.begin() + 4 + 45);
  back = {};
  // 12 differs both from the sample's 7 and from zero, so the check below notices a reader that
  // sets or clears the member.
  back.intervalCount = 12;
  EXPECT_EQ(load(old, [&](CArchive& ar) { NewSerializeAxisRange(ar, &back); }), -1);
  EXPECT_EQ(back.intervalCount, 12);
  EXPECT_EQ(back.precision, -3);

  // The old header form: 16-bit tag.
  Bytes o16 = stored([&](CArchive& ar) { SerializeAxisRange(ar, &r); });
  // In the old form the tag takes two bytes even when it is small, which makes this header three
  // bytes long.
  EXPECT_EQ(Bytes(o16.begin(), o16.begin() + 3), (Bytes{105, 0, 45}));
  back = {};
  EXPECT_EQ(load(o16, [&](CArchive& ar) { SerializeAxisRange(ar, &back); }), -1);
  EXPECT_EQ(back.step, 10.5);
}

TEST(Records, LineBlockWithAndWithoutAnchors) {
  LINEGEOMETRY g = sample_line();
  G_LINESTYLE pen{2, 5, 0x00FF8040};
  // 1.5 is exact as a float and 0.1 is not, so the pair shows both a lossless and a narrowed
  // value.
  double anchors[2] = {1.5, 0.1};
  Bytes with = stored([&](CArchive& ar) { NewSerializeRec269(ar, &g, &pen, anchors); });
  Bytes without = stored([&](CArchive& ar) { NewSerializeRec269(ar, &g, &pen, nullptr); });
  EXPECT_EQ(Bytes(with.begin(), with.begin() + 4), (Bytes{0xFF, 0x0D, 0x01, 82}));
  EXPECT_EQ(Bytes(without.begin(), without.begin() + 2), (Bytes{103, 74}));
  EXPECT_EQ(with.size() - without.size(), 10u);  // 8 bytes of floats, 2 more of header
  // Body of 103: 58 is the start of the end points; the pen follows the body.
  int32_t end_x;
  // Skips the 2-byte header, 58 bytes up to the end points and 8 for the start point, landing on
  // the end point's x.
  memcpy(&end_x, &without[2 + 58 + 8], 4);
  EXPECT_EQ(end_x, 2100);
  // 2 + 74 = 76 is where the body ends. The colour 0x00FF8040 appears low byte first.
  EXPECT_EQ(Bytes(without.begin() + 76, without.end()), (Bytes{100, 6, 2, 5, 0x40, 0x80, 0xFF, 0}));

  LINEGEOMETRY back{};
  G_LINESTYLE pen2{};
  // Values that are not in the file, to see whether the reader wrote to the anchors.
  double got[2] = {-1, -1};
  EXPECT_EQ(load(with, [&](CArchive& ar) { NewSerializeRec269(ar, &back, &pen2, got); }), -1);
  EXPECT_TRUE(same(back, g));
  EXPECT_EQ(pen2.color, pen.color);
  EXPECT_EQ(got[0], 1.5);
  EXPECT_EQ(got[1], double(0.1f));  // narrowed to a float on the way
  back = {};
  got[0] = got[1] = -1;
  EXPECT_EQ(load(without, [&](CArchive& ar) { NewSerializeRec269(ar, &back, &pen2, got); }), -1);
  EXPECT_TRUE(same(back, g));
  EXPECT_EQ(got[0], -1);  // no anchors in record 103
  // With no place for the anchors the reader must still step over the two floats; load() would
  // otherwise report a wrong body or leftover bytes.
  EXPECT_EQ(load(with, [&](CArchive& ar) { NewSerializeRec269(ar, &back, &pen2, nullptr); }), -1);

  Bytes o16 = stored([&](CArchive& ar) { SerializeRec103(ar, &g, &pen); });
  EXPECT_EQ(Bytes(o16.begin(), o16.begin() + 3), (Bytes{103, 0, 74}));
  // 3 + 74 = 77: the pen behind an old-form record has the old header as well.
  EXPECT_EQ(Bytes(o16.begin() + 77, o16.begin() + 80), (Bytes{100, 0, 6}));
  back = {};
  pen2 = {};
  EXPECT_EQ(load(o16, [&](CArchive& ar) { SerializeRec103(ar, &back, &pen2); }), -1);
  EXPECT_TRUE(same(back, g));
  EXPECT_EQ(pen2.width, 5);
}

TEST(Records, PenAndBlockStyle) {
  // Style and width are stored as their low bytes and read back widened.
  G_LINESTYLE pen{0x1FF, 300, 0x12345678};
  Bytes b = stored([&](CArchive& ar) { NewSerializeRec100(ar, &pen); });
  EXPECT_EQ(b, (Bytes{100, 6, 0xFF, 0x2C, 0x78, 0x56, 0x34, 0x12}));
  // Starts with all bits set, so a reader that filled only the low byte of style or width would
  // leave a negative number.
  G_LINESTYLE back{-1, -1, 0};
  EXPECT_EQ(load(b, [&](CArchive& ar) { NewSerializeRec100(ar, &back); }), -1);
  EXPECT_EQ(back.style, 255);
  EXPECT_EQ(back.width, 44);
  EXPECT_EQ(back.color, 0x12345678u);
  Bytes o16 = stored([&](CArchive& ar) { SerializeRec100(ar, &pen); });
  EXPECT_EQ(Bytes(o16.begin(), o16.begin() + 3), (Bytes{100, 0, 6}));
  EXPECT_EQ(load(o16, [&](CArchive& ar) { SerializeRec100(ar, &back); }), -1);

  BLOCKSTYLE s;
  EXPECT_EQ(s.gradientEnd, 0x7F7F7Fu);
  s.fillColor = 0x00C0FFEE;
  s.pen = {1, 3, 0xFF};
  s.cornerSize = 0x0102;
  s.shadowOffset = 99;
  s.styleFlags = 0x18;
  b = stored([&](CArchive& ar) { NewSerializeBlockStyle(ar, &s); });
  // The 20 payload bytes end with the flags 0x18, 0, 0, 0. The pen comes after them as its own
  // record, although it is a member in the middle of the struct.
  Bytes want = {101, 20, 0xEE, 0xFF, 0xC0, 0x00, 0xFF, 0xFF, 0xFF, 0, 0x7F, 0x7F, 0x7F, 0,
                32,  0x02, 0x01, 99, 0x18, 0, 0, 0, 100, 6, 1, 3, 0xFF, 0, 0, 0};
  EXPECT_EQ(b, want);
  BLOCKSTYLE back_style{};
  // Clears the default of 32, so the check below proves that the byte came from the file.
  back_style.reserved = 0;
  EXPECT_EQ(load(b, [&](CArchive& ar) { NewSerializeBlockStyle(ar, &back_style); }), -1);
  EXPECT_EQ(back_style.fillColor, s.fillColor);
  EXPECT_EQ(back_style.reserved, 32);
  EXPECT_EQ(back_style.cornerSize, 0x0102);
  EXPECT_EQ(back_style.shadowOffset, 99);
  EXPECT_EQ(back_style.pen.width, 3);
  EXPECT_EQ(back_style.styleFlags, 0x18u);

  // A shadow offset above 100 is stored as it is and becomes 20 in memory,
  // after writing as after reading.
  s.shadowOffset = 150;
  b = stored([&](CArchive& ar) { SerializeBlockStyle(ar, &s); });
  // Offset 15 of the payload behind the 3-byte old header.
  EXPECT_EQ(b[3 + 15], 150);
  EXPECT_EQ(s.shadowOffset, 20);
  // The file still holds 150, so this load goes through the reader's own limit.
  EXPECT_EQ(load(b, [&](CArchive& ar) { SerializeBlockStyle(ar, &back_style); }), -1);
  EXPECT_EQ(back_style.shadowOffset, 20);
}

// A format that differs from the defaults in most fields. The angle has hundredths, which the
// record cannot hold, and the margin is negative.
TEXTFORMAT sample_format() {
  TEXTFORMAT f = AXISCONFIG::DefaultLabelFormat();
  f.angle = -12.37;
  f.height = -42;
  f.weight = 700;
  f.italic = 1;
  f.charSet = 2;
  f.color = 0x00112233;
  f.alignment = 0x22;
  f.margin = -5;
  memset(f.faceName, 0x5A, sizeof f.faceName);  // junk behind the name must not reach the file
  // Seven characters and the terminator. The 0xC9 is above 127 and must pass through as a plain
  // byte.
  memcpy(f.faceName, "Times \xC9", 8);
  return f;
}

TEST(Records, TextFormat) {
  TEXTFORMAT f = sample_format();
  Bytes b = stored([&](CArchive& ar) { NewSerializeRec104(ar, &f); });
  ASSERT_EQ(b.size(), 72u);
  // Signed values appear in two's complement, low byte first: margin -5 is FB FF, -123 tenths is
  // 85 FF, and height -42 is D6 FF FF FF.
  Bytes head = {104, 70, 0x22, 0, 0xFB, 0xFF, 0x85, 0xFF, 0x33, 0x22, 0x11, 0, 0xD6, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 16), head);  // alignment, margin, -123 tenths, colour, height
  // 700 is 0x2BC, so its low byte is 0xBC.
  EXPECT_EQ(b[2 + 26], 0xBC);  // weight 700
  EXPECT_EQ(b[2 + 30], 1);     // italic
  EXPECT_EQ(b[2 + 33], 2);     // character set
  EXPECT_EQ(b[2 + 37], 34);    // pitch and family
  // The name starts at payload offset 38 and takes the last 32 bytes; comparing all of them shows
  // that the 0x5A filling was cleared.
  Bytes face(b.begin() + 2 + 38, b.end());
  Bytes want_face(32, 0);
  memcpy(want_face.data(), "Times \xC9", 7);
  EXPECT_EQ(face, want_face);

  TEXTFORMAT back{};
  EXPECT_EQ(load(b, [&](CArchive& ar) { NewSerializeRec104(ar, &back); }), -1);
  // The file holds -123 tenths, so -12.37 comes back as -12.3.
  EXPECT_DOUBLE_EQ(back.angle, -12.3);
  EXPECT_STREQ(back.faceName, "Times \xC9");
  EXPECT_EQ(back.height, -42);
  EXPECT_EQ(back.weight, 700);
  EXPECT_EQ(back.outPrecision, 3);
  EXPECT_EQ(back.pitchAndFamily, 34);
  EXPECT_EQ(back.color, f.color);
  EXPECT_EQ(back.alignment, 0x22);
  EXPECT_EQ(back.margin, -5);

  // Angles beyond a turn keep their remainder; a value that is no number
  // stores as 0; a face name of 32 characters reads back cut to 31.
  const struct {
    double angle;
    uint8_t lo, hi;
  } angles[] = {{725.55, 55, 0}, {-3599.99, 0xF1, 0xF1}, {NAN, 0, 0}, {INFINITY, 0, 0}, {90, 0x84, 0x03}};
  // Worked through: 725.55 leaves 5.55 and stores 55. -3599.99 leaves -359.99 and stores -3599,
  // which is 0xF1F1. 90 stores 900, which is 0x0384.
  for (const auto& a : angles) {
    f.angle = a.angle;
    b = stored([&](CArchive& ar) { SerializeRec104(ar, &f); });
    // The angle is at payload offset 4, behind alignment and margin, and the old header takes
    // three bytes.
    EXPECT_EQ(b[3 + 4], a.lo) << a.angle;
    EXPECT_EQ(b[3 + 5], a.hi) << a.angle;
  }
  // Fills the array completely, without a terminator, the longest name the writer can meet.
  memset(f.faceName, 'W', sizeof f.faceName);
  b = stored([&](CArchive& ar) { SerializeRec104(ar, &f); });
  EXPECT_EQ(load(b, [&](CArchive& ar) { SerializeRec104(ar, &back); }), -1);
  EXPECT_EQ(strlen(back.faceName), 31u);
  // 90 is the angle left in the format by the last pass of the loop.
  EXPECT_DOUBLE_EQ(back.angle, 90);
}

TEST(Records, AxisConfiguration) {
  AXISCONFIG c;
  EXPECT_STREQ(c.labelFormat.faceName, "Arial");
  EXPECT_EQ(c.gridFlags, 13);
  // From here the members get values other than the defaults, so a field that is skipped in either
  // direction fails the checks. gridPens[0] and [1] keep theirs.
  c.parts = 2;
  c.distance = -600;
  c.linePen = {3, 7, 0xABCDEF};
  c.tickFlags = 5;
  c.majorTickLength = 2000;
  c.minorTickLength = 1;
  c.majorTickWidth = 99;
  c.minorTickWidth = 0;
  c.labelFormat = sample_format();
  c.labelShiftX = -1;
  c.labelShiftY = 300;
  c.gridFlags = 3;
  c.gridPens[2] = {4, 2, 0x0000FF};
  Bytes b = stored([&](CArchive& ar) { NewSerializeAxisConfig(ar, &c); });
  // By record: 111 takes 2 + 2; 108 takes 4 and its pen 8; 107 takes 2 + 8; 109 takes 6 and its
  // format 72; 106 takes 4 and three pens 24.
  ASSERT_EQ(b.size(), 4 + 12 + 10 + 78 + 28u);
  // The record order: 111, 108 with its pen, 107, 109 with its format, 106
  // with three pens.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 16),
            (Bytes{111, 2, 2, 0, 108, 2, 0xA8, 0xFD, 100, 6, 3, 7, 0xEF, 0xCD, 0xAB, 0}));
  // 107 follows the 4 + 12 bytes before it. 2000 is 0x07D0, stored as D0 07.
  EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 26), (Bytes{107, 8, 5, 0, 0xD0, 0x07, 1, 0, 99, 0}));
  EXPECT_EQ(Bytes(b.begin() + 26, b.begin() + 34), (Bytes{109, 4, 0xFF, 0xFF, 0x2C, 0x01, 104, 70}));
  // 4 + 12 + 10 + 78 = 104, the start of the grid record.
  EXPECT_EQ(Bytes(b.begin() + 104, b.begin() + 108), (Bytes{106, 2, 3, 0}));
  EXPECT_EQ(Bytes(b.end() - 8, b.end()), (Bytes{100, 6, 4, 2, 0xFF, 0, 0, 0}));

  // Shared by the new and the old form, which must give the same configuration although their byte
  // sequences differ.
  auto check = [&](const AXISCONFIG& d) {
    EXPECT_EQ(d.parts, 2);
    EXPECT_EQ(d.distance, -600);
    EXPECT_EQ(d.linePen.color, 0xABCDEFu);
    EXPECT_EQ(d.majorTickLength, 2000);
    EXPECT_EQ(d.majorTickWidth, 99);
    EXPECT_STREQ(d.labelFormat.faceName, "Times \xC9");
    EXPECT_EQ(d.labelShiftY, 300);
    EXPECT_EQ(d.gridFlags, 3);
    EXPECT_EQ(d.gridPens[2].style, 4);
    // The middle pen kept its default; a nonzero style here would mean the three pens were read
    // out of step.
    EXPECT_EQ(d.gridPens[1].style, 0);
  };
  AXISCONFIG back;
  EXPECT_EQ(load(b, [&](CArchive& ar) { NewSerializeAxisConfig(ar, &back); }), -1);
  check(back);

  // The old form: 16-bit tags, no record 111, the parts as two bare bytes at
  // the end.
  Bytes o16 = stored([&](CArchive& ar) { SerializeAxisConfig(ar, &c); });
  // Each header is one byte longer than in the new form: 108 and pen 5 + 9, 107 11, 109 and format
  // 7 + 73, 106 and pens 5 + 27, then 2 bare bytes for the parts.
  EXPECT_EQ(o16.size(), 5 + 9 + 11 + 7 + 73 + 5 + 27 + 2u);
  EXPECT_EQ(Bytes(o16.begin(), o16.begin() + 3), (Bytes{108, 0, 2}));
  EXPECT_EQ(Bytes(o16.end() - 2, o16.end()), (Bytes{2, 0}));
  // Back to defaults, so that the second check cannot pass on values left by the first load.
  back = AXISCONFIG{};
  EXPECT_EQ(load(o16, [&](CArchive& ar) { SerializeAxisConfig(ar, &back); }), -1);
  check(back);
}

TEST(Records, TableCellAndItsTexts) {
  // Listed in struct order, which is not the record's: format 0x090A stands before the spans here
  // but nearly last in the expected bytes.
  TABLECELL c{12, 1, 2, 3, 4, 0x0506, 0x0708, 0x090A, -2, 3, 10, 5, 0x01020304, 450, nullptr, nullptr};
  c.text = x_str_dup("3.14159");
  Bytes b = stored([&](CArchive& ar) { NewSerializeRec297(ar, &c); });
  // Header, 25 bytes, then "3.14159" and an empty string for the missing text.
  Bytes head = {0xFF, 0x29, 0x01, 25, 12, 1, 2, 3, 4, 0x06, 0x05, 0x08, 0x07, 0xFE, 0xFF, 3, 0,
                0xC2, 0x01, 10, 0, 5, 0, 0x0A, 0x09, 0x04, 0x03, 0x02, 0x01};
  // Stops the test here if the output is too short, since the ranges below would run past its end.
  ASSERT_GE(b.size(), head.size());
  EXPECT_EQ(Bytes(b.begin(), b.begin() + long(head.size())), head);
  // A string record holds a length byte and the characters: size 8 for length 7, and size 1 with
  // length 0 for the missing text.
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
  // The loaded cell owns a copy of its own, so both texts are freed separately. The stale text was
  // already released by the reader when it replaced it.
  x_free(back.text);
  x_free(c.text);
}

TEST(Records, SingleValuesAndLayerSettings) {
  double d = -12.375;
  uint16_t w = 0xBEEF;
  int32_t l = -123456;
  REC102 r102{7, {1, 0xFFFFFFFF, 3}};
  REC279 r279{{1, 2, 3, 4, 5}, {8, 7, 6, 5, 4, 3, 2, 1}};
  // Several records back to back in one archive: a reader that takes a byte too many or too few
  // makes the next one fail on its header.
  Bytes b = stored([&](CArchive& ar) {
    NewSerializeRec136(ar, &d);
    NewSerializeRec149(ar, &w);
    NewSerializeRec281(ar, &l);
    NewSerializeRec102(ar, &r102);
    NewSerializeRec279(ar, &r279);
    NewSerializeEndMark(ar);
  });
  // Header and payload of each record in turn. Tags 281 and 279 are above 255 and need the 4-byte
  // header, the others the 2-byte one; the end mark is 2 bytes.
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
  // All bits set in the middle value would show a sign or width error, or a shift into its
  // neighbours.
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
  G_LINESTYLE pen;
  BLOCKSTYLE style;
  TEXTFORMAT format;
  AXISCONFIG config;
  // One row per reader: the header it must accept and a call with its target bound. The name only
  // labels a failure.
  struct Reader {
    const char* name;
    uint16_t tag;
    uint32_t size;
    std::function<void(CArchive&)> read;
  };
  const Reader readers[] = {
      {"axis range", 287, 47, [&](CArchive& ar) { NewSerializeAxisRange(ar, &r); }},
      {"line block", 269, 82, [&](CArchive& ar) { NewSerializeRec269(ar, &g, &pen, nullptr); }},
      {"pen", 100, 6, [&](CArchive& ar) { NewSerializeRec100(ar, &pen); }},
      {"block style", 101, 20, [&](CArchive& ar) { NewSerializeBlockStyle(ar, &style); }},
      {"text format", 104, 70, [&](CArchive& ar) { NewSerializeRec104(ar, &format); }},
      {"106", 106, 2, [&](CArchive& ar) { NewSerializeRec106(ar, &config); }},
      {"107", 107, 8, [&](CArchive& ar) { NewSerializeRec107(ar, &config); }},
      {"108", 108, 2, [&](CArchive& ar) { NewSerializeRec108(ar, &config); }},
      {"109", 109, 4, [&](CArchive& ar) { NewSerializeRec109(ar, &config); }},
      {"axis configuration", 111, 2, [&](CArchive& ar) { NewSerializeAxisConfig(ar, &config); }},
      {"table cell", 297, 25, [&](CArchive& ar) { NewSerializeRec297(ar, &c); }},
      {"102", 102, 14, [&](CArchive& ar) { NewSerializeRec102(ar, &r102); }},
      {"279", 279, 18, [&](CArchive& ar) { NewSerializeRec279(ar, &r279); }},
      {"136", 136, 8, [&](CArchive& ar) { NewSerializeRec136(ar, &d); }},
      {"149", 149, 2, [&](CArchive& ar) { NewSerializeRec149(ar, &w); }},
      {"281", 281, 4, [&](CArchive& ar) { NewSerializeRec281(ar, &l); }},
  };
  for (const auto& rd : readers) {
    // Writes a header with the given tag and claimed size, then appends zero bytes. The real
    // payload length is separate, so a record can claim more than it holds.
    auto with_header = [](uint16_t tag, uint32_t size, size_t payload) {
      Bytes b = stored([&](CArchive& ar) { WriteRecordHeader(ar, tag, size); });
      b.resize(b.size() + payload, 0);
      return b;
    };
    // Another record's tag with this record's size, and this tag with another size.
    uint16_t other = rd.tag == 101 ? 100 : 101;
    EXPECT_EQ(load(with_header(other, rd.size, rd.size), rd.read), CArchiveException::badSchema) << rd.name;
    // The payload grows with the claimed size, so the refusal can only come from the size check
    // and not from missing data.
    EXPECT_EQ(load(with_header(rd.tag, rd.size + 1, rd.size + 1), rd.read), CArchiveException::badSchema)
        << rd.name;
    // Here the header is right and half the payload is there, so the check passes and the reader
    // runs out of bytes in the middle of the fields.
    EXPECT_EQ(load(with_header(rd.tag, rd.size, rd.size / 2), rd.read), CArchiveException::endOfFile) << rd.name;
  }
  // The old-form readers check the same way.
  Bytes b = stored([&](CArchive& ar) { WriteRecordHeader16(ar, 287, 45); });
  b.resize(b.size() + 45);
  EXPECT_EQ(load(b, [&](CArchive& ar) { SerializeAxisRange(ar, &r); }), CArchiveException::badSchema);
  // A pen where the block style's pen belongs: the reader that expects 100
  // meets 101.
  b = stored([&](CArchive& ar) {
    WriteRecordHeader(ar, 101, 20);
    uint8_t zero[20] = {};
    ar.Write(zero, 20);
    // Puts a second block style behind the hand-made one, so the next header is 101 where the
    // nested pen needs 100.
    NewSerializeBlockStyle(ar, &style);
  });
  EXPECT_EQ(load(b, [&](CArchive& ar) { NewSerializeBlockStyle(ar, &style); }), CArchiveException::badSchema);
  // A mismatch consumes only the header: the record can be read as what it is.
  Bytes range = stored([&](CArchive& ar) { NewSerializeAxisRange(ar, &r); });
  fc::CMemFile f(range.data(), range.size());
  CArchive ar(&f, CArchive::load);
  EXPECT_THROW(NewSerializeRec102(ar, &r102), CArchiveException);
  double min;
  // The range's payload begins with its minimum, so these 8 bytes are the right ones only if the
  // failed reader stopped just behind the header.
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
  G_LINESTYLE pen{1, 2, 3};
  BLOCKSTYLE style;
  AXISCONFIG config;
  // The writer's order here and the reader's in read_all must stay the same, record by record.
  auto sequence = [&](CArchive& ar) {
    NewSerializeString(ar, &name);
    NewSerializeBlockStyle(ar, &style);
    NewSerializeAxisRange(ar, &r);
    NewSerializeAxisConfig(ar, &config);
    NewSerializeRec269(ar, &g, &pen, anchors);
    NewSerializeRec297(ar, &c);
    NewSerializeIntArray(ar, 3, widths);
    NewSerializeEndMark(ar);
  };
  Bytes good = stored(sequence);
  auto read_all = [&](const Bytes& b, bool whole) {
    // Declared outside the call to load() because its texts are raw pointers: when a reader throws
    // halfway, the texts loaded so far can still be freed below. The other targets live inside the
    // lambda and own nothing that needs freeing by hand.
    TABLECELL back{};
    int cause = load(b, [&](CArchive& ar) {
      std::string n;
      AXISRANGE r2{};
      LINEGEOMETRY g2{};
      double a2[2];
      int32_t w2[3];
      G_LINESTYLE p2;
      BLOCKSTYLE s2;
      AXISCONFIG c2;
      NewSerializeString(ar, &n);
      NewSerializeBlockStyle(ar, &s2);
      NewSerializeAxisRange(ar, &r2);
      NewSerializeAxisConfig(ar, &c2);
      NewSerializeRec269(ar, &g2, &p2, a2);
      NewSerializeRec297(ar, &back);
      NewSerializeIntArray(ar, 3, w2);
      NewSerializeEndMark(ar);
    }, whole);
    x_free(back.text);
    x_free(back.text2);
    return cause;
  };
  EXPECT_EQ(read_all(good, true), -1);
  // Each proper prefix, beginning with no bytes at all. Since the end mark comes last, none of
  // them is complete and each must end in an error.
  for (size_t n = 0; n < good.size(); ++n) {
    int cause = read_all(Bytes(good.begin(), good.begin() + long(n)), true);
    EXPECT_TRUE(cause == CArchiveException::endOfFile || cause == CArchiveException::badSchema) << n;
  }
  for (size_t i = 0; i < good.size(); ++i) {
    // Tries zero, all bits set and the next value up; for a byte of 0xFF the last wraps to 0.
    for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(good[i] + 1)}) {
      Bytes b = good;
      b[i] = v;
      try {
        // The result is ignored and leftover bytes are allowed: a changed payload byte, such as a
        // colour, can still load without an error. What counts is that no other kind of exception
        // escapes.
        read_all(b, false);
      } catch (...) {
        ADD_FAILURE() << "not an archive exception at " << i;
      }
    }
  }
  x_free(c.text);
}

}  // namespace
