// The frame: handles of type 6, resolution failures and the last error.
#include <gtest/gtest.h>

#include "lm_data/lmdata.h"
#include "xlib/x_mem.h"

namespace {
// Minimal dataset whose overrides do nothing. The live count rises in the constructor and falls in
// the destructor, so a test can see when the frame really deletes an object.
struct Probe : CDataSet {
  static int alive;
  Probe() { ++alive; }
  ~Probe() override { --alive; }
  int Plot(HANDL, int32_t, stg::Storage*) override { return 1; }
  void DrawHandle(GdiDC*, HANDL, GdiRect, int32_t) override {}
  int IsClicked(HANDL, const double*, int32_t) override { return 0; }
  int GetXRange(double*, double*, int) override { return 0; }
  int GetYRange(double*, double*, int) override { return 0; }
  void NewSerialize(fc::CArchive&, stg::Storage*) override {}
};
int Probe::alive = 0;
}  // namespace

TEST(DataFrame, HandlesResolveUntilDestroyed) {
  DATASETHANDLE a = DS_Attach(std::make_unique<Probe>());
  DATASETHANDLE b = DS_Attach(std::make_unique<Probe>());
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_EQ(Probe::alive, 2);
  EXPECT_NE(DS_Resolve(a), nullptr);
  DS_Destroy(a);
  EXPECT_EQ(Probe::alive, 1);
  // Clearing the error first proves that the failed lookup below sets DS_ERR_BAD_ARG itself.
  DS_SetLastError(0);
  EXPECT_EQ(DS_Resolve(a), nullptr);
  EXPECT_EQ(DS_GetLastError(), DS_ERR_BAD_ARG);
  // Destroying again, or destroying 0, leaves other datasets alone.
  DS_Destroy(a);
  DS_Destroy(0);
  EXPECT_NE(DS_Resolve(b), nullptr);
  DS_Destroy(b);
  EXPECT_EQ(Probe::alive, 0);
}

TEST(DataFrame, BlocksFrameArchives) {
  int32_t value = 0x01020304;
  void* block = nullptr;
  uint32_t size = 0;
  auto store = [](fc::CArchive& ar, void* c) { ar << *static_cast<int32_t*>(c); };
  EXPECT_EQ(DS_StoreBlock(store, &value, &block, &size), 4);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 4u);
  // The int32 is stored low byte first, so 0x01020304 begins with 04.
  EXPECT_EQ(static_cast<uint8_t*>(block)[0], 4);
  int32_t back = 0;
  DS_LoadBlock([](fc::CArchive& ar, void* c) { ar >> *static_cast<int32_t*>(c); }, &back, block, size);
  EXPECT_EQ(back, value);
  // The block belongs to the caller and is released with x_free. The pointer keeps its old
  // address, so the null check at the end shows that an empty store resets it.
  x_free(block);
  // Nothing stored: no block.
  EXPECT_EQ(DS_StoreBlock([](fc::CArchive&, void*) {}, nullptr, &block, &size), 0);
  EXPECT_EQ(block, nullptr);
}
