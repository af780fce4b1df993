// Stored XYZ datasets: configuration records, the contour set's records,
// whole datasets stored and loaded, and damaged blocks refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lm_data/xyz.h"
#include "xlib/x_mem.h"
#include "xy_test_util.h"
#include "xyz_dataset.h"

#include <algorithm>

namespace {
using namespace xytest;

// The test ties the record to a fixed layout by looking at raw bytes first and only then loading
// them back. Both the tag 146 and the size 82 fit in one byte, so the header takes two bytes and
// offset n of the body is b[2 + n].
TEST(XyzRecords, InterpolConfigIsPackedIn82Bytes) {
  INTERPOLCONFIG c;
  XYZ_DefaultINTERPOLCONFIG(&c);
  c.columns = 17;
  c.axisYmax = 3.5;
  const Bytes b = stored([&](fc::CArchive& ar) { NewSerialize_INTERPOLCONFIG(ar, &c); });
  ASSERT_EQ(b.size(), 2u + 82u);
  EXPECT_EQ(b[0], 146);
  EXPECT_EQ(b[1], 82);
  EXPECT_EQ(b[2 + 10], 17);  // the seventh... columns is the sixth int16 (offset 10)
  // The maximum of the y axis is the last double of the body, at b[76] to b[83]. It is copied out
  // with memcpy because that position need not be aligned for a double.
  double last;
  std::memcpy(&last, &b[2 + 82 - 8], 8);
  EXPECT_EQ(last, 3.5);
  // The target starts zeroed, so the values checked below, the 20 in spare included, can only come
  // from the load.
  INTERPOLCONFIG back{};
  loaded(b, [&](fc::CArchive& ar) { NewSerialize_INTERPOLCONFIG(ar, &back); });
  EXPECT_EQ(std::memcmp(&back.columns, &c.columns, 2), 0);
  EXPECT_EQ(back.axisYmax, 3.5);
  EXPECT_EQ(back.spare, 20);
}

TEST(XyzRecords, SurfaceConfigKeepsItsBarWidthWhateverTheType) {
  SURFACECONFIG c;
  XYZ_DefaultSURFACECONFIG(&c);
  c.displayType = 2;
  c.barWidth = 7.5;
  const Bytes b = stored([&](fc::CArchive& ar) { NewSerialize_SURFACECONFIG(ar, &c); });
  EXPECT_EQ(b[0], 0xFF);  // tag 275 as 16 bits
  // 275 is 0x0113 and is stored low byte first, as 0x13 then 0x01. With the 0xFF in front the tag
  // takes three bytes, which puts the size at b[3].
  EXPECT_EQ(b[1] | b[2] << 8, 275);
  EXPECT_EQ(b[3], 32);
  SURFACECONFIG back{};
  loaded(b, [&](fc::CArchive& ar) { NewSerialize_SURFACECONFIG(ar, &back); });
  EXPECT_EQ(back.barWidth, 7.5);
  EXPECT_EQ(back.displayType, 2);
  // The older record 148 gives the bar width 3.
  B old;
  // The 24 bytes are two int16, one double and three int32 (4 + 8 + 12). The two line records of
  // tag 100 follow as records of their own and are not counted in that size.
  old.head(148, 24).i16(2).i16(1).d(0).i32(0xFFFFFF).i32(0x7F7F7F).i32(0);
  old.head(100, 6).u8(0).u8(2).i32(0).head(100, 6).u8(0).u8(2).i32(0);
  // The same struct is loaded again and still holds 7.5 from the first load, so the 3.0 below
  // proves that the older record overwrites the width and does not merely leave it alone.
  loaded(old.b, [&](fc::CArchive& ar) { NewSerialize_SURFACECONFIG(ar, &back); });
  EXPECT_EQ(back.barWidth, 3.0);
}

Bytes ScatterTail() {
  // Font (153) and three markers (134) as stored.
  SCATTERCONFIG c;
  XYZ_DefaultSCATTERCONFIG(&c);
  // This size matters to the caller's table: the bubble minimum of 37 expected there corresponds
  // to 0.37 times 100. Changing one means changing the other.
  c.pointMarker.size = 0.37;
  const Bytes full = stored([&](fc::CArchive& ar) { NewSerialize_SCATTERCONFIG(ar, &c); });
  return Bytes(full.begin() + 4 + 38, full.end());  // after 305's header and body
}

TEST(XyzRecords, OlderScatterRecordsConvertTheirBubbleSettings) {
  // In the first case the top byte of the flags is 5 and the expected maximum is 5 x 37 = 185. In
  // the third the top byte is zero and the maximum is 4 x 37 = 148. With flags 1 the marker size
  // plays no part and the result is 20 and 120.
  struct Case {
    int32_t flags;
    uint16_t bmin, bmax, bflags;
  } cases[] = {{2 | 4 | (5 << 24), 37, 185, 6}, {1, 20, 120, 6}, {2, 37, 148, 6}};
  for (const Case& k : cases) {
    B b;
    b.head(147, 24).i32(0).i32(k.flags).i32(0).i32(0).i32(0).i32(1).raw(ScatterTail());
    SCATTERCONFIG c;
    XYZ_DefaultSCATTERCONFIG(&c);
    // Record 147 has no room for label offsets, so a leftover 99 must be reset to 0 by the load.
    c.labelXOffset = 99;
    loaded(b.b, [&](fc::CArchive& ar) { NewSerialize_SCATTERCONFIG(ar, &c); });
    EXPECT_EQ(c.bubbleMin, k.bmin) << k.flags;
    EXPECT_EQ(c.bubbleMax, k.bmax) << k.flags;
    EXPECT_EQ(c.bubbleFlags, k.bflags) << k.flags;
    EXPECT_EQ(c.labelXOffset, 0);
  }
}

// The factory label font as record 153: angle in tenths, colour, the five
// int32 metrics, eight bytes of flags, 32 bytes of face name.
B& FactoryFont(B& b) {
  // The size 66 is 2 for the angle, 4 for the colour, 20 for the five metrics, 8 for the flags and
  // 32 for the name.
  b.head(153, 66).i16(0).i32(0).i32(-37).i32(0).i32(0).i32(0).i32(400);
  b.u8(0).u8(0).u8(0).u8(0).u8(3).u8(2).u8(1).u8(0x22);
  // The array is zero-filled after the five letters and the loop writes all 32 bytes, so the
  // record has the same length whatever the name.
  const char face[32] = "Arial";
  for (char ch : face) b.u8(uint8_t(ch));
  return b;
}

// A factory marker of the given shape as record 134.
B& FactoryMarker(B& b, int32_t shape) { return b.head(134, 24).i32(shape).d(0.25).i32(0).i32(255).i32(1); }

// Record 305 (or 277 without the bubble fields) with factory values and the
// given bubble maximum, followed by its font and three markers.
Bytes FactoryScatter(unsigned tag, uint16_t bubbleMax) {
  B b;
  // Eight int32 make the 32 bytes of record 277; the three int16 of the next line bring record 305
  // to 38. The sixth int32 is the label format, the last two are the label offsets.
  b.head(tag, tag == 305 ? 38 : 32).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1).i32(0).i32(0);
  if (tag == 305) b.i16(20).i16(bubbleMax).i16(6);
  FactoryFont(b);
  FactoryMarker(b, 0);
  FactoryMarker(b, 2);
  FactoryMarker(b, 3);
  return b.b;
}

