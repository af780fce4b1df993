// Levels of a contour set: applying and reading the configuration, the
// level limit, the header colour rule, label formats, grid set-up, and the
// byte image of ISOCONFIG.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "contour_test_util.h"
#include "gdi/gdi.h"

namespace {

// z = x + y on a 6 x 5 grid: values 2 .. 11.
TestGrid Ramp() {
  std::vector<std::vector<double>> rows;
  // Counting from 1 makes each value the sum of its node's coordinates, so node (6, 5) holds 11.
  for (int j = 1; j <= 5; ++j) {
    rows.emplace_back();
    for (int i = 1; i <= 6; ++i) rows.back().push_back(i + j);
  }
  return MakeGrid(rows);
}

// Goes through ReadIsoConfig rather than levels(), so the tests compare what a caller reads back.
// Only the first out.n entries are used, and an empty set gives an empty vector.
std::vector<double> Values(const CContour& cs) {
  ISOCONFIG out{};
  cs.ReadIsoConfig(&out, 1);
  std::vector<double> v;
  for (int i = 0; i < out.n; ++i) v.push_back(out.levels[i].value);
  return v;
}

TEST(Levels, ApplyingTheSameTableAgainRestylesWithoutTracing) {
  CContour cs;
  ASSERT_TRUE(Ramp().Init(cs));
  auto cfg = MakeConfig({4.5, 7.5});
  cs.ApplyIsoConfig(0, *cfg);
  ASSERT_EQ(cs.levels().size(), 2u);
  // Kept only to compare addresses: tracing again would put another isoline object here, while the
  // new line style, fill colour and label format must reach the level without that.
  const CIsoline* line = cs.levels()[0]->isolines()[0].get();
  cfg->levels[0].line = G_LINESTYLE{3, 7, 0xABCDEF};
  cfg->levels[0].fillColor = 0x123456;
  cfg->labelFormat = 3;
  cs.ApplyIsoConfig(0, *cfg);
  ASSERT_EQ(cs.levels().size(), 2u);
  EXPECT_EQ(cs.levels()[0]->isolines()[0].get(), line);  // not traced again
  const ISOLEVEL& r = cs.FindLevel(4.5)->GetLevelRecord();
  EXPECT_EQ(r.line.style, 3);
  EXPECT_EQ(r.line.color, 0xABCDEFu);
  EXPECT_EQ(r.fillColor, 0x123456u);
  EXPECT_EQ(cs.FindLevel(4.5)->GetLabelAttributes().text, "4.500");
}

TEST(Levels, ChangingTheConnectionTracesEverythingAgain) {
  CContour cs;
  ASSERT_TRUE(Ramp().Init(cs));
  auto cfg = MakeConfig({4.5, 7.5});
  cs.ApplyIsoConfig(0, *cfg);
  // The line x + y = 4.5 crosses six grid edges, from (1, 3.5) to (3.5, 1), so there are five
  // gaps. With s subdivisions the smoothed line must have 6 + 5s points.
  const int before = cs.levels()[0]->isolines()[0]->polygon()->count();
  cfg->connection = 1;
  cs.ApplyIsoConfig(0, *cfg);
  ASSERT_EQ(cs.levels().size(), 2u);
  EXPECT_EQ(cs.GetConnection(), 1);
  // Smoothing inserts the set's subdivisions between traced points.
  const int after = cs.levels()[0]->isolines()[0]->polygon()->count();
  EXPECT_EQ(after, before + (before - 1) * cs.subdivisions());
}

TEST(Levels, EqualValuesAddOneLevelWithTheLaterRecord) {
  CContour cs;
  ASSERT_TRUE(Ramp().Init(cs));
  auto cfg = MakeConfig({5.5, 5.5});
  // Only the second of the two equal entries gets this colour, so finding it in the one remaining
  // level shows that the later record replaced the earlier.
  cfg->levels[1].line.color = 0x777777;
  cs.ApplyIsoConfig(0, *cfg);
  ASSERT_EQ(cs.levels().size(), 1u);
  EXPECT_EQ(cs.levels()[0]->GetLevelRecord().line.color, 0x777777u);
}

TEST(Levels, ValuesBelowTheDataVanishAndLendTheHeaderTheirColour) {
  CContour cs;
  ASSERT_TRUE(Ramp().Init(cs));
  // The data starts at 2, so the first three values lie below it and make no level. They still
  // matter for the header, which takes its fill colour from the nearest of them, levels[2], and
  // not from the first.
  auto cfg = MakeConfig({0.5, 1.0, 1.5, 4.5, 8.5});
  cs.ApplyIsoConfig(0, *cfg);
  EXPECT_EQ(Values(cs), (std::vector<double>{4.5, 8.5}));
  ISOCONFIG out{};
  cs.ReadIsoConfig(&out, 0);
  EXPECT_EQ(out.header.fillColor, cfg->levels[2].fillColor);  // of 1.5, the highest below
  EXPECT_EQ(out.header.value, -1e99);
}

TEST(Levels, ReadBackSortsAndSplitsTheLabelFlags) {
  CContour cs;
  ASSERT_TRUE(Ramp().Init(cs));
  auto cfg = MakeConfig({9.5, 3.5, 6.5});
  cfg->labelOrientation = 4;
  cfg->labelColor = 2;
  cfg->labelBox = 1;
  cfg->colorFilling = 1;
  cs.ApplyIsoConfig(0, *cfg);
  ISOCONFIG out{};
  // A marker value: the read with flag 0 must leave this field alone, and the read with flag 1
  // must overwrite it with the set's own 0.
  out.connection = 9;
  cs.ReadIsoConfig(&out, 0);
  EXPECT_EQ(out.n, 3);
  EXPECT_EQ(out.levels[0].value, 3.5);
  EXPECT_EQ(out.levels[2].value, 9.5);
  EXPECT_EQ(out.labelOrientation, 4);
  EXPECT_EQ(out.labelColor, 2);
  EXPECT_EQ(out.labelBox, 1);
  EXPECT_EQ(out.connection, 9);  // only with the settings flag
  cs.ReadIsoConfig(&out, 1);
  EXPECT_EQ(out.connection, 0);
  EXPECT_EQ(out.colorFilling, 1);
}

TEST(Levels, LabelNumberFormats) {
  struct Case {
    int32_t format;
    double value;
    // Format 12 is cut to ten decimals, which is why the text ends in 2500000000 and labelDigits()
    // stays within 10. Format 0 drops the fraction altogether.
    const char* text;
  } cases[] = {{12, 5.25, "5.2500000000"}, {0, 5.25, "5"}, {2, 5.25, "5.25"}};
  for (const Case& c : cases) {
    CContour cs;
    ASSERT_TRUE(Ramp().Init(cs));
    auto cfg = MakeConfig({c.value});
    cfg->labelFormat = c.format;
    cs.ApplyIsoConfig(0, *cfg);
    ASSERT_EQ(cs.levels().size(), 1u);
    EXPECT_EQ(cs.FindLevel(c.value)->GetLabelAttributes().text, c.text) << c.format;
    EXPECT_LE(cs.labelDigits(), 10);
  }
  // ~2: exponential with two decimals.
  CContour cs;
  ASSERT_TRUE(Ramp().Init(cs));
  auto cfg = MakeConfig({5.25});
  // The complement of the number of decimals selects the exponential form: ~2 is -3, and
  // labelDigits() reports that same negative number.
  cfg->labelFormat = ~2;
  cs.ApplyIsoConfig(0, *cfg);
  const std::string t = cs.FindLevel(5.25)->GetLabelAttributes().text;
  // The literal is split after \xB7 because a hex escape takes every hex digit that follows;
  // unsplit, the 1 and 0 of "10" would become part of it.
  EXPECT_EQ(t, "5.25\xB7" "10^{0}");  // a Windows-1252 middle dot, as every label text
  EXPECT_EQ(cs.labelDigits(), -3);
}

TEST(Levels, AtMost101Levels) {
  std::vector<std::vector<double>> rows(3, std::vector<double>(3));
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) rows[size_t(j)][size_t(i)] = 100.0 * i;
  CContour cs;
  ASSERT_TRUE(MakeGrid(rows).Init(cs));
  // The level tables are counted from 1: slot 0 is left unused, so 130 levels need 131 records.
  std::vector<ISOLEVEL> table(131);
  // The values run from 1.5 to 195, all inside the data range 0 .. 200, so none is lost for lying
  // outside and only the limit can reduce the count.
  for (int k = 1; k <= 130; ++k) table[size_t(k)].value = 1.5 * k;
  EXPECT_EQ(cs.AddLevels(0, ISO_MODEL_ONLY, table.data(), 130), 1);
  EXPECT_EQ(cs.levels().size(), 101u);
  std::vector<ISOLEVEL> more(3);
  // 190.25 is inside the data and not a multiple of 1.5, so it is refused only because the set is
  // full. The result is then 0, as nothing was added.
  more[1].value = 190.25;
  more[2].value = 1.5;  // exists already
  EXPECT_EQ(cs.AddLevels(0, ISO_MODEL_ONLY, more.data(), 2), 0);
  EXPECT_EQ(cs.levels().size(), 101u);
  ISOCONFIG out{};
  EXPECT_EQ(cs.CollectLevels(&out.header), 101);
}

