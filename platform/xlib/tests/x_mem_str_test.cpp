#include <gtest/gtest.h>

#include <cstring>

#include "xlib/xlib.h"

TEST(XMem, FailureInjectionGivesNullAndRaise) {
  x_malloc_fail_after(1);
  void* first = x_malloc(8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(x_malloc(8), nullptr);
  EXPECT_EQ(x_str_dup("abc"), nullptr);
  try {
    x_malloc_check_intern(4);
    FAIL() << "expected out-of-memory";
  } catch (const x_exception& e) {
    EXPECT_EQ(e.code, X_ERR_OUT_OF_MEMORY);
  }
  x_malloc_fail_after(-1);
  x_free(first);
}

TEST(XMem, UsedMemoryFollowsAllocations) {
  size_t before = x_malloc_used_mem();
  void* p = x_malloc_0(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(p)[99], 0);
  EXPECT_EQ(x_malloc_used_mem(), before + 100);
  p = x_realloc(p, 300);
  EXPECT_EQ(x_malloc_used_mem(), before + 300);
  x_free(p);
  EXPECT_EQ(x_malloc_used_mem(), before);
}

TEST(XStr, CopyCompareTrim) {
  char buf[4];
  x_str_ncpy(buf, "abcdef", sizeof buf);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(x_str_len(nullptr), 0u);
  EXPECT_EQ(x_str_cmp_nocase("ABC", "abd"), -1);
  EXPECT_EQ(x_str_cmp(nullptr, "a"), -1);
  char s[] = "  a b \t";
  EXPECT_STREQ(x_str_trim_all(s), "a b");
  char r[] = "abc";
  EXPECT_STREQ(x_str_reverse(r), "cba");
  char* p = x_str_printf("%d-%s", 7, "x");
  EXPECT_STREQ(p, "7-x");
  x_free(p);
}

TEST(XText, GermanTableOnlyWhenChosen) {
  static const char* const pairs[][2] = {{"File", "Datei"}, {nullptr, nullptr}};
  x_get_text_register("test", pairs);
  EXPECT_STREQ(x_get_text("test", "File"), "File");
  x_get_text_set_lang("de");
  EXPECT_STREQ(x_get_text("test", "File"), "Datei");
  EXPECT_STREQ(x_get_text("test", "Other"), "Other");
  EXPECT_STREQ(x_get_text_get_lang(), "de");
  x_get_text_set_lang(nullptr);
  EXPECT_EQ(x_get_text_get_lang(), nullptr);
}
