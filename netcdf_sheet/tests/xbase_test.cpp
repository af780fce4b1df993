// The record import and its missing values over records built in memory.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "nc/lm_nc.h"
#include "ncdf/ncdf_xbase.h"

using ncdf::XBaseReadRecords;

namespace {

// A file in memory with variables made from a layout: 'C' char of the
// length, 'F' float, 'D' double, 'B' the marker.
struct Fixture {
  int id = -1;
  int rec = -1;
  explicit Fixture(const std::string& layout, const std::vector<int>& lengths, long records = 0) {
    id = lm_nc::nccreate_diskless("xbase.nc");
    rec = lm_nc::ncdimdef(id, "NumberOfSamples", records);
    for (size_t k = 0; k < layout.size(); ++k) {
      std::string name = "v" + std::to_string(k);
      switch (layout[k]) {
        case 'C': {
          int len = lm_nc::ncdimdef(id, (name + "_len").c_str(), lengths[k]);
          int dims[2] = {rec, len};
          lm_nc::ncvardef(id, name.c_str(), lm_nc::kChar, 2, dims);
          break;
        }
        case 'F': lm_nc::ncvardef(id, name.c_str(), lm_nc::kFloat, 1, &rec); break;
        case 'D': lm_nc::ncvardef(id, name.c_str(), lm_nc::kDouble, 1, &rec); break;
        case 'B': lm_nc::ncvardef(id, ncdf::kXBaseMarkerName, lm_nc::kByte, 1, &rec); break;
      }
    }
    lm_nc::ncendef(id);
  }
  ~Fixture() { lm_nc::ncabort(id); }
  int run(const std::string& bytes, long records, const std::vector<int>& lengths,
          const std::vector<const char*>& types, int* steps = nullptr) {
    std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    ncdf::XBaseHooks hooks;
    if (steps) hooks.record_done = [steps] { ++*steps; };
    int r = XBaseReadRecords(id, f, records, long(lengths.size()), lengths, types, hooks);
    if (f) std::fclose(f);
    return r;
  }
  std::vector<double> doubles(int var, long n) {
    std::vector<double> v(size_t(n), -1);
    long start = 0;
    lm_nc::ncvarget(id, var, &start, &n, v.data());
    return v;
  }
  std::vector<float> floats(int var, long n) {
    std::vector<float> v(size_t(n), -1);
    long start = 0;
    lm_nc::ncvarget(id, var, &start, &n, v.data());
    return v;
  }
  std::vector<signed char> bytes(int var, long n) {
    std::vector<signed char> v(size_t(n), 0);
    long start = 0;
    lm_nc::ncvarget(id, var, &start, &n, v.data());
    return v;
  }
};

// One record: the flag, then each field left-aligned in its length.
std::string record(char flag, const std::vector<std::string>& fields, const std::vector<int>& lengths) {
  std::string r(1, flag);
  for (size_t k = 0; k < fields.size(); ++k) {
    std::string f = fields[k];
    f.resize(size_t(lengths[k]), ' ');
    r += f;
  }
  return r;
}

}  // namespace

TEST(XBase, DayNumbers) {
  struct {
    int y, m, d;
    double days;  // -1e9: no such date
  } cases[] = {{2000, 1, 1, 36526}, {1899, 12, 30, 0}, {1899, 12, 29, -1}, {1900, 3, 1, 61},
               {2024, 2, 29, 45351}, {2023, 2, 29, -1e9}, {2023, 0, 1, -1e9}, {2023, 2, 30, -1e9},
               {1900, 2, 29, -1e9}, {0, 1, 1, -1e9}, {2000, 13, 1, -1e9}, {2000, 1, 0, -1e9}};
  for (const auto& c : cases) {
    double days = 0;
    bool ok = ncdf::XBaseDayNumber(c.y, c.m, c.d, &days);
    EXPECT_EQ(ok, c.days != -1e9) << c.y << "-" << c.m << "-" << c.d;
    if (ok) {
      EXPECT_EQ(days, c.days) << c.y << "-" << c.m << "-" << c.d;
    }
  }
}

