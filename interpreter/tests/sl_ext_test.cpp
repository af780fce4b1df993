// A host calling the interpreter from C through its exported interface:
// evaluation of text and files, calls of script functions and built-ins
// by name, argument arrays, and loading the test extension library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "obj/objreg.h"
#include "xlib/x_except.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"

namespace {

std::string g_out;
void capture(ScriptContext*, const char* text, int n) { g_out.append(text, size_t(n)); }

struct Host : ::testing::Test {
  ScriptContext* ctx = nullptr;
  void SetUp() override {
    ctx = ql_create();
    ASSERT_NE(ctx, nullptr);
    g_out.clear();
    ql_set_output_callback(ctx, capture);
    ql_set_abortable(ctx, 1);
  }
  void TearDown() override { ql_destroy(ctx); }
  std::string run(const char* text) {
    g_out.clear();
    ql_load_text(ctx, text);
    ql_run(ctx);
    ql_flush_buffer(ctx);
    return g_out;
  }
  // Calls name with real arguments; the first result as a number, or NaN.
  double call(const char* name, std::initializer_list<double> xs, int32_t* error = nullptr) {
    Datum* args = nullptr;
    CallInfo ci{};
    EXPECT_EQ(ql_CreateArgs(&args, int(xs.size()), 0, 1, &ci), 1);
    int k = 1;
    for (double x : xs) EXPECT_EQ(ql_Number(&args[k++], x), 1);
    Datum* res = nullptr;
    int ok = vn_ExecuteFunction_2(ctx, name, args, &res, &ci);
    if (error) *error = ci.error;
    double v = std::nan("");
    if (ok) {
      EXPECT_EQ(ci.error, 0);
      EXPECT_EQ(res[1].type, DT_REAL_MATRIX);
      if (res[1].type == DT_REAL_MATRIX) v = res[1].u.m.re[1];
    } else {
      EXPECT_EQ(res, nullptr);
    }
    ql_FreeArgs(args, res, &ci);
    return v;
  }
};

TEST_F(Host, EvalSyntaxErrorGivesItsCodeAndRecord) {
  ExceptionInfo* info = nullptr;
  EXPECT_EQ(ql_eval(ctx, "x = (1 +", &info), 0xE0000125u);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->code, 0xE0000125u);
  EXPECT_STREQ(info->message, "syntax error");
  free_exception_info(info);
  // a runtime error: its code and message; without info nothing is handed out
  EXPECT_EQ(ql_eval(ctx, "y = \"a\" + 1", &info), 0xE000000Bu);
  ASSERT_NE(info, nullptr);
  EXPECT_NE(std::strstr(info->message, "operand type incorrect"), nullptr);
  free_exception_info(info);
  EXPECT_EQ(ql_eval(ctx, "y = \"a\" + 1", nullptr), 0xE000000Bu);
  EXPECT_EQ(ql_eval(ctx, "ok = 1", &info), 0u);
  EXPECT_EQ(info, nullptr);
}

TEST_F(Host, EvaluatedTextSharesTheGlobalsAndDefines) {
  EXPECT_EQ(ql_eval(ctx, "shared = 40 + 2\ndef twice(v) { return 2 * v }", nullptr), 0u);
  EXPECT_NE(run("print shared\nprint twice(shared)").find("84"), std::string::npos);
  EXPECT_NE(g_out.find("42"), std::string::npos);
  // nested evaluation reaches the same symbols
  EXPECT_EQ(ql_eval(ctx, "eval(\"shared = shared + 1\")", nullptr), 0u);
  EXPECT_EQ(call("twice", {1}) , 2);
  EXPECT_NE(run("print shared").find("43"), std::string::npos);
}

TEST_F(Host, EvalFileThatCannotBeOpened) {
  ExceptionInfo* info = nullptr;
  EXPECT_EQ(ql_eval_file(ctx, "/nonexistent/none.vn", &info), 0xE0000001u);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->code, 0xE0000001u);
  EXPECT_EQ(info->line, 0);
  EXPECT_STREQ(info->message, "");
  EXPECT_STREQ(info->file, "");
  free_exception_info(info);
}

