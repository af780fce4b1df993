// The script object registry: types, handles, names, marks and dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "obj/objreg.h"
#include "xlib/x_mem.h"

namespace {
struct Call {
  void* object;
  int message, method, nargs;
};
std::vector<Call> g_calls;

intptr_t record_callback(void* object, int message, int method, Datum*, ObjStatus* status) {
  g_calls.push_back({object, message, method, status ? status->nargs : -1});
  if (message == OBJ_MSG_CREATE) return objreg_create_handle(OBJ_PEN, nullptr, nullptr);
  if (message == OBJ_MSG_SET && status) status->error = int32_t(0xE0000008u);
  return 7;
}

// Every test uses type numbers of its own: the registry lives for the process.
class ObjReg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(objreg_register_type(OBJ_LAYER, "OBJ_LAYER", record_callback));
    ASSERT_TRUE(objreg_register_type(OBJ_PEN, "OBJ_PEN", record_callback));
    ASSERT_TRUE(objreg_register_type(OBJ_FONT, "OBJ_FONT", nullptr));
  }
  void SetUp() override { g_calls.clear(); }
};
}  // namespace

TEST_F(ObjReg, TypeRegistration) {
  EXPECT_EQ(objreg_find_type("OBJ_PEN"), OBJ_PEN);
  EXPECT_EQ(objreg_find_type("obj_pen"), 0);  // exact names
  EXPECT_EQ(objreg_find_type(nullptr), 0);
  // Same number and name again replaces the callback; conflicts are refused.
  EXPECT_TRUE(objreg_register_type(OBJ_FONT, "OBJ_FONT", nullptr));
  EXPECT_FALSE(objreg_register_type(OBJ_FONT, "OBJ_OTHER", nullptr));
  EXPECT_FALSE(objreg_register_type(99, "OBJ_PEN", nullptr));
  EXPECT_FALSE(objreg_register_type(0, "OBJ_ZERO", nullptr));
  EXPECT_FALSE(objreg_register_type(98, "", nullptr));
  EXPECT_FALSE(objreg_register_type(97, std::string(80, 'N').c_str(), nullptr));
  char buf[OBJREG_TYPE_NAME_SIZE];
  EXPECT_TRUE(objreg_get_type_name_of(OBJ_LAYER, buf, sizeof buf));
  EXPECT_STREQ(buf, "OBJ_LAYER");
  EXPECT_FALSE(objreg_get_type_name_of(96, buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(objreg_type_at(0), OBJ_LAYER);  // registration order
  EXPECT_EQ(objreg_type_at(objreg_type_count()), 0);
  EXPECT_EQ(objreg_get_type_callback(OBJ_PEN), &record_callback);
}

TEST_F(ObjReg, HandlesResolveByTypeAndKeepTheirData) {
  int layer_obj = 0, pen_obj = 0;
  int layer = objreg_create_handle(OBJ_LAYER, &layer_obj, nullptr);
  int pen = objreg_create_handle(OBJ_PEN, &pen_obj, "Pen");
  ASSERT_GT(layer, 0);
  ASSERT_GT(pen, 0);
  EXPECT_NE(layer, pen);
  EXPECT_EQ(objreg_lookup(layer), &layer_obj);
  EXPECT_EQ(objreg_lookup_typed(layer, "OBJ_LAYER"), &layer_obj);
  EXPECT_EQ(objreg_lookup_typed(layer, "OBJ_PEN"), nullptr);
  EXPECT_EQ(objreg_lookup_typed(layer, nullptr), nullptr);
  EXPECT_EQ(objreg_get_type(pen), OBJ_PEN);
  EXPECT_EQ(objreg_find_handle(&pen_obj), pen);

  char buf[512];
  EXPECT_TRUE(objreg_get_type_name(pen, buf, OBJREG_TYPE_NAME_SIZE));
  EXPECT_STREQ(buf, "OBJ_PEN");
  EXPECT_TRUE(objreg_get_name(pen, buf, sizeof buf));
  EXPECT_STREQ(buf, "Pen");
  EXPECT_TRUE(objreg_get_name(layer, buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  std::string long_name(600, 'n');
  EXPECT_TRUE(objreg_set_name(layer, long_name.c_str()));
  EXPECT_TRUE(objreg_get_name(layer, buf, 512));
  EXPECT_EQ(std::string(buf), long_name.substr(0, 511));
  EXPECT_TRUE(objreg_set_name(layer, nullptr));
  EXPECT_TRUE(objreg_get_name(layer, buf, sizeof buf));
  EXPECT_STREQ(buf, "");

  EXPECT_EQ(objreg_get_options(layer), 0);
  EXPECT_TRUE(objreg_set_options(layer, 14));
  EXPECT_EQ(objreg_get_options(layer), 14);
  EXPECT_TRUE(objreg_set_value(pen, -5));
  EXPECT_EQ(objreg_get_value(pen), -5);

  EXPECT_TRUE(objreg_destroy_handle(layer));
  EXPECT_TRUE(objreg_destroy_handle(pen));
}

TEST_F(ObjReg, WrongHandlesFailEverywhere) {
  int h = objreg_create_handle(OBJ_PEN, &g_calls, "x");
  ASSERT_TRUE(objreg_destroy_handle(h));
  char buf[OBJREG_TYPE_NAME_SIZE];
  for (int bad : {0, -1, h, 0x7fffffff}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(objreg_destroy_handle(bad));
    EXPECT_EQ(objreg_lookup(bad), nullptr);
    EXPECT_EQ(objreg_lookup_typed(bad, "OBJ_PEN"), nullptr);
    EXPECT_EQ(objreg_get_type(bad), 0);
    std::strcpy(buf, "stale");
    EXPECT_FALSE(objreg_get_type_name(bad, buf, sizeof buf));
    EXPECT_STREQ(buf, "");  // callers compare the buffer without looking at the result
    std::strcpy(buf, "stale");
    EXPECT_FALSE(objreg_get_name(bad, buf, sizeof buf));
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(objreg_set_name(bad, "n"));
    EXPECT_FALSE(objreg_set_detached(bad, 1));
    EXPECT_FALSE(objreg_is_detached(bad));
    EXPECT_FALSE(objreg_set_options(bad, 1));
    EXPECT_FALSE(objreg_set_value(bad, 1));
    intptr_t result = 5;
    ObjStatus st{0, 0};
    EXPECT_FALSE(objreg_call(bad, OBJ_MSG_GET, 1, nullptr, &st, &result));
    EXPECT_EQ(result, 0);
  }
  EXPECT_TRUE(g_calls.empty());
  // A destroyed number is not handed out again.
  int next = objreg_create_handle(OBJ_PEN, nullptr, nullptr);
  EXPECT_GT(next, h);
  objreg_destroy_handle(next);
  EXPECT_EQ(objreg_create_handle(0, nullptr, nullptr), 0);
}

TEST_F(ObjReg, EnumerationSkipsDetachedAndSurvivesDestroy) {
  int mine = 123;
  std::vector<int> hs;
  for (int i = 0; i < 5; ++i) hs.push_back(objreg_create_handle(OBJ_LAYER, &mine, nullptr));
  int pen = objreg_create_handle(OBJ_PEN, &mine, nullptr);
  ASSERT_TRUE(objreg_set_detached(hs[1], 1));
  EXPECT_TRUE(objreg_is_detached(hs[1]));
  EXPECT_EQ(objreg_lookup(hs[1]), &mine);  // native code still reaches it
  std::vector<int> seen;
  for (int h = objreg_next_handle(OBJ_LAYER, 0); h; h = objreg_next_handle(OBJ_LAYER, h)) {
    seen.push_back(h);
    if (h == hs[2]) objreg_destroy_handle(h);
  }
  EXPECT_EQ(seen, (std::vector<int>{hs[0], hs[2], hs[3], hs[4]}));
  EXPECT_EQ(objreg_handle_count(OBJ_LAYER), 4);  // detached ones count
  ASSERT_TRUE(objreg_set_detached(hs[1], 0));
  EXPECT_EQ(objreg_next_handle(OBJ_LAYER, hs[0]), hs[1]);
  for (int h : hs) objreg_destroy_handle(h);
  objreg_destroy_handle(pen);
}

TEST_F(ObjReg, CallsReachTheTypeCallback) {
  int obj = 0;
  int layer = objreg_create_handle(OBJ_LAYER, &obj, nullptr);
  ObjStatus st{0, 2};
  intptr_t result = 0;
  ASSERT_TRUE(objreg_call(layer, OBJ_MSG_GET, 16, nullptr, &st, &result));
  EXPECT_EQ(result, 7);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].object, &obj);
  EXPECT_EQ(g_calls[0].message, OBJ_MSG_GET);
  EXPECT_EQ(g_calls[0].method, 16);
  EXPECT_EQ(g_calls[0].nargs, 2);
  EXPECT_TRUE(objreg_call(layer, OBJ_MSG_SET, 1, nullptr, &st, nullptr));
  EXPECT_EQ(uint32_t(st.error), 0xE0000008u);

  // Create goes by type with a null object; the callback may use the registry.
  ASSERT_TRUE(objreg_call_type(OBJ_PEN, OBJ_MSG_CREATE, 0, nullptr, &st, &result));
  EXPECT_EQ(g_calls.back().object, nullptr);
  EXPECT_EQ(objreg_get_type(int(result)), OBJ_PEN);
  objreg_destroy_handle(int(result));

  // A detached handle, a type without callback and an unknown type are refused.
  objreg_set_detached(layer, 1);
  EXPECT_FALSE(objreg_call(layer, OBJ_MSG_GET, 1, nullptr, &st, &result));
  int font = objreg_create_handle(OBJ_FONT, &obj, nullptr);
  EXPECT_FALSE(objreg_call(font, OBJ_MSG_GET, 1, nullptr, &st, &result));
  int unregistered = objreg_create_handle(77, &obj, nullptr);
  char buf[OBJREG_TYPE_NAME_SIZE];
  EXPECT_TRUE(objreg_get_type_name(unregistered, buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(objreg_call(unregistered, OBJ_MSG_GET, 1, nullptr, &st, &result));
  EXPECT_FALSE(objreg_call_type(77, OBJ_MSG_CREATE, 0, nullptr, &st, &result));
  EXPECT_EQ(g_calls.size(), 3u);
  for (int h : {layer, font, unregistered}) objreg_destroy_handle(h);
}

TEST_F(ObjReg, OutOfMemoryCreatesNothing) {
  int before = objreg_handle_count(0);
  x_malloc_fail_after(0);
  EXPECT_EQ(objreg_create_handle(OBJ_PEN, nullptr, "named"), 0);
  EXPECT_EQ(objreg_create_handle(OBJ_PEN, nullptr, nullptr), 0);  // the map node fails
  x_malloc_fail_after(-1);
  EXPECT_EQ(objreg_handle_count(0), before);
  int h = objreg_create_handle(OBJ_PEN, nullptr, "keep");
  x_malloc_fail_after(0);
  EXPECT_FALSE(objreg_set_name(h, "new"));
  x_malloc_fail_after(-1);
  char buf[16];
  objreg_get_name(h, buf, sizeof buf);
  EXPECT_STREQ(buf, "keep");
  objreg_destroy_handle(h);
}

namespace {
// Reads the new name from the registry, as objects may, and refuses one
// holding '!' (as an object whose stored form could not keep it), saying
// why; one holding '#' fails as the method fails (no error code), saying
// why; one holding '?' is refused without a reason.
int g_picky = 0;
intptr_t picky_callback(void*, int message, int, Datum*, ObjStatus* st) {
  if (message != OBJ_MSG_NAME_CHANGED) return 0;
  std::vector<char> name(2048);
  objreg_get_name(g_picky, name.data(), name.size());
  if (std::strchr(name.data(), '!')) return objreg_refuse(st, int32_t(0xE0000009u), "the name holds \"!\"");
  if (std::strchr(name.data(), '#')) return objreg_refuse(st, 0, "the name holds \"#\"");
  if (std::strchr(name.data(), '?')) st->error = int32_t(0xE0000008u);
  return 0;
}
}  // namespace

TEST_F(ObjReg, ARenameTheObjectRefusesKeepsTheOldNameAndSaysWhy) {
  ASSERT_TRUE(objreg_register_type(OBJ_HATCH, "OBJ_HATCH", picky_callback));
  int obj = 0;
  g_picky = objreg_create_handle(OBJ_HATCH, &obj, "old");
  const std::string longName(600, 'x');
  struct Case {
    std::string name;
    int32_t error;
    std::string kept, reason;
  } cases[] = {
      {"new", 0, "new", ""},
      {"a!b", int32_t(0xE0000009u), "new", "the name holds \"!\""},
      {"a?b", int32_t(0xE0000008u), "new", ""},
      {longName, 0, longName, ""},
      {"c!", int32_t(0xE0000009u), longName, "the name holds \"!\""},  // a long name comes back whole
      {"c#", 0, longName, "the name holds \"#\""},                      // refused without an error code
      {"d", 0, "d", ""},
  };
  char buf[64];
  for (const Case& c : cases) {
    ObjStatus st{0, 1};
    EXPECT_TRUE(objreg_rename(g_picky, c.name.c_str(), nullptr, &st)) << c.name;
    EXPECT_EQ(st.error, c.error) << c.name;
    std::vector<char> got(2048);
    objreg_get_name(g_picky, got.data(), got.size());
    EXPECT_EQ(std::string(got.data()), c.kept) << c.name;
    // The reason goes with its code only, and once.
    EXPECT_EQ(objreg_take_reason(c.error, buf, sizeof buf), c.reason.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(std::string(buf), c.reason);
    EXPECT_EQ(objreg_take_reason(c.error, buf, sizeof buf), 0);
  }
  // The next call clears a reason nobody took; a wrong handle renames nothing.
  ObjStatus st{0, 1};
  objreg_rename(g_picky, "d!", nullptr, &st);
  objreg_call(g_picky, OBJ_MSG_GET, 1, nullptr, &st, nullptr);
  EXPECT_EQ(objreg_take_reason(int32_t(0xE0000009u), buf, sizeof buf), 0);
  EXPECT_FALSE(objreg_rename(0, "x", nullptr, &st));
  objreg_destroy_handle(g_picky);
}

// A reason is UTF-8: one longer than the registry keeps is cut before the
// character that would not fit whole, never inside it.
TEST(ObjRegReason, ALongReasonIsCutBetweenCharacters) {
  char buf[512];
  for (const std::string tail : {"\xC3\xA4", "\xCE\xA9", "\xE2\x86\x92", "x"}) {
    const std::string reason = std::string(254, 'a') + tail;
    ObjStatus st{0, 0};
    objreg_refuse(&st, 0, reason.c_str());
    ASSERT_EQ(objreg_take_reason(0, buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), tail == "x" ? reason : std::string(254, 'a')) << tail;
  }
}

// What a callback hands its caller is taken once, in order, by the thread
// that was handed it.
TEST(ObjRegHanded, TakenOnceInOrder) {
  std::vector<int> got;
  auto keep = [](int h, void* v) { static_cast<std::vector<int>*>(v)->push_back(h); };
  objreg_hand_over(7);
  objreg_hand_over(3);
  std::thread([&] {
    objreg_take_handed(keep, &got);  // another thread's are not these
  }).join();
  EXPECT_TRUE(got.empty());
  objreg_take_handed(keep, &got);
  EXPECT_EQ(got, (std::vector<int>{7, 3}));
  got.clear();
  objreg_take_handed(keep, &got);
  EXPECT_TRUE(got.empty());
}