TEST(XBase, FieldsMissingValuesAndMarks) {
  Fixture fx("CFDDB", {4, 6, 8, 6});
  // Deleted records leave the fields alone and are marked; blank and bad
  // numbers and dates store missing values; C-locale numbers.
  const std::vector<int> lengths = {4, 6, 8, 6};
  std::string data = record(' ', {"abcd", "1.5e2", "20000101", " 2.5"}, lengths) +
                     record('*', {"wxyz", "9", "20000101", "9"}, lengths) +
                     record(' ', {"efgh", "", "20230230", "1,5"}, lengths) +
                     record(' ', {"ijkl", "-0.25", "", "abc"}, lengths);
  int steps = 0;
  ASSERT_EQ(fx.run(data, 4, lengths, {"C", "N", "D", "N"}, &steps), 1);
  EXPECT_EQ(steps, 3);
  auto f = fx.floats(1, 4);
  EXPECT_EQ(f[0], 1.5e2f);
  EXPECT_EQ(f[2], FLT_MAX);  // blank
  EXPECT_EQ(f[3], -0.25f);
  auto d = fx.doubles(2, 4);
  EXPECT_EQ(d[0], 36526);
  EXPECT_EQ(d[2], DBL_MAX);  // 30 February
  EXPECT_EQ(d[3], DBL_MAX);  // blank date
  auto n = fx.doubles(3, 4);
  EXPECT_EQ(n[0], 2.5);
  EXPECT_EQ(n[2], 1);        // strtod stops at the comma
  EXPECT_EQ(n[3], DBL_MAX);  // no number at all
  EXPECT_EQ(fx.bytes(4, 4), (std::vector<signed char>{0, 1, 0, 0}));
  char text[5] = {};
  long start[2] = {1, 0}, count[2] = {1, 4};
  lm_nc::ncvarget(fx.id, 0, start, count, text);
  EXPECT_STREQ(text, "");  // the deleted record's text was never written
  // The file's float missing value went to the global attributes, the
  // double one onto the variable (the global one is of another type).
  int type = 0, len = 0;
  EXPECT_EQ(lm_nc::ncattinq(fx.id, -1, "missing_value", &type, &len), 0);
  EXPECT_EQ(type, lm_nc::kFloat);
  EXPECT_EQ(lm_nc::ncattinq(fx.id, 2, "missing_value", &type, &len), 0);
  EXPECT_EQ(type, lm_nc::kDouble);
}

// A field stored in the marker variable still takes its bytes, so the
// fields after it are read from the right place and the marks stay.
TEST(XBase, FieldInTheMarkerVariable) {
  Fixture fx("BD", {});
  std::string data = " XY  4.25*XY  9.99 ZZ 12.50";
  ASSERT_EQ(fx.run(data, 3, {2, 6}, {"N", "N"}), 1);
  EXPECT_EQ(fx.bytes(0, 3), (std::vector<signed char>{0, 1, 0}));
  auto d = fx.doubles(1, 3);
  EXPECT_EQ(d[0], 4.25);
  EXPECT_EQ(d[2], 12.5);
}

TEST(XBase, RefusalsBeforeReading) {
  Fixture fx("D", {});
  std::string data = " 1";
  EXPECT_EQ(fx.run(data, 1, {0}, {"N"}), 0);
  EXPECT_EQ(fx.run(data, 1, {256}, {"N"}), 0);
  EXPECT_EQ(fx.run(data, 1, {1}, {nullptr}), 0);
  EXPECT_EQ(fx.run(data, 1, {1, 1}, {"N", "N"}), 0);  // no variable 1
  std::vector<int> many(2001, 1);
  std::vector<const char*> types(2001, "X");
  EXPECT_EQ(fx.run(std::string(2002, ' '), 1, many, types), 0);
  EXPECT_EQ(XBaseReadRecords(fx.id, nullptr, 1, 1, {1}, {"N"}, {}), 0);
  EXPECT_EQ(XBaseReadRecords(-1, nullptr, 1, 1, {1}, {"N"}, {}), 0);
  EXPECT_EQ(fx.doubles(0, 1)[0], -1);  // nothing was written (the dimension is still empty)
  // The float missing value is settled first, whatever follows.
  int type = 0;
  EXPECT_EQ(lm_nc::ncattinq(fx.id, -1, "missing_value", &type, nullptr), 0);
  EXPECT_EQ(type, lm_nc::kFloat);
}

// Many records cross the write batches; deleted records inside a batch
// split its runs; a short stream keeps exactly the records before it.
TEST(XBase, BatchesAndShortStreams) {
  Fixture fx("DCB", {0, 3});
  const long n = 10000;
  std::string data;
  for (long r = 0; r < n; ++r) {
    char rec[16];
    std::snprintf(rec, sizeof rec, "%c%6ld%03ld", r % 7 == 3 ? '*' : ' ', r, r % 1000);
    data += rec;
  }
  int steps = 0;
  ASSERT_EQ(fx.run(data + " 12", n + 1, {6, 3}, {"N", "C"}, &steps), 0);
  long expected_valid = 0;
  for (long r = 0; r < n; ++r) expected_valid += r % 7 != 3;
  EXPECT_EQ(steps, expected_valid);
  long records = 0;
  lm_nc::ncdiminq(fx.id, fx.rec, nullptr, &records);
  EXPECT_EQ(records, n);  // the short record left nothing behind
  auto d = fx.doubles(0, n);
  auto marks = fx.bytes(2, n);
  for (long r = 0; r < n; ++r) {
    ASSERT_EQ(marks[size_t(r)], r % 7 == 3 ? 1 : 0) << r;
    if (r % 7 != 3) {
      ASSERT_EQ(d[size_t(r)], double(r)) << r;
    }
  }
  char text[4] = {};
  long start[2] = {9998, 0}, count[2] = {1, 3};
  lm_nc::ncvarget(fx.id, 1, start, count, text);
  EXPECT_STREQ(text, "998");
}