TEST_F(Host, EvalFileDefinesFunctionsAndReportsErrorsWithTheirLine) {
  char path[] = "/tmp/sl_ext_testXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const char* src = "def thrice(a) { return 3 * a }\nz = 1\nz = z + \"s\"\n";
  ASSERT_EQ(write(fd, src, std::strlen(src)), ssize_t(std::strlen(src)));
  close(fd);
  ExceptionInfo* info = nullptr;
  EXPECT_EQ(ql_eval_file(ctx, path, &info), 0xE000000Bu);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->line, 3);
  EXPECT_STREQ(info->file, path);
  EXPECT_STREQ(info->source_line, "z = z + \"s\"");
  free_exception_info(info);
  EXPECT_EQ(call("thrice", {5}), 15);
  unlink(path);
}

TEST_F(Host, ScriptFunctionsByName) {
  run("def add3(a, b, c) { return a + b + c }\ndef fails(a) { return a + \"s\" }");
  EXPECT_EQ(call("add3", {1, 2, 3}), 6);
  int32_t err = 0;
  // more arguments than the function takes
  EXPECT_TRUE(std::isnan(call("add3", {1, 2, 3, 4}, &err)));
  EXPECT_EQ(uint32_t(err), 0xE0000006u);
  EXPECT_TRUE(std::isnan(call("no_such_function", {}, &err)));
  EXPECT_EQ(uint32_t(err), 0xE0000011u);
  // an error inside is reported to the host and leaves the context usable
  g_out.clear();
  EXPECT_TRUE(std::isnan(call("fails", {1}, &err)));
  EXPECT_EQ(uint32_t(err), 0xE000000Bu);
  EXPECT_NE(g_out.find("operand type incorrect"), std::string::npos);
  EXPECT_EQ(call("add3", {4, 5, 6}), 15);
  EXPECT_NE(run("print add3(1, 1, 1)").find("3.0000"), std::string::npos);
  // a null name, and the current context
  CallInfo ci{};
  Datum* res = nullptr;
  EXPECT_EQ(vn_ExecuteFunction_2(ctx, nullptr, nullptr, &res, &ci), 0);
  EXPECT_EQ(uint32_t(ci.error), 0xE0000011u);
  Datum* args = ql_build_params(nullptr, "ddd", 1.0, 1.0, 1.0);
  ci = CallInfo{0, 3, 1, nullptr};
  ASSERT_EQ(vn_ExecuteFunction("add3", args, &res, &ci), 1);
  EXPECT_EQ(res[1].u.m.re[1], 3);
  ql_FreeArgs(args, res, &ci);
}

TEST_F(Host, BuiltinsByName) {
  EXPECT_EQ(call("version", {1}), 41);
  int32_t err = 0;
  EXPECT_TRUE(std::isnan(call("version", {1, 2}, &err)));
  EXPECT_EQ(uint32_t(err), 0xE0000006u);
  Datum* args = ql_build_params(nullptr, "s", "ext_nothing");
  CallInfo ci{0, 1, 1, nullptr};
  Datum* res = ql_execute_2(ctx, "nmaxargs", args, &ci);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res[1].u.m.count, 2);
  EXPECT_EQ(res[1].u.m.re[1], -1);
  ql_FreeArgs(args, res, &ci);
}

TEST(Args, GetVarReadsWhatIsThereAndStops) {
  Datum* args = ql_build_params(nullptr, "d", 2.5);
  CallInfo ci{0, 1, 1, nullptr};
  double d = 0;
  const char* s = nullptr;
  EXPECT_EQ(ql_GetVar(args, &ci, "ds", &d, &s), 0);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ql_GetVar(args, &ci, "s", &s), -1);
  EXPECT_EQ(uint32_t(ci.error), 0xE0000008u);
  int i = 0;
  ci.error = 0;
  vn_FreeMatrix(&args[1]);
  ql_Number(&args[1], -3.9);
  EXPECT_EQ(ql_GetVar(args, &ci, "i", &i), 0);
  EXPECT_EQ(i, -3);
  ql_FreeArgs(args, nullptr, &ci);
}

