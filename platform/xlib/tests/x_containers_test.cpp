// Maps, trees, hash tables, lists, stacks and handle tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "xlib/xlib.h"

namespace {
// Drives the map, trees, hash table, list, stack and handle table through their C functions,
// checking contents, order and counts as entries come and go. Each test makes its own container
// and destroys it at the end, so no entries pass from one test to the next. Small integers are
// packed into the stored pointers and unpacked again, which lets a test check a value without
// owning memory for it. The allocation failure switch outlives a call: 0 makes the next allocation
// fail, and -1 must follow before normal work goes on.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }
// The inverse of P. P(0) is a null pointer, the same answer a failed lookup gives, so tests that
// must tell the two apart store i + 1.
intptr_t V(void* p) { return reinterpret_cast<intptr_t>(p); }
}  // namespace

TEST(XMap, InstallLookupRemoveAndGrow) {
  x_map* m = x_map_create(3);  // grows well past its first bucket count
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 500; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "k%d", i);
    // The key buffer is overwritten on the next turn, so the later lookups hold only if the map
    // keeps its own copy of the text.
    ASSERT_TRUE(x_map_install(m, key, P(i + 1)));
  }
  EXPECT_EQ(x_map_get_count(m), 500u);
  EXPECT_EQ(V(x_map_lookup(m, "k42")), 43);
  EXPECT_EQ(V(x_map_lookup_len(m, "k42xyz", 3)), 43);  // key within a longer buffer
  ASSERT_TRUE(x_map_install(m, "k42", P(7)));             // replace, count stays
  EXPECT_EQ(x_map_get_count(m), 500u);
  EXPECT_EQ(V(x_map_lookup(m, "k42")), 7);
  void* old = nullptr;
  // The removed value is handed back through the last argument, which may be null when the caller
  // does not want it.
  EXPECT_TRUE(x_map_remove_key(m, "k42", &old));
  EXPECT_EQ(V(old), 7);
  EXPECT_FALSE(x_map_remove_key(m, "k42", nullptr));
  EXPECT_EQ(x_map_lookup(m, "k42"), nullptr);
  EXPECT_EQ(x_map_lookup(m, nullptr), nullptr);
  // A null value is still a present key.
  ASSERT_TRUE(x_map_install(m, "none", nullptr));
  // A plain lookup would answer null both here and for an absent key; only the return value of the
  // _ex form tells them apart.
  EXPECT_TRUE(x_map_lookup_ex(m, "none", &old));
  EXPECT_EQ(old, nullptr);
  EXPECT_FALSE(x_map_lookup_ex(m, "absent", nullptr));
  x_map_destroy(m);
}