TEST(XyzRecords, GoldenBytesOfFactoryScatterAndHullRecords) {
  SCATTERCONFIG sc;
  XYZ_DefaultSCATTERCONFIG(&sc);
  const Bytes scatter = stored([&](fc::CArchive& ar) { NewSerialize_SCATTERCONFIG(ar, &sc); });
  // The expected bytes are built by hand, not by the code under test, so a change of layout that
  // the storing and loading sides share is still caught here.
  EXPECT_EQ(scatter, FactoryScatter(305, 100));
  ASSERT_GE(scatter.size(), 4u);
  EXPECT_EQ(Bytes(scatter.begin(), scatter.begin() + 4), (Bytes{0xFF, 0x31, 0x01, 38}));

  // Record 277 is only read: the same fields without the bubble settings,
  // which come back as 20, 120, 6; stored again it becomes 305.
  SCATTERCONFIG old{};
  // The bubble maximum passed for 277 is ignored, because the builder writes that field for 305
  // only. The 120 expected below therefore comes from the load.
  loaded(FactoryScatter(277, 0), [&](fc::CArchive& ar) { NewSerialize_SCATTERCONFIG(ar, &old); });
  EXPECT_EQ(old.labelFormat, 1);
  EXPECT_EQ(old.bubbleMin, 20);
  EXPECT_EQ(old.bubbleMax, 120);
  EXPECT_EQ(old.bubbleFlags, 6);
  EXPECT_EQ(stored([&](fc::CArchive& ar) { NewSerialize_SCATTERCONFIG(ar, &old); }), FactoryScatter(305, 120));
  // Unlike 147, 277 keeps its label offsets.
  B offs;
  offs.head(277, 32).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1).i32(-7).i32(12);
  const Bytes tail = FactoryScatter(277, 0);
  // The tail is cut after a header of four bytes (0xFF, two for the tag, one for the size) and the
  // 32 byte body, leaving the font and the three markers.
  offs.raw(Bytes(tail.begin() + 4 + 32, tail.end()));
  loaded(offs.b, [&](fc::CArchive& ar) { NewSerialize_SCATTERCONFIG(ar, &old); });
  EXPECT_EQ(old.labelXOffset, -7);
  EXPECT_EQ(old.labelYOffset, 12);

  HULLCONFIG hc;
  XYZ_DefaultHULLCONFIG(&hc);
  B hull;
  // The 20 bytes are the double, the int32 and four int16. The first line record after it is the
  // hull's pen, whose second byte is the width 4 checked below.
  hull.head(155, 20).d(0.3).i32(1).i16(1).i16(0).i16(1).i16(1);
  hull.head(100, 6).u8(0).u8(4).i32(0).head(100, 6).u8(0).u8(1).i32(0);
  FactoryFont(hull);
  const Bytes hb = stored([&](fc::CArchive& ar) { NewSerialize_HULLCONFIG(ar, &hc); });
  EXPECT_EQ(hb, hull.b);
  EXPECT_EQ(hb[0], 155);
  HULLCONFIG back{};
  loaded(hull.b, [&](fc::CArchive& ar) { NewSerialize_HULLCONFIG(ar, &back); });
  EXPECT_EQ(back.labelDistance, 0.3);
  EXPECT_EQ(back.hullType, 1);
  EXPECT_EQ(back.hullLine.width, 4);
  EXPECT_STREQ(back.labelFont.faceName, "Arial");
}

