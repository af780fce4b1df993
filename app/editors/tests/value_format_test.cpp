// The texts of script values in the variable window and the data tips: one
// table of values made by small scripts and the texts they must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <cstring>
#include <string>
#include <vector>

#include "editors/value_format.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/quillet.h"
#include "obj/objreg.h"
#include "xlib/x_mem.h"

namespace {

std::string g_out;
void capture(ScriptContext*, const char* text, int n) { g_out.append(text, size_t(n)); }

class ValueFormat : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ctx_ = ql_create();
    ql_set_output_callback(ctx_, capture);
    ql_set_abortable(ctx_, 1);
  }
  static void TearDownTestSuite() {
    ql_destroy(ctx_);
    ctx_ = nullptr;
  }
  static void Run(const std::string& script) {
    g_out.clear();
    ASSERT_TRUE(ql_load_text(ctx_, script.c_str()));
    ql_run(ctx_);
  }
  static Datum Global(const char* name) {
    Datum v{};
    EXPECT_TRUE(ql_get_global(ctx_, name, &v)) << name;
    return v;
  }
  static ScriptContext* ctx_;
};
ScriptContext* ValueFormat::ctx_ = nullptr;

// The two settings of the callers.
enum Mode { kWindow, kTip };
std::string Format(const Datum& v, const char* name, Mode mode) {
  return mode == kWindow ? FormatScriptValue(&v, name, true, 1, 160) : FormatScriptValue(&v, name, false, 40, 80);
}

std::string Numbers(int from, int to, const char* fmt) {
  std::string s;
  char b[64];
  for (int k = from; k <= to; ++k) {
    std::snprintf(b, sizeof b, fmt, k, k);
    s += b;
  }
  return s;
}

TEST_F(ValueFormat, ValuesMadeByScripts) {
  Run(
      "r1 = 2.5; r3 = [1, 2, 3; 4, 5, 6; 7, 8, 9]; v100 = 1:100; row5 = [1, 2, 3, 4, 5];"
      "wide = [1:6; 11:16]; col50 = (1:50)'; long = 1:200; big = 1e300; inf = 1/0; ninf = -1/0;"
      "s1 = \"a\\\"b\\nc\"; s3 = \"one\\ntwo\\tT\\nthree\"; sm = [\"a\", \"b\"; \"c\", \"d\"];"
      "c1 = 1+2i; cm = [1+2i, 3-1i; 5, 6i];"
      "vm = [1, \"two\", 3+1i];");
  Run("sline = \"" + std::string(200, 'x') + "\";");
  const struct {
    const char* var;
    Mode mode;
    std::string text;
  } cases[] = {
      {"r1", kWindow, "r1 = 2.5"},
      {"r1", kTip, "r1 = 2.5"},
      {"r3", kWindow, "r3[3;3] = [1, 2, 3; 4, 5, 6; 7, 8, 9]"},
      {"r3", kTip, "r3[3;3]\n [1;...] = [1, 2, 3]\n [2;...] = [4, 5, 6]\n [3;...] = [7, 8, 9]"},
      {"v100", kTip, "v100[1;100]" + Numbers(1, 20, "\n [1;%d] = %d") + "\n ..." + Numbers(80, 100, "\n [1;%d] = %d")},
      {"row5", kTip, "row5[1;5]" + Numbers(1, 5, "\n [1;%d] = %d")},
      {"wide", kTip, "wide[2;6]\n [1;...] = [1, 2, ..., 5, 6]\n [2;...] = [11, 12, ..., 15, 16]"},
      {"col50", kTip, "col50[50;1]" + Numbers(1, 20, "\n [%d;...] = [%d]") + "\n ..." + Numbers(30, 50, "\n [%d;...] = [%d]")},
      // The one-line listing cut after the element past the limit, then the row.
      {"long", kWindow, "long[1;200] = [" + Numbers(1, 39, "%d, ") + "40......]"},
      {"big", kWindow, "big = 1e+300"},
      {"big", kTip, "big = 1e+300"},
      {"inf", kTip, "inf = inf"},
      {"ninf", kWindow, "ninf = -inf"},
      {"s1", kWindow, "s1 = \"a\\\"b\\nc\""},
      {"s3", kTip, "s3 = \"one\ntwo    T\nthree\""},
      {"s3", kWindow, "s3 = \"one\\ntwo\\tT\\nthree\""},
      {"sline", kTip, "sline = \"" + std::string(77, 'x') + "...\""},
      {"sline", kWindow, "sline = \"" + std::string(160, 'x') + "\""},
      {"sm", kWindow, "sm[2;2] = [\"a\", \"b\"; \"c\", \"d\"]"},
      {"sm", kTip, "sm[2;2]\n [1;1] = \"a\"\n [2;1] = \"c\"\n [1;2] = \"b\"\n [2;2] = \"d\""},
      {"c1", kWindow, "c1 = 1+2i"},
      {"cm", kWindow, "cm[2;2] = [1+2i, 3+-1i;5+0i, 0+6i]"},
      {"cm", kTip, "cm[2;2]\n [1;1] = 1+2i\n [2;1] = 5+0i\n [1;2] = 3+-1i\n [2;2] = 0+6i"},
      {"vm", kWindow, "vm[1;3] = [1, \"two\", 3+1i]"},
      {"vm", kTip, "vm[1;3]\n [1;1] = 1\n [1;2] = \"two\"\n [1;3] = 3+1i"},
  };
  for (const auto& c : cases) {
    Datum v = Global(c.var);
    EXPECT_EQ(Format(v, c.var, c.mode), c.text) << c.var << (c.mode == kWindow ? " (window)" : " (tip)");
  }
}

