// Small reads of stream-backed XY datasets come from kept pieces of their
// streams. Each case reads first (so that pieces are kept), changes what the
// streams hold or which streams the dataset reads, and reads again: a kept
// piece that outlived the change would give the old values.
#include <cmath>
#include <functional>
#include <memory>

#include "xy_test_util.h"
#include "xy_value_cache.h"

using namespace xytest;

namespace {

constexpr uint32_t kModeRW = stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;

// n points with y = base + i (x generated 0, 1, ...; or with an x stream x = i / 2).
DATASETHANDLE Make(stg::Storage* st, int n, double base, uint32_t xid, uint32_t yid, int type) {
  std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1);
  for (int i = 1; i <= n; ++i) x[size_t(i)] = i / 2.0, y[size_t(i)] = base + i;
  return XY_CreateLink(xid ? x.data() : nullptr, y.data(), n, st, xid, yid, type, 0);
}

// Point i (1-based) as the data cursor reads it: one point at a time.
double YAt(DATASETHANDLE h, int i) {
  double x[2] = {0, 0}, y[2] = {-1, -1};
  EXPECT_EQ(XY_GetData(h, x, y, i, 1, 0), 1) << "point " << i;
  return y[1];
}

// Overwrites stored value i (0-based) of a float64 stream, as code outside
// the library may (undo records, copies, scripts).
void Poke(stg::Storage* st, const char* name, int i, double v) {
  stg::StreamPtr s;
  ASSERT_EQ(st->open_stream(name, kModeRW, &s), stg::S_OK);
  ASSERT_EQ(s->seek(XY_STREAM_HEADER + 8 * i, stg::STREAM_SEEK_SET, nullptr), stg::S_OK);
  const Bytes b = B().d(v).b;
  ASSERT_EQ(s->write(b.data(), uint32_t(b.size()), nullptr), stg::S_OK);
}

}  // namespace

TEST(XYValueCache, SmallReadsAreKeptAndAgreeWithWholeReads) {
  for (int type : {DS_FLOAT32, DS_FLOAT64})
    for (uint32_t xid : {0u, 5u}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " x stream " << xid);
      TempFile f;
      const int n = 3000;  // several pieces, the last one short
      DATASETHANDLE h = Make(f.st(), n, 0.25, xid, 6, type);
      ASSERT_NE(h, 0);
      XY_SetScaleValues(h, 2, 1, 10, -3);  // shown = stored * scale + offset
      std::vector<double> xa(n + 1), ya(n + 1);
      ASSERT_EQ(XY_GetData(h, xa.data(), ya.data(), 0, 0, 0), 1);  // a whole read passes the pieces
      const XYCacheCounts c0 = xy_cache_counts();
      for (int round = 0; round < 2; ++round)
        for (int i : {1, 2, 127, 128, 129, 1000, n - 1, n}) {
          double x[3], y[3];
          const int count = i < n ? 2 : 1;
          ASSERT_EQ(XY_GetData(h, x, y, i, count, 0), 1) << i;
          for (int k = 1; k <= count; ++k) {
            EXPECT_EQ(x[k], xa[size_t(i + k - 1)]) << i;
            EXPECT_EQ(y[k], ya[size_t(i + k - 1)]) << i;
          }
        }
      const XYCacheCounts c1 = xy_cache_counts();
      EXPECT_GT(c1.hits - c0.hits, c1.misses - c0.misses);  // the second round read nothing
      // Past the end: refused, nothing written.
      double x[3] = {7, 7, 7}, y[3] = {7, 7, 7};
      EXPECT_EQ(XY_GetData(h, x, y, n, 2, 0), 0);
      EXPECT_EQ(y[1], 7);
      XY_Destroy(h, 0);
    }
}