// A record that cannot be written (beyond a fixed dimension, or a field
// on a variable of the wrong shape) stops the import; exactly the records
// before it are written.
TEST(XBase, FailedWriteKeepsEarlierRecords) {
  {
    Fixture fx("DB", {}, 2);  // room for two records
    std::string data = record(' ', {"1"}, {2}) + record('*', {"2"}, {2}) + record(' ', {"3"}, {2}) +
                       record(' ', {"4"}, {2});
    EXPECT_EQ(fx.run(data, 4, {2}, {"N"}), 0);
    EXPECT_EQ(fx.doubles(0, 2), (std::vector<double>{1, 9.9692099683868690e+36}));
    EXPECT_EQ(fx.bytes(1, 2), (std::vector<signed char>{0, 1}));
  }
  {
    Fixture fx("DD", {});
    EXPECT_EQ(fx.run(record(' ', {"1", "A"}, {2, 2}) + record(' ', {"2", "B"}, {2, 2}), 2, {2, 2}, {"N", "C"}), 0);
    long records = -1;
    lm_nc::ncdiminq(fx.id, fx.rec, nullptr, &records);
    EXPECT_EQ(records, 0);
  }
}

TEST(XBase, MissingValueRules) {
  Fixture fx("FD", {});
  float fv = 0;
  double dv = 0;
  // A variable's own value of its type wins.
  float own = -9.5f;
  lm_nc::ncredef(fx.id);
  lm_nc::ncattput(fx.id, 0, "missing_value", lm_nc::kFloat, 1, &own);
  // A global double of two values does not fit a float request.
  double two[2] = {1, 2};
  lm_nc::ncattput(fx.id, -1, "missing_value", lm_nc::kDouble, 2, two);
  lm_nc::ncendef(fx.id);
  fv = ncdf::GetFloatMissingValue(fx.id, 0);
  EXPECT_EQ(fv, -9.5f);
  // The file's: replaced by a float of one value.
  fv = ncdf::GetFloatMissingValue(fx.id, -1);
  EXPECT_EQ(fv, FLT_MAX);
  int type = 0, len = 0;
  lm_nc::ncattinq(fx.id, -1, "missing_value", &type, &len);
  EXPECT_EQ(type, lm_nc::kFloat);
  EXPECT_EQ(len, 1);
  // A double variable without one while the file's is a float: on the variable.
  dv = ncdf::GetDoubleMissingValue(fx.id, 1);
  EXPECT_EQ(dv, DBL_MAX);
  EXPECT_EQ(lm_nc::ncattinq(fx.id, 1, "missing_value", &type, &len), 0);
  EXPECT_EQ(type, lm_nc::kDouble);
  // The float variable asking for a double: it has a float one, and the file
  // has a float variable, so the new value goes onto the variable itself.
  dv = ncdf::GetDoubleMissingValue(fx.id, 0);
  EXPECT_EQ(dv, DBL_MAX);
  lm_nc::ncattinq(fx.id, 0, "missing_value", &type, &len);
  EXPECT_EQ(type, lm_nc::kDouble);
  // A global float of one value serves a float variable without its own.
  Fixture other("FF", {});
  float g = 7.0f;
  lm_nc::ncredef(other.id);
  lm_nc::ncattput(other.id, -1, "missing_value", lm_nc::kFloat, 1, &g);
  lm_nc::ncendef(other.id);
  EXPECT_EQ(ncdf::GetFloatMissingValue(other.id, 1), 7.0f);
  // Without any: a file of float variables only takes it globally.
  Fixture plain("FF", {});
  EXPECT_EQ(ncdf::GetFloatMissingValue(plain.id, 1), FLT_MAX);
  EXPECT_EQ(lm_nc::ncattinq(plain.id, -1, "missing_value", &type, &len), 0);
  EXPECT_EQ(lm_nc::ncattinq(plain.id, 1, "missing_value", &type, &len), -1);
}

// Numbers are read as C-locale strtod reads them, whatever path the import
// takes inside.
TEST(XBase, NumbersAsStrtodReadsThem) {
  const char* texts[] = {"  1.5", "+2", "+-3", "-0.25", "1e400", "-1e400", "0x1A", "1,5", ".5",
                         "inf", "-nan", "", "   ", "abc", "1e-400", "\t7", "12abc", "0.1", "  -0"};
  const std::vector<int> lengths = {10};
  for (const char* text : texts) {
    Fixture fx("D", {});
    ASSERT_EQ(fx.run(record(' ', {text}, lengths), 1, lengths, {"N"}), 1) << text;
    double got = fx.doubles(0, 1)[0];
    std::string padded = text;
    padded.resize(10, ' ');
    char* end = nullptr;
    double want = std::strtod(padded.c_str(), &end);
    if (end == padded.c_str()) want = DBL_MAX;  // the missing value
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << text;
    } else {
      EXPECT_EQ(got, want) << text;
      EXPECT_EQ(std::signbit(got), std::signbit(want)) << text;
    }
  }
}