// Values no script assignment makes: undefined, handles, automation objects.
TEST_F(ValueFormat, BuiltValues) {
  Datum undef{};
  undef.type = DT_UNDEFINED;
  EXPECT_EQ(Format(undef, "u", kWindow), "u=???undefined???");
  EXPECT_EQ(Format(undef, "u", kTip), "u=???undefined???");
  // A handle shows its type in a tip; in the window only as a 1 x 1 matrix.
  objreg_register_type(OBJ_LAYER, "OBJ_LAYER", nullptr);
  int h = objreg_create_handle(OBJ_LAYER, &undef, nullptr);
  Datum scalar{};
  scalar.type = DT_REAL_SCALAR;
  scalar.u.num = h;
  const std::string n = std::to_string(h);
  EXPECT_EQ(Format(scalar, "hl", kTip), "hl = " + n + " or OBJ_LAYER");
  EXPECT_EQ(Format(scalar, "hl", kWindow), "hl = " + n);
  Datum* m = CreateRealMatrix(1, 1);
  ASSERT_TRUE(m);
  m[1].u.m.re[1] = h;
  EXPECT_EQ(Format(m[1], "hl", kWindow), "hl = " + n + " or OBJ_LAYER");
  // Whole numbers outside 32 bits are never taken for handles.
  m[1].u.m.re[1] = h + 4294967296.0;
  EXPECT_EQ(Format(m[1], "hl", kTip), "hl = 4.29497e+09");
  vn_FreeMatrix(&m[1]);
  x_free(m);
  objreg_destroy_handle(h);
  // Names are cut to 40 characters; other types show the name alone.
  scalar.u.num = 0.5;
  EXPECT_EQ(Format(scalar, std::string(50, 'n').c_str(), kWindow), std::string(40, 'n') + " = 0.5");
  Datum fn{};
  fn.type = DT_COLON;
  EXPECT_EQ(Format(fn, "f", kTip), "f=");
  // Automation objects by the identity value the automation library gives.
  SetAutomationIdentity([](const void*) -> uint32_t { return 0xAB; });
  Datum obj{};
  obj.type = DT_OBJECT_MATRIX;
  ASSERT_TRUE(vn_AllocObjectMatrix(&obj.u.m, 1, 2));
  AutoObjectRef ref{&obj, 1};
  obj.u.m.obj[1] = &ref;
  obj.u.m.obj[2] = nullptr;
  EXPECT_EQ(Format(obj, "a", kWindow), "a[1;2] = [ActiveX object  0x000000AB,  0x00000000]");
  EXPECT_EQ(Format(obj, "a", kTip), "a[1;2]\n [1;1] = (ActiveX object at 0x000000AB)\n [1;2] = (ActiveX object at 0x00000000)");
  obj.u.m.count = 1;
  EXPECT_EQ(Format(obj, "a", kTip), "a = (ActiveX object at X0x000000AB)");
  obj.u.m.count = 2;
  obj.u.m.obj[1] = nullptr;
  vn_FreeObjectMatrix(&obj.u.m);
  SetAutomationIdentity(nullptr);
}

