// C interface of the interpreter: values, the value stack, buffered output,
// the diary and host callbacks, where scripts cannot reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lm_sl/quillet.h"
#include "xlib/x_utf8.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"

namespace {

struct Captured {
  std::vector<std::string> pieces;
  std::string all() const {
    std::string s;
    for (auto& p : pieces) s += p;
    return s;
  }
};
Captured* g_out = nullptr;
void capture(ScriptContext*, const char* text, int n) { g_out->pieces.emplace_back(text, size_t(n)); }

struct Context : ::testing::Test {
  ScriptContext* ctx = nullptr;
  Captured out;
  void SetUp() override {
    ctx = ql_create();
    ASSERT_NE(ctx, nullptr);
    g_out = &out;
    ql_set_output_callback(ctx, capture);
    ql_set_abortable(ctx, 1);
  }
  void TearDown() override {
    ql_destroy(ctx);
    g_out = nullptr;
  }
  std::string run(const char* text) {
    out.pieces.clear();
    ql_load_text(ctx, text);
    ql_run(ctx);
    return out.all();
  }
};

TEST(Values, ElementsAreColumnMajorAndOneBased) {
  MatrixDesc m{};
  ASSERT_EQ(vn_AllocRealMatrix(&m, 2, 3), 1);
  EXPECT_EQ(m.count, 6);
  for (int k = 1; k <= 6; ++k) m.re[k] = k;
  // element (2, 3) is number 2 + (3 - 1) * 2 = 6, the last one
  EXPECT_EQ(m.re[2 + (3 - 1) * m.rows], 6);
  vn_FreeRealMatrix(&m);
  EXPECT_EQ(m.elems, nullptr);
}

TEST(Values, StringMatrixStartsEmptyAndFreeSkipsNull) {
  MatrixDesc m{};
  ASSERT_EQ(vn_AllocStringMatrix(&m, 1, 3), 1);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(m.str[k], nullptr);
  m.str[2] = ql_StrDup("middle");
  vn_FreeStringMatrix(&m);  // LeakSanitizer checks the string went too
}

// A new object matrix that nobody fills (an empty reference) is freed
// without touching a stale slot; fresh memory under the sanitizer is never
// zero, so a slot left unset shows here.
TEST(Values, ObjectMatrixStartsEmptyAndFreeSkipsNull) {
  MatrixDesc m{};
  ASSERT_EQ(vn_AllocObjectMatrix(&m, 2, 3), 1);
  for (int k = 0; k <= 6; ++k) EXPECT_EQ(m.obj[k], nullptr);
  vn_FreeObjectMatrix(&m);
}

TEST(Values, VariantElementsStartAsRealZero) {
  MatrixDesc m{};
  ASSERT_EQ(vn_AllocVariantMatrix(&m, 2, 2), 1);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(m.var[k].type, DT_REAL_MATRIX);
    EXPECT_EQ(m.var[k].v.re, 0.0);
  }
  vn_FreeVariantMatrix(&m);
}

TEST(Values, FreeMatrixIgnoresValuesWithoutStorage) {
  Datum d{};
  for (int type : {DT_REAL_SCALAR, DT_REFERENCE, DT_FUNCTION_REF, DT_UNDEFINED}) {
    d.type = type;
    d.u.ptr = &d;
    vn_FreeMatrix(&d);
    EXPECT_EQ(d.u.ptr, &d);
  }
}

TEST(Values, ConstructorsGiveOneBasedRecords) {
  Datum* two = CreateNumber2(1, 2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two[1].type, DT_REAL_MATRIX);
  EXPECT_EQ(two[1].u.m.rows, 1);
  EXPECT_EQ(two[1].u.m.cols, 2);
  EXPECT_EQ(two[1].u.m.count, 2);
  EXPECT_EQ(two[1].u.m.re[2], 2);
  vn_FreeMatrix(&two[1]);
  x_free(two);

  Datum* s = CreateString("abc");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s[1].u.m.str[1], "abc");
  vn_FreeMatrix(&s[1]);
  x_free(s);

  Datum* n = ql_number(2.5);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n[1].type, DT_REAL_SCALAR);
  EXPECT_NE(n[1].ops, nullptr);
  x_free(n);
  Datum* c = CreateNumber(2.5);
  EXPECT_EQ(c[1].ops, nullptr);
  x_free(c);
}