TEST(Levels, DeleteAndSetLevels) {
  CContour cs;
  ASSERT_TRUE(Ramp().Init(cs));
  cs.ApplyIsoConfig(0, *MakeConfig({3.5, 5.5, 7.5}));
  std::vector<ISOLEVEL> t(3);
  t[1].value = 5.5;
  t[2].value = 42;
  // One match is enough for the result 1: 5.5 goes, and 42, which no level has, is skipped.
  // Repeating the call finds neither value and gives 0.
  EXPECT_EQ(cs.DeleteLevels(0, ISO_MODEL_ONLY, t.data(), 2), 1);
  EXPECT_EQ(Values(cs), (std::vector<double>{3.5, 7.5}));
  EXPECT_EQ(cs.DeleteLevels(0, ISO_MODEL_ONLY, t.data(), 2), 0);
  t[1].value = 7.5;
  t[2].value = 9.5;
  // SetLevels replaces the whole set: 3.5 is missing from the table and goes, 7.5 stays, 9.5 is
  // new. A count of 0 therefore empties the set.
  cs.SetLevels(0, ISO_MODEL_ONLY, t.data(), 2);
  EXPECT_EQ(Values(cs), (std::vector<double>{7.5, 9.5}));
  cs.SetLevels(0, ISO_MODEL_ONLY, t.data(), 0);
  EXPECT_TRUE(cs.levels().empty());
}