TEST(XyzRecords, IsoConfigRecords) {
  // Record 289 with three levels: show-isolines 1, records 4 on the default level.
  B b;
  // Record 289 holds the count alone. Since it has no field for showing isolines, the loader has
  // to supply the 1 itself, which is why the struct is set to 0 before loading.
  b.head(289, 4).i32(3);
  // Four records are written for a count of three because the first is the default level. Level
  // index i thus comes from record i + 1, and levels[2] ends up with the value 3.
  for (int k = 0; k < 4; ++k) b.head(150, 24).d(k).d(0).i32(0x10 + k).i32(0).head(100, 6).u8(0).u8(3).i32(k);
  ISOCONFIG c;
  XYZ_DefaultISOCONFIG(&c);
  c.showIsolines = 0;
  // This entry lies past the loaded count. It must come back with its default value, or stale
  // levels would show up when the count is raised later.
  c.levels[50].value = 42;
  loaded(b.b, [&](fc::CArchive& ar) { NewSerializeIsoConfig(ar, &c); });
  EXPECT_EQ(c.n, 3);
  EXPECT_EQ(c.showIsolines, 1);
  EXPECT_EQ(c.levels[2].value, 3);
  EXPECT_EQ(c.levels[2].line.width, 3);
  EXPECT_EQ(c.levels[50].value, 0);
  EXPECT_EQ(c.levels[50].fillColor, 255u);
  // Index 3 is the first entry past the count. Its pen has the default width 2, not the 3 that the
  // stored records carry.
  EXPECT_EQ(c.levels[3].line.width, 2);
  // A count beyond the table is refused before anything is read into it.
  for (int32_t n : {102, -1}) {
    B bad;
    // No level records follow, so the expected cause tells the two failures apart: badSchema means
    // the count itself was refused, not that the data ran out.
    bad.head(307, 8).i32(n).i32(1);
    EXPECT_EQ(archive_cause([&] { loaded(bad.b, [&](fc::CArchive& ar) { NewSerializeIsoConfig(ar, &c); }); }),
              fc::CArchiveException::badSchema);
  }
}

// A matrix dataset with levels, labels and a user hull, updated.
DATASETHANDLE Matrix() {
  // Arrays passed to the library count from 1, so slot 0 is a filler. Node (i, j) sits at j + 6 *
  // (i - 1): (1, 1) is at 1 and (8, 6) at 48, the last of the 49 elements.
  std::vector<double> z(1 + 8 * 6);
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 6; ++j) z[size_t(j + 6 * (i - 1))] = std::sin(0.7 * i) * std::cos(0.5 * j) + 0.1 * i;
  DATASETHANDLE h = XYZ_CreateMatrix(z.data(), 8, 6, 0, 0, 7, 5);
  ISOCONFIG iso;
  XYZ_DefaultISOCONFIG(&iso);
  iso.n = 3;
  for (int k = 0; k < 3; ++k) iso.levels[k].value = -0.4 + 0.4 * k;
  XYZ_SetISOCONFIG(h, &iso);
  // Four corners in slots 1 to 4 form a rectangle inside the 7 by 5 area, with one code for each
  // corner in the array below.
  const double ux[5] = {0, 0.5, 6.5, 6.5, 0.5}, uy[5] = {0, 0.5, 0.5, 4.5, 4.5};
  const int32_t uc[5] = {0, 'm', 'l', 'L', 'l'};
  XYZ_POINTLIST list{ux, uy, uc, 4};
  XYZ_CreateUserHull(h, &list);
  HULLCONFIG hc;
  XYZ_GetHULLCONFIG(h, &hc);
  hc.hullType = 5;
  XYZ_SetHULLCONFIG(h, &hc);
  // The update comes after the levels, the hull and its type are set, because the isolines and
  // hull that Snapshot reads are those of the last update. The caller owns the returned handle and
  // must destroy it.
  EXPECT_EQ(XYZ_Update(h, 0, 1), 1);
  return h;
}