TEST(Args, BuildParamsAndGetValues) {
  Datum* r = ql_build_params(nullptr, "dis", 1.5, 7, "text");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[2].type, DT_REAL_MATRIX);
  EXPECT_EQ(r[3].type, DT_STRING_MATRIX);
  int err = -1;
  double d = 0;
  int i = 0;
  char* s = nullptr;
  // a wrong letter hands out nothing and frees nothing
  EXPECT_EQ(ql_get_values(nullptr, r, &err, "ds", &d, &s), -2);
  EXPECT_EQ(uint32_t(err), 0xE0000008u);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ql_get_values(nullptr, r, &err, "dis", &d, &i, &s), 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(i, 7);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "text");  // a copy of its own: the records are gone
  x_free(s);
}

// A counted text need not be terminated: an exact-size heap block lets the
// address sanitizer see any read past its end.
TEST(Args, StringNReadsNoFurtherThanItsCount) {
  char* raw = static_cast<char*>(std::malloc(4));
  std::memcpy(raw, "wxyz", 4);
  Datum v{};
  ASSERT_EQ(ql_StringN(&v, raw, 4), 1);
  EXPECT_STREQ(v.u.m.str[1], "wxyz");
  vn_FreeMatrix(&v);
  ASSERT_EQ(ql_StringN(&v, "ab\0cd", 5), 1);  // stops at a terminator inside the count
  EXPECT_STREQ(v.u.m.str[1], "ab");
  vn_FreeMatrix(&v);
  std::free(raw);
}

TEST(Args, CopyDatumIsDeep) {
  Datum v{};
  ASSERT_EQ(ql_StringN(&v, "abcdef", 3), 1);
  EXPECT_STREQ(v.u.m.str[1], "abc");
  Datum* c = ql_CopyDatum(&v);
  ASSERT_NE(c, nullptr);
  v.u.m.str[1][0] = 'X';
  EXPECT_STREQ(c[1].u.m.str[1], "abc");
  vn_FreeMatrix(&v);
  CallInfo ci{0, 0, 1, nullptr};
  ql_FreeArgs(nullptr, c, &ci);
  Datum f{};
  f.type = DT_SCRIPT_FUNCTION;
  EXPECT_EQ(ql_CopyDatum(&f), nullptr);
  Datum x{};
  x.type = DT_REAL_SCALAR;
  x.u.num = 4;
  c = ql_CopyDatum(&x);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[1].type, DT_REAL_MATRIX);
  EXPECT_EQ(c[1].u.m.re[1], 4);
  ql_FreeArgs(nullptr, c, &ci);
}