TEST_F(ValueFormat, Tips) {
  Run(
      "#define WIDTH   42  \n"
      "def area(w, h) { return w * h; }\n"
      "m = obj_create(); m.a = obj_create(); m.a.b = [1, 2, 3]; m.x = 5; m.s = \"t\";\n"
      "obj_set_at(m, 7, \"seven\");\n"
      "many = obj_create();\n" + [] {
        std::string s;
        char line[80];
        for (int k = 1; k <= 25; ++k) {
          std::snprintf(line, sizeof line, "obj_set_at(many, \"k%02d\", %d);\n", k, k);
          s += line;
        }
        return s;
      }() +
      "def fmt_it(self) { return \"formatted\"; }\n"
      "def fmt_bad(self) { return undefined_name_here; }\n"
      "f = obj_create(); obj_set_methods(f, [. __format__ = \"fmt_it\"]);\n"
      "bad = obj_create(); obj_set_methods(bad, [. __format__ = \"fmt_bad\"]); bad.q = 1;\n"
      "num = 3; txt = \"abc\";\n");
  ASSERT_TRUE(g_out.find("rror") == std::string::npos) << g_out;
  const std::string mAddr = [] {
    Datum v = Global("m");
    char b[40];
    std::snprintf(b, sizeof b, "0x%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(v.u.gc)));
    return std::string(b);
  }();
  const struct {
    const char* word;
    int position;
    std::string tip;
  } cases[] = {
      {"WIDTH", 0, "#define WIDTH 42"},
      {"area", 1, "area(w, h);"},
      {"num", 0, "num = 3"},
      {"txt", 0, "txt = \"abc\""},
      {"nothing_named_so", 0, ""},
      {"f", 0, "formatted"},
      // The mouse on each piece of a dotted path.
      {"m.a.b", 4, "m.a.b[1;3]\n [1;1] = 1\n [1;2] = 2\n [1;3] = 3"},
      {"m.x", 2, "m.x = 5"},
      {"m.nokey", 2, ""},
      {"num.x", 4, "num.x=???undefined???"},
      {"nothing.x", 4, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetVariableTipText(ctx_, c.word, c.position), c.tip) << c.word << " at " << c.position;
  }
  // The map listing: number keys, then string keys, each with its value.
  std::string listing = GetVariableTipText(ctx_, "m", 0);
  EXPECT_EQ(listing.substr(0, listing.find('\n')), "m (object at " + mAddr + ")");
  EXPECT_NE(listing.find("\n [7] = \"seven\""), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n x = 5"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n a=(object at 0x"), std::string::npos) << listing;
  EXPECT_EQ(GetVariableTipText(ctx_, "m.a.b", 0), listing);
  std::string mid = GetVariableTipText(ctx_, "m.a.b", 2);
  EXPECT_EQ(mid.substr(0, mid.find(' ')), "m.a");
  EXPECT_NE(mid.find("\n b[1;3] = [1, 2, 3]"), std::string::npos) << mid;
  // 25 string keys: 20 listed.
  std::string many = GetVariableTipText(ctx_, "many", 0);
  EXPECT_NE(many.find("\n k20 = 20"), std::string::npos) << many;
  EXPECT_EQ(many.find("k21"), std::string::npos) << many;
  EXPECT_EQ(many.back(), '0');  // trailing line end trimmed
  // A format method that fails gives no string: the listing, the
  // interpreter left as it was.
  std::string b = GetVariableTipText(ctx_, "bad", 0);
  EXPECT_NE(b.find("\n q = 1"), std::string::npos) << b;
  Run("after = 1 + 1;");
  EXPECT_EQ(GetVariableTipText(ctx_, "after", 0), "after = 2");
}