// Copies out what a dataset shows, by value, so that it can be compared after the dataset has
// changed or been destroyed.
struct Snapshot {
  explicit Snapshot(DATASETHANDLE h) {
    XYZ_GetISOCONFIG(h, &iso);
    XYZ_GetHULLCONFIG(h, &hull);
    XYZ_GetSCATTERCONFIG(h, &scatter);
    // There is no level count here: the loop ends at the first level without an isoline. Levels
    // after an empty one are not recorded, so test data should give isolines on its leading
    // levels.
    for (int32_t l = 1;; ++l) {
      double* x = nullptr;
      double* y = nullptr;
      int32_t n = 0;
      bool any = false;
      for (int32_t k = 1; XYZ_GetIsoline(h, l, k, &x, &y, &n); ++k) {
        any = true;
        // Isoline points start at index 0, unlike the hull arrays below, which start at 1. The two
        // arrays belong to the caller and are freed once copied.
        lines.emplace_back(x, x + n);
        lines.emplace_back(y, y + n);
        x_free(x);
        x_free(y);
      }
      if (!any) break;
    }
    const double* hx = nullptr;
    const int32_t* codes = nullptr;
    int32_t n = 0;
    // These pointers refer to the dataset's own hull data and must not be freed. The values are
    // copied at once because a later update could replace them.
    XYZ_GetPointerToHullData(h, &hx, nullptr, &codes, &n);
    hullX.assign(hx + 1, hx + 1 + n);
    hullCodes.assign(codes + 1, codes + 1 + n);
    for (double x : {0.3, 2.2, 5.9})
      for (double y : {0.4, 3.3}) {
        double z = 0;
        XYZ_GetSingleZValue(h, x, y, &z);
        zs.push_back(z);
      }
  }
  ISOCONFIG iso;
  HULLCONFIG hull;
  SCATTERCONFIG scatter;
  std::vector<std::vector<double>> lines;
  std::vector<double> hullX, zs;
  std::vector<int32_t> hullCodes;
};

// Doubles are compared exactly, without a tolerance: a reloaded dataset has to reproduce the same
// isolines, hull and heights bit for bit or rounding has crept into the stored form. Of the hull
// settings only the type is compared, which the test with pending settings relies on.
void ExpectSame(const Snapshot& a, const Snapshot& b) {
  EXPECT_EQ(a.iso.n, b.iso.n);
  for (int k = 0; k < a.iso.n; ++k) EXPECT_EQ(a.iso.levels[k].value, b.iso.levels[k].value);
  EXPECT_EQ(a.iso.showIsolines, b.iso.showIsolines);
  EXPECT_EQ(a.hull.hullType, b.hull.hullType);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.hullX, b.hullX);
  EXPECT_EQ(a.hullCodes, b.hullCodes);
  EXPECT_EQ(a.zs, b.zs);
  EXPECT_EQ(std::memcmp(&a.scatter, &b.scatter, sizeof a.scatter), 0);
}