// A library named by a path outside ASCII: the script writes the path in
// Windows-1252, the system finds the file by its UTF-8 name.
TEST_F(Host, ExtensionLibraryByAPathOutsideAscii) {
  const char* bin = std::getenv("KV_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  char tmpl[] = "/tmp/sl_ext_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string copy = "cp '" + std::string(bin) + "/liblm_testext.so' '" + dir + "/ext_\xC3\xA4.so'";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  const std::string out = run(("print loadlib(\"" + dir + "/ext_\xE4.so\")\nprint ext_add(2, 3)").c_str());
  EXPECT_NE(out.find("5.0000"), std::string::npos) << out;
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST_F(Host, ExtensionLibrary) {
  // the library is found by its bare name beside the program
  std::string out = run("print loadlib(\"lm_testext\")\nprint ext_add(2, 3)");
  EXPECT_NE(out.find("12.0000"), std::string::npos) << out;
  EXPECT_NE(out.find("5.0000"), std::string::npos) << out;
  // registered functions are called from C like built-ins
  EXPECT_EQ(call("ext_add", {1, 2}), 3);
  auto add_calls = [&] {
    CallInfo ci{0, 0, 3, nullptr};
    Datum* res = nullptr;
    EXPECT_EQ(vn_ExecuteFunction_2(ctx, "ext_counts", nullptr, &res, &ci), 1);
    double n = res ? res[3].u.m.re[1] : -1;
    ql_FreeArgs(nullptr, res, &ci);
    return n;
  };
  double before = add_calls();
  // more inputs than the maximum: refused without calling the function
  int32_t err = 0;
  EXPECT_TRUE(std::isnan(call("ext_add", {1, 2, 3}, &err)));
  EXPECT_EQ(uint32_t(err), 0xE0000006u);
  EXPECT_EQ(add_calls(), before);
  EXPECT_TRUE(std::isnan(call("ext_fail", {double(0xE0000009u)}, &err)));
  EXPECT_EQ(uint32_t(err), 0xE0000009u);
  // missing libraries, exports and ordinals are refused
  EXPECT_EQ(ql_register_function(ctx, "no_such_library", "ext_add", "x1", 1, 1), 0);
  EXPECT_EQ(ql_register_function(ctx, "lm_testext", "#1", "x2", 1, 1), 0);
  EXPECT_EQ(ql_register_function(ctx, "lm_testext", "ext_add", "plus", 2, 1), 1);
  EXPECT_EQ(call("plus", {20, 22}), 42);
}

// A registered object type as the application's classes are: the class
// callback answers every message the registry built-ins send.
struct Thing {
  double value = 0;
  std::string heard_name;
  int created_with = 0;
};
constexpr int kThingType = 900;

intptr_t thing_callback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* t = static_cast<Thing*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: {
      auto* n = new Thing;
      n->created_with = st->nargs;
      if (st->nargs >= 1 && args[1].type == DT_REAL_MATRIX) n->value = args[1].u.m.re[1];
      return objreg_create_handle(kThingType, n, nullptr);
    }
    case OBJ_MSG_DESTROY:
      objreg_destroy_handle(objreg_find_handle(t));
      delete t;
      return 1;
    case OBJ_MSG_FIRST_CHILD: return 1000 + st->nargs;
    case OBJ_MSG_NEXT_CHILD: return 0;
    case OBJ_MSG_GET:
      if (method == 1) return reinterpret_cast<intptr_t>(st->nargs ? nullptr : ql_number(t->value));
      if (method == 2) {
        if (st->nargs != 1) return st->error = int32_t(0xE0000006), 0;
        if (args[1].type != DT_REAL_MATRIX) return st->error = int32_t(0xE0000008), 0;
        return reinterpret_cast<intptr_t>(ql_number(t->value * args[1].u.m.re[1]));
      }
      if (method == 5) return reinterpret_cast<intptr_t>(ql_number(t->created_with));
      return 0;  // an id nobody knows: no value, no error
    case OBJ_MSG_SET:
      if (method != 1) return 0;
      if (st->nargs != 1) return st->error = int32_t(0xE0000006), 0;
      t->value = args[1].u.m.re[1];
      return 1;
    case OBJ_MSG_NAME_CHANGED:
      if (args[1].type == DT_STRING_MATRIX) t->heard_name = args[1].u.m.str[1];
      return 0;
    default: return 0;
  }
}

TEST_F(Host, ObjectRegistryBuiltins) {
  ASSERT_EQ(objreg_register_type(kThingType, "OBJ_TESTTHING", thing_callback), 1);
  std::string out = run(
      "h = ObjCreate(\"OBJ_TESTTHING\", 5);\n"
      "print ObjGet(h, 1)\n"
      "print ObjSet(h, 1, 9)\n"
      "print ObjGet(h, 2, 3)\n"
      "print ObjGet(h, 7), ObjGetOk()\n"
      "print ObjGet(h, 1), ObjGetOk()\n"
      "try { ObjGet(h, 2) } except (1) { print GetExceptionCode() == 0xE0000006 }\n"
      "print ObjSetName(h, \"thing\")\n"
      "print ObjGetName(h)\n"
      "print ObjGetClass(h)\n"
      "print ObjGetClassIndex(\"OBJ_TESTTHING\")\n"
      "g = ObjCreate(900, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20);\n"
      "print ObjGet(g, 5)\n"
      "print ObjGetFirst(h, \"OBJ_LAYER\"), ObjGetNext(h)\n"
      "print ObjGetFirst(0, \"OBJ_TESTTHING\") == h, ObjGetNext(0, \"OBJ_TESTTHING\") == g\n"
      "print ObjGetNext(0, \"OBJ_TESTTHING\")\n"
      "print ObjDestroy(g), ObjDestroy(h)\n"
      "print ObjGet(h, 1), ObjGetOk(), ObjGetClass(h)\n");
  EXPECT_EQ(out,
            "    5.0000 \n    1.0000 \n   27.0000 \n    0.0000 \n    0.0000 \n    9.0000 \n    1.0000 \n"
            "    1.0000 \n    1.0000 \nthing\nOBJ_TESTTHING\n  900.0000 \n   20.0000 \n"
            " 1001.0000 \n    0.0000 \n    1.0000 \n    1.0000 \n    0.0000 \n    1.0000 \n    1.0000 \n"
            "    0.0000 \n    0.0000 \n\n");
}

