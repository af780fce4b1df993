// The collector through the C interface: roots of every context, extra
// roots, native calls that allocate, destructors that run script code.
#include <gtest/gtest.h>

#include <string>

#include "lm_sl/ql_object.h"
#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"

namespace {

std::string g_out;
void capture(ScriptContext*, const char* text, int n) { g_out.append(text, size_t(n)); }

struct Ctx {
  ScriptContext* c = ql_create();
  Ctx() {
    ql_set_output_callback(c, capture);
    ql_set_abortable(c, 1);
  }
  ~Ctx() { ql_destroy(c); }
  // Runs a text; returns the output and expects no error.
  std::string run(const char* text) {
    g_out.clear();
    int before = ql_error_count(c);
    ql_load_text(c, text);
    ql_run(c);
    EXPECT_EQ(ql_error_count(c), before) << g_out;
    return g_out;
  }
};

// A garbage object nobody refers to.
GcObject* garbage(ScriptContext* c) { return obj_create(c); }

TEST(Collector, ThresholdIsTwiceTheSurvivors) {
  Ctx a;
  // a new context has the threshold 0: its first allocation does not
  // collect, its second does
  garbage(a.c);
  EXPECT_EQ(ql_gc_object_count(), 1);
  garbage(a.c);
  EXPECT_EQ(ql_gc_object_count(), 1);
  a.run("gc();");
  ASSERT_EQ(ql_gc_object_count(), 0);
  // no survivors: threshold 1, so the third allocation collects
  garbage(a.c);
  garbage(a.c);
  EXPECT_EQ(ql_gc_object_count(), 2);
  garbage(a.c);
  EXPECT_EQ(ql_gc_object_count(), 1);
  // one survivor: threshold 2
  a.run("keep = obj_create(); gc();");
  EXPECT_EQ(ql_gc_object_count(), 1);
  garbage(a.c);
  garbage(a.c);
  EXPECT_EQ(ql_gc_object_count(), 3);
  garbage(a.c);
  EXPECT_EQ(ql_gc_object_count(), 2);
}

TEST(Collector, ExtraRootsKeepObjectsUntilRemoved) {
  Ctx a;
  GcObject* o = obj_create(a.c);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(map_set_at_str_double(obj_map_data(o), "k", 4.5), 1);
  int h = ql_gc_add_ptr(o);
  ASSERT_GT(h, 0);
  for (int k = 0; k < 3; ++k) gc_collect(a.c);
  Datum* v = map_lookup_ptr_str(obj_map_data(o), "k");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, DT_REAL_SCALAR);
  EXPECT_EQ(v->u.num, 4.5);
  ql_gc_remove_ptr(h);
  EXPECT_EQ(gc_collect(a.c), 1);
}

TEST(Collector, EveryLiveContextIsARoot) {
  Ctx a, b;
  a.run("keep = [. v = 11, inner = [. w = 12]];");
  // collections of the other context, explicit and through allocation
  for (int k = 0; k < 5; ++k) {
    b.run("gc(); for (i in 1:100) t = obj_create();");
    gc_collect(b.c);
  }
  EXPECT_EQ(a.run("keep.v + keep.inner.w"), "   23.0000 \n");
  // once the context is gone its objects go too
  a.run("keep = 0;");
  b.run("gc();");
  EXPECT_EQ(b.run("gc()"), "    0.0000 \n");
}

// A native function that allocates (and so collects) many times while its
// argument lives only in the argument array.
Datum* churn(Datum* args, CallInfo* ci) {
  for (int k = 0; k < 200; ++k) obj_create(ci->ctx);
  if (args[1].type != DT_GC_OBJECT) {
    ci->error = int32_t(0xE0000008);
    return nullptr;
  }
  MapData* m = obj_map_data(args[1].u.gc);
  Datum* v = map_lookup_ptr_str(m, "v");
  return ql_number(v && v->type == DT_REAL_SCALAR ? v->u.num : -1);
}

TEST(Collector, ArgumentsOfNativeCallsInFlightAreRoots) {
  Ctx a;
  ASSERT_EQ(ql_register_builtin(a.c, "churn", churn, 1, 1, 1), 1);
  EXPECT_EQ(a.run("churn([. v = 5])"), "    5.0000 \n");
  // through a member call too: the map is only an argument of the native member
  EXPECT_EQ(a.run("[. v = 1, w = 2].keys()"), "v\nw\n");
  EXPECT_EQ(a.run("obj_copy([. a = [. b = [. c = 3]]]).a.b.c"), "    3.0000 \n");
}