// Every allocator and constructor gives its failure result when memory runs
// out, at every allocation it makes, and leaves nothing behind.
TEST(Values, OutOfMemoryGivesFailureResults) {
  for (long after = 0; after < 3; ++after) {
    MatrixDesc m{};
    x_malloc_fail_after(after);
    int ok = vn_AllocRealMatrix(&m, 100, 100);
    x_malloc_fail_after(-1);
    if (ok) vn_FreeRealMatrix(&m);
    else EXPECT_EQ(m.elems, nullptr);

    x_malloc_fail_after(after);
    Datum* s = CreateString("text");
    Datum* c = CreateComplex(1, 2);
    Datum* two = CreateNumber2(1, 2);
    x_malloc_fail_after(-1);
    for (Datum* d : {s, c, two}) {
      if (!d) continue;
      vn_FreeMatrix(&d[1]);
      x_free(d);
    }
  }
  x_malloc_fail_after(0);
  EXPECT_EQ(ql_number(1), nullptr);
  EXPECT_EQ(CreateString("x"), nullptr);
  MatrixDesc m{};
  EXPECT_EQ(vn_AllocStringMatrix(&m, 2, 2), 0);
  EXPECT_EQ(vn_AllocObjectMatrix(&m, 2, 2), 0);
  EXPECT_EQ(vn_AllocVariantMatrix(&m, 2, 2), 0);
  EXPECT_EQ(vn_AllocComplexMatrix(&m, 2, 2), 0);
  x_malloc_fail_after(-1);
}

TEST(Values, CreateFailsCleanlyWithoutMemory) {
  for (long after = 0; after < 40; ++after) {
    x_malloc_fail_after(after);
    ScriptContext* ctx = ql_create();
    x_malloc_fail_after(-1);
    ql_destroy(ctx);  // null or a whole context; never a half-built one
  }
}

int g_released = 0;
void count_release(void*) { ++g_released; }

TEST(Values, SharedAutomationObjectLivesUntilLastCount) {
  ql_set_auto_release(count_release);
  g_released = 0;
  auto* ref = static_cast<AutoObjectRef*>(x_malloc(sizeof(AutoObjectRef)));
  ref->object = &g_released;
  ref->refs = 2;
  MatrixDesc a{}, b{};
  ASSERT_EQ(vn_AllocObjectMatrix(&a, 1, 1), 1);
  ASSERT_EQ(vn_AllocObjectMatrix(&b, 1, 1), 1);
  a.obj[1] = ref;
  b.obj[1] = ref;
  vn_FreeObjectMatrix(&a);
  EXPECT_EQ(g_released, 0);
  vn_FreeObjectMatrix(&b);
  EXPECT_EQ(g_released, 1);
  ql_set_auto_release(nullptr);
}

TEST_F(Context, PushTakesOnlyValueTypesAndRawPushTakesAll) {
  Datum d{};
  d.type = DT_REFERENCE;
  ql_push(ctx, d);
  d.type = DT_SCRIPT_FUNCTION;
  ql_push(ctx, d);
  Datum out{};
  ql_pop(&out, ctx);
  EXPECT_EQ(out.type, DT_UNDEFINED);  // nothing was pushed

  d.type = DT_SCRIPT_FUNCTION;
  d.scratch[0] = 42;
  Datum* top = push(ctx, d);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->scratch[0], 42);
  ql_pop(&out, ctx);
  EXPECT_EQ(out.type, DT_SCRIPT_FUNCTION);

  Datum n{};
  n.type = DT_REAL_SCALAR;
  n.u.num = 3;
  ql_push(ctx, n);
  ql_pop(&out, ctx);
  EXPECT_NE(out.ops, nullptr);
}

TEST_F(Context, PushRefusesAFullStack) {
  Datum n{};
  n.type = DT_REAL_SCALAR;
  int pushed = 0;
  while (push(ctx, n)) ++pushed;
  EXPECT_EQ(pushed, 255);
  ql_push(ctx, n);  // no write past the stack
  Datum out{};
  for (int i = 0; i < pushed; ++i) ql_pop(&out, ctx);
}