// An object that refuses with a reason in the interface's words (the
// system's text, UTF-8, as x_said gives it), holding a letter Windows-1252
// has ("ä") and one it lacks ("Ω"). Set 1 refuses with an error code (the
// reason goes into the script's error), set 2 and a rename fail as their
// method fails (0, no code; the reason is said beside the answer).
constexpr int kRefuserType = 902;
const char* const kReason = "der Name enth\xC3\xA4lt \"\xCE\xA9\"";
intptr_t refuser_callback(void* object, int message, int method, Datum*, ObjStatus* st) {
  static int made = 0;
  switch (message) {
    case OBJ_MSG_CREATE: return objreg_create_handle(kRefuserType, &made, nullptr);
    case OBJ_MSG_DESTROY: objreg_destroy_handle(objreg_find_handle(object)); return 1;
    case OBJ_MSG_SET:
      if (method == 1) return objreg_refuse(st, int32_t(0xE0000009u), kReason);
      if (method == 2) return objreg_refuse(st, 0, kReason);
      return 1;
    case OBJ_MSG_NAME_CHANGED: return objreg_refuse(st, 0, kReason);
    default: return 0;
  }
}

struct LogLine {
  int kind;
  std::string text;
};
std::vector<LogLine> g_log;
void keep_log(int kind, const char* source, const char* text) {
  g_log.push_back({kind, std::string(source ? source : "") + (source ? ": " : "") + text});
}

// A refusal's reason is converted once on each way: into the script's error
// text (Windows-1252: "ä" its byte, "Ω" the lost-character byte that shows
// as '?'), and back for the event log (UTF-8, never "Ã¤"); a refusal without
// an error code answers 0, the script goes on, and the log has the reason
// as it came (UTF-8, "Ω" whole).
TEST_F(Host, ARefusalsReasonReachesTheErrorAndTheLogOnce) {
  ASSERT_EQ(objreg_register_type(kRefuserType, "OBJ_TESTREFUSER", refuser_callback), 1);
  g_log.clear();
  const x_log_handler before = x_log_set_handler(keep_log);
  EXPECT_EQ(run("h = ObjCreate(\"OBJ_TESTREFUSER\"); ObjSetName(h, \"alt\");\n"), "");
  g_log.clear();  // the first name is refused too

  ExceptionInfo* info = nullptr;
  EXPECT_EQ(ql_eval(ctx, "ObjSet(h, 1, 5)", &info), 0xE0000009u);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->message, "ObjSet: der Name enth\xE4lt \"\x1A\": parameter format incorrect");
  free_exception_info(info);

  // The console takes the script's text (the host shows 0x1A as '?').
  EXPECT_NE(run("ObjSet(h, 1, 5)\n").find(">>> (E0000009) ObjSet: der Name enth\xE4lt \"\x1A\": parameter format incorrect\n"),
            std::string::npos);
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0].kind, X_REPORT_ERROR);
  EXPECT_NE(g_log[0].text.find("ObjSet: der Name enth\xC3\xA4lt \"?\": parameter format incorrect"), std::string::npos)
      << g_log[0].text;

  struct Case {
    const char* script;
    const char* out;
    const char* said;
  } cases[] = {
      {"print ObjSet(h, 2, 5); print 7\n", "    0.0000 \n    7.0000 \n", "ObjSet: "},
      {"print ObjSetName(h, \"neu\"); print ObjGetName(h)\n", "    0.0000 \n\n", "ObjSetName: "},
      {"print ObjSet(h, 3, 5)\n", "    1.0000 \n", nullptr},
  };
  for (const Case& c : cases) {
    g_log.clear();
    EXPECT_EQ(run(c.script), c.out) << c.script;
    if (!c.said) {
      EXPECT_TRUE(g_log.empty()) << c.script;
      continue;
    }
    ASSERT_EQ(g_log.size(), 1u) << c.script;
    EXPECT_EQ(g_log[0].kind, X_REPORT_WARNING) << c.script;
    EXPECT_EQ(g_log[0].text, std::string(c.said) + kReason) << c.script;
  }
  x_log_set_handler(before);
}

