// The palette and number labels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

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

std::string Label(double v, int code, size_t size = 64) {
  char buf[600];
  std::memset(buf, '#', sizeof buf);
  G__DoubleToString(v, code, buf, size);
  // Nothing past the buffer size is touched.
  for (size_t i = size; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#') << "byte " << i;
  return std::string(buf, strnlen(buf, size));
}

TEST(NumberLabel, FixedAndExponentForms) {
  const std::string dot = "\xC2\xB7";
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
  // A cut never splits the middle dot.
  EXPECT_EQ(Label(1234.5, -3, 6), "1.23");
  EXPECT_EQ(Label(1234.5, -3, 7), "1.23\xC2\xB7");
  // Codes far below -1 are bounded like fixed notation.
  EXPECT_EQ(Label(1.5, -1000, 64).substr(0, 4), "1.50");
  G__DoubleToString(1, 2, nullptr, 10);  // no destination: nothing happens
}

}  // namespace
