// XY dataset points: memory and streams, appends, reads, ranges, flags,
// snapshots and the failure values of every path.
#include <cmath>
#include <map>

#include "lm_data/xy_streams.h"
#include "xy_test_util.h"

using namespace xytest;

namespace {

DATASETHANDLE link(TempFile& f, std::vector<double>* x, std::vector<double> y, uint32_t xid, uint32_t yid,
                   int type = DS_FLOAT64) {
  return XY_CreateLink(x ? x->data() : nullptr, y.data(), int32_t(y.size() - 1), f.st(), xid, yid, type, 0);
}

std::vector<double> get(DATASETHANDLE h, int first, int count, int sel = 0, std::vector<double>* xs = nullptr) {
  const int len = count ? count : XY_GetNPoints(h, nullptr, sel);
  std::vector<double> x(size_t(len) + 1), y(size_t(len) + 1);
  EXPECT_EQ(XY_GetData(h, x.data(), y.data(), first, count, sel), 1);
  if (xs) *xs = x;
  return y;
}

}  // namespace

TEST(XYStreams, Float32StreamBytes) {
  TempFile f;
  auto y = one_based({1.5f, -2.0f, 3.25f});
  DATASETHANDLE h = link(f, nullptr, y, 0, 7, DS_FLOAT32);
  ASSERT_NE(h, 0);
  B want;
  for (int i = 0; i < 4; ++i) want.i32(0);
  want.i32(1).i32(9).f32(1.5f).f32(-2.0f).f32(3.25f);
  f.root.get();
  XY_Destroy(h, 0);
  EXPECT_EQ(f.stream("Data 7"), want.b);
}

TEST(XYStreams, LinkAppendReadAndRanges) {
  TempFile f;
  auto x = one_based({1, 2, 3});
  DATASETHANDLE h = link(f, &x, one_based({10, 30, 20}), 1, 2);
  ASSERT_NE(h, 0);
  EXPECT_EQ(XY_IsLinked(h), 1);
  EXPECT_EQ(XY_IsLinkedX(h), 1);
  EXPECT_EQ(XY_IsXYDataset(h, 0), 1);
  EXPECT_EQ(XY_IsXIncreasing(h, 0), 1);
  EXPECT_EQ(XY_IsXMonoton(h, 0), 1);
  double lo, hi;
  EXPECT_EQ(XY_GetYRange(h, &lo, &hi, 0), 1);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 30);

  // A NaN and infinities read back as they are and stay out of the range;
  // x going back clears both order flags.
  auto x2 = one_based({4, 3.5, 5, 6});
  auto y2 = one_based({NAN, 25, INFINITY, -INFINITY});
  EXPECT_EQ(XY_AddData(h, x2.data(), y2.data(), 4, 0), 1);
  EXPECT_EQ(XY_GetNPoints(h, nullptr, 0), 7);
  std::vector<double> xs;
  auto ys = get(h, 1, 7, 0, &xs);
  EXPECT_TRUE(std::isnan(ys[4]));
  ys[4] = 0.0;
  EXPECT_EQ(ys, one_based({10, 30, 20, 0.0, 25, INFINITY, -INFINITY}));
  EXPECT_EQ(xs, one_based({1, 2, 3, 4, 3.5, 5, 6}));
  EXPECT_EQ(XY_GetYRange(h, &lo, &hi, 0), 1);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 30);
  EXPECT_EQ(XY_IsXIncreasing(h, 0), 0);
  EXPECT_EQ(XY_IsXMonoton(h, 0), 0);
  EXPECT_EQ(XY_GetXRange(h, &lo, &hi, 0), 1);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 6);

  // x below the maximum at the seam of two appends counts too.
  DATASETHANDLE g = link(f, &x, one_based({1, 1, 1}), 3, 4);
  auto back = one_based({2.5});
  auto one = one_based({1});
  EXPECT_EQ(XY_AddData(g, back.data(), one.data(), 1, 0), 1);
  EXPECT_EQ(XY_IsXIncreasing(g, 0), 0);
  EXPECT_EQ(XY_IsXMonoton(g, 0), 0);
  XY_Destroy(g, 0);
  XY_Destroy(h, 0);
}