TEST_F(Context, LongTextReachesOutputInPiecesAfterEarlierText) {
  ql_outstring_buffered(ctx, "early ");
  std::string long_text(1000, 'x');
  EXPECT_EQ(ql_outstring_buffered(ctx, long_text.c_str()), 1000);
  ASSERT_EQ(out.pieces.size(), 3u);
  EXPECT_EQ(out.pieces[0], "early ");
  EXPECT_EQ(out.pieces[1].size(), 510u);
  EXPECT_EQ(out.pieces[2].size(), 490u);
}

TEST_F(Context, BufferIsFlushedBeforeItWouldOverflow) {
  std::string a(300, 'a'), b(250, 'b');
  ql_outstring_buffered(ctx, a.c_str());
  EXPECT_TRUE(out.pieces.empty());
  ql_outstring_buffered(ctx, b.c_str());
  ASSERT_EQ(out.pieces.size(), 1u);
  EXPECT_EQ(out.pieces[0], a);
  ql_flush_buffer(ctx);
  ASSERT_EQ(out.pieces.size(), 2u);
  EXPECT_EQ(out.pieces[1], b);
  EXPECT_EQ(ql_outstring_buffered(ctx, nullptr), 0);
}

int g_abort_calls = 0;
int always_abort(ScriptContext*) { return ++g_abort_calls; }

TEST_F(Context, AbortStopsLongOutputBetweenPieces) {
  g_abort_calls = 0;
  ql_set_abort_callback(ctx, always_abort);
  std::string long_text(1500, 'y');
  EXPECT_EQ(ql_outstring_buffered(ctx, long_text.c_str()), -1);
  EXPECT_EQ(out.pieces.size(), 1u);
  ql_set_abortable(ctx, 0);
  EXPECT_EQ(ql_abort(ctx), 0);  // a context that is not abortable is never interrupted
}

TEST_F(Context, DiaryCopiesOutputAndRefusesASecondFile) {
  std::string path = ::testing::TempDir() + "quillet_diary.txt";
  std::remove(path.c_str());
  EXPECT_EQ(ql_set_diary_file(ctx, path.c_str()), 1);
  EXPECT_EQ(ql_set_diary_file(ctx, path.c_str()), 0);
  run("1 + 2\n");
  EXPECT_EQ(ql_set_diary_file(ctx, nullptr), 1);
  EXPECT_EQ(ql_set_diary_file(ctx, nullptr), 0);
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "1 + 2\n    3.0000 \n");
  // a second diary appends
  EXPECT_EQ(ql_set_diary_file(ctx, path.c_str()), 1);
  run("4\n");
  ql_set_diary_file(ctx, nullptr);
  std::ifstream g(path);
  std::stringstream all;
  all << g.rdbuf();
  EXPECT_EQ(all.str(), "1 + 2\n    3.0000 \n4\n    4.0000 \n");
  std::remove(path.c_str());
}

TEST_F(Context, NotAbortableHidesReportsButNotDirectOutput) {
  ql_set_abortable(ctx, 0);
  EXPECT_EQ(run("1 +\nx = \"a\" + 1\n"), "\n\n");  // only the plain line breaks remain
  out.pieces.clear();
  vn_OutString("direct");
  EXPECT_EQ(out.all(), "direct");
}

Datum* boom(Datum*, CallInfo* ci) { vn_Error(ci->ctx, "100%s done %n"); }

Datum* kind_of_arg(Datum* args, CallInfo* ci) {
  Datum* r = ql_number(args[1].type);
  if (!r) ci->error = int32_t(0xE0000002);
  return r;
}

Datum* scale_in_place(Datum* args, CallInfo*) {
  args[1].u.m.re[1] *= 10;
  return ql_number(0);
}

TEST_F(Context, ErrorTextsAreNeverFormats) {
  ql_register_builtin(ctx, "boom", boom, 0, 1, 0);
  std::string o = run("boom()\n[1, 2] % 0\n");
  EXPECT_NE(o.find(">>> 100%s done %n\n"), std::string::npos) << o;
}

