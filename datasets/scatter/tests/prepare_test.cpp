// Point preparation and the library's message texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "lm_data/scatter.h"

using namespace lmdata;

namespace {

struct Set {
  std::vector<double> x{0}, y{0}, z{0};
  std::vector<int32_t> num{0}, code{0};
  void Add(double a, double b, double c, int32_t k = '0') {
    x.push_back(a);
    y.push_back(b);
    z.push_back(c);
    num.push_back(int32_t(num.size()));
    code.push_back(k);
  }
  int32_t Prepare() {
    int32_t n = int32_t(x.size() - 1);
    EXPECT_EQ(PreparePoints(x.data(), y.data(), z.data(), num.data(), code.data(), &n), 1);
    return n;
  }
};

TEST(PreparePoints, EdgeCases) {
  // Already sorted, no duplicates: unchanged.
  Set a;
  a.Add(0, 0, 1), a.Add(1, 0, 2), a.Add(0, 1, 3), a.Add(2, 1, 4);
  const Set before = a;
  EXPECT_EQ(a.Prepare(), 4);
  EXPECT_EQ(a.x, before.x);
  EXPECT_EQ(a.z, before.z);
  EXPECT_EQ(a.num, before.num);
  // Equal x and y, different z: the first in sorted order stays.
  Set b;
  b.Add(5, 5, 1, 'A'), b.Add(1, 2, 2), b.Add(5, 5, 3, 'V'), b.Add(3, 2, 4);
  EXPECT_EQ(b.Prepare(), 3);
  EXPECT_EQ(std::vector<double>(b.x.begin() + 1, b.x.begin() + 4), (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(b.z[3], 1);
  EXPECT_EQ(b.num[3], 1);
  EXPECT_EQ(b.code[3], 'A');
  // Equal y: ordered by x.
  Set c;
  c.Add(3, 1, 0), c.Add(-1, 1, 0), c.Add(2, 1, 0);
  EXPECT_EQ(c.Prepare(), 3);
  EXPECT_EQ(std::vector<double>(c.x.begin() + 1, c.x.end()), (std::vector<double>{-1, 2, 3}));
  // One point.
  Set d;
  d.Add(7, 8, 9);
  EXPECT_EQ(d.Prepare(), 1);
  EXPECT_EQ(d.x[1], 7);
  // Points with a coordinate that is not a number or infinite are dropped,
  // and no comparison meets a NaN.
  Set e;
  e.Add(NAN, 0, 1), e.Add(1, NAN, 1), e.Add(1, 1, NAN), e.Add(INFINITY, 2, 1), e.Add(0, 0, 5);
  EXPECT_EQ(e.Prepare(), 1);
  EXPECT_EQ(e.z[1], 5);
  EXPECT_EQ(e.num[1], 5);
}

TEST(PreparePoints, ManyRandomPointsWithDuplicatesMatchAReference) {
  std::mt19937 rng(27);
  std::uniform_int_distribution<int> coord(0, 300);
  Set s;
  for (int i = 0; i < 100000; ++i) s.Add(coord(rng) * 0.5, coord(rng) * 0.25, i, '0' + i % 3);
  // Reference: for each (y, x) the first point given.
  std::map<std::pair<double, double>, int> first;
  for (int i = 1; i <= 100000; ++i) first.emplace(std::make_pair(s.y[size_t(i)], s.x[size_t(i)]), i);
  const Set orig = s;
  const int32_t n = s.Prepare();
  ASSERT_EQ(size_t(n), first.size());
  int k = 1;
  for (auto& [key, i] : first) {
    ASSERT_EQ(s.y[size_t(k)], key.first);
    ASSERT_EQ(s.x[size_t(k)], key.second);
    ASSERT_EQ(s.num[size_t(k)], i);
    ASSERT_EQ(s.z[size_t(k)], orig.z[size_t(i)]);
    ASSERT_EQ(s.code[size_t(k)], orig.code[size_t(i)]);
    ++k;
  }
}

bool Loader(unsigned id, std::string* text) {
  if (id != 11113) return false;
  *text = "Daten sortieren...";
  return true;
}

TEST(LoadResString, LoaderFirstThenTheBuiltInEnglish) {
  EXPECT_STREQ(LoadResString(11113), "Sort Data...");
  EXPECT_STREQ(LoadResString(11093), "Error in spline function.");
  EXPECT_STREQ(LoadResString(4711), "");
  SetResStringLoader(Loader);
  EXPECT_STREQ(LoadResString(11113), "Daten sortieren...");
  EXPECT_STREQ(LoadResString(11114), "Triangulation...");
  SetResStringLoader(nullptr);
  EXPECT_STREQ(LoadResString(11113), "Sort Data...");
}

}  // namespace