TEST(XyzStore, MatrixDatasetRoundTrip) {
  DATASETHANDLE h = Matrix();
  const Snapshot before(h);
  ASSERT_GT(before.lines.size(), 0u);
  void* block = nullptr;
  uint32_t size = 0;
  // One function works both ways. A live handle with a null block stores and hands back a new
  // block, which the caller releases with x_free; a handle of 0 with a filled block loads and sets
  // the handle.
  ASSERT_GT(XYZ_NewSerialize(&h, &block, &size), 0);
  EXPECT_EQ(static_cast<uint8_t*>(block)[0], 149);
  DATASETHANDLE back = 0;
  ASSERT_EQ(XYZ_NewSerialize(&back, &block, &size), 1);
  ExpectSame(before, Snapshot(back));
  double lo, hi, lo2, hi2;
  XYZ_GetZRange(h, &lo, &hi);
  XYZ_GetZRange(back, &lo2, &hi2);
  EXPECT_EQ(lo, lo2);
  EXPECT_EQ(hi, hi2);
  // Stored again, the block is the same.
  void* again = nullptr;
  uint32_t size2 = 0;
  ASSERT_GT(XYZ_NewSerialize(&back, &again, &size2), 0);
  ASSERT_EQ(size2, size);
  // Storing the reloaded dataset must give identical bytes, which also covers stored fields that
  // the snapshot does not look at.
  EXPECT_EQ(std::memcmp(again, block, size), 0);
  x_free(block);
  x_free(again);
  XYZ_Destroy(h);
  XYZ_Destroy(back);
}

TEST(XyzStore, ScatteredDatasetRoundTrip) {
  std::vector<double> x{0}, y{0}, z{0};
  // A fixed seed makes the points the same on each run. The uint32_t arithmetic wraps modulo 2^32,
  // and the upper 24 bits divided by 2^24 give a coordinate from 0 up to but not including 1.
  uint32_t s = 5;
  for (int i = 0; i < 300; ++i) {
    s = s * 1664525u + 1013904223u;
    const double a = (s >> 8) / double(1 << 24);
    s = s * 1664525u + 1013904223u;
    const double b = (s >> 8) / double(1 << 24);
    x.push_back(a), y.push_back(b), z.push_back(std::sin(4 * a) + b * b);
  }
  std::vector<int32_t> codes(301, '0');
  DATASETHANDLE h = XYZ_Create(x.data(), y.data(), z.data(), 300, codes.data());
  INTERPOLCONFIG c;
  XYZ_GetINTERPOLCONFIG(h, &c);
  c.type = 1;
  c.columns = c.rows = 25;
  c.xmin = c.ymin = 0;
  c.xmax = c.ymax = 1;
  XYZ_SetINTERPOLCONFIG(h, &c);
  ISOCONFIG iso;
  XYZ_DefaultISOCONFIG(&iso);
  iso.n = 2;
  iso.levels[0].value = 0.5;
  iso.levels[1].value = 1.0;
  XYZ_SetISOCONFIG(h, &iso);
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  const Snapshot before(h);
  // The buffers have 301 elements for 300 points because the data begins at index 1; slot 0 stays
  // 0 on both sides and so does not disturb the comparison.
  std::vector<double> px(301), py(301), pz(301), qx(301), qy(301), qz(301);
  XYZ_GetData(h, px.data(), py.data(), pz.data());
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_GT(XYZ_NewSerialize(&h, &block, &size), 0);
  DATASETHANDLE back = 0;
  ASSERT_EQ(XYZ_NewSerialize(&back, &block, &size), 1);
  ExpectSame(before, Snapshot(back));
  XYZ_GetData(back, qx.data(), qy.data(), qz.data());
  EXPECT_EQ(px, qx);
  EXPECT_EQ(pz, qz);
  x_free(block);

  // Damaged copies of the block: a four-column point record, counts past
  // the end, and every truncation are refused without a handle.
  std::vector<uint8_t> bytes;
  {
    void* b2 = nullptr;
    uint32_t n2 = 0;
    XYZ_NewSerialize(&h, &b2, &n2);
    bytes.assign(static_cast<uint8_t*>(b2), static_cast<uint8_t*>(b2) + n2);
    x_free(b2);
  }
  // The bytes are taken by value, so each damaged variant is loaded from its own copy, which the
  // vector keeps owning. The handle must still be 0 after the failure, and the returned cause lets
  // the caller check why the load stopped.
  auto load = [&](std::vector<uint8_t> b) {
    DATASETHANDLE d = 0;
    void* p = b.data();
    uint32_t n = uint32_t(b.size());
    const int cause = archive_cause([&] { XYZ_NewSerialize(&d, &p, &n); });
    EXPECT_EQ(d, 0);
    return cause;
  };
  // The point record follows 149 (3 bytes + 1 header) and 146 (2 + 82).
  const size_t pointRec = 4 + 84;
  ASSERT_EQ(bytes[pointRec], 4);
  std::vector<uint8_t> four = bytes;
  // The header length depends on the size's form: 2 bytes with a one-byte size, 4 with 0xFF and 16
  // bits, 8 when those are 0xFFFF and 32 bits follow. Here 300 points in three columns of doubles
  // plus two int32 make 7208 bytes, so it is 4.
  const size_t hdr = four[pointRec + 1] == 0xFF ? (four[pointRec + 2] == 0xFF && four[pointRec + 3] == 0xFF ? 8 : 4) : 2;
  four[pointRec + hdr + 4] = 4;  // column count
  EXPECT_EQ(load(four), fc::CArchiveException::genericException);
  std::vector<uint8_t> huge = bytes;
  // The point count is the first int32 of the body. Written low byte first, these bytes make it
  // 0x7FFFFFFF, the largest positive value.
  huge[pointRec + hdr] = 0xFF, huge[pointRec + hdr + 1] = 0xFF, huge[pointRec + hdr + 2] = 0xFF,
  huge[pointRec + hdr + 3] = 0x7F;
  EXPECT_EQ(load(huge), fc::CArchiveException::badSchema);
  // A grid of 22,784 x 722 nodes that the load would interpolate on.
  std::vector<uint8_t> wide = bytes;
  ASSERT_EQ(wide[4], 146);
  ASSERT_EQ(wide[6 + 10], 25);
  // The body of record 146 starts at 6, with columns at offset 10 and rows at 12, low byte first:
  // 0x5900 is 22784 and 0x02D2 is 722. That is over 16 million nodes from a block that is itself
  // small and complete.
  wide[6 + 10] = 0x00, wide[6 + 11] = 0x59, wide[6 + 12] = 0xD2, wide[6 + 13] = 0x02;
  EXPECT_EQ(load(wide), fc::CArchiveException::badSchema);
  // A block cut anywhere, inside the point record's columns too, is said
  // as the cut it is: the end of the file came early.
  std::vector<size_t> cuts;
  // Cutting at all positions would be slow, so every 31st byte is sampled, then each of the first
  // 40 bytes of the point record, where the header and counts lie.
  for (size_t cut = 1; cut < bytes.size(); cut += 31) cuts.push_back(cut);
  for (size_t cut = pointRec; cut < pointRec + 40; ++cut) cuts.push_back(cut);
  // Each cut lands five bytes into the first double of a column. For the second column with a 4
  // byte header that is 88 + 4 + 8 + 2400 + 5 = 2505.
  for (size_t column = 0; column < 3; ++column) cuts.push_back(pointRec + hdr + 8 + column * 300 * 8 + 5);
  cuts.push_back(bytes.size() - 1);
  for (size_t cut : cuts)
    EXPECT_EQ(load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut))), fc::CArchiveException::endOfFile)
        << cut;
  XYZ_Destroy(h);
  XYZ_Destroy(back);
}