TEST(XYStreams, GeneratedX) {
  TempFile f;
  DATASETHANDLE h = link(f, nullptr, one_based({5, 6, 7, 8}), 0, 9);
  ASSERT_NE(h, 0);
  double lo, hi, s, d;
  EXPECT_EQ(XY_IsXYDataset(h, 0), 0);
  EXPECT_EQ(XY_SetMinDelta(h, 2, 0, 0), 0);      // step 0
  EXPECT_EQ(XY_SetMinDelta(h, 2, 0.5, 7), 0);    // bad selector
  EXPECT_EQ(XY_SetMinDelta(h, 2, 0.5, 0), 1);
  EXPECT_EQ(XY_GetXRange(h, &lo, &hi, 0), 1);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 3.5);
  EXPECT_EQ(XY_GetMinDelta(h, &s, &d, -1), 1);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(d, 0.5);
  std::vector<double> xs;
  get(h, 2, 2, 0, &xs);
  EXPECT_EQ(xs, one_based({2.5, 3}));
  // Appending y only keeps both order flags and extends x.
  auto y = one_based({1});
  EXPECT_EQ(XY_AddData(h, nullptr, y.data(), 1, 0), 1);
  EXPECT_EQ(XY_IsXIncreasing(h, 0), 1);
  EXPECT_EQ(XY_IsXMonoton(h, 0), 1);
  EXPECT_EQ(XY_GetXRange(h, &lo, &hi, 0), 1);
  EXPECT_EQ(hi, 4);
  // x values for a set without x stream are refused... the other way round:
  // y only for a set with an x stream.
  auto x = one_based({1, 2});
  DATASETHANDLE k = link(f, &x, one_based({1, 2}), 20, 21);
  EXPECT_EQ(XY_AddData(k, nullptr, y.data(), 1, 0), 0);
  EXPECT_EQ(XY_SetMinDelta(k, 0, 1, 0), 0);      // set with an x stream
  EXPECT_EQ(XY_GetMinDelta(k, &s, &d, 0), 0);
  XY_Destroy(k, 0);
  XY_Destroy(h, 0);
}

TEST(XYStreams, EdgeCases) {
  TempFile f;
  auto x = one_based({1, 2});
  DATASETHANDLE h = link(f, &x, one_based({3, 4}), 1, 2);
  ASSERT_NE(h, 0);
  double lo = -7, hi = -7;
  int32_t n = 5;
  char16_t xn[16], yn[16];

  // Selectors.
  EXPECT_EQ(XY_GetNPoints(h, &n, 1), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(XY_GetNPoints(h, &n, 5), 0);
  EXPECT_EQ(XY_GetNPoints(h, &n, -1), 2);
  EXPECT_EQ(XY_IsXIncreasing(h, 3), 0);
  EXPECT_EQ(XY_GetStreamNames(h, xn, yn, 1), 0);
  EXPECT_EQ(xn[0], 0);
  EXPECT_EQ(yn[0], 0);
  EXPECT_EQ(XY_GetStreamNames(h, xn, yn, 0), 1);
  EXPECT_EQ(std::u16string(xn), u"Data 1");
  EXPECT_EQ(std::u16string(yn), u"Data 2");

  // Scale values: 0 refused; ranges are extreme * scale + offset.
  EXPECT_EQ(XY_SetScaleValues(h, 0, 1, 1, 0), 0);
  EXPECT_EQ(XY_SetScaleValues(h, 2, 1, 10, -1), 1);
  EXPECT_EQ(XY_GetXRange(h, &lo, &hi, 0), 1);
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 5);
  EXPECT_EQ(get(h, 0, 0), one_based({29, 39}));
  EXPECT_EQ(XY_SetScaleValues(h, 1, 0, 1, 0), 1);

  // The two-point horizontal line.
  XYCONFIG2 c;
  XY_GetConfig(h, &c);
  c.displayFlags |= XY_TWO_POINT_HLINE;
  XY_SetConfig(h, c);
  EXPECT_EQ(XY_GetXRange(h, &lo, &hi, 0), 0);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 1);
  lo = hi = -7;
  EXPECT_EQ(XY_GetXRange(h, &lo, &hi, 1), 0);  // no set: outputs untouched
  EXPECT_EQ(lo, -7);

  // Read ranges outside 1..n write nothing.
  std::vector<double> xs(4, -1), ys(4, -1);
  for (auto [first, count] : {std::pair{0, 1}, {1, 3}, {3, 1}, {-1, 1}, {2, -1}}) {
    EXPECT_EQ(XY_GetData(h, xs.data(), ys.data(), first, count, 0), 0) << first << "," << count;
  }
  EXPECT_EQ(ys, std::vector<double>(4, -1));

  // Snapshots.
  void* block = nullptr;
  EXPECT_EQ(XY_GetState(h, 103, &block), -1);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(XY_SetState(h, 103, &c, 0), 0);
  EXPECT_EQ(XY_GetState(h, 102, &block), 12);
  c.curveLine = {1, 9, 0xFF};
  XY_SetConfig(h, c);
  EXPECT_EQ(XY_SetState(h, 102, block, 12), 1);
  x_free(block);
  XY_GetConfig(h, &c);
  EXPECT_EQ(c.curveLine.width, 4);
  EXPECT_EQ(c.curveLine.style, 0);

  // A stream shorter than n is a read failure.
  {
    stg::StreamPtr s;
    ASSERT_EQ(f.root->open_stream("Data 2", stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s), stg::S_OK);
    s->set_size(24 + 8);
  }
  EXPECT_EQ(XY_GetData(h, xs.data(), ys.data(), 1, 2, 0), 0);
  EXPECT_EQ(XY_GetData(h, xs.data(), ys.data(), 1, 1, 0), 1);

  // Streams that are gone: append fails.
  EXPECT_EQ(XY_RemoveStream(h), 1);
  EXPECT_EQ(XY_IsLinked(h), 0);
  EXPECT_EQ(XY_GetStorage(h), nullptr);
  EXPECT_EQ(XY_RemoveStream(h), 0);
  XY_SetNewItemID(h, 1, 2, 0);
  auto y = one_based({1});
  XY_SetNewStorage(h, f.st());
  EXPECT_EQ(XY_AddData(h, x.data(), y.data(), 1, 0), 0);
  XY_Destroy(h, 0);
}