TEST(Grid, DefaultSubdivisions) {
  struct Case {
    int nx, ny, s;
  } cases[] = {{70, 90, 1}, {71, 90, 2}, {9, 100, 8}, {10, 10, 6}, {29, 40, 5},
               {49, 49, 4}, {69, 500, 3}, {300, 300, 2}};
  // The result does not move steadily with the size: 69, 70 and 71 nodes in x give 3, 1 and 2
  // here. Any change to the rule has to be checked against the whole table.
  for (const Case& c : cases) EXPECT_EQ(CContour::DefaultSubdivisions(c.nx, c.ny), c.s) << c.nx;
}

TEST(Grid, SetupRefusesBadGridsAndDrawsNoHull) {
  const double xn[3] = {0, 1, 2}, yn[3] = {0, 1, 2};
  std::vector<double> col(3, 0);
  // The column pointers are counted from 1 as well, so slot 0 may be null.
  const double* rows[3] = {nullptr, col.data(), col.data()};
  struct Case {
    double x0, x1, y0, y1;
    int nx, ny;
  } bad[] = {{1, 1, 0, 1, 2, 2}, {2, 1, 0, 1, 2, 2}, {0, 1, 1, 0, 2, 2}, {0, 1, 0, 1, 1, 2},
             {0, NAN, 0, 1, 2, 2}};
  // The cases are an empty x range, reversed x and y ranges, a single node in x, and a NaN limit.
  // Ordered comparisons with NaN are false, so a test that only looks for x1 <= x0 would let the
  // last one through.
  for (const Case& c : bad) {
    CContour cs;
    // Cleared for each case, so that an error left by the previous one cannot satisfy the check.
    gdi_set_last_error(0);
    EXPECT_EQ(cs.InitFromArrays(c.x0, c.x1, c.y0, c.y1, xn, yn, rows, c.nx, c.ny), 0);
    EXPECT_EQ(gdi_get_last_error(), 0x20000102u);
  }
  CContour cs;
  ASSERT_EQ(cs.InitFromArrays(0, 2, 0, 2, xn, yn, rows, 2, 2), 1);
  ASSERT_TRUE(cs.hull());
  EXPECT_EQ(cs.hull()->n(), 5);
  // No point has a line code such as 'l', so the default outline has its five points but no drawn
  // side.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(cs.hull()->codes()[size_t(i)], 'm');
  EXPECT_EQ(cs.hull()->config().hullType, 2);
  EXPECT_EQ(cs.hull()->config().horizontalLabels, 8);
  EXPECT_EQ(cs.hull()->config().labelsOn, 0);
  G_TEXTSTYLE f{};
  int32_t digits = 0;
  int orient = 0;
  cs.GetLabelStyle(&f, &digits, &orient, nullptr, nullptr);
  EXPECT_EQ(f.height, -37);
  EXPECT_STREQ(f.faceName, "Arial");
  EXPECT_EQ(f.pitchAndFamily, 0x22);
  EXPECT_EQ(digits, 1);
  EXPECT_EQ(orient, 8);
}

