#include <gtest/gtest.h>
#include "lm_sl/quillet.h"
TEST(Placeholder, Create) {
  ScriptContext* ctx = ql_create();
  ASSERT_NE(ctx, nullptr);
  ql_destroy(ctx);
}