TEST(XYStreams, BadHandlesGiveFailureValues) {
  DATASETHANDLE h = XY_Create(nullptr, one_based({1}).data(), 1, -1);
  XY_Destroy(h, 0);
  double a = 0, b = 0;
  int32_t n = 9;
  void* block = &a;
  DS_SetLastError(0);
  EXPECT_EQ(XY_GetNPoints(h, &n, 0), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(DS_GetLastError(), DS_ERR_BAD_ARG);
  EXPECT_EQ(XY_GetXRange(h, &a, &b, 0), 0);
  EXPECT_EQ(XY_GetState(h, 5, &block), -1);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(XY_AddData(h, nullptr, &a, 0, 0), 0);
  EXPECT_EQ(XY_GetCursorPos(h, &a, &b, 0), -1);
  EXPECT_EQ(XY_Plot(h, 0, 0, nullptr), 0);
  EXPECT_EQ(XY_GetStorage(h), nullptr);
  XY_SetConfig(h, XYCONFIG2());
  XY_Destroy(h, 0);  // released already: nothing happens
  XY_Destroy(0, 0);
}

TEST(XYMemory, CreateMoveAndSnapshot) {
  TempFile f;
  auto x = one_based({1, 4, 2});
  auto y = one_based({5, -6, 7});
  DATASETHANDLE h = XY_Create(x.data(), y.data(), 3, DS_FLOAT32);
  ASSERT_NE(h, 0);
  EXPECT_EQ(XY_IsLinked(h), 0);
  EXPECT_EQ(XY_IsXIncreasing(h, 0), 0);
  EXPECT_EQ(get(h, 2, 2), one_based({-6, 7}));

  // Snapshot 101 holds its own copy of the points.
  void* block = nullptr;
  ASSERT_GT(XY_GetState(h, 101, &block), 0);
  auto y2 = one_based({1, 2});
  EXPECT_EQ(XY_SetNewData(h, nullptr, y2.data(), 2, nullptr, 0, 0, -1, 0), 1);
  EXPECT_EQ(XY_GetNPoints(h, nullptr, 0), 2);
  EXPECT_EQ(XY_SetState(h, 101, block, 0), 1);
  x_free(block);
  EXPECT_EQ(get(h, 0, 0), y);

  // A move that cannot write keeps the points in memory.
  {
    f.root->commit();
    stg::StoragePtr ro;
    f.root.reset();
    ASSERT_EQ(stg::open_file(f.path, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &ro), stg::S_OK);
    EXPECT_EQ(XY_MemToStorage(h, ro.get(), 1, 2), 0);
    EXPECT_EQ(XY_IsLinked(h), 0);
    EXPECT_EQ(XY_GetStorage(h), nullptr);
    EXPECT_EQ(get(h, 0, 0), y);
    ro.reset();
    ASSERT_EQ(stg::open_file(f.path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &f.root), stg::S_OK);
  }
  EXPECT_EQ(XY_MemToStorage(h, f.st(), 1, 2), 1);
  EXPECT_EQ(XY_IsLinked(h), 1);
  EXPECT_EQ(f.stream("Data 2")[20], 9);  // the element type came along
  std::vector<double> xs;
  EXPECT_EQ(get(h, 0, 0, 0, &xs), y);
  EXPECT_EQ(xs, x);
  double lo, hi;
  XY_GetYRange(h, &lo, &hi, 0);
  EXPECT_EQ(lo, -6);
  EXPECT_EQ(hi, 7);
  XY_Destroy(h, 0);
}

// Points scaled while in memory keep what is shown when they move into
// streams: the arrays hold stored values, which go into the streams as they
// are, and the range stays that of the shown points. With x values of
// their own and with generated x; in float64 and float32 streams.
TEST(XYMemory, ScaledPointsMoveToStreamsAsShown) {
  struct Case {
    bool ownX;
    int type;
  } cases[] = {{true, DS_FLOAT64}, {false, DS_FLOAT64}, {true, DS_FLOAT32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ownX ? "own x" : "generated x") + (c.type == DS_FLOAT32 ? ", float32" : ""));
    TempFile f;
    auto x = one_based({0, 1, 2, 3});
    auto y = one_based({0, 1, 4, 9});
    DATASETHANDLE h = XY_Create(c.ownX ? x.data() : nullptr, y.data(), 4, c.type);
    ASSERT_NE(h, 0);
    ASSERT_EQ(XY_SetScaleValues(h, 1, 2, 3, 4), 1);
    std::vector<double> shownX;
    const std::vector<double> shownY = get(h, 0, 0, 0, &shownX);
    EXPECT_EQ(shownY, one_based({4, 7, 16, 31}));
    ASSERT_EQ(XY_MemToStorage(h, f.st(), c.ownX ? 1 : 0, 2), 1);
    ASSERT_EQ(XY_IsLinked(h), 1);
    std::vector<double> xs;
    EXPECT_EQ(get(h, 0, 0, 0, &xs), shownY);
    EXPECT_EQ(xs, shownX);
    double lo = 0, hi = 0;
    XY_GetYRange(h, &lo, &hi, 0);
    EXPECT_EQ(lo, 4);
    EXPECT_EQ(hi, 31);
    XY_Destroy(h, 0);
  }
}

