// The storage record: store and load through memory blocks, the older
// records by hand, and the refusals of damaged records.
#include <cmath>

#include "xy_test_util.h"

using namespace xytest;

namespace {

// The configuration comes first in every record built below, ahead of the header, so each one
// starts with these bytes. The parameters matter to record 4, which can generate its x values from
// start and step.
Bytes config_bytes(int xValuesFlag = 1, double xStart = 0, double xStep = 1) {
  XYCONFIG2 c;
  c.xValuesFlag = xValuesFlag;
  c.xStart = xStart;
  c.xStep = xStep;
  return stored([&](fc::CArchive& ar) { NewSerialize_XYCONFIG2(ar, &c); });
}

// Loads a dataset from record bytes; 0 when loading raised.
DATASETHANDLE load(const Bytes& bytes, stg::Storage* storage, int* cause = nullptr) {
  DATASETHANDLE h = 0;
  void* block = const_cast<uint8_t*>(bytes.data());
  uint32_t size = uint32_t(bytes.size());
  // A raise skips the inner check, so a refused record shows only in the cause and in a handle
  // still 0. Without a raise the cause is -1.
  int c = archive_cause([&] { EXPECT_EQ(XY_NewSerialize(&h, &block, &size, storage), 1); });
  if (cause) *cause = c;
  return h;
}

// Storing starts from a null block. XY_NewSerialize allocates it, and the caller frees it with
// x_free once the bytes are copied.
Bytes store(DATASETHANDLE h) {
  void* block = nullptr;
  uint32_t size = 0;
  int32_t len = XY_NewSerialize(&h, &block, &size, nullptr);
  EXPECT_EQ(uint32_t(len), size);
  Bytes out(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
  x_free(block);
  return out;
}

// A shorter len cuts the image after its leading fields, which is how record 310 gets its 496-byte
// form.
Bytes image(const XYPOINTSET& s, int len = XY_POINTSET_SIZE) {
  uint8_t img[XY_POINTSET_SIZE];
  XY_EncodePointSet(&s, img);
  return Bytes(img, img + len);
}

}  // namespace

TEST(XYStore, StoreThenLoadWithTheSameStorage) {
  TempFile f;
  auto x = one_based({1, 2, 2, 5});
  auto y = one_based({4, 3, 2, 1});
  DATASETHANDLE h = XY_CreateLink(x.data(), y.data(), 4, f.st(), 11, 12, DS_FLOAT32, 0);
  ASSERT_NE(h, 0);
  XYCONFIG2 c;
  c.displayFlags = XY_SHOW_BARS | XY_SHOW_SYMBOLS;
  c.symbolInterval = 3;
  XY_SetConfig(h, c);
  XY_UseMarkerOrgData(h, 1);
  XY_SetScaleValues(h, 2, 0, 1, 1);
  Bytes bytes = store(h);
  // The 6 bytes are the header: a tag or size above 254 takes 0xFF and two more bytes, so 3 + 3.
  // The 1080 are two 4-byte integers and two whole point set images.
  EXPECT_EQ(bytes.size(), config_bytes().size() + 6 + 1080);

  DATASETHANDLE g = load(bytes, f.st());
  ASSERT_NE(g, 0);
  // Equal byte for byte: the empty external set, which comes back as
  // zeros with unit scale, was written so.
  Bytes again = store(g);
  ASSERT_EQ(again.size(), bytes.size());
  EXPECT_EQ(again, bytes);
  EXPECT_EQ(XY_IsMarkerOrgData(g), 1);
  // The equal pair 2, 2 leaves x increasing but not monoton.
  EXPECT_EQ(XY_IsXIncreasing(g, 0), 1);
  EXPECT_EQ(XY_IsXMonoton(g, 0), 0);
  XYCONFIG2 back;
  XY_GetConfig(g, &back);
  EXPECT_EQ(back.symbolInterval, 3);
  std::vector<double> xs(5), ys(5);
  ASSERT_EQ(XY_GetData(g, xs.data(), ys.data(), 0, 0, 0), 1);
  // Shown values are stored * scale + offset: x 5 * 2 + 0 = 10, y 4 * 1 + 1 = 5.
  EXPECT_EQ(xs, one_based({2, 4, 4, 10}));
  EXPECT_EQ(ys, one_based({5, 4, 3, 2}));
  // The empty external set comes back as zeros with unit scale.
  uint32_t xid = 9, yid = 9;
  // The ids start at 9, so a 0 afterwards must have been written by the call.
  EXPECT_EQ(XY_GetItemIDs(g, &xid, &yid, 1), 1);
  EXPECT_EQ(xid, 0u);
  XY_Destroy(g, 0);
  XY_Destroy(h, 0);

  // The framework serialisation stores nothing and loads defaults.
  DATASETHANDLE e = XY_Create(nullptr, y.data(), 4, -1);
  void* block = nullptr;
  uint32_t size = 1;
  EXPECT_EQ(XY_Serialize(&e, &block, &size), 0);
  EXPECT_EQ(block, nullptr);
  DATASETHANDLE d = 0;
  EXPECT_EQ(XY_Serialize(&d, &block, &size), 1);
  EXPECT_EQ(XY_GetNPoints(d, nullptr, 0), 0);
  XY_Destroy(d, 0);
  XY_Destroy(e, 0);
}

TEST(XYStore, OlderRecords) {
  TempFile f;
  auto x = one_based({1, 3, 2});
  // Destroying the dataset leaves streams 1 and 2 in the file. The linked records below name them
  // by id and read their points from there.
  DATASETHANDLE src = XY_CreateLink(x.data(), one_based({7, 8, 9}).data(), 3, f.st(), 1, 2, -1, 0);
  ASSERT_NE(src, 0);
  XY_Destroy(src, 0);

  // 310: the images up to x start; unit scale and a drawn window left of 0.
  XYPOINTSET p;
  p.xItemId = 1;
  p.yItemId = 2;
  p.n = 3;
  p.drawnEnd = 3;
  p.xIncreasing = 1;
  // Contradicts the stream's 1, 3, 2 on purpose, to show which flag is recomputed on loading.
  p.xMonoton = 1;
  p.xMin = 1;
  p.xMax = 3;
  p.yMin = 7;
  p.yMax = 9;
  XYPOINTSET e;
  {
    B b;
    b.raw(config_bytes()).head(310, 8 + 2 * 496).i32(0).i32(1).raw(image(p, 496)).raw(image(e, 496));
    DATASETHANDLE h = load(b.b, f.st());
    ASSERT_NE(h, 0);
    double s[4];
    XY_GetScaleValues(h, &s[0], &s[1], &s[2], &s[3]);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(XY_IsXMonoton(h, 0), 0);    // recomputed from the stream: 1, 3, 2
    EXPECT_EQ(XY_IsXIncreasing(h, 0), 1);  // taken as stored
    EXPECT_EQ(XY_IsMarkerOrgData(h), 1);
    XY_Destroy(h, 0);
  }
  // 304, 270 and 264.
  auto handles = [](B& b, bool r136) {
    // With r136 each of the two doubles has its own header, tag 136 and size 8, as record 264
    // holds them. Records 304 and 270 hold them bare.
    b.i32(0).i32(3);
    if (r136) b.head(136, 8).d(0.5).head(136, 8).d(2.5);
    else b.d(0.5).d(2.5);
    b.i32(2).d(1).d(3).d(7).d(9).i32(0).i32(2);
    // Stream ids 1 and 2, then the point count 3.
    b.i32(1).i32(2).i32(3).i32(1);
  };
  auto extremes = [](B& b) { b.head(136, 8).d(1).head(136, 8).d(3).head(136, 8).d(7).head(136, 8).d(9); };
  {
    B b;
    // The body built here is 260 bytes, not 300: loading these records follows the layout of the
    // tag, not the size in the header.
    b.raw(config_bytes()).head(304, 300);
    handles(b, false);
    b.i32(0).i32(0).i32(0).i32(1);                      // external ids, flags
    b.i32(3).i32(3).i32(1).d(0.5).d(2.5).d(1).d(3).d(7).d(9);
    b.i32(0).i32(0).i32(0).d(0).d(0).d(0).d(0).d(0).d(0);
    extremes(b);
    DATASETHANDLE h = load(b.b, f.st());
    ASSERT_NE(h, 0);
    EXPECT_EQ(XY_IsXIncreasing(h, 0), 1);
    EXPECT_EQ(XY_IsXMonoton(h, 0), 0);
    double lo, hi;
    XY_GetYRange(h, &lo, &hi, 0);
    EXPECT_EQ(lo, 7);
    EXPECT_EQ(hi, 9);
    XY_Destroy(h, 0);
  }
  for (int tag : {270, 264}) {
    B b;
    b.raw(config_bytes()).head(unsigned(tag), 100);
    handles(b, tag == 264);
    // Record 264 ends without the extremes.
    if (tag == 270) extremes(b);
    DATASETHANDLE h = load(b.b, f.st());
    ASSERT_NE(h, 0) << tag;
    EXPECT_EQ(XY_GetNPoints(h, nullptr, 0), 3);
    std::vector<double> ys(4);
    std::vector<double> xs(4);
    EXPECT_EQ(XY_GetData(h, xs.data(), ys.data(), 0, 0, 0), 1);
    EXPECT_EQ(ys, one_based({7, 8, 9}));
    XY_Destroy(h, 0);
  }
  // 4: points in the record; without the x-values flag x is generated.
  for (int xflag : {1, 0}) {
    B b;
    // Two integers and two doubles per axis: 8 + 32 with x values, 8 + 16 without. The extremes
    // that follow are not counted.
    b.raw(config_bytes(xflag, 10, 0.5)).head(4, xflag ? 8 + 32 : 8 + 16).i32(2).i32(0);
    if (xflag) b.d(1).d(2);
    b.d(5).d(6);
    extremes(b);
    DATASETHANDLE h = load(b.b, nullptr);
    ASSERT_NE(h, 0);
    EXPECT_EQ(XY_IsLinked(h), 0);
    std::vector<double> xs(3), ys(3);
    EXPECT_EQ(XY_GetData(h, xs.data(), ys.data(), 0, 0, 0), 1);
    // Generated x is start + step * (i - 1): 10, then 10.5.
    EXPECT_EQ(xs, xflag ? one_based({1, 2}) : one_based({10, 10.5}));
    EXPECT_EQ(ys, one_based({5, 6}));
    XY_Destroy(h, 0);
  }
}

TEST(XYStore, DamagedRecordsAreRefused) {
  XYPOINTSET good;
  good.yItemId = 2;
  good.n = 3;
  auto rec311 = [](const XYPOINTSET& s) {
    B b;
    b.raw(config_bytes()).head(311, 1080).i32(0).i32(0).raw(image(s)).raw(image(XYPOINTSET()));
    return b.b;
  };
  XYPOINTSET handles21 = good, negative = good, drawn = good;
  // Each copy breaks one rule of the good set: too many handles, a negative count, or a drawn end
  // of 4 past the 3 points.
  handles21.handleCount = 21;
  negative.n = -1;
  drawn.drawnEnd = 4;
  B rec4;
  // A count of 100000000 with no points behind it. Expecting badSchema rather than endOfFile means
  // the count must be refused before any point is read.
  rec4.raw(config_bytes()).head(4, 40).i32(100000000).i32(0);
  B rec304;
  // The 25 stands where the valid record has 2, and the bytes stop there, so it too must be
  // refused at once.
  rec304.raw(config_bytes()).head(304, 40).i32(0).i32(0).d(0).d(0).i32(25);
  B unknown;
  unknown.raw(config_bytes()).head(312, 0);
  for (const Bytes& bytes : {rec311(handles21), rec311(negative), rec311(drawn), rec4.b, rec304.b, unknown.b}) {
    int cause = 0;
    DATASETHANDLE h = load(bytes, nullptr, &cause);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(cause, fc::CArchiveException::badSchema);
  }
  // A record that ends early.
  Bytes cut = rec311(good);
  // The missing byte belongs to the external set's image, the last part of the record.
  cut.resize(cut.size() - 1);
  int cause = 0;
  EXPECT_EQ(load(cut, nullptr, &cause), 0);
  EXPECT_EQ(cause, fc::CArchiveException::endOfFile);
}

TEST(XYStore, FuzzSeedsLoad) {
  // The seeds reach every record reader: all but the damaged one load.
  for (const char* name : {"rec311", "rec310", "rec264", "rec270", "rec4", "bad-schema"}) {
    std::FILE* f = std::fopen((std::string(XY_FUZZ_CORPUS) + "/" + name).c_str(), "rb");
    ASSERT_NE(f, nullptr) << name;
    Bytes bytes;
    // c is an int so that a 0xFF byte is not taken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(f);
    int cause = 0;
    DATASETHANDLE h = load(bytes, nullptr, &cause);
    EXPECT_EQ(h != 0, std::string(name) != "bad-schema") << name << " cause " << cause;
    XY_Destroy(h, 0);
  }
}