// A huge matrix gives a text as short as a small one.
TEST_F(ValueFormat, HugeValuesStayCheap) {
  Datum* huge = CreateRealMatrix(1000, 1000);
  ASSERT_TRUE(huge);
  for (int k = 1; k <= 1000 * 1000; ++k) huge[1].u.m.re[k] = k;
  const Datum& v = huge[1];
  std::string tip = Format(v, "huge", kTip);
  std::string row = Format(v, "huge", kWindow);
  EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), 42);  // 20 rows, "...", 21 rows
  EXPECT_LE(row.size(), 180u);  // the limit, one element and the ends
  vn_FreeMatrix(&huge[1]);
  x_free(huge);
}

// Real matrices of every shape around the limits of the tip: rows and
// columns from 1 past the 40 lines a tip shows. A tip lists each index at
// most once and in order, from the first to the last, and its "..." stands
// for the lines left out: it is there exactly when some are. The text is
// made in a thread of its own, so that a listing that never ends fails the
// case instead of holding the suite.
TEST_F(ValueFormat, TipsOfEverySizeAroundTheLimits) {
  const int counts[] = {1, 2, 3, 4, 5, 19, 20, 21, 22, 38, 39, 40, 41, 42, 43, 44, 61, 62, 100, 1000};
  // The indexes a tip shows of `n` lines: all, or the first 20, "..." (0)
  // and the last 21 once that leaves at least one out.
  auto expected = [](int n) {
    std::vector<int> shown;
    const bool cut = n > 41;
    for (int k = 1; k <= n; ++k) {
      if (cut && k == 21) {
        shown.push_back(0);
        k = n - 20;
      }
      shown.push_back(k);
    }
    return shown;
  };
  auto tip_of = [](int rows, int cols) {
    Datum* d = CreateRealMatrix(rows, cols);
    if (!d) return std::string("(no memory)");
    for (int k = 1; k <= rows * cols; ++k) d[1].u.m.re[k] = k;
    auto job = std::async(std::launch::async, [d] { return Format(d[1], "v", kTip); });
    if (job.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << rows << " x " << cols << ": the tip never ends";
      std::fflush(nullptr);
      std::_Exit(1);  // the thread cannot be stopped
    }
    std::string text = job.get();
    vn_FreeMatrix(&d[1]);
    x_free(d);
    return text;
  };
  const std::vector<int> all(std::begin(counts), std::end(counts));
  const std::vector<int> some = {1, 2, 4, 5, 41, 42};  // rows of four and of five elements and more
  for (int rows : counts) {
    for (int cols : rows == 1 ? all : some) {
      if (rows * cols == 1) continue;  // a number, not a listing
      const std::string tip = tip_of(rows, cols);
      char head[64];
      std::snprintf(head, sizeof head, "v[%d;%d]", rows, cols);
      std::string want = head;
      char line[160];
      if (rows == 1) {
        for (int c : expected(cols)) {
          if (!c) want += "\n ...";
          else std::snprintf(line, sizeof line, "\n [1;%d] = %d", c, c), want += line;
        }
      } else {
        for (int r : expected(rows)) {
          if (!r) {
            want += "\n ...";
            continue;
          }
          // Element (r, c) holds r + (c - 1) * rows.
          auto at = [&](int c) { return r + (c - 1) * rows; };
          std::snprintf(line, sizeof line, "\n [%d;...] = [", r);
          want += line;
          if (cols > 4) {
            std::snprintf(line, sizeof line, "%d, %d, ..., %d, %d]", at(1), at(2), at(cols - 1), at(cols));
            want += line;
          } else {
            for (int c = 1; c <= cols; ++c) {
              std::snprintf(line, sizeof line, c < cols ? "%d, " : "%d]", at(c));
              want += line;
            }
          }
        }
      }
      EXPECT_EQ(tip, want) << rows << " x " << cols;
      // At most 20 + 1 + 21 lines below the head, whatever the size.
      EXPECT_LE(std::count(tip.begin(), tip.end(), '\n'), 42) << rows << " x " << cols;
    }
  }
}

}  // namespace
