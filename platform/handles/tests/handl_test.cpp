/*
 * Checks that a handle resolves to its bound pointer only while it is live and under the type it
 * was allocated with. Each test frees the handles it allocates.
 */
#include <gtest/gtest.h>

#include "handles/handl.h"

TEST(Handles, ResolveOnlyForOwnTypeAndWhileAlive) {
  int record = 5;
  HANDL h = handl_alloc(HANDL_G_CONTEXT);
  ASSERT_GT(h, 0);
  EXPECT_EQ(handl_get(h, HANDL_G_CONTEXT), nullptr);  // allocated, nothing bound
  EXPECT_EQ(handl_attach(h, HANDL_G_CONTEXT, &record), 1);
  EXPECT_EQ(handl_get(h, HANDL_G_CONTEXT), &record);
  EXPECT_EQ(handl_get(h, HANDL_INTERPOLATOR), nullptr);
  EXPECT_EQ(handl_attach(h, HANDL_DATASET, &record), 0);
  // Freeing under the wrong type must return 0 and leave the handle live, or the matching free
  // below could not return 1.
  EXPECT_EQ(handl_free(h, HANDL_INTERPOLATOR), 0);
  EXPECT_EQ(handl_free(h, HANDL_G_CONTEXT), 1);
  EXPECT_EQ(handl_get(h, HANDL_G_CONTEXT), nullptr);
  EXPECT_EQ(handl_free(h, HANDL_G_CONTEXT), 0);
}

TEST(Handles, ReusedSlotDoesNotResolveStaleHandle) {
  int a = 1, b = 2;
  HANDL h1 = handl_alloc(HANDL_DATASET);
  handl_attach(h1, HANDL_DATASET, &a);
  handl_free(h1, HANDL_DATASET);
  HANDL h2 = handl_alloc(HANDL_DATASET);
  handl_attach(h2, HANDL_DATASET, &b);
  // If both values were equal, the stale h1 would resolve to b.
  EXPECT_NE(h1, h2);
  EXPECT_EQ(handl_get(h1, HANDL_DATASET), nullptr);
  EXPECT_EQ(handl_get(h2, HANDL_DATASET), &b);
  handl_free(h2, HANDL_DATASET);
}

TEST(Handles, BadHandlesFailQuietly) {
  for (HANDL h : {0, -1, 0x7fffffff})
    EXPECT_EQ(handl_get(h, HANDL_G_CONTEXT), nullptr) << h;
  EXPECT_EQ(handl_alloc(0), 0);
}

TEST(Handles, WalkVisitsLiveHandlesOfOneType) {
  HANDL a = handl_alloc(HANDL_INTERPOLATOR);
  HANDL other = handl_alloc(HANDL_DATASET);
  HANDL b = handl_alloc(HANDL_INTERPOLATOR);
  int seen = 0;
  // Passing 0 starts the walk, each result is the cursor for the next call, and 0 ends it.
  for (HANDL h = handl_next(HANDL_INTERPOLATOR, 0); h; h = handl_next(HANDL_INTERPOLATOR, h))
    seen += (h == a || h == b);
  EXPECT_EQ(seen, 2);
  handl_free(a, HANDL_INTERPOLATOR);
  handl_free(b, HANDL_INTERPOLATOR);
  handl_free(other, HANDL_DATASET);
}