TEST(XYValueCache, ValuesReadAfterEveryChangeAreTheNewOnes) {
  struct Case {
    const char* what;
    // Changes the dataset or its storage after the first read; gives the
    // expected y of point 2 afterwards.
    std::function<double(TempFile&, DATASETHANDLE&)> change;
  };
  std::vector<std::unique_ptr<TempFile>> copies;
  const std::vector<Case> cases = {
      {"point set", [](TempFile&, DATASETHANDLE& h) {
         XY_SetPointTo(h, 2, 1, 99.5, nullptr);
         return 99.5;
       }},
      {"stream written by other code", [](TempFile& f, DATASETHANDLE&) {
         Poke(f.st(), "Data 6", 1, -4.5);
         return -4.5;
       }},
      {"points appended to a short last piece", [](TempFile&, DATASETHANDLE& h) {
         // The read of point 2 kept a piece holding 3 points; point 3 + 1
         // only exists after the append.
         const double y[3] = {0, 50, 60};
         EXPECT_EQ(XY_AddData(h, nullptr, y, 2, 0), 1);
         EXPECT_EQ(YAt(h, 4), 50);
         return 2.25;
       }},
      {"streams removed and made again under the same ids", [](TempFile& f, DATASETHANDLE& h) {
         EXPECT_EQ(XY_RemoveStream(h), 1);
         const double y[4] = {0, 7, 8, 9};
         EXPECT_EQ(XY_SetNewData(h, nullptr, y, 3, f.st(), 0, 6, DS_FLOAT64, 0), 1);
         return 8.0;
       }},
      {"another dataset's snapshot (undo of a replaced dataset)", [](TempFile& f, DATASETHANDLE& h) {
         DATASETHANDLE other = Make(f.st(), 3, 40, 0, 9, DS_FLOAT64);
         void* block = nullptr;
         const int32_t size = XY_GetState(other, 101, &block);
         EXPECT_EQ(XY_SetState(h, 101, block, size), 1);
         x_free(block);
         XY_Destroy(other, 0);
         return 42.0;
       }},
      {"bound to a copy of the file with other values (save as)", [&copies](TempFile& f, DATASETHANDLE& h) {
         copies.push_back(std::make_unique<TempFile>());
         TempFile* copy = copies.back().get();
         EXPECT_EQ(f.root->copy_to(*copy->root), stg::S_OK);
         Poke(copy->st(), "Data 6", 1, 123);
         XY_SetNewStorage(h, copy->st());
         return 123.0;
       }},
      {"scale values", [](TempFile&, DATASETHANDLE& h) {
         XY_SetScaleValues(h, 1, 0, 2, 1);
         return 2 * 2.25 + 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile f;
    DATASETHANDLE h = Make(f.st(), 3, 0.25, 0, 6, DS_FLOAT64);
    ASSERT_NE(h, 0);
    ASSERT_EQ(YAt(h, 2), 2.25);
    ASSERT_EQ(YAt(h, 2), 2.25);
    const double want = c.change(f, h);
    EXPECT_EQ(YAt(h, 2), want);
    XY_Destroy(h, 0);
  }
}

// A document closed and another opened in its place: the new storage object
// may well lie at the old one's address, with streams of the same names.
TEST(XYValueCache, AStorageInThePlaceOfAClosedOneIsReadAfresh) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    TempFile f;
    DATASETHANDLE h = Make(f.st(), 3, 100.0 * round, 0, 6, DS_FLOAT64);
    ASSERT_NE(h, 0);
    EXPECT_EQ(YAt(h, 2), 100.0 * round + 2);
    XY_Destroy(h, 0);
  }
  // The same through one dataset bound to each new storage in turn.
  DATASETHANDLE h = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    TempFile f;
    DATASETHANDLE made = Make(f.st(), 3, 10.0 * round, 0, 6, DS_FLOAT64);
    if (!h) {
      h = made;
    } else {
      XY_Destroy(made, 0);
      XY_SetNewStorage(h, f.st());
    }
    EXPECT_EQ(YAt(h, 2), 10.0 * round + 2);
    EXPECT_EQ(YAt(h, 3), 10.0 * round + 3);
    XY_SetNewStorage(h, nullptr);
  }
  XY_Destroy(h, 0);
}

// Two storages of one file hold streams of the same name: rebinding changes
// nothing in the file, so only which storage is read tells the pieces apart.
TEST(XYValueCache, AnotherStorageOfTheSameFileIsReadAsItself) {
  TempFile f;
  stg::StoragePtr sub;
  ASSERT_EQ(f.root->create_storage("Sub", stg::STGM_CREATE | kModeRW, &sub), stg::S_OK);
  DATASETHANDLE other = Make(sub.get(), 3, 70, 0, 6, DS_FLOAT64);
  DATASETHANDLE h = Make(f.st(), 3, 0.25, 0, 6, DS_FLOAT64);
  ASSERT_TRUE(other && h);
  XY_Destroy(other, 0);
  EXPECT_EQ(YAt(h, 2), 2.25);
  XY_SetNewStorage(h, sub.get());
  EXPECT_EQ(YAt(h, 2), 72);
  XY_SetNewStorage(h, f.st());
  EXPECT_EQ(YAt(h, 2), 2.25);
  XY_Destroy(h, 0);
}