TEST(XMap, WalkSeesEveryKeyOnceAndSurvivesRemovingIt) {
  x_map* m = x_map_create(7);
  for (int i = 0; i < 50; ++i) x_map_install(m, std::to_string(i).c_str(), P(i));
  std::set<std::string> seen;
  const char* key;
  void* value;
  for (x_map_pos pos = x_map_get_start_pos(m); pos;) {
    // The call moves pos on before the entry is used, which is why that entry may then be removed
    // without losing the walk.
    ASSERT_TRUE(x_map_get_next(m, &pos, &key, &value));
    EXPECT_EQ(std::to_string(V(value)), key);
    // The set copies the key before the removal below, after which the map's key pointer must not
    // be read.
    EXPECT_TRUE(seen.insert(key).second);
    if (V(value) % 2) x_map_remove_key(m, key, nullptr);  // the entry just handed out
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(x_map_get_count(m), 25u);
  x_map_pos end = nullptr;
  EXPECT_FALSE(x_map_get_next(m, &end, &key, &value));
  x_map_destroy(m);
}

TEST(XMap, OutOfMemory) {
  x_malloc_fail_after(0);
  EXPECT_EQ(x_map_create(10), nullptr);
  x_malloc_fail_after(-1);
  x_map* m = x_map_create(10);
  // Only EXPECT is used while allocation fails: an ASSERT would leave the test at once, with the
  // failure still switched on for later tests.
  x_malloc_fail_after(0);
  EXPECT_FALSE(x_map_install(m, "a", P(1)));
  x_malloc_fail_after(-1);
  EXPECT_EQ(x_map_get_count(m), 0u);
  x_map_destroy(m);
}

// The AVL tree against std::map: random inserts and deletes, checking order,
// count and lookups after every step.
TEST(XTree, MatchesReferenceUnderRandomUse) {
  x_dtree* t = x_dtree_create();
  std::map<double, intptr_t> ref;
  std::mt19937 rng(12345);
  for (int step = 0; step < 4000; ++step) {
    // Only 300 different keys over 4000 steps, so inserts often meet a present key and deletes
    // often find one. The fixed seed repeats the same sequence on every run.
    double k = double(rng() % 300);
    if (rng() % 3) {
      int r = x_dtree_insert(t, k, P(step));
      // Must be checked before the emplace below, which would make every key look present. On a
      // repeated key both sides keep the first value, and the final walk compares those values.
      EXPECT_EQ(r, ref.count(k) ? X_TREE_EXISTS : X_TREE_INSERTED);
      ref.emplace(k, step);
    } else if (x_dtree_node* n = x_dtree_lookup(t, k)) {
      ASSERT_TRUE(ref.count(k));
      x_dtree_delete(t, n);
      ref.erase(k);
    } else {
      ASSERT_FALSE(ref.count(k));
    }
    ASSERT_EQ(x_dtree_count(t), ref.size());
  }
  auto it = ref.begin();
  for (x_dtree_node* n = x_dtree_first(t); n; n = x_dtree_next(t, n), ++it) {
    ASSERT_NE(it, ref.end());
    EXPECT_EQ(x_dtree_node_key(n), it->first);
    EXPECT_EQ(V(x_dtree_node_value(n)), it->second);
  }
  EXPECT_EQ(it, ref.end());
  // 150.5 lies between two whole keys, so the lower bound is the next larger key present, never an
  // exact match.
  auto lb = ref.lower_bound(150.5);
  ASSERT_NE(x_dtree_lower_bound(t, 150.5), nullptr);
  EXPECT_EQ(x_dtree_node_key(x_dtree_lower_bound(t, 150.5)), lb->first);
  EXPECT_EQ(x_dtree_node_key(x_dtree_last(t)), ref.rbegin()->first);
  x_dtree_destroy(t);
}

TEST(XTree, NaNKeysNeverMatchAndNeverDisturbOrder) {
  x_dtree* t = x_dtree_create();
  const double nan = std::nan("");
  // NaN arrives at different depths as the tree rebalances around it.
  for (int i = 0; i < 64; ++i) {
    // 37 and 64 share no factor, so i * 37 % 64 gives every number from 0 to 63 once, out of order
    // (0, 37, 10, 47, ...), and no insert meets a duplicate.
    ASSERT_EQ(x_dtree_insert(t, double((i * 37) % 64), P(i)), X_TREE_INSERTED);
    // True for i = 0, 16, 32 and 48: four NaN nodes beside the 64 numbers, 68 in all. Each NaN is
    // inserted as new, since it equals no key, not even another NaN.
    if (i % 16 == 0) {
      ASSERT_EQ(x_dtree_insert(t, nan, P(-1)), X_TREE_INSERTED);
    }
  }
  EXPECT_EQ(x_dtree_count(t), 68u);
  EXPECT_EQ(x_dtree_lookup(t, nan), nullptr);
  EXPECT_EQ(x_dtree_lower_bound(t, nan), nullptr);
  EXPECT_EQ(x_dtree_compare(nan, nan), -1);
  EXPECT_EQ(x_dtree_compare(1.0, nan), -1);
  // Every number is still found, and the numbers come out ascending after the NaNs.
  for (int k = 0; k < 64; ++k) ASSERT_NE(x_dtree_lookup(t, double(k)), nullptr) << k;
  std::vector<double> keys;
  int nans = 0;
  for (x_dtree_node* n = x_dtree_first(t); n; n = x_dtree_next(t, n)) {
    if (std::isnan(x_dtree_node_key(n))) {
      EXPECT_TRUE(keys.empty()) << "NaN after a number";
      ++nans;
    } else {
      keys.push_back(x_dtree_node_key(n));
    }
  }
  EXPECT_EQ(nans, 4);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.size(), 64u);
  // NaN nodes go away only through their node.
  while (x_dtree_first(t) && std::isnan(x_dtree_node_key(x_dtree_first(t)))) x_dtree_delete(t, x_dtree_first(t));
  EXPECT_EQ(x_dtree_count(t), 64u);
  x_dtree_destroy(t);
}

