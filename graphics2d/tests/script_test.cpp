// The script functions of the graphics library called as the interpreter
// calls them: argument checks, the dash table they change, the pieces of a
// label text, and out-of-memory paths that leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "duv2a/duv2a.h"
#include "g_script_p.h"
#include "lm_sl/ql_extension.h"
#include "xlib/x_mem.h"

namespace {

// A 1-based argument array; records are filled by the helpers below.
struct Args {
  Datum* a;
  CallInfo ci{};
  explicit Args(int n, int results = 1) {
    a = static_cast<Datum*>(x_malloc_0(size_t(n + 1) * sizeof(Datum)));
    ci.nargs = n;
    ci.nresults = results;
  }
  ~Args() {
    CallInfo free_args{0, ci.nargs, 0, nullptr};
    ql_FreeArgs(a, nullptr, &free_args);
  }
  void real(int k, std::vector<double> v) {
    a[k].type = DT_REAL_MATRIX;
    ASSERT_TRUE(vn_AllocRealMatrix(&a[k].u.m, 1, int32_t(v.size())));
    for (size_t i = 0; i < v.size(); ++i) a[k].u.m.re[i + 1] = v[i];
  }
  void text(int k, const char* s) {
    a[k].type = DT_STRING_MATRIX;
    ASSERT_TRUE(vn_AllocStringMatrix(&a[k].u.m, 1, 1));
    a[k].u.m.str[1] = s ? ql_StrDup(s) : nullptr;
  }
};

// Calls and gives the real result, or the error code as a negative number.
double configure(Args& in) {
  Datum* r = G_ConfigureLine_(in.a, &in.ci);
  if (!r) return -double(uint32_t(in.ci.error));
  EXPECT_EQ(r[1].type, DT_REAL_SCALAR);
  double v = r[1].u.num;
  CallInfo free_results{0, 0, 1, nullptr};
  ql_FreeArgs(nullptr, r, &free_results);
  return v;
}

double configure(std::vector<double> style, std::vector<double> lengths) {
  Args in(2);
  in.real(1, style);
  in.real(2, lengths);
  return configure(in);
}

std::vector<int32_t> row(int r, int n = 17) {
  std::vector<int32_t> e(17);
  G__GetDashRow(r, e.data());
  e.resize(size_t(n));
  return e;
}

// The dash table is process-wide: every test leaves it as it found it.
class Script : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int r = 0; r < 4; ++r) saved[r] = row(r);
  }
  void TearDown() override {
    for (int r = 0; r < 4; ++r) {
      const auto& e = saved[r];
      std::vector<int32_t> lengths;
      for (int k = 1; k <= e[0]; ++k) lengths.push_back((k % 2 ? 1 : -1) * (e[k] - (k > 1 ? e[k - 1] : 0)));
      EXPECT_EQ(G__SetDashPattern(r + 1, lengths.data(), e[0]), 1);
      EXPECT_EQ(row(r), e);
    }
  }
  std::vector<int32_t> saved[4];
};

TEST_F(Script, ConfigureLine) {
  EXPECT_EQ(configure({1}, {10, -5}), 1);
  EXPECT_EQ(row(0, 4), (std::vector<int32_t>{2, 10, 15, 0}));
  EXPECT_EQ(configure({1.9}, {1, -1}), 1);  // lengths of 1 and -1 count as 2
  EXPECT_EQ(row(0, 3), (std::vector<int32_t>{2, 2, 4}));
  EXPECT_EQ(configure({4}, {0, -250, 500, -1, 2.7, -3.9}), 1);
  EXPECT_EQ(row(3, 7), (std::vector<int32_t>{6, 2, 252, 752, 754, 756, 759}));

  // Refused values give 0 and change nothing.
  std::vector<int32_t> before[4] = {row(0), row(1), row(2), row(3)};
  const struct {
    std::vector<double> style, lengths;
  } refused[] = {
      {{5}, {10, -5}},   {{0}, {10, -5}},        {{2}, {10, 5}},    {{2}, {600, -5}},
      {{1}, {10}},       {{1}, {}},              {{2}, {10, -251}}, {{2}, {-1, -5}},
      {{NAN}, {10, -5}}, {{1e300}, {10, -5}},    {{2}, {NAN, -5}},  {{2}, {10, -INFINITY}},
      {{2}, std::vector<double>(17, 1)},
  };
  for (const auto& c : refused) EXPECT_EQ(configure(c.style, c.lengths), 0) << c.style[0];
  for (int r = 0; r < 4; ++r) EXPECT_EQ(row(r), before[r]);

  // Argument count, type and size, in that order.
  Args three(3);
  three.real(1, {1});
  three.real(2, {10, -5});
  three.real(3, {1});
  EXPECT_EQ(configure(three), -double(0xE0000006));
  Args text_style(2);
  text_style.text(1, "1");
  text_style.real(2, {10, -5});
  EXPECT_EQ(configure(text_style), -double(0xE0000008));
  EXPECT_EQ(configure({1, 2}, {10, -5}), -double(0xE0000009));
  Args text_lengths(2);
  text_lengths.real(1, {1});
  text_lengths.text(2, "10 -5");
  EXPECT_EQ(configure(text_lengths), -double(0xE0000008));
}