TEST_F(Context, ScalarArgumentsFollowTheBuiltinFlag) {
  ql_register_builtin(ctx, "kind_m", kind_of_arg, 1, 1, 0);
  ql_register_builtin(ctx, "kind_s", kind_of_arg, 1, 1, 1);
  EXPECT_EQ(run("kind_m(5)\nkind_s(5)\n"), "  257.0000 \n  264.0000 \n");
}

TEST_F(Context, VariablesArePassedByReference) {
  ql_register_builtin(ctx, "scale", scale_in_place, 1, 1, 0);
  EXPECT_EQ(run("x = 2;\nscale(x);\nx\ny = 3;\nscale(y + 0);\ny\n"), "   20.0000 \n    3.0000 \n");
}

TEST_F(Context, SymbolListShowsValuesAndFunctionsOnly) {
  run("a = 1;\ns = \"text\";\n");
  int n = vn_GetSymbolNames(ctx, nullptr, 1);
  std::vector<SymbolInfo> info(static_cast<size_t>(n));
  ASSERT_EQ(vn_GetSymbolNames(ctx, info.data(), 0), n);
  bool saw_a = false, saw_s = false;
  for (const SymbolInfo& r : info) {
    EXPECT_STRNE(r.name, "while");  // keywords are not listed
    if (!std::strcmp(r.name, "a")) saw_a = r.kind == 1 && r.size == 8;
    if (!std::strcmp(r.name, "s")) saw_s = r.kind == 4 && r.size == 4;
  }
  EXPECT_TRUE(saw_a);
  EXPECT_TRUE(saw_s);
}

TEST_F(Context, SymbolListNamesEveryBuiltInOnce) {
  // built-ins no script has reached are listed as well, and reaching one
  // later does not list it twice
  auto list = [&] {
    std::vector<SymbolInfo> info(static_cast<size_t>(vn_GetSymbolNames(ctx, nullptr, 1)));
    EXPECT_EQ(vn_GetSymbolNames(ctx, info.data(), 0), int(info.size()));
    return info;
  };
  auto count = [](const std::vector<SymbolInfo>& info, const char* name, int kind) {
    return std::count_if(info.begin(), info.end(),
                         [&](const SymbolInfo& r) { return !std::strcmp(r.name, name) && r.kind == kind; });
  };
  std::vector<SymbolInfo> first = list();
  EXPECT_EQ(count(first, "obj_info", 16), 1);
  EXPECT_EQ(count(first, "version", 16), 1);
  run("x = 1;\nobj_info(obj_create());\n");
  std::vector<SymbolInfo> again = list();
  EXPECT_EQ(count(again, "obj_info", 16), 1);
  EXPECT_EQ(count(again, "x", 1), 1);
  EXPECT_EQ(again.size(), first.size() + 1);
}

TEST_F(Context, DefinesCanBeInstalledAndDeleted) {
  ql_install_define(ctx, "N", "7");
  EXPECT_STREQ(ql_lookup_define(ctx, "N"), "7");
  EXPECT_EQ(run("N * 2\n"), "   14.0000 \n");
  EXPECT_EQ(ql_delete_define(ctx, "N"), 1);
  EXPECT_EQ(ql_delete_define(ctx, "N"), 0);
  EXPECT_EQ(ql_lookup_define(ctx, "N"), nullptr);
}

TEST_F(Context, LoadOfAMissingFileLeavesTheInputAlone) {
  EXPECT_EQ(ql_load(ctx, "/nonexistent/file.vn"), 0);
  EXPECT_EQ(ql_run(ctx), 0);
}

TEST_F(Context, ErrorCountFollowsUncaughtErrors) {
  EXPECT_EQ(ql_error_count(ctx), 0);
  run("1\n");
  EXPECT_EQ(ql_error_count(ctx), 0);
  run("1 +\n");
  EXPECT_EQ(ql_error_count(ctx), 1);
}

std::vector<std::string> g_log_rows;
void record_log(int kind, const char* source, const char* text) {
  g_log_rows.push_back(std::to_string(kind) + "|" + (source ? source : "-") + "|" + text);
}

