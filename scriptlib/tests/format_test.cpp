// The format engine of the formatted message boxes.
#include <gtest/gtest.h>

#include <cmath>

#include "lm_lib/lib_format.h"
#include "lmlib_harness.h"

namespace {

using lmtest::Args;

struct Out {
  uint32_t code;
  std::string text;
};

Out fmt(const char* f, Args& a) {
  Out o;
  o.code = lmlib::format_values(f, a.data() + 1, a.count(), &o.text);
  return o;
}

TEST(Format, Conversions) {
  struct Case {
    const char* format;
    double value;
    const char* want;
  } cases[] = {
      {"%5.2f", 3.14159, " 3.14"},
      {"%-6d|", 42, "42    |"},
      {"%+d", 5, "+5"},
      {"% d", 5, " 5"},
      {"%d", -7.9, "-7"},  // truncated toward zero
      {"%#x", 255, "0xff"},
      {"%#X", 255, "0XFF"},
      {"%#x", 0, "0"},  // no prefix for zero
      {"%x", -1, "ffffffff"},
      {"%u", -1, "4294967295"},
      {"%o", 8, "10"},
      {"%p", 255, "ff"},
      {"%.5d", 42, "00042"},
      {"%e", 12345.678, "1.234568e+04"},
      {"%E", 0, "0.000000E+00"},
      {"%.0e", 5, "5e+00"},
      {"%#.0e", 5, "5.e+00"},
      {"%e", 1e100, "1.000000e+100"},
      {"%g", 0.0001, "0.0001"},
      {"%g", 1e-05, "1e-05"},
      {"%g", 123456789, "1.23457e+08"},
      {"%G", 1e-10, "1E-10"},
      {"%#g", 1, "1.00000"},
      {"%f", 0.5, "0.500000"},
      {"%.0f", 2.5, "2"},  // the C library's correctly rounded digits
      {"%#.0f", 3, "3."},
      {"%08.2f", -3.14159, "-0003.14"},  // sign first, then the zero fill
      {"%-08d|", -42, "-42     |"},   // left-justify wins over zero fill
      {"%05x", 255, "000ff"},
      {"%#08x", 255, "0x0000ff"},
      {"%c", 65, "A"},
      {"%c", 321, "A"},  // the low byte
      {"%.0c", 65, ""},
      {"%3c", 66, "  B"},
      {"%f", NAN, "nan"},
      {"%f", INFINITY, "inf"},
      {"%5f", -INFINITY, " -inf"},
      {"%05f", INFINITY, "  inf"},  // no zero fill for infinities
      {"%%", 0, "%"},
      {"%5%", 0, "    %"},
      {"%ld %Lf", 3, "3 "},  // l and L are ignored; %Lf lacks its value
  };
  for (const Case& c : cases) {
    Args a;
    a.num(c.value);
    Out o = fmt(c.format, a);
    if (std::string(c.format) == "%ld %Lf") {
      EXPECT_EQ(o.code, 0xE0000001u);  // a missing value fails the call
      continue;
    }
    EXPECT_EQ(o.code, 0u) << c.format;
    EXPECT_EQ(o.text, c.want) << c.format << " of " << c.value;
  }
}

TEST(Format, RowsColumnsAndStrings) {
  {
    Args a;
    a.real(1, 3, {1, 2, 3});
    EXPECT_EQ(fmt("%d;", a).text, "123;");  // one row: all columns, then the rest
  }
  {
    Args a;
    a.real(3, 1, {1, 2, 3});
    EXPECT_EQ(fmt("%d;", a).text, "1;2;3;");  // three rows: the format three times
  }
  {
    Args a;
    a.real(2, 2, {1, 2, 3, 4}).strs(2, 1, {"a", "b"});
    EXPECT_EQ(fmt("%d,%s|", a).text, "13,a|24,b|");
  }
  {
    Args a;
    a.strs(1, 2, {"ab", "cd"});
    EXPECT_EQ(fmt("[%s]", a).text, "[abcd]");
  }
  {
    Args a;
    a.strs(1, 1, {"abcdef"}).strs(1, 1, {nullptr});
    EXPECT_EQ(fmt("%.3s|%-4s|", a).text, "abc|    |");  // a null element prints nothing
  }
  {
    Args a;
    EXPECT_EQ(fmt("no values %%", a).text, "no values %");
    Out o = fmt(nullptr, a);
    EXPECT_EQ(o.code, 0u);
    EXPECT_EQ(o.text, "");
  }
  {
    Args a;
    a.real(0, 0, {});
    EXPECT_EQ(fmt("%d", a).text, "");  // no rows: nothing
  }
}

TEST(Format, StarTakesItsNumberAfterTheValue) {
  {
    Args a;
    a.num(7).num(5);
    EXPECT_EQ(fmt("%*d", a).text, "    7");
  }
  {
    Args a;
    a.num(3.14159).num(8).num(2);
    EXPECT_EQ(fmt("%*.*f|", a).text, "    3.14|");
  }
  {
    Args a;
    a.num(7).num(-4);
    EXPECT_EQ(fmt("%*d|", a).text, "7   |");  // a negative width left-justifies
  }
  {
    Args a;
    a.num(3.14159).num(-1);
    EXPECT_EQ(fmt("%.*f", a).text, "3.141590");  // a negative precision is none
  }
  {
    Args a;
    a.num(7).text("5");
    EXPECT_EQ(fmt("%*d", a).code, 0xE0000001u);  // the width must be a real matrix
  }
}

TEST(Format, Failures) {
  struct Case {
    const char* format;
    int kind;  // 0 real, 1 string, 2 complex, 3 two reals of differing rows
    uint32_t code;
  } cases[] = {
      {"%d", 1, 0xE0000001},       // a string where a number is needed
      {"%s", 0, 0xE0000001},       // a number where a string is needed
      {"%d", 2, 0xE0000001},       // complex values format with nothing
      {"%q", 0, 0xE0000001},       // unknown conversion
      {"%", 0, 0xE0000001},        // the format ends inside a conversion
      {"%d %d", 0, 0xE0000001},    // a missing value
      {"%d", 3, 0xE0000001},       // differing row counts
      {"%2147483648d", 0, 0xE0000002},  // a width past 2^31 - 1: never a short buffer
      {"%2147483647d", 0, 0xE0000002},  // a text beyond what the engine makes
  };
  for (const Case& c : cases) {
    Args a;
    if (c.kind == 0) a.num(1);
    if (c.kind == 1) a.text("x");
    if (c.kind == 2) a.complex(1, 1);
    if (c.kind == 3) a.real(1, 1, {1}).real(2, 1, {1, 2});
    EXPECT_EQ(fmt(c.format, a).code, c.code) << c.format;
  }
  Args a;
  a.num(1).num(2147483647.0 * 2);
  EXPECT_EQ(fmt("%*d", a).code, 0xE0000002u);  // a "*" width of 2^32: too long as well
}

TEST(Format, NumbersStayBelow400Characters) {
  Args a;
  a.num(1e308);
  Out o = fmt("%.400f", a);
  ASSERT_EQ(o.code, 0u);
  EXPECT_EQ(o.text.size(), 399u);
  Args b;
  b.num(1);
  EXPECT_EQ(fmt("%.1000d", b).text.size(), 400u);  // integer precision at most 400
}

}  // namespace
