// A dataset bound to a storage keeps it alive, and follows it when the
// storage is replaced (XY_MoveStorage): bound to the new one when that holds
// its streams, its points taken into memory otherwise.
#include <memory>
#include <string>
#include <vector>

#include "xy_test_util.h"

using xytest::TempFile;

namespace {

stg::StoragePtr NewFile(const TempFile& f, const std::string& name) {
  stg::StoragePtr s;
  EXPECT_EQ(stg::create_file(f.dir + "/" + name, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE,
                             512, &s),
            stg::S_OK);
  return s;
}

// Ten points y = x * x, x 1 .. 10, in streams "Data 11" and "Data 12".
DATASETHANDLE Linked(stg::Storage* st) {
  std::vector<double> x(11), y(11);
  for (int i = 1; i <= 10; ++i) x[i] = i, y[i] = i * i;
  return XY_CreateLink(x.data(), y.data(), 10, st, 11, 12, DS_FLOAT64, 0);
}

// The sum of the y values, or -1 when they cannot be read.
double SumY(DATASETHANDLE h) {
  int32_t n = 0;
  XY_GetNPoints(h, &n, 0);
  std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1);
  if (!XY_GetData(h, x.data(), y.data(), 0, 0, 0)) return -1;
  double s = 0;
  for (int i = 1; i <= n; ++i) s += y[size_t(i)];
  return s;
}

}  // namespace

TEST(XYStorageOwner, KeepsItsStorageAliveUntilDestroyed) {
  TempFile f;
  stg::StoragePtr st = NewFile(f, "a.zdx");
  std::weak_ptr<stg::Storage> seen = st;
  DATASETHANDLE h = Linked(st.get());
  ASSERT_NE(h, 0);
  st.reset();
  ASSERT_FALSE(seen.expired());
  EXPECT_EQ(SumY(h), 385);
  XY_Destroy(h, 0);
  EXPECT_TRUE(seen.expired());
}

TEST(XYStorageOwner, FollowsTheStorageThatReplacesIt) {
  // The new storage: a whole copy, an empty one, none.
  enum To { kCopy, kEmpty, kNone };
  struct Case {
    To to;
    bool external;  // the dataset has an external set too
    int moved;
    bool linked;    // afterwards
    bool keepsOld;  // the old storage still alive
  };
  const Case cases[] = {
      {kCopy, false, 1, true, false}, {kEmpty, false, 1, false, false}, {kNone, false, 1, false, false},
      {kCopy, true, 1, true, false},  {kEmpty, true, 0, true, true},    {kNone, true, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.to << ", external " << c.external);
    TempFile f;
    stg::StoragePtr from = NewFile(f, "from.zdx");
    DATASETHANDLE h = Linked(from.get());
    ASSERT_NE(h, 0);
    if (c.external) {
      const double y[4] = {0, 1, 2, 3};
      ASSERT_EQ(XY_SetNewData(h, nullptr, y, 3, from.get(), 0, 13, DS_FLOAT64, 1), 1);
    }
    stg::StoragePtr to;
    if (c.to != kNone) to = NewFile(f, "to.zdx");
    if (c.to == kCopy) {
      ASSERT_EQ(from->copy_to(*to), stg::S_OK);
    }
    std::weak_ptr<stg::Storage> old = from;
    EXPECT_EQ(XY_MoveStorage(from.get(), to.get()), c.moved);
    from.reset();
    EXPECT_EQ(old.expired(), !c.keepsOld);
    EXPECT_EQ(XY_IsLinked(h) != 0, c.linked);
    if (c.moved) {
      EXPECT_EQ(XY_GetStorage(h), c.linked ? to.get() : nullptr);
    }
    EXPECT_EQ(SumY(h), 385);
    // Points in memory go into streams again, as a document saves them.
    if (!c.linked) {
      stg::StoragePtr again = NewFile(f, "again.zdx");
      ASSERT_EQ(XY_MemToStorage(h, again.get(), 21, 22), 1);
      EXPECT_EQ(SumY(h), 385);
    }
    XY_Destroy(h, 0);
  }
}

TEST(XYStorageOwner, UndoOfPointsKeepsTheStorageItFollows) {
  // A snapshot of points in streams, restored after the storage was
  // replaced, reads the streams where they are now: the replaced storage is
  // gone.
  TempFile f;
  stg::StoragePtr from = NewFile(f, "from.zdx");
  DATASETHANDLE h = Linked(from.get());
  ASSERT_NE(h, 0);
  void* block = nullptr;
  const int32_t size = XY_GetState(h, 101, &block);
  ASSERT_GT(size, 0);
  stg::StoragePtr to = NewFile(f, "to.zdx");
  ASSERT_EQ(from->copy_to(*to), stg::S_OK);
  ASSERT_EQ(XY_MoveStorage(from.get(), to.get()), 1);
  from.reset();
  EXPECT_EQ(XY_SetState(h, 101, block, size), 1);
  x_free(block);
  EXPECT_EQ(XY_GetStorage(h), to.get());
  EXPECT_EQ(SumY(h), 385);
  XY_Destroy(h, 0);
}

TEST(XYStorageOwner, StorageToMemory) {
  TempFile f;
  stg::StoragePtr st = NewFile(f, "a.zdx");
  DATASETHANDLE h = Linked(st.get());
  ASSERT_NE(h, 0);
  std::weak_ptr<stg::Storage> seen = st;
  st.reset();
  EXPECT_EQ(XY_StorageToMem(h), 1);
  EXPECT_TRUE(seen.expired());
  EXPECT_EQ(XY_IsLinked(h), 0);
  EXPECT_EQ(SumY(h), 385);
  EXPECT_EQ(XY_StorageToMem(h), 1);  // in memory already
  XY_Destroy(h, 0);
}