// The desktop's event window shows where an entry comes from in a column of
// its own: the interpreter's errors and warnings name it as their source.
TEST_F(Context, LoggedErrorsAndWarningsNameTheInterpreterAsSource) {
  g_log_rows.clear();
  x_log_handler old = x_log_set_handler(record_log);
  run("1 +\n");
  run("def f() { return q; }\n");
  x_log_set_handler(old);
  ASSERT_FALSE(g_log_rows.empty());
  bool error = false, warning = false;
  for (const std::string& r : g_log_rows) {
    EXPECT_EQ(r.substr(1, 9), "|Quillet|") << r;
    error |= r[0] == '0' + X_REPORT_ERROR;
    warning |= r[0] == '0' + X_REPORT_WARNING && r.find(" q") != std::string::npos;
  }
  EXPECT_TRUE(error);
  EXPECT_TRUE(warning);
}

// A variable without a value read by a typed statement is one error, with
// its line; read inside a function typed at the prompt (which runs later,
// if ever) it is a warning naming the variable.
TEST_F(Context, AnUndefinedVariableTypedIsReportedOnce) {
  g_log_rows.clear();
  x_log_handler old = x_log_set_handler(record_log);
  run("nosuchvar1\n");
  x_log_set_handler(old);
  std::vector<std::string> told;
  for (const std::string& r : g_log_rows)
    if (r.find("undefined variable") != std::string::npos) told.push_back(r);
  ASSERT_EQ(told.size(), 1u) << (told.empty() ? "" : told.back());
  EXPECT_EQ(told[0][0], '0' + X_REPORT_ERROR) << told[0];
  EXPECT_NE(told[0].find("|line "), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("(E0000014) nosuchvar1: undefined variable"), std::string::npos) << told[0];
}

// Texts handed over (as the desktop and qlserver do): a read that runs is
// one error naming the variable; a read that never runs keeps the warning a
// file would give, naming it too; a read after the variable got its value
// in the same text is no fault at all.
TEST_F(Context, AnUndefinedVariableIsNamedOnceWhetherTheReadRunsOrNot) {
  const struct {
    const char* text;
    std::vector<std::string> want;  // kind and what the row holds
  } cases[] = {
      {"y = qq1 + 1\n", {"2:(E0000014) qq1: undefined variable"}},
      {"if (0) { z = ww1 }\n", {"3:undefined variable ww1"}},
      {"if (0) { z = ww2 } else { y = qq2 + 1 }\n",
       {"2:(E0000014) qq2: undefined variable", "3:undefined variable ww2"}},
      {"eval(\"vv1 = 2\"); z = vv1\n", {}},
      {"def f1() { return uu1 }\n", {"3:undefined variable uu1"}},
  };
  for (const auto& c : cases) {
    g_log_rows.clear();
    x_log_handler old = x_log_set_handler(record_log);
    run(c.text);
    x_log_set_handler(old);
    std::vector<std::string> told;
    for (const std::string& r : g_log_rows)
      if (r.find("undefined variable") != std::string::npos) told.push_back(r);
    ASSERT_EQ(told.size(), c.want.size()) << c.text << (told.empty() ? "" : told.back());
    for (size_t i = 0; i < told.size(); ++i) {
      const std::string& w = c.want[i];
      EXPECT_EQ(told[i][0], w[0]) << c.text << told[i];
      EXPECT_NE(told[i].find(w.substr(2)), std::string::npos) << c.text << told[i];
    }
  }
}

int abort_on_second_poll(ScriptContext*) { return ++g_abort_calls == 2; }
std::vector<int> g_busy;
void record_busy(ScriptContext*, int state) { g_busy.push_back(state); }

// A long loop is interrupted through the abort callback at its next poll
// and the context goes on with the next statement.
TEST_F(Context, AbortCallbackInterruptsALongLoop) {
  g_busy.clear();
  ql_set_busy_callback(ctx, record_busy);
  ql_set_abort_callback(ctx, abort_on_second_poll);
  g_abort_calls = 0;
  EXPECT_EQ(run("while (1) { }\n"), "\n>>> *** Interrupt ***\n\n");
  EXPECT_EQ(g_abort_calls, 2);
  EXPECT_NE(std::find(g_busy.begin(), g_busy.end(), 1), g_busy.end());
  EXPECT_NE(std::find(g_busy.begin(), g_busy.end(), 3), g_busy.end());
  ql_set_abort_callback(ctx, nullptr);
  EXPECT_EQ(run("print 7\n"), "    7.0000 \n");
}