// Objects that hold others, as layers hold blocks: a held one that is
// destroyed leaves its holder; a holder takes its members with it.
struct Box {
  Box* holder = nullptr;
  std::vector<Box*> members;
};
constexpr int kBoxType = 901;
int g_boxes = 0;

void free_box(Box* b) {
  for (Box* m : b->members) free_box(m);
  objreg_destroy_handle(objreg_find_handle(b));
  delete b;
  --g_boxes;
}

intptr_t box_callback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* b = static_cast<Box*>(object);
  switch (message) {
    case OBJ_MSG_CREATE:
      ++g_boxes;
      return objreg_create_handle(kBoxType, new Box, nullptr);
    case OBJ_MSG_DESTROY:
      if (b->holder) std::erase(b->holder->members, b);
      free_box(b);
      return 1;
    case OBJ_MSG_SET: {  // 1: takes the box of the handle given
      if (method != 1 || st->nargs != 1) return 0;
      auto* m = static_cast<Box*>(objreg_lookup_typed(int(args[1].u.m.re[1]), "OBJ_TESTBOX"));
      if (!m || m->holder || m == b) return 0;
      m->holder = b;
      b->members.push_back(m);
      return 1;
    }
    default: return 0;
  }
}

// The objects a context's scripts made and left are freed with the context,
// each once: those held by other such objects go with their holder, those
// destroyed already are not freed again, those made in an evaluation count
// as the script's own. What the host made stays the host's.
TEST_F(Host, ObjectsTheScriptsLeftGoWithTheContext) {
  ASSERT_EQ(objreg_register_type(kBoxType, "OBJ_TESTBOX", box_callback), 1);
  g_boxes = 0;
  int host = 0;
  ASSERT_EQ(objreg_call_type(kBoxType, OBJ_MSG_CREATE, 0, nullptr, nullptr, nullptr), 1);
  host = objreg_next_handle(kBoxType, 0);
  ASSERT_GT(host, 0);
  EXPECT_EQ(run("a = ObjCreate(\"OBJ_TESTBOX\"); b = ObjCreate(\"OBJ_TESTBOX\"); ObjSet(b, 1, a);\n"
                "c = ObjCreate(\"OBJ_TESTBOX\"); ObjSet(a, 1, c);\n"
                "d = ObjCreate(\"OBJ_TESTBOX\"); ObjDestroy(d);\n"
                "for (i in 1:200) { ObjDestroy(ObjCreate(\"OBJ_TESTBOX\")); }\n"
                "eval(\"e = ObjCreate(\\\"OBJ_TESTBOX\\\")\");\n"),
            "");
  EXPECT_EQ(g_boxes, 5);
  ql_destroy(ctx);
  ctx = nullptr;
  EXPECT_EQ(g_boxes, 1);
  EXPECT_EQ(objreg_next_handle(kBoxType, 0), host);
  EXPECT_EQ(objreg_call(host, OBJ_MSG_DESTROY, 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(g_boxes, 0);
}

std::vector<int> g_busy;
void record_busy(ScriptContext*, int state) {
  if (state >= 4) g_busy.push_back(state);
}

TEST_F(Host, RootDirectoryAndWaitCursor) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string dir(exe);
  dir.resize(dir.rfind('/') + 1);
  EXPECT_EQ(run("print GetRootDirectory()"), dir + "\n");
  // the wait cursor is the host's business: it hears of changes only
  g_busy.clear();
  ql_set_busy_callback(ctx, record_busy);
  run("ShowWaitCursor(1);\nShowWaitCursor(2);\neval(\"ShowWaitCursor(0)\");\nShowWaitCursor(0);");
  EXPECT_EQ(g_busy, (std::vector<int>{4, 5}));
}

// A host function that calls back through the current context while an
// evaluation child runs: the child holds the symbols then.
Datum* host_probe(Datum* args, CallInfo* ci) {
  CallInfo inner{0, 1, 1, nullptr};
  Datum* in = ql_CopyDatum(&args[1]);
  Datum* out = nullptr;
  if (!vn_ExecuteFunction("twice", in, &out, &inner)) {
    ql_FreeArgs(in, nullptr, &inner);
    ci->error = inner.error;
    return nullptr;
  }
  Datum* r = ql_CopyDatum(&out[1]);
  ql_FreeArgs(in, out, &inner);
  return r;
}

TEST_F(Host, CallsBackIntoTheCurrentContextDuringEvaluation) {
  ASSERT_EQ(ql_register_builtin(ctx, "host_probe", host_probe, 1, 1, 0), 1);
  run("def twice(v) { return 2 * v }");
  EXPECT_EQ(ql_eval(ctx, "probe = host_probe(21)", nullptr), 0u);
  EXPECT_EQ(run("print probe"), "   42.0000 \n");
  // two children deep
  EXPECT_EQ(ql_eval(ctx, "eval(\"probe = host_probe(probe)\")", nullptr), 0u);
  EXPECT_EQ(run("print probe"), "   84.0000 \n");
}

TEST_F(Host, ExecuteMethodRunsAScriptFunctionOnTheValueStack) {
  run("def twice(v) { return 2 * v }");
  Datum v{};
  ASSERT_EQ(ql_Number(&v, 5), 1);
  ql_push(ctx, v);
  ql_execute_method(ctx, "twice", 1);
  Datum r{};
  ql_pop(&r, ctx);
  EXPECT_EQ(r.type, DT_REAL_SCALAR);
  EXPECT_EQ(r.u.num, 10);
  try {
    ql_execute_method(ctx, "no_method", 0);
    ADD_FAILURE() << "no error";
  } catch (const x_exception& e) {
    EXPECT_EQ(e.code, 0xE0000122u);
  }
}

std::string copy_file(const std::string& from, const std::string& to) {
  FILE* in = std::fopen(from.c_str(), "rb");
  FILE* out = std::fopen(to.c_str(), "wb");
  char buf[65536];
  size_t n;
  while (in && out && (n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
  if (in) std::fclose(in);
  if (out) std::fclose(out);
  return to;
}

TEST_F(Host, LibrariesAreFoundByPathByLibPathButNeverInTheWorkingDirectory) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string bin(exe);
  bin.resize(bin.rfind('/'));
  char tmpl[] = "/tmp/sl_ext_libXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::string original = bin + "/liblm_testext.so";
  std::string on_path = copy_file(original, dir + "/liblm_onpath.so");
  std::string here = copy_file(original, dir + "/liblm_cwdonly.so");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  unsetenv("QUILLET_LIBPATH");
  // the working directory is searched only when the name says so
  EXPECT_EQ(run("print loadlib(\"lm_cwdonly\")"), "    0.0000 \n");
  EXPECT_EQ(run("print loadlib(\"./liblm_cwdonly.so\")"), "   12.0000 \n");
  EXPECT_EQ(run("print loadlib(\"lm_onpath\")"), "    0.0000 \n");
  setenv("QUILLET_LIBPATH", ("/nonexistent::" + dir).c_str(), 1);
  EXPECT_EQ(run("print loadlib(\"lm_onpath.dll\")"), "   12.0000 \n");
  unsetenv("QUILLET_LIBPATH");
  EXPECT_EQ(run("print ext_upper(\"ok\")"), "OK\n");
  ASSERT_EQ(chdir(cwd), 0);
  unlink(on_path.c_str());
  unlink(here.c_str());
  rmdir(dir.c_str());
}

TEST_F(Host, RunningOutOfMemoryFailsCleanly) {
  run("def mul(a, b) { return a * b }\nkept = 7");
  for (long after = 0; after < 60; ++after) {
    x_malloc_fail_after(after);
    uint32_t code = ql_eval(ctx, "t = [1, 2, 3] + kept", nullptr);
    Datum* args = ql_build_params(nullptr, "dd", 6.0, 7.0);
    CallInfo ci{0, 2, 1, nullptr};
    Datum* res = nullptr;
    int ok = args ? vn_ExecuteFunction_2(ctx, "mul", args, &res, &ci) : 0;
    x_malloc_fail_after(-1);
    if (ok) EXPECT_EQ(res[1].u.m.re[1], 42);
    else EXPECT_EQ(res, nullptr);
    if (args) ql_FreeArgs(args, res, &ci);
    (void)code;
  }
  // the context survived every failure
  EXPECT_EQ(ql_eval(ctx, "t = kept * 6", nullptr), 0u);
  EXPECT_EQ(call("mul", {6, 7}), 42);
  EXPECT_EQ(run("print t"), "   42.0000 \n");
}

}  // namespace