TEST(Grid, ReloadKeepsLevelsAndHull) {
  CContour cs;
  ASSERT_TRUE(Ramp().Init(cs));
  cs.ApplyIsoConfig(0, *MakeConfig({4.5}));
  TestGrid g = Ramp();
  // Doubling moves the data range to 4 .. 22, which still contains the level 4.5.
  for (auto& col : g.z)
    for (double& v : col) v *= 2;
  std::vector<const double*> rows(size_t(g.nx) + 1);
  for (int i = 1; i <= g.nx; ++i) rows[size_t(i)] = g.z[size_t(i)].data();
  ASSERT_EQ(cs.ReloadGridFromArrays(1, 6, 1, 5, g.x.data(), g.y.data(), rows.data(), g.nx, g.ny), 1);
  EXPECT_EQ(cs.levels().size(), 1u);
  EXPECT_EQ(cs.z()[6][5], 22);
  // An empty x range fails, and the grid of the last successful load must survive: z is indexed
  // [x][y] from 1, and node (6, 5) still holds 22.
  EXPECT_EQ(cs.ReloadGridFromArrays(1, 1, 1, 5, g.x.data(), g.y.data(), rows.data(), g.nx, g.ny), 0);
  EXPECT_EQ(cs.z()[6][5], 22);
}

TEST(Grid, FromAnInterpolator) {
  // Slot 0 is padding; points 1 to 4 are the corners of the unit square, with values 1 to 4, so
  // the level 2.5 lies inside the data.
  const double x[5] = {0, 0, 1, 0, 1}, y[5] = {0, 0, 0, 1, 1}, z[5] = {0, 1, 2, 3, 4};
  HINTERPOL h = I_Create(1, 4, x, y, z, nullptr);
  ASSERT_TRUE(h);
  // The grid has to be set before I_Update, and the update done before the contour set takes its
  // 11 x 6 nodes.
  ASSERT_EQ(I_SetGridMinMax(h, 11, 0, 1, 6, 0, 1), 1);
  ASSERT_EQ(I_Update(h), 1);
  CContour cs;
  ASSERT_EQ(cs.InitFromInterpolator(h), 1);
  EXPECT_EQ(cs.nx(), 11);
  EXPECT_EQ(cs.ny(), 6);
  EXPECT_DOUBLE_EQ(cs.xmax(), 1);
  cs.ApplyIsoConfig(0, *MakeConfig({2.5}));
  EXPECT_EQ(cs.levels().size(), 1u);
  // The test owns the handle. The set outlives it by a moment, as cs is destroyed only at the end
  // of the scope.
  I_Destroy(h);
}

// ---- the ISOCONFIG image ------------------------------------------------------------