// A loop whose body is only statements of numbers runs its turns at once,
// and still polls: it is interrupted, in a function and at the top level,
// with the variables as the turns before the poll left them.
TEST_F(Context, AbortCallbackInterruptsALongLoopOfNumberStatements) {
  ql_set_abort_callback(ctx, abort_on_second_poll);
  g_abort_calls = 0;
  run("def spin(n) { s = 0; for (i in 1:n) { s = s + i; t = s * 2; }; return s }\n");
  EXPECT_EQ(run("spin(200000000)\n"), "\n>>> *** Interrupt ***\n\nunwinding stack-frame of function: spin, line: 1\n");
  EXPECT_EQ(g_abort_calls, 2);
  g_abort_calls = 0;
  EXPECT_EQ(run("s = 0; t = 0; for (i in 1:200000000) { s = s + i; t = s * 2; }\n"), "\n>>> *** Interrupt ***\n\n");
  EXPECT_EQ(g_abort_calls, 2);
  ql_set_abort_callback(ctx, nullptr);
  EXPECT_EQ(run("print i > 1000, s == i * (i - 1) / 2, t == 2 * s\n"),
            "    1.0000 \n    1.0000 \n    1.0000 \n");
}

TEST_F(Context, QuietListingWritesOnlyTheStackUse) {
  EXPECT_EQ(run("def f(x) { return x + 1 }\n_dis(\"f\");\n"), "\n*** MaxStackUsed in (f) is (2) ***\n");
  std::string full = run("_dis(\"f\", 0);\n");
  EXPECT_NE(full.find("(35) filename()\n"), std::string::npos) << full;
  EXPECT_NE(full.find("(69) return\n"), std::string::npos) << full;
  EXPECT_EQ(run("_dis(\"nothing\")\n"), "    0.0000 \n");
}

TEST_F(Context, NameCachesResolveOncePerCallSite) {
  // the cache holds a symbol index: functions defined later still resolve
  EXPECT_EQ(run("def g() { return h() }\ndef h() { return 5 }\ng()\ng()\n"), "    5.0000 \n    5.0000 \n");
}

TEST(Errors, MessagesOfTheTable) {
  char buf[100];
  ql_get_exception_string(0xE0000110, buf);
  EXPECT_STREQ(buf, "16. parameter type incorrect");
  ql_get_exception_string(0xE0000025, buf);
  EXPECT_STREQ(buf, "index out of range");
  ql_get_exception_string(0xE00000FF, buf);
  EXPECT_STREQ(buf, "");
}

Datum* fail_in_function(Datum*, CallInfo* ci) { vn_Error(ci->ctx, "!plain text"); }
Datum* fail_named(Datum*, CallInfo* ci) { vn_Error(ci->ctx, "with name"); }

TEST_F(Context, ScriptErrorsOfExtensions) {
  ql_register_builtin(ctx, "plain", fail_in_function, 0, 1, 0);
  ql_register_builtin(ctx, "named", fail_named, 0, 1, 0);
  // inside a script function a text with "!" drops the function's name
  EXPECT_EQ(run("def f() { plain() }\nf()\n"),
            "\n>>> plain text\n\nunwinding stack-frame of function: f, line: 1\n");
  EXPECT_EQ(run("def g() { named() }\ng()\n"),
            "\n>>> g : with name\n\nunwinding stack-frame of function: g, line: 1\n");
}

std::vector<std::string> g_boxes;
void collect_box(int kind, const char* text) {
  if (kind == X_REPORT_MESSAGE_BOX) g_boxes.emplace_back(text);
}

TEST_F(Context, ErrorOutputModeThreeUsesOnlyTheMessageBox) {
  g_boxes.clear();
  x_set_report_handler(collect_box);
  EXPECT_EQ(run("config(\"ErrorOutput\", 3);\n\"a\" + 1\n"), "");
  x_set_report_handler(nullptr);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Line: 2\n(E000000B) +: operand type incorrect");
}

