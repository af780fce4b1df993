// The configuration record's bytes, its older heads, and the point-set image.
#include "xy_test_util.h"

using namespace xytest;

namespace {

// Written out by hand rather than through the serializer, so that a change of field order, width
// or default shows up. The second argument of head is the payload size: 2+4+2+4+8+4+8+8+4 = 44 for
// the first record.
Bytes default_config_bytes() {
  B b;
  b.head(308, 44).i16(0).i32(1).i16(0).i32(255).d(0).i32(1).d(0).d(1).i32(1);
  b.head(100, 6).u8(0).u8(4).i32(0);                             // curve line
  b.head(100, 6).u8(0).u8(4).i32(0);                             // drop line
  b.head(134, 24).i32(2).d(0.2).i32(0).i32(0).i32(1);            // symbol
  b.head(258, 18).i16(0x40).d(0).i16(30).i16(50).i32(255);       // bars
  b.head(259, 11).i16(2).i16(30).i16(0).i32(0).u8(1);            // bar hatch
  b.head(100, 6).u8(0).u8(4).i32(0);                             // bar edge
  b.head(259, 11).i16(2).i16(30).i16(0).i32(0).u8(1);            // curve hatch
  for (int i = 0; i < 2; ++i) {
    b.head(309, 14).i16(0x19).i16(2).i16(20).d(0.03);            // error bars
    b.head(100, 6).u8(0).u8(1).i32(0);
  }
  return b.b;
}

// Equality means equal stored bytes, so a field that is not serialized does not count. The
// serializer takes a non-const pointer because the same function also loads, hence the casts.
bool same(const XYCONFIG2& a, const XYCONFIG2& b) {
  Bytes x = stored([&](fc::CArchive& ar) { NewSerialize_XYCONFIG2(ar, const_cast<XYCONFIG2*>(&a)); });
  Bytes y = stored([&](fc::CArchive& ar) { NewSerialize_XYCONFIG2(ar, const_cast<XYCONFIG2*>(&b)); });
  return x == y;
}

}  // namespace

TEST(XYConfig, DefaultStoresAsHead308AndElevenSubRecords) {
  XYCONFIG2 c;
  Bytes got = stored([&](fc::CArchive& ar) { NewSerialize_XYCONFIG2(ar, &c); });
  EXPECT_EQ(got, default_config_bytes());
  XYCONFIG2 back;
  // Values off the defaults, so that a load which leaves fields untouched cannot pass.
  back.displayFlags = 0x7F;
  back.xError.value = 9;
  loaded(got, [&](fc::CArchive& ar) { NewSerialize_XYCONFIG2(ar, &back); });
  EXPECT_TRUE(same(back, c));
}

TEST(XYConfig, OlderHeadsGiveDefaultErrorBars) {
  Bytes tail = default_config_bytes();
  tail.erase(tail.begin(), tail.begin() + 4 + 44);                 // drop head 308
  // Each error bar takes 4 + 14 bytes for its own record and 2 + 6 for its pen, 52 bytes for both.
  tail.resize(tail.size() - 2 * (4 + 14 + 2 + 6));                 // drop both error bars
  struct Case {
    unsigned tag, size;
    int interval;
  } cases[] = {{133, 40, 1}, {286, 44, 7}};
  for (const Case& k : cases) {
    B b;
    b.head(k.tag, k.size).i16(1).i32(0x83).i16(1).i32(0x00FF00).d(-2.5).i32(0).d(10).d(0.5);
    // Head 133 ends after 40 bytes, without a symbol interval, and must yield 1. Head 286 appends
    // it as a last int32, here 7.
    if (k.size == 44) b.i32(7);
    b.raw(tail);
    XYCONFIG2 c;
    // Presets that must not survive: 99 has to give way even when the record carries no interval,
    // and both error bars must return to their defaults though the stream has none.
    c.symbolInterval = 99;
    c.xError.flags = 2;
    c.yError.value = 5;
    loaded(b.b, [&](fc::CArchive& ar) { NewSerialize_XYCONFIG2(ar, &c); });
    EXPECT_EQ(c.symbolInterval, k.interval) << k.tag;
    EXPECT_EQ(c.displayFlags, 0x83);
    EXPECT_EQ(c.fillColor, 0x00FF00u);
    EXPECT_EQ(c.yBase, -2.5);
    EXPECT_EQ(c.xValuesFlag, 0);
    EXPECT_EQ(c.xStart, 10);
    EXPECT_EQ(c.xStep, 0.5);
    EXPECT_EQ(c.xError.flags, 0x19);
    EXPECT_EQ(c.xError.value, 0.03);
    EXPECT_EQ(c.yError.flags, 0x19);
    EXPECT_EQ(c.yError.value, 0.03);
    EXPECT_EQ(c.yError.capWidth, 20);
  }
}