TEST(XTree, StringKeysLowerBoundAndDeleteWhileWalking) {
  x_tree* t = x_tree_create(x_compare_str);
  const char* words[] = {"pear", "apple", "fig", "kiwi", "banana", "cherry"};
  for (const char* w : words) ASSERT_EQ(x_tree_insert(t, w, const_cast<char*>(w)), X_TREE_INSERTED);
  std::string copy = "fig";  // equal text at another address
  EXPECT_EQ(x_tree_insert(t, copy.c_str(), nullptr), X_TREE_EXISTS);
  // Compares addresses, not text: the refused insert above left the first value in place instead
  // of storing its null.
  EXPECT_EQ(x_tree_node_value(x_tree_lookup(t, copy.c_str())), words[2]);
  EXPECT_STREQ(static_cast<const char*>(x_tree_node_key(x_tree_lower_bound(t, "c"))), "cherry");
  EXPECT_EQ(x_tree_lower_bound(t, "q"), nullptr);
  std::string order;
  for (x_tree_node* n = x_tree_first(t); n;) {
    // The next node is fetched before n may be deleted, and it must stay valid through the tree's
    // rebalancing.
    x_tree_node* next = x_tree_next(t, n);
    order += static_cast<const char*>(x_tree_node_key(n));
    order += ' ';
    // The length so far picks the victims: it runs 6, 13, 20, 24, 29, 34, so banana and kiwi are
    // deleted in mid-walk.
    if (order.size() % 2) x_tree_delete(t, n);
    n = next;
  }
  EXPECT_EQ(order, "apple banana cherry fig kiwi pear ");
  x_tree_node* last = x_tree_last(t);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(x_tree_next(t, last), nullptr);
  EXPECT_EQ(x_tree_prev(t, x_tree_first(t)), nullptr);
  x_malloc_fail_after(0);
  EXPECT_EQ(x_tree_insert(t, "zebra", nullptr), X_TREE_NO_MEMORY);
  EXPECT_EQ(x_tree_create(nullptr), nullptr);
  x_malloc_fail_after(-1);
  EXPECT_EQ(x_tree_lookup(t, "zebra"), nullptr);
  x_tree_destroy(t);
}

TEST(XHash, ElfHashAndTable) {
  EXPECT_EQ(x_hash_elf_string(""), 0ul);
  EXPECT_EQ(x_hash_elf_string("a"), 97ul);
  // Each further character multiplies the hash by 16 and adds its code: 97 * 16 + 98 = 1650.
  EXPECT_EQ(x_hash_elf_string("ab"), 97ul * 16 + 98);
  // Characters are signed bytes: 0xFF adds -1.
  EXPECT_EQ(x_hash_elf_string("a\xff"), 97ul * 16 - 1);
  x_hash* h = x_hash_create(17, x_hash_elf_string, x_compare_str);
  const char* names[] = {"set_at", "lookup", "save", "load", "count", "keys"};
  for (intptr_t i = 0; i < 6; ++i) ASSERT_TRUE(x_hash_alloc_insert(h, names[i], P(i + 1)));
  // A copy at another address, so the entry is found by its text and not by its pointer.
  std::string key = "keys";
  EXPECT_EQ(V(x_hash_lookup(h, key.c_str())), 6);
  EXPECT_EQ(x_hash_lookup(h, "nothing"), nullptr);
  EXPECT_EQ(x_hash_count(h), 6u);
  EXPECT_TRUE(x_hash_remove(h, "save"));
  EXPECT_EQ(x_hash_lookup(h, "save"), nullptr);
  x_malloc_fail_after(0);
  EXPECT_FALSE(x_hash_alloc_insert(h, "new", P(1)));
  x_malloc_fail_after(-1);
  EXPECT_EQ(x_hash_count(h), 5u);
  x_hash_destroy(h);
}