struct Parsed {
  int32_t error = 0;
  std::vector<std::string> pieces;
  std::vector<double> kinds;
};

Parsed parse(const char* text, int results = 2, bool null_element = false) {
  Args in(1, results);
  in.text(1, null_element ? nullptr : text);
  Parsed p;
  Datum* r = FF_ParseText_(in.a, &in.ci);
  if (!r) {
    p.error = in.ci.error;
    return p;
  }
  EXPECT_EQ(r[1].type, DT_STRING_MATRIX);
  EXPECT_EQ(r[2].type, DT_REAL_MATRIX);
  EXPECT_EQ(r[1].u.m.rows, 1);
  EXPECT_EQ(r[2].u.m.count, r[1].u.m.count);
  for (int k = 1; k <= r[1].u.m.count; ++k) {
    p.pieces.push_back(r[1].u.m.str[k] ? r[1].u.m.str[k] : "(null)");
    p.kinds.push_back(r[2].u.m.re[k]);
  }
  CallInfo free_results{0, 0, 2, nullptr};
  ql_FreeArgs(nullptr, r, &free_results);
  return p;
}

TEST_F(Script, ParseText) {
  Parsed p = parse("a @f{x}{1} b");
  EXPECT_EQ(p.error, 0);
  EXPECT_EQ(p.pieces, (std::vector<std::string>{"a ", "x#:->#{1}", " b"}));
  EXPECT_EQ(p.kinds, (std::vector<double>{1, 2, 1}));
  for (bool null_element : {false, true}) {
    p = parse("", 2, null_element);
    EXPECT_EQ(p.pieces, std::vector<std::string>{""});
    EXPECT_EQ(p.kinds, std::vector<double>{0});
  }
  EXPECT_EQ(parse("a", 1).error, int32_t(0xE0000007));
  Args none(0, 2);
  EXPECT_EQ(FF_ParseText_(none.a, &none.ci), nullptr);
  EXPECT_EQ(none.ci.error, int32_t(0xE0000006));
  Args number(1, 2);
  number.real(1, {1});
  EXPECT_EQ(FF_ParseText_(number.a, &number.ci), nullptr);
  EXPECT_EQ(number.ci.error, int32_t(0xE0000008));
}

// Every allocation of the call fails in turn: the call reports out of
// memory and leaves nothing allocated (the leak checker watches), and the
// argument is as it was.
TEST_F(Script, OutOfMemoryLeavesNothingBehind) {
  for (const char* text : {"a @f{x}{1} b", ""}) {
    bool done = false;
    for (long k = 0; k < 50 && !done; ++k) {
      Args in(1, 2);
      in.text(1, text);
      x_malloc_fail_after(k);
      Datum* r = FF_ParseText_(in.a, &in.ci);
      x_malloc_fail_after(-1);
      EXPECT_STREQ(in.a[1].u.m.str[1], text);
      if (r) {
        done = true;
        CallInfo free_results{0, 0, 2, nullptr};
        ql_FreeArgs(nullptr, r, &free_results);
      } else {
        EXPECT_EQ(in.ci.error, int32_t(0xE0000002)) << k;
      }
    }
    EXPECT_TRUE(done) << text;
  }
  // No result value: the table stays as it was.
  std::vector<int32_t> before = row(0);
  Args in(2);
  in.real(1, {1});
  in.real(2, {10, -5});
  x_malloc_fail_after(0);
  EXPECT_EQ(configure(in), -double(0xE0000002));
  x_malloc_fail_after(-1);
  EXPECT_EQ(row(0), before);
}

}  // namespace