TEST(XYConfig, DamagedHeadsAreBadSchema) {
  Bytes good = default_config_bytes();
  Bytes size40 = good;
  size40[3] = 40;  // head 308 with the size of head 133
  Bytes wrongSub = good;
  // The first byte after the 4-byte head and its 44-byte payload is the tag of the next record,
  // 100 for a pen.
  wrongSub[4 + 44] = 101;  // the curve line is not a pen record
  for (const Bytes& bytes : {size40, wrongSub}) {
    XYCONFIG2 c;
    EXPECT_EQ(archive_cause([&] { loaded(bytes, [&](fc::CArchive& ar) { NewSerialize_XYCONFIG2(ar, &c); }); }),
              fc::CArchiveException::badSchema);
  }
}

// Pins the byte offsets of the image. Fields get distinct values where possible, so that swapped
// neighbours are noticed.
TEST(XYPointSet, ImageOffsets) {
  XYPOINTSET s;
  s.xItemId = 0x11;
  s.yItemId = 0x22;
  s.drawnStart = 3;
  s.drawnEnd = 4;
  s.n = 5;
  s.xIncreasing = 1;
  s.xMonoton = 1;
  s.xMin = -1;
  s.yMax = 8;
  s.handleX[19] = 2.0;
  s.handleY[0] = 4.0;
  s.handleIndex[1] = 7;
  s.handleCount = 20;
  s.yOffset = 0.5;
  uint8_t img[XY_POINTSET_SIZE];
  XY_EncodePointSet(&s, img);
  auto i32 = [&](int off) { int32_t v; std::memcpy(&v, img + off, 4); return v; };
  auto dbl = [&](int off) { double v; std::memcpy(&v, img + off, 8); return v; };
  EXPECT_EQ(i32(0), 0x11);
  EXPECT_EQ(i32(4), 0x22);
  EXPECT_EQ(i32(8), 3);
  EXPECT_EQ(i32(12), 4);
  EXPECT_EQ(i32(16), 5);
  EXPECT_EQ(i32(20), 1);
  EXPECT_EQ(i32(24), 1);
  EXPECT_EQ(i32(28), 0);
  // Not assigned above, so these are defaults: the largest double and the smallest positive normal
  // one, which is not the most negative.
  EXPECT_EQ(dbl(32), 1.7976931348623157e308);
  EXPECT_EQ(dbl(40), 2.2250738585072014e-308);
  EXPECT_EQ(dbl(48), -1);
  EXPECT_EQ(dbl(72), 8);
  // The last of twenty handle x values, at 232; handleY follows at 240 and the int32 indexes at
  // 400, so index 1 lies at 404.
  EXPECT_EQ(dbl(80 + 19 * 8), 2.0);
  EXPECT_EQ(dbl(240), 4.0);
  EXPECT_EQ(i32(404), 7);
  EXPECT_EQ(i32(480), 20);
  EXPECT_EQ(i32(484), 0);
  EXPECT_EQ(dbl(488), 0.0);
  EXPECT_EQ(dbl(496), 1.0);
  EXPECT_EQ(dbl(504), 1.0);
  EXPECT_EQ(dbl(528), 0.5);
  XYPOINTSET back;
  XY_DecodePointSet(img, XY_POINTSET_SIZE, &back);
  uint8_t again[XY_POINTSET_SIZE];
  XY_EncodePointSet(&back, again);
  // Comparing images avoids struct padding. A field lost in decoding shows only if it was given a
  // non-default value above.
  EXPECT_EQ(std::memcmp(img, again, sizeof img), 0);
}
