// Attribute values typed in the dialog, as bytes to write, and the
// dialog's caption of a path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nc/lm_nc.h"
#include "ncdf/ncdf_attr_text.h"

namespace {

// Checks attribute values in both directions between text and stored bytes, and the shortening of
// paths for a caption. The byte cases run from a table: each text goes through AttributeBytes, and
// decode turns accepted bytes back into doubles to compare with the expected numbers. The
// formatting test stores attributes in an in-memory netCDF file, reads them as text and feeds one
// such text back into AttributeBytes, so the two directions are held to the same escapes.
struct BytesCase {
  int type, length;
  const char* text;
  bool ok;
  std::vector<double> values;  // numbers expected; for char the bytes
};

// Reads elements in the host's byte order. A tail shorter than one element is dropped: five bytes
// decoded as kShort give two values, so a stray odd byte would pass unnoticed.
std::vector<double> decode(int type, const std::vector<unsigned char>& b) {
  std::vector<double> out;
  size_t size = type == lm_nc::kShort ? 2 : type == lm_nc::kLong || type == lm_nc::kFloat ? 4
                                          : type == lm_nc::kDouble                      ? 8
                                                                                        : 1;
  for (size_t k = 0; k + size <= b.size(); k += size) {
    switch (type) {
      case lm_nc::kShort: { int16_t v; std::memcpy(&v, &b[k], 2); out.push_back(v); break; }
      // A kLong element takes four bytes whatever the platform's own long is, hence int32_t.
      case lm_nc::kLong: { int32_t v; std::memcpy(&v, &b[k], 4); out.push_back(v); break; }
      case lm_nc::kFloat: { float v; std::memcpy(&v, &b[k], 4); out.push_back(v); break; }
      case lm_nc::kDouble: { double v; std::memcpy(&v, &b[k], 8); out.push_back(v); break; }
      default: out.push_back(b[k]);
    }
  }
  return out;
}

TEST(AttributeBytes, Cases) {
  // The length binds numbers but not char texts: "1, 2" fails for three shorts, while the last
  // escape case yields four bytes for a length of 3 and the empty text yields none. An unknown
  // escape keeps its backslash.
  const BytesCase cases[] = {
      {lm_nc::kShort, 3, "1, 2, 3", true, {1, 2, 3}},
      {lm_nc::kShort, 3, "1, 2", false, {}},
      {lm_nc::kShort, 3, "1, 2, 70000", false, {}},
      {lm_nc::kShort, 3, "1, 2.5, 3", false, {}},
      {lm_nc::kShort, 3, "1,,3", false, {}},
      {lm_nc::kShort, 3, "1, two, 3", false, {}},
      {lm_nc::kByte, 2, "0, 255", true, {0, 255}},
      {lm_nc::kByte, 1, "256", false, {}},
      {lm_nc::kByte, 1, "-1", false, {}},
      {lm_nc::kLong, 1, "-2147483648", true, {-2147483648.0}},
      {lm_nc::kLong, 1, "2147483648", false, {}},
      {lm_nc::kFloat, 2, "0, 100", true, {0, 100}},
      {lm_nc::kFloat, 1, "3.4028234663852885981e+38", true, {3.4028234663852886e38}},
      {lm_nc::kFloat, 1, "1e39", false, {}},
      {lm_nc::kDouble, 1, "0.123456", true, {0.123456}},
      {lm_nc::kDouble, 1, "1e999", false, {}},
      {lm_nc::kDouble, 1, "nan", false, {}},
      {lm_nc::kDouble, 2, "1 2", false, {}},
      {lm_nc::kChar, 3, "a\\nb", true, {'a', '\n', 'b'}},
      {lm_nc::kChar, 3, "a\\\\n", true, {'a', '\\', 'n'}},
      {lm_nc::kChar, 3, "\\t\\x\\", true, {'\t', '\\', 'x', '\\'}},
      {lm_nc::kChar, 3, "", true, {}},
      {lm_nc::kChar, 3, "\xB0" "C", true, {0xC2, 0xB0, 'C'}},  // written as UTF-8
      {9, 1, "1", false, {}},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The leftover 42 shows that success replaces the old contents and that a rejected text clears
    // them.
    std::vector<unsigned char> b = {42};
    EXPECT_EQ(ncdf::AttributeBytes(c.type, c.length, c.text, &b), c.ok);
    if (c.ok) EXPECT_EQ(decode(c.type, b), c.values);
    else EXPECT_TRUE(b.empty());
  }
}

TEST(AttributeText, FormsOfValues) {
  int id = lm_nc::nccreate_diskless("forms.nc");
  ASSERT_GE(id, 0);
  // Rounds to the largest float, whose value to 20 significant digits is the long text expected
  // below.
  float big = 3.4028235e38f;
  double scale = 0.123456;
  const char text[] = "a\nb\\c\td";
  unsigned char bytes[] = {0, 200, 255};
  lm_nc::ncattput(id, -1, "missing_value", lm_nc::kFloat, 1, &big);
  lm_nc::ncattput(id, -1, "scale_factor", lm_nc::kDouble, 1, &scale);
  // The length leaves out the terminating zero, giving the 7 bytes asked for on the way back.
  lm_nc::ncattput(id, -1, "comment", lm_nc::kChar, int(sizeof text - 1), text);
  lm_nc::ncattput(id, -1, "bytes", lm_nc::kByte, 3, bytes);
  std::string type;
  EXPECT_EQ(ncdf::FormatAttributeValue(id, -1, "missing_value", false, &type), "3.403e+38");
  EXPECT_EQ(type, "float");
  EXPECT_EQ(ncdf::FormatAttributeValue(id, -1, "missing_value", true, nullptr), "3.4028234663852885981e+38");
  EXPECT_EQ(ncdf::FormatAttributeValue(id, -1, "scale_factor", false, nullptr), "0.1235");
  EXPECT_EQ(ncdf::FormatAttributeValue(id, -1, "scale_factor", true, nullptr), "0.1235");
  std::string shown = ncdf::FormatAttributeValue(id, -1, "comment", true, nullptr);
  EXPECT_EQ(shown, "a\\nb\\\\c\\td");
  std::vector<unsigned char> back;
  ASSERT_TRUE(ncdf::AttributeBytes(lm_nc::kChar, 7, shown, &back));
  EXPECT_EQ(std::string(back.begin(), back.end()), std::string(text));  // unchanged round trip
  EXPECT_EQ(ncdf::FormatAttributeValue(id, -1, "bytes", false, nullptr), "0, 200, 255");
  // Char texts from this system (UTF-8) and from Windows (Windows-1252)
  // show alike.
  lm_nc::ncattput(id, -1, "utf8", lm_nc::kChar, 4, "\xC2\xB0" "C");
  // The count of 3 includes the literal's zero byte, which must not show in the text. The literal
  // is split because C would otherwise be read as a further hex digit.
  lm_nc::ncattput(id, -1, "cp1252", lm_nc::kChar, 3, "\xB0" "C");
  EXPECT_EQ(ncdf::FormatAttributeValue(id, -1, "utf8", true, nullptr), "\xB0" "C");
  EXPECT_EQ(ncdf::FormatAttributeValue(id, -1, "cp1252", true, nullptr), "\xB0" "C");
  // type still holds "float" from the first call, so the empty result proves that an absent
  // attribute resets it.
  EXPECT_EQ(ncdf::FormatAttributeValue(id, -1, "absent", false, &type), "");
  EXPECT_EQ(type, "");
  // List lines are cut; the value field keeps the whole value.
  std::vector<double> many(400, 1.5);
  lm_nc::ncattput(id, -1, "many", lm_nc::kDouble, 400, many.data());
  EXPECT_EQ(ncdf::FormatAttributeValue(id, -1, "many", false, nullptr).size(), ncdf::kAttrLineMax);
  // Each value takes five characters as "1.5, " and the last has no separator: 400 * 5 - 2 = 1998.
  EXPECT_EQ(ncdf::FormatAttributeValue(id, -1, "many", true, nullptr).size(), 400 * 5u - 2);
  lm_nc::ncclose(id);
}

// The limit counts the characters kept, not the prefix: with 30, the last 30 characters follow
// "/...". With 20, the file name alone is too long, so its first 20 characters are kept after
// "/.../".
TEST(Caption, ShortenedPaths) {
  struct Case {
    const char* path;
    int max;
    const char* caption;
  } cases[] = {
      {"/data/run.nc", 30, "/data/run.nc"},
      {"/data/very/long/folder/name/measurement_0001.nc", 30, "/...older/name/measurement_0001.nc"},
      {"/data/very/long/folder/name/measurement_0001.nc", 90, "/data/very/long/folder/name/measurement_0001.nc"},
      {"/d/a_really_long_file_name_of_a_measurement.nc", 42, "/.../a_really_long_file_name_of_a_measurement.nc"},
      {"/d/a_really_long_file_name_of_a_measurement.nc", 20, "/.../a_really_long_file_n"},
      {"run.nc", 6, "run.nc"},
  };
  for (const Case& c : cases) EXPECT_EQ(ncdf::CaptionOfPath(c.path, c.max), c.caption) << c.path << " " << c.max;
}

}  // namespace