TEST(IsoConfigBytes, FieldsAtTheirOffsetsAndGapsCarried) {
  auto c = MakeConfig({1.0, 2.0});
  c->n = 2;
  c->connection = 1;
  c->gap1[0] = 0xA1;
  c->gap1[1] = 0xA2;
  c->labelFormat = ~3;
  c->labelOrientation = 4;
  c->labelColor = 2;
  c->labelBox = 1;
  c->gap2[0] = 0xB1;
  c->gap2[1] = 0xB2;
  c->colorFilling = 7;
  c->showTriangulation = 8;
  c->showIsolines = 9;
  // This slot lies past n = 2, yet it must be written too: the image carries the whole table, not
  // just the levels in use.
  c->levels[100].value = 123.5;
  c->levels[1].spare = 0x5A5A;
  std::vector<uint8_t> b(ISOCONFIG_BYTES);
  IsoConfigToBytes(c.get(), b.data());
  // Reads the image byte by byte, lowest first, so the expected layout does not depend on the byte
  // order of the machine.
  auto i32 = [&](size_t o) { return int32_t(b[o] | b[o + 1] << 8 | b[o + 2] << 16 | b[o + 3] << 24); };
  auto i16 = [&](size_t o) { return int16_t(b[o] | b[o + 1] << 8); };
  EXPECT_EQ(i32(4080), 2);
  EXPECT_EQ(i16(4084), 1);
  EXPECT_EQ(b[4086], 0xA1);
  EXPECT_EQ(b[4087], 0xA2);
  EXPECT_EQ(i32(4088 + 8), -37);  // font height after the angle
  EXPECT_EQ(i32(4160), ~3);
  EXPECT_EQ(i16(4164), 4);
  EXPECT_EQ(i16(4166), 2);
  EXPECT_EQ(i16(4168), 1);
  EXPECT_EQ(b[4170], 0xB1);
  EXPECT_EQ(i32(4172), 7);
  EXPECT_EQ(i32(4176), 8);
  EXPECT_EQ(i32(4180), 9);
  // A record takes 40 bytes and the header comes first, so the second level starts at 80 and its
  // spare field, 36 bytes in, is at 116. The 101 slots end at 4080, where n begins.
  EXPECT_EQ(i32(40 + 40 + 36), 0x5A5A);  // spare of the second level
  double v;
  std::memcpy(&v, &b[40 + 100 * 40], 8);
  EXPECT_EQ(v, 123.5);
  EXPECT_EQ(i32(40 + 16 + 8), 0x10);  // first level's line colour

  ISOCONFIG back{};
  ASSERT_EQ(IsoConfigFromBytes(b.data(), b.size(), &back), 1);
  std::vector<uint8_t> again(ISOCONFIG_BYTES);
  IsoConfigToBytes(&back, again.data());
  // Comparing whole images also covers the gap bytes and the slots past n, which a copy of the
  // named settings alone would lose.
  EXPECT_EQ(again, b);
}

TEST(IsoConfigBytes, RefusesBadCountsAndShortInput) {
  auto c = MakeConfig({1.0});
  std::vector<uint8_t> b(ISOCONFIG_BYTES);
  IsoConfigToBytes(c.get(), b.data());
  ISOCONFIG out{};
  // A marker: a refused image must leave the caller's structure as it was.
  out.n = 77;
  EXPECT_EQ(IsoConfigFromBytes(b.data(), ISOCONFIG_BYTES - 1, &out), 0);
  // 102 is one more than the table holds; the largest int32 would overflow if multiplied by the
  // record size before being checked.
  for (int32_t n : {102, -1, 0x7FFFFFFF}) {
    for (int k = 0; k < 4; ++k) b[4080 + size_t(k)] = uint8_t(uint32_t(n) >> (8 * k));
    EXPECT_EQ(IsoConfigFromBytes(b.data(), b.size(), &out), 0) << n;
    EXPECT_EQ(out.n, 77);
  }
  // Both ends of the permitted range: an empty table and a full one.
  for (int32_t n : {0, 101}) {
    for (int k = 0; k < 4; ++k) b[4080 + size_t(k)] = uint8_t(uint32_t(n) >> (8 * k));
    EXPECT_EQ(IsoConfigFromBytes(b.data(), b.size(), &out), 1) << n;
    EXPECT_EQ(out.n, n);
  }
}

}  // namespace