// Boxes take the system's UTF-8 from every caller: the error box converts
// the script's Windows-1252 message once, loadlib's failure box names the
// library as the system does.
Datum* fail_umlaut(Datum*, CallInfo* ci) { vn_Error(ci->ctx, "!Messung_\xE4 \xB0" "C"); }

TEST_F(Context, BoxTextsAreUtf8) {
  ql_register_builtin(ctx, "umlaut", fail_umlaut, 0, 1, 0);
  g_boxes.clear();
  x_set_report_handler(collect_box);
  run("config(\"ErrorOutput\", 3);\numlaut();\n");
  run("config(\"ErrorOutput\", 0);\nloadlib(\"Bibliothek_\xE4\");\n");
  x_set_report_handler(nullptr);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_NE(g_boxes[0].find("Messung_\xC3\xA4 \xC2\xB0" "C"), std::string::npos) << g_boxes[0];
  EXPECT_EQ(g_boxes[1].rfind("cannot load DLL 'Bibliothek_\xC3\xA4'", 0), 0u) << g_boxes[1];
}

TEST_F(Context, SyntaxErrorsNameTheUnbalancedBracket) {
  EXPECT_EQ(run("1 + 2)\n"), "\n>>> Line: 1\n>>> \"(\" missing brace\n\n");
  EXPECT_EQ(run("if (1) { 2 }\nelse { 3 }\n"), "    2.0000 \n\n>>> Line: 2\n>>> syntax error\n\n");
}

TEST(Text, Windows1252RoundTripsThroughUtf8) {
  const char cp[] = "\x80 \xE4\xF6\xFC \x93q\x94";
  char* utf8 = ql_cp1252_to_utf8(cp);
  EXPECT_STREQ(utf8, "\xE2\x82\xAC \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x80\x9Cq\xE2\x80\x9D");
  char* back = ql_utf8_to_cp1252(utf8);
  EXPECT_STREQ(back, cp);
  char* lossy = ql_utf8_to_cp1252("\xE2\x88\x9E");  // infinity has no byte in Windows-1252
  EXPECT_STREQ(lossy, "\x1A");  // the substitute byte, shown as '?'
  x_free(utf8);
  x_free(back);
  x_free(lossy);
}

// The interpreter converts by the base runtime's table: the five bytes
// Windows-1252 leaves unassigned come back from their C1 controls too.
TEST(Text, OneRuleForEveryByte) {
  for (int b = 1; b < 256; ++b) {
    const char one[2] = {char(b), 0};
    char* mine = ql_cp1252_to_utf8(one);
    char* base = x_locale_to_utf8(one);
    EXPECT_STREQ(mine, base) << b;
    char* back = ql_utf8_to_cp1252(mine);
    // 0x1A stands for a lost character and shows as '?'.
    EXPECT_STREQ(back, b == 0x1A ? "?" : one) << b;
    x_free(mine);
    x_free(base);
    x_free(back);
  }
}

}  // namespace

// Result records of a given shape for extension libraries.
TEST(Values, MatrixRecordsOfAShape) {
  Datum* r = CreateRealMatrix(2, 3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[1].type, DT_REAL_MATRIX);
  EXPECT_EQ(r[1].u.m.rows, 2);
  EXPECT_EQ(r[1].u.m.cols, 3);
  EXPECT_EQ(r[1].u.m.count, 6);
  vn_FreeMatrix(&r[1]);
  x_free(r);
  Datum* c = CreateComplexMatrix(1, 2);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[1].type, DT_COMPLEX_MATRIX);
  vn_FreeMatrix(&c[1]);
  x_free(c);
  Datum* s = CreateStringMatrix(2, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s[1].type, DT_STRING_MATRIX);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(s[1].u.m.str[k], nullptr);
  vn_FreeMatrix(&s[1]);
  x_free(s);
  EXPECT_EQ(CreateRealMatrix(-1, 2), nullptr);
  x_malloc_fail_after(0);
  EXPECT_EQ(CreateStringMatrix(1, 1), nullptr);
  x_malloc_fail_after(-1);
}