// Interpolation and hull settings set after the last update: the grid and
// the hull are still the earlier settings' ones, and so they are after a
// reopening, while the settings read back as set.
TEST(XyzStore, SettingsSinceTheLastUpdateKeepTheShownGridAndHull) {
  std::vector<double> x{0}, y{0}, z{0};
  for (int i = 0; i < 40; ++i) {
    // The points form rows of seven, with i / 7 as integer division, and i % 3 shifts them
    // slightly so that a row is not a straight line. For i = 10 this gives a = 0.5 and b = 0.2 +
    // 0.01 = 0.21.
    const double a = (i % 7) / 6.0, b = (i / 7) / 5.0 + 0.01 * (i % 3);
    x.push_back(a), y.push_back(b), z.push_back(a * a - b);
  }
  std::vector<int32_t> codes(41, '0');
  DATASETHANDLE h = XYZ_Create(x.data(), y.data(), z.data(), 40, codes.data());
  INTERPOLCONFIG c;
  XYZ_GetINTERPOLCONFIG(h, &c);
  c.type = 1;
  c.columns = c.rows = 12;
  c.xmin = c.ymin = 0;
  c.xmax = c.ymax = 1;
  XYZ_SetINTERPOLCONFIG(h, &c);
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  const Snapshot shown(h);
  HULLCONFIG drawn;
  ASSERT_NE(XYZ_Resolve(h)->usableContour()->hull(), nullptr);
  // This is the configuration the current hull was drawn with. It is separate from what
  // XYZ_GetHULLCONFIG returns, which is the last one set.
  drawn = XYZ_Resolve(h)->usableContour()->hull()->config();
  // Set, not applied: every interpolation setting and the hull's pen and
  // label switches.
  INTERPOLCONFIG later = c;
  later.type = 2;
  later.smoothing = 1;
  later.smoothFactor = 3;
  later.gridSelector = 1;
  later.axisColumns = later.axisRows = 30;
  later.axisXmin = later.axisYmin = -2;
  XYZ_SetINTERPOLCONFIG(h, &later);
  // Starting from the drawn configuration keeps the hull type unchanged, so ExpectSame can compare
  // the type although other hull settings now differ.
  HULLCONFIG hc = drawn;
  hc.hullLine.width = 9;
  hc.labelsOn = !hc.labelsOn;
  hc.horizontalLabels = 0;
  hc.labelDigits = 4;
  XYZ_SetHULLCONFIG(h, &hc);

  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_GT(XYZ_NewSerialize(&h, &block, &size), 0);
  DATASETHANDLE back = 0;
  ASSERT_EQ(XYZ_NewSerialize(&back, &block, &size), 1);
  ExpectSame(shown, Snapshot(back));
  int32_t rows = 0, cols = 0;
  XYZ_GetMatrixNRows(back, &rows);
  XYZ_GetMatrixNCols(back, &cols);
  EXPECT_EQ(rows, 12);
  EXPECT_EQ(cols, 12);
  INTERPOLCONFIG read{};
  XYZ_GetINTERPOLCONFIG(back, &read);
  EXPECT_EQ(read.type, 2);
  EXPECT_EQ(read.smoothFactor, 3);
  EXPECT_EQ(read.gridSelector, 1);
  EXPECT_EQ(read.axisColumns, 30);
  HULLCONFIG readHull{};
  XYZ_GetHULLCONFIG(back, &readHull);
  EXPECT_EQ(readHull.hullLine.width, 9);
  EXPECT_EQ(readHull.labelsOn, hc.labelsOn);
  EXPECT_EQ(readHull.labelDigits, 4);
  // The reference points into the reloaded dataset, so it is only read before the update below.
  // After that update the hull is fetched again from the handle.
  const HULLCONFIG& backDrawn = XYZ_Resolve(back)->usableContour()->hull()->config();
  EXPECT_EQ(backDrawn.hullLine.width, drawn.hullLine.width);
  EXPECT_EQ(backDrawn.labelsOn, drawn.labelsOn);
  EXPECT_EQ(backDrawn.horizontalLabels, drawn.horizontalLabels);
  EXPECT_EQ(backDrawn.labelDigits, drawn.labelDigits);
  // Stored again, the block is the same; an update then applies the set
  // settings.
  void* again = nullptr;
  uint32_t size2 = 0;
  ASSERT_GT(XYZ_NewSerialize(&back, &again, &size2), 0);
  ASSERT_EQ(size2, size);
  EXPECT_EQ(std::memcmp(again, block, size), 0);
  ASSERT_EQ(XYZ_Update(back, 0, 1), 1);
  XYZ_GetMatrixNRows(back, &rows);
  // With the grid selector at 1 the update takes the 30 axis rows, not the 12 that were set as
  // plain rows.
  EXPECT_EQ(rows, 30);
  EXPECT_EQ(XYZ_Resolve(back)->usableContour()->hull()->config().hullLine.width, 9);
  x_free(block);
  x_free(again);
  XYZ_Destroy(h);
  XYZ_Destroy(back);
}