TEST(Collector, DestructorsMayAllocateAndStoreWithoutNestedCollections) {
  Ctx a;
  a.run(
      "saved = 0; count = 0;\n"
      "def bye(o) { global saved, count; count = count + 1; t = [. n = count, prev = saved];"
      " saved = t; x = gc(); for (i in 1:20) junk = [. j = i]; return x; }\n"
      "def again(o) { global back; back = o; }\n"
      "meth = [. __destructor__ = \"bye\"];\n"
      "for (i in 1:300) { m = obj_create(); obj_set_methods(m, meth); m.i = i; }\n"
      "m = 0; junk = 0; gc(); gc();\n");
  // every dying map ran its destructor exactly once
  EXPECT_EQ(a.run("count"), "  300.0000 \n");
  EXPECT_EQ(a.run("saved.n"), "  300.0000 \n");
  EXPECT_EQ(a.run("saved.prev.prev.n"), "  298.0000 \n");
  // a destructor that stores its object keeps it alive, and in one piece
  a.run(
      "r = obj_create(); obj_set_methods(r, [. __destructor__ = \"again\"]); r.v = 77; r = 0;\n"
      "gc(); gc();\n");
  EXPECT_EQ(a.run("back.v"), "   77.0000 \n");
}

TEST(Collector, ErrorInDestructorIsRecordedAndIgnored) {
  Ctx a;
  a.run(
      "def bad(o) { return [1, 2] + [1, 2, 3]; }\n"
      "m = obj_create(); obj_set_methods(m, [. __destructor__ = \"bad\"]); m = 0;\n"
      "n = gc();\n");
  EXPECT_EQ(a.run("n"), "    2.0000 \n");
  EXPECT_EQ(a.run("GetExceptionCode() == 0xE0000017"), "    1.0000 \n");
}

TEST(Collector, ObjectsSurviveTheLastContextOnlyWhenRegistered) {
  GcObject* kept;
  int h;
  {
    Ctx a;
    kept = obj_create(a.c);
    h = ql_gc_add_ptr(kept);
    garbage(a.c);
  }
  // the registered map is still whole
  EXPECT_EQ(map_getcount_str(obj_map_data(kept)), 0);
  ql_gc_remove_ptr(h);
  Ctx b;
  gc_collect(b.c);
  EXPECT_EQ(ql_gc_object_count(), 0);
}

TEST(Collector, FailedMarkingFreesNothingAndAllocationGivesUp) {
  Ctx a;
  a.run("keep = [. child = [. v = 1]]; junk = obj_create(); junk = 0;");
  int before = ql_gc_object_count();
  x_malloc_fail_after(0);  // the mark stack of the nested map cannot be made
  int freed = gc_collect(a.c);
  GcObject* o = obj_create(a.c);  // collects in vain once, then fails
  x_malloc_fail_after(-1);
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(ql_gc_object_count(), before);
  EXPECT_EQ(a.run("keep.child.v"), "    1.0000 \n");
  EXPECT_EQ(a.run("gc()"), "    1.0000 \n");
}

TEST(Maps, NativeExports) {
  Ctx a;
  GcObject* o = obj_create(a.c);
  int h = ql_gc_add_ptr(o);
  MapData* m = obj_map_data(o);
  EXPECT_EQ(obj_is_map(o), 1);
  EXPECT_EQ(map_set_at_str_double(m, nullptr, 1), 0);
  int n = -1;
  EXPECT_EQ(map_getkeys_num_count(m, 10, &n), nullptr);
  EXPECT_EQ(n, 0);
  map_set_at_str_double(m, "b", 2);
  map_set_at_str_double(m, "a", 1);
  char** keys = map_getkeys_str_count(m, 1);
  ASSERT_NE(keys, nullptr);
  EXPECT_STREQ(keys[0], "a");
  EXPECT_EQ(keys[1], nullptr);
  x_free(keys[0]);
  x_free(keys);
  EXPECT_EQ(map_lookup_ptr_num(m, 1), nullptr);
  ql_gc_remove_ptr(h);
}

}  // namespace
