#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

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

// Each thread counts its own allocations: blocks that change threads, and
// threads that end with blocks still allocated or with blocks of others
// freed, leave the total exact.
TEST(XMem, UsedMemoryAddsUpAcrossThreads) {
  size_t before = x_malloc_used_mem();
  std::vector<void*> made(4, nullptr);
  std::vector<std::thread> makers;
  for (int i = 0; i < 4; ++i)
    makers.emplace_back([&made, i] { made[size_t(i)] = x_malloc(size_t(1000 + i)); });
  for (auto& t : makers) t.join();  // those threads are gone, their blocks not
  EXPECT_EQ(x_malloc_used_mem(), before + 4006);
  void* mine = x_malloc(10);
  std::thread freer([&] {
    x_free(made[0]);
    x_free(mine);  // another thread's block
    EXPECT_EQ(x_malloc_used_mem(), before + 3006);
  });
  freer.join();
  EXPECT_EQ(x_malloc_used_mem(), before + 3006);
  for (size_t i = 1; i < made.size(); ++i) x_free(made[i]);
  EXPECT_EQ(x_malloc_used_mem(), before);
}

// Released small blocks serve later requests of their size class: a block
// first asked for with 1 byte or grown by x_realloc holds the class's full
// size when it comes back, and accounting counts what is asked for.
TEST(XMem, SmallBlocksServeTheirWholeClass) {
  size_t before = x_malloc_used_mem();
  std::vector<void*> blocks;
  for (size_t n : {1, 15, 16, 17, 100, 255, 256}) blocks.push_back(x_malloc(n));
  blocks.push_back(x_realloc(x_malloc(3), 40));
  blocks.push_back(x_realloc(x_malloc(200), 7));
  EXPECT_EQ(x_malloc_used_mem(), before + 1 + 15 + 16 + 17 + 100 + 255 + 256 + 40 + 7);
  for (void* p : blocks) x_free(p);
  EXPECT_EQ(x_malloc_used_mem(), before);
  for (int round = 0; round < 2; ++round) {
    std::vector<unsigned char*> again;
    for (size_t n : {16, 16, 32, 48, 112, 256, 256, 0}) {
      auto* p = static_cast<unsigned char*>(x_malloc_0(n));
      ASSERT_NE(p, nullptr);
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0);
      std::memset(p, 0xa5, n);
      again.push_back(p);
    }
    EXPECT_EQ(x_malloc_used_mem(), before + 16 + 16 + 32 + 48 + 112 + 256 + 256);
    for (unsigned char* p : again) x_free(p);
    EXPECT_EQ(x_malloc_used_mem(), before);
  }
}

// Large blocks have mappings of their own, kept for reuse after release;
// contents, sizes and accounting behave as for small ones.
TEST(XMem, LargeBlocksAreReusedAndAccounted) {
  const size_t big = size_t(40) << 20;
  size_t before = x_malloc_used_mem();
  auto* p = static_cast<unsigned char*>(x_malloc(big));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  p[0] = 1;
  p[big - 1] = 2;
  EXPECT_EQ(x_malloc_used_mem(), before + big);
  x_free(p);
  EXPECT_EQ(x_malloc_used_mem(), before);
  auto* q = static_cast<unsigned char*>(x_malloc_0(big - 4096));  // fits the kept one
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q, p);
  EXPECT_EQ(q[0], 0);
  EXPECT_EQ(q[big - 4097], 0);
  q[7] = 7;
  // growing past the mapping moves the contents; shrinking stays in place
  auto* r = static_cast<unsigned char*>(x_realloc(q, big * 2));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[7], 7);
  EXPECT_EQ(x_malloc_used_mem(), before + big * 2);
  auto* s = static_cast<unsigned char*>(x_realloc(r, big));
  EXPECT_EQ(s, r);
  EXPECT_EQ(s[7], 7);
  // shrinking to a small block leaves the large path
  auto* t = static_cast<unsigned char*>(x_realloc(s, 64));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[7], 7);
  EXPECT_EQ(x_malloc_used_mem(), before + 64);
  x_free(t);
  // many large blocks at once: each is its own, and all go back
  void* many[8];
  for (void*& m : many) {
    m = x_malloc(big);
    ASSERT_NE(m, nullptr);
    std::memset(m, 0x5a, 4096);
  }
  for (int i = 1; i < 8; ++i) EXPECT_NE(many[i], many[i - 1]);
  for (void* m : many) x_free(m);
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