TEST(XyzStore, ContourRecordsRefuseWrongSizes) {
  // 142 with size 4 is refused.
  B b;
  // The well-formed record 142 has a 2 byte body, as in the second block of this test.
  b.head(142, 4).i32(1);
  CContour cs;
  EXPECT_EQ(archive_cause([&] { loaded(b.b, [&](fc::CArchive& ar) { cs.NewSerialize(ar); }); }),
            fc::CArchiveException::badSchema);
  // A level whose isoline count promises more than the block holds.
  B c;
  c.head(142, 2).i16(1).head(150, 24).d(1).d(0).i32(0).i32(0).head(100, 6).u8(0).u8(1).i32(0);
  // The count claims 65535 isolines, and the first claims 1,000,000 points while its size field
  // says 16,000,000 % 255 = 25 and only 8 bytes follow.
  c.head(143, 2).i16(65535).head(6, 16 * 1000000 % 255).i32(1000000).i32(1);
  // Several checks could stop this load first, so the test asks only that some cause is reported,
  // not which one.
  EXPECT_NE(archive_cause([&] { loaded(c.b, [&](fc::CArchive& ar) { cs.NewSerialize(ar); }); }), -1);
}

}  // namespace

namespace {
using namespace xytest;

// A record taken apart: the payload excludes the header, which Join writes anew from the tag and
// the payload's length.
struct Rec {
  unsigned tag;
  Bytes payload;
};

// The top-level records of a block (every record of a dataset block follows
// the previous one; nested records are records of their own).
std::vector<Rec> Records(const Bytes& b) {
  // The block must be complete as stored, since the walk moves on by the sizes it reads. For
  // example 0xFF 0x31 0x01 gives tag 305, and a size of 0xFF 0x28 0x1C gives 7208.
  std::vector<Rec> out;
  size_t p = 0;
  while (p < b.size()) {
    unsigned tag = b[p++];
    if (tag == 0xFF) tag = b[p] | b[p + 1] << 8, p += 2;
    uint64_t size = b[p++];
    if (size == 0xFF) {
      size = b[p] | b[p + 1] << 8;
      p += 2;
      if (size == 0xFFFF) size = uint64_t(b[p]) | uint64_t(b[p + 1]) << 8 | uint64_t(b[p + 2]) << 16 | uint64_t(b[p + 3]) << 24, p += 4;
    }
    out.push_back(Rec{tag, Bytes(b.begin() + long(p), b.begin() + long(p + size))});
    p += size;
  }
  return out;
}

Bytes Join(const std::vector<Rec>& recs) {
  B b;
  for (const Rec& r : recs) {
    // A 16-bit size of 0xFFFF announces a 32-bit one, so a payload of exactly 65535 bytes already
    // needs the long form. Likewise 255 is the escape for wide tags, leaving 254 as the highest
    // one-byte tag.
    if (r.payload.size() >= 0xFFFF) {
      if (r.tag <= 254) b.u8(uint8_t(r.tag)); else b.u8(0xFF).i16(int(r.tag));
      b.u8(0xFF).i16(0xFFFF).i32(int64_t(r.payload.size()));
    } else {
      b.head(r.tag, unsigned(r.payload.size()));
    }
    b.raw(r.payload);
  }
  return b.b;
}

TEST(XyzStore, OlderBlocksWith256And257) {
  std::vector<double> x{0}, y{0}, z{0};
  // The points lie on a 6 by 6 lattice with spacing 1, and the height is x + y, from 0 to 10. The
  // grid set below has its nodes at the same places, and the level 4.5 passes between them.
  for (int i = 0; i < 36; ++i) x.push_back(i % 6), y.push_back(i / 6), z.push_back(i % 6 + i / 6);
  std::vector<int32_t> codes(37, '0');
  codes[5] = 'V';
  DATASETHANDLE h = XYZ_Create(x.data(), y.data(), z.data(), 36, codes.data());
  INTERPOLCONFIG c;
  XYZ_GetINTERPOLCONFIG(h, &c);
  c.type = 1, c.columns = c.rows = 6, c.xmin = c.ymin = 0, c.xmax = c.ymax = 5;
  XYZ_SetINTERPOLCONFIG(h, &c);
  ISOCONFIG iso;
  XYZ_DefaultISOCONFIG(&iso);
  iso.n = 1;
  iso.levels[0].value = 4.5;
  // Switched off here so that the check after loading means something: record 307 is left out of
  // the older block, so the 0 is lost and the load must fall back to 1.
  iso.showIsolines = 0;
  XYZ_SetISOCONFIG(h, &iso);
  ASSERT_EQ(XYZ_Update(h, 0, 1), 1);
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_GT(XYZ_NewSerialize(&h, &block, &size), 0);
  const Bytes now(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
  x_free(block);
  XYZ_Destroy(h);

  std::vector<Rec> old;
  for (const Rec& r : Records(now)) {
    if (r.tag == 307) break;  // the old form ends with the contour set
    // Record 291 is dropped altogether, while 290 and 288 keep their payloads and only change
    // tags, to 256 and 257.
    if (r.tag == 291) continue;
    old.push_back(r);
    if (r.tag == 290) old.back().tag = 256;
    if (r.tag == 288) old.back().tag = 257;
  }
  Bytes bytes = Join(old);
  DATASETHANDLE back = 0;
  // The block handed to the load is the vector's own memory, so it must outlive the call and must
  // not be passed to x_free.
  void* p = bytes.data();
  uint32_t n = uint32_t(bytes.size());
  ASSERT_EQ(XYZ_NewSerialize(&back, &p, &n), 1);
  ISOCONFIG got;
  XYZ_GetISOCONFIG(back, &got);
  EXPECT_EQ(got.showIsolines, 1);
  EXPECT_EQ(got.n, 1);
  EXPECT_EQ(got.levels[0].value, 4.5);
  auto* ds = XYZ_Resolve(back);
  ASSERT_TRUE(ds);
  // The older block, without record 291, must still yield point numbers, running from 1 to 36 in
  // storage order.
  for (int32_t i = 1; i <= 36; ++i) EXPECT_EQ(ds->numbers[size_t(i)], i);
  // The single 'V' given to point 5 must survive exactly once; the count does not depend on where
  // the loaded codes place it.
  EXPECT_EQ(std::count(ds->codes.begin(), ds->codes.end(), 'V'), 1);
  XYZ_Destroy(back);
}

}  // namespace