TEST(XList, WalkSurvivesRemovingPassedItems) {
  x_list* l = x_list_create();
  for (intptr_t i = 1; i <= 6; ++i) ASSERT_NE(x_list_add_head(l, P(i)), nullptr);
  std::string walked;
  for (x_list_pos pos = x_list_get_head_position(l); pos;) {
    // Kept because x_list_get_next moves pos on to the following item, while the removal needs the
    // position of the item just read.
    x_list_pos here = pos;
    intptr_t v = V(x_list_get_next(l, &pos));
    walked += char('0' + v);
    if (v % 2 == 0) {
      EXPECT_EQ(V(x_list_remove_at(l, here)), v);
    }
  }
  EXPECT_EQ(walked, "654321");  // newest at the head
  EXPECT_EQ(x_list_get_count(l), 3u);
  walked.clear();
  for (x_list_pos pos = x_list_get_head_position(l); pos;) walked += char('0' + V(x_list_get_next(l, &pos)));
  EXPECT_EQ(walked, "531");
  EXPECT_EQ(V(x_list_remove_head(l)), 5);
  x_list_add_tail(l, P(9));
  // Removing 5 left 3 and 1, and 9 went to the tail, so the head is now 3 and the count is 3
  // again.
  EXPECT_EQ(V(x_list_get_at(l, x_list_get_head_position(l))), 3);
  x_malloc_fail_after(0);
  EXPECT_EQ(x_list_add_head(l, P(1)), nullptr);
  x_malloc_fail_after(-1);
  EXPECT_EQ(x_list_get_count(l), 3u);
  x_list_pos none = nullptr;
  EXPECT_EQ(x_list_get_next(l, &none), nullptr);
  x_list_destroy(l);
}

TEST(XStack, PushPopAndOutOfMemory) {
  x_stack* st = x_stack_new();
  EXPECT_EQ(x_stack_pop(st), nullptr);
  for (intptr_t i = 1; i <= 100; ++i) ASSERT_TRUE(x_stack_push(st, P(i)));
  EXPECT_EQ(V(x_stack_peek(st)), 100);
  EXPECT_EQ(V(x_stack_pop(st)), 100);
  // Fill to capacity, then the next push needs memory and must fail cleanly.
  while (x_stack_count(st) < 128) x_stack_push(st, P(1));
  // This relies on 128 being exactly the room the stack has by now; with a spare slot the push
  // would succeed without allocating.
  x_malloc_fail_after(0);
  EXPECT_FALSE(x_stack_push(st, P(5)));
  x_malloc_fail_after(-1);
  EXPECT_EQ(x_stack_count(st), 128u);
  EXPECT_FALSE(x_stack_push(nullptr, P(1)));
  EXPECT_EQ(x_stack_pop(nullptr), nullptr);
  x_stack_destroy(st);
}

TEST(XHandle, AllocResolveFreeIterateAndMisuse) {
  x_handle_table* t = x_handle_table_create(32, 4);
  int a = x_handle_alloc(t, P(10));
  int b = x_handle_alloc(t, P(20));
  int c = x_handle_alloc(t, P(30));
  // Handles are positive because 0 is reserved: it reports a failed allocation, and it both starts
  // and ends an iteration.
  ASSERT_GT(a, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(V(x_handle_get_ptr(t, b)), 20);
  EXPECT_TRUE(x_handle_free(t, b));
  EXPECT_FALSE(x_handle_free(t, b));  // twice
  EXPECT_EQ(x_handle_get_ptr(t, b), nullptr);
  for (int bad : {0, -1, 9999}) {
    EXPECT_EQ(x_handle_get_ptr(t, bad), nullptr);
    EXPECT_FALSE(x_handle_free(t, bad));
  }
  EXPECT_EQ(x_handle_get_ptr(nullptr, a), nullptr);
  std::vector<int> live;
  for (int h = x_handle_next(t, 0); h; h = x_handle_next(t, h)) live.push_back(h);
  EXPECT_EQ(live, (std::vector<int>{a, c}));
  // A null pointer may be stored too. x_handle_get_ptr answers null for a dead handle, so
  // x_handle_is_valid is what shows this one is live.
  EXPECT_EQ(x_handle_alloc(t, nullptr), b);  // freed slot used again
  EXPECT_TRUE(x_handle_is_valid(t, b));
  EXPECT_EQ(x_handle_count(t), 3u);
  // Growing past the reserved room needs memory.
  while (x_handle_count(t) < 32) x_handle_alloc(t, P(1));
  x_malloc_fail_after(0);
  // All 32 reserved slots are taken, so the 33rd handle needs more memory; the failure answers 0
  // and leaves the count at 32.
  EXPECT_EQ(x_handle_alloc(t, P(1)), 0);
  x_malloc_fail_after(-1);
  EXPECT_EQ(x_handle_count(t), 32u);
  x_handle_table_destroy(t);
}
