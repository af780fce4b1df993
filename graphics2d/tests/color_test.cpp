// The palette and number labels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "duv2a/duv2a_color.h"

namespace {

TEST(Palette, IndexAndColourBothWays) {
  const uint32_t want[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                             0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                             0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(G__ConvertColor(i), want[i]) << i;
    EXPECT_EQ(G__GetColorIndex(want[i]), i) << i;
  }
  for (int i : {16, -1, 1000, std::numeric_limits<int>::min()}) EXPECT_EQ(G__ConvertColor(i), 0u) << i;
  EXPECT_EQ(G__GetColorIndex(0x123456), 0);
  EXPECT_EQ(G__GetColorIndex(0x010000FF), 0);  // only exact entries
}

// One gradient rule for every program: channels truncated toward zero, the
// last entry exact, fewer than 3 entries only the two ends.
TEST(Gradient, TruncatesEachChannelAndEndsExactly) {
  struct Case {
    uint32_t first, last;
    int n;
    std::vector<uint32_t> want;
  } cases[] = {
      {0x000000, 0x0000FF, 3, {0x000000, 0x00007F, 0x0000FF}},  // red 127.5 -> 127
      // red falls 255 -> 191.25 -> 127.5 -> 63.75 while blue rises: 191, 127, 63
      {0x0000FF, 0xFF0000, 5, {0x0000FF, 0x3F00BF, 0x7F007F, 0xBF003F, 0xFF0000}},
      {0x102030, 0x102030, 4, {0x102030, 0x102030, 0x102030, 0x102030}},
      {0x000000, 0xFFFFFF, 2, {0x000000, 0xFFFFFF}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got(c.want.size() + 1, 0xDEADBEEF);
    MakeColorGradient(c.first, c.last, got.data(), c.n);
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.end() - 1), c.want) << c.n;
    EXPECT_EQ(got.back(), 0xDEADBEEFu) << "nothing past n entries";
  }
  // Below 3 entries only the two end colours, whatever n says.
  uint32_t two[3] = {7, 7, 7};
  MakeColorGradient(0x01, 0x02, two, 1);
  EXPECT_EQ(two[0], 0x01u);
  EXPECT_EQ(two[1], 0x02u);
  EXPECT_EQ(two[2], 7u);
  MakeColorGradient(0x01, 0x02, nullptr, 5);  // no array: nothing happens
}

std::string Label(double v, int code, size_t size = 64) {
  char buf[600];
  std::memset(buf, '#', sizeof buf);
  G__DoubleToString(v, code, buf, size);
  // Nothing past the buffer size is touched.
  for (size_t i = size; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#') << "byte " << i;
  return std::string(buf, strnlen(buf, size));
}

TEST(NumberLabel, FixedAndExponentForms) {
  const std::string dot = "\xB7";  // one byte: labels are Windows-1252 like every drawn text
  struct Case {
    double v;
    int code;
    std::string want;
  } cases[] = {
      {1234.5678, 2, "1234.57"},
      {1234.5678, 0, "1235"},
      {1234.5678, 12, "1234.5678000000"},  // at most 10 decimals
      {-0.5, 3, "-0.500"},
      {1234.5, -3, "1.23" + dot + "10^{3}"},
      {1234.5, -1, "1" + dot + "10^{3}"},
      {0.000123, -2, "1.2" + dot + "10^{-4}"},
      {-5e-300, -2, "-5.0" + dot + "10^{-300}"},
      {0, -2, "0.0" + dot + "10^{0}"},
      {INFINITY, -2, "inf"},
      {NAN, 2, "nan"},
      {-0.04, 1, "0.0"},  // rounds to zero: no minus sign
      {-0.4, 0, "0"},
      {-0.0, 2, "0.00"},
      {-0.0, -2, "0.0" + dot + "10^{0}"},
      {-0.05, 2, "-0.05"},
      {-10.0, 0, "-10"},
  };
  for (const Case& c : cases) EXPECT_EQ(Label(c.v, c.code), c.want) << c.v << " code " << c.code;
}

TEST(NumberLabel, NeverWritesPastTheBuffer) {
  // A long fixed text: 1e300 with 10 decimals is over 300 characters.
  const std::string full = Label(1e300, 10, 600);
  EXPECT_EQ(full.size(), 301u + 11u);
  EXPECT_EQ(Label(1e300, 10, 16), full.substr(0, 15));
  EXPECT_EQ(Label(1234.5678, 2, 4), "123");
  EXPECT_EQ(Label(1234.5678, 2, 1), "");
  EXPECT_EQ(Label(1234.5678, 2, 0), "");
  EXPECT_EQ(Label(1234.5, -3, 5), "1.23");
  EXPECT_EQ(Label(1234.5, -3, 6), "1.23\xB7");
  // Codes far below -1 are bounded like fixed notation.
  EXPECT_EQ(Label(1.5, -1000, 64).substr(0, 4), "1.50");
  G__DoubleToString(1, 2, nullptr, 10);  // no destination: nothing happens
}

}  // namespace