// The bytes each data stream needs for its points: the 24-byte header and
// n values at the stream's element size; a stream two datasets share needs
// the longer of the two; a stream the storage lacks has no known length
// (0), which a later, longer need leaves unknown.
TEST(XYStreams, LengthsTheirPointsNeed) {
  TempFile f;
  auto x = one_based({1, 2, 3});
  DATASETHANDLE doubles = link(f, &x, one_based({3, 4, 5}), 1, 2);
  DATASETHANDLE floats = link(f, nullptr, one_based({3, 4}), 0, 3, DS_FLOAT32);
  DATASETHANDLE shorter = link(f, nullptr, one_based({7}), 0, 4);
  ASSERT_TRUE(doubles && floats && shorter);
  std::map<std::string, uint64_t> lengths;
  EXPECT_EQ(XY_StreamLengths(doubles, f.st(), &lengths), 2);
  EXPECT_EQ(XY_StreamLengths(floats, f.st(), &lengths), 1);
  EXPECT_EQ(lengths, (std::map<std::string, uint64_t>{{"Data 1", 48}, {"Data 2", 48}, {"Data 3", 32}}));
  // Appended to, the stream needs more: the longer need counts.
  auto more = one_based({6, 7});
  EXPECT_EQ(XY_AddData(floats, nullptr, more.data(), 2, 0), 1);
  EXPECT_EQ(XY_StreamLengths(floats, f.st(), &lengths), 1);
  EXPECT_EQ(lengths["Data 3"], 40u);
  // Read from a storage without the stream: unknown, and it stays so.
  TempFile other;
  lengths.clear();
  EXPECT_EQ(XY_StreamLengths(shorter, other.st(), &lengths), 1);
  EXPECT_EQ(XY_StreamLengths(shorter, f.st(), &lengths), 1);
  EXPECT_EQ(lengths["Data 4"], 0u);
  EXPECT_EQ(XY_StreamLengths(0, f.st(), &lengths), 0);
  for (DATASETHANDLE h : {doubles, floats, shorter}) XY_Destroy(h, 0);
}
